#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/core_services.h"
#include "core/spline.h"

namespace {

constexpr double kTol = 1e-9;

class SplineTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1); }
    void TearDown() override {
        spline_freeWork();
        core_installServices(nullptr);
        EXPECT_EQ(spline_module().refCount, 0);
        EXPECT_EQ(spline_workReady(), 0);
    }

    static SplineWork& work() { return spline_module().splineWork; }

    // Puts the knots from index 2 on; the index of the last one.
    static int32_t place(const std::vector<std::pair<double, double>>& knots) {
        int32_t i = SPLINE_FIRST_KNOT;
        for (auto [x, y] : knots) {
            work().knotX[i] = x;
            work().knotY[i] = y;
            ++i;
        }
        return i - 1;
    }
    static std::pair<double, double> at(int32_t k, double t) {
        const SplineWork& w = work();
        return {w.knotX[k] + t * (w.bx[k] + t * (w.cx[k] + t * w.dx[k])),
                w.knotY[k] + t * (w.by[k] + t * (w.cy[k] + t * w.dy[k]))};
    }
    static std::pair<double, double> slope(int32_t k, double t) {
        const SplineWork& w = work();
        return {w.bx[k] + t * (2 * w.cx[k] + 3 * t * w.dx[k]),
                w.by[k] + t * (2 * w.cy[k] + 3 * t * w.dy[k])};
    }
};

TEST_F(SplineTest, CollinearKnotsGiveStraightSegments) {
    int32_t last = place({{0, 0}, {1, 0}, {2, 0}});
    ASSERT_EQ(spline_solve(2, last, 0), last);
    for (int32_t k = 2; k < last; ++k) {
        EXPECT_NEAR(work().chord[k], 1.0, kTol);
        EXPECT_NEAR(work().bx[k], 1.0, kTol);
        EXPECT_NEAR(work().by[k], 0.0, kTol);
    }
    for (int32_t k = 2; k <= last; ++k) {
        EXPECT_NEAR(work().cx[k], 0.0, kTol);
        EXPECT_NEAR(work().cy[k], 0.0, kTol);
    }
    auto [x, y] = at(2, 0.5);
    EXPECT_NEAR(x, 0.5, kTol);
    EXPECT_NEAR(y, 0.0, kTol);
}

TEST_F(SplineTest, RepeatedKnotIsRemoved) {
    int32_t last = place({{0, 0}, {1, 1}, {1, 1}, {2, 0}});
    ASSERT_EQ(spline_solve(2, last, 0), last - 1);
    EXPECT_EQ(work().knotX[4], 2.0);
    EXPECT_EQ(work().knotY[4], 0.0);
    EXPECT_NEAR(work().chord[2], std::sqrt(2.0), kTol);
    EXPECT_NEAR(work().chord[3], std::sqrt(2.0), kTol);
}

TEST_F(SplineTest, RepeatedLastKnotsAndAllEqualKnots) {
    int32_t last = place({{0, 0}, {3, 4}, {3, 4}, {3, 4}});
    EXPECT_EQ(spline_solve(2, last, 0), 3);
    EXPECT_NEAR(work().chord[2], 5.0, kTol);
    // One segment left: a straight line.
    EXPECT_NEAR(work().bx[2], 0.6, kTol);
    EXPECT_NEAR(work().by[2], 0.8, kTol);

    last = place({{7, 7}, {7, 7}, {7, 7}});
    EXPECT_EQ(spline_solve(2, last, 0), 2);  // nothing to walk
}

// Every segment starts and ends at its knots; the second-order coefficients are those of the
// system's own elimination (worked out separately), which outlines are drawn with everywhere.
TEST_F(SplineTest, OpenRunPassesThroughItsKnots) {
    std::vector<std::pair<double, double>> knots = {{0, 0},   {10, 5},  {20, -3},
                                                    {25, 10}, {40, 12}, {42, 0}};
    int32_t last = place(knots);
    ASSERT_EQ(spline_solve(2, last, 0), last);
    for (int32_t k = 2; k < last; ++k) {
        auto [x, y] = at(k, work().chord[k]);
        EXPECT_NEAR(x, knots[size_t(k - 1)].first, 1e-9) << k;
        EXPECT_NEAR(y, knots[size_t(k - 1)].second, 1e-9) << k;
    }
    const double cx[] = {
        0, 0.004910002028103717, -0.04499549894058247, 0.06630402207475163, -0.06967931893937943,
        0};
    const double cy[] = {
        0, -0.10406358734721502, 0.13872407213875604, -0.06723321403929192, -0.04676657004968269,
        0};
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_NEAR(work().cx[k + 2], cx[k], 1e-12) << k;
        EXPECT_NEAR(work().cy[k + 2], cy[k], 1e-12) << k;
    }
    // The first inner knot is passed without a kink.
    auto [ex, ey] = slope(2, work().chord[2]);
    EXPECT_NEAR(ex, work().bx[3], 1e-12);
    EXPECT_NEAR(ey, work().by[3], 1e-12);
}

TEST_F(SplineTest, ClosedRunWrapsAroundItsClosure) {
    // A square run that repeats its first knot.
    int32_t last = place({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    ASSERT_EQ(spline_solve(2, last, 1), last);
    // the two knots before and after the run are the other end's
    EXPECT_EQ(work().knotX[1], 0.0);
    EXPECT_EQ(work().knotY[1], 10.0);
    EXPECT_EQ(work().knotX[0], 10.0);
    EXPECT_EQ(work().knotY[0], 10.0);
    EXPECT_EQ(work().knotX[7], 10.0);
    EXPECT_EQ(work().knotY[7], 0.0);
    EXPECT_EQ(work().knotX[8], 10.0);
    EXPECT_EQ(work().knotY[8], 10.0);
    for (int32_t k = 2; k < last; ++k) {
        auto [x, y] = at(k, work().chord[k]);
        EXPECT_NEAR(x, work().knotX[k + 1], 1e-9);
        EXPECT_NEAR(y, work().knotY[k + 1], 1e-9);
    }
    // Unlike an open run the curve leaves the first knot already bending; it bulges outwards
    // between the corners, also on the side that comes back to the closure.
    EXPECT_NE(work().cx[2], 0.0);
    EXPECT_LT(at(2, 5).second, 0.0);
    EXPECT_LT(at(last - 1, 5).first, 0.0);
    EXPECT_GT(slope(last - 1, work().chord[last - 1]).first, 0.0);
}

TEST_F(SplineTest, RunsBeyondTheArraysAreShortenedToThem) {
    spline_freeWork();
    ASSERT_EQ(spline_allocWork(12), 1);
    for (int32_t i = 2; i < 12; ++i) {
        work().knotX[i] = i;
        work().knotY[i] = (i % 2) * 3;
    }
    // a closed run without room for its wrap is solved open, a run past the end is cut
    EXPECT_EQ(spline_solve(2, 10, 1), 10);
    EXPECT_EQ(spline_solve(2, 50, 0), 11);
    EXPECT_EQ(spline_solve(2, 9, 1), 9);
}

TEST_F(SplineTest, StepLengthOnAStraightSegmentIsAQuarterChordAtLeastATenth) {
    int32_t last = place({{0, 0}, {1, 0}, {2, 0}, {2.2, 0}});
    ASSERT_EQ(spline_solve(2, last, 0), last);
    EXPECT_NEAR(spline_stepLength(2, 2), 0.25, kTol);
    EXPECT_NEAR(spline_stepLength(3, 2), 0.25, kTol);
    EXPECT_NEAR(spline_stepLength(4, 2), 0.1, kTol);  // a quarter of 0.2 is below the least step
}

TEST_F(SplineTest, StepLengthFollowsCurvatureScaleAndPlottingStep) {
    static double scale = 1, step = 1;
    CoreServices services = core_services();
    services.outputScale = [] { return scale; };
    services.plotStep = [] { return step; };
    ASSERT_EQ(core_installServices(&services), 0);
    int32_t last = place({{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}});
    ASSERT_EQ(spline_solve(2, last, 0), last);
    double base = spline_stepLength(2, 2);
    ASSERT_GT(base, 0.1);
    step = 2;
    EXPECT_NEAR(spline_stepLength(2, 2), 2 * base, 1e-9);
    step = 1;
    scale = 4;  // the step grows with the square root of the output scale
    EXPECT_NEAR(spline_stepLength(2, 2), 2 * base, 1e-9);
    scale = 1;
    // the curve step factor scales the step; a factor left at 1.0 changes nothing
    EXPECT_EQ(spline_module().curveStepFactor, 1.0);
    spline_module().curveStepFactor = 0.48;
    EXPECT_NEAR(spline_stepLength(2, 2), 0.48 * base, 1e-9);
    spline_module().curveStepFactor = 1.0;
    // a later segment takes the smaller of its own step and the one before
    double first = spline_stepLength(2, 2);
    double second = spline_stepLength(3, 2);
    EXPECT_LE(second, first);
}

TEST_F(SplineTest, WorkArraysAreCountedAndFreedByTheLastRelease) {
    EXPECT_EQ(work().entries, SPLINE_WORK_ENTRIES);
    EXPECT_EQ(spline_allocWork(50), 1);  // counted only: the arrays keep their size
    EXPECT_EQ(work().entries, SPLINE_WORK_ENTRIES);
    spline_freeWork();
    EXPECT_EQ(spline_workReady(), 1);
    spline_freeWork();
    EXPECT_EQ(spline_workReady(), 0);
    EXPECT_EQ(spline_module().refCount, 0);
    // The last release takes the run state with it.
    EXPECT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    spline_module().splineSegmentCount = 7;
    spline_module().splineRunLast = 9;
    spline_freeWork();
    EXPECT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    EXPECT_EQ(spline_module().splineSegmentCount, 0);
    EXPECT_EQ(spline_module().splineRunLast, 0);
    spline_freeWork();
    // A refused allocation keeps the count raised until the caller releases it.
    EXPECT_EQ(spline_allocWork(0), 0);
    EXPECT_EQ(spline_module().refCount, 1);
    spline_freeWork();
    EXPECT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
}

}  // namespace
