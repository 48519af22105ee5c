// Sending a ready-made file to a device at the far end of a pseudo-terminal, on the test's clock.
#include "output/ui/send_file.h"

#include <fstream>
#include <string>
#include <vector>

#include "output/device.h"
#include "output/tests/port_fixture.h"
#include "platform/xvt/xvt_test.h"

namespace {

// The module keeps only the address of record_, which belongs to the fixture, so TearDown resets
// the modules while the record still exists. The sending job goes first, before the device and the
// port under it.
class SendFileTest : public PtyPortTest {
  protected:
    void SetUp() override {
        PtyPortTest::SetUp();
        record_.strAbort = "\x1B.K";
        dev_module().deviceRecord = &record_;
        dev_module().plotterSettings.port = port_;
        ASSERT_EQ(send_openDialog(), SEND_OK);
        dialog_ = send_module().dialog;
        ASSERT_NE(dialog_, NULL_WIN);
    }
    void TearDown() override {
        send_resetModule();
        dev_resetModule();
        PtyPortTest::TearDown();
    }

    // A file of n bytes chosen for sending with the dialog's button.
    void choose(size_t n) {
        std::string bytes;
        for (size_t i = 0; i < n; ++i)
            bytes += char('A' + i % 26);
        const std::string path = dir() + "/JOB.SPO";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the dialog looks at its size.
        std::ofstream(path, std::ios::binary) << bytes;
        // The handler is queued before the press, because the button opens the file dialog modally
        // and nothing after the press runs until that is answered.
        xvt_test_on_next_modal([path](WINDOW d) { xvt_test_choose_file(d, path.c_str()); });
        ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_CHOOSE));
        EXPECT_EQ(xvt_test_ctl_text(dialog_, SEND_CTL_SIZE), std::to_string(n));
    }
    // One tick of the pacing timer, after its interval on the clock.
    void tick() {
        // The id is read anew on each tick, since a new start may bring another timer. An idle
        // module holds -1, which the check rejects.
        const long id = send_module().timer;
        ASSERT_GT(id, 0);
        // The clock moves before the timer fires, so the handler finds its whole interval elapsed.
        system_.clock.now += uint64_t(xvt_test_timer_interval(id));
        ASSERT_TRUE(xvt_test_fire_timer(id));
    }
    bool portOpen() { return port_block()->sendFilePort.handle >= 0; }

    DeviceRecord record_;
    WINDOW dialog_ = NULL_WIN;
};

TEST_F(SendFileTest, LowPriorityGoesOutIn128ByteChunksEvery200Ms) {
    choose(300);
    ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_LOW));
    ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_START));
    EXPECT_EQ(xvt_test_ctl_text(dialog_, SEND_CTL_START), "Stop");
    EXPECT_TRUE(plot().sendActive);
    EXPECT_EQ(xvt_test_timer_interval(send_module().timer), 200);
    std::vector<size_t> arrived;
    for (int i = 0; i < 3; ++i) {
        tick();
        // The sizes are running totals of what the peer has received, while system_.writes holds
        // the size of each call: 128, 128 and 44 add up to 128, 256 and 300.
        arrived.push_back(peer_.collect(300, 200).size());
    }
    EXPECT_EQ(arrived, (std::vector<size_t>{128, 256, 300}));
    EXPECT_EQ(system_.writes, (std::vector<size_t>{128, 128, 44}));
    EXPECT_EQ(xvt_test_ctl_text(dialog_, SEND_CTL_PERCENT), "100");

    // The next tick finds the file sent: the port is let go and the dialog can start again.
    tick();
    EXPECT_FALSE(plot().sendActive);
    EXPECT_FALSE(portOpen());
    EXPECT_EQ(send_module().timer, -1);
    EXPECT_EQ(xvt_test_ctl_text(dialog_, SEND_CTL_START), "Start");
    EXPECT_EQ(xvt_test_ctl_text(dialog_, SEND_CTL_SIZE), "300");
}

TEST_F(SendFileTest, AnEmptyFileFinishesOnTheFirstTick) {
    choose(0);
    ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_START));
    // Without the low priority button the interval is 150 ms. An empty file still opens the job
    // and its timer, and the first tick ends it without a write.
    EXPECT_EQ(xvt_test_timer_interval(send_module().timer), 150);
    tick();
    EXPECT_FALSE(plot().sendActive);
    EXPECT_FALSE(portOpen());
    EXPECT_TRUE(system_.writes.empty());
}

TEST_F(SendFileTest, StopSendsTheAbortStringAndClosesThePort) {
    choose(300);
    ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_LOW));
    ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_START));
    tick();
    // What goes out is taken from the calls: closing discards what the line still holds.
    static std::string sent;
    sent.clear();
    // Put in after the first tick, so the 128 bytes already written are not in sent. Only bytes
    // the real write accepted are added.
    system_.system.write = [](void*, int fd, const void* data, size_t size) {
        const ssize_t n = port_linuxSystem().write(nullptr, fd, data, size);
        if (n > 0) sent.append(static_cast<const char*>(data), size_t(n));
        return n;
    };
    // The start button doubles as the stop button while a job runs.
    ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_START));
    EXPECT_EQ(sent, "\x1B.K");
    EXPECT_FALSE(portOpen());
    EXPECT_FALSE(plot().sendActive);
    EXPECT_EQ(xvt_test_timer_count(), 0);
    EXPECT_EQ(xvt_test_ctl_text(dialog_, SEND_CTL_START), "Start");

    // The program's stop question stops it through the job's flag at the next tick.
    ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_START));
    sent.clear();
    // Set before the new job's first tick, so the abort string goes out and no file data does. The
    // job also clears the flag, which would otherwise still be set for the next start.
    plot().abortRequested = 1;
    tick();
    EXPECT_EQ(sent, "\x1B.K");
    EXPECT_FALSE(portOpen());
    EXPECT_FALSE(plot().sendActive);
    EXPECT_EQ(plot().abortRequested, 0);
}

TEST_F(SendFileTest, ClosingTheDialogKeepsSending) {
    choose(300);
    ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_START));
    ASSERT_TRUE(xvt_test_press(dialog_, SEND_CTL_CLOSE));
    EXPECT_EQ(send_module().dialog, NULL_WIN);
    // The job's state has to outlive the dialog, as the ticks go on working from it. At the normal
    // priority 300 bytes go out as 192 and 108, and a third tick closes the port.
    ASSERT_NE(send_module().state, nullptr);
    for (int i = 0; i < 2; ++i)
        tick();
    EXPECT_EQ(peer_.collect(300).size(), 300u);
    EXPECT_EQ(system_.writes, (std::vector<size_t>{192, 108}));
    tick();
    EXPECT_FALSE(plot().sendActive);
    EXPECT_FALSE(portOpen());
}

TEST_F(SendFileTest, AFailureAfterThePortOpenedLeavesItClosed) {
    struct Case {
        const char* what;
        bool missingFile;
        int32_t result;
        const char* message;
    };
    const Case cases[] = {
        {"file", true, SEND_ERR_FILE, "Spooler-Fehler #-4 !"},
        {"buffer", false, SEND_ERR_BUFFER, "Spooler-Fehler #-5 !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        choose(300);
        // Changed only after choose(), so that choosing succeeds and the start is what fails to
        // find the file.
        if (c.missingFile) send_module().state->file.name[0] = 'X';
        void* (*none)(size_t) = [](size_t) -> void* { return nullptr; };
        // Null leaves the module its ordinary allocation, so each case fails for one reason only.
        // The other case gets an allocator that returns nothing.
        send_module().allocate = c.missingFile ? nullptr : none;
        // The answer is queued first, because send_start shows its error box before it returns.
        xvt_test_answer_next(1);
        EXPECT_EQ(send_start(), c.result);
        EXPECT_EQ(xvt_test_last_modal().texts.at(5), c.message);
        EXPECT_FALSE(portOpen());
        EXPECT_FALSE(plot().sendActive);
        EXPECT_EQ(send_module().timer, -1);
        EXPECT_TRUE(system_.writes.empty());
    }
    // The port itself is free again: the next start takes it.
    send_module().allocate = nullptr;
    // A small file will do here: the port is open as soon as send_start returns, before any tick.
    choose(10);
    EXPECT_EQ(send_start(), SEND_OK);
    EXPECT_TRUE(portOpen());
}

}  // namespace
