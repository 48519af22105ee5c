// Bounded most-recently-used lists of fixed-size entries, newest first.
#pragma once

#include <cstdint>

#include "core/array.h"
#include "core/list.h"

// compare(entry, key): 0 when equal.
using MruCompare = int (*)(const void* entry, const void* key);

// A node of the registry list with the list record as its payload.
struct MruList {
    ListNode node;
    DynArray* entries;  // newest at index 0
    int32_t elementSize;
    int32_t capacity;
    MruCompare compare;  // null: byte equality
};
static_assert(offsetof(MruList, entries) == sizeof(ListNode), "payload directly behind the node");

enum : int32_t { MRU_Q_COUNT = 1 };

// Results: 0 (or the documented count), or one of these.
enum : int {
    MRU_ERR_REGISTRY = -1,  // mru_initModule: the registry cannot be made
    MRU_ERR_LIST = -1,      // a null list (or a null entry to push)
    MRU_ERR_DATA = -2,      // a null buffer or null entries
};

// Not counted: one start at program start-up, one end at shutdown. 0, or MRU_ERR_REGISTRY.
int mru_initModule();
int mru_cleanupModule();

// Every call below answers 0 (null for mru_create) and does nothing while the module is not
// started; MRU_ERR_LIST for a null list.
MruList* mru_create(int32_t elementSize, int32_t capacity, MruCompare compare);
int mru_destroy(MruList* list);
int32_t mru_count(const MruList* list, int32_t what);
int mru_push(MruList* list, const void* entry);
// Zeroes min(capacity, max) entries of buffer and copies the newest entries into them; the number
// copied, MRU_ERR_DATA for a null buffer.
int32_t mru_copyOut(const MruList* list, void* buffer, int32_t max);
// Stores count entries from index 0 on; MRU_ERR_DATA for null entries, the array module's codes.
int mru_fill(MruList* list, const void* entries, int32_t count);
