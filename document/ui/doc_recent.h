// Recent documents: the last four documents opened or saved, newest first, as items of the File
// menu of every window in front of the anchor item (Quit), with a separator between them and the
// anchor. Choosing an item opens its document through the open callback. The settings keep the
// list (MRU_DOC_0 .. MRU_DOC_3) through doc_getRecentFiles and doc_setRecentFiles.
//
// Without the list (before doc_initRecentFiles) every operation does nothing and answers 0.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

constexpr int DOC_RECENT_COUNT = 4;
// The first item's id lies this far behind the anchor's.
constexpr int16_t DOC_RECENT_ID_OFFSET = 64;

// Result codes.
enum : int {
    DOC_RECENT_ERR_NOT_LISTED = -1,  // doc_addRecentFile: a directory without text, or on A: or B:
    DOC_RECENT_ERR_NOTHING = -1,     // doc_insertRecentItems: nothing to insert, or no menu tree
    DOC_RECENT_ERR_NO_LIST = -1,     // doc_initRecentFiles: no memory for the list
    DOC_RECENT_ERR_NO_MEMORY = -2,
};

using RecentOpenFn = int (*)(FileSpec* spec);  // 0: opened

struct RecentList {
    FileSpec entries[DOC_RECENT_COUNT];  // newest first; a free entry has an empty name
    RecentOpenFn openCallback;
    int16_t anchorId;
    int16_t firstItemId;  // set when the items are first inserted
    int32_t itemsInMenu;  // recent items the menus hold
    int32_t count;        // entries in use; never goes down
};

// The list, or null.
const RecentList* doc_recentList();

// Creates the list and registers its window listener. 0, or DOC_RECENT_ERR_NO_LIST.
int doc_initRecentFiles(int16_t anchorId, RecentOpenFn openCallback);
// Removes the listener and frees the list. 0.
int doc_cleanupRecentFiles();
// 1 when the command is a recent item and its document opened, else 0.
int doc_openRecentFile(WINDOW window, int16_t commandId);
// Puts the document first (an entry of the same document moves up). 0, or
// DOC_RECENT_ERR_NOT_LISTED.
int doc_addRecentFile(const FileSpec* spec);
// The four entries; those without a name come out cleared. 0.
int doc_getRecentFiles(FileSpec out[DOC_RECENT_COUNT]);
// Takes the leading entries that have a name. 0.
int doc_setRecentFiles(const FileSpec in[DOC_RECENT_COUNT]);
// Brings the items of the task window and of every registered window up to the list. 0, or the
// negative result of an insertion.
int doc_rebuildRecentMenus();
// Inserts the missing items into the window's File menu (fresh: the window has none yet). 0,
// or a DOC_RECENT_ERR_ code.
int doc_insertRecentItems(WINDOW window, int16_t fresh);
// A new window gets the items. 0.
int doc_recentWindowListener(WINDOW window, int32_t event);

// The settings' side (core's recent-files services): count entries in or out.
int doc_loadRecentSetting(const FileSpec* items, int count);
int doc_saveRecentSetting(FileSpec* out, int count);
