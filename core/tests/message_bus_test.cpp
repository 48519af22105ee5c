/*
 * Exercises the message bus: which listeners a code reaches, in what order, how their answers
 * combine, and what happens when a callback changes the listeners or ends the bus during a send.
 * BusTest starts the bus for each test, and add registers Probe objects that share one callback
 * and one log. A test sends a message and compares the log, which calls joins into a string and
 * empties for the next send. The BusModule tests start and end the bus themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug_trace.h"
#include "core/message_bus.h"

namespace {

// A scripted listener: records its calls in the shared log and answers what it is told.
struct Probe {
    const char* name;
    int32_t answer;
    std::vector<std::string>* log;
    // The node that message_register returned. Unregistering, changing the priority and sending
    // directly all need it.
    ListNode* handle = nullptr;
    ListNode* removeOnCall = nullptr;  // unregistered from inside the callback
    ListNode* movesOnCall = nullptr;   // given priority movesTo from inside the callback
    int32_t movesTo = 0;
    uint32_t lastCode = 0;
};

int32_t probeCallback(uint32_t code, intptr_t, void* user) {
    auto* p = static_cast<Probe*>(user);
    // Logged first, so the call is on record even if the actions below remove this very listener.
    p->log->push_back(p->name);
    p->lastCode = code;
    if (p->removeOnCall) message_unregister(p->removeOnCall);
    if (p->movesOnCall) message_setPriority(p->movesOnCall, p->movesTo);
    // p can still be read after its listener was unregistered, because the Probe belongs to the
    // test and not to the bus.
    return p->answer;
}

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(message_initModule(), 0); }
    // Ending the bus frees listeners that a test left registered. This happens before the fixture
    // destroys the probes they point to.
    void TearDown() override { EXPECT_EQ(message_cleanupModule(), 0); }

    Probe& add(const char* name, int32_t answer, int32_t priority, uint32_t code = MSG_CLASS_MENU) {
        // Each Probe is allocated on its own, so the pointer given to the bus stays valid when the
        // vector grows.
        probes.push_back(std::make_unique<Probe>(Probe{name, answer, &log}));
        Probe& p = *probes.back();
        p.handle = message_register(probeCallback, code, priority, &p);
        EXPECT_NE(p.handle, nullptr);
        return p;
    }
    // Empties the log as well, so each call returns only what was heard since the one before.
    std::string calls() {
        std::string s;
        for (const auto& n : log)
            s += (s.empty() ? "" : ",") + n;
        log.clear();
        return s;
    }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<Probe>> probes;
};

TEST_F(BusTest, AnswersCombine) {
    add("a", 0, 30);
    add("b", 5, 20);
    add("c", 3, 10);
    // The answers are 0, 5 and 3. The result is the largest, neither the last one nor the sum.
    EXPECT_EQ(message_send(MSG_MENU_COMMAND, 0, 0), 5);
    EXPECT_EQ(calls(), "a,b,c");
    // The 0 from a is not positive, so the walk goes on to b, whose 5 ends it before c.
    EXPECT_EQ(message_send(MSG_MENU_COMMAND, 0, MSG_SEND_STOP_AT_POSITIVE), 5);
    EXPECT_EQ(calls(), "a,b");
}

TEST_F(BusTest, NegativeAnswerAborts) {
    add("a", 7, 30);
    add("b", -2, 20);
    add("c", 9, 10);
    // The negative answer replaces the 7 already collected and keeps c from being called.
    EXPECT_EQ(message_send(MSG_MENU_UPDATE, 0, 0), -2);
    EXPECT_EQ(calls(), "a,b");
}

TEST_F(BusTest, PriorityOrderAndReverse) {
    add("p100", 0, 100);
    add("p0", 0, 0);
    add("p10000", 0, 10000);
    add("minus", 0, -5);
    message_send(MSG_MENU_BUILD, 0, 0);
    EXPECT_EQ(calls(), "p10000,p100,p0,minus");
    message_send(MSG_MENU_BUILD, 0, MSG_SEND_REVERSE);
    EXPECT_EQ(calls(), "minus,p0,p100,p10000");
    // probes[1] is p0. At 500 it moves between p10000 and p100 without being registered again.
    EXPECT_EQ(message_setPriority(probes[1]->handle, 500), 0);
    message_send(MSG_MENU_BUILD, 0, 0);
    EXPECT_EQ(calls(), "p10000,p0,p100,minus");
    EXPECT_EQ(message_setPriority(nullptr, 1), MSG_ERR_NO_LISTENER);
}

TEST_F(BusTest, EqualPrioritiesFollowTheListSort) {
    // first and second of priority 1, then a third of priority 2: third, second, first
    add("first", 0, 1);
    add("second", 0, 1);
    add("third", 0, 2);
    // In MenuListenerDoesNotHearItemBars two equal listeners are called in the order they were
    // registered, but here first and second have changed places. Code must not rely on an order
    // among equal priorities.
    message_send(MSG_MENU_BUILD, 0, 0);
    EXPECT_EQ(calls(), "third,second,first");
}

TEST_F(BusTest, ClassMasks) {
    Probe& progress = add("progress", 1, 0, MSG_PROGRESS_OPEN);  // mask 0x00010000
    Probe& three = add("three", 1, 0, 0xB0000000u);              // job, menu and item-bar classes
    Probe& none = add("none", 1, 0, 0x42);                       // mask 0: heard only directly
    // Only the class bits decide who hears a code, so a listener registered with the open code
    // also gets the update code.
    EXPECT_EQ(message_send(MSG_PROGRESS_UPDATE, 0, 0), 1);
    EXPECT_EQ(progress.lastCode, MSG_PROGRESS_UPDATE);  // the code arrives whole
    EXPECT_EQ(calls(), "progress");
    for (uint32_t code : {MSG_JOB_RUN_BEGIN, MSG_MENU_COMMAND, MSG_BAR_ITEM_EVENT}) {
        EXPECT_EQ(message_send(code, 0, 0), 1);
        EXPECT_EQ(calls(), "three");
    }
    EXPECT_EQ(message_send(MSG_DRAW_OBJECT_BEGIN, 0, 0), 0);  // nobody hears drawing
    EXPECT_EQ(calls(), "");
    // a code with two class bits reaches the listeners of either
    EXPECT_EQ(message_send(MSG_CLASS_PROGRESS | MSG_CLASS_MENU | 1, 0, 0), 1);
    EXPECT_EQ(calls(), "progress,three");
    // A direct send does not look at the mask, so it reaches a listener that an ordinary send
    // passes over.
    EXPECT_EQ(message_sendTo(none.handle, 0x42, 0), 1);
    EXPECT_EQ(calls(), "none");
    EXPECT_EQ(message_sendTo(nullptr, 1, 0), MSG_ERR_NO_LISTENER);
    (void)three;
}

TEST_F(BusTest, MenuListenerDoesNotHearItemBars) {
    add("menu", 1, 0, 0x20000000u);
    add("both", 2, 0, MSG_CLASS_MENU | MSG_CLASS_BAR);
    EXPECT_EQ(message_send(MSG_MENU_COMMAND, 0, 0), 2);
    EXPECT_EQ(calls(), "menu,both");
    EXPECT_EQ(message_send(MSG_BAR_ITEM_EVENT, 0, 0), 2);
    EXPECT_EQ(calls(), "both");
}

TEST_F(BusTest, UnregisterDropsTheClassFromTheUnion) {
    Probe& view = add("view", 1, 0, MSG_CLASS_VIEW);
    add("menu", 1, 0, MSG_CLASS_MENU);
    EXPECT_EQ(message_unregister(view.handle), 0);
    // With view gone no listener has this class, and a send that calls nobody returns 0.
    EXPECT_EQ(message_send(MSG_VIEW_CHANGED, 0, 0), 0);
    EXPECT_EQ(calls(), "");
    // Unregistering null counts as success, whereas message_setPriority and message_sendTo answer
    // null with MSG_ERR_NO_LISTENER.
    EXPECT_EQ(message_unregister(nullptr), 0);
}

TEST_F(BusTest, ListenerUnregistersItselfDuringSend) {
    add("a", 0, 40);
    Probe& b = add("b", 0, 30);
    add("c", 4, 20);
    add("d", 0, 10);
    // b goes away while the walk stands on its node. The walk must still find c and d, and only
    // the next send shows the gap.
    b.removeOnCall = b.handle;
    EXPECT_EQ(message_send(MSG_MENU_UPDATE, 0, 0), 4);
    EXPECT_EQ(calls(), "a,b,c,d");
    EXPECT_EQ(message_send(MSG_MENU_UPDATE, 0, 0), 4);
    EXPECT_EQ(calls(), "a,c,d");
}

TEST_F(BusTest, ListenerUnregistersOthersDuringSend) {
    Probe& a = add("a", 0, 40);
    Probe& b = add("b", 0, 30);
    add("c", 0, 20);
    Probe& d = add("d", 0, 10);
    // d is removed before its turn, so the same send must already leave it out.
    b.removeOnCall = d.handle;  // the one still to come
    message_send(MSG_MENU_UPDATE, 0, 0);
    EXPECT_EQ(calls(), "a,b,c");
    // the one just passed, walking backwards
    a.removeOnCall = nullptr;
    b.removeOnCall = nullptr;
    Probe& c = *probes[2];
    // Walking backwards the order is c, b, a. When c removes a, that listener is still ahead of
    // the walk, so only b follows.
    c.removeOnCall = a.handle;
    message_send(MSG_MENU_UPDATE, 0, MSG_SEND_REVERSE);
    EXPECT_EQ(calls(), "c,b");
    c.removeOnCall = nullptr;
    message_send(MSG_MENU_UPDATE, 0, 0);
    EXPECT_EQ(calls(), "b,c");
}

TEST_F(BusTest, PriorityChangedDuringSendSkipsNoneAndCallsNoneTwice) {
    // a 30, b 20, c 10, d 0; the actor changes the target's priority when it is called.
    struct Case {
        const char* what;
        int32_t flags;
        // Indexes into probes, from 0 for a to 3 for d. In the first case b, when called, moves d
        // from priority 0 to 40.
        int actor, target;
        int32_t to;
        const char* calls;
    } cases[] = {
        {"one still to come moves ahead of all", 0, 1, 3, 40, "a,b,d,c"},
        {"one already called moves behind all", 0, 1, 0, -10, "a,b,c,d"},
        {"the running one moves behind all", 0, 1, 1, -10, "a,b,c,d"},
        {"the running one moves ahead of all", 0, 1, 1, 40, "a,b,c,d"},
        {"one still to come moves to the tail", MSG_SEND_REVERSE, 2, 0, -10, "d,c,a,b"},
        {"one already called moves to the head", MSG_SEND_REVERSE, 1, 3, 40, "d,c,b,a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case unregistered its listeners at its end, so no node refers to the probes
        // destroyed here.
        probes.clear();
        const char* names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i)
            add(names[i], 0, 30 - 10 * i);
        probes[size_t(c.actor)]->movesOnCall = probes[size_t(c.target)]->handle;
        probes[size_t(c.actor)]->movesTo = c.to;
        // In the first case d jumps ahead of a and b, which were already called, and is still
        // called next, before c. A position in the list is therefore not enough: the walk has to
        // tell who has had this message.
        message_send(MSG_MENU_UPDATE, 0, c.flags);
        EXPECT_EQ(calls(), c.calls);
        for (const auto& p : probes)
            message_unregister(p->handle);
    }
}

int32_t nestedSender(uint32_t code, intptr_t, void* user) {
    auto* log = static_cast<std::vector<std::string>*>(user);
    log->push_back("outer");
    // Only the app message starts an inner send. This listener is registered for the app class
    // alone, so the menu message does not come back to it.
    if (code == MSG_APP_READY) message_send(MSG_MENU_BUILD, 0, 0);
    return 0;
}

TEST_F(BusTest, SendsNestAndRemovalWaitsForTheOutermost) {
    Probe& menu = add("menu", 0, 0, MSG_CLASS_MENU);
    menu.removeOnCall = menu.handle;  // removed inside the inner send
    ListNode* outer = message_register(nestedSender, MSG_CLASS_APP, 0, &log);
    // menu removes itself in the inner send while the outer walk is still under way. Both sends
    // must finish, and the next menu message finds nobody.
    EXPECT_EQ(message_send(MSG_APP_READY, 0, 0), 0);
    EXPECT_EQ(calls(), "outer,menu");
    EXPECT_EQ(message_send(MSG_MENU_BUILD, 0, 0), 0);
    EXPECT_EQ(calls(), "");
    message_unregister(outer);
}

std::vector<std::string>* gLateLog = nullptr;
int32_t gLatePriority = 0;
ListNode* gLate = nullptr;

int32_t lateListener(uint32_t, intptr_t, void*) {
    gLateLog->push_back("late");
    return 0;
}

int32_t addingListener(uint32_t, intptr_t, void*) {
    gLateLog->push_back("adder");
    // gLate also marks that the late listener exists, so the second send does not register another
    // one.
    if (!gLate) gLate = message_register(lateListener, MSG_CLASS_TOOL, gLatePriority, nullptr);
    return 0;
}

TEST_F(BusTest, ListenerRegisteredDuringSendJoinsWhereTheWalkHasNotPassed) {
    // high 20, the adder 10, low 0; the adder registers "late" during the first send.
    struct Case {
        // 5 sorts behind the adder at 10, where the walk has yet to go, so late is called in the
        // same send. 50 sorts ahead of high, which was already passed, so late is first called in
        // the next send.
        int32_t latePriority;
        const char* firstSend;
        const char* secondSend;
    } cases[] = {
        {5, "high,adder,late,low", "high,adder,late,low"},
        {50, "high,adder,low", "late,high,adder,low"},
    };
    gLateLog = &log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latePriority);
        probes.clear();
        gLate = nullptr;
        gLatePriority = c.latePriority;
        add("high", 0, 20, MSG_CLASS_TOOL);
        ListNode* adder = message_register(addingListener, MSG_CLASS_TOOL, 10, nullptr);
        add("low", 0, 0, MSG_CLASS_TOOL);
        message_send(MSG_TOOL_SELECTED, 0, 0);
        EXPECT_EQ(calls(), c.firstSend);
        message_send(MSG_TOOL_SELECTED, 0, 0);
        EXPECT_EQ(calls(), c.secondSend);
        // add puts only high and low into probes, so probes[1] is low. The other two are reached
        // through their own handles.
        for (ListNode* n : {probes[0]->handle, adder, probes[1]->handle, gLate})
            message_unregister(n);
    }
}

// A listener that ends the bus (the shutdown running inside a send, for example from a nested
// event loop) frees every listener node: the walk must stop there instead of stepping on them.
int32_t endingListener(uint32_t, intptr_t, void* user) {
    // The entry is made before the bus ends, and afterwards the callback uses nothing that belongs
    // to the bus.
    static_cast<std::vector<std::string>*>(user)->push_back("ender");
    message_cleanupModule();
    return 2;
}

TEST(BusModule, ListenerEndingTheBusStopsTheWalk) {
    ASSERT_EQ(message_initModule(), 0);
    std::vector<std::string> log;
    Probe later{"later", 7, &log};
    ASSERT_NE(message_register(endingListener, MSG_CLASS_APP, 10, &log), nullptr);
    ASSERT_NE(message_register(probeCallback, MSG_CLASS_APP, 5, &later), nullptr);
    // later would have answered 7. The result 2 and the single log entry show that it was not
    // called, and that the ender's answer survives the end of the bus.
    EXPECT_EQ(message_send(MSG_APP_CLEANUP, 0, 0), 2);
    EXPECT_EQ(log, std::vector<std::string>{"ender"});
    EXPECT_EQ(message_send(MSG_APP_CLEANUP, 0, 0), 0);  // not started any more
    EXPECT_EQ(message_cleanupModule(), MSG_ERR_NO_BUS);

    // A bus started again afterwards works as before.
    ASSERT_EQ(message_initModule(), 0);
    ListNode* node = message_register(probeCallback, MSG_CLASS_APP, 0, &later);
    EXPECT_EQ(message_send(MSG_APP_READY, 0, 0), 7);
    message_unregister(node);
    EXPECT_EQ(message_cleanupModule(), 0);
    // The bus runs on the list module, whose registry must be gone as well once the bus has ended.
    EXPECT_EQ(list_getRegistry(), nullptr);
}

TEST(BusModule, StartsAreCounted) {
    EXPECT_EQ(message_cleanupModule(), MSG_ERR_NO_BUS);
    // Before any start a send returns 0, as if nobody listened, and registering gives null.
    EXPECT_EQ(message_send(MSG_APP_READY, 0, 0), 0);
    EXPECT_EQ(message_register(probeCallback, MSG_CLASS_APP, 0, nullptr), nullptr);
    ASSERT_EQ(message_initModule(), 0);
    ASSERT_EQ(message_initModule(), 0);
    std::vector<std::string> log;
    Probe p{"p", 3, &log};
    message_register(probeCallback, MSG_CLASS_APP, 0, &p);
    EXPECT_EQ(message_register(nullptr, MSG_CLASS_APP, 0, nullptr), nullptr);

    // Tracing is on only around this one end, so the captured text is exactly its line. The count
    // in it is what remains: two starts less one end.
    dbg_switches().traceOn = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(message_cleanupModule(), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    dbg_resetSwitches();
    EXPECT_EQ(trace, "message_cleanupModule : init-count 1\r\n");
    EXPECT_EQ(message_send(MSG_APP_READY, 0, 0), 3);  // still running

    EXPECT_EQ(message_cleanupModule(), 0);  // frees the listener left behind
    EXPECT_EQ(message_send(MSG_APP_READY, 0, 0), 0);
    EXPECT_EQ(list_getRegistry(), nullptr);
}

}  // namespace
