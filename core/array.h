// Growable arrays of fixed-size elements, copied in and out by value. Every array is registered in
// one module-wide registry (shared with the plug-ins), so that the last end of the module frees
// what is still alive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"

// compare(a, b) on two elements: negative when a sorts before b, 0 when equal.
using ArrayCompare = int (*)(const void* a, const void* b);

// The handle: a node of the registry's list with the array record as its payload.
struct DynArray {
    ListNode node;
    int32_t count;
    int32_t capacity;
    int32_t elementSize;
    void* data;  // capacity * elementSize bytes, owned by the array
    ArrayCompare compare;
};
static_assert(offsetof(DynArray, count) == sizeof(ListNode), "payload directly behind the node");

struct ArrayRegistry {
    int32_t refCount;
    List* arrays;
    ArrayCompare sortCompare;
    void* sortScratchA;  // one block of 2 * elementSize while a sort runs; B follows A
    void* sortScratchB;
};

enum : int32_t {
    ARR_Q_CAPACITY = 1,
    ARR_Q_COUNT = 2,
    ARR_Q_ELEMENT_SIZE = 3,
};

// Results: 0 for success, or one of these; the start also passes on the list module's codes, the
// end MODULE_ERR_RECORD (core/module_starts.h) when the module is not started.
enum : int {
    ARR_ERR_ARG = -1,       // a null argument, an index outside the array, no compare, a sort
                            // already running, the module not started
    ARR_ERR_REGISTRY = -1,  // arr_initModule: no memory for the registry record
    ARR_ERR_MEMORY = -2,    // no memory for the registry's list or the sort's scratch block
    ARR_ERR_GROW = -3,      // the storage cannot grow; the array is unchanged
};

int arr_initModule();
int arr_cleanupModule();
// A plug-in's copy of the module: works on the host's registry (its list module attached first).
int arr_attachModule(ArrayRegistry* registry);
ArrayRegistry* arr_getRegistry();

DynArray* arr_create(int32_t capacity, int32_t elementSize);
int arr_destroy(DynArray* array);
int arr_setCapacity(DynArray* array, int32_t capacity);
DynArray* arr_clone(const DynArray* array);
int arr_clear(DynArray* array);
int32_t arr_query(const DynArray* array, int32_t what);

int arr_insert(DynArray* array, int32_t index, const void* elements, int32_t n);
int arr_delete(DynArray* array, int32_t index, int32_t n);
int arr_append(DynArray* array, const void* element);
int arr_get(const DynArray* array, int32_t index, void* out);
int arr_set(DynArray* array, int32_t index, const void* element);
int arr_getRange(const DynArray* array, int32_t index, void* out, int32_t n);
int arr_setRange(DynArray* array, int32_t index, const void* elements, int32_t n);
// Moves the elements from `from` to the end so that they begin at `to`; count changes by to - from.
// ARR_ERR_ARG (array unchanged) when `from` lies past the count.
int arr_moveTail(DynArray* array, int32_t to, int32_t from);

// Index of the first element e with compare(e, key) == 0 (byte equality without compare); -1.
int32_t arr_find(const DynArray* array, ArrayCompare compare, const void* key);
// Exchange sort with the array's compare (not stable, not re-entrant).
int arr_sort(DynArray* array);
// The sort's pass over first .. last with the registry's sortCompare and scratch buffers.
int arr_sortRange(DynArray* array, int32_t first, int32_t last);
int arr_setCompare(DynArray* array, ArrayCompare compare);
// The first element; valid until the next growth or destruction.
void* arr_getData(const DynArray* array);
