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

// One running broadcast. A callback that changes a priority or registers a listener re-sorts the
// list under the walk; from then on the walk takes the first listener of the new order that it
// has not called yet, so that none is skipped and none is called twice.
struct SendWalk {
    bool reverse;
    ListNode* current;              // the listener being called
    std::vector<ListNode*> called;  // every listener called so far
};

// The bus module's record.
struct BusModule {
    Bus* bus = nullptr;
    // A listener removed while a send runs stays linked (without callback and mask) until the
    // outermost send has finished, so no walk ever steps on a freed node.
    int sendDepth = 0;
    std::vector<ListNode*> removeLater;
    // Counts the ends that freed the bus: a send whose callback ended the bus must not take
    // another step over the freed listener nodes.
    uint32_t busEnds = 0;
    std::vector<SendWalk*> walks;  // innermost last
    uint32_t reorders = 0;         // counts the sorts of the listener list
};
BusModule g_module;

constexpr uint32_t kClassBits = 0xFFFFFF00u;

MessageListener* record(ListNode* node) {
    return message_listener(node);
}

void rebuildClassUnion() {
    g_module.bus->classUnion = 0;
    for (ListNode* n = list_first(g_module.bus->listeners); n; n = n->next)
        g_module.bus->classUnion |= record(n)->mask;
}

ListNode* walkStart(const SendWalk& walk) {
    return walk.reverse ? list_last(g_module.bus->listeners) : list_first(g_module.bus->listeners);
}

ListNode* walkStep(const SendWalk& walk, ListNode* n) {
    return walk.reverse ? n->prev : n->next;
}

bool hears(ListNode* n, uint32_t classes) {
    MessageListener* r = record(n);
    return r->callback && (r->mask & classes) != 0;
}

bool wasCalled(const SendWalk& walk, ListNode* n) {
    return std::find(walk.called.begin(), walk.called.end(), n) != walk.called.end();
}

ListNode* firstUncalled(const SendWalk& walk, uint32_t classes) {
    for (ListNode* n = walkStart(walk); n; n = walkStep(walk, n))
        if (hears(n, classes) && !wasCalled(walk, n)) return n;
    return nullptr;
}

// A listener registered during a send joins it only where the walk has not passed yet.
void registeredDuringWalks(ListNode* node) {
    for (SendWalk* walk : g_module.walks) {
        for (ListNode* n = walkStart(*walk); n && n != walk->current; n = walkStep(*walk, n)) {
            if (n == node) {
                walk->called.push_back(node);
                break;
            }
        }
    }
}

void removeDeferred() {
    std::vector<ListNode*> nodes;
    nodes.swap(g_module.removeLater);
    for (ListNode* n : nodes)
        list_remove(g_module.bus->listeners, n);
}

// One send on the stack: its walk and depth are given back also when a callback or the walk's
// own bookkeeping throws (memory ran short), so that no later send steps on a gone walk.
class SendScope {
  public:
    explicit SendScope(SendWalk* walk) : walk_(walk) {
        if (walk_) g_module.walks.push_back(walk_);
        ++g_module.sendDepth;
    }
    ~SendScope() {
        if (walk_) g_module.walks.pop_back();
        if (--g_module.sendDepth == 0 && g_module.bus && !g_module.removeLater.empty())
            removeDeferred();
    }
    SendScope(const SendScope&) = delete;
    SendScope& operator=(const SendScope&) = delete;

  private:
    SendWalk* walk_;
};

}  // namespace

int message_comparePriority(const void* a, const void* b) {
    int32_t pa = static_cast<const MessageListener*>(a)->priority;
    int32_t pb = static_cast<const MessageListener*>(b)->priority;
    return pa > pb ? -1 : pa < pb ? 1 : 0;
}

int message_initModule() {
    if (g_module.bus) {
        dbg_trace("message_initModule : init-count %d", g_module.bus->initCount);
        ++g_module.bus->initCount;
        return 0;
    }
    dbg_trace("message_initModule");
    int rc = list_initModule();
    if (rc != 0) return rc < 0 ? rc : 0;
    g_module.bus = static_cast<Bus*>(std::calloc(1, sizeof(Bus)));
    if (!g_module.bus) {
        list_cleanupModule();
        return MSG_ERR_NO_BUS;
    }
    g_module.bus->listeners = list_create(int32_t(sizeof(MessageListener)));
    if (!g_module.bus->listeners) {
        std::free(g_module.bus);
        g_module.bus = nullptr;
        list_cleanupModule();
        return MSG_ERR_LISTENERS;
    }
    list_setCompare(g_module.bus->listeners, message_comparePriority);
    g_module.bus->initCount = 1;
    dbg_trace("message_initModule : ok");
    return 0;
}

int message_cleanupModule() {
    if (!g_module.bus) return MSG_ERR_NO_BUS;
    if (--g_module.bus->initCount > 0) {
        dbg_trace("message_cleanupModule : init-count %d", g_module.bus->initCount);
        return 0;
    }
    dbg_trace("message_cleanupModule");
    g_module.removeLater.clear();
    ++g_module.busEnds;
    list_destroy(g_module.bus->listeners);
    std::free(g_module.bus);
    g_module.bus = nullptr;
    list_cleanupModule();
    dbg_trace("message_cleanupModule : ok");
    return 0;
}

ListNode* message_register(MessageCallback callback, uint32_t code, int32_t priority,
                           void* userData) {
    if (!g_module.bus || !callback) return nullptr;
    MessageListener listener{callback, code & kClassBits, priority, userData};
    ListNode* node = list_append(g_module.bus->listeners, &listener);
    if (!node) return nullptr;
    message_setPriority(node, priority);
    registeredDuringWalks(node);
    g_module.bus->classUnion |= listener.mask;
    return node;
}

int message_unregister(ListNode* listener) {
    if (!listener || !g_module.bus) return 0;
    MessageListener* r = record(listener);
    if (!r->callback) return 0;  // already removed, waiting for the send to end
    if (g_module.sendDepth > 0) {
        r->callback = nullptr;
        r->mask = 0;
        g_module.removeLater.push_back(listener);
    } else {
        list_remove(g_module.bus->listeners, listener);
    }
    rebuildClassUnion();
    return 0;
}

int message_setPriority(ListNode* listener, int32_t priority) {
    if (!listener) return MSG_ERR_NO_LISTENER;
    record(listener)->priority = priority;
    if (g_module.bus) {
        list_sort(g_module.bus->listeners);
        ++g_module.reorders;
    }
    return 0;
}

int32_t message_send(uint32_t code, intptr_t data, int32_t flags) {
    if (!g_module.bus) return 0;
    uint32_t classes = code & kClassBits;
    if ((classes & g_module.bus->classUnion) == 0) return 0;
    bool stopAtPositive = (flags & MSG_SEND_STOP_AT_POSITIVE) != 0;
    int32_t result = 0;
    const uint32_t ends = g_module.busEnds;
    const uint32_t reorders = g_module.reorders;
    SendWalk walk{(flags & MSG_SEND_REVERSE) != 0, nullptr, {}};
    SendScope scope(&walk);
    for (ListNode* n = walkStart(walk); n;) {
        if (!hears(n, classes)) {
            n = walkStep(walk, n);
            continue;
        }
        walk.current = n;
        walk.called.push_back(n);
        MessageListener* r = record(n);
        int32_t answer = r->callback(code, data, r->userData);
        if (answer < 0) {
            result = answer;
            break;
        }
        result = std::max(result, answer);
        if (stopAtPositive && answer > 0) break;
        if (g_module.busEnds != ends) break;  // the callback ended the bus: its listeners are gone
        n = g_module.reorders == reorders ? walkStep(walk, n) : firstUncalled(walk, classes);
    }
    return result;
}

int32_t message_sendTo(ListNode* listener, uint32_t code, intptr_t data) {
    if (!listener) return MSG_ERR_NO_LISTENER;
    MessageListener* r = record(listener);
    if (!r->callback) return MSG_ERR_NO_LISTENER;
    MessageCallback callback = r->callback;
    void* userData = r->userData;
    SendScope scope(nullptr);
    return callback(code, data, userData);
}
