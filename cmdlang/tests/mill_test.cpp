#include "cmdlang/mill_writers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "machine_tool_fixture.h"
#include "output/port_system.h"

namespace {

using kaltest::gPrompt;
using kaltest::machineStream;

std::string golden(const char* name) {
    return machineStream(name, "mill_streams.txt");
}

class Mill : public kaltest::MachineToolTest {
  protected:
    void TearDown() override {
        mill_resetModule();
        MachineToolTest::TearDown();
    }
    // Device T at one unit per mm with the four values of the parameter file: speed 50 and a line
    // feed factor of 10; the window open on the parameter file.
    void open() {
        bindDevice("CMDLANGUAGE=48\nRESOLUTION=1\nDBLCNT=4\n");
        const double values[] = {50, 0, 0, 10};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(dev_setDblValue(i, values[i]), 0);
        chooseInitFile("mill-param.txt");
        ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
        ASSERT_NE(mill_record(), nullptr);
    }
};

TEST_F(Mill, NumbersLoseTheirZeroTails) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{12.50, "12.5"}, {100.00, "100"}, {0.00, "0"}, {0.004, "0"}, {-3.256, "-3.26"}};
    for (const auto& c : cases) {
        char text[32];
        mill_formatNumber(text, c.value);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST_F(Mill, EachContourGoesOutWholeWithItsFeedsSmoothRunsAndHandshake) {
    open();
    output_writers().begin(nullptr);
    // a straight run on, a 0.4 mm cut and a sharp corner
    move(0, 0);
    draw(0, 10);
    draw(0, 10.4);
    draw(5, 10.4);
    // the second contour waits for the first to be done
    move(10, 0);
    draw(10, 5);
    draw(15, 5);
    draw(15, 0);
    output_writers().end(nullptr);
    EXPECT_EQ(received(), golden("mill-two-contours"));
}

TEST_F(Mill, ArcPiecesAreArcsUnlessTooShortForTheirFeedOrTooRound) {
    open();
    output_writers().begin(nullptr);
    move(0, 10);
    const Arc quarter{0, 10, 0, 0, 10, 0, 10, 0, M_PI / 2, 0};
    output_writers().arcTo(nullptr, &quarter);
    output_writers().end(nullptr);
    EXPECT_EQ(received(), golden("mill-arc"));

    // with an arc feed factor the same quarter is too short for the speed: a cut
    mill_resetModule();
    open();
    mill_record()->arcFeedFactor = 60;  // 60 x 50 x 0.5 > 100 x 14.1
    output_writers().begin(nullptr);
    move(0, 10);
    output_writers().arcTo(nullptr, &quarter);
    mill_flushContour();
    EXPECT_EQ(received(), "%\r\nX10Y0\r\nM3\r\nF50\r\nX0Y10\r\nM5\r\n");
}

TEST_F(Mill, TheSpeedIsAskedUntilItIsOneTo999AndKept) {
    open();
    gPrompt.answers = {"0", "1000", "slow", "120"};
    EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_JOB_START), 1);
    EXPECT_EQ(gPrompt.shown, (std::vector<std::string>{"50", "50", "50", "50"}));
    EXPECT_EQ(mill_record()->speed, 120);
    EXPECT_EQ(dev_getDblValue(0), 120);
    gPrompt.answers = {std::nullopt};
    EXPECT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_JOB_START), 0);
    received();
}

// The wait for the machine on a serial line whose far end is a pty peer.
class MillWait : public Mill {
  protected:
    void SetUp() override {
        Mill::SetUp();
        ASSERT_TRUE(peer_.ok());
        gSelf = this;
        PortSystem& s = line_.system;
        s.open = [](void*, const char*, int32_t kind) {
            return port_linuxSystem().open(nullptr, gSelf->peer_.path().c_str(), kind);
        };
        port_module().system = &s;
        line_.clock.at(3600000, [] { plot_module().abortRequested = 1; });
        OutputServices o = output_services();
        o.processEvents = [] {
            if (gSelf->line_.clock.now >= gSelf->keyAt_) {
                gSelf->keyAt_ = kaltest::PtyPeer::NEVER;
                if (gSelf->hook_)
                    reinterpret_cast<OutputCharHook>(gSelf->hook_)(OUTPUT_MSG_CHAR, '1');
            }
            if (gSelf->line_.clock.now >= gSelf->cancelAt_) plot_module().abortRequested = 1;
        };
        o.swapCharHook = [](long hook) {
            const long old = gSelf->hook_;
            gSelf->hook_ = hook;
            return old;
        };
        // A busy line may hold a write for a moment: the user goes on then, and stops when the
        // machine has been silent for the long wait.
        o.askStop = [] {
            const uint64_t now = gSelf->line_.clock.now;
            if (now < gSelf->start_ + MILL_WAIT_MAX) return 0;
            gSelf->stopAskedAt_.push_back(now);
            return 1;
        };
        ASSERT_EQ(output_installServices(&o), 0);
    }
    void TearDown() override {
        Mill::TearDown();
        gSelf = nullptr;
    }
    // Opens the window and the plotter port on the serial line, begins the job and cuts the
    // first contour; the second contour's lowering waits.
    void startSecondContour() {
        open();
        PortSettings& p = settings().port;
        p.kind = PORT_KIND_SERIAL;
        p.baudIndex = 8;
        p.dataBitsIndex = 3;
        ASSERT_EQ(port_open(&p, 20, 20), PORT_OK);
        output_writers().begin(nullptr);
        move(0, 0);
        draw(0, 10);
        move(5, 0);
        draw(5, 10);
        start_ = line_.clock.now;
        move(0, 0);
    }

    // The line's bytes up to the second contour's tool-down text (read before the port closes,
    // which drops what the line still holds) have it right after the handshake.
    bool toolWentDownAfterTheHandshake() {
        const std::string upToIt =
            "%\r\nX0Y0\r\nM3\r\nF50\r\nX10Y0\r\nM5\r\nX0Y5\r\nJN9999\r\nM3\r\n";
        return peer_.collect(upToIt.size()).substr(0, upToIt.size()) == upToIt;
    }

    static inline MillWait* gSelf = nullptr;
    kaltest::PtyPeer peer_{[this] { return line_.clock.now; }};
    kaltest::ClockedSystem line_{&peer_};
    uint64_t keyAt_ = kaltest::PtyPeer::NEVER, cancelAt_ = kaltest::PtyPeer::NEVER, start_ = 0;
    long hook_ = 0;
    std::vector<uint64_t> stopAskedAt_;
};

TEST_F(MillWait, ThePeersOneReleasesTheWait) {
    peer_.answer("JN9999\r\n", "1", 700);
    startSecondContour();
    // the machine answers 700 ms after it got the handshake
    EXPECT_GE(line_.clock.now, start_ + 700);
    EXPECT_LT(line_.clock.now, start_ + 1000);
    EXPECT_TRUE(toolWentDownAfterTheHandshake());
    EXPECT_EQ(plot().abortRequested, 0);
}

TEST_F(MillWait, TheKeyOneReleasesTheWaitAndTheHookIsPutBackAtTheEnd) {
    hook_ = 77;
    keyAt_ = 2500;
    startSecondContour();
    EXPECT_GE(line_.clock.now, 2500u);
    EXPECT_LT(line_.clock.now, 2600u);
    EXPECT_TRUE(toolWentDownAfterTheHandshake());
    EXPECT_EQ(plot().abortRequested, 0);
    output_writers().end(nullptr);
    EXPECT_EQ(hook_, 77);
}

TEST_F(MillWait, TheCancelButtonEndsTheWait) {
    cancelAt_ = 4000;
    startSecondContour();
    EXPECT_EQ(plot().abortRequested, 1);
    EXPECT_GE(line_.clock.now, 4000u);
    EXPECT_LT(line_.clock.now, 5000u);
}

TEST_F(MillWait, ASilentMachineIsAskedAboutAfterTheLongWait) {
    startSecondContour();
    ASSERT_EQ(stopAskedAt_.size(), 1u);
    EXPECT_LT(stopAskedAt_[0], start_ + MILL_WAIT_MAX + 1000);
    EXPECT_EQ(plot().abortRequested, 1);
    EXPECT_EQ(settings().port.handle, -1);
}

TEST_F(MillWait, IntoAnOutputFileTheHandshakeGoesWithoutWaiting) {
    plot().outputToFile = 1;
    startSecondContour();
    EXPECT_EQ(line_.clock.now, start_);
    EXPECT_TRUE(toolWentDownAfterTheHandshake());
}

}  // namespace
