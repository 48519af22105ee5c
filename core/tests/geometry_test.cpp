/*
 * GoogleTest checks of the plane geometry helpers: box test, lines, three-point arcs, circle
 * elements, corner angles, and the expansion and fitting of arc runs. Each test stands alone,
 * calling a helper with small figures whose answers can be worked out by hand and comparing the
 * result struct with them. The arc-run tests and the first circle fit share one generated quarter
 * circle, and the run test turns output points back into degrees to compare directions. WorldPoint
 * initialisers give y before x, while ContourPoint and CompactPoint give x before y after the
 * code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/geometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTol = 1e-9;

// Angular distance, so that 0 and 2 pi - 1e-15 count as the same direction.
double angleGap(double a, double b) {
    // fmod brings the difference below one full turn, and the smaller of it and its complement is
    // the short way round: 10 and 350 degrees are 20 apart, not 340.
    double d = std::fmod(std::abs(a - b), 2 * kPi);
    return std::min(d, 2 * kPi - d);
}

ContourPoint pt(double x, double y) {
    return ContourPoint{PT_LINE, x, y};
}

TEST(Geometry, PointInBoxCountsEdges) {
    // The box spans 0 to 10 both ways. Coordinates exactly on 0 or 10 count as inside, and 0.0001
    // beyond is already outside.
    EXPECT_EQ(geo_pointInBox(0, 5, 10, 0, 0, 10), 1);
    EXPECT_EQ(geo_pointInBox(10, 10, 10, 0, 0, 10), 1);
    EXPECT_EQ(geo_pointInBox(10.0001, 5, 10, 0, 0, 10), 0);
    EXPECT_EQ(geo_pointInBox(5, -0.0001, 10, 0, 0, 10), 0);
}

TEST(Geometry, LineFromPoints) {
    Line l;
    // An x difference of 0.0005 counts as vertical instead of giving a slope of 2000. The angle is
    // then -pi/2 even though the second point lies above the first.
    EXPECT_EQ(geo_lineFromPoints(&l, WorldPoint{0, 0}, WorldPoint{1, 0.0005}), 0);
    EXPECT_EQ(l.vertical, 1);
    EXPECT_EQ(l.intercept, 0);
    EXPECT_NEAR(l.angle, -kPi / 2, kTol);

    geo_lineFromPoints(&l, WorldPoint{3, 1}, WorldPoint{1, 0});  // y = 2x + 1
    EXPECT_EQ(l.vertical, 0);
    EXPECT_NEAR(l.slope, 2, kTol);
    EXPECT_NEAR(l.intercept, 1, kTol);
    // The points run down and to the left, yet the angle expected is that of the slope, atan2(2,
    // 1), not of the direction from first to second point.
    EXPECT_NEAR(l.angle, std::atan2(2.0, 1.0), kTol);
}

TEST(Geometry, IntersectLines) {
    auto line = [](double y1, double x1, double y2, double x2) {
        Line l;
        geo_lineFromPoints(&l, WorldPoint{y1, x1}, WorldPoint{y2, x2});
        return l;
    };
    // A vertical line has no usable slope, so the other line is evaluated at its x: 2 * 3 = 6.
    // Both argument orders are tried because either line may be the vertical one.
    struct Case {
        Line a, b;
        int rc;
        double y, x;
    } cases[] = {
        {line(0, 0, 1, 1), line(2, 0, 0, 2), 0, 1, 1},                 // y = x and y = -x + 2
        {line(0, 3, 5, 3), line(0, 0, 2, 1), 0, 6, 3},                 // x = 3 and y = 2x
        {line(0, 0, 2, 1), line(0, 3, 5, 3), 0, 6, 3},                 // the other way round
        {line(0, 3, 5, 3), line(0, 4, 5, 4), GEO_ERR_VERTICAL, 0, 0},  // x = 3 and x = 4
    };
    for (const Case& c : cases) {
        WorldPoint out{0, 0};
        EXPECT_EQ(geo_intersectLines(&c.a, &c.b, &out), c.rc);
        if (c.rc == 0) {
            EXPECT_NEAR(out.y, c.y, kTol);
            EXPECT_NEAR(out.x, c.x, kTol);
        }
    }
}

TEST(Geometry, ArcFromThreePoints) {
    Arc arc;
    ASSERT_EQ(geo_arcFromThreePoints(pt(0, 0), pt(5, 5), pt(10, 0), &arc), 0);
    EXPECT_NEAR(arc.centreX, 5, kTol);
    EXPECT_NEAR(arc.centreY, 0, kTol);
    EXPECT_NEAR(arc.radius, 5, kTol);
    // The direction goes from pi over pi/2 at (5,5) down to 0, so the angle falls and the arc is
    // clockwise. Rounding may put an angle just below a full turn, hence the gap instead of a
    // plain difference.
    EXPECT_NEAR(angleGap(arc.startAngle, kPi), 0, kTol);
    EXPECT_NEAR(angleGap(arc.endAngle, 0), 0, kTol);
    EXPECT_GE(arc.startAngle, 0);
    EXPECT_LT(arc.endAngle, 2 * kPi);
    EXPECT_EQ(arc.clockwise, 1);
    EXPECT_EQ(arc.startX, 0);
    EXPECT_EQ(arc.endX, 10);

    ASSERT_EQ(geo_arcFromThreePoints(pt(10, 0), pt(5, 5), pt(0, 0), &arc), 0);
    EXPECT_EQ(arc.clockwise, 0);

    // a circle away from the origin, three quarters counter-clockwise
    ASSERT_EQ(geo_arcFromThreePoints(pt(-90, 40), pt(-100, 50), pt(-100, 30), &arc), 0);
    EXPECT_NEAR(arc.centreX, -100, 1e-7);
    EXPECT_NEAR(arc.centreY, 40, 1e-7);
    EXPECT_NEAR(arc.radius, 10, 1e-7);
    EXPECT_EQ(arc.clockwise, 0);
    // Seen from the centre (-100, 40) the points lie at 0, 90 and 270 degrees; the middle one
    // decides that the arc takes the long way round.
    EXPECT_NEAR(arc.endAngle, 3 * kPi / 2, 1e-9);

    // No circle passes through three collinear points, and two equal points don't determine one;
    // both give a negative code.
    EXPECT_LT(geo_arcFromThreePoints(pt(0, 0), pt(1, 1), pt(2, 2), &arc), 0);
    EXPECT_LT(geo_arcFromThreePoints(pt(3, 3), pt(3, 3), pt(5, 1), &arc), 0);
}

TEST(Geometry, CircleElement) {
    Arc arc;
    // The third point is no position: the size of its x is the radius and the sign of its y the
    // sense of rotation, with 0 counting as clockwise.
    EXPECT_EQ(geo_circleFromPoints(pt(10, 15), pt(10, 10), pt(-5, 0), &arc), 0);
    EXPECT_EQ(arc.radius, 5);
    EXPECT_EQ(arc.clockwise, 1);  // y >= 0
    EXPECT_NEAR(arc.startAngle, kPi / 2, kTol);
    // The end angle is the start angle plus or minus a full turn, so it may leave the range 0 to 2
    // pi; reduced to that range, the circle would have no sweep.
    EXPECT_NEAR(arc.endAngle, kPi / 2 - 2 * kPi, kTol);
    EXPECT_EQ(arc.startY, 15);
    EXPECT_EQ(arc.endY, 15);
    geo_circleFromPoints(pt(10, 15), pt(10, 10), pt(5, -1), &arc);
    EXPECT_EQ(arc.clockwise, 0);
    EXPECT_NEAR(arc.endAngle, kPi / 2 + 2 * kPi, kTol);
}

TEST(Geometry, CornerAngle) {
    struct Case {
        WorldPoint r;
        double want;
    } cases[] = {
        {{0, 2}, kPi},      // straight on
        {{1, 1}, kPi / 2},  // square corner
        {{0, 0}, 0},        // straight back
        {{1, 2}, kPi * 3 / 4},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that leaves it unset fails.
        double out = -1;
        EXPECT_EQ(geo_cornerAngle(WorldPoint{0, 0}, WorldPoint{0, 1}, c.r, &out), 0);
        EXPECT_NEAR(out, c.want, kTol) << c.r.y << "," << c.r.x;
    }
    double out;
    geo_cornerAngle(WorldPoint{0, 0}, WorldPoint{5, 0}, WorldPoint{5, 3}, &out);  // vertical in
    EXPECT_NEAR(out, kPi / 2, kTol);
}

// A quarter circle around (50, 30) with radius 20: start, three arc points, end.
std::vector<CompactPoint> quarter(double startDeg, double endDeg) {
    std::vector<CompactPoint> pts;
    auto at = [](int16_t code, double deg) {
        double a = deg * kPi / 180;
        return CompactPoint{code, float(50 + 20 * std::cos(a)), float(30 + 20 * std::sin(a))};
    };
    // The outer points at the origin lie off the circle. They put the run at indices 2 to 4,
    // between its start at 1 and its end at 5, and show whether neighbours survive.
    pts.push_back(CompactPoint{1, 0, 0});
    pts.push_back(at(2, startDeg));
    for (int k = 1; k <= 3; ++k)
        pts.push_back(at(7, startDeg + (endDeg - startDeg) * k / 4));
    pts.push_back(at(2, endDeg));
    pts.push_back(CompactPoint{2, 0, 0});
    return pts;
}

double degreesOf(const CompactPoint& p) {
    // Undoes the conversion in quarter() and maps the result to 0 to 360, so 390 degrees comes
    // back as 30.
    double a = std::atan2(p.y - 30.0, p.x - 50.0) * 180 / kPi;
    return a < 0 ? a + 360 : a;
}

TEST(Geometry, ExpandArcRunsOfAQuarterCircle) {
    struct Case {
        double start, end, step;
    } cases[] = {{0, 90, 18}, {90, 0, -18}, {300, 390, 18}};
    for (const Case& c : cases) {
        std::vector<CompactPoint> pts = quarter(c.start, c.end);
        // The expansion works in place, so the vector is enlarged to the capacity passed while the
        // count stays 7.
        pts.resize(2500);
        int32_t n = geo_expandArcRuns(pts.data(), 7, 2500);
        ASSERT_EQ(n, 7 - 3 + 6) << c.start;
        // five circle points every 18 degrees from 1.8 after the start, one 1.64 before the end
        for (int k = 0; k < 6; ++k) {
            const CompactPoint& p = pts[size_t(2 + k)];
            // For 0 to 90 degrees this gives 1.8, 19.8, 37.8, 55.8 and 73.8, then 90 - 1.64 =
            // 88.36. A negative step mirrors the offsets for the clockwise run.
            double want = k < 5 ? c.start + c.step * (0.1 + k) : c.end - 0.0909 * c.step;
            EXPECT_EQ(p.code, PT_SPLINE);
            EXPECT_NEAR(angleGap(degreesOf(p) * kPi / 180, want * kPi / 180), 0, 1e-5) << k;
            EXPECT_NEAR(std::hypot(p.x - 50.0, p.y - 30.0), 20, 1e-4);
        }
        EXPECT_EQ(pts[8].code, 2);  // the end point follows, then the rest
        EXPECT_EQ(pts[9].x, 0);
    }
}

TEST(Geometry, ExpandArcRunsLeavesWhatItCannotFit) {
    // collinear arc points: the run becomes lines, its last point stays an arc point
    std::vector<CompactPoint> line = {{1, 0, 0}, {7, 1, 1}, {7, 2, 2}, {7, 3, 3}, {2, 4, 4}};
    EXPECT_EQ(geo_expandArcRuns(line.data(), 5, 100), 5);
    EXPECT_EQ(line[1].code, 2);
    EXPECT_EQ(line[2].code, 2);
    EXPECT_EQ(line[3].code, 7);

    // too close to the capacity: untouched
    std::vector<CompactPoint> full = quarter(0, 90);
    // The result would need just 10 places, but the function wants a wider margin than the 50 free
    // ones here.
    EXPECT_EQ(geo_expandArcRuns(full.data(), 7, 57), 7);
    EXPECT_EQ(full[2].code, 7);

    // a run without a point before or after it is left as it is
    std::vector<CompactPoint> edge = {{7, 0, 0}, {7, 1, 1}, {2, 2, 0}, {1, 5, 5}, {7, 6, 6}};
    edge.resize(100);
    EXPECT_EQ(geo_expandArcRuns(edge.data(), 5, 100), 5);
    EXPECT_EQ(edge[0].code, 7);
    EXPECT_EQ(edge[4].code, 7);
}

TEST(Geometry, FitCircleThreeTakesTheEndAngleFromLast) {
    std::vector<CompactPoint> pts = quarter(0, 90);
    Arc arc;
    // Success is 1 and failure 0 here, unlike the three-point arc, which returns 0 on success. The
    // circle goes through points 1, 2 and 3, while index 5 supplies the end angle.
    ASSERT_EQ(geo_fitCircleThree(pts.data(), 1, 5, &arc), 1);
    EXPECT_NEAR(arc.centreX, 50, 1e-3);
    EXPECT_NEAR(arc.centreY, 30, 1e-3);
    EXPECT_NEAR(arc.radius, 20, 1e-3);
    EXPECT_NEAR(angleGap(arc.endAngle, kPi / 2), 0, 1e-5);
    EXPECT_EQ(arc.clockwise, 0);
    // So endAngle and endX describe different points: 90 degrees from the last point, but the x of
    // the point at 45 degrees.
    EXPECT_NEAR(arc.endX, pts[3].x, 1e-6);  // the end point is the third point
    // first two points on a line through the shifted origin: still a circle
    std::vector<CompactPoint> tri = {{2, 0, 0}, {7, 5, 5}, {2, 10, 0}};
    ASSERT_EQ(geo_fitCircleThree(tri.data(), 0, 2, &arc), 1);
    EXPECT_NEAR(arc.centreX, 5, 1e-6);
    EXPECT_NEAR(arc.centreY, 0, 1e-6);
    EXPECT_EQ(arc.clockwise, 1);
    std::vector<CompactPoint> flat = {{2, 0, 0}, {7, 1, 0}, {2, 2, 0}};
    EXPECT_EQ(geo_fitCircleThree(flat.data(), 0, 2, &arc), 0);
}

}  // namespace
