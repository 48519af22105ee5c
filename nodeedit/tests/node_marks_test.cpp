// The reference marks' geometry and the two alignment commands: the axis line clipped to a box,
// its angle, the moves onto the reference box and onto the alignment axis with their steps, and
// scaling the loops that show markers.
#include "nodeedit/node_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/undo.h"
#include "edited_object.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "scratch_temp.h"

namespace {

constexpr int32_t S = NODE_POINT_SELECTED;

struct NodeMarks : ::testing::Test {
    ScratchTemp scratch;
    kaltest::EditedObject edit;
    // Taken from edit, so it must stay declared after it.
    Document* doc = edit.doc.get();
    NodeEditState state{0, -1, nullptr, {}};
    void SetUp() override {
        ASSERT_EQ(undo_create(doc), UNDO_OK);
        node_freeGroups();
        // The object only borrows state. Members are destroyed in reverse order, state before
        // edit, so TearDown has to clear the pointer first.
        edit.obj->nodeEdit = &state;
    }
    void TearDown() override {
        edit.obj->nodeEdit = nullptr;
        node_freeGroups();
        undo_destroy(doc);
    }
    int32_t steps() { return doc->undo->top; }
    // A loop with its box.
    int32_t addLoop(const std::vector<NodePoint>& points, uint32_t flags) {
        const int32_t loop = edit.addLoop(points, flags);
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(edit.store(), loop, &p);
        node_computeLoopBox(doc, p, &edit.store()->nodeLoops[loop]);
        edit.store()->nodeLoops[loop].flags = flags;
        dc_unlockLoop(edit.store(), slot, 0);
        return loop;
    }
    // top is one past the newest step, so at least one step must be recorded.
    int32_t newestStep() { return doc->undo->stack[steps() - 1].name; }
};

TEST(NodeClipLine, TheLineThroughTheAxisInsideTheBox) {
    // The order is top, left, bottom, right, as in the reference box: ten by ten from the origin.
    const SelectionBox box{10, 0, 0, 10};
    const struct {
        const char* what;
        double axis[4];  // y0, x0, y1, x1
        NodeSegment out;
    } cases[] = {
        {"x = 5", {0, 5, 1, 5}, {10, 5, 0, 5}},
        {"y = 3", {3, 1, 3, 7}, {3, 0, 3, 10}},
        {"y = x", {0, 0, 1, 1}, {10, 10, 0, 0}},
        {"y = 0.5 x + 8, the second end on the left side", {8, 0, 9, 2}, {10, 4, 8, 0}},
    };
    // The two axis points define the line and need not reach the sides of the box. In the last
    // case (0, 8) and (2, 9), as x and y, give y = 10 at x = 4, on the top side, and y = 8 at x =
    // 0, on the left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NodeSegment s{};
        node_clipLineToBox(c.axis, &s, box);
        EXPECT_NEAR(s.y0, c.out.y0, 1e-9);
        EXPECT_NEAR(s.x0, c.out.x0, 1e-9);
        EXPECT_NEAR(s.y1, c.out.y1, 1e-9);
        EXPECT_NEAR(s.x1, c.out.x1, 1e-9);
    }
}

TEST(NodeClipLine, AnAxisShowsTheSameAngleInEitherDirection) {
    // The second runs from (10, 10) back to the origin, a direction of -135 degrees, and must
    // still read 45.
    const double rightward[4] = {0, 0, 10, 10}, leftward[4] = {10, 10, 0, 0};
    EXPECT_NEAR(node_axisAngle(rightward), 45, 1e-9);
    EXPECT_NEAR(node_axisAngle(leftward), 45, 1e-9);
    const double falling[4] = {0, 0, -10, 17.320508075688775},
                 rising[4] = {-10, 17.320508075688775, 0, 0}, none[4] = {};
    EXPECT_NEAR(node_axisAngle(falling), -30, 1e-9);
    EXPECT_NEAR(node_axisAngle(rising), -30, 1e-9);
    EXPECT_EQ(node_axisAngle(none), 0);
}

// One edge or centre of the selection onto the reference box's, as one step that undo takes back.
TEST_F(NodeMarks, TheSelectionMovesOntoTheReferenceBox) {
    edit.addLoop({{1 | S, 10000, 20000}, {2 | S, 30000, 60000}, {2, 90000, 90000}},
                 NODE_LOOP_SELECTED | NODE_LOOP_MARKERS);
    state.referenceBox[0] = 100, state.referenceBox[1] = 0;  // top, left
    state.referenceBox[2] = 0, state.referenceBox[3] = 100;  // bottom, right
    const struct {
        int32_t code;
        int32_t dx, dy;  // of the selected points
    } cases[] = {{'N', 30000, 10000}, {'H', -10000, 0}, {'I', 30000, 0}, {'J', 70000, 0},
                 {'K', 0, 40000},     {'L', 0, 10000},  {'M', 0, -20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(char(c.code));
        const int32_t before = steps();
        node_alignToReference(doc, c.code);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(newestStep(), UNDO_ALIGN);
        const auto p = edit.loops()[0];
        EXPECT_EQ(p[0].x, 10000 + c.dx);
        EXPECT_EQ(p[0].y, 20000 + c.dy);
        EXPECT_EQ(p[1].x, 30000 + c.dx);
        EXPECT_EQ(p[2].x, 90000);
        EXPECT_EQ(undo_undo(doc), UNDO_OK);
        EXPECT_EQ(edit.loops()[0][0], (NodePoint{1 | S, 10000, 20000}));
    }
    // Without a selected loop nothing is recorded.
    edit.store()->nodeLoops[0].flags = NODE_LOOP_MARKERS;
    const int32_t before = steps();
    node_alignToReference(doc, 'N');
    EXPECT_EQ(steps(), before);
}

TEST_F(NodeMarks, TheReferenceBoxIsTheSelectionOrTheObjectsBox) {
    edit.obj->bounds = Box{50, 1, 2, 60};
    edit.addLoop({{1 | S, 10000, 20000}, {2 | S, 30000, 25000}, {2, 90000, 90000}},
                 NODE_LOOP_SELECTED);
    // With 0 the selected points count, converted to mm: (10, 20) and (30, 25) give top 25, left
    // 10, bottom 20, right 30, without the unselected (90, 90). With 1 the object's bounds are
    // taken over unchanged.
    node_setReferenceBox(doc, 0);
    EXPECT_EQ(std::vector<double>(state.referenceBox, state.referenceBox + 4),
              (std::vector<double>{25, 10, 20, 30}));
    node_setReferenceBox(doc, 1);
    EXPECT_EQ(std::vector<double>(state.referenceBox, state.referenceBox + 4),
              (std::vector<double>{50, 1, 2, 60}));
}

// Onto the axis (0, 0)-(20, 20): perpendicular, horizontally with Control, vertically with Shift;
// a constrained move onto an axis along its direction leaves the point.
TEST_F(NodeMarks, ThePointsMoveOntoTheAlignmentAxis) {
    // The axis is stored as y0, x0, y1, x1. On the diagonal (10, 0) goes to (5, 5), its nearest
    // point; Control keeps y, so (10, 3) goes to (3, 3), and Shift keeps x, so it goes to (10,
    // 10).
    const struct {
        const char* what;
        double axis[4];
        int16_t control, shift;
        int32_t x, y;   // the point before
        double wx, wy;  // after, mm
    } cases[] = {
        {"perpendicular", {0, 0, 20, 20}, 0, 0, 10000, 0, 5, 5},
        {"with Control", {0, 0, 20, 20}, 1, 0, 10000, 3000, 3, 3},
        {"with Shift", {0, 0, 20, 20}, 0, 1, 10000, 3000, 10, 10},
        {"perpendicular onto a vertical axis", {0, 4, 20, 4}, 0, 0, 10000, 3000, 4, 3},
        {"with Control onto a vertical axis", {0, 4, 20, 4}, 1, 0, 10000, 3000, 10, 3},
        {"with Shift onto a horizontal axis", {2, 0, 2, 20}, 0, 1, 10000, 3000, 10, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t loop = edit.addLoop({{1, 0, 50000}, {2 | S, c.x, c.y}, {2, 9000, 50000}},
                                          NODE_LOOP_SELECTED | NODE_LOOP_MARKERS);
        std::copy(c.axis, c.axis + 4, state.alignAxis);
        doc->controlDown = c.control, doc->shiftDown = c.shift;
        const int32_t before = steps();
        node_alignToAxis(doc);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(newestStep(), UNDO_ALIGN);
        const NodePoint p = edit.loops()[size_t(loop)][1];
        // Stored coordinates are whole thousandths of a mm, so the result may be off by two of
        // them.
        EXPECT_NEAR(p.x * 0.001, c.wx, 0.002);
        EXPECT_NEAR(p.y * 0.001, c.wy, 0.002);
        EXPECT_EQ(edit.loops()[size_t(loop)][0], (NodePoint{1, 0, 50000}));
        // The keys are up before the undo, which has to bring the point back without them.
        doc->controlDown = doc->shiftDown = 0;
        EXPECT_EQ(undo_undo(doc), UNDO_OK);
        EXPECT_EQ(edit.loops()[size_t(loop)][1], (NodePoint{2 | S, c.x, c.y}));
        dc_deleteLoop(edit.store(), loop);
    }
}

TEST_F(NodeMarks, ScalingMapsTheLoopsWithMarkersAsOneStep) {
    addLoop({{1, 10000, 10000}, {2, 30000, 20000}}, NODE_LOOP_MARKERS);
    addLoop({{1, 0, 0}, {2, 5000, 5000}}, 0);
    ASSERT_EQ(node_computeScaleBox(doc), 1);
    // Loop 1 shows no markers; counted in, its point at the origin would make boxMinX 0.
    EXPECT_EQ(state.boxMinX, 10000);
    EXPECT_EQ(state.boxMaxY, 20000);
    // Each coordinate becomes (value - 10000) * factor + 0: x 30000 gives 20000 * 1.5 = 30000, y
    // 20000 gives 10000 * -2 = -20000.
    node_scaleLoops(doc, 10000, 10000, 0, 0, 1.5, -2);
    EXPECT_EQ(newestStep(), UNDO_SCALE);
    EXPECT_EQ(edit.loops()[0], (std::vector<NodePoint>{{1, 0, 0}, {2, 30000, -20000}}));
    EXPECT_EQ(edit.loops()[1][1], (NodePoint{2, 5000, 5000}));
    // The negative factor turns the loop over, so its box has to be renewed: the point that was
    // highest now sets minY.
    EXPECT_EQ(edit.store()->nodeLoops[0].minY, -20000);
    EXPECT_EQ(undo_undo(doc), UNDO_OK);
    EXPECT_EQ(edit.loops()[0], (std::vector<NodePoint>{{1, 10000, 10000}, {2, 30000, 20000}}));
    edit.store()->nodeLoops[0].flags = 0;
    EXPECT_EQ(node_computeScaleBox(doc), 0);
}

}  // namespace
