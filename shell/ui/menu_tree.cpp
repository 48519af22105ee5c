// The services that add items to the menu trees and take them out: the same change in every
// window's tree and in the stored tree, so that windows opened later show it too.

#include <cstring>

#include "document/ui/doc_registry.h"
#include "shell/ui/menus.h"

namespace {

// Where menu_insertAtAnchor puts a new item: after the group of the anchor (indexes 1 to 23) or
// as a new popup after the bar popup (25 to 30). 0 is found nowhere; 256 (index 24) is not
// served.
constexpr long kAnchors[32] = {0,    279,   268,  271,  276,  514,  517,  526,  531,  777,  781,
                               787,  790,   1028, 1031, 1038, 1040, 1795, 1797, 2051, 1538, 1546,
                               1549, 32452, 256,  512,  768,  1024, 1792, 2048, 1536, 0};
constexpr int kLastGroupAnchor = 23;
constexpr int kFirstPopupAnchor = 25;
constexpr long kHighestCommandTag = 32000;

char* copyText(const char* text) {
    size_t n = std::strlen(text);
    auto* out = static_cast<char*>(xvt_mem_alloc(n + 16));
    std::memcpy(out, text, n + 1);
    return out;
}

MENU_ITEM newItem(long tag, const char* text, bool enabled) {
    MENU_ITEM item{};
    item.tag = tag;
    item.checkable = true;
    item.enabled = enabled;
    if (!text || !*text)
        item.separator = true;
    else
        item.text = copyText(text);
    return item;
}

// A copy of the array with room for `extra` more items; the items themselves move over (their
// texts and submenus now belong to the copy).
MENU_ITEM* grown(const MENU_ITEM* items, int count, int extra) {
    size_t size = sizeof(MENU_ITEM) * size_t(count + extra + 1);
    auto* out = static_cast<MENU_ITEM*>(xvt_mem_alloc(size));
    std::memset(out, 0, size);
    if (count) std::memcpy(out, items, sizeof(MENU_ITEM) * size_t(count));
    return out;
}

long startLastTag(long popup) {
    for (const MenuLastTag& t : menu_module().startLastTags)
        if (t.popup == popup) return t.last;
    return 0;
}

void registerKnown(int32_t id) {
    if (id != 0 && !menu_isKnownCommand(id)) menu_addKnownCommand(id);
}

int32_t insertItemIn(MENU_ITEM* tree, int32_t popupTag, const char* text, int32_t id) {
    MENU_ITEM* popup = menu_findItem(tree, popupTag);
    if (!popup) return id;
    int count = menu_countItems(popup->child);
    MENU_ITEM* items = grown(popup->child, count, 3);
    bool barPopup = false;
    for (const MENU_ITEM* it = tree; it->tag != 0; ++it)
        if (it == popup) barPopup = true;
    // The first addition to a popup of the bar stands apart from the program's own items; Help
    // (32450) lies outside the range and never gets a separator.
    if (barPopup && popupTag >= MENU_FILE && popupTag <= MENU_TEXT && count > 0 &&
        menu_lastTag(popup->child) == startLastTag(popupTag))
        items[count++] = newItem(-1, "", false);
    if (id == 0) id = popupTag + count + 16;
    items[count] = newItem(id, text, false);
    xvt_mem_free(popup->child);
    popup->child = items;
    return id;
}

// 0 when the anchor is not in the tree.
int32_t insertAtAnchorIn(MENU_ITEM* tree, int32_t index, const char* text, int32_t id,
                         MENU_ITEM** changedArray, MENU_ITEM** replaced) {
    long anchor = kAnchors[index];
    MENU_ITEM* array;
    int at;
    if (index <= kLastGroupAnchor) {
        array = menu_findArrayHolding(tree, anchor);
        if (!array) return 0;
        at = 0;
        while (array[at].tag != anchor)
            ++at;
        // After the last item of the group, so that earlier additions stay before the new one.
        while (array[at + 1].tag != 0 && array[at + 1].tag != -1)
            ++at;
        if (id == 0) id = int32_t(anchor + menu_countItems(array) + 16);
    } else {
        array = tree;
        at = -1;
        for (int i = 0; array[i].tag != 0; ++i)
            if (array[i].tag == anchor) at = i;
        if (at < 0) return 0;
        if (id == 0) id = int32_t(menu_highestBarTag(tree) + 256);
    }
    int count = menu_countItems(array);
    MENU_ITEM* items = grown(array, at + 1, count - at + 3);
    items[at + 1] = newItem(id, text, true);
    std::memcpy(items + at + 2, array + at + 1, sizeof(MENU_ITEM) * size_t(count - at - 1));
    *changedArray = items;
    *replaced = array;
    return id;
}

// The array of the tree that `array` is, replaced by `by` (the top level is the tree itself).
MENU_ITEM* replaceArray(MENU_ITEM* tree, MENU_ITEM* array, MENU_ITEM* by) {
    if (tree == array) return by;
    for (MENU_ITEM* it = tree; it->tag != 0; ++it) {
        if (!it->child) continue;
        if (it->child == array) {
            it->child = by;
            return tree;
        }
        replaceArray(it->child, array, by);
    }
    return tree;
}

// Removes position i of the array, freeing the item's text and submenu.
void removeAt(MENU_ITEM* array, int i) {
    xvt_mem_free(array[i].text);
    xvt_res_free_menu_tree(array[i].child);
    int count = menu_countItems(array);
    std::memmove(array + i, array + i + 1, sizeof(MENU_ITEM) * size_t(count - i));
}

void removeIn(MENU_ITEM* tree, const int32_t* ids, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        bool top = false;
        for (int i = 0; tree[i].tag != 0; ++i)
            if (tree[i].tag == ids[k]) {
                removeAt(tree, i);
                top = true;
                break;
            }
        if (top) continue;
        for (MENU_ITEM* popup = tree; popup->tag != 0; ++popup)
            for (int i = 0; popup->child && popup->child[i].tag != 0; ++i)
                if (popup->child[i].tag == ids[k]) {
                    removeAt(popup->child, i);
                    break;
                }
    }
}

// Runs change(tree) on a copy of the window's tree and gives the window the result. False when
// the window has no tree or the change refused it.
template <class F>
bool changeWindow(WINDOW win, F change) {
    MENU_ITEM* tree = xvt_menu_get_tree(win);
    if (!tree) return false;
    bool done = change(tree);
    if (done) xvt_menu_set_tree(win, tree);
    xvt_res_free_menu_tree(tree);
    return done;
}

// Runs change on each tree the call concerns, in order. With stopAtFailure, a window without a
// tree or a change that refuses (false) ends the walk and the answer is false.
template <class F>
bool forEachTree(WINDOW win, bool stopAtFailure, F change) {
    auto onWindow = [&](WINDOW w) {
        return changeWindow(w, [&](MENU_ITEM*& tree) { return change(tree); }) || !stopAtFailure;
    };
    if (win != NULL_WIN) return onWindow(win);
    if (!onWindow(TASK_WIN)) return false;
    for (XvtWinHandle* w = doc_firstWindow(); w; w = doc_nextWindow())
        if (!onWindow(w)) return false;
    if (MENU_ITEM*& stored = menu_module().storedTree) return change(stored) || !stopAtFailure;
    return true;
}

}  // namespace

MENU_ITEM* menu_findItem(MENU_ITEM* items, long tag) {
    for (MENU_ITEM* it = items; it && it->tag != 0; ++it) {
        if (it->tag == tag) return it;
        if (MENU_ITEM* found = menu_findItem(it->child, tag)) return found;
    }
    return nullptr;
}

MENU_ITEM* menu_findArrayHolding(MENU_ITEM* items, long tag) {
    for (MENU_ITEM* it = items; it && it->tag != 0; ++it)
        if (it->tag == tag) return items;
    for (MENU_ITEM* it = items; it && it->tag != 0; ++it)
        if (MENU_ITEM* found = menu_findArrayHolding(it->child, tag)) return found;
    return nullptr;
}

int menu_countItems(const MENU_ITEM* items) {
    int n = 0;
    while (items && items[n].tag != 0)
        ++n;
    return n;
}

long menu_lastTag(const MENU_ITEM* items) {
    int n = menu_countItems(items);
    return n ? items[n - 1].tag : 0;
}

long menu_highestBarTag(const MENU_ITEM* items) {
    long highest = 0;
    for (const MENU_ITEM* it = items; it && it->tag != 0; ++it)
        if (it->tag < kHighestCommandTag && it->tag > highest) highest = it->tag;
    return highest;
}

int32_t menu_insertItem(WINDOW win, int32_t popupTag, const char* text, int32_t id) {
    forEachTree(win, false, [&](MENU_ITEM*& tree) {
        id = insertItemIn(tree, popupTag, text, id);
        return true;
    });
    registerKnown(id);
    return id;
}

int32_t menu_insertAtAnchor(WINDOW win, int32_t index, const char* text, int32_t id) {
    if (index < 0 || index > 31 || index == kLastGroupAnchor + 1 || kAnchors[index] == 0) return 0;
    bool done = forEachTree(win, true, [&](MENU_ITEM*& tree) {
        MENU_ITEM* changed = nullptr;
        MENU_ITEM* old = nullptr;
        int32_t got = insertAtAnchorIn(tree, index, text, id, &changed, &old);
        if (got == 0) return false;
        id = got;
        tree = replaceArray(tree, old, changed);
        xvt_mem_free(old);
        return true;
    });
    if (!done) return 0;
    registerKnown(id);
    return id;
}

void menu_removeItems(WINDOW win, const int32_t* ids, int32_t count) {
    if (!ids || count <= 0) return;
    forEachTree(win, false, [&](MENU_ITEM*& tree) {
        removeIn(tree, ids, count);
        return true;
    });
}
