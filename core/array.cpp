/*
 * Implements growable arrays of fixed-size elements that are copied as raw bytes. Each array's
 * header is a node in the registry's list, which lets module cleanup release arrays nobody
 * destroyed, so the module must be started before arr_create. Insertion and deletion shift
 * elements through arr_moveTail, appending goes through arr_set, and storage changes size in
 * resize. Sorting borrows its compare function and scratch space from the registry, so only one
 * sort can run at a time.
 */
#include "core/array.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/module_starts.h"

namespace {

ModuleStarts<ArrayRegistry> g_registry("arr");

// The list is asked only for the bytes beyond its own node; the casts between ListNode and
// DynArray need the node to be the first member.
constexpr int32_t kPayloadSize = int32_t(sizeof(DynArray) - sizeof(ListNode));

// Multiplies as size_t: index 300000 with 10000-byte elements gives 3000000000, too much for
// int32_t. The index is not checked here.
char* at(const DynArray* a, int32_t index) {
    return static_cast<char*>(a->data) + size_t(index) * size_t(a->elementSize);
}

size_t bytes(const DynArray* a, int32_t n) {
    return size_t(n) * size_t(a->elementSize);
}

// Reallocates the storage; the array stays as it was when that is impossible.
int resize(DynArray* a, int64_t capacity) {
    if (capacity < 0 || capacity > INT32_MAX) return ARR_ERR_GROW;
    size_t size = size_t(capacity) * size_t(a->elementSize);
    void* data = nullptr;
    // Size zero is kept away from realloc, whose result for it varies between implementations; the
    // array then has null data.
    if (size > 0) {
        data = std::realloc(a->data, size);
        if (!data) return ARR_ERR_GROW;
    } else {
        std::free(a->data);
    }
    a->data = data;
    a->capacity = int32_t(capacity);
    return 0;
}

// Slack added on growth, so that a run of appends does not reallocate each time. Small capacities
// round down to 0, which is why callers add to it.
int64_t quarter(const DynArray* a) {
    return a->capacity / 4;
}

}  // namespace

int arr_initModule() {
    return g_registry.start([](ArrayRegistry** made) {
        // The list module must run before list_create; the failure path below takes this start
        // back.
        if (int rc = list_initModule(); rc < 0) return rc;
        // Zeroed memory leaves the sort fields null, which arr_sort reads as no sort in progress.
        auto* registry = static_cast<ArrayRegistry*>(std::calloc(1, sizeof(ArrayRegistry)));
        int rc = 0;
        if (!registry)
            rc = ARR_ERR_REGISTRY;
        else if (!(registry->arrays = list_create(kPayloadSize)))
            rc = ARR_ERR_MEMORY;
        if (rc < 0) {
            std::free(registry);
            list_cleanupModule();
            return rc;
        }
        *made = registry;
        return 0;
    });
}

int arr_attachModule(ArrayRegistry* registry) {
    return g_registry.attach(registry);
}

int arr_cleanupModule() {
    return g_registry.end([](ArrayRegistry* registry) {
        // Every array still alive goes with the registry list in one pass.
        for (ListNode* n = list_first(registry->arrays); n; n = n->next)
            std::free(reinterpret_cast<DynArray*>(n)->data);
        // Comes after the loop, which still walks the nodes to reach their data blocks.
        list_destroy(registry->arrays);
        std::free(registry);
        return list_cleanupModule();
    });
}

ArrayRegistry* arr_getRegistry() {
    return g_registry.record();
}

DynArray* arr_create(int32_t capacity, int32_t elementSize) {
    if (!g_registry || capacity < 0 || elementSize <= 0) return nullptr;
    auto* a = reinterpret_cast<DynArray*>(list_append(g_registry->arrays, nullptr));
    if (!a) return nullptr;
    a->elementSize = elementSize;
    size_t size = size_t(capacity) * size_t(elementSize);
    // Capacity 0 allocates nothing; the first write grows the array.
    if (size > 0) {
        a->data = std::calloc(size_t(capacity), size_t(elementSize));
        if (!a->data) {
            // Takes the node out again, so no array without its storage stays in the registry.
            list_remove(g_registry->arrays, &a->node);
            return nullptr;
        }
    }
    a->capacity = capacity;
    return a;
}

int arr_destroy(DynArray* array) {
    if (!array || !g_registry) return ARR_ERR_ARG;
    std::free(array->data);
    return list_remove(g_registry->arrays, &array->node);
}

int arr_setCapacity(DynArray* array, int32_t capacity) {
    // Refusing less than the count keeps elements from being cut off; a capacity equal to the
    // count trims the slack.
    if (!array || capacity < array->count) return ARR_ERR_ARG;
    return resize(array, capacity);
}

// Keeps the capacity but copies only the elements in use. The compare function is not carried
// over, so a copy to be sorted needs its own arr_setCompare.
DynArray* arr_clone(const DynArray* array) {
    if (!array) return nullptr;
    DynArray* copy = arr_create(array->capacity, array->elementSize);
    if (!copy) return nullptr;
    if (array->count > 0) std::memcpy(copy->data, array->data, bytes(array, array->count));
    copy->count = array->count;
    return copy;
}

int arr_clear(DynArray* array) {
    if (!array) return ARR_ERR_ARG;
    // Storage and capacity stay for reuse.
    array->count = 0;
    return 0;
}

int32_t arr_query(const DynArray* array, int32_t what) {
    if (!array) return 0;
    switch (what) {
        case ARR_Q_CAPACITY:
            return array->capacity;
        case ARR_Q_COUNT:
            return array->count;
        case ARR_Q_ELEMENT_SIZE:
            return array->elementSize;
        default:
            return 0;
    }
}

// Moves the elements from index from onward to index to and changes the count by the difference.
// With count 5, from 2 and to 4, three elements move and the count becomes 7; the opened slots are
// left for the caller to fill. With from 4 and to 1, one element moves and the count becomes 2.
int arr_moveTail(DynArray* array, int32_t to, int32_t from) {
    // A tail that starts past the end is no tail: the count would go wrong by the difference.
    if (!array || to < 0 || from < 0 || from > array->count) return ARR_ERR_ARG;
    int64_t gap = int64_t(to) - from;
    if (gap > 0 && array->count + gap > array->capacity) {
        // Capacity 8, full, with a gap of 3 grows to 8 + 2 + 3 + 1 = 14.
        if (int rc = resize(array, array->capacity + quarter(array) + gap + 1); rc < 0) return rc;
    }
    // memmove is needed because the two ranges may overlap.
    if (array->count - from > 0)
        std::memmove(at(array, to), at(array, from), bytes(array, array->count - from));
    array->count = int32_t(array->count + gap);
    return 0;
}

int arr_insert(DynArray* array, int32_t index, const void* elements, int32_t n) {
    if (!array || !elements || index < 0 || index > array->count) return ARR_ERR_ARG;
    if (n <= 0) return 0;
    // Checked first because index + n is computed in 32 bits for the next call.
    if (int64_t(index) + n > INT32_MAX) return ARR_ERR_GROW;
    if (int rc = arr_moveTail(array, index + n, index); rc < 0) return rc;
    // The elements must not lie in this array's own storage, which the call above may have shifted
    // or reallocated.
    std::memcpy(at(array, index), elements, bytes(array, n));
    return 0;
}

int arr_delete(DynArray* array, int32_t index, int32_t n) {
    if (!array || index < 0 || index > array->count) return ARR_ERR_ARG;
    // Trims to what exists: count 5, index 3 and n 10 delete two elements.
    if (n > array->count - index) n = array->count - index;
    if (n <= 0) return 0;
    return arr_moveTail(array, index, index + n);
}

int arr_append(DynArray* array, const void* element) {
    if (!array) return ARR_ERR_ARG;
    return arr_set(array, array->count, element);
}

int arr_get(const DynArray* array, int32_t index, void* out) {
    if (!array || !out || index < 0 || index >= array->count) return ARR_ERR_ARG;
    std::memcpy(out, at(array, index), size_t(array->elementSize));
    return 0;
}

int arr_set(DynArray* array, int32_t index, const void* element) {
    if (!array || !element || index < 0) return ARR_ERR_ARG;
    // A full array of capacity 8 written at index 8 grows to 8 + 2 + 1 = 11.
    if (index >= array->capacity) {
        if (int rc = resize(array, int64_t(index) + quarter(array) + 1); rc < 0) return rc;
    }
    std::memcpy(at(array, index), element, size_t(array->elementSize));
    if (index >= array->count) array->count = index + 1;
    return 0;
}

int arr_getRange(const DynArray* array, int32_t index, void* out, int32_t n) {
    // The 64-bit sum keeps a large index and n from wrapping past the check.
    if (!array || !out || index < 0 || n < 0 || int64_t(index) + n > array->count)
        return ARR_ERR_ARG;
    if (n > 0) std::memcpy(out, at(array, index), bytes(array, n));
    return 0;
}

int arr_setRange(DynArray* array, int32_t index, const void* elements, int32_t n) {
    if (!array || !elements || index < 0) return ARR_ERR_ARG;
    if (n <= 0) return 0;
    // Index of the last element written: index 6 and n 4 give 9, so capacity 8 grows to 10 + 2 =
    // 12.
    int64_t last = int64_t(index) + n - 1;
    if (last >= array->capacity) {
        if (int rc = resize(array, last + 1 + quarter(array)); rc < 0) return rc;
    }
    std::memcpy(at(array, index), elements, bytes(array, n));
    if (last >= array->count) array->count = int32_t(last + 1);
    return 0;
}

// Returns the first match. Without a compare function the key must be a full element, as all its
// bytes are compared, padding included.
int32_t arr_find(const DynArray* array, ArrayCompare compare, const void* key) {
    if (!array || !key) return -1;
    for (int32_t i = 0; i < array->count; ++i) {
        const char* e = at(array, i);
        if (compare ? compare(e, key) == 0 : std::memcmp(e, key, size_t(array->elementSize)) == 0)
            return i;
    }
    return -1;
}

// Exchange sort over first to last, both included, with the compare function and scratch that
// arr_sort puts into the registry. The work grows with the square of the length, and equal
// elements may change order.
int arr_sortRange(DynArray* array, int32_t first, int32_t last) {
    if (!array || !g_registry || !g_registry->sortCompare || !g_registry->sortScratchA)
        return ARR_ERR_ARG;
    if (first < 0 || last >= array->count) return ARR_ERR_ARG;
    ArrayCompare compare = g_registry->sortCompare;
    void* a = g_registry->sortScratchA;
    void* b = g_registry->sortScratchB;
    size_t size = size_t(array->elementSize);
    for (int32_t pos = first; pos < last; ++pos) {
        std::memcpy(a, at(array, pos), size);
        for (int32_t i = pos + 1; i <= last; ++i) {
            // compared in place; B is only needed for the exchange
            if (compare(at(array, i), a) < 0) {
                std::memcpy(b, at(array, i), size);
                std::memcpy(at(array, i), a, size);
                std::memcpy(at(array, pos), b, size);
                // A must mirror the element at pos, which is now the smaller one. For 3, 1, 2 the
                // first pass gives 1, 3, 2 and the second 1, 2, 3.
                std::memcpy(a, b, size);
            }
        }
    }
    return 0;
}

int arr_sort(DynArray* array) {
    if (!array) return ARR_ERR_ARG;
    // Comes before the compare check, so arrays of 0 or 1 elements succeed without a compare
    // function.
    if (array->count < 2) return 0;
    // The scratch lives in the shared registry: a sort inside a compare function would clobber it.
    if (!array->compare || !g_registry || g_registry->sortScratchA) return ARR_ERR_ARG;
    // One block holds two elements, the first half for A and the second for B.
    auto* scratch = static_cast<char*>(std::calloc(2, size_t(array->elementSize)));
    if (!scratch) return ARR_ERR_MEMORY;
    g_registry->sortCompare = array->compare;
    g_registry->sortScratchA = scratch;
    g_registry->sortScratchB = scratch + array->elementSize;
    int rc = arr_sortRange(array, 0, array->count - 1);
    std::free(scratch);
    // Cleared whatever the result, since a leftover pointer would make every later sort fail.
    g_registry->sortScratchA = g_registry->sortScratchB = nullptr;
    g_registry->sortCompare = nullptr;
    return rc;
}

int arr_setCompare(DynArray* array, ArrayCompare compare) {
    if (!array) return ARR_ERR_ARG;
    array->compare = compare;
    return 0;
}

// The pointer holds only until a call that grows, resizes or destroys the array.
void* arr_getData(const DynArray* array) {
    return array ? array->data : nullptr;
}
