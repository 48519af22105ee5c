// The output channel against FIFO, pty and print-server peers, on a clock of the test: passes,
// the time-out question, the print queue's quiet stop, the kinds, print files and settings.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "job_host.h"
#include "platform/text.h"
#include "private_cupsd.h"
#include "pty_peer.h"
#include "rip/rip_progress.h"
#include "test_clock.h"

namespace {

// Drives the channel's open, write and close calls against real descriptors, while time moves only
// on a test clock. ClockedChannel supplies the now, wait and write functions that ChannelTest
// installs in the channel module, and keeps the size of each successful write. The tests set the
// kind and destination in channel_, open, write, and then read the other end. Failures and stops
// show in job_ through outputAborted and lastError, and in the host's recorded questions and
// messages; a set outputAborted makes later writes send nothing, so tests that go on must reset
// it.
auto* const kDocument = reinterpret_cast<Document*>(0x1234);

// The machine's writes, recorded, on the test's clock: a wait passes the time at once unless the
// descriptor takes bytes.
struct ClockedChannel {
    kaltest::TestClock clock;
    std::vector<size_t> writes;
    ChannelSystem system{};
    ClockedChannel() {
        // The callbacks get this address back as their argument, so the object must stay where it
        // was built; a copy would still point at the first one.
        system.user = this;
        system.now = [](void* u) { return static_cast<ClockedChannel*>(u)->clock.now; };
        system.wait = [](void* u, int fd, int ms) {
            static_cast<ClockedChannel*>(u)->clock.wait(
                ms, [] {},
                [fd] {
                    // A poll of 0 ms never blocks the test. With no descriptor the answer is
                    // always not ready, so the call simply passes the time.
                    pollfd p{fd, POLLOUT, 0};
                    return fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) ? 1 : 0;
                });
        };
        system.write = [](void* u, int fd, const void* data, size_t size) {
            ssize_t n = ::write(fd, data, size);
            // Only writes that took bytes are listed. A refused one is returned unchanged, with
            // errno untouched.
            if (n > 0) static_cast<ClockedChannel*>(u)->writes.push_back(size_t(n));
            return n;
        };
    }
};

class ChannelTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        start();
        // Installed before any test opens the channel, so that its waits use the test's clock from
        // the start.
        chan_module().system = &clocked_.system;
        channel_ = chan_channel();
        ASSERT_NE(channel_, nullptr);
    }
    void TearDown() override {
        // The channel is closed while the test's system functions are still installed and the host
        // still answers; the base class ends the plug-in last.
        chan_close();
        chan_module().system = nullptr;
        if (reader_ >= 0) ::close(reader_);
        JobTest::TearDown();
    }
    // A FIFO as the path of kind 0, with its reader open.
    void fifo() {
        const std::string path = host_.dir + "/fifo";
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // The reader opens first, because opening a FIFO for writing without blocking fails while
        // nobody reads it. Without O_NONBLOCK this line would itself wait for a writer.
        reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
        channel_->type = CHAN_KIND_QUEUE;
        text_copy(channel_->queueName, sizeof channel_->queueName, path);
        ASSERT_EQ(chan_open("Sign.KAL"), 0);
        EXPECT_EQ(job_->portOpen, 1);
    }
    std::string readAll() {
        std::string got;
        char buf[4096];
        // Ends when the FIFO is empty, as the non-blocking read then returns -1, or at the end of
        // the data, with 0.
        for (ssize_t n; (n = ::read(reader_, buf, sizeof buf)) > 0;)
            got.append(buf, size_t(n));
        return got;
    }
    ClockedChannel clocked_;
    OutputChannel* channel_ = nullptr;
    int reader_ = -1;
};

TEST_F(ChannelTest, BytesGoToAFifoInPassesOf128) {
    fifo();
    std::string data(1000, '\0');
    // The pattern repeats only after 256 bytes, so two neighbouring passes of 128 differ and a
    // swapped or doubled pass would show.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    EXPECT_EQ(chan_write(data.data(), int32_t(data.size())), 1000);
    EXPECT_EQ(readAll(), data);
    // Seven full passes make 896 bytes, and the remaining 104 go in the last.
    EXPECT_EQ(clocked_.writes, (std::vector<size_t>{128, 128, 128, 128, 128, 128, 128, 104}));
    // Length 0: a zero-ended text, without its zero.
    EXPECT_EQ(chan_write("PJL\0rest", 0), 3);
    EXPECT_EQ(readAll(), "PJL");
}

TEST_F(ChannelTest, StalledOutputAsksAfterItsTimeOut) {
    fifo();
    channel_->timeoutMs = 5000;
    std::vector<uint64_t> askedAt;
    host_.onQuestion = [&] { askedAt.push_back(clocked_.clock.now); };
    // The first question is answered No and the second Yes, which ends the write.
    host_.yesNo = {0, 1};
    // More than the FIFO holds: its reader takes nothing.
    const std::string data(70000, 'd');
    EXPECT_EQ(chan_write(data.data(), int32_t(data.size())), CHAN_E_STOPPED);
    ASSERT_EQ(askedAt.size(), 2u);
    EXPECT_GT(askedAt[0], 5000u);
    EXPECT_LE(askedAt[0], 5050u);
    // No: the clock runs on, so the next empty pass asks again.
    EXPECT_EQ(askedAt[1] - askedAt[0], 50u);
    EXPECT_EQ(host_.questions[0], "Timeout during output ! Abort ?");
    // The host ran its events every 2 s of the wait.
    EXPECT_EQ(host_.yields, 2);
    EXPECT_EQ(job_->outputAborted, 1);
    EXPECT_EQ(job_->lastError, RIP_ERRBOX_ABORT);
    EXPECT_TRUE(host_.messages.empty());
    // The FIFO took 512 whole passes of 128 bytes; the other 4464 of the 70000 were never sent.
    EXPECT_EQ(readAll().size(), 65536u);
    // Stopped: later writes send nothing.
    EXPECT_EQ(chan_write("more", 4), 0);
    // The FIFO was emptied just before, so it had room: it is the stop, not a full pipe, that held
    // these bytes back.
    EXPECT_EQ(readAll(), "");
}

// The print queue's Cancel or an error box, run among the events that a wait lets through.
TEST_F(ChannelTest, AStopFromTheEventsEndsTheWrite) {
    fifo();
    host_.onYield = [&] { job_->outputAborted = 1; };
    const std::string data(70000, 's');
    // A stop from outside returns the bytes already taken, unlike a Yes to the question, which
    // returns CHAN_E_STOPPED.
    EXPECT_EQ(chan_write(data.data(), int32_t(data.size())), 65536);
    EXPECT_EQ(clocked_.clock.now, 2100u);
    EXPECT_TRUE(host_.questions.empty());
    EXPECT_EQ(chan_write("x", 1), 0);
}

TEST_F(ChannelTest, WhileTheQueueSendsAStallEndsTheWriteQuietly) {
    fifo();
    job_->flags |= JOB_FLAG_SPOOLING;
    const std::string data(70000, 'q');
    EXPECT_EQ(chan_write(data.data(), int32_t(data.size())), 65536);
    EXPECT_TRUE(host_.questions.empty());
    // The stall is not recorded as a stop, and the clock at 0 shows that the channel did not wait
    // even once.
    EXPECT_EQ(job_->outputAborted, 0);
    EXPECT_EQ(clocked_.clock.now, 0u);
    job_->flags &= ~uint32_t(JOB_FLAG_SPOOLING);
}

TEST_F(ChannelTest, SettingsFollowTheDriverWithTheirRanges) {
    struct Case {
        bool stored;
        int32_t type, port, timeout;
        int32_t wantType, wantPort;
        uint32_t wantTimeout;
    };
    // A stored type out of range, 7 or -1, becomes 1, and such a port becomes 0. A missing type
    // reads as 0 from the host and stays 0, which is a valid kind. A time-out of 0 becomes 60000
    // ms.
    const Case cases[] = {
        {true, 7, 5, 0, 1, 0, 60000},
        {true, -1, -1, 5000, 1, 0, 5000},
        {true, 3, 2, 0, 3, 2, 60000},
        {false, 0, 0, 0, 0, 0, 60000},
    };
    for (const Case& c : cases) {
        // Without this the last row would still find the numbers stored by the row before it.
        host_.numbers.clear();
        if (c.stored) {
            host_.numbers[{"HP DeskJet 560C", "COMM_TYPE"}] = c.type;
            host_.numbers[{"HP DeskJet 560C", "COMM_PORT"}] = c.port;
            host_.numbers[{"HP DeskJet 560C", "COMM_TIMEOUT"}] = c.timeout;
        }
        host_.texts[{"HP DeskJet 560C", "COMM_QUEUE_CONNECT"}] = "Plotter @ lpd://x";
        ASSERT_EQ(chan_loadSettings("HP DeskJet 560C"), 0);
        EXPECT_EQ(channel_->type, c.wantType) << c.type;
        EXPECT_EQ(channel_->lptIndex, c.wantPort) << c.port;
        EXPECT_EQ(channel_->timeoutMs, c.wantTimeout) << c.timeout;
        EXPECT_STREQ(channel_->queueConnect, "Plotter @ lpd://x");
    }
    channel_->type = CHAN_KIND_PRINTER;
    ASSERT_EQ(chan_saveSettings("Mimaki JV2-130"), 0);
    EXPECT_EQ((host_.numbers[{"Mimaki JV2-130", "COMM_TYPE"}]), 3);
    // The time-out and the queue text still come from the last load: saving writes the channel's
    // current state under whichever driver is named.
    EXPECT_EQ((host_.numbers[{"Mimaki JV2-130", "COMM_TIMEOUT"}]), 60000);
    EXPECT_EQ((host_.texts[{"Mimaki JV2-130", "COMM_QUEUE_CONNECT"}]), "Plotter @ lpd://x");
}

TEST_F(ChannelTest, OpenFailuresShowTheQueueMessage) {
    struct Case {
        int32_t type;
        const char* connect;
        int32_t result;
    };
    // A connect text needs a name before the @: the second row has no @ at all, and the third only
    // blanks ahead of it. Kinds 2 and 4 fail to open like an empty queue name.
    const Case cases[] = {
        {CHAN_KIND_QUEUE, "", CHAN_E_OPEN},
        {CHAN_KIND_PRINTER, "Plotter ipp://localhost/x", CHAN_E_NO_PRINTER},
        {CHAN_KIND_PRINTER, "  @ ipp://localhost/x", CHAN_E_NO_PRINTER},
        {2, "", CHAN_E_OPEN},
        {4, "", CHAN_E_OPEN},
    };
    for (const Case& c : cases) {
        host_.messages.clear();
        // The previous row's failure set this flag, and each row has to show that its own failure
        // sets it again.
        job_->outputAborted = 0;
        channel_->type = c.type;
        channel_->queueName[0] = 0;
        text_copy(channel_->queueConnect, sizeof channel_->queueConnect, c.connect);
        EXPECT_EQ(chan_open("x"), c.result) << c.type << " " << c.connect;
        EXPECT_EQ(job_->lastError, RIP_ERRBOX_NO_QUEUE);
        EXPECT_EQ(job_->outputAborted, 1);
        EXPECT_EQ(host_.messages, std::vector<std::string>{"No connection to the printer-queue !"});
        EXPECT_EQ(job_->portOpen, 0);
        EXPECT_EQ(chan_write("x", 1), 0);
    }
    std::string name;
    // The blanks that pad the name up to the @ are not part of it.
    ASSERT_TRUE(chan_printerName("Plotter   @ ipp://localhost/x", &name));
    EXPECT_EQ(name, "Plotter");
}

// A file that refuses bytes is never counted as written.
TEST_F(ChannelTest, PrintFileOnAFullDiskStopsTheDriver) {
    job_->flags |= JOB_FLAG_PRINT_FILE;
    // This Linux device opens normally but fails each write for lack of space, so the error
    // appears at the write and not at the open.
    host_.chosenFile = "/dev/full";
    ASSERT_EQ(chan_outOpen(kDocument), 0);
    ASSERT_EQ(job_->ops.outWrite, chan_writeFile);
    EXPECT_EQ(job_->ops.outWrite("ESC", 3), 0);
    EXPECT_EQ(job_->lastError, RIP_ERRBOX_NO_SPOOL);
    EXPECT_EQ(host_.messages, std::vector<std::string>{"Can\xB4t create spoolfile !"});
    EXPECT_EQ(chan_outClose(kDocument), 0);

    // A print file of its own: written whole, its folder remembered.
    job_->outputAborted = 0;
    host_.chosenFile = host_.dir + "/job.prn";
    ASSERT_EQ(chan_outOpen(kDocument), 0);
    const std::string big(70000, 'p');
    EXPECT_EQ(job_->ops.outWrite(big.data(), int32_t(big.size())), 70000);
    // Length 0 again means a zero-ended text, so three bytes are counted.
    EXPECT_EQ(job_->ops.outWrite("end", 0), 3);
    EXPECT_EQ(chan_outClose(kDocument), 0);
    EXPECT_EQ(kaltest::readFile(host_.dir + "/job.prn"), big + "end");
    EXPECT_EQ((host_.texts[{"Tintorel  ", "LastSpoolFileDir"}]), host_.dir);
    job_->flags &= ~uint32_t(JOB_FLAG_PRINT_FILE);

    // The dialog cancelled.
    job_->flags |= JOB_FLAG_PRINT_FILE;
    host_.chosenFile.clear();
    // With no file chosen the host's dialog answers 0, which the open reports as CHAN_E_BUSY.
    EXPECT_EQ(chan_outOpen(kDocument), CHAN_E_BUSY);
    job_->flags &= ~uint32_t(JOB_FLAG_PRINT_FILE);
}

TEST_F(ChannelTest, ParallelPortDeviceComesFromTheMainSection) {
    kaltest::PtyPeer peer([&] { return clocked_.clock.now; });
    ASSERT_TRUE(peer.ok());
    // The section is the one the host names in its SVC_SYS_HOST_INFO answer, not the plug-in's
    // own. The index counts from 0, so 1 stands for LPT2.
    host_.texts[{"Kalvio/Windows", "PORT_LPT2"}] = peer.path();
    channel_->type = CHAN_KIND_PORT;
    channel_->lptIndex = 1;
    ASSERT_EQ(chan_open("Sign.KAL"), 0);
    EXPECT_STREQ(channel_->portName, "LPT2:");
    char shown[32] = "";
    chan_describe(shown, sizeof shown);
    EXPECT_STREQ(shown, "LPT2:");
    const std::string data(300, 'L');
    EXPECT_EQ(chan_write(data.data(), int32_t(data.size())), 300);
    EXPECT_EQ(chan_close(), 0);
    EXPECT_EQ(peer.collect(300), data);
    EXPECT_EQ(channel_->handle, -1);
    EXPECT_EQ(job_->portOpen, 0);
}

TEST_F(ChannelTest, PrintQueueGetsOneRawJobAtTheClose) {
    kaltest::PrivateCupsd cupsd(host_.dir + "/cups");
    if (!cupsd.why().empty()) GTEST_SKIP() << "no private print server: " << cupsd.why();
    channel_->type = CHAN_KIND_PRINTER;
    text_copy(channel_->queueConnect, sizeof channel_->queueConnect, "kaltest   @ capture:x");
    std::string data;
    for (int i = 0; i < 3000; ++i)
        data += char(i % 251);
    ASSERT_EQ(chan_spoolOpen(), 0);
    EXPECT_EQ(job_->ops.spoolWrite(data.data(), int32_t(data.size())), 3000);
    // These writes go to the spool file, in passes of 1024 instead of 128: 1024 + 1024 + 952 =
    // 3000.
    EXPECT_EQ(clocked_.writes, (std::vector<size_t>{1024, 1024, 952}));
    // Copied before the close, so that the path is still at hand for checking that the file is
    // gone.
    const std::string spool = channel_->spoolPath;
    EXPECT_EQ(chan_spoolClose(), 0);
    EXPECT_EQ(cupsd.captured(data.size()), data);
    EXPECT_EQ(cupsd.capturedTitle(), "KalRip - untitled");
    EXPECT_FALSE(std::filesystem::exists(spool));

    // A job stopped meanwhile sends nothing.
    ASSERT_EQ(chan_open("Sign.KAL"), 0);
    job_->outputAborted = 1;
    EXPECT_EQ(chan_close(), 0);
    // The title still being that of the first job is the sign that no second one arrived.
    EXPECT_EQ(cupsd.capturedTitle(), "KalRip - untitled");
    // A queue the spooler does not know.
    text_copy(channel_->queueConnect, sizeof channel_->queueConnect, "Plotter   @ ipp://x");
    EXPECT_EQ(chan_open("Sign.KAL"), CHAN_E_NO_QUEUE);
    EXPECT_EQ(job_->lastError, RIP_ERRBOX_NO_QUEUE);
    // The list of the dialog names each queue with its device.
    const std::vector<std::string> list = chan_printerList();
    ASSERT_EQ(list.size(), 1u);
    // Finding the text at position 0 tests for a prefix, so the rest of the device address may
    // vary.
    EXPECT_EQ(list[0].rfind("kaltest @ capture:", 0), 0u) << list[0];
}

}  // namespace
