// The numeric record language on test device T: the records of the plot start, absolute moves
// and draws, and curve runs as relative steps after the run's smallest radius.
#include "cmdlang/numrec_writers.h"

#include <gtest/gtest.h>

#include "core/spline.h"
#include "writer_fixture.h"

namespace {

using kaltest::expectedStream;

class NumericRecords : public kaltest::WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        loadDevice("CMDLANGUAGE=34\n");
        cmdl_bindWriters(nullptr);
        auto move = output_writers().moveTo;
        auto draw = output_writers().drawTo;
        openPort();
        output_writers().moveTo = move;
        output_writers().drawTo = draw;
        plot().plotState.scale = 1;
        ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    }
    void TearDown() override {
        spline_freeWork();
        numrec_resetModule();
        WriterTest::TearDown();
    }
    // Segment i of the run starts in direction (bx, by) and bends with (cx, cy).
    static void segment(int32_t i, double bx, double by, double cx, double cy) {
        SplineWork& w = spline_module().splineWork;
        w.bx[i] = bx;
        w.by[i] = by;
        w.cx[i] = cx;
        w.cy[i] = cy;
    }
    static void run(int32_t first, int32_t last) {
        spline_module().splineRunFirst = first;
        spline_module().splineRunLast = last;
    }
    static void at(double across, double along, void (*writer)(Document*, const double[2])) {
        const double p[2] = {across, along};
        writer(nullptr, p);
    }
};

TEST_F(NumericRecords, ThePlotStartSendsSpeedAndWaitsInTensOfMilliseconds) {
    settings().rint[0] = 100;  // mm/s
    settings().rint[1] = 15;   // ms before up
    settings().rint[2] = 250;  // ms after down
    EXPECT_EQ(output_writers().begin(nullptr), 1);
    EXPECT_EQ(received(), expectedStream("numrec-begin"));
}

TEST_F(NumericRecords, CurveRunsGoAsStepsAfterTheirSmallestRadius) {
    at(1, 2, output_writers().moveTo);
    at(2, 3, output_writers().drawTo);
    // Radii 0.5 / 0.05 = 10 mm in segment 3 and 1 in segment 2, which is the run's first and
    // not examined; segment 5 is the last index and not examined either.
    run(2, 5);
    segment(2, 1, 0, 0, 0.5);
    segment(3, 1, 0, 0, 0.05);
    segment(4, 0, 2, 0, 0);
    segment(5, 1, 0, 0, 5);
    ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_CURVE_BEGIN), 1);
    at(2.5, 3.5, output_writers().drawTo);
    at(2.5, 3.5, output_writers().drawTo);  // no step: nothing
    ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_CURVE_END), 1);
    at(2.5, 4, output_writers().drawTo);
    EXPECT_EQ(received(), expectedStream("numrec-moves-and-a-curve-run"));
}

TEST_F(NumericRecords, AStraightRunTellsTheLargestRadius) {
    output_writerState().devicePos[0] = 80;
    output_writerState().devicePos[1] = 120;
    run(2, 6);
    for (int32_t i = 2; i <= 6; ++i)
        segment(i, 3, 4, 1.5, 2);  // the bend along the direction: no curvature
    ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_CURVE_BEGIN), 1);
    ASSERT_EQ(output_writers().jobHook(nullptr, CMDL_HOOK_CURVE_END), 1);
    EXPECT_EQ(received(), expectedStream("numrec-straight-run"));
}

}  // namespace
