// The message bus: listeners register a callback with a class mask and a priority; a send calls
// every listener of the message's classes in priority order and combines their answers. The codes
// and records are in core/messages.h.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/messages.h"

// callback(code, data, userData): 0 not my business, positive handled (or a value), negative
// refuses and stops the send. `code` arrives whole, low byte included.
using MessageCallback = int32_t (*)(uint32_t code, intptr_t data, void* userData);

// The payload of a listener's node; the node is the listener handle.
struct MessageListener {
    MessageCallback callback;
    uint32_t mask;     // class bits heard: the registration code without its low 8 bits
    int32_t priority;  // higher first
    void* userData;
};

enum : int32_t {
    MSG_SEND_STOP_AT_POSITIVE = 1,
    MSG_SEND_REVERSE = 2,
};

// Results of the bus's own calls: 0, or one of these.
enum : int {
    MSG_ERR_NO_BUS = -1,       // no memory for the bus state, or an end without a start
    MSG_ERR_LISTENERS = -2,    // the listener list cannot be created
    MSG_ERR_NO_LISTENER = -1,  // a null listener handle, or (message_sendTo) one removed
};

// Counted start and end. Start: 0, the list module's negative code, MSG_ERR_NO_BUS or
// MSG_ERR_LISTENERS. End: 0, MSG_ERR_NO_BUS when not started; the last end removes every listener
// left.
int message_initModule();
int message_cleanupModule();

// The listener handle, null when the bus is not started, the callback is null or out of memory.
ListNode* message_register(MessageCallback callback, uint32_t code, int32_t priority,
                           void* userData);
// 0, also for null. Safe from inside a callback, for the running listener or any other.
int message_unregister(ListNode* listener);
// 0, MSG_ERR_NO_LISTENER for null; re-sorts the listeners.
int message_setPriority(ListNode* listener, int32_t priority);
// Broadcast: 0 when nobody answers positively, else the largest answer; a negative answer stops
// the walk and is the result. Nesting is allowed. A priority changed by a callback makes the rest
// of the walk follow the new order, calling every listener not yet called once; a listener
// registered by a callback joins where the walk has not passed yet.
int32_t message_send(uint32_t code, intptr_t data, int32_t flags);
// Calls one listener regardless of its mask; its answer, MSG_ERR_NO_LISTENER for a null or removed
// listener.
int32_t message_sendTo(ListNode* listener, uint32_t code, intptr_t data);
// Compare of the listener list: -1 when a's priority is higher, 1 when lower, else 0.
int message_comparePriority(const void* a, const void* b);

inline MessageListener* message_listener(ListNode* node) {
    return static_cast<MessageListener*>(list_payload(node));
}
