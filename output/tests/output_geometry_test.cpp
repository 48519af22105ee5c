/*
 * Checks the stage that turns contour points and arcs into calls to the output writers. A point is
 * mirrored, turned, scaled and placed, compared with the clip window and passed on as a move or a
 * draw; arcs are cut into the pieces inside the window, positions are rounded to device steps, and
 * bytes are gathered before they reach the port. The fixture replaces the writers with recorders,
 * so the tests for points and lines compare lists of calls. Input points give x along the job and
 * y across it, while the writers receive across first.
 */
#include "output/output_geometry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "output/device.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"

namespace {

constexpr double PI = std::numbers::pi;

// What reached the writers: 'M' move, 'D' draw, 'U' tool up, 'A' arc; points across, along.
struct Call {
    char kind;
    double across, along;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << c.kind << "(" << c.across << ", " << c.along << ")";
}
std::vector<Call> gCalls;
int gPumps = 0;
bool gAbortOnPump = false;

// The window: 100 mm across, 200 mm along; the segment starts at the device window's origin.
class OutputGeometryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(plot_initModule(), 1);
        dev_module().deviceRecord = &record_;
        m().clipRect = &window_;
        m().plotState.jobLength = 300;
        // The copy is taken before the writers are replaced, and TearDown assigns it back, so the
        // recorders do not outlive the test.
        saved_ = output_module();
        output_writers().moveTo = [](Document*, const double p[2]) {
            gCalls.push_back({'M', p[0], p[1]});
        };
        output_writers().drawTo = [](Document*, const double p[2]) {
            gCalls.push_back({'D', p[0], p[1]});
        };
        output_writers().toolUpDown = [](int16_t up) { gCalls.push_back({'U', double(up), 0}); };
        gCalls.clear();
        gPumps = 0;
        gAbortOnPump = false;
        OutputServices services{};
        services.version = OUTPUT_SERVICES_VERSION;
        services.size = sizeof(OutputServices);
        services.processEvents = [] {
            ++gPumps;
            if (gAbortOnPump) plot_module().abortRequested = 1;
        };
        output_installServices(&services);
    }
    void TearDown() override {
        output_installServices(nullptr);
        output_module() = saved_;
        dev_module().deviceRecord = nullptr;
        dev_resetModule();
        plot_cleanupModule();
    }
    PlotModule& m() { return plot_module(); }
    // x along the job, y across.
    void move(double x, double y) {
        ContourPoint p{0, x, y};
        plot_outMoveTo(nullptr, &p);
    }
    void line(double x, double y) {
        ContourPoint p{0, x, y};
        plot_outLineTo(nullptr, &p);
    }

    // The upper limit across comes first and the limit along last; the zeros between them are the
    // other two edges.
    Box window_{100, 0, 0, 200};
    DeviceRecord record_;
    OutputModule saved_;
};

TEST_F(OutputGeometryTest, OutcodesAllowTheTolerance) {
    struct Case {
        double across, along;
        int32_t code;
    };
    // The tolerance is 0.05: -0.05 is still inside and -0.0501 is not. Left and right limit the
    // position along the job, bottom and top the one across it, and a point past two edges carries
    // both bits.
    const Case cases[] = {
        {50, -0.05, 0},
        {50, -0.0501, PLOT_OUT_LEFT},
        {-0.05, 50, 0},
        {-0.0501, 50, PLOT_OUT_BOTTOM},
        {100.04, 200.04, 0},
        {100.06, 50, PLOT_OUT_TOP},
        {50, 200.06, PLOT_OUT_RIGHT},
        {-1, -1, PLOT_OUT_LEFT | PLOT_OUT_BOTTOM},
        {101, 201, PLOT_OUT_RIGHT | PLOT_OUT_TOP},
    };
    for (const Case& c : cases) {
        const double p[2] = {c.across, c.along};
        EXPECT_EQ(plot_pointOutcode(p), c.code) << c.across << ", " << c.along;
    }
}

TEST_F(OutputGeometryTest, LinesAreClippedToTheWindow) {
    struct Step {
        char kind;  // 'M' or 'L'
        double x, y;
    };
    struct Case {
        const char* what;
        int32_t flags;
        std::vector<Step> steps;
        std::vector<Call> calls;
    };
    // Expected points come from following each line to the edge. From (-10, 50) to (210, 72) y
    // rises by 0.1 per unit of x, so the line enters at 51 and leaves at 71. From (100, 50) to
    // (300, 150) y reaches 100 just at x = 200, the corner. From (-10, 95) to (20, 130) y is
    // already above 106 at x = 0, so the line misses the window.
    const Case cases[] = {
        {"inside to outside ends on the edge",
         0,
         {{'M', 50, 50}, {'L', 250, 50}},
         {{'M', 50, 50}, {'D', 50, 200}}},
        {"and lifts the tool with FLAGS 0x8",
         0x8,
         {{'M', 50, 50}, {'L', 250, 50}, {'L', 250, 60}},
         {{'M', 50, 50}, {'D', 50, 200}, {'U', 1, 0}}},
        {"inside stays as it is",
         0x8,
         {{'M', 10, 20}, {'L', 30, 40}},
         {{'M', 20, 10}, {'D', 40, 30}}},
        {"moves outside send nothing; the entering line moves to the entry",
         0,
         {{'M', -20, 50}, {'M', -10, 50}, {'L', 10, 30}},
         {{'M', 40, 0}, {'D', 30, 10}}},
        {"through the window: clipped at both ends",
         0,
         {{'M', -10, 50}, {'L', 210, 72}},
         {{'M', 51, 0}, {'D', 71, 200}}},
        {"into a corner: the top edge comes first",
         0,
         {{'M', 100, 50}, {'L', 300, 150}},
         {{'M', 50, 100}, {'D', 100, 200}}},
        {"outside past a corner: nothing", 0, {{'M', -10, 95}, {'L', 20, 130}}, {}},
        {"left of the window, straight up: nothing", 0, {{'M', -10, -20}, {'L', -10, 120}}, {}},
        {"FLAGS 0x20 clips nothing",
         0x20,
         {{'M', -10, 50}, {'L', 300, 150}},
         {{'M', 50, -10}, {'D', 150, 300}}},
        // Starting inside by the tolerance only, the edge lies behind the start: a line parallel
        // to it would otherwise run 100 mm backwards.
        {"along the edge within the tolerance",
         0,
         {{'M', 0, 100.03}, {'L', 100, 100.06}},
         {{'M', 100.03, 0}}},
    };
    for (const Case& c : cases) {
        record_.flags = c.flags;
        gCalls.clear();
        for (const Step& s : c.steps)
            s.kind == 'M' ? move(s.x, s.y) : line(s.x, s.y);
        ASSERT_EQ(gCalls.size(), c.calls.size()) << c.what;
        for (size_t i = 0; i < gCalls.size(); ++i) {
            EXPECT_EQ(gCalls[i].kind, c.calls[i].kind) << c.what;
            EXPECT_NEAR(gCalls[i].across, c.calls[i].across, 1e-9) << c.what;
            EXPECT_NEAR(gCalls[i].along, c.calls[i].along, 1e-9) << c.what;
        }
    }
}

// A path that comes in through the tolerance band: its first line ends inside by the tolerance
// only and never reaches the edge, so nothing of it is drawn, and the line that crosses the edge
// moves to its crossing first.
TEST_F(OutputGeometryTest, APathEnteringThroughTheToleranceMovesToWhereItCrossesTheEdge) {
    window_ = Box{60, 0, 0, 200};
    // Of these points only 60.10 counts as outside; 60.03 is past the edge but within the
    // tolerance. From 60.03 to 59.95 the edge at 60 is met after 0.03 / 0.08 = 0.375 of the line,
    // at 49 - 0.375 = 48.625 along.
    move(49.5, 60.10);
    line(49, 60.03);
    line(48, 59.95);
    line(47, 59);
    const std::vector<Call> expected = {{'M', 60, 48.625}, {'D', 59.95, 48}, {'D', 59, 47}};
    ASSERT_EQ(gCalls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gCalls[i].kind, expected[i].kind) << i;
        EXPECT_NEAR(gCalls[i].across, expected[i].across, 1e-9) << i;
        EXPECT_NEAR(gCalls[i].along, expected[i].along, 1e-9) << i;
    }
}

TEST_F(OutputGeometryTest, PointsAreMirroredTurnedScaledAndPlaced) {
    // Clipping is off because results such as 497 across lie outside the window.
    record_.flags = DEV_F_NO_CLIP;
    m().copyOffsetAlong = 5;
    m().copyOffsetAcross = 7;
    m().segOffsetAlong = 100;
    m().segOffsetAcross = 200;
    struct Case {
        const char* what;
        int16_t mirror, rotate;
        uint32_t flags;
        double scale, segLeft, segBottom;
        Call expected;
    };
    // Point (10, 20) lands at 20 + 7 + 200 = 227 across and 10 + 5 + 100 = 115 along. Mirroring
    // replaces 10 by 300 - 10 = 290. Turning swaps the axes and mirrors, giving 290 + 207 = 497
    // across; mirroring again leaves 217. Document coordinates use the natural length before
    // scaling: (600 - 10) / 2 = 295, plus 105 is 400. The segment's origin is subtracted: 20 - 30
    // + 207 = 197.
    const Case cases[] = {
        {"as it is", 0, 0, 0, 1, 0, 0, {'M', 227, 115}},
        {"mirrored over the job's length", 1, 0, 0, 1, 0, 0, {'M', 227, 395}},
        {"turned: mirrored as well", 0, 1, 0, 1, 0, 0, {'M', 497, 125}},
        {"turned and mirrored", 1, 1, 0, 1, 0, 0, {'M', 217, 125}},
        {"document coordinates over the natural length and scale",
         1,
         0,
         PLOT_F_DOCUMENT_COORDS,
         2,
         0,
         0,
         {'M', 217, 400}},
        {"in a later segment", 0, 0, 0, 1, 50, 30, {'M', 197, 65}},
    };
    for (const Case& c : cases) {
        m().optMirror = c.mirror;
        m().optRotate = c.rotate;
        m().plotState.flags = c.flags;
        m().plotState.scale = c.scale;
        m().plotState.naturalLength = 600;
        m().segRect.left = c.segLeft;
        m().segRect.bottom = c.segBottom;
        gCalls.clear();
        move(10, 20);
        ASSERT_EQ(gCalls.size(), 1u) << c.what;
        EXPECT_EQ(gCalls[0], c.expected) << c.what;
    }
}

TEST_F(OutputGeometryTest, EventsRunEveryTenthCallAndAStopOutputsNothing) {
    for (int i = 0; i < 30; ++i)
        move(10, 10);
    EXPECT_EQ(gPumps, 3);
    EXPECT_EQ(gCalls.size(), 30u);

    // A countdown of 0 makes the very next call pump. The stop raised inside the pump already
    // holds for the line that triggered it, so that line is not sent.
    m().pumpCountdown = 0;
    gAbortOnPump = true;
    gCalls.clear();
    line(20, 20);
    EXPECT_TRUE(gCalls.empty());

    // While printing nothing is pumped.
    m().abortRequested = 0;
    m().pumpCountdown = 0;
    gPumps = 0;
    output_writers().isPrinting = 1;
    for (int i = 0; i < 30; ++i)
        move(10, 10);
    EXPECT_EQ(gPumps, 0);
    EXPECT_EQ(gCalls.size(), 30u);
    output_writers().isPrinting = 0;
}

// An arc on the circle around (across 50, along 100) with radius 60, from angle a to angle b.
Arc circleArc(double cv, double cu, double r, double a, double b, int16_t clockwise) {
    // The angle runs from the along axis towards the across axis: cosine goes into X and sine into
    // Y. Angles are stored as given and clockwise only sets the direction, so the caller must
    // choose start and end to match it.
    Arc arc{};
    arc.centreY = cv;
    arc.centreX = cu;
    arc.radius = r;
    arc.startAngle = a;
    arc.endAngle = b;
    arc.startY = cv + r * std::sin(a);
    arc.startX = cu + r * std::cos(a);
    arc.endY = cv + r * std::sin(b);
    arc.endX = cu + r * std::cos(b);
    arc.clockwise = clockwise;
    return arc;
}

TEST_F(OutputGeometryTest, ArcsAreCutIntoThePiecesInsideTheWindow) {
    const double s = std::asin(50.0 / 60);  // where the circle meets top and bottom
    struct Case {
        const char* what;
        double a, b;
        int16_t clockwise;
        std::vector<std::pair<double, double>> pieces;  // start and end angles
        int32_t lastOutcode;
        int16_t moveFirst;
    };
    // The circle spans 40 to 160 along, so only the top and bottom edges cut it, at s, PI - s, PI
    // + s and 2 PI - s. Within 0.3 of its highest point the arc stays above 107 across, so no
    // piece is left and the outcode records the pen as outside. An arc that merely ends outside is
    // cut on the edge and leaves an outcode of 0.
    const Case cases[] = {
        {"over the top: out and back in", 0, PI, 0, {{0, s}, {PI - s, PI}}, 0, 0},
        {"under the bottom, clockwise",
         2 * PI - 1e-12,
         PI,
         1,
         {{2 * PI - 1e-12, 2 * PI - s}, {PI + s, PI}},
         0,
         0},
        {"inside only", -0.5 + 2 * PI, 0.5, 0, {{-0.5 + 2 * PI, 0.5}}, 0, 0},
        {"outside only", PI / 2 - 0.3, PI / 2 + 0.3, 0, {}, PLOT_OUT_TOP, 1},
        {"ending outside", -0.5 + 2 * PI, PI / 2, 0, {{-0.5 + 2 * PI, s}}, 0, 0},
    };
    for (const Case& c : cases) {
        const Arc arc = circleArc(50, 100, 60, c.a, c.b, c.clockwise);
        Arc pieces[PLOT_ARC_PIECES_MAX];
        int16_t moveFirst = -1;
        // lastOutcode is both input and result: it tells where the previous output left the pen,
        // and a value other than 0 forces a move first. Clearing it makes each row depend on its
        // own arc only.
        m().lastOutcode = 0;
        const int32_t n = plot_clipArcToSegment(&arc, pieces, &moveFirst);
        ASSERT_EQ(size_t(n), c.pieces.size()) << c.what;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(pieces[i].startAngle, c.pieces[i].first, 1e-9) << c.what;
            EXPECT_NEAR(pieces[i].endAngle, c.pieces[i].second, 1e-9) << c.what;
            EXPECT_NEAR(pieces[i].endX, 100 + 60 * std::cos(c.pieces[i].second), 1e-9) << c.what;
            EXPECT_NEAR(pieces[i].endY, 50 + 60 * std::sin(c.pieces[i].second), 1e-9) << c.what;
        }
        EXPECT_EQ(moveFirst, c.moveFirst) << c.what;
        EXPECT_EQ(m().lastOutcode, c.lastOutcode) << c.what;
    }
    // A start outside, or a pen that was left outside, needs a move first.
    const Arc outside = circleArc(50, 100, 60, PI / 2, PI, 0);
    Arc pieces[PLOT_ARC_PIECES_MAX];
    int16_t moveFirst = 0;
    ASSERT_EQ(plot_clipArcToSegment(&outside, pieces, &moveFirst), 1);
    EXPECT_EQ(moveFirst, 1);
    const Arc inside = circleArc(50, 100, 10, 0, 1, 0);
    m().lastOutcode = PLOT_OUT_LEFT;
    ASSERT_EQ(plot_clipArcToSegment(&inside, pieces, &moveFirst), 1);
    EXPECT_EQ(moveFirst, 1);
}

// Whether the angle lies on the piece (in the piece's direction).
bool onPiece(const Arc& piece, double angle) {
    // fmod keeps the sign of its argument, so a negative remainder is lifted by a full turn. The
    // comparisons below then measure the way travelled from the start, which also works across
    // angle 0: counter-clockwise from 6 to 0.5, the angle 0.2 lies 0.48 from the start and the end
    // 0.78.
    auto wrap = [](double a) {
        a = std::fmod(a, 2 * PI);
        return a < 0 ? a + 2 * PI : a;
    };
    if (piece.clockwise)
        return wrap(piece.startAngle - angle) <= wrap(piece.startAngle - piece.endAngle) + 1e-9;
    return wrap(angle - piece.startAngle) <= wrap(piece.endAngle - piece.startAngle) + 1e-9;
}

TEST_F(OutputGeometryTest, RandomArcsGiveAtMostFivePiecesCoveringWhatIsInside) {
    std::mt19937 random(50);
    std::uniform_real_distribution<double> across(-80, 180), along(-80, 280), radius(0.5, 250);
    // The sweep keeps 0.01 away from a full turn because onPiece takes differences modulo a turn,
    // where a closed circle would look like an empty piece.
    std::uniform_real_distribution<double> angle(0, 2 * PI), sweep(0.01, 2 * PI - 0.01);
    // This is twice the clipping tolerance. Samples closer to an edge could fall on either side
    // and are skipped.
    const double margin = 0.1;
    for (int k = 0; k < 10000; ++k) {
        const double a = angle(random), d = sweep(random);
        const int16_t clockwise = k % 2;
        double b = clockwise ? a - d : a + d;
        b = std::fmod(b + 4 * PI, 2 * PI);
        const Arc arc = circleArc(across(random), along(random), radius(random), a, b, clockwise);
        Arc pieces[PLOT_ARC_PIECES_MAX];
        int16_t moveFirst;
        m().lastOutcode = 0;
        const int32_t n = plot_clipArcToSegment(&arc, pieces, &moveFirst);
        ASSERT_LE(n, PLOT_ARC_PIECES_MAX);
        for (int32_t i = 0; i < n; ++i)
            pieces[i].clockwise = clockwise;
        // Sample the arc: a point well inside lies on a piece, one well outside on none.
        for (int j = 1; j < 200; ++j) {
            // Samples follow the angle from a over the sweep d, since b has been reduced to one
            // turn and may lie on the other side of 0.
            const double t = clockwise ? a - d * j / 200 : a + d * j / 200;
            const double v = arc.centreY + arc.radius * std::sin(t);
            const double u = arc.centreX + arc.radius * std::cos(t);
            const bool in = u > margin && u < 200 - margin && v > margin && v < 100 - margin;
            const bool out = u < -margin || u > 200 + margin || v < -margin || v > 100 + margin;
            if (!in && !out) continue;
            bool covered = false;
            for (int32_t i = 0; i < n; ++i)
                covered = covered || onPiece(pieces[i], t);
            ASSERT_EQ(covered, in) << "arc " << k << " at " << t;
        }
    }
}

TEST_F(OutputGeometryTest, DeviceStepsCarryWhatTheUnitLeaves) {
    record_.resolution = 1;
    output_writers().deviceUnit = 1.0;
    output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
    double d[2];
    const double small[2] = {0, 0.6};
    // Points are absolute, and the step is their distance from devicePos cut to whole units. 0.6
    // gives no step and the position stays 0, so 1.2 is measured from 0 and gives 1. With the
    // position at 0.6 the second step would be lost too.
    EXPECT_EQ(plot_toDeviceDelta(small, d), 0);
    EXPECT_EQ(d[1], 0);
    plot_advanceDevicePos(d);
    const double next[2] = {0, 1.2};
    EXPECT_EQ(plot_toDeviceDelta(next, d), 1);
    EXPECT_EQ(d[1], 1);
    plot_advanceDevicePos(d);

    // Offsets and resolution, backwards too: truncated toward zero.
    record_.resolution = 40;
    // The axes cross over: plotOffsetX is added to the position along, index 1, and plotOffsetY to
    // the one across, index 0.
    record_.plotOffsetX = 2;
    record_.plotOffsetY = 1;
    output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
    const double p[2] = {-1.3, 0.01};
    EXPECT_EQ(plot_toDeviceDelta(p, d), 1);
    EXPECT_EQ(d[0], -12);  // (1 - 1.3) x 40 = -12
    EXPECT_EQ(d[1], 80);   // (2 + 0.01) x 40 = 80.4
    // The position has not been advanced since it was cleared, so these steps are still measured
    // from 0. With a unit of 0.5, 80.4 is cut to 80 and 80.8 to 80.5.
    output_writers().deviceUnit = 0.5;
    EXPECT_EQ(plot_toDeviceDelta(p, d), 1);
    EXPECT_EQ(d[1], 80);
    const double q[2] = {0, 0.02};  // 80.8
    EXPECT_EQ(plot_toDeviceDelta(q, d), 1);
    EXPECT_EQ(d[1], 80.5);
}

TEST_F(OutputGeometryTest, SpoolWritesReachTheFileAndAFullOneIsAnError) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/kal-spoolXXXXXX";
    std::vector<char> templ(path.begin(), path.end());
    templ.push_back('\0');
    PortSettings port;
    port.handle = mkstemp(templ.data());
    ASSERT_GE(port.handle, 0);
    // A length of 0 means a zero-terminated string, so this writes 3 bytes. The next call passes 8
    // because its data contains a zero byte.
    EXPECT_EQ(plot_spoolWrite(&port, "IN;", 0), 3);
    EXPECT_EQ(plot_spoolWrite(&port, "PU0,0;\0x", 8), 8);
    EXPECT_EQ(plot_spoolFlush(), 1);
    close(port.handle);
    std::string bytes(11, '\0');
    int fd = open(templ.data(), O_RDONLY);
    ASSERT_EQ(read(fd, bytes.data(), 12), 11);
    close(fd);
    unlink(templ.data());
    EXPECT_EQ(bytes, std::string("IN;PU0,0;\0x", 11));
    EXPECT_EQ(m().plotState.portError, 0);

    // /dev/full is a Linux device whose writes fail for lack of space, which gives a write error
    // without filling a disk.
    port.handle = open("/dev/full", O_WRONLY);
    ASSERT_GE(port.handle, 0);
    // The full device refuses the bytes when the gathered ones are written out.
    EXPECT_EQ(plot_spoolWrite(&port, "PD;", 0), 3);
    EXPECT_EQ(plot_spoolFlush(), 0);
    EXPECT_EQ(m().plotState.portError, 1);
    close(port.handle);
}

}  // namespace
