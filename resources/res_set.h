// Resource sets: the strings, dialogs, menus and pictures of one language as the resource
// compiler makes them from the text files under resources/<language>/ (the pictures from
// resources/pictures/), and the lookup in the current set. Plain data without a user interface,
// so that libraries without one read their texts here too. Texts are Windows-1252.
#pragma once

struct ResString {
    int id;
    const char* text;
};

struct ResControl {
    int kind;  // WIN_TYPE of the control
    int id;
    const char* text;
    short x, y, width, height;  // dialog units
    long flags;                 // CTL_FLAG_*
    int limit;                  // edit fields: most characters, 0 for no limit
};

struct ResDialog {
    int id;
    const char* title;
    short x, y, width, height;  // dialog units
    const ResControl* controls;
    int controlCount;
};

// Menu items in tree order; depth 0 is the menu bar's own row. A popup's items follow it, one
// level deeper.
enum : unsigned {
    RES_MENU_DISABLED = 1,
    RES_MENU_CHECKABLE = 2,
    RES_MENU_CHECKED = 4,
    RES_MENU_POPUP = 8,
    RES_MENU_SEPARATOR = 16,  // tag -1, no text
};
struct ResMenuItem {
    int depth;
    long tag;
    const char* text;
    short mkey;               // accelerator: a character or a key code of the GUI layer; 0 none
    unsigned short mkeyMods;  // the GUI layer's modifier bits held with it
    unsigned flags;
};

struct ResMenu {
    int id;
    const ResMenuItem* items;
    int itemCount;
};

// A picture (and, with its hot spot, a cursor) as the bytes of its PNG file; the GUI layer
// decodes it.
struct ResPicture {
    int id;
    const unsigned char* png;
    int size;
    short width, height;  // pixels, from the file's header
    short hotX, hotY;     // the point of a cursor picture that the pointer's position names
};

// One language set; each table sorted by id.
struct ResSet {
    const ResString* strings;
    int stringCount;
    const ResDialog* dialogs;
    int dialogCount;
    const ResMenu* menus;
    int menuCount;
    const ResPicture* pictures;
    int pictureCount;
};

// The German set, compiled into the program.
extern const ResSet res_german;

// Makes the program's built-in set (the German one) current: the start-up calls it, and so do
// the test fixtures that need the program's own resources.
void res_useBuiltinSet();
// The set that every lookup reads; null: none, and every lookup fails.
void res_useSet(const ResSet* set);
const ResSet* res_currentSet();

// Copies string id of the current set into buf, cut to size - 1 characters. Answers buf, or null
// when there is no such string (buf then holds an empty text).
char* res_getString(int id, char* buf, int size);
const ResDialog* res_findDialog(int id);
const ResMenu* res_findMenu(int id);
const ResPicture* res_findPicture(int id);

// Lookup in a given set (null: none), without the current one: a plug-in reads its own set.
const ResString* res_findStringIn(const ResSet* set, int id);
const ResDialog* res_findDialogIn(const ResSet* set, int id);
const ResMenu* res_findMenuIn(const ResSet* set, int id);
const ResPicture* res_findPictureIn(const ResSet* set, int id);
