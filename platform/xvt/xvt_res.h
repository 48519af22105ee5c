// Compiled resource tables: what the resource compiler makes of the text files under
// resources/<language>/ (strings, dialogs, menus). Texts are Windows-1252.
#pragma once

struct XvtResString {
    int id;
    const char* text;
};

struct XvtResControl {
    int kind;  // WIN_TYPE of the control
    int id;
    const char* text;
    short x, y, width, height;  // dialog units
    long flags;                 // CTL_FLAG_*
    int limit;                  // edit fields: most characters, 0 for no limit
};

struct XvtResDialog {
    int id;
    const char* title;
    short x, y, width, height;  // dialog units
    const XvtResControl* controls;
    int controlCount;
};

// Menu items in tree order; depth 0 is the menu bar's own row.
enum : unsigned { XVT_RES_MENU_DISABLED = 1, XVT_RES_MENU_CHECKABLE = 2, XVT_RES_MENU_CHECKED = 4 };
struct XvtResMenuItem {
    int depth;
    long tag;  // 0 with an empty text: a separator; 0 with a text: a popup
    const char* text;
    short mkey;
    unsigned flags;
};

struct XvtResMenu {
    int id;
    const XvtResMenuItem* items;
    int itemCount;
};

// One language set; each table sorted by id.
struct XvtResSet {
    const XvtResString* strings;
    int stringCount;
    const XvtResDialog* dialogs;
    int dialogCount;
    const XvtResMenu* menus;
    int menuCount;
};

// The German set, built into the program.
extern const XvtResSet xvt_res_german;

// The set resources are taken from; null restores the built-in German set.
void xvt_res_use_set(const XvtResSet* set);
const XvtResDialog* xvt_res_find_dialog(int id);

// Dialog units to pixels.
inline int xvt_res_du_x(int du) {
    return du * 3 / 2;
}
inline int xvt_res_du_y(int du) {
    return du * 13 / 8;
}
