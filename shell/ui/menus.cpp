/*
 * Decides which menu items are enabled and checked, and keeps the menu tree that document windows
 * start from. menu_buildAll has to come first: it lets bus listeners add their items to the task
 * window, stores the resulting tree and derives the list of known commands from it.
 * menu_setDocumentMenus gives a window that tree, and menu_updateDocumentMenus then picks one set
 * of states by the document's mode. In most modes the common states and a bus message follow, so
 * listeners can still change the outcome.
 */
#include "shell/ui/menus.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/message_bus.h"
#include "document/document.h"
#include "document/selection.h"
#include "document/ui/clip_commands.h"
#include "document/undo.h"
#include "output/plot_state.h"

namespace {

// Owns storedTree, which is freed before the pointer is replaced or reset.
MenuModule gMenus;

// The document may be null, as in the messages of menu_buildAll; window and command stay zero,
// since no command is being carried out.
BusMenuRecord stateRecord(Document* doc) {
    BusMenuRecord record{};
    record.header.tag = BUSREC_MENU;
    record.header.size = sizeof record;
    record.header.document = doc;
    return record;
}

// The record lives on this stack frame, so a listener must not keep its address after the call.
void send(uint32_t code, Document* doc) {
    BusMenuRecord record = stateRecord(doc);
    message_send(code, reinterpret_cast<intptr_t>(&record), 0);
}

// The state changes of one update, each only for a known command.
struct Menu {
    WINDOW win;
    // Unknown ids are skipped silently, so the lists below may name items this menu lacks. Until
    // menu_buildAll has made the list, no id is known and nothing changes.
    void enable(int32_t id, bool on) const {
        if (menu_isKnownCommand(id)) xvt_menu_set_item_enabled(win, id, on);
    }
    void enable(std::initializer_list<int32_t> ids, bool on) const {
        for (int32_t id : ids)
            enable(id, on);
    }
    void check(int32_t id, bool on) const {
        if (menu_isKnownCommand(id)) xvt_menu_set_item_checked(win, id, on);
    }
};

bool plotWindowOpen() {
    PlotModule& plot = plot_module();
    return plot.plotWindowData.window;
}

bool jobRunning() {
    PlotModule& plot = plot_module();
    return plot.jobRunning;
}

// Mirrors the selection in a document flag, so that it can be tested without the menus.
void setSomethingSelected(Document* doc, bool on) {
    if (on)
        doc->flags |= DOC_F_CAN_DELETE;
    else
        doc->flags &= ~DOC_F_CAN_DELETE;
}

// Looks at no more than the first two selected objects, which is enough because the pair rules
// also demand a count of 2. Example: a text and a point data object, in either order, enable 776,
// 777, 779, 785 and 789, while 775 and its group, which need exactly one object, go off.
void ordinaryStates(const Menu& m, Document* doc) {
    DocObject* first = doc->selection;
    DocObject* second = first ? first->chainNext : nullptr;
    int32_t count = doc->selectionCount;
    bool any = first != nullptr;
    bool noPlotWindow = !plotWindowOpen();
    auto kindOf = [](const DocObject* o, int32_t kind) { return o && o->kind == kind; };

    m.enable({262, 273, 275, 276, 531, 268}, true);
    m.enable({264, 270, 271, 266, 267}, noPlotWindow);
    m.enable(523, clip_canPaste(doc) != 0);
    m.enable(516, doc->objectCount > 0);
    // Available with nothing selected too, unlike 774 below, which needs a text as the first
    // object.
    m.enable(530, !any || kindOf(first, OBJ_KIND_TEXT));
    m.enable({517, 518}, any);
    m.enable(519, sel_count(doc, 0) == 1);
    setSomethingSelected(doc, any);
    m.enable({524, 521, 522, 525, 526, 528, 529, 773, 769, 770, 771, 772, 1030, 1031}, any);
    m.enable(774, kindOf(first, OBJ_KIND_TEXT));
    m.enable(790, first && (first->sphere != 0 || first->kind == OBJ_KIND_GROUP ||
                            (first->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) ||
                            first->kind == OBJ_KIND_PLACED_DOC));
    m.enable({775, 783, 784, 786, 787, 780, 781}, count == 1);
    m.enable({785, 779}, count == 2);
    m.enable(789, count >= 2);
    // One point data object among the two is enough here; 777 below also demands that the other
    // one is a text.
    bool twoWithPoints =
        count == 2 && (kindOf(first, OBJ_KIND_POINTDATA) || kindOf(second, OBJ_KIND_POINTDATA));
    m.enable(776, (first && (first->flags & OBJ_F_HOLDS_SHAPE_TEXT)) || twoWithPoints);
    bool pointsAndText =
        count == 2 && ((kindOf(first, OBJ_KIND_POINTDATA) && kindOf(second, OBJ_KIND_TEXT)) ||
                       (kindOf(first, OBJ_KIND_TEXT) && kindOf(second, OBJ_KIND_POINTDATA)));
    m.enable(777, (first && (first->flags & OBJ_F_HOLDS_PATH_TEXT)) || pointsAndText);
}

// The states that do not depend on the node editor's own data; those are set by the node editor
// on MSG_MENU_UPDATE.
void nodeEditStates(const Menu& m, Document* doc) {
    // Without a selection the items keep the states of the previous update; the common states
    // still follow.
    if (!doc->selection) return;
    m.enable({262, 264, 266, 267, 268, 270, 271, 273, 274,  275, 276,
              518, 519, 528, 525, 526, 529, 530, 531, 1030, 1031},
             false);
    m.enable({1548, 257, 258, 261, 278, 1543, 1545}, true);
    m.enable(523, clip_canPaste(doc) != 0);
}

// Likewise for the in-place text editor's own data.
void textEditStates(const Menu& m, Document* doc) {
    DocObject* text = doc->selection;
    // All three conditions guard the union: the text data is read only after the kind is known to
    // be text.
    if (!text || text->kind != OBJ_KIND_TEXT || !text->kindData.text.editState) return;
    m.enable({262, 273, 274, 275, 276, 264, 268, 270, 271,  266, 267,
              518, 519, 528, 525, 526, 529, 530, 531, 1030, 1031},
             false);
    m.enable(523, clip_canPaste(doc) != 0);
}

void jobCopyStates(const Menu& m) {
    m.enable({266, 267, 271}, false);
    PlotModule& plot = plot_module();
    // In print mode the three items for other output go off; 261 depends on the running job alone.
    bool toDevice = !(plot.printMode);
    m.enable({268, 1793, 1795}, toDevice);
    m.enable(261, !jobRunning());
}

void spacingEditorStates(const Menu& m) {
    m.enable({262, 273, 274, 275, 276, 264, 268, 270, 271, 266, 267}, false);
    // A popup is no command of the list: the Edit popup goes as a whole.
    xvt_menu_set_item_enabled(m.win, MENU_EDIT, false);
}

// Runs after the states of the mode, so its settings win where both name an id. The check marks
// follow the view flags that the toggle commands flip.
void commonStates(const Menu& m, Document* doc) {
    m.enable(1027, doc->viewHistoryTop != -1);
    if (doc->undo) undo_updateMenuTitles(doc);
    m.enable(513, (doc->flags & DOC_F_UNDO) != 0);
    m.enable(514, (doc->flags & DOC_F_REDO) != 0);
    m.enable(265, !jobRunning());
    m.check(1035, doc->viewFlags & VIEW_F_RULERS);
    m.check(1037, doc->viewFlags & VIEW_F_TOOLBAR);
    m.check(1038, doc->viewFlags & VIEW_F_MARGINS);
    m.check(1033, doc->viewFlags & VIEW_F_GRID);
    m.check(1034, doc->viewFlags & VIEW_F_SNAP);
    m.check(1036, doc->viewFlags & VIEW_F_STATUS);
}

// Allocated with the toolkit's allocator, because menu_copyItem and the toolkit's tree functions
// free item texts.
char* copyText(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* out = static_cast<char*>(xvt_mem_alloc(n));
    std::memcpy(out, text, n);
    return out;
}

// A deep copy in the toolkit's memory.
MENU_ITEM copyItem(const MENU_ITEM& item) {
    // Copies the plain fields first; text and submenu still point into the source then and are
    // replaced by own copies below.
    MENU_ITEM out = item;
    out.text = copyText(item.text);
    if (item.child) {
        int n = menu_countItems(item.child);
        // One slot more than there are items: the zeroed last one has tag 0, which ends the array.
        // Three items take four slots.
        size_t size = sizeof(MENU_ITEM) * size_t(n + 1);
        out.child = static_cast<MENU_ITEM*>(xvt_mem_alloc(size));
        std::memset(out.child, 0, size);
        for (int i = 0; i < n; ++i)
            out.child[i] = copyItem(item.child[i]);
    }
    return out;
}

}  // namespace

MenuModule& menu_module() {
    return gMenus;
}

// The tree is freed before the assignment, which would otherwise lose the pointer to it.
void menu_resetModule() {
    xvt_res_free_menu_tree(gMenus.storedTree);
    gMenus = MenuModule{};
}

// Without a task window tree it fails before anything is changed.
int menu_buildAll() {
    MENU_ITEM* tree = xvt_menu_get_tree(TASK_WIN);
    if (!tree) return MENU_ERR_NO_TREE;
    // Taken before listeners add items: menu_insertItem compares a popup's last tag with this one
    // to see whether its first addition needs a separator.
    gMenus.startLastTags.clear();
    for (const MENU_ITEM* it = tree; it->tag != 0; ++it)
        if (it->child) gMenus.startLastTags.push_back({it->tag, menu_lastTag(it->child)});
    xvt_res_free_menu_tree(tree);

    send(MSG_MENU_BUILD, nullptr);

    xvt_res_free_menu_tree(gMenus.storedTree);
    // Read again after the build message, so that the stored tree holds the items added by
    // listeners.
    gMenus.storedTree = xvt_menu_get_tree(TASK_WIN);
    gMenus.knownCommands.clear();
    // Must be set before the loop, because menu_addKnownCommand ignores ids while no list exists.
    gMenus.knownListExists = true;
    // Takes the direct items of the bar popups. Neither the popups themselves nor items of deeper
    // submenus become known here.
    for (const MENU_ITEM* popup = gMenus.storedTree; popup && popup->tag != 0; ++popup)
        for (const MENU_ITEM* it = popup->child; it && it->tag != 0; ++it)
            if (!it->separator) menu_addKnownCommand(int32_t(it->tag));

    send(MSG_MENU_UPDATE, nullptr);
    return 0;
}

int menu_freeAll() {
    menu_resetModule();
    return 0;
}

// Naming TASK_WIN limits the removal to that window; the stored tree keeps these popups for
// document windows.
void menu_setFrameMenus() {
    const int32_t popups[] = {MENU_MANIPULATE, MENU_VIEW, MENU_DIGITIZE, MENU_TEXT, MENU_OUTPUT};
    menu_removeItems(TASK_WIN, popups, 5);
    xvt_menu_set_item_enabled(TASK_WIN, 271, false);
}

int menu_setWindowTree(WINDOW win) {
    if (!gMenus.storedTree) return MENU_ERR_NO_TREE;
    xvt_menu_set_tree(win, gMenus.storedTree);
    return 0;
}

// The tree is set first, since the removals and states after it apply to that tree. A document
// window keeps the Manipulate and View popups, which the frame loses.
void menu_setDocumentMenus(Document* doc) {
    if (!doc || !doc->window) return;
    menu_setWindowTree(doc->window);
    const int32_t popups[] = {MENU_DIGITIZE, MENU_TEXT, MENU_OUTPUT};
    menu_removeItems(doc->window, popups, 3);
    for (int32_t id :
         {260, 259, 261, 531, 1026, 1025, 1028, 1033, 1034, 1035, 1037, 1036, 1038, 1040})
        xvt_menu_set_item_enabled(doc->window, id, true);
    menu_updateDocumentMenus(doc);
}

// Replaces the target item in the window's tree by a deep copy of the stored source item, tag
// included, so the target's old tag is gone afterwards.
int menu_copyItem(WINDOW win, long targetTag, long sourceTag) {
    const MENU_ITEM* source = menu_findItem(gMenus.storedTree, sourceTag);
    MENU_ITEM* tree = source ? xvt_menu_get_tree(win) : nullptr;
    MENU_ITEM* target = menu_findItem(tree, targetTag);
    // Covers a missing source as well: the tree is then null, and so is the target found in it.
    if (!target) {
        xvt_res_free_menu_tree(tree);
        return MENU_ERR_NO_TREE;
    }
    // The old text and submenu are freed here because the assignment overwrites their pointers.
    xvt_mem_free(target->text);
    xvt_res_free_menu_tree(target->child);
    *target = copyItem(*source);
    xvt_menu_set_tree(win, tree);
    xvt_res_free_menu_tree(tree);
    return 0;
}

// The modes are tested in a fixed order: with both text and node editing set, text editing wins.
void menu_updateDocumentMenus(Document* doc) {
    if (!doc || !doc->window) return;
    Menu m{doc->window};
    if (doc->mode & DOC_MODE_TEXT_EDIT) {
        textEditStates(m, doc);
    } else if (doc->mode & DOC_MODE_NODE_EDIT) {
        nodeEditStates(m, doc);
    } else if (doc->mode & DOC_MODE_OUTPUT_COPY) {
        jobCopyStates(m);
    } else if (doc->mode & DOC_MODE_SPACING_EDITOR) {
        spacingEditorStates(m);
        // Leaves out the common states and the bus message, so nothing switches items on again
        // here.
        return;
    } else {
        ordinaryStates(m, doc);
    }
    commonStates(m, doc);
    send(MSG_MENU_UPDATE, doc);
}

int16_t menu_isKnownCommand(int32_t id) {
    const std::vector<int32_t>& known = gMenus.knownCommands;
    return gMenus.knownListExists && std::find(known.begin(), known.end(), id) != known.end();
}

// Answers 0 even when the id was already listed or no list exists yet.
int menu_addKnownCommand(int32_t id) {
    if (gMenus.knownListExists && !menu_isKnownCommand(id)) gMenus.knownCommands.push_back(id);
    return 0;
}
