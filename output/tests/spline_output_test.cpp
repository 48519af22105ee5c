#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/spline.h"
#include "document/document.h"
#include "document/spline_draw.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/spline_output.h"
#include "program_services.h"

namespace {

// What the slots and writers were handed, in order.
struct Seen {
    std::vector<ContourPoint> lines;
    std::vector<Arc> arcs;
    std::vector<int32_t> phases;
    std::vector<int16_t> lastStepAtArc;
    int32_t nativeFirst = -1, nativeEnd = -1;
    int16_t nativeClosed = -1;
};
Seen seen;

class SplineOutputTest : public ::testing::Test {
  protected:
    kaltest::ProgramServices services;
    void SetUp() override {
        ASSERT_EQ(plot_initModule(), 1);
        ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
        output_resetModule();
        plot_module().plotStep = 1;
        seen = Seen{};
        doc = std::make_unique<Document>();
        ASSERT_EQ(doc_initRecord(doc.get(), 0), 0);
        doc->drawSlots.lineTo = [](Document*, const ContourPoint* p) { seen.lines.push_back(*p); };
        output_writers().arcTo = [](Document*, const Arc* arc) {
            seen.arcs.push_back(*arc);
            seen.lastStepAtArc.push_back(plot_state()->curveRunLastStep);
        };
        output_writers().jobHook = [](Document*, int32_t phase) -> int16_t {
            seen.phases.push_back(phase);
            return 1;
        };
    }
    void TearDown() override {
        spline_freeWork();
        plot_cleanupModule();
        dev_resetModule();
        output_resetModule();
    }
    static SplineWork& work() { return spline_module().splineWork; }
    static int32_t place(std::initializer_list<std::pair<double, double>> knots) {
        int32_t i = SPLINE_FIRST_KNOT;
        for (auto [x, y] : knots) {
            work().knotX[i] = x;
            work().knotY[i] = y;
            ++i;
        }
        return i - 1;
    }
    std::unique_ptr<Document> doc;
};

TEST_F(SplineOutputTest, StepLengthReadsTheRunningJob) {
    int32_t last = place({{0, 0}, {10, 10}, {20, 0}, {30, 10}});
    ASSERT_EQ(spline_solve(2, last, 0), last);
    plot_state()->scale = 1;
    plot_module().plotStep = 1;
    double plain = spline_stepLength(2, 2);
    plot_state()->scale = 4;
    plot_module().plotStep = 3;
    EXPECT_NEAR(spline_stepLength(2, 2), plain * 2 * 3, 1e-9);
    // without the plot module no job runs: the steps are those of no job
    plot_cleanupModule();
    EXPECT_NEAR(spline_stepLength(2, 2), plain, 1e-9);
    ASSERT_EQ(plot_initModule(), 1);
}

// Drawing for output through the installed link reaches the plot state and the job hook.
TEST_F(SplineOutputTest, LineStepsReachThePlotStateAndTheJobHook) {
    doc->mode = DOC_MODE_OUTPUT_COPY;
    plot_state()->scale = 2;
    plot_module().plotStep = 0.25;
    static std::vector<int16_t> flags;
    flags.clear();
    doc->drawSlots.lineTo = [](Document*, const ContourPoint*) {
        flags.push_back(
            int16_t(plot_state()->curveRunActive * 10 + plot_state()->curveRunLastStep));
    };
    int32_t last = place({{0, 0}, {4, 0}, {8, 0}});
    spline_emitToDevice(doc.get(), 2, last, 0, 1);
    EXPECT_EQ(seen.phases, (std::vector<int32_t>{CMDL_HOOK_CURVE_BEGIN, CMDL_HOOK_CURVE_END}));
    EXPECT_EQ(spline_module().splineOutputStep, 0.5);
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags.back(), 11);
    EXPECT_EQ(flags.front(), 10);
    EXPECT_EQ(plot_state()->curveRunActive, 0);
    EXPECT_EQ(plot_state()->curveRunLastStep, 0);
}

TEST_F(SplineOutputTest, ArcsThroughTheArcWriter) {
    doc->mode = DOC_MODE_OUTPUT_COPY;
    int32_t last = place({{0, 0}, {10, 10}, {20, 0}});
    spline_emitAsArcs(doc.get(), 2, last, 0, 1);
    ASSERT_EQ(seen.arcs.size(), 4u);
    EXPECT_TRUE(seen.lines.empty());
    // the arcs chain from knot to knot, two per segment
    EXPECT_NEAR(seen.arcs[0].startX, 0, 1e-9);
    EXPECT_NEAR(seen.arcs[1].endX, 10, 1e-9);
    EXPECT_NEAR(seen.arcs[1].endY, 10, 1e-9);
    EXPECT_NEAR(seen.arcs[3].endX, 20, 1e-9);
    for (size_t a = 1; a < 4; ++a) {
        EXPECT_NEAR(seen.arcs[a].startX, seen.arcs[a - 1].endX, 1e-9);
        EXPECT_NEAR(seen.arcs[a].startY, seen.arcs[a - 1].endY, 1e-9);
    }
    // the middle point of each arc is on its circle
    const SplineWork& w = work();
    double t = w.chord[2] / 4;
    double mx = w.knotX[2] + t * (w.bx[2] + t * (w.cx[2] + t * w.dx[2]));
    double my = w.knotY[2] + t * (w.by[2] + t * (w.cy[2] + t * w.dy[2]));
    EXPECT_NEAR(std::hypot(mx - seen.arcs[0].centreX, my - seen.arcs[0].centreY),
                seen.arcs[0].radius, 1e-6);
    EXPECT_EQ(seen.lastStepAtArc, (std::vector<int16_t>{0, 0, 0, 1}));
    EXPECT_EQ(seen.phases, (std::vector<int32_t>{CMDL_HOOK_CURVE_BEGIN, CMDL_HOOK_CURVE_END}));
    EXPECT_EQ(plot_state()->curveRunLastStep, 0);
}

TEST_F(SplineOutputTest, ArcsFallBackToLines) {
    // The job is told only when the document is an output copy and nothing else.
    doc->mode = DOC_MODE_EDIT | DOC_MODE_OUTPUT_COPY;
    // collinear points give no arc: a line to each arc's end
    int32_t last = place({{0, 0}, {8, 0}, {16, 0}});
    spline_emitAsArcs(doc.get(), 2, last, 0, 1);
    EXPECT_TRUE(seen.arcs.empty());
    ASSERT_EQ(seen.lines.size(), 4u);
    EXPECT_NEAR(seen.lines[0].x, 4, 1e-9);
    EXPECT_NEAR(seen.lines[3].x, 16, 1e-9);
    EXPECT_TRUE(seen.phases.empty());

    // segments shorter than output scale x plotting step are lines to their end knot
    seen = Seen{};
    plot_module().plotStep = 20;
    last = place({{0, 0}, {10, 10}, {20, 0}});
    spline_emitAsArcs(doc.get(), 2, last, 0, 1);
    EXPECT_TRUE(seen.arcs.empty());
    ASSERT_EQ(seen.lines.size(), 2u);
    EXPECT_EQ(seen.lines[0].x, 10.0);
    EXPECT_EQ(seen.lines[1].x, 20.0);

    // without an arc writer the arc's points are joined
    seen = Seen{};
    plot_module().plotStep = 1;
    output_writers().arcTo = nullptr;
    last = place({{0, 0}, {10, 10}, {20, 0}});
    spline_emitAsArcs(doc.get(), 2, last, 0, 1);
    EXPECT_EQ(seen.lines.size(), 8u);
    EXPECT_EQ(seen.lines.back().x, 20.0);
}

TEST_F(SplineOutputTest, DeviceUnitsFollowTheJobPlacement) {
    DeviceRecord device;
    device.resolution = 40;
    dev_module().deviceRecord = &device;
    output_writers().curveNative = [](Document*, int32_t first, int32_t last, int16_t closed) {
        seen.nativeFirst = first;
        seen.nativeEnd = last;
        seen.nativeClosed = closed;
    };
    PlotModule& m = plot_module();
    m.segRect = Box{100, 10, 5, 110};
    m.segOffsetAlong = 3;
    m.segOffsetAcross = 2;
    m.copyOffsetAlong = 1;
    m.copyOffsetAcross = 4;
    m.plotState.jobLength = 50;
    m.plotState.naturalLength = 120;
    m.plotState.scale = 2;
    struct Case {
        const char* what;
        int16_t mirror, rotate;
        uint32_t flags;
        double along, across;  // of the job point (x 12, y 7) in the device window, mm
    };
    // device window: (along - 10 + 3, across - 5 + 2) with along = x + 1, across = y + 4
    const Case cases[] = {
        {"plain", 0, 0, 0, 12 + 1 - 7, 7 + 4 - 3},
        {"mirrored against the job length", 1, 0, 0, 50 - 12 + 1 - 7, 7 + 4 - 3},
        // turning the job by 90 degrees mirrors it unless the mirror option undoes that
        {"rotated", 0, 1, 0, 7 + 1 - 7, 50 - 12 + 4 - 3},
        {"rotated and mirrored: no mirror", 1, 1, 0, 7 + 1 - 7, 12 + 4 - 3},
        {"rotated, document coordinates", 0, 1, 0x10, 3.5 + 1 - 7, (120 - 12) / 2.0 + 4 - 3},
        {"document coordinates", 0, 0, 0x10, 6 + 1 - 7, 3.5 + 4 - 3},
        {"document coordinates mirrored", 1, 0, 0x10, (120 - 12) / 2.0 + 1 - 7, 3.5 + 4 - 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.optMirror = c.mirror;
        m.optRotate = c.rotate;
        m.plotState.flags = c.flags;
        int32_t last = place({{0, 0}, {12, 7}, {12, 7}, {30, 0}});
        spline_emitDeviceUnits(doc.get(), 2, last, 0, 1);
        EXPECT_EQ(seen.nativeFirst, 2);
        EXPECT_EQ(seen.nativeEnd, last - 1);  // the repeated knot went in the solve
        EXPECT_EQ(seen.nativeClosed, 0);
        EXPECT_NEAR(work().knotX[3], c.along * 40, 1e-9);
        EXPECT_NEAR(work().knotY[3], c.across * 40, 1e-9);
        // solved in device units
        EXPECT_NEAR(
            work().chord[2],
            std::hypot(work().knotX[3] - work().knotX[2], work().knotY[3] - work().knotY[2]), 1e-9);
    }

    // A run of two knots is a line to its last knot, left in millimetres.
    seen = Seen{};
    int32_t last = place({{0, 0}, {12, 7}});
    spline_emitDeviceUnits(doc.get(), 2, last, 1, 1);
    EXPECT_EQ(seen.nativeFirst, -1);
    ASSERT_EQ(seen.lines.size(), 1u);
    EXPECT_EQ(seen.lines[0].x, 12.0);

    // Without a native curve writer the knots go out as line points.
    output_writers().curveNative = nullptr;
    seen = Seen{};
    last = place({{0, 0}, {12, 7}, {30, 0}});
    spline_emitDeviceUnits(doc.get(), 2, last, 0, 1);
    ASSERT_EQ(seen.lines.size(), 2u);
    EXPECT_EQ(seen.lines[1].x, 30.0);
}

// The curvature emitter: pairs of steps along a bent run become arcs that stay on the curve and
// chain from knot to knot; a straight run stays lines; a smaller step factor cuts finer.
TEST_F(SplineOutputTest, CurvatureStepsBecomeArcsOnBentRunsAndLinesOnStraightOnes) {
    plot_state()->scale = 1;
    auto run = [&](double factor) {
        seen = Seen{};
        spline_module().curveStepFactor = factor;
        // knots on a circle of radius 20 about the origin, a quarter turn
        int32_t last = place({{20, 0}, {14.1421356, 14.1421356}, {0, 20}});
        spline_emitByCurvature(doc.get(), 2, last, 0, 1);
        spline_module().curveStepFactor = 1.0;
    };
    run(1.0);
    ASSERT_FALSE(seen.arcs.empty());
    EXPECT_TRUE(seen.lines.empty());
    EXPECT_NEAR(seen.arcs.front().startX, 20, 1e-9);
    EXPECT_NEAR(seen.arcs.back().endX, 0, 1e-9);
    EXPECT_NEAR(seen.arcs.back().endY, 20, 1e-9);
    for (size_t a = 0; a < seen.arcs.size(); ++a) {
        const Arc& arc = seen.arcs[a];
        EXPECT_EQ(arc.clockwise, 0);  // counter-clockwise, as the knots turn
        EXPECT_NEAR(std::hypot(arc.endX, arc.endY), 20, 1.0);  // along the curve
        if (a > 0) {
            EXPECT_NEAR(arc.startX, seen.arcs[a - 1].endX, 1e-9);
        }
    }
    const size_t coarse = seen.arcs.size();
    run(0.48);
    EXPECT_GT(seen.arcs.size(), coarse);
    EXPECT_EQ(seen.phases, std::vector<int32_t>{});  // the export's emitter tells no job

    seen = Seen{};
    int32_t last = place({{0, 0}, {8, 0}, {16, 0}});
    spline_emitByCurvature(doc.get(), 2, last, 0, 1);
    EXPECT_TRUE(seen.arcs.empty());
    ASSERT_FALSE(seen.lines.empty());
    EXPECT_NEAR(seen.lines.back().x, 16, 1e-9);
    // without an arc writer the pieces are straight steps
    seen = Seen{};
    output_writers().arcTo = nullptr;
    last = place({{20, 0}, {14.1421356, 14.1421356}, {0, 20}});
    spline_emitByCurvature(doc.get(), 2, last, 0, 1);
    EXPECT_TRUE(seen.arcs.empty());
    ASSERT_FALSE(seen.lines.empty());
    EXPECT_NEAR(seen.lines.back().y, 20, 1e-9);
}

}  // namespace
