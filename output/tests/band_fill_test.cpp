// The band fill of single paths: scan lines, shortened strokes, alternating directions and the
// joins, the points moved off scan lines, and a large outline against a brute-force reference.
#include "output/band_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/contour.h"
#include "core/path.h"

namespace {

constexpr double D = 0.25;

struct Pt {
    double x, y;
};

class BandFillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        path = path_create(1);
        ASSERT_NE(path, nullptr);
    }
    void TearDown() override {
        path_destroy(path);
        path_cleanupModule();
        contour_cleanupModule();
    }

    void addLoop(const std::vector<Pt>& pts) {
        Contour* loop = contour_create(int32_t(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i) {
            const ContourPoint p{i == 0 ? PT_START : PT_LINE, pts[i].x, pts[i].y};
            contour_addPoint(loop, &p);
        }
        path_addLoop(path, loop);
    }
    void addRect(double left, double bottom, double right, double top) {
        addLoop({{left, bottom}, {right, bottom}, {right, top}, {left, top}, {left, bottom}});
    }

    // The fill's points.
    std::vector<ContourPoint> fill() {
        Path* f = band_fillPath(path, D, BAND_START_PERCENT, BAND_INSET_PERCENT);
        EXPECT_NE(f, nullptr);
        std::vector<ContourPoint> out;
        if (!f) return out;
        EXPECT_EQ(path_query(f, PATH_Q_LOOPS, nullptr), 1);
        Contour* loop = nullptr;
        path_getLoop(f, 0, &loop);
        const int32_t n = contour_query(loop, CONTOUR_Q_COUNT, nullptr);
        out.resize(size_t(n));
        if (n > 0) contour_getPoints(loop, 0, out.data(), n);
        path_destroy(f);
        return out;
    }

    Path* path = nullptr;
};

TEST_F(BandFillTest, ARectangleIsFilledWithOneRunOfAlternatingStrokes) {
    addRect(0, 0, 10, 5);
    const std::vector<ContourPoint> pts = fill();
    ASSERT_EQ(pts.size(), 78u);
    for (size_t k = 0; k < 39; ++k) {
        SCOPED_TRACE(k);
        const ContourPoint& a = pts[2 * k];
        const ContourPoint& b = pts[2 * k + 1];
        const double top = 4.875, bottom = 0.125;
        EXPECT_EQ(a.code, k == 0 ? PT_START : PT_LINE);
        EXPECT_EQ(b.code, PT_LINE);
        EXPECT_NEAR(a.x, 0.125 + 0.25 * double(k), 1e-12);
        EXPECT_NEAR(b.x, a.x, 1e-12);
        EXPECT_NEAR(a.y, k % 2 == 0 ? top : bottom, 1e-12);
        EXPECT_NEAR(b.y, k % 2 == 0 ? bottom : top, 1e-12);
    }
}

TEST_F(BandFillTest, StrokesNoLongerThanTwiceTheInsetAreLeftOut) {
    struct Case {
        double height;
        size_t points;
    } cases[] = {{0.25, 0}, {0.2501, 78}, {0.2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        path_clear(path, 1);
        addRect(0, 0, 10, c.height);
        EXPECT_EQ(fill().size(), c.points);
    }
}

TEST_F(BandFillTest, APointOnAScanLineIsMovedOffItAlongX) {
    // The second rectangle's left and right edges lie exactly on the scan lines 2.125 and 4.125;
    // moved to 2.13 and 4.13, its first stroke is on 2.375 and its last on 4.125.
    addRect(0, 0, 10, 5);
    addRect(2.125, 10, 4.125, 12);
    std::vector<double> upper;
    const std::vector<ContourPoint> pts = fill();
    for (size_t i = 0; i + 1 < pts.size(); i += 2)
        if (pts[i].y > 9) upper.push_back(pts[i].x);
    ASSERT_EQ(upper.size(), 8u);
    for (size_t j = 0; j < upper.size(); ++j)
        EXPECT_NEAR(upper[j], 2.375 + 0.25 * double(j), 1e-12);
}

TEST_F(BandFillTest, ArcsAreFilledAsTheCurvesTheyAre) {
    // A circle of radius 5 as two three-point arcs: each stroke spans the chord at its x less the
    // inset at both ends (a polygon through the arcs' points would give a diamond).
    Contour* loop = contour_create(5);
    const ContourPoint pts[] = {
        {PT_START, -5, 0}, {PT_ARC, 0, 5}, {PT_BREAK, 5, 0}, {PT_ARC, 0, -5}, {PT_BREAK, -5, 0}};
    contour_insertPoints(loop, 0, pts, 5);
    path_addLoop(path, loop);
    const std::vector<ContourPoint> out = fill();
    ASSERT_EQ(out.size(), 78u);
    for (size_t i = 0; i < out.size(); i += 2) {
        SCOPED_TRACE(out[i].x);
        const double chord = 2 * std::sqrt(25 - out[i].x * out[i].x);
        EXPECT_NEAR(std::fabs(out[i + 1].y - out[i].y), chord - D, 0.05);
    }
}

// A stroke as (x, low y, high y).
struct Stroke {
    double x, lo, hi;
};

TEST_F(BandFillTest, ALargeOutlineGivesTheStrokesOfABruteForceSweep) {
    // 43 360 triangles (130 080 edges) in cells of 0.25 x 1 mm, 40 cells across, the first
    // corner at x 0; no corner lies within 0.03 mm of a scan line, so none is moved.
    std::mt19937 rng(62);
    std::uniform_real_distribution<double> side(0.02, 0.09), height(0.2, 0.8);
    std::vector<std::vector<Pt>> triangles;
    for (int row = 0; row < 1084; ++row)
        for (int col = 0; col < 40; ++col) {
            const double x0 = 0.25 * col, y0 = row;
            const Pt first{row + col == 0 ? 0.0 : x0 + side(rng), y0 + 0.05};
            triangles.push_back({first,
                                 {x0 + 0.25 - side(rng), y0 + height(rng)},
                                 {x0 + side(rng), y0 + 0.95},
                                 first});
        }
    double xMin = HUGE_VAL, xMax = -HUGE_VAL;
    for (const auto& t : triangles) {
        addLoop(t);
        for (const Pt& p : t)
            xMin = std::min(xMin, p.x), xMax = std::max(xMax, p.x);
    }

    std::vector<Stroke> expected;
    for (double x = xMin + D / 2; x < xMax - D / 2; x += D) {
        std::vector<double> ys;
        for (const auto& t : triangles)
            for (size_t i = 0; i + 1 < t.size(); ++i) {
                const Pt& a = t[i].x < t[i + 1].x ? t[i] : t[i + 1];
                const Pt& b = t[i].x < t[i + 1].x ? t[i + 1] : t[i];
                if (a.x <= x && x < b.x) ys.push_back(a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x));
            }
        std::sort(ys.begin(), ys.end());
        ASSERT_EQ(ys.size() % 2, 0u);
        for (size_t i = 0; i + 1 < ys.size(); i += 2)
            if (ys[i + 1] - ys[i] > D) expected.push_back({x, ys[i] + D / 2, ys[i + 1] - D / 2});
    }

    std::vector<Stroke> got;
    const std::vector<ContourPoint> pts = fill();
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        ASSERT_EQ(pts[i].x, pts[i + 1].x);
        got.push_back(
            {pts[i].x, std::min(pts[i].y, pts[i + 1].y), std::max(pts[i].y, pts[i + 1].y)});
    }
    auto order = [](const Stroke& a, const Stroke& b) {
        return a.x != b.x ? a.x < b.x : a.lo < b.lo;
    };
    std::sort(got.begin(), got.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    ASSERT_GT(expected.size(), 30000u);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_NEAR(got[i].x, expected[i].x, 1e-9) << i;
        ASSERT_NEAR(got[i].lo, expected[i].lo, 1e-9) << i;
        ASSERT_NEAR(got[i].hi, expected[i].hi, 1e-9) << i;
    }
}

}  // namespace
