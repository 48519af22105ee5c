#include "core/message_bus.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/debug_trace.h"

namespace {

struct Bus {
    List* listeners;      // descending priority
    uint32_t classUnion;  // OR of all masks: a message nobody hears returns at once
    int32_t initCount;
};

Bus* g_bus = nullptr;

// A listener removed while a send runs stays linked (without callback and mask) until the
// outermost send has finished, so no walk ever steps on a freed node.
int g_sendDepth = 0;
std::vector<ListNode*> g_removeLater;
// Counts the ends that freed the bus: a send whose callback ended the bus must not take another
// step over the freed listener nodes.
uint32_t g_busEnds = 0;

constexpr uint32_t kClassBits = 0xFFFFFF00u;

MessageListener* record(ListNode* node) {
    return message_listener(node);
}

void rebuildClassUnion() {
    g_bus->classUnion = 0;
    for (ListNode* n = list_first(g_bus->listeners); n; n = n->next)
        g_bus->classUnion |= record(n)->mask;
}

void removeDeferred() {
    std::vector<ListNode*> nodes;
    nodes.swap(g_removeLater);
    for (ListNode* n : nodes)
        list_remove(g_bus->listeners, n);
}

}  // namespace

int message_comparePriority(const void* a, const void* b) {
    int32_t pa = static_cast<const MessageListener*>(a)->priority;
    int32_t pb = static_cast<const MessageListener*>(b)->priority;
    return pa > pb ? -1 : pa < pb ? 1 : 0;
}

int message_initModule() {
    if (g_bus) {
        dbg_trace("message_initModule : init-count %d", g_bus->initCount);
        ++g_bus->initCount;
        return 0;
    }
    dbg_trace("message_initModule");
    int rc = list_initModule();
    if (rc != 0) return rc < 0 ? rc : 0;
    g_bus = static_cast<Bus*>(std::calloc(1, sizeof(Bus)));
    if (!g_bus) {
        list_cleanupModule();
        return -1;
    }
    g_bus->listeners = list_create(int32_t(sizeof(MessageListener)));
    if (!g_bus->listeners) {
        std::free(g_bus);
        g_bus = nullptr;
        list_cleanupModule();
        return -2;
    }
    list_setCompare(g_bus->listeners, message_comparePriority);
    g_bus->initCount = 1;
    dbg_trace("message_initModule : ok");
    return 0;
}

int message_cleanupModule() {
    if (!g_bus) return -1;
    if (--g_bus->initCount > 0) {
        dbg_trace("message_cleanupModule : init-count %d", g_bus->initCount);
        return 0;
    }
    dbg_trace("message_cleanupModule");
    g_removeLater.clear();
    ++g_busEnds;
    list_destroy(g_bus->listeners);
    std::free(g_bus);
    g_bus = nullptr;
    list_cleanupModule();
    dbg_trace("message_cleanupModule : ok");
    return 0;
}

ListNode* message_register(MessageCallback callback, uint32_t code, int32_t priority,
                           void* userData) {
    if (!g_bus || !callback) return nullptr;
    MessageListener listener{callback, code & kClassBits, priority, userData};
    ListNode* node = list_append(g_bus->listeners, &listener);
    if (!node) return nullptr;
    message_setPriority(node, priority);
    g_bus->classUnion |= listener.mask;
    return node;
}

int message_unregister(ListNode* listener) {
    if (!listener || !g_bus) return 0;
    MessageListener* r = record(listener);
    if (!r->callback) return 0;  // already removed, waiting for the send to end
    if (g_sendDepth > 0) {
        r->callback = nullptr;
        r->mask = 0;
        g_removeLater.push_back(listener);
    } else {
        list_remove(g_bus->listeners, listener);
    }
    rebuildClassUnion();
    return 0;
}

int message_setPriority(ListNode* listener, int32_t priority) {
    if (!listener) return -1;
    record(listener)->priority = priority;
    if (g_bus) list_sort(g_bus->listeners);
    return 0;
}

int32_t message_send(uint32_t code, intptr_t data, int32_t flags) {
    if (!g_bus) return 0;
    uint32_t classes = code & kClassBits;
    if ((classes & g_bus->classUnion) == 0) return 0;
    bool reverse = (flags & MSG_SEND_REVERSE) != 0;
    bool stopAtPositive = (flags & MSG_SEND_STOP_AT_POSITIVE) != 0;
    int32_t result = 0;
    const uint32_t ends = g_busEnds;
    ++g_sendDepth;
    // The next node is taken after the call: listeners registered or re-prioritised by the
    // callback are then walked in the new order from the node just called.
    for (ListNode* n = reverse ? list_last(g_bus->listeners) : list_first(g_bus->listeners); n;
         n = reverse ? n->prev : n->next) {
        MessageListener* r = record(n);
        if (!r->callback || (r->mask & classes) == 0) continue;
        int32_t answer = r->callback(code, data, r->userData);
        if (answer < 0) {
            result = answer;
            break;
        }
        result = std::max(result, answer);
        if (stopAtPositive && answer > 0) break;
        if (g_busEnds != ends) break;  // the callback ended the bus: its listeners are gone
    }
    if (--g_sendDepth == 0 && g_bus && !g_removeLater.empty()) removeDeferred();
    return result;
}

int32_t message_sendTo(ListNode* listener, uint32_t code, intptr_t data) {
    if (!listener) return -1;
    MessageListener* r = record(listener);
    if (!r->callback) return -1;
    MessageCallback callback = r->callback;
    void* userData = r->userData;
    ++g_sendDepth;
    int32_t answer = callback(code, data, userData);
    if (--g_sendDepth == 0 && g_bus && !g_removeLater.empty()) removeDeferred();
    return answer;
}
