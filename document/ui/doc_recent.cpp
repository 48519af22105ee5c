/*
 * Keeps the list of recently used documents, newest first, and mirrors it as numbered items in a
 * popup menu of the task window and the document windows. The list exists from doc_initRecentFiles
 * to doc_cleanupRecentFiles, and without it the functions that work on it do nothing. A change to
 * the entries leads to doc_rebuildRecentMenus, which inserts missing items and then writes the
 * titles. The way back is by id: a chosen command minus the first item's id is the index of the
 * entry.
 */
#include "document/ui/doc_recent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/ui/ui_fields.h"
#include "document/ui/doc_registry.h"

namespace {

RecentList* gList = nullptr;

bool hasName(const FileSpec& spec) {
    return spec.name[0] != '\0';
}

int itemCount(const MENU_ITEM* items) {
    int n = 0;
    // A menu array ends at the first item with tag 0; a null array counts as empty.
    while (items && items[n].tag != 0)
        ++n;
    return n;
}

int indexOfTag(const MENU_ITEM* items, int n, long tag) {
    for (int i = 0; i < n; ++i)
        if (items[i].tag == tag) return i;
    return -1;
}

char* dupText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    // The text comes from XVT's allocator because the menu tree that receives it is released by
    // XVT.
    auto* p = static_cast<char*>(xvt_mem_alloc(n));
    if (p) std::memcpy(p, text, n);
    return p;
}

}  // namespace

const RecentList* doc_recentList() {
    return gList;
}

int doc_initRecentFiles(int16_t anchorId, RecentOpenFn openCallback) {
    // A second call keeps the existing list along with its first anchor and callback.
    if (gList) return 0;
    gList = new (std::nothrow) RecentList{};
    if (!gList) return DOC_RECENT_ERR_NO_LIST;
    gList->anchorId = anchorId;
    gList->openCallback = openCallback;
    doc_addWindowListener(doc_recentWindowListener);
    return 0;
}

int doc_cleanupRecentFiles() {
    if (!gList) return 0;
    // The listener goes first, so that no window event reaches it between the deletion and the end
    // of the list.
    doc_removeWindowListener(doc_recentWindowListener);
    delete gList;
    gList = nullptr;
    return 0;
}

int doc_openRecentFile(WINDOW, int16_t commandId) {
    if (!gList || !gList->openCallback) return 0;
    // With a first id of 1100 and three items, command 1102 opens entry 2, while 1103 is out of
    // range and answers 0.
    const int index = commandId - gList->firstItemId;
    if (gList->itemsInMenu <= 0 || index < 0 || index >= gList->itemsInMenu) return 0;
    // Opening lists the document again, which moves the entries.
    FileSpec spec = gList->entries[index];
    // The callback reports success as 0, which becomes 1 here.
    return gList->openCallback(&spec) == 0 ? 1 : 0;
}

int doc_addRecentFile(const FileSpec* spec) {
    if (!gList) return 0;
    char dir[255];
    if (!spec || !xvt_fsys_convert_dir_to_str(&spec->dir, dir, sizeof dir))
        return DOC_RECENT_ERR_NOT_LISTED;
    // Documents on the floppy drives are never listed.
    if (std::strstr(dir, "A:") || std::strstr(dir, "B:")) return DOC_RECENT_ERR_NOT_LISTED;
    // A new document shifts the entries from the last slot, which drops the oldest one when the
    // list is full. A listed document shifts only those in front of it: adding C to A, B, C gives
    // C, A, B and leaves the count alone.
    int index = DOC_RECENT_COUNT - 1;
    bool found = false;
    for (int i = 0; i < gList->count; ++i)
        if (ui_compareFileSpecs(&gList->entries[i], spec) == 0) {
            index = i;
            found = true;
            break;
        }
    // Copied before the shift, since spec may point into the entries that are about to move.
    const FileSpec copy = *spec;
    for (int i = index; i > 0; --i)
        gList->entries[i] = gList->entries[i - 1];
    gList->entries[0] = copy;
    if (!found && gList->count < DOC_RECENT_COUNT) ++gList->count;
    doc_rebuildRecentMenus();
    return 0;
}

int doc_getRecentFiles(FileSpec out[DOC_RECENT_COUNT]) {
    if (!gList || !out) return 0;
    // Unused positions are written as blank specs, so the caller's array is completely filled.
    for (int i = 0; i < DOC_RECENT_COUNT; ++i)
        out[i] = hasName(gList->entries[i]) ? gList->entries[i] : FileSpec{};
    return 0;
}

int doc_setRecentFiles(const FileSpec in[DOC_RECENT_COUNT]) {
    if (!gList || !in) return 0;
    // Reading stops at the first entry without a name. Entries behind that point stay as they are,
    // and the count can grow but not shrink.
    for (int i = 0; i < DOC_RECENT_COUNT && hasName(in[i]); ++i) {
        gList->entries[i] = in[i];
        gList->count = std::max(gList->count, i + 1);
    }
    return doc_rebuildRecentMenus();
}

int doc_rebuildRecentMenus() {
    if (!gList) return 0;
    // doc_insertRecentItems raises itemsInMenu for the first window it serves, although the other
    // menus still have the old number. The remembered value is therefore put back before each
    // window: with two items present and three listed, every window starts again from two.
    const int32_t remembered = gList->itemsInMenu;
    for (WINDOW w = TASK_WIN, next = doc_firstWindow(); w; w = next, next = doc_nextWindow()) {
        if (remembered < gList->count) {
            gList->itemsInMenu = remembered;
            if (int r = doc_insertRecentItems(w, 0); r < 0) return r;
        }
        for (int i = 0; i < gList->itemsInMenu; ++i) {
            char path[300];
            ui_joinPath(&gList->entries[i], path, sizeof path, 1);
            char title[320];
            // In XVT a tilde marks the next character as the mnemonic, so the digit selects the
            // item.
            std::snprintf(title, sizeof title, "~%d %s", i + 1, path);
            xvt_menu_set_item_title(w, gList->firstItemId + i, title);
        }
    }
    return 0;
}

int doc_insertRecentItems(WINDOW window, int16_t fresh) {
    if (!gList) return 0;
    // A new window's menu has none of these items yet, whatever the shared count says.
    const int present = fresh ? 0 : gList->itemsInMenu;
    const int wanted = gList->count;
    if (present >= wanted) return DOC_RECENT_ERR_NOTHING;
    MENU_ITEM* tree = xvt_menu_get_tree(window);
    // The popup's position comes from the high byte of the anchor id: 259 gives popup 0 and 513
    // gives popup 1.
    const int popupIndex = gList->anchorId / 256 - 1;
    if (!tree || popupIndex < 0 || popupIndex >= itemCount(tree) || !tree[popupIndex].child) {
        xvt_res_free_menu_tree(tree);
        return DOC_RECENT_ERR_NOTHING;
    }
    MENU_ITEM& popup = tree[popupIndex];
    const int old = itemCount(popup.child);
    const int firstId = present == 0 ? gList->anchorId + DOC_RECENT_ID_OFFSET : gList->firstItemId;
    // New items go in front of the anchor, or behind the items already there.
    const int at = present == 0 ? indexOfTag(popup.child, old, gList->anchorId)
                                : indexOfTag(popup.child, old, firstId + present - 1) + 1;
    // A missing anchor shows as -1, but a missing last item shows as 0 because 1 was added to the
    // search result.
    if (at < 0 || (present > 0 && at == 0)) {
        xvt_res_free_menu_tree(tree);
        return DOC_RECENT_ERR_NOTHING;
    }
    // The first insertion needs one more place for the separator: three entries add four items to
    // an untouched menu, but only one to a menu that has two.
    const int added = wanted - present + (present == 0 ? 1 : 0);
    auto* items = static_cast<MENU_ITEM*>(xvt_mem_alloc(sizeof(MENU_ITEM) * (old + added + 1)));
    if (!items) {
        xvt_res_free_menu_tree(tree);
        return DOC_RECENT_ERR_NO_MEMORY;
    }
    // The zeroed extra element at the end has tag 0 and so terminates the array.
    std::memset(static_cast<void*>(items), 0, sizeof(MENU_ITEM) * (old + added + 1));
    std::copy(popup.child, popup.child + at, items);
    std::copy(popup.child + at, popup.child + old, items + at + added);
    int slot = at;
    for (int n = present; n < wanted; ++n, ++slot) {
        char text[24];
        // Only a placeholder; doc_rebuildRecentMenus writes the real title once the item is in the
        // menu.
        std::snprintf(text, sizeof text, "%d DUMMY", n + 1);
        MENU_ITEM& item = items[slot];
        item.tag = firstId + n;
        item.text = dupText(text);
        item.enabled = true;
        item.checkable = true;
        if (!item.text) {
            // The tree takes back what it already holds; the rest is freed here.
            for (int k = at; k < slot; ++k)
                xvt_mem_free(items[k].text);
            xvt_mem_free(items);
            xvt_res_free_menu_tree(tree);
            return DOC_RECENT_ERR_NO_MEMORY;
        }
    }
    if (present == 0) {
        // The loop has left slot just behind the last new item, so the separator stands between
        // the recent files and the anchor.
        items[slot].tag = -1;
        items[slot].separator = true;
    }
    // Only the old array is freed. Its texts and submenus were copied as pointers and now belong
    // to the new array, which is released with the tree.
    xvt_mem_free(popup.child);
    popup.child = items;
    gList->firstItemId = int16_t(firstId);
    gList->itemsInMenu = wanted;
    xvt_menu_set_tree(window, tree);
    xvt_res_free_menu_tree(tree);
    return 0;
}

int doc_recentWindowListener(WINDOW window, int32_t event) {
    if (event == WINLIST_ADDED && gList) {
        // The new window first gets its items and then, with the rebuild, their titles.
        doc_insertRecentItems(window, 1);
        doc_rebuildRecentMenus();
    }
    return 0;
}

int doc_loadRecentSetting(const FileSpec* items, int count) {
    // Starting from blank specs means that a short or null setting ends at a nameless entry, where
    // doc_setRecentFiles stops.
    FileSpec in[DOC_RECENT_COUNT] = {};
    for (int i = 0; items && i < std::min(count, DOC_RECENT_COUNT); ++i)
        in[i] = items[i];
    return doc_setRecentFiles(in);
}

int doc_saveRecentSetting(FileSpec* out, int count) {
    FileSpec all[DOC_RECENT_COUNT] = {};
    doc_getRecentFiles(all);
    // Positions of out beyond DOC_RECENT_COUNT are left untouched; unused ones below it receive
    // blank specs.
    for (int i = 0; out && i < std::min(count, DOC_RECENT_COUNT); ++i)
        out[i] = all[i];
    return 0;
}
