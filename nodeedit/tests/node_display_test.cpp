// The display data of point-edited loops: fillers in curve segments, the spline points they
// carry, counts, boxes and the direction arrow's angle.
#include "nodeedit/node_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/contour.h"
#include "core/spline.h"
#include "edited_object.h"
#include "nodeedit/node_edit.h"
#include "scratch_temp.h"

namespace {

struct Splines {
    Splines() { EXPECT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1); }
    ~Splines() { spline_freeWork(); }
};

// The codes of a loop's records after fillers went in.
std::vector<int32_t> codesWithFillers(kaltest::EditedObject& edit, std::vector<NodePoint> points) {
    const int32_t loop = edit.addLoop(points);
    NodePoint* p = nullptr;
    int32_t slot = dc_lockLoop(edit.store(), loop, &p);
    EXPECT_GE(slot, 0);
    NodeLoop& e = edit.store()->nodeLoops[loop];
    EXPECT_EQ(node_insertFillerSlots(edit.obj.get(), &p, &e, &slot), 1);
    std::vector<int32_t> codes;
    for (int32_t i = 0; i < e.pointSlots; ++i)
        codes.push_back(p[i].code);
    node_countPoints(p, &e);
    EXPECT_EQ(e.realPoints, int32_t(points.size()));
    node_removeFillerSlots(p, &e);
    EXPECT_EQ(e.pointSlots, int32_t(points.size()));
    for (int32_t i = 0; i < e.pointSlots; ++i)
        EXPECT_EQ(p[i].x, points[size_t(i)].x);
    dc_unlockLoop(edit.store(), slot, DC_SLOT_CHANGED);
    return codes;
}

TEST(NodeFillers, OnlyCurveSegmentsCarryThreeAndTheEndsAreCoded) {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    // Lines only: none; the first and last codes become a start and an end.
    EXPECT_EQ(codesWithFillers(edit, {{2, 0, 0}, {2, 1000, 0}, {3, 1000, 1000}}),
              (std::vector<int32_t>{1, 2, 2}));
    // One spline point between two lines: both its segments are curves.
    EXPECT_EQ(
        codesWithFillers(edit, {{1 | NODE_POINT_SELECTED, 0, 0}, {5, 1000, 500}, {2, 2000, 0}}),
        (std::vector<int32_t>{1 | NODE_POINT_SELECTED, 15, 15, 15, 5, 15, 15, 15, 2}));
}

TEST(NodeFillers, SplinePointsLieOnTheCurveBetweenTheKnots) {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    Splines splines;
    std::vector<NodePoint> p = {{1, 0, 0},  {15, 0, 0}, {15, 0, 0}, {15, 0, 0},   {5, 10000, 10000},
                                {15, 0, 0}, {15, 0, 0}, {15, 0, 0}, {2, 20000, 0}};
    EXPECT_EQ(node_fillSplinePoints(p.data(), int32_t(p.size())), 9);
    // Symmetric about the middle knot, rising to it and falling after it.
    EXPECT_GT(p[1].y, 0);
    EXPECT_LT(p[1].x, p[2].x);
    EXPECT_LT(p[2].x, p[3].x);
    EXPECT_LT(p[3].x, 10000);
    EXPECT_NEAR(p[1].y, p[7].y, 2);
    EXPECT_NEAR(p[1].x, 20000 - p[7].x, 2);
}

// A curve without its fillers: nothing is written past the loop, and the user is told once.
TEST(NodeFillers, ACurveWithoutFillersIsReported) {
    Splines splines;
    node_reports().take();
    std::vector<NodePoint> p = {{1, 0, 0}, {5, 10000, 10000}, {2, 20000, 0}};
    const std::vector<NodePoint> before = p;
    EXPECT_EQ(node_fillSplinePoints(p.data(), int32_t(p.size())), 3);
    EXPECT_EQ(p, before);
    const std::vector<UserReport> told = node_reports().take();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, NODE_REPORT_FILLER_SLOT);
}

// A run longer than the spline arrays (files are not held to the editing limit) is filled in
// pieces that share their end knots: every filler lies near the circle the knots lie on, and
// nothing is written outside the arrays (AddressSanitizer watches).
TEST(NodeFillers, ARunLongerThanTheSplineArraysIsFilledInPieces) {
    Splines splines;
    constexpr int32_t kKnots = 2500;
    constexpr double kRadius = 1e6;
    std::vector<NodePoint> p;
    auto on = [](double a) {
        return NodePoint{0, int32_t(kRadius * std::cos(a)), int32_t(kRadius * std::sin(a))};
    };
    for (int32_t k = 0; k < kKnots; ++k) {
        NodePoint knot = on(k * 0.002);
        knot.code = k == 0 ? 1 : k + 1 == kKnots ? 2 : 5;
        if (k > 0)
            for (int f = 0; f < 3; ++f)
                p.push_back(NodePoint{15, 0, 0});
        p.push_back(knot);
    }
    EXPECT_EQ(node_fillSplinePoints(p.data(), int32_t(p.size())), int32_t(p.size()));
    int32_t far = 0;
    for (const NodePoint& q : p)
        if (std::abs(std::hypot(double(q.x), double(q.y)) - kRadius) > 50) ++far;
    EXPECT_EQ(far, 0);
}

TEST(NodeDisplay, CountsSkipFillersAndTheBoxDecidesVisibility) {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    Document* doc = edit.doc.get();
    doc->viewRect = Rect16{0, 0, 100, 200};
    doc->pixelsPerMmX = doc->pixelsPerMmY = 1;
    doc->originX = doc->originY = 0;
    NodeLoop e{};
    std::vector<NodePoint> p = {{1 | NODE_POINT_SELECTED, 5000, 5000},
                                {15, 6000, 7000},
                                {15, 7000, 8000},
                                {15, 8000, 7000},
                                {2, 9000, 5000}};
    e.pointSlots = int32_t(p.size());
    node_countPoints(p.data(), &e);
    EXPECT_EQ(e.realPoints, 2);
    EXPECT_EQ(e.selectedPoints, 1);
    node_computeLoopBox(doc, p.data(), &e);
    EXPECT_EQ(e.maxY, 8000);  // fillers count for the box
    EXPECT_TRUE(e.flags & NODE_LOOP_VISIBLE);
    doc->originX = 100;  // the view moved past the loop
    node_computeLoopBox(doc, p.data(), &e);
    EXPECT_FALSE(e.flags & NODE_LOOP_VISIBLE);
}

TEST(NodeDisplay, ALoopThroughAContourAndBack) {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    NodeEditState state{0, -1, nullptr, {}};
    edit.obj->nodeEdit = &state;
    edit.store()->totals = &state.totals;
    Splines splines;
    ASSERT_EQ(contour_initModule(), 0);
    const int32_t from = edit.addLoop({{1, 0, 0}, {2, 4000, 0}, {5, 6000, 3000}, {2, 4000, 6000}});
    const int32_t to = edit.addLoop({{1, 9, 9}, {2, 8, 8}});
    Contour* c = contour_create(8);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(node_loopToContour(edit.doc.get(), from, c), 0);
    EXPECT_EQ(contour_query(c, CONTOUR_Q_COUNT, nullptr), 4);
    ContourPoint cp{};
    contour_getPoint(c, 2, &cp);
    EXPECT_EQ(cp.code, 5);
    EXPECT_DOUBLE_EQ(cp.x, 6.0);
    EXPECT_EQ(node_contourToLoop(edit.doc.get(), to, c), 0);
    const NodeLoop& e = edit.store()->nodeLoops[to];
    EXPECT_EQ(e.pointSlots, 4 + 6);  // the spline point's two segments carry fillers
    EXPECT_EQ(e.realPoints, 4);
    EXPECT_EQ(e.maxX, 6000);
    EXPECT_EQ(state.totals.pointTotal, 8);
    contour_destroy(c);
    contour_cleanupModule();
    edit.obj->nodeEdit = nullptr;
}

// A change of points redraws from the corner before them to the corner after them: curve points
// and fillers between are part of the curve that changes.
TEST(NodeDisplay, TheRedrawOfAChangeReachesTheNeighbouringCorners) {
    const std::vector<NodePoint> p = {{1, 0, 0},  {15, 0, 0}, {15, 0, 0}, {15, 0, 0}, {5, 0, 0},
                                      {15, 0, 0}, {15, 0, 0}, {15, 0, 0}, {2, 0, 0},  {2, 0, 0},
                                      {4, 0, 0},  {15, 0, 0}, {15, 0, 0}, {15, 0, 0}, {4, 0, 0}};
    const int32_t n = int32_t(p.size());
    const struct {
        int32_t first, last, from, to;
    } cases[] = {{4, 4, 0, 8}, {8, 8, 8, 9}, {9, 10, 9, 14}, {0, 0, 0, 8}, {14, 14, 9, 14}};
    for (const auto& c : cases) {
        int32_t from = -1, to = -1;
        node_findCornerNeighbours(p.data(), c.first, c.last, n, &from, &to);
        EXPECT_EQ(from, c.from) << c.first << ".." << c.last;
        EXPECT_EQ(to, c.to) << c.first << ".." << c.last;
    }
}

TEST(NodeDisplay, ArrowAngleByDirectionOfTheFirstSegment) {
    const struct {
        double xn, yn, theta;
    } cases[] = {{1, 0, 0}, {-1, 0, M_PI}, {0, -1, M_PI / 2}, {0, 1, 3 * M_PI / 2}};
    for (const auto& c : cases)
        EXPECT_NEAR(node_arrowAngle(0, 0, c.xn, c.yn), c.theta, 1e-9) << c.xn << "," << c.yn;
}

TEST(NodeDisplay, ExtentWithoutLoopsIsThePage) {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    edit.doc->pageWidth = 210;
    edit.doc->pageHeight = 297;
    node_updateExtent(edit.doc.get());
    const Box b = edit.obj->bounds;
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.bottom, 0);
    EXPECT_EQ(b.right, 210);
    EXPECT_EQ(b.top, 297);
    int32_t loop = edit.addLoop({{1, -2000, 1000}, {2, 3000, 4000}});
    NodeLoop& l = edit.store()->nodeLoops[loop];
    l.minX = -2000, l.minY = 1000, l.maxX = 3000, l.maxY = 4000;
    node_updateExtent(edit.doc.get());
    EXPECT_DOUBLE_EQ(edit.obj->bounds.left, -2);
    EXPECT_DOUBLE_EQ(edit.obj->bounds.top, 4);
}

}  // namespace
