// Doubly linked lists of nodes that carry their own copy of a payload, and the registry of all
// lists. The records below are shared with the plug-ins (a plug-in's copy of this module works on
// the host's registry), so their layout is the same on both sides.
#pragma once

#include <cstddef>
#include <cstdint>

// Compare or match function on two payloads; negative when a sorts before b, 0 when equal.
using ListCompare = int (*)(const void* a, const void* b);

// One node; the payload lies directly behind this header.
struct ListNode {
    ListNode* prev;
    ListNode* next;
    int32_t index;  // 0-based position, kept current by every insert and remove
};
static_assert(sizeof(ListNode) % 8 == 0, "payloads behind the header must be 8-byte aligned");

// A list is itself a link of the registry's chain of lists.
struct List {
    List* prev;
    List* next;
    int32_t elementSize;  // default payload size
    ListCompare compare;
    ListNode* head;
    ListNode* tail;
    int32_t count;
};

struct ListRegistry {
    int32_t refCount;
    List* first;
    List* last;
    int32_t listCount;
};

enum : int32_t {
    LIST_Q_COUNT = 1,
    LIST_Q_ELEMENT_SIZE = 2,
};

inline void* list_payload(ListNode* node) {
    return node ? node + 1 : nullptr;
}
inline const void* list_payload(const ListNode* node) {
    return node ? node + 1 : nullptr;
}
// The node whose payload this is (the inverse of list_payload).
inline ListNode* list_nodeOf(void* payload) {
    return payload ? static_cast<ListNode*>(payload) - 1 : nullptr;
}

// Results: 0 for success, or one of these.
enum : int {
    LIST_ERR_ARG = -1,     // a null list or node, or no compare to sort by
    LIST_ERR_MEMORY = -1,  // list_initModule: no memory for the registry
};

// Counted start and end of the module; the end that brings the count to zero destroys every list
// still registered. 0, LIST_ERR_MEMORY, or MODULE_ERR_RECORD (core/module_starts.h) for an end
// without a start.
int list_initModule();
int list_cleanupModule();
// A plug-in's copy of the module: works on the host's registry and counts one start there.
// 0; MODULE_ERR_RECORD for a null registry or when this copy already works on another one.
int list_attachModule(ListRegistry* registry);
ListRegistry* list_getRegistry();

List* list_create(int32_t elementSize);
int list_destroy(List* list);
int32_t list_query(const List* list, int32_t what);

// New node at the tail; size 0 means the list's element size; data null gives a zeroed payload.
ListNode* list_appendSized(List* list, const void* data, int32_t size);
ListNode* list_append(List* list, const void* data);
// New node directly behind `after`, which belongs to the list.
ListNode* list_insertAfterSized(List* list, ListNode* after, const void* data, int32_t size);
ListNode* list_insertAfter(List* list, ListNode* after, const void* data);
int list_remove(List* list, ListNode* node);

ListNode* list_first(const List* list);
ListNode* list_last(const List* list);
ListNode* list_prev(const ListNode* node);
ListNode* list_next(const ListNode* node);
ListNode* list_nodeAt(const List* list, int32_t index);
// First node from the head for which predicate(payload, key) is 0.
ListNode* list_findIf(const List* list, ListCompare predicate, const void* key);

int list_setCompare(List* list, ListCompare compare);
// Exchange sort by relinking the nodes (payloads stay where they are). Not re-entrant.
int list_sort(List* list);
