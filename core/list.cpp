/*
 * Keeps doubly linked lists whose nodes carry their payload in the same allocation, and chains the
 * lists themselves in a shared registry. The registry has to be started or attached before
 * list_create, which returns null without it. Appending, inserting, removing and sorting keep each
 * node's index equal to its position, counted from 0. Cleaning up the module destroys the lists
 * still registered, so their node pointers must not be used afterwards.
 */
#include "core/list.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/module_starts.h"

namespace {

// Everything is allocated with malloc/free: nodes and lists made by a plug-in's copy of the module
// are freed by the host's copy and the other way round.
ModuleStarts<ListRegistry> g_registry("list");

// A size of 0 stands for the list's element size, and null data gives a zeroed payload. Otherwise
// data must hold at least size bytes. The node comes back unlinked with index 0; the caller sets
// links, index and count.
ListNode* makeNode(const List* list, const void* data, int32_t size) {
    if (size == 0) size = list->elementSize;
    if (size < 0) return nullptr;
    auto* node = static_cast<ListNode*>(std::malloc(sizeof(ListNode) + size_t(size)));
    if (!node) return nullptr;
    node->prev = node->next = nullptr;
    node->index = 0;
    if (size > 0) {
        if (data)
            std::memcpy(list_payload(node), data, size_t(size));
        else
            std::memset(list_payload(node), 0, size_t(size));
    }
    return node;
}

void freeNodes(List* list) {
    for (ListNode* n = list->head; n;) {
        // The successor has to be read before the node is freed.
        ListNode* next = n->next;
        std::free(n);
        n = next;
    }
    list->head = list->tail = nullptr;
    list->count = 0;
}

// Exchanges two nodes of the list in the chain, adjacent or not, and their index values.
void exchangeNodes(List* list, ListNode* a, ListNode* b) {
    // Puts adjacent nodes in the order a, b, so one branch serves both cases. They need their own
    // branch because the general one would link a node to itself.
    if (b->next == a) std::swap(a, b);
    if (a->next == b) {
        ListNode* before = a->prev;
        ListNode* after = b->next;
        if (before)
            before->next = b;
        else
            list->head = b;
        if (after)
            after->prev = a;
        else
            list->tail = a;
        b->prev = before;
        b->next = a;
        a->prev = b;
        a->next = after;
    } else {
        // All four neighbours are read before any link is written, since the writes below
        // overwrite them.
        ListNode* ap = a->prev;
        ListNode* an = a->next;
        ListNode* bp = b->prev;
        ListNode* bn = b->next;
        a->prev = bp;
        a->next = bn;
        b->prev = ap;
        b->next = an;
        if (ap)
            ap->next = b;
        else
            list->head = b;
        if (an)
            an->prev = b;
        else
            list->tail = b;
        if (bp)
            bp->next = a;
        else
            list->head = a;
        if (bn)
            bn->prev = a;
        else
            list->tail = a;
    }
    // The index belongs to the position, not the node: exchanging the ends of A0 B1 C2 gives C0 B1
    // A2. Payloads do not move in memory, so pointers to them stay valid.
    std::swap(a->index, b->index);
}

}  // namespace

int list_initModule() {
    return g_registry.start([](ListRegistry** made) {
        *made = static_cast<ListRegistry*>(std::calloc(1, sizeof(ListRegistry)));
        return *made ? 0 : LIST_ERR_MEMORY;
    });
}

int list_attachModule(ListRegistry* registry) {
    return g_registry.attach(registry);
}

int list_cleanupModule() {
    return g_registry.end([](ListRegistry* registry) {
        // The loop ends because list_destroy unlinks the first list and moves registry->first on,
        // which needs g_registry to be still set at this point.
        while (registry->first)
            list_destroy(registry->first);
        std::free(registry);
        return 0;
    });
}

ListRegistry* list_getRegistry() {
    return g_registry.record();
}

// An element size of 0 is accepted; such a list gets its payload sizes through the sized calls.
// The zeroed record starts with no nodes and no compare function.
List* list_create(int32_t elementSize) {
    if (!g_registry || elementSize < 0) return nullptr;
    auto* list = static_cast<List*>(std::calloc(1, sizeof(List)));
    if (!list) return nullptr;
    list->elementSize = elementSize;
    list->prev = g_registry->last;
    if (g_registry->last)
        g_registry->last->next = list;
    else
        g_registry->first = list;
    g_registry->last = list;
    ++g_registry->listCount;
    return list;
}

int list_destroy(List* list) {
    if (!list) return LIST_ERR_ARG;
    // Without a registry there is no chain to leave, and only the memory is released.
    if (g_registry) {
        if (list->prev)
            list->prev->next = list->next;
        else if (g_registry->first == list)
            g_registry->first = list->next;
        if (list->next)
            list->next->prev = list->prev;
        else if (g_registry->last == list)
            g_registry->last = list->prev;
        --g_registry->listCount;
    }
    // All nodes go at once; renumbering the ones behind each would only cost time.
    freeNodes(list);
    std::free(list);
    return 0;
}

int32_t list_query(const List* list, int32_t what) {
    if (!list) return 0;
    switch (what) {
        case LIST_Q_COUNT:
            return list->count;
        case LIST_Q_ELEMENT_SIZE:
            return list->elementSize;
        default:
            return 0;
    }
}

// The size applies to this node alone, so payloads of one list can differ in length. The new index
// follows from the tail, without a walk through the list.
ListNode* list_appendSized(List* list, const void* data, int32_t size) {
    if (!list) return nullptr;
    ListNode* node = makeNode(list, data, size);
    if (!node) return nullptr;
    node->prev = list->tail;
    node->index = list->tail ? list->tail->index + 1 : 0;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
    return node;
}

ListNode* list_append(List* list, const void* data) {
    return list_appendSized(list, data, 0);
}

// The node `after` must belong to this list, which is not checked. Nodes behind the new one are
// renumbered, so the cost grows with their number: inserting after index 1 of 0 .. 3 gives the new
// node 2, and the old 2 and 3 become 3 and 4.
ListNode* list_insertAfterSized(List* list, ListNode* after, const void* data, int32_t size) {
    if (!list || !after) return nullptr;
    ListNode* node = makeNode(list, data, size);
    if (!node) return nullptr;
    node->prev = after;
    node->next = after->next;
    node->index = after->index + 1;
    if (after->next)
        after->next->prev = node;
    else
        list->tail = node;
    after->next = node;
    for (ListNode* n = node->next; n; n = n->next)
        ++n->index;
    ++list->count;
    return node;
}

ListNode* list_insertAfter(List* list, ListNode* after, const void* data) {
    return list_insertAfterSized(list, after, data, 0);
}

int list_remove(List* list, ListNode* node) {
    if (!list || !node) return LIST_ERR_ARG;
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    // Renumbering starts from node->next and therefore has to happen before the node is freed.
    for (ListNode* n = node->next; n; n = n->next)
        --n->index;
    std::free(node);
    --list->count;
    return 0;
}

ListNode* list_first(const List* list) {
    return list ? list->head : nullptr;
}
ListNode* list_last(const List* list) {
    return list ? list->tail : nullptr;
}
ListNode* list_prev(const ListNode* node) {
    return node ? node->prev : nullptr;
}
ListNode* list_next(const ListNode* node) {
    return node ? node->next : nullptr;
}

// Walks from the head comparing stored indexes; a negative index or one past the end gives null.
ListNode* list_nodeAt(const List* list, int32_t index) {
    if (!list) return nullptr;
    for (ListNode* n = list->head; n; n = n->next)
        if (n->index == index) return n;
    return nullptr;
}

// The predicate reports a match with 0, like a comparison, and gets the payload first and the key
// second. The first match from the head is returned.
ListNode* list_findIf(const List* list, ListCompare predicate, const void* key) {
    if (!list || !predicate) return nullptr;
    for (ListNode* n = list->head; n; n = n->next)
        if (predicate(list_payload(n), key) == 0) return n;
    return nullptr;
}

int list_setCompare(List* list, ListCompare compare) {
    if (!list) return LIST_ERR_ARG;
    list->compare = compare;
    return 0;
}

// Sorts in place by relinking nodes, ascending by the compare function. Fewer than two nodes
// succeed even without one. Equal elements can change their order: 2a, 2b, 1 becomes 1, 2b, 2a.
// The compare function must order consistently, or the scan may not end.
int list_sort(List* list) {
    if (!list) return LIST_ERR_ARG;
    if (list->count < 2) return 0;
    if (!list->compare) return LIST_ERR_ARG;
    const ListCompare compare = list->compare;
    // P is the position being filled, Q the candidate. A candidate that sorts before P takes P's
    // place and becomes P; the scan then goes on right behind the new P.
    ListNode* p = list->head;
    ListNode* end = list->tail;
    while (p != end) {
        ListNode* q = p->next;
        for (;;) {
            // For 3, 1, 2 the first exchange gives 1, 3, 2 with P on 1; nothing behind it is
            // smaller, so P moves to 3, and the exchange with 2 gives 1, 2, 3.
            if (compare(list_payload(q), list_payload(p)) < 0) {
                exchangeNodes(list, p, q);
                p = q;
                // If the candidate was the tail, the old P is the tail now. A stale end would name
                // the node at P, stop the scan early and let the outer loop run off the list.
                end = list->tail;
            }
            if (q == end) break;
            q = q->next;
        }
        p = p->next;
    }
    return 0;
}
