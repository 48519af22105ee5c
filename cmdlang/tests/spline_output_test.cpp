/*
 * Checks that the spline step length follows the running job once the job link is installed: it is
 * measured without the link, then with a scale and a plot step set, then with the plot state gone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cmdlang/output_writers.h"
#include "cmdlang/spline_output.h"
#include "core/spline.h"
#include "output/plot_state.h"

namespace {

class SplineOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(plot_initModule(), 1);
        ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
        outputWriters = OutputWriters{};
        plotStep = 1;
    }
    void TearDown() override {
        // The link goes first, because it reads the plot state that is cleaned up below.
        spline_setJobLink(nullptr);
        spline_freeWork();
        plot_cleanupModule();
        outputWriters = OutputWriters{};
    }
    static int32_t place(std::initializer_list<std::pair<double, double>> knots) {
        int32_t i = SPLINE_FIRST_KNOT;
        for (auto [x, y] : knots) {
            splineWork.knotX[i] = x;
            splineWork.knotY[i] = y;
            ++i;
        }
        // The index of the last knot placed, which spline_solve takes as its end.
        return i - 1;
    }
};

TEST_F(SplineOutputTest, StepLengthReadsTheRunningJob) {
    int32_t last = place({{0, 0}, {10, 10}, {20, 0}, {30, 10}});
    ASSERT_EQ(spline_solve(2, last, 0), last);
    double plain = spline_stepLength(2, 2);
    spline_installJobLink();
    plotState->scale = 4;
    plotStep = 3;
    // Scale 4 enters as a factor of 2, its square root, and plotStep 3 in full.
    EXPECT_NEAR(spline_stepLength(2, 2), plain * 2 * 3, 1e-9);
    // without a plot state the scale is 1
    plot_cleanupModule();
    EXPECT_NEAR(spline_stepLength(2, 2), plain * 3, 1e-9);
    ASSERT_EQ(plot_initModule(), 1);
}

}  // namespace
