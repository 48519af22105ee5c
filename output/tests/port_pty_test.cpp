// Serial ports against a device at the far end of a pseudo-terminal, on the test's clock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "core/debug_trace.h"
#include "output/port.h"
#include "platform/unique_fd.h"
#include "port_doubles.h"
#include "port_fixture.h"
#include "pty_peer.h"
#include "trace_capture.h"

namespace {

// Runs the serial port code through the kernel's terminal driver, with the test playing the device
// at the other end of a pty. Line settings are read back from the pty, and XON, XOFF, replies and
// a hang-up come from peer_. The peer and the port share system_.clock, so arrival times and
// question times can be compared in milliseconds. Scripted answers and replies must be set up
// before the port call that needs them, and what collect returns grows over the whole test, across
// reopened ports.
const char TRANSFER_FAILED[] =
    "Datentransfer zum Plotter ist nicht m\xF6glich ! Bitte Plotter und Kabel-Verbindung pr\xFC"
    "fen !";

// Walks the 13 baud indexes, where index 8 is the 9600 used elsewhere. termios2 carries speeds as
// plain numbers, which 3600, 7200, 56000 and 128000 need, having no B constant.
TEST_F(PtyPortTest, TheLineIsRaw8N1AtEveryTableSpeed) {
    const speed_t speeds[] = {300,  600,  1200,  1800,  2400,  3600,  4800,
                              7200, 9600, 19200, 38400, 56000, 128000};
    for (int i = 0; i < 13; ++i) {
        port_.baudIndex = i;
        ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK) << i;
        termios2 t = peer_.line();
        EXPECT_EQ(t.c_ospeed, speeds[i]) << i;
        EXPECT_EQ(t.c_ispeed, speeds[i]) << i;
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8)) << i;
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL)) << i;
        // These flags would change or drop received bytes. IXON is left out of the mask because
        // the default handshake here is XON/XOFF.
        EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u) << i;
        EXPECT_EQ(t.c_oflag & OPOST, 0u) << i;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << i;
        port_close(&port_);
        EXPECT_EQ(port_.handle, -1);
    }
}

TEST_F(PtyPortTest, TheDeviceReceivesExactlyTheBytesWritten) {
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    EXPECT_EQ(port_write(&port_, "IN;PA0,0;", 0), 9);
    EXPECT_EQ(peer_.collect(9), "IN;PA0,0;");
    // Nothing follows, and an empty write sends nothing but answers 1.
    EXPECT_EQ(port_write(&port_, "", 0), 1);
    // Asking for a tenth byte gives a stray one the chance to arrive; the nine from before are
    // returned again.
    EXPECT_EQ(peer_.collect(10, 50), "IN;PA0,0;");
}

// Uses the CTS handshake because with XON/XOFF the driver would take 0x11 and 0x13 out of the data
// as flow control. The length is passed because the data starts with a NUL.
TEST_F(PtyPortTest, EveryByteValueCrossesUnchangedBothWays) {
    port_.hardwareHandshake = 1;
    port_.ctsHandshake = 1;
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(port_write(&port_, all.data(), 256), 256);
    EXPECT_EQ(peer_.collect(256), all);

    ASSERT_TRUE(peer_.send(all));
    for (int i = 0; i < 256; ++i) {
        uint8_t b = 0;
        ASSERT_EQ(port_readByte(&port_, &b), 1) << i;
        EXPECT_EQ(b, i);
    }
    // The bytes were already there, so none of the 256 reads had to wait.
    EXPECT_EQ(now(), 0u);
}

// A pty keeps 8 data bits without parity whatever it is told; the data bits and parity are
// checked on the fake line.
TEST_F(PtyPortTest, StopBitsAndHandshakeReachTheLine) {
    struct Case {
        int32_t stopBits;
        int16_t hardware;
        int32_t cts;
        tcflag_t cflag;  // of CSTOPB and CRTSCTS
        bool xonXoff, traced;
    };
    const Case cases[] = {
        {0, 0, 0, 0, true, false},
        {1, 1, 1, CSTOPB | CRTSCTS, false, true},  // 1.5 stop bits go out as 2
        {2, 1, 0, CSTOPB, false, false},           // DSR has no flow control in the driver
        {2, 0, 1, CSTOPB, true, false},
    };
    // Unlike the fixture's 0x11 and 0x13, so the check of c_cc shows that the characters come from
    // the settings.
    port_.xonChar = 0x05;
    port_.xoffChar = 0x06;
    for (const Case& c : cases) {
        port_.stopBitsIndex = c.stopBits;
        port_.hardwareHandshake = c.hardware;
        port_.ctsHandshake = c.cts;
        // The note about 1.5 stop bits is written during the open, so the trace is taken around
        // that call. A failing ASSERT leaves just the lambda, not the test.
        std::string trace =
            kaltest::traceOf([&] { ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK); });
        termios2 t = peer_.line();
        EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), c.cflag) << c.stopBits << c.hardware << c.cts;
        EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonXoff) << c.stopBits;
        if (c.xonXoff) {
            EXPECT_EQ(t.c_cc[VSTART], 0x05);
            EXPECT_EQ(t.c_cc[VSTOP], 0x06);
        }
        EXPECT_EQ(trace.find("1.5 stop bits go out as 2") != std::string::npos, c.traced);
        port_close(&port_);
    }
}

TEST_F(PtyPortTest, APortThatCannotBeOpenedOrSetUpStaysClosed) {
    std::string plainFile = dir() + "/not-a-line";
    std::ofstream(plainFile) << "x";
    // A second open of the same pty has its own flock, so its exclusive lock conflicts with the
    // port's. The lock is held until the test ends, which is why that case comes last.
    UniqueFd other(::open(peer_.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    struct Case {
        const char* what;
        int32_t baud, dataBits;
        std::string device;
        bool lockedByOther;
    };
    const Case cases[] = {
        {"baud index past the table", 13, 3, peer_.path(), false},
        {"data bits index past the table", 8, 4, peer_.path(), false},
        {"no such device", 8, 3, dir() + "/ttyNONE", false},
        {"not a serial line", 8, 3, plainFile, false},
        {"line held by another program", 8, 3, peer_.path(), true},
    };
    for (const Case& c : cases) {
        port_.baudIndex = c.baud;
        port_.dataBitsIndex = c.dataBits;
        ASSERT_EQ(port_setDevicePath(PORT_KIND_SERIAL, 1, c.device.c_str()), 0);
        if (c.lockedByOther) {
            ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
        }
        EXPECT_EQ(port_open(&port_, 20, 450), PORT_ERR_SERIAL) << c.what;
        EXPECT_EQ(port_.handle, -1) << c.what;
        EXPECT_EQ(port_write(&port_, "IN;", 0), 0) << c.what;
    }
    EXPECT_EQ(peer_.collect(1, 50), "");
}

// The release at 1500 ms comes before the first time-out of 2000, so the write succeeds without a
// question, and no byte may carry an earlier arrival time.
TEST_F(PtyPortTest, AfterXoffNothingArrivesUntilXon) {
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    ASSERT_TRUE(peer_.xoff());
    system_.clock.at(1500, [&] { ASSERT_TRUE(peer_.xon()); });
    EXPECT_EQ(port_write(&port_, "IN;PA0,0;", 0), 9);
    EXPECT_EQ(peer_.collect(9), "IN;PA0,0;");
    for (const auto& b : peer_.received())
        EXPECT_GE(b.at, 1500u);
    EXPECT_EQ(xvt_test_modal_count(), 0);
}

// STOP makes the write return 0, closes the port and discards what was held, so a later XON brings
// nothing to the device.
TEST_F(PtyPortTest, AHeldFirstWriteAsksAfterTheFirstTimeOutAndStopsTheJob) {
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    ASSERT_TRUE(peer_.xoff());
    uint64_t asked = 0;
    answerStop(STOP, system_.clock, &asked);
    EXPECT_EQ(port_write(&port_, "IN;PA0,0;", 0), 0);
    EXPECT_GT(asked, 2000u);
    EXPECT_LE(asked, 2050u);
    const XvtModalRecord& q = xvt_test_last_modal();
    EXPECT_EQ(q.texts.at(CONTINUE), "Weitermachen");
    EXPECT_EQ(q.texts.at(STOP), "Unterbrechen");
    EXPECT_EQ(q.texts.at(5), TRANSFER_FAILED);
    EXPECT_TRUE(plot().abortRequested);
    EXPECT_TRUE(plot().plotState.portError);
    EXPECT_EQ(port_.handle, -1);
    // The output was discarded with the port.
    ASSERT_TRUE(peer_.xon());
    EXPECT_EQ(peer_.collect(1, 50), "");
}

// The time-outs given to port_open are in tenths of a second: 20 is 2000 ms for the first write,
// 50 is 5000 ms once a write has succeeded. CONTINUE grants the same 5000 again, not a shorter
// rest.
TEST_F(PtyPortTest, LaterWritesWaitTheNormalTimeOutAndContinueWaitsItAgain) {
    ASSERT_EQ(port_open(&port_, 20, 50), PORT_OK);
    EXPECT_EQ(port_write(&port_, "IN;", 0), 3);
    EXPECT_EQ(port_.timeout, 5000);
    ASSERT_TRUE(peer_.xoff());
    uint64_t first = 0, second = 0;
    answerStop(CONTINUE, system_.clock, &first);
    answerStop(STOP, system_.clock, &second);
    uint64_t start = now();
    EXPECT_EQ(port_write(&port_, "PA0,0;", 0), 0);
    EXPECT_GT(first - start, 5000u);
    EXPECT_LE(first - start, 5050u);
    EXPECT_GT(second - first, 5000u);
    EXPECT_LE(second - first, 5050u);
    EXPECT_EQ(peer_.collect(4, 50), "IN;");
}

// The abort after ten minutes is what ends the write. It makes port_write return 0 but leaves
// portError clear, unlike STOP in the question.
TEST_F(PtyPortTest, WithFlag10AHeldWriteWaitsWithoutAskingUntilTheJobIsAborted) {
    port_.flags = PORT_F_NO_TIMEOUT_QUESTION;
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    ASSERT_TRUE(peer_.xoff());
    system_.clock.at(600000, [&] { plot().abortRequested = 1; });
    EXPECT_EQ(port_write(&port_, "IN;", 0), 0);
    EXPECT_GE(now(), 600000u);
    EXPECT_EQ(xvt_test_modal_count(), 0);
    EXPECT_FALSE(plot().plotState.portError);
}

// A line ends at CR and keeps it, so the LF of a CR LF pair becomes the first character of the
// next line.
TEST_F(PtyPortTest, ALineKeepsItsCrAndTheBytesBeforeIt) {
    ASSERT_EQ(port_open(&port_, 20, 30), PORT_OK);
    peer_.answer("OW;", "0,0,40000,20000\r\nOK\r", 300);
    EXPECT_EQ(port_write(&port_, "OW;", 0), 3);
    char line[64];
    EXPECT_EQ(port_readLine(&port_, line, sizeof line), PORT_READ_LINE);
    EXPECT_STREQ(line, "0,0,40000,20000\r");
    EXPECT_GE(now(), 300u);
    EXPECT_EQ(port_readLine(&port_, line, sizeof line), PORT_READ_LINE);
    EXPECT_STREQ(line, "\nOK\r");
    EXPECT_EQ(xvt_test_modal_count(), 0);
}

// A size of 8 leaves room for seven characters and the terminator. The rest up to the CR is read
// and dropped, so the next read starts at NEXT; the Z bytes show that nothing was written past the
// eighth.
TEST_F(PtyPortTest, ALineLongerThanTheBufferIsCutAndReadToItsEnd) {
    ASSERT_EQ(port_open(&port_, 20, 30), PORT_OK);
    ASSERT_TRUE(peer_.send("0,0,40000,20000\rNEXT\r"));
    char buf[16];
    std::fill(std::begin(buf), std::end(buf), 'Z');
    EXPECT_EQ(port_readLine(&port_, buf, 8), PORT_READ_CUT);
    EXPECT_STREQ(buf, "0,0,400");
    EXPECT_EQ(std::string(buf + 8, 8), "ZZZZZZZZ");
    EXPECT_EQ(port_readLine(&port_, buf, sizeof buf), PORT_READ_LINE);
    EXPECT_STREQ(buf, "NEXT\r");
}

// The first line may take 2000 ms, or 45000 with PORT_F_SLOW_FIRST_LINE, and CONTINUE waits that
// long again. After a line has come, the 30 given to port_open counts, which is 3000 ms.
TEST_F(PtyPortTest, ASilentDeviceIsAskedAboutAfterTheFirstLineTimeOut) {
    struct Case {
        int32_t flags;
        uint64_t timeout;
    };
    const Case cases[] = {{0, 2000}, {PORT_F_SLOW_FIRST_LINE, 45000}};
    for (const Case& c : cases) {
        port_.flags = c.flags;
        ASSERT_EQ(port_open(&port_, 20, 30), PORT_OK);
        uint64_t first = 0, second = 0, start = now();
        answerStop(CONTINUE, system_.clock, &first);
        answerStop(STOP, system_.clock, &second);
        char line[32];
        EXPECT_EQ(port_readLine(&port_, line, sizeof line), PORT_READ_NONE) << c.flags;
        EXPECT_STREQ(line, "");
        EXPECT_GT(first - start, c.timeout) << c.flags;
        EXPECT_LE(first - start, c.timeout + 50) << c.flags;
        EXPECT_GT(second - first, c.timeout) << c.flags;
        EXPECT_LE(second - first, c.timeout + 50) << c.flags;
        // A stopped read leaves the job alone.
        EXPECT_FALSE(plot().abortRequested);
        port_close(&port_);
    }
    // Once a line came, the normal time-out holds.
    ASSERT_EQ(port_open(&port_, 20, 30), PORT_OK);
    ASSERT_TRUE(peer_.send("X\r"));
    char line[32];
    EXPECT_EQ(port_readLine(&port_, line, sizeof line), PORT_READ_LINE);
    uint64_t asked = 0, start = now();
    answerStop(STOP, system_.clock, &asked);
    EXPECT_EQ(port_readLine(&port_, line, sizeof line), PORT_READ_NONE);
    EXPECT_GT(asked - start, 3000u);
    EXPECT_LE(asked - start, 3050u);
}

// A pty reports no output queue, yet the line holds what the device has not read: closing the
// port throws none of it away, job after job, however slowly the device reads.
TEST_F(PtyPortTest, EveryByteOfALongJobReachesASlowDevice) {
    std::string job;
    for (int i = 0; job.size() < 150 * 1024; ++i)
        job += "PD;PR" + std::to_string(i % 997) + "," + std::to_string(i % 13) + ";\r\n";
    job += ";PU;PA0,0;\r\nSP0;";
    // The device reads only at every fifth wait of the port.
    system_.peer = nullptr;
    int waits = 0;
    system_.onWait = [&] {
        if (++waits % 5 == 0) peer_.pump(now());
    };
    for (size_t run = 0; run < 20; ++run) {
        ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
        // The counters in the job change from line to line, so a missing or repeated stretch
        // cannot pass the comparison of each run's own part below.
        ASSERT_EQ(port_write(&port_, job.data(), int32_t(job.size())), int32_t(job.size()));
        port_close(&port_);
        const std::string& got = peer_.collect((run + 1) * job.size());
        ASSERT_EQ(got.size(), (run + 1) * job.size()) << run;
        ASSERT_TRUE(got.compare(run * job.size(), job.size(), job) == 0) << run;
    }
    EXPECT_EQ(xvt_test_modal_count(), 0);
}

// A dead line is reported without waiting for the time-out: asked starts at 1, so 0 proves that
// the question came at clock time 0. STOP has already closed the port when port_close is called
// again.
TEST_F(PtyPortTest, AHungUpDeviceIsAskedAboutAtOnce) {
    ASSERT_EQ(port_open(&port_, 20, 450), PORT_OK);
    peer_.hangUp();
    uint64_t asked = 1;
    answerStop(STOP, system_.clock, &asked);
    EXPECT_EQ(port_write(&port_, "IN;", 0), 0);
    EXPECT_EQ(asked, 0u);
    EXPECT_TRUE(plot().abortRequested);
    EXPECT_TRUE(plot().plotState.portError);
    // Closing a dead line neither hangs nor asks again.
    port_close(&port_);
    EXPECT_EQ(port_.handle, -1);
    EXPECT_EQ(xvt_test_modal_count(), 1);
}

}  // namespace
