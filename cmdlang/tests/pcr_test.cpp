// The acknowledged-block language against a device at the far end of a pseudo-terminal, on the
// test's clock.
#include "cmdlang/pcr_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cmdlang/binder.h"
#include "core/core_services.h"
#include "output/job_runner.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/port_system.h"
#include "peer_fixture.h"
#include "platform/text.h"
#include "port_doubles.h"
#include "pty_peer.h"
#include "resources/res_set.h"

namespace {

using kaltest::expectedStream;

// Runs jobs and single writer calls for CMDLANGUAGE=14 against a scripted peer and compares the
// bytes the peer received. A test first tells the peer which exact block to answer and with what,
// then starts the job, which sends its next block once the last one is acknowledged. The fixture
// wraps the port's flush and write to log them in order, and its event hook raises the abort
// request when the test clock reaches a set time. The arc test goes without the peer and reads its
// blocks from a file.
const char ACK[] = "\x06";
// Thirty characters, ten more than a job name keeps, so the cut shows in each job that uses it.
const std::string THIRTY = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";

// What the port did on the line, in order: "flush<queues>" and the bytes of each write.
std::vector<std::string> gLine;
// Kept outside the fixture, like the log and the system pointer, because the hooks are plain
// functions that can capture nothing.
uint64_t gCancelAt = kaltest::PtyPeer::NEVER;
kaltest::ClockedSystem* gSystem = nullptr;

class Pcr : public kaltest::PeerJobTest {
  protected:
    void SetUp() override {
        PeerJobTest::SetUp();
        gLine.clear();
        gCancelAt = kaltest::PtyPeer::NEVER;
        gSystem = &system_;
        PortSystem& s = system_.system;
        // Logs the call, then hands it to the real Linux port, so the peer still sees the true
        // traffic.
        s.flush = [](void*, int fd, int queues) {
            gLine.push_back("flush" + std::to_string(queues));
            return port_linuxSystem().flush(nullptr, fd, queues);
        };
        s.write = [](void*, int fd, const void* data, size_t size) {
            const ssize_t n = port_linuxSystem().write(nullptr, fd, data, size);
            // Logs the part that was really written: a short write adds just its bytes and a
            // failed one adds nothing.
            if (n > 0) gLine.emplace_back(static_cast<const char*>(data), size_t(n));
            return n;
        };
        OutputServices o = output_services();
        o.processEvents = [] {
            // Plays the cancel button: the first event round at or after the set time raises the
            // abort request.
            if (gSystem->clock.now >= gCancelAt) plot_module().abortRequested = 1;
        };
        ASSERT_EQ(output_installServices(&o), 0);
    }
    void TearDown() override {
        pcr_resetModule();
        PeerJobTest::TearDown();
        // Cleared last, because the event hook reads the clock through this pointer.
        gSystem = nullptr;
    }
    void serialPort() {
        PortSettings& p = settings().port;
        p.kind = PORT_KIND_SERIAL;
        p.baudIndex = 8;
        p.dataBitsIndex = 3;
    }
    // The square job of a document named by 30 characters, on the serial port.
    void squareJob() {
        square(10, 10, 10);
        text_copy(doc->file.name, sizeof doc->file.name, THIRTY.c_str());
        prepare("CMDLANGUAGE=14\nSTRINIT=\"IN;%s;\"\n");
        // With the spool option off, the job goes out over the serial port that is set up next.
        plot().optSpoolFile = 0;
        serialPort();
    }
    // Has to be called before the job starts: each block listed is answered with ACK when the peer
    // receives it.
    void acknowledge(const std::vector<std::string>& blocks) {
        for (const std::string& b : blocks)
            peer_.answer(b, ACK);
    }
};

TEST_F(Pcr, JobNameIsTheFileNameCutWithPcr) {
    struct Case {
        // The name ends at 20 characters or at the first dot, whichever comes first, so
        // SIGN.V2.KAL loses V2 as well. An empty file name leaves the bare extension.
        std::string file, name;
    } cases[] = {{THIRTY, "ABCDEFGHIJKLMNOPQRST.PCR"}, {"SIGN.V2.KAL", "SIGN.PCR"}, {"", ".PCR"}};
    for (const Case& c : cases) {
        char name[32];
        pcr_jobName(c.file.c_str(), name, sizeof name);
        EXPECT_EQ(name, c.name) << c.file;
    }
}

TEST_F(Pcr, EveryBlockOfTheJobIsAcknowledged) {
    squareJob();
    // The enquiry comes first, then the init string with the job name in place of %s. M and N
    // enclose the object, and 10 mm becomes 400.00.
    const std::vector<std::string> blocks = {"\x05",
                                             "IN;ABCDEFGHIJKLMNOPQRST.PCR;",
                                             "M\r\n",
                                             "L 400.00 400.00 800.00 400.00\r\n",
                                             "L 800.00 400.00 800.00 800.00\r\n",
                                             "L 800.00 800.00 400.00 800.00\r\n",
                                             "L 400.00 800.00 400.00 400.00\r\n",
                                             "N\r\n",
                                             "SP0;"};
    acknowledge(blocks);
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    std::string all;
    for (const std::string& b : blocks)
        all += b;
    EXPECT_EQ(fromPeer(all.size()), all);
    // The first write is the ENQ, right after the input was discarded.
    size_t first = 0;
    // Skips the flushes logged before the first write; rfind with position 0 tests for a prefix.
    while (first < gLine.size() && gLine[first].rfind("flush", 0) == 0)
        ++first;
    ASSERT_LT(first, gLine.size());
    EXPECT_EQ(gLine[first], "\x05");
    ASSERT_GT(first, 0u);
    // The input has to be discarded last before the ENQ, or a stale byte on the line could be
    // taken for its answer.
    EXPECT_EQ(gLine[first - 1], "flush" + std::to_string(PORT_FLUSH_INPUT));
    EXPECT_EQ(settings().port.handle, -1);
}

// Without a screen no command layer hears of the report: the refusal waits in it, untold.
TEST_F(Pcr, ARefusedBlockAbortsTheJob) {
    OutputServices o = output_services();
    // Removes the fixture's hook, which would otherwise collect the text in messages.
    o.reportKept = nullptr;
    ASSERT_EQ(output_installServices(&o), 0);
    squareJob();
    acknowledge({"\x05", "IN;ABCDEFGHIJKLMNOPQRST.PCR;"});
    // The object's opening block is refused with NAK instead of being acknowledged.
    peer_.answer("M\r\n", "\x15");
    // The job still sends its abort and end blocks after the refusal, and these need an answer
    // too.
    acknowledge({"Z\r\n", "SP0;"});
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    const std::string expected = "\x05IN;ABCDEFGHIJKLMNOPQRST.PCR;M\r\nZ\r\nSP0;";
    EXPECT_EQ(fromPeer(expected.size()), expected);
    EXPECT_TRUE(messages.empty());
    const std::vector<UserReport> report = outrep_take();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].code, PCR_STR_TRANSFER_ABORTED);
    // The literal is split after the escape because the b that follows is a hexadecimal digit and
    // would become part of it.
    EXPECT_EQ(outrep_text(report[0]),
              "Daten\xFC"
              "bertragung abgebrochen ! (Fehler #21)");
}

TEST_F(Pcr, AbortClosesAnOpenObjectFirst) {
    loadDevice("CMDLANGUAGE=14\n");
    serialPort();
    cmdl_bindWriters(doc.get());
    struct Case {
        bool open;
        const char* golden;
    } cases[] = {{true, "pcr-abort-open"}, {false, "pcr-abort-closed"}};
    std::string all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // Forgets the object the previous case opened, so the second abort finds none to close.
        pcr_resetModule();
        ASSERT_EQ(port_open(&settings().port, 20, 450), PORT_OK);
        const std::string expected = expectedStream(c.golden);
        if (c.open) {
            // The script expects N before Z: the abort has to close the open object first.
            acknowledge({"M\r\n", "N\r\n", "Z\r\n"});
            pcr_objectBegin(doc.get(), nullptr);
        } else {
            acknowledge({"Z\r\n"});
        }
        EXPECT_EQ(pcr_abort(doc.get()), 1);
        // The peer keeps what it received in earlier cases, so the expected text grows with each
        // case.
        all += expected;
        EXPECT_EQ(fromPeer(all.size()), all);
        port_close(&settings().port);
    }
}

TEST_F(Pcr, ArcsBelowTheMinimumAngleAreLines) {
    loadDevice("CMDLANGUAGE=14\n");
    cmdl_bindWriters(doc.get());
    auto arcTo = output_writers().arcTo;
    port_module().system = nullptr;  // the blocks go into a file, unacknowledged
    struct Case {
        // In radians; the second is 0.05 degrees, about 0.00087. On a radius of 10 mm that is
        // 0.0087 mm, or a third of a device unit.
        double endAngle;
        const char* golden;
    } cases[] = {{M_PI / 2, "pcr-arc-quarter"}, {0.05 / 57.2957795131, "pcr-arc-below-minimum"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        openPort();
        output_writerState().devicePos[0] = 0;
        // The arc starts at x 10 mm, which is 400 units. No move is sent, so the position is set
        // by hand.
        output_writerState().devicePos[1] = 400;
        const Arc arc{0,  10, 0,          0, 10 * std::sin(c.endAngle), 10 * std::cos(c.endAngle),
                      10, 0,  c.endAngle, 0};
        arcTo(doc.get(), &arc);
        EXPECT_EQ(received(), expectedStream(c.golden));
    }
}

TEST_F(Pcr, ASilentDeviceOrTheCancelButtonEndsTheJob) {
    struct Case {
        // With {0, 1} the first question lets the job go on and the second stops it. The cancel
        // case strikes after 3 seconds, before the first question is due at 11, so nothing is
        // asked.
        std::vector<int> answers;  // to the stop question: 0 go on, 1 stop
        uint64_t cancelAt;
        size_t asked;
    } cases[] = {{{0, 1}, kaltest::PtyPeer::NEVER, 2}, {{}, 3000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        stopAnswers = c.answers;
        stopsAskedAt.clear();
        gCancelAt = system_.clock.now + c.cancelAt;
        const uint64_t start = system_.clock.now;
        squareJob();
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_PORT_ERROR);
        ASSERT_EQ(stopsAskedAt.size(), c.asked);
        if (c.asked) {
            // ENQ, one second, then ten seconds for the answer each time.
            EXPECT_GE(stopsAskedAt[0] - start, 11000u);
            EXPECT_LT(stopsAskedAt[0] - start, 12000u);
            EXPECT_GE(stopsAskedAt[1] - stopsAskedAt[0], 10000u);
        }
        EXPECT_EQ(settings().port.handle, -1);
        EXPECT_EQ(plot().plotState.portError, 0);  // reset by the runner at the end
    }
    // The silent peer never let either job get past its enquiry, so one ENQ from each is expected.
    EXPECT_EQ(fromPeer(2), "\x05\x05");
}

}  // namespace
