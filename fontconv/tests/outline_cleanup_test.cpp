// The outline clean-up of the foreign converters: dropped loops, turn and depth, orientation,
// broken spline runs, closed spline loops, tangents, points on segments and the glyph writer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fontconv/outline_cleanup.h"

namespace {

struct P {
    int32_t state, x, y;
};

void addLoop(OutlineSet* set, const std::vector<P>& pts) {
    set->loops.push_back(OutlineLoop{int32_t(set->points.size()), int32_t(pts.size()), 0, 0});
    for (const P& p : pts) {
        SplinePoint s;
        s.state = p.state;
        s.x = p.x;
        s.y = p.y;
        set->points.push_back(s);
    }
}

std::vector<P> square(int x0, int y0, int x1, int y1) {  // counter-clockwise
    return {{1, x0, y0}, {2, x1, y0}, {2, x1, y1}, {2, x0, y1}, {2, x0, y0}};
}

// Twice the signed area of the written points from..to (positive: counter-clockwise).
double area(const std::vector<FntPoint>& pts, size_t from, size_t to) {
    double a = 0;
    for (size_t i = from; i < to; ++i) {
        const FntPoint& p = pts[i];
        const FntPoint& q = pts[i + 1 < to ? i + 1 : from];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a;
}

SplinePoint knot(int32_t x, int32_t y, double tx, double ty, double chord = 0) {
    SplinePoint p;
    p.x = x;
    p.y = y;
    p.tangentX = tx;
    p.tangentY = ty;
    p.chord = chord;
    return p;
}

}  // namespace

TEST(OutlineCleanup, ShortLoopsAreDroppedAndOpenLoopsKeepTheirWay) {
    OutlineSet set;
    addLoop(&set, {{1, 0, 0}, {2, 500, 0}});
    // Open: its ends lie 41 apart.
    addLoop(&set, {{1, 0, 0}, {2, 0, 1000}, {2, 1000, 1000}, {2, 41, 0}});
    conv_cleanFontOutline(&set);
    EXPECT_EQ(set.loops[0].count, 0);
    EXPECT_EQ(set.loops[1].turn, 0);
    EXPECT_EQ(set.points[3].y, 1000);  // not reversed
    EXPECT_EQ(set.points[4].x, 1000);
    FntCharRecord rec{};
    std::vector<FntPoint> pts;
    conv_writeGlyph(&set, &rec, &pts);
    ASSERT_EQ(rec.pointCount, 4);
    EXPECT_EQ(rec.firstPoint, 1);
    EXPECT_EQ(pts[0].x, 0);
    EXPECT_EQ(pts[1].y, 1000);
}

TEST(OutlineCleanup, LetterOInnerLoopFirstAndHolesRunTheOtherWay) {
    OutlineSet set;
    addLoop(&set, square(0, 0, 1000, 1000));
    addLoop(&set, square(300, 300, 700, 700));
    conv_findTurn(&set);
    EXPECT_EQ(set.loops[0].turn, 1);
    EXPECT_EQ(set.loops[1].turn, 1);
    conv_cleanFontOutline(&set);
    EXPECT_EQ(set.loops[0].depth, 0);
    EXPECT_EQ(set.loops[1].depth, 1);
    FntCharRecord rec{};
    std::vector<FntPoint> pts(7);  // points of characters written before
    conv_writeGlyph(&set, &rec, &pts);
    EXPECT_EQ(rec.firstPoint, 8);
    ASSERT_EQ(rec.pointCount, 10);
    EXPECT_EQ(pts[7].x, 300);  // the inner loop first, counter-clockwise
    EXPECT_EQ(pts[7].state, 1);
    EXPECT_GT(area(pts, 7, 12), 0);
    EXPECT_EQ(pts[12].x, 0);
    EXPECT_LT(area(pts, 12, 17), 0);
    EXPECT_EQ(pts[16].state, 2);
    EXPECT_EQ(set.pointTotal, 17);
}

TEST(OutlineCleanup, LongSplineRunIsBrokenEvery133rdPoint) {
    OutlineSet set;
    std::vector<P> loop{{1, 0, 0}};
    for (int k = 1; k <= 400; ++k)
        loop.push_back({5, k * 10, int(std::lround(std::sin(k * 0.05) * 300))});
    loop.push_back({2, 4010, -500});
    loop.push_back({2, 0, 0});
    addLoop(&set, loop);
    conv_markSplineRuns(&set);
    for (int k = 1; k <= 400; ++k)
        EXPECT_EQ(set.points[size_t(k)].state, k % 133 == 0 ? 3 : 5) << k;
    conv_fixOutlines(&set);
    // The joints end one run and start the next: every point of the runs has its chord.
    for (int k = 1; k <= 401; ++k)
        EXPECT_GT(set.points[size_t(k)].chord, 0) << k;
    EXPECT_EQ(set.points[402].chord, -1);
}

TEST(OutlineCleanup, LoopOfSplinePointsBecomesAClosedSpline) {
    OutlineSet set;
    std::vector<P> loop;
    for (int k = 0; k < 6; ++k)
        loop.push_back({k ? 5 : 1, int(std::lround(1000 * std::cos(k * M_PI / 3))),
                        int(std::lround(1000 * std::sin(k * M_PI / 3)))});
    loop.push_back({5, 1000, 0});
    addLoop(&set, loop);
    conv_cleanFontOutline(&set);
    EXPECT_EQ(set.points[1].state, 4);
    EXPECT_EQ(set.points[6].state, 2);
    // The closed run's end takes the tangent of its start.
    EXPECT_DOUBLE_EQ(set.points[6].tangentX, set.points[0].tangentX);
    EXPECT_NEAR(set.points[0].tangentX, 0, 1e-9);
    FntCharRecord rec{};
    std::vector<FntPoint> pts;
    conv_writeGlyph(&set, &rec, &pts);
    ASSERT_GT(rec.pointCount, 7);
    int added = 0;
    for (const FntPoint& p : pts) {
        bool knot = false;
        for (const P& q : loop)
            knot = knot || (p.x == q.x && p.y == q.y);
        if (knot) continue;
        ++added;
        EXPECT_EQ(p.state, 4) << p.x << "," << p.y;
        EXPECT_NEAR(std::hypot(p.x, p.y), 1000, 40) << p.x << "," << p.y;
    }
    EXPECT_GE(added, 6);
}

TEST(OutlineCleanup, FreeEndedRunHasTheLinesTangent) {
    OutlineSet set;
    addLoop(&set, {{2, 0, 0}, {5, 10, 0}, {2, 20, 0}});
    conv_fixOutlines(&set);
    for (const SplinePoint& p : set.points) {
        EXPECT_NEAR(p.tangentX, 1, 1e-6);
        EXPECT_NEAR(p.tangentY, 0, 1e-6);
    }
    EXPECT_DOUBLE_EQ(set.points[2].chord, 10);
}

TEST(OutlineCleanup, JointEndsTakeTheirLinesDirection) {
    OutlineSet set;
    // A line up into a joint, a curve over, a joint and a line down.
    addLoop(&set,
            {{1, 0, -100}, {3, 0, 0}, {5, 50, 50}, {3, 100, 0}, {2, 100, -100}, {2, 0, -100}});
    conv_fixOutlines(&set);
    EXPECT_NEAR(set.points[1].tangentX, 0, 1e-9);
    EXPECT_NEAR(set.points[1].tangentY, 1, 1e-9);
    EXPECT_NEAR(set.points[3].tangentX, 0, 1e-9);
    EXPECT_NEAR(set.points[3].tangentY, -1, 1e-9);
    EXPECT_EQ(set.points[0].chord, -1);
    EXPECT_EQ(set.points[4].chord, -1);
}

TEST(OutlineCleanup, PointsOnSegments) {
    const double chord = std::hypot(10.0, 10.0);
    const SplinePoint a = knot(10, 0, 0, 1), b = knot(0, 10, -1, 0, chord);
    double x, y;
    conv_splinePoint(a, b, chord / 2, &x, &y);
    EXPECT_NEAR(x, 7.0711, 1e-4);
    EXPECT_NEAR(y, 7.0711, 1e-4);
    conv_splinePoint(a, b, chord, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 10);
    // A straight segment with equal tangents: the Hermite point halfway is the midpoint.
    const SplinePoint c = knot(0, 0, 1, 0), d = knot(100, 0, 1, 0, 100);
    conv_splinePoint(c, d, 50, &x, &y);
    EXPECT_NEAR(x, 50, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    conv_hermitePoint(c, d, 25, &x, &y);
    EXPECT_NEAR(x, 25, 1e-9);
    // No chord: the start point.
    const SplinePoint e = knot(3, 4, 1, 0), f = knot(3, 4, 0, 1, 1e-7);
    conv_splinePoint(e, f, 0.5e-7, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

TEST(OutlineCleanup, GlyphWriterAddsPointsByTheTangentsTurn) {
    OutlineSet set;
    set.loops.push_back(OutlineLoop{0, 4, 0, 0});
    SplinePoint p0 = knot(0, -300, 0, 0, -1), p1 = knot(0, 0, 1, 0, 5),
                p2 = knot(200, 0, 0, 1, 200), p3 = knot(300, 300, 0, 0, -1);
    p0.state = 1;
    p1.state = 4;  // the loop is a closed spline
    p2.state = 5;
    p3.state = 2;
    set.points = {p0, p1, p2, p3};
    FntCharRecord rec{};
    std::vector<FntPoint> pts;
    conv_writeGlyph(&set, &rec, &pts);
    ASSERT_EQ(rec.pointCount, 6);
    for (int k = 1; k <= 2; ++k) {
        double x, y;
        conv_splinePoint(p1, p2, 200.0 * k / 3, &x, &y);
        EXPECT_EQ(pts[size_t(1 + k)].state, 4);
        EXPECT_EQ(pts[size_t(1 + k)].x, int16_t(x)) << k;
        EXPECT_EQ(pts[size_t(1 + k)].y, int16_t(y)) << k;
    }
    EXPECT_EQ(pts[4].x, 200);

    // Two spline points at one place are written once.
    OutlineSet twice;
    addLoop(&twice, {{1, 0, 0}, {5, 100, 7}, {5, 100, 7}, {2, 200, 0}});
    for (SplinePoint& p : twice.points)
        p.chord = -1;
    std::vector<FntPoint> out;
    conv_writeGlyph(&twice, &rec, &out);
    EXPECT_EQ(rec.pointCount, 3);
}

TEST(OutlineCleanup, ConvertersMergeRepeatedPoints) {
    OutlineSet set;
    conv_outlineAddPoint(&set, 5, 0, 0);  // the first point starts a loop whatever it is
    conv_outlineAddPoint(&set, 2, 0, 0);  // a loop start stays one
    conv_outlineAddPoint(&set, 5, 10, 0);
    conv_outlineAddPoint(&set, 3, 10, 0);
    conv_outlineAddPoint(&set, 2, 20, 0);
    conv_outlineAddPoint(&set, 3, 20, 0);  // a corner stays a corner
    conv_outlineAddPoint(&set, 1, 20, 0);  // a new loop at the same place
    ASSERT_EQ(set.loops.size(), 2u);
    ASSERT_EQ(set.points.size(), 4u);
    EXPECT_EQ(set.points[0].state, 1);
    EXPECT_EQ(set.points[1].state, 3);
    EXPECT_EQ(set.points[2].state, 2);
    EXPECT_EQ(set.loops[1].first, 3);
}
