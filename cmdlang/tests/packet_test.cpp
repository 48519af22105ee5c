// The nine-byte packet language on test device T: packets with their checksums, the scaled
// values of tangents, curve runs as knots and tangents, and the answers of a device at the far
// end of a serial line.
#include "cmdlang/packet_writers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cmdlang/binder.h"
#include "core/spline.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "peer_fixture.h"
#include "platform/fsys.h"

namespace {

using kaltest::expectedStream;

// The packets of moves to (X, Y) device units of device T, as they go out with RINT5 = 0.
const std::string TO_1000_70000("\x47\xE8\x03\x00\x00\x70\x11\x01\xB4", 9);
const std::string TO_400_400("\x47\x90\x01\x00\x00\x90\x01\x00\x69", 9);
const std::string TO_800_400("\x47\x20\x03\x00\x00\x90\x01\x00\xFB", 9);

class Packets : public kaltest::PeerJobTest {
  protected:
    void TearDown() override {
        pkt_resetModule();
        PeerJobTest::TearDown();
    }
    // The move writer to (X, Y) device units.
    static void moveTo(double x, double y) {
        const double p[2] = {y / 40, x / 40};
        output_writers().moveTo(nullptr, p);
    }
    // Row 10 on the serial line; the device's answers are read for a tenth of a second.
    void serialLine() {
        bindSerial("CMDLANGUAGE=10\nTIMEOUT=1\n");
        ASSERT_EQ(port_open(&settings().port, 1, 1), PORT_OK);
    }
    // Row 10 into a file, through its own packet writer.
    void intoFile() {
        bindToFile("CMDLANGUAGE=10\n");
        output_writers().portWrite = pkt_portWrite;
    }
};

TEST_F(Packets, ChecksumIsTheSumOrWithRint5ItsComplement) {
    for (int32_t rint5 : {0, 1}) {
        SCOPED_TRACE(rint5);
        intoFile();
        settings().rint[4] = rint5;
        moveTo(1000, 70000);
        EXPECT_EQ(received(), expectedStream(rint5 ? "pkt-move-complement" : "pkt-move-plain-sum"));
    }
}

TEST_F(Packets, TheJobStartsWithItsHeightAndSendsTheInitFileOnce) {
    intoFile();
    const std::string init = dir_ + "/INIT.TXT";
    std::ofstream(init, std::ios::binary) << "AB";
    ASSERT_EQ(fsys_splitPath(init.c_str(), &plot().plotState.initFile), 0);
    plot().plotState.initFileOn = 1;
    // STRINIT, T with HEIGHT x RESOLUTION, U, then the init file a byte per packet.
    EXPECT_EQ(pkt_begin(doc.get()), 1);
    EXPECT_EQ(received(), expectedStream("pkt-begin"));
    EXPECT_EQ(plot().plotState.initFileOn, 1);
}

TEST_F(Packets, ScaledValuesKeepTheirMantissaBetween16383And32767) {
    struct Case {
        double v;
        int16_t m;
        int8_t e;
    } cases[] = {{100.0, 25600, -8}, {100000.0, 25000, 2}, {-1.0, -16384, -14}, {0, 0, -127}};
    for (const Case& c : cases) {
        int16_t m = 0;
        int8_t e = 0;
        pkt_scaledValue(c.v, &m, &e);
        EXPECT_EQ(m, c.m) << c.v;
        EXPECT_EQ(e, c.e) << c.v;
    }
}

TEST_F(Packets, CurveRunsGoOutAsKnotsAndTangents) {
    ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    SplineWork& w = spline_module().splineWork;
    struct Case {
        int32_t knots;
        const char* letters;
    } cases[] = {{2, "JKL"}, {4, "JKLKLKL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        intoFile();
        const int32_t first = SPLINE_FIRST_KNOT, last = first + c.knots - 1;
        for (int32_t k = first; k <= last; ++k) {
            w.knotX[k] = 1000.0 * k;
            w.knotY[k] = 70000;
            w.bx[k] = 100;
            w.by[k] = -1;
            w.cx[k] = w.cy[k] = w.dx[k] = w.dy[k] = 0;
            w.chord[k] = 10;
        }
        // The end tangent: 3 x 1 x 10^2 + 100 across the last interval.
        w.dx[last - 1] = 1;
        spline_module().splineSegmentCount = 0;
        pkt_curveNative(doc.get(), first, last, 0);
        const std::string sent = received();
        ASSERT_EQ(sent.size(), std::string(c.letters).size() * PKT_SIZE);
        std::string letters;
        for (size_t at = 0; at < sent.size(); at += PKT_SIZE)
            letters += sent[at];
        EXPECT_EQ(letters, c.letters);
        EXPECT_EQ(sent.substr(0, PKT_SIZE), expectedStream("pkt-curve-first-tangent"));
        EXPECT_EQ(sent.substr(sent.size() - PKT_SIZE), expectedStream("pkt-curve-end-tangent"));
        EXPECT_EQ(spline_module().splineSegmentCount, c.knots - 2);
    }
    spline_freeWork();
}

TEST_F(Packets, AnyAnswerRestartsThePacketAndCaRepeatsThePreviousOneTwice) {
    serialLine();
    peer_.answer(TO_1000_70000 + TO_400_400.substr(0, 6), "\x15");
    peer_.answer(TO_800_400.substr(0, 2), "\xCA");
    moveTo(1000, 70000);
    moveTo(400, 400);
    moveTo(800, 400);
    const std::string repeat = std::string(18, '\0') + TO_400_400;
    const std::string expected = TO_1000_70000 + TO_400_400.substr(0, 6) + TO_400_400 +
                                 TO_800_400.substr(0, 2) + repeat + repeat + TO_800_400;
    EXPECT_EQ(fromPeer(expected.size()), expected);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pkt_module().previous), PKT_SIZE),
              TO_800_400);
}

TEST_F(Packets, APacketRefusedTooOftenAsksWhetherToStop) {
    serialLine();
    for (int i = 0; i < 2 * (PKT_RESENDS_MAX + 1); ++i)
        peer_.answer("G", "\x15");
    stopAnswers = {0, 1};  // go on once, then stop
    moveTo(400, 400);
    const size_t sent = 2 * (PKT_RESENDS_MAX + 1);
    EXPECT_EQ(fromPeer(sent), std::string(sent, 'G'));
    EXPECT_EQ(stopsAskedAt.size(), 2u);
    EXPECT_EQ(plot().abortRequested, 1);
    EXPECT_EQ(plot().plotState.portError, 1);
    // Nothing more goes out once the user stopped.
    moveTo(800, 400);
    EXPECT_EQ(fromPeer(sent + 1).size(), sent);
}

// A device that answers without end: the writer lets the window events run after every answer
// and asks after the port's time-out (a tenth of a second here), as for a silent device.
TEST_F(Packets, ADeviceThatAnswersWithoutEndIsAskedAboutAfterTheTimeOut) {
    serialLine();
    static kaltest::ClockedSystem* line = nullptr;
    line = &system_;
    // An answer byte whenever one is read, one a millisecond.
    system_.system.read = [](void*, int, void* buf, size_t) -> ssize_t {
        ++line->clock.now;
        line->clock.runDue();
        *static_cast<char*>(buf) = '\x15';
        return 1;
    };
    static int pumps = 0;
    pumps = 0;
    OutputServices o = output_services();
    o.processEvents = [] { ++pumps; };
    ASSERT_EQ(output_installServices(&o), 0);
    stopAnswers = {0, 1};  // go on once, then stop
    const uint64_t start = system_.clock.now;
    moveTo(400, 400);
    ASSERT_EQ(stopsAskedAt.size(), 2u);
    EXPECT_GT(stopsAskedAt[0] - start, 100u);
    EXPECT_LE(stopsAskedAt[0] - start, 102u);
    EXPECT_GT(stopsAskedAt[1] - stopsAskedAt[0], 100u);
    EXPECT_LE(stopsAskedAt[1] - stopsAskedAt[0], 102u);
    EXPECT_GE(pumps, 200);
    EXPECT_EQ(plot().abortRequested, 1);
    EXPECT_EQ(plot().plotState.portError, 1);
}

}  // namespace
