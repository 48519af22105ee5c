// The menu bar: the one tree every window with a menu bar carries a copy of (resource 9001 with
// what plug-ins and modules add while it is built), the known commands, and the enabled and
// checked states of a document window's menu by the document's mode; the services that add items
// to the trees and take them out again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/xvt/xvt.h"

struct Document;

enum : int {
    RES_MENU_BAR = 9001,
    // Popups of the bar.
    MENU_FILE = 256,
    MENU_EDIT = 512,
    MENU_MANIPULATE = 768,
    MENU_VIEW = 1024,
    MENU_DIGITIZE = 1536,
    MENU_OUTPUT = 1792,
    MENU_TEXT = 2048,
    MENU_WINDOW = 32768,
    MENU_HELP = 32450,
};

// Results of the menu module.
enum : int {
    MENU_ERR_NO_TREE = -1,  // the task window has no menu tree to build from
};

// One top-level popup and the tag of the last item it had when the bar was built.
struct MenuLastTag {
    long popup;
    long last;
};

// The module record: what exists from menu_buildAll to menu_freeAll.
struct MenuModule {
    MENU_ITEM* storedTree = nullptr;  // what new windows get; null before the build
    std::vector<MenuLastTag> startLastTags;
    bool knownListExists = false;
    std::vector<int32_t> knownCommands;
};

MenuModule& menu_module();
// Frees the stored tree and forgets everything (the module's state as before the build).
void menu_resetModule();

// Start-up: records each popup's last item, broadcasts MSG_MENU_BUILD (listeners add their items
// to the task window's menu), takes the task window's tree as the stored tree, lists the known
// commands (the items of the bar's popups) and broadcasts MSG_MENU_UPDATE. 0, MENU_ERR_NO_TREE.
int menu_buildAll();
// Frees the known-command list and the stored tree. 0.
int menu_freeAll();
// The task window's menu: without Manipulate, View, Digitize, Text and Output; page set-up
// disabled.
void menu_setFrameMenus();
// The menu of a new document window: the stored tree without Digitize, Text and Output, the
// items every document offers enabled, then the states of the document.
void menu_setDocumentMenus(Document* doc);
// Gives the window the stored tree. 0; MENU_ERR_NO_TREE before the build.
int menu_setWindowTree(WINDOW win);
// In the window's menu the item with targetTag becomes a copy of the stored tree's item with
// sourceTag (which it then bears). 0; MENU_ERR_NO_TREE when either is missing.
int menu_copyItem(WINDOW win, long targetTag, long sourceTag);
// Sets every state of the document window's menu by the document's mode and broadcasts
// MSG_MENU_UPDATE (not for the spacing editor). Items that are not known commands are left alone.
void menu_updateDocumentMenus(Document* doc);

int16_t menu_isKnownCommand(int32_t id);
// Adds the id when it is not known yet; nothing before the list exists. 0.
int menu_addKnownCommand(int32_t id);

// --- Tree services -----------------------------------------------------------------------------
// With a window, only its menu changes; with NULL_WIN the task window's, then every registered
// document window's, then the stored tree (when it exists), the id chosen for the first being
// used for all. An empty text makes a separator; id 0 lets the service choose the id.

// Appends an item to the item with popupTag (which becomes a popup when it was a plain item):
// disabled, checkable. The first item added to a bar popup from File to Text is set off by a
// separator. Id 0: popupTag + the number of items then in the popup + 16. The id it ended with
// (0 when none was chosen).
int32_t menu_insertItem(WINDOW win, int32_t popupTag, const char* text, int32_t id);
// Inserts an enabled item after the group of the anchor with index 1..23, or a new popup after the
// bar popup of index 25..30. Id 0: the anchor + the popup's item count + 16, for a popup the
// highest bar tag below 32000 + 256. 0 on failure (indexes 0, 24, 31 and outside 0..31; an anchor
// or menu that is missing stops the call, trees handled before keep their change).
int32_t menu_insertAtAnchor(WINDOW win, int32_t index, const char* text, int32_t id);
// Removes the bar popups with these tags, and in each popup of the bar the first item with one.
void menu_removeItems(WINDOW win, const int32_t* ids, int32_t count);

// Helpers on one tree. The item with the tag (depth first), the array that holds it (null when
// none), the items of an array, the tag of its last item (0 for none), and the highest bar tag
// below 32000.
MENU_ITEM* menu_findItem(MENU_ITEM* items, long tag);
MENU_ITEM* menu_findArrayHolding(MENU_ITEM* items, long tag);
int menu_countItems(const MENU_ITEM* items);
long menu_lastTag(const MENU_ITEM* items);
long menu_highestBarTag(const MENU_ITEM* items);
