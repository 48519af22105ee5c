#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "contour_points.h"
#include "core/flatten.h"
#include "core/spline.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;
constexpr double kTol = 1e-9;

using P = ContourPoint;

class FlattenTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(contour_initModule(), 0); }
    void TearDown() override {
        EXPECT_EQ(spline_module().refCount, 0);  // every call released the work arrays
        EXPECT_EQ(contour_cleanupModule(), 0);
    }

    static Contour* make(const std::vector<P>& points) { return kaltest::makeContour(points); }
    static std::vector<P> points(const Contour* c) { return kaltest::contourPoints(c); }
    static std::vector<int32_t> codes(const Contour* c) {
        std::vector<int32_t> out;
        for (const P& p : points(c))
            out.push_back(p.code);
        return out;
    }
    static int32_t liveContours() { return list_query(contour_getPool()->contours, LIST_Q_COUNT); }
    static FlattenRequest request(uint32_t flags, Contour* source) {
        FlattenRequest rq{};
        rq.flags = flags;
        rq.source = source;
        rq.splineCode = PT_LINE;
        rq.arcCode = PT_LINE;
        rq.circleCode = PT_LINE;
        return rq;
    }
    static void expectPoint(const P& p, int32_t code, double x, double y, double tol = kTol) {
        EXPECT_EQ(p.code, code);
        EXPECT_NEAR(p.x, x, tol);
        EXPECT_NEAR(p.y, y, tol);
    }
};

TEST_F(FlattenTest, HalfCircleWithFixedArcSteps) {
    Contour* src = make({{PT_START, 0, 0}, {PT_ARC, 5, 5}, {PT_LINE, 10, 0}});
    FlattenRequest rq = request(FLAT_ARCS | FLAT_ARC_FIXED, src);
    rq.arcSteps = 24;
    rq.arcCode = 6;
    Contour* out = contour_flatten(&rq);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(rq.result, out);
    EXPECT_EQ(rq.source, src);
    std::vector<P> pts = points(out);
    // start, 12 points from 178.5 degrees down by 15, one 1.36 degrees before the end, the end
    ASSERT_EQ(pts.size(), 15u);
    expectPoint(pts[0], PT_START, 0, 0);
    for (int k = 0; k < 12; ++k) {
        double a = (178.5 - 15 * k) * kDeg;
        expectPoint(pts[size_t(1 + k)], 6, 5 + 5 * std::cos(a), 5 * std::sin(a), 1e-7);
    }
    double a = 0.0909 * 15 * kDeg;
    expectPoint(pts[13], 6, 5 + 5 * std::cos(a), 5 * std::sin(a), 1e-7);
    expectPoint(pts[14], PT_LINE, 10, 0);
}

TEST_F(FlattenTest, ArcsByToleranceRadiusLimitsAndDegenerateArcs) {
    struct Case {
        const char* what;
        uint32_t flags;
        double below, above;
        std::vector<P> source;
        size_t count;  // points of the result
    };
    const std::vector<P> halfCircle = {{PT_START, 0, 0}, {PT_ARC, 5, 5}, {PT_LINE, 10, 0}};
    const std::vector<P> bigHalf = {{PT_START, -100, 0}, {PT_ARC, 0, 100}, {PT_LINE, 100, 0}};
    const Case cases[] = {
        // radius 5 is not below 2: the arc stays as it is
        {"kept inside the limits", FLAT_RADIUS_LIMITS, 2, 0, halfCircle, 3},
        {"flattened below the limit", FLAT_RADIUS_LIMITS, 6, 0, halfCircle, 15},
        {"flattened above the limit", FLAT_RADIUS_LIMITS, 0, 4, halfCircle, 15},
        // r 100, tolerance 1: 62 steps per turn, 31 on the half, the point before the end, the end
        {"step from the tolerance", 0, 0, 0, bigHalf, 1 + 31 + 1 + 1},
        {"three points on a line keep only the end",
         0,
         0,
         0,
         {{PT_START, 0, 0}, {PT_ARC, 5, 0}, {PT_LINE, 10, 0}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t fixed = c.below + c.above > 0 ? uint32_t(FLAT_ARC_FIXED) : 0u;
        FlattenRequest rq = request(FLAT_ARCS | c.flags | fixed, make(c.source));
        rq.radiusBelow = c.below;
        rq.radiusAbove = c.above;
        rq.arcTolerance = 1;
        Contour* out = contour_flatten(&rq);
        ASSERT_NE(out, nullptr);
        std::vector<P> pts = points(out);
        EXPECT_EQ(pts.size(), c.count);
        EXPECT_EQ(pts.back().x, c.source.back().x);
        if (c.count == 3) {
            EXPECT_EQ(pts[1].code, PT_ARC);
        }
    }
}

TEST_F(FlattenTest, FlatArcStepFromRadiusAndTolerance) {
    EXPECT_NEAR(2 * kPi / flat_arcStep(100, 1), 62, 1e-9);
    EXPECT_NEAR(2 * kPi / flat_arcStep(1e-6, 1), 2, 1e-9);  // at least 2 steps per turn
    EXPECT_NEAR(2 * kPi / flat_arcStep(0, 1), 2, 1e-9);
    EXPECT_NEAR(2 * kPi / flat_arcStep(1e9, 1), 10000, 1e-9);  // at most 10000, also without
    EXPECT_NEAR(2 * kPi / flat_arcStep(100, 0), 10000, 1e-9);  // a tolerance
}

TEST_F(FlattenTest, CircleWithFixedStepsClosesAtItsStart) {
    // centre (0,0), radius |N.x| = 10, N.y < 0: counter-clockwise
    Contour* src = make({{PT_START, 10, 0}, {PT_CIRCLE, 0, 0}, {2, 10, -1}, {PT_LINE, 10, 0}});
    FlattenRequest rq = request(FLAT_CIRCLES | FLAT_CIRCLE_FIXED, src);
    rq.circleSteps = 16;
    rq.circleCode = 5;
    std::vector<P> pts = points(contour_flatten(&rq));
    ASSERT_EQ(pts.size(), 17u);
    expectPoint(pts[0], PT_START, 10, 0);
    for (int k = 1; k <= 15; ++k)
        expectPoint(pts[size_t(k)], 5, 10 * std::cos(k * 22.5 * kDeg),
                    10 * std::sin(k * 22.5 * kDeg), 1e-9);
    expectPoint(pts[16], PT_LINE, 10, 0);

    // clockwise by tolerance: r 10, tolerance 0.5 -> 2 pi / step = 39, so 40 steps
    Contour* cw = make({{PT_START, 10, 0}, {PT_CIRCLE, 0, 0}, {2, 10, 1}, {PT_LINE, 10, 0}});
    rq = request(FLAT_CIRCLES, cw);
    rq.circleTolerance = 0.5;
    pts = points(contour_flatten(&rq));
    ASSERT_EQ(pts.size(), 41u);
    EXPECT_NEAR(std::atan2(pts[1].y, pts[1].x), -2 * kPi / 40, 1e-9);
}

// By tolerance a circle takes one step more per turn than an arc of its radius, also for the
// counts m where 2 pi / (2 pi / m) falls short of m in floating point.
TEST_F(FlattenTest, CircleByToleranceTakesOneStepMoreThanAnArc) {
    for (int32_t m : {25, 41, 50, 63, 100}) {
        SCOPED_TRACE(m);
        const double r = std::pow((m + 0.5) / (2 * kPi), 2);  // 2 pi sqrt(r) = m + 0.5
        ASSERT_NEAR(2 * kPi / flat_arcStep(r, 1), m, 1e-9);
        FlattenRequest rq = request(
            FLAT_CIRCLES, make({{PT_START, r, 0}, {PT_CIRCLE, 0, 0}, {2, r, -1}, {PT_LINE, r, 0}}));
        rq.circleTolerance = 1;
        rq.circleCode = 5;
        std::vector<P> pts = points(contour_flatten(&rq));
        // the start, m points on the circle, the start again
        if (pts.size() != size_t(m) + 2) {
            ADD_FAILURE() << pts.size() << " points";
            continue;
        }
        EXPECT_NEAR(std::atan2(pts[1].y, pts[1].x), 2 * kPi / (m + 1), 1e-9);
        EXPECT_EQ(pts[size_t(m)].code, 5);
        expectPoint(pts.back(), PT_LINE, r, 0);
    }
}

// Elements that are not flattened are copied once: the point before them (already in the result)
// is not repeated, so a loop start in front of them does not start a second loop.
TEST_F(FlattenTest, ElementsNotSelectedAreCopiedAsTheyStand) {
    const std::vector<P> sources[] = {
        {{PT_START, 0, 0}, {PT_ARC, 5, 5}, {PT_BREAK, 10, 0}, {PT_LINE, 20, 0}},
        {{PT_START, 10, 0}, {PT_CIRCLE, 0, 0}, {2, 10, 1}, {PT_LINE, 10, 0}},
        {{PT_START, 0, 0}, {9, 1, 1}, {8, 2, 1}, {PT_LINE, 3, 0}},
        {{PT_START, 0, 0},
         {PT_SPLINE, 5, 5},
         {PT_SPLINE, 10, 0},
         {PT_BREAK, 5, -5},
         {PT_LINE, 0, 0}},
    };
    for (const auto& s : sources) {
        FlattenRequest rq = request(0, make(s));
        std::vector<P> pts = points(contour_flatten(&rq));
        ASSERT_EQ(pts.size(), s.size());
        for (size_t i = 0; i < s.size(); ++i)
            expectPoint(pts[i], s[i].code, s[i].x, s[i].y);
    }
    // code-9 elements as lines
    Contour* src = make({{PT_START, 0, 0}, {9, 1, 1}, {8, 2, 1}, {PT_LINE, 3, 0}});
    FlattenRequest rq = request(FLAT_POINTS9_AS_LINES, src);
    EXPECT_EQ(codes(contour_flatten(&rq)), (std::vector<int32_t>{1, 2, 2, 2}));
}

TEST_F(FlattenTest, LinesOnly) {
    Contour* src = make({{PT_START, 0, 0}, {PT_LINE, 1, 0}, {PT_LINE, 1, 1}, {6, 0, 0}});
    // Consumed, with nothing to flatten: the source itself, not destroyed.
    FlattenRequest rq = request(FLAT_CONSUME | FLAT_ARCS | FLAT_SPLINES | FLAT_CIRCLES, src);
    int32_t before = liveContours();
    EXPECT_EQ(contour_flatten(&rq), src);
    EXPECT_EQ(rq.result, src);
    EXPECT_EQ(rq.source, src);
    EXPECT_EQ(liveContours(), before);
    // Not consumed: a copy that ends with a line point.
    rq = request(FLAT_ARCS, src);
    Contour* out = contour_flatten(&rq);
    ASSERT_NE(out, src);
    EXPECT_EQ(codes(out), (std::vector<int32_t>{1, 2, 2, 2}));
}

TEST_F(FlattenTest, ConsumeDestroysTheSource) {
    Contour* src = make({{PT_START, 0, 0}, {PT_ARC, 5, 5}, {PT_LINE, 10, 0}});
    FlattenRequest rq = request(FLAT_CONSUME | FLAT_ARCS | FLAT_ARC_FIXED, src);
    int32_t before = liveContours();
    Contour* out = contour_flatten(&rq);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(rq.source, nullptr);
    EXPECT_EQ(liveContours(), before);  // one made, one destroyed
    EXPECT_EQ(points(out).size(), 15u);
}

TEST_F(FlattenTest, SplineRunWithFixedSteps) {
    // three knots (0,0) (1,1) (2,0): each segment gets points at a quarter, half and three
    // quarters of its chord and then its end knot
    Contour* src = make({{PT_START, 0, 0}, {PT_SPLINE, 1, 1}, {PT_LINE, 2, 0}});
    FlattenRequest rq = request(FLAT_SPLINES | FLAT_SPLINE_FIXED, src);
    rq.splineSteps = 4;
    rq.splineCode = 5;
    std::vector<P> pts = points(contour_flatten(&rq));
    ASSERT_EQ(pts.size(), 9u);
    EXPECT_EQ(codes(contour_flatten(&rq)), (std::vector<int32_t>{1, 5, 5, 5, 5, 5, 5, 5, 2}));
    expectPoint(pts[4], 5, 1, 1);
    expectPoint(pts[8], PT_LINE, 2, 0);
    // The run is symmetric about x = 1; its points at equal steps mirror each other.
    for (size_t j = 1; j < 4; ++j) {
        EXPECT_NEAR(pts[j].x + pts[8 - j].x, 2, 1e-9);
        EXPECT_NEAR(pts[j].y, pts[8 - j].y, 1e-9);
        EXPECT_GT(pts[j].y, pts[j].x * 0.999);  // above the chord from (0,0) to (1,1)
    }
    // the quarter points lie a quarter of the parameter apart
    EXPECT_LT(std::abs(pts[2].x - 0.5), 0.1);

    // Knots keep their codes on request; the ending point keeps its own.
    rq = request(FLAT_SPLINES | FLAT_SPLINE_FIXED | FLAT_KEEP_KNOTS, make({{PT_START, 0, 0},
                                                                           {PT_SPLINE_CLOSED, 1, 1},
                                                                           {PT_SPLINE, 2, 0},
                                                                           {PT_BREAK, 3, 1},
                                                                           {PT_LINE, 4, 1}}));
    rq.splineSteps = 2;
    rq.splineCode = 6;
    EXPECT_EQ(codes(contour_flatten(&rq)), (std::vector<int32_t>{1, 6, 4, 6, 4, 6, 3, 2}));
}

TEST_F(FlattenTest, SplineStepsFollowTheCurvature) {
    // Knots on a circle of radius 50: a smaller tolerance gives more points, and all of them
    // stay near the circle (the run's free ends stray most).
    std::vector<P> s = {{PT_START, 50, 0}};
    for (int k = 1; k <= 8; ++k)
        s.push_back({PT_SPLINE, 50 * std::cos(k * 20 * kDeg), 50 * std::sin(k * 20 * kDeg)});
    s.push_back({PT_LINE, 50 * std::cos(180 * kDeg), 50 * std::sin(180 * kDeg)});
    size_t previous = 0;
    for (double tol : {2.0, 1.0, 0.5}) {
        FlattenRequest rq = request(FLAT_SPLINES, make(s));
        rq.splineTolerance = tol;
        std::vector<P> pts = points(contour_flatten(&rq));
        EXPECT_GT(pts.size(), previous) << tol;
        previous = pts.size();
        for (const P& p : pts)
            EXPECT_NEAR(std::hypot(p.x, p.y), 50, 0.5);
    }
    // A straight run steps by a quarter chord whatever the tolerance: four points inside each
    // segment, then its end knot.
    FlattenRequest rq =
        request(FLAT_SPLINES, make({{PT_START, 0, 0}, {PT_SPLINE, 10, 0}, {PT_LINE, 20, 0}}));
    rq.splineTolerance = 0.01;
    EXPECT_EQ(points(contour_flatten(&rq)).size(), 1u + 2 * 5);
}

// A loop start after a spline run ends the run: its last knot gets the loop's end code and the
// loop start follows once.
TEST_F(FlattenTest, LoopStartEndsASplineRun) {
    std::vector<P> s = {{PT_START, 0, 0},  {PT_SPLINE, 5, 5}, {PT_SPLINE, 10, 0},
                        {PT_START, 20, 0}, {PT_LINE, 30, 0},  {PT_LINE, 30, 10}};
    FlattenRequest rq = request(0, make(s));
    EXPECT_EQ(codes(contour_flatten(&rq)), (std::vector<int32_t>{1, 5, 2, 1, 2, 2}));

    rq = request(FLAT_SPLINES | FLAT_SPLINE_FIXED, make(s));
    rq.splineSteps = 3;
    rq.splineCode = 5;
    std::vector<P> pts = points(contour_flatten(&rq));
    EXPECT_EQ(codes(contour_flatten(&rq)), (std::vector<int32_t>{1, 5, 5, 5, 5, 5, 2, 1, 2, 2}));
    expectPoint(pts[6], PT_LINE, 10, 0);
    expectPoint(pts[7], PT_START, 20, 0);
}

TEST_F(FlattenTest, SplineArcsWithRadiusLimitsGetASecondPass) {
    std::vector<P> s = {
        {PT_START, 0, 0}, {PT_SPLINE, 10, 10}, {PT_SPLINE, 20, 0}, {PT_LINE, 30, 10}};
    auto arcsLeft = [&](double below) {
        FlattenRequest rq = request(FLAT_SPLINES | FLAT_SPLINE_ARCS | FLAT_RADIUS_LIMITS, make(s));
        rq.radiusBelow = below;
        rq.arcTolerance = 0.5;
        std::vector<int32_t> c = codes(contour_flatten(&rq));
        return std::count(c.begin(), c.end(), int32_t(PT_ARC));
    };
    // Without limits: splineSteps 5 gives 12 points per segment, six arcs.
    FlattenRequest rq = request(FLAT_SPLINES | FLAT_SPLINE_ARCS, make(s));
    std::vector<int32_t> c = codes(contour_flatten(&rq));
    EXPECT_EQ(std::count(c.begin(), c.end(), int32_t(PT_ARC)), 3 * 6);
    EXPECT_EQ(c[1], PT_ARC);
    EXPECT_EQ(c[2], PT_BREAK);
    EXPECT_EQ(arcsLeft(1e-6), 3 * 6);  // no arc is that tight
    EXPECT_EQ(arcsLeft(1e6), 0);       // every arc is flattened in the second pass
}

// Runs longer than the work arrays are broken at their capacity and go on from the break.
TEST_F(FlattenTest, LongSplineRunsStayInsideTheWorkArrays) {
    for (int32_t start : {PT_SPLINE, PT_SPLINE_CLOSED}) {
        SCOPED_TRACE(start);
        std::vector<P> s = {{PT_START, 0, 0}};
        for (int k = 1; k < 1500; ++k)
            s.push_back({k == 1 ? start : PT_SPLINE, double(k), (k % 3) * 2.0});
        s.push_back({PT_LINE, 1500, 0});
        FlattenRequest rq = request(FLAT_SPLINES | FLAT_SPLINE_FIXED | FLAT_KEEP_KNOTS, make(s));
        rq.splineSteps = 2;
        rq.splineCode = 6;
        std::vector<P> pts = points(contour_flatten(&rq));
        // every knot is in the result, in order, and exactly one is the break
        std::vector<P> knots;
        for (const P& p : pts)
            if (p.code != 6) knots.push_back(p);
        ASSERT_EQ(knots.size(), s.size());
        int breaks = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(knots[i].x, s[i].x);
            EXPECT_EQ(knots[i].y, s[i].y);
            breaks += knots[i].code == PT_BREAK;
        }
        EXPECT_EQ(breaks, 1);
        EXPECT_EQ(knots.back().code, PT_LINE);
        EXPECT_EQ(pts.size(), s.size() + 1500u);  // one point inside each segment
    }
}

TEST_F(FlattenTest, FailsWithoutRoomInTheWorkArrays) {
    spline_allocWork(4);  // someone else holds arrays too small for a run
    Contour* src = make({{PT_START, 0, 0}, {PT_SPLINE, 5, 5}, {PT_LINE, 10, 0}});
    FlattenRequest rq = request(FLAT_CONSUME | FLAT_SPLINES, src);
    int32_t before = liveContours();
    EXPECT_EQ(contour_flatten(&rq), nullptr);
    EXPECT_EQ(rq.result, nullptr);
    EXPECT_EQ(rq.source, src);
    EXPECT_EQ(liveContours(), before);
    EXPECT_EQ(points(src).size(), 3u);
    spline_freeWork();
}

TEST_F(FlattenTest, DropMarkers) {
    struct Case {
        uint32_t flags;
        std::vector<P> source;
        std::vector<P> expected;
    };
    const Case cases[] = {
        {0,
         {{1, 0, 0}, {14, 1, 1}, {14, 2, 2}, {14, 3, 1}, {2, 4, 0}},
         {{1, 0, 0}, {7, 2, 2}, {2, 4, 0}}},
        {0,
         {{1, 0, 0}, {14, 1, 1}, {14, 2, 2}, {14, 3, 1}, {5, 4, 0}},
         {{1, 0, 0}, {7, 2, 2}, {3, 4, 0}}},
        // fillers go; forced ends give the start and end codes, inner starts become lines
        {DROP_MARKERS_FORCE_ENDS,
         {{5, 0, 0}, {15, 9, 9}, {1, 1, 0}, {6, 2, 0}, {14, 3, 1}, {14, 4, 1}},
         {{1, 0, 0}, {2, 1, 0}, {2, 2, 0}, {7, 3, 1}, {2, 4, 1}}},
        // a run still open at the end closes at the last point
        {0, {{1, 0, 0}, {14, 1, 1}, {14, 2, 0}}, {{1, 0, 0}, {7, 1, 1}, {3, 2, 0}}},
    };
    for (const Case& c : cases) {
        Contour* src = make(c.source);
        Contour* out = contour_dropMarkers(src, c.flags);
        ASSERT_NE(out, nullptr);
        std::vector<P> pts = points(out);
        ASSERT_EQ(pts.size(), c.expected.size());
        for (size_t i = 0; i < pts.size(); ++i)
            expectPoint(pts[i], c.expected[i].code, c.expected[i].x, c.expected[i].y);
    }
    Contour* src = make({{1, 0, 0}, {2, 1, 0}});
    int32_t before = liveContours();
    ASSERT_NE(contour_dropMarkers(src, DROP_MARKERS_CONSUME), nullptr);
    EXPECT_EQ(liveContours(), before);
}

}  // namespace
