// Serial ports on a fake line: the driver's output queue, the CTS and DSR holds, overruns, and
// calls that arrive from the events while a port waits.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/debug_trace.h"
#include "output/output_services.h"
#include "output/port.h"
#include "output/port_system.h"
#include "port_doubles.h"
#include "port_fixture.h"

namespace {

// Exercises the port code on a serial line kept in memory, where a test can set the output queue,
// the CTS and DSR levels and the overrun count directly. A test opens port_, schedules changes
// with line_.clock.at and calls the port; the waits of the port move that clock, so the changes
// happen inside the call under test. Answers to the stop question are queued before the call that
// asks it. Afterwards the test compares the recorded writes, flushes and closes with the clock and
// the number of questions.
class FakeLinePortTest : public PortTest {
  protected:
    // The base SetUp comes first because it initialises the port module; the fake line goes in
    // after that. CTS handshake is on, so turning line_.cts off is enough to hold output.
    void SetUp() override {
        PortTest::SetUp();
        stopAfterAnHour(line_.clock);
        port_module().system = &line_.system;
        port_.comIndex = 2;  // COM3, /dev/ttyS2 while the settings name no other device
        port_.baudIndex = 8;
        port_.dataBitsIndex = 3;
        port_.hardwareHandshake = 1;
        port_.ctsHandshake = 1;
    }
    // The debug switches live outside the fixture, so one that a test turned on is put back here.
    void TearDown() override {
        dbg_resetSwitches();
        PortTest::TearDown();
    }
    uint64_t now() const { return line_.clock.now; }

    kaltest::FakeSerialLine line_{"/dev/ttyS2"};
    PortSettings port_;
};

// Opens with one row of indexes after another and reads back the setup the line was given. Data
// bit indexes 0 to 3 mean 5 to 8 bits; stop bit indexes 1 and 2 both come out as 2.
TEST_F(FakeLinePortTest, TheLineIndexesPickDataBitsParityAndStopBits) {
    struct Case {
        int32_t dataBits, parity, stopBits;
        PortLineSetup line;  // baud, data bits, parity, stop bits, RTS/CTS, XON/XOFF
    };
    const Case cases[] = {
        {0, 0, 0, {9600, 5, 0, 1, true, false, 0, 0}},
        {1, 1, 1, {9600, 6, 1, 2, true, false, 0, 0}},
        {2, 2, 2, {9600, 7, 2, 2, true, false, 0, 0}},
        {3, 0, 0, {9600, 8, 0, 1, true, false, 0, 0}},
    };
    for (const Case& c : cases) {
        port_.dataBitsIndex = c.dataBits;
        port_.parityIndex = c.parity;
        port_.stopBitsIndex = c.stopBits;
        ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
        EXPECT_EQ(line_.setup.baud, c.line.baud);
        EXPECT_EQ(line_.setup.dataBits, c.line.dataBits);
        EXPECT_EQ(line_.setup.parity, c.line.parity);
        EXPECT_EQ(line_.setup.stopBits, c.line.stopBits);
        port_close(&port_);
    }
    // Indexes outside their tables open nothing.
    const int32_t outside[][3] = {{4, 0, 0}, {-1, 0, 0}, {3, 3, 0}, {3, 0, 3}};
    for (const auto& o : outside) {
        port_.dataBitsIndex = o[0];
        port_.parityIndex = o[1];
        port_.stopBitsIndex = o[2];
        EXPECT_EQ(port_open(&port_, 20, 450), PORT_ERR_SERIAL) << o[0] << o[1] << o[2];
        EXPECT_EQ(port_.handle, -1);
    }
    // Still the four opens of the valid rows, so a bad index is refused before the device is
    // opened.
    EXPECT_EQ(line_.opens, 4);
}

// The limit applies to the queue plus the next piece: 897 + 128 = 1025 is still too much, 896 +
// 128 = 1024 just fits. The write therefore waits past 300 and goes at 600, inside the first
// time-out of 2000 ms, so no question appears.
TEST_F(FakeLinePortTest, APieceGoesOnlyWhileQueueAndPieceStayWithin1024Bytes) {
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    line_.queue = 1000;
    line_.clock.at(300, [&] { line_.queue = 897; });
    line_.clock.at(600, [&] { line_.queue = 896; });
    std::string data(128, 'D');
    EXPECT_EQ(port_write(&port_, data.data(), 128), 128);
    ASSERT_EQ(line_.writes.size(), 1u);
    EXPECT_EQ(line_.writes[0].at, 600u);
    EXPECT_EQ(line_.writes[0].bytes, data);
    EXPECT_EQ(line_.resumes, 0);
    EXPECT_EQ(xvt_test_modal_count(), 0);
}

TEST_F(FakeLinePortTest, DataLongerThanTheQueueGoesIn1024BytePieces) {
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += char('A' + i % 26);
    EXPECT_EQ(port_write(&port_, data.data(), 3000), 3000);
    ASSERT_EQ(line_.writes.size(), 3u);
    EXPECT_EQ(line_.writes[0].bytes.size(), 1024u);
    EXPECT_EQ(line_.writes[1].bytes.size(), 1024u);
    EXPECT_EQ(line_.writes[2].bytes.size(), 952u);
    EXPECT_EQ(line_.written(), data);
}

// A write is held by the line the settings pick, and the other is ignored: with CTS chosen, a low
// CTS delays it to the release at 700 ms, a low DSR not at all. With XON/XOFF neither counts,
// whatever ctsHandshake says.
TEST_F(FakeLinePortTest, TheHandshakeLineOfTheSettingsHoldsOutput) {
    struct Case {
        const char* what;
        int16_t hardware;
        int32_t byCts;
        bool cts, dsr;
        uint64_t goesAt;
    };
    const Case cases[] = {
        {"CTS off, handshake by CTS", 1, 1, false, true, 700},
        {"DSR off, handshake by DSR", 1, 0, true, false, 700},
        {"DSR off, handshake by CTS", 1, 1, true, false, 0},
        {"CTS off, handshake by DSR", 1, 0, false, true, 0},
        {"both off, XON/XOFF", 0, 1, false, false, 0},
    };
    for (const Case& c : cases) {
        port_.hardwareHandshake = c.hardware;
        port_.ctsHandshake = c.byCts;
        ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK) << c.what;
        // The driver gets RTS/CTS just for the CTS handshake; a hold by DSR is the port's own
        // work.
        EXPECT_EQ(line_.setup.rtsCts, c.hardware && c.byCts) << c.what;
        EXPECT_EQ(line_.setup.xonXoff, !c.hardware) << c.what;
        line_.cts = c.cts;
        line_.dsr = c.dsr;
        line_.writes.clear();
        uint64_t start = now();
        line_.clock.at(start + 700, [&] { line_.cts = line_.dsr = true; });
        EXPECT_EQ(port_write(&port_, "IN;", 0), 3) << c.what;
        ASSERT_EQ(line_.writes.size(), 1u) << c.what;
        EXPECT_EQ(line_.writes[0].at - start, c.goesAt) << c.what;
        // A write that went at once leaves its release pending; running it here keeps it from
        // changing the lines during the next case.
        line_.clock.now = start + 1000;  // past the release
        line_.clock.runDue();
        port_close(&port_);
    }
}

// CTS stays off, so the answers decide how the write ends. CONTINUE starts another 2000 ms, since
// nothing has gone out yet and the first time-out still holds. STOP flushes both directions,
// closes the port and marks the job as aborted with a port error.
TEST_F(FakeLinePortTest, AHeldLineAsksEachTimeOutAndStopDiscardsAndCloses) {
    dbg_switches().debugFlag1 = 1;
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    line_.cts = false;
    uint64_t first = 0, second = 0;
    answerStop(CONTINUE, line_.clock, &first);
    answerStop(STOP, line_.clock, &second);
    EXPECT_EQ(port_write(&port_, "IN;", 0), 0);
    EXPECT_GT(first, 2000u);
    EXPECT_LE(first, 2050u);
    EXPECT_GT(second - first, 2000u);
    EXPECT_LE(second - first, 2050u);
    EXPECT_TRUE(line_.writes.empty());
    EXPECT_EQ(line_.flushes.back(), PORT_FLUSH_BOTH);
    EXPECT_EQ(line_.closes, 1);
    EXPECT_EQ(port_.handle, -1);
    EXPECT_TRUE(plot().abortRequested);
    EXPECT_TRUE(plot().plotState.portError);
    // Debug option 1 lets the port act as if XON had come while it waits.
    EXPECT_GT(line_.resumes, 0);
}

// Nothing written is thrown away on a close the user lets finish: the queue drains, then the
// driver sends what it still holds.
TEST_F(FakeLinePortTest, CloseWaitsForTheQueueToDrain) {
    // The queue empties at 3000 ms, after the question at a little over 2000. CONTINUE lets the
    // close last beyond that moment without a flush; STOP ends it earlier and flushes both
    // directions.
    struct Case {
        int answer;
        bool stopped;
    };
    for (const Case c : {Case{CONTINUE, false}, Case{STOP, true}}) {
        plot().abortRequested = plot().plotState.portError = 0;
        ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
        line_.flushes.clear();
        line_.drainedAt.clear();
        uint64_t start = now(), asked = 0;
        line_.queue = 500;
        line_.clock.at(start + 3000, [&] { line_.queue = 0; });
        answerStop(c.answer, line_.clock, &asked);
        port_close(&port_);
        EXPECT_EQ(port_.handle, -1);
        EXPECT_GT(asked - start, 2000u);
        EXPECT_LE(asked - start, 2050u);
        EXPECT_EQ(xvt_test_modal_count(), c.stopped ? 2 : 1);
        if (c.stopped) {
            EXPECT_LT(now() - start, 3000u);
            EXPECT_EQ(line_.flushes, std::vector<int>{PORT_FLUSH_BOTH});
            EXPECT_TRUE(line_.drainedAt.empty());
        } else {
            EXPECT_GE(now() - start, 3000u);
            EXPECT_TRUE(line_.flushes.empty());
            EXPECT_EQ(line_.drainedAt, std::vector<int32_t>{0});
        }
        EXPECT_EQ(plot().abortRequested != 0, c.stopped);
        EXPECT_EQ(plot().plotState.portError != 0, c.stopped);
        line_.clock.now = start + 5000;
        line_.clock.runDue();
    }
    EXPECT_EQ(line_.closes, 2);
}

// A byte read gives up with 0 and no question. The second read again ends after 2000 ms, not after
// the 45000 that the 450 passed to port_open stands for, so one received byte does not end the
// first time-out.
TEST_F(FakeLinePortTest, ReadByteWaitsForAByteUntilTheTimeOutWithoutAsking) {
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    line_.clock.at(500, [&] { line_.input = "A"; });
    uint8_t b = 0;
    EXPECT_EQ(port_readByte(&port_, &b), 1);
    EXPECT_EQ(b, 'A');
    EXPECT_EQ(now(), 500u);

    EXPECT_EQ(port_readByte(&port_, &b), 0);
    EXPECT_GT(now() - 500, 2000u);
    EXPECT_LE(now() - 500, 2050u);
    EXPECT_EQ(xvt_test_modal_count(), 0);

    // An overrun reported by the driver ends the read at once.
    uint64_t start = now();
    line_.clock.at(start + 300, [&] { ++line_.overruns; });
    EXPECT_EQ(port_readByte(&port_, &b), 0);
    EXPECT_EQ(now() - start, 300u);
}

// A device that sends without end and never a CR: the line read still runs the window events
// on every byte and asks after the time-out; with flag 0x10 it never asks, and the job's cancel
// button ends it.
TEST_F(FakeLinePortTest, ADeviceThatSendsWithoutEndIsNoLine) {
    // Bytes come as fast as they are read, one a millisecond.
    PortSystem babbling = line_.system;
    // The read moves the clock itself, because a port that gets a byte on each call need not wait
    // and time would stand still. The pointer u is still the fake line.
    babbling.read = [](void* u, int, void* buf, size_t) -> ssize_t {
        kaltest::FakeSerialLine& l = *static_cast<kaltest::FakeSerialLine*>(u);
        ++l.clock.now;
        l.clock.runDue();
        *static_cast<char*>(buf) = 'X';
        return 1;
    };
    port_module().system = &babbling;
    static int pumps = 0;
    OutputServices s = output_services();
    s.processEvents = [] {
        // The user cancels after two seconds of it.
        if (++pumps == 2000) plot_module().abortRequested = 1;
    };
    ASSERT_EQ(output_installServices(&s), 0);
    struct Case {
        int32_t flags;
        std::vector<int> answers;
        std::vector<uint64_t> askedAfter;
    };
    const Case cases[] = {{0, {CONTINUE, STOP}, {2000, 4000}},
                          {PORT_F_NO_TIMEOUT_QUESTION, {}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        plot().abortRequested = 0;
        line_.clock.at(now() + 3600000, [] { plot_module().abortRequested = 1; });
        // Without the flag the counter starts so low that the roughly 4000 pumps of the round stay
        // far from 2000, and the answers end the read. With it the cancel comes at the 2000th
        // pump, about 2000 ms in.
        pumps = c.flags ? 0 : -1000000;
        port_.flags = c.flags;
        ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
        std::vector<uint64_t> asked(c.answers.size());
        for (size_t i = 0; i < c.answers.size(); ++i)
            answerStop(c.answers[i], line_.clock, &asked[i]);
        const uint64_t start = now();
        const int questions = xvt_test_modal_count();
        char line[64];
        EXPECT_EQ(port_readLine(&port_, line, sizeof line), PORT_READ_NONE);
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_GT(asked[i] - start, c.askedAfter[i]);
            EXPECT_LE(asked[i] - start, c.askedAfter[i] + 50);
        }
        if (c.flags) {
            EXPECT_LE(now() - start, 2001u);
        }
        EXPECT_EQ(xvt_test_modal_count() - questions, int(c.answers.size()));
        port_close(&port_);
    }
}

// The event pump of the waits, replaced by the test.
std::function<void()>& pump() {
    // The installed service lambda captures nothing, so it reaches the test's closure through this
    // static; an empty function pumps nothing.
    static std::function<void()> f;
    return f;
}

// While a write waits on CTS, the event pump calls back into the same port. The nested write, read
// and open are turned away; the nested close is put off, but it ends the waiting write, and the
// port closes once, before any time-out.
TEST_F(FakeLinePortTest, CallsFromTheEventsDuringAWaitNeitherInterleaveNorReopen) {
    OutputServices s = output_services();
    s.processEvents = [] {
        if (pump()) pump()();
    };
    ASSERT_EQ(output_installServices(&s), 0);
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    line_.cts = false;
    int32_t nestedWrite = -1, nestedOpen = 0;
    int16_t nestedRead = -1;
    bool once = false;
    pump() = [&] {
        // Set before the nested calls, so that a pump inside one of them does not start them
        // again.
        if (std::exchange(once, true)) return;
        // A timer that sends, a second job that opens the port, a window that closes it.
        nestedWrite = port_write(&port_, "X", 1);
        char line[8];
        nestedRead = port_readLine(&port_, line, sizeof line);
        nestedOpen = port_open(&port_, 20, 450);
        port_close(&port_);
        // The waiting write still holds the port, so the handle has to outlast the nested close.
        EXPECT_NE(port_.handle, -1);
    };
    EXPECT_EQ(port_write(&port_, "IN;", 0), 0);
    // The closure refers to locals of this test, and the static that holds it outlives them.
    pump() = nullptr;
    EXPECT_EQ(nestedWrite, 0);
    EXPECT_EQ(nestedRead, PORT_READ_NONE);
    EXPECT_EQ(nestedOpen, PORT_ERR_SERIAL);
    EXPECT_TRUE(line_.writes.empty());
    EXPECT_EQ(line_.opens, 1);
    EXPECT_EQ(line_.closes, 1);
    EXPECT_EQ(port_.handle, -1);
    EXPECT_LT(now(), 2000u);
    EXPECT_EQ(xvt_test_modal_count(), 0);
}

}  // namespace
