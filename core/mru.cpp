/*
 * Keeps a registry of bounded lists, each holding equal-sized entries in an array with the newest
 * at index 0. The registry has to be started before a list can be made; each new list joins it, so
 * that ending the module can destroy those still left. Pushing and filling change a list's array,
 * counting and copying out read it.
 */
#include "core/mru.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

struct MruRegistry {
    List* lists;
};

MruRegistry* g_registry = nullptr;

constexpr int32_t kPayloadSize = int32_t(sizeof(MruList) - sizeof(ListNode));

}  // namespace

int mru_initModule() {
    // A second start keeps the registry: making a new one would lose every list of the first.
    if (g_registry) return 0;
    if (arr_initModule() < 0) return MRU_ERR_REGISTRY;
    g_registry = static_cast<MruRegistry*>(std::calloc(1, sizeof(MruRegistry)));
    if (g_registry) g_registry->lists = list_create(kPayloadSize);
    // Either allocation may have failed. The array module is ended again as well, so that a failed
    // start can simply be repeated.
    if (!g_registry || !g_registry->lists) {
        std::free(g_registry);
        g_registry = nullptr;
        arr_cleanupModule();
        return MRU_ERR_REGISTRY;
    }
    return 0;
}

int mru_cleanupModule() {
    if (!g_registry) return 0;
    // mru_destroy takes its list out of the registry, so each round sees a new first node.
    // g_registry must stay set until the loop ends, since mru_destroy does nothing without it.
    while (ListNode* n = list_first(g_registry->lists))
        mru_destroy(reinterpret_cast<MruList*>(n));
    list_destroy(g_registry->lists);
    std::free(g_registry);
    g_registry = nullptr;
    arr_cleanupModule();
    return 0;
}

MruList* mru_create(int32_t elementSize, int32_t capacity, MruCompare compare) {
    if (!g_registry || elementSize <= 0 || capacity <= 0) return nullptr;
    DynArray* entries = arr_create(capacity, elementSize);
    if (!entries) return nullptr;
    auto* list = reinterpret_cast<MruList*>(list_append(g_registry->lists, nullptr));
    if (!list) {
        arr_destroy(entries);
        return nullptr;
    }
    list->entries = entries;
    list->elementSize = elementSize;
    list->capacity = capacity;
    list->compare = compare;
    return list;
}

int mru_destroy(MruList* list) {
    if (!g_registry) return 0;
    if (!list) return MRU_ERR_LIST;
    arr_destroy(list->entries);
    list_remove(g_registry->lists, &list->node);
    return 0;
}

int32_t mru_count(const MruList* list, int32_t what) {
    if (!g_registry) return 0;
    if (!list) return MRU_ERR_LIST;
    return what == MRU_Q_COUNT ? arr_query(list->entries, ARR_Q_COUNT) : 0;
}

int mru_push(MruList* list, const void* entry) {
    if (!g_registry) return 0;
    if (!list || !entry) return MRU_ERR_LIST;
    // With capacity 3 and entries C, B, A, pushing B removes it at index 1 and puts it in front:
    // B, C, A. Pushing D then finds no match in a full list, so A is dropped first: D, B, C.
    int32_t found = arr_find(list->entries, list->compare, entry);
    if (found >= 0)
        arr_delete(list->entries, found, 1);
    else if (arr_query(list->entries, ARR_Q_COUNT) == list->capacity)
        arr_delete(list->entries, list->capacity - 1, 1);
    arr_insert(list->entries, 0, entry, 1);
    return 0;
}

int32_t mru_copyOut(const MruList* list, void* buffer, int32_t max) {
    if (!g_registry) return 0;
    if (!list) return MRU_ERR_LIST;
    if (!buffer) return MRU_ERR_DATA;
    if (max <= 0) return 0;
    // With capacity 8, max 5 and 3 entries held, 5 entries of buffer are zeroed and 3 are copied.
    int32_t slots = std::min(list->capacity, max);
    std::memset(buffer, 0, size_t(slots) * size_t(list->elementSize));
    int32_t n = std::min(arr_query(list->entries, ARR_Q_COUNT), slots);
    arr_getRange(list->entries, 0, buffer, n);
    return n;
}

int mru_fill(MruList* list, const void* entries, int32_t count) {
    if (!g_registry) return 0;
    if (!list) return MRU_ERR_LIST;
    if (!entries) return MRU_ERR_DATA;
    if (count <= 0) return 0;
    return arr_setRange(list->entries, 0, entries, count);
}
