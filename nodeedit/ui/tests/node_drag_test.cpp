// Drags of point-edit mode with injected mouse, key and tablet events: moving, turning and copying
// the selected points, the axes and the rotation centre, aligning, and the scale tool; after each
// the window's image is what a full repaint draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "alloc_failure.h"
#include "document/undo.h"
#include "node_window.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_marks.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/ui/node_drag.h"
#include "nodeedit/ui/node_mode.h"
#include "nodeedit/ui/point_dialog.h"
#include "platform/bytes.h"

namespace {

class NodeDrag : public NodeEditTest {
  protected:
    // Press on the point (mm), a move that makes it a drag, a move to the target, then the
    // release as the tablet sends it, at exactly the target (mm).
    void dragTo(double fromX, double fromY, double toX, double toY, bool shift = false,
                bool control = false) {
        const PNT from = pagePoint(doc, fromX, fromY);
        xvt_test_pointer(win, E_MOUSE_DOWN, from, 0, false, control);
        xvt_test_pointer(win, E_MOUSE_MOVE, PNT{short(from.v + 6), short(from.h + 6)}, 0, shift,
                         control);
        const PNT to = pagePoint(doc, toX, toY);
        xvt_test_pointer(win, E_MOUSE_MOVE, to, 0, shift, control);
        doc->cursorX = toX, doc->cursorY = toY;
        NodeTabletEvent t{to.v, to.h, int16_t(shift), int16_t(control)};
        xvt_test_user(win, DIGI_EV_RELEASE, &t);
        xvt_win_release_pointer();
    }
};

const std::vector<Mm> kSquare = {{1, 40, 40}, {2, 90, 40}, {2, 90, 90}, {2, 40, 90}, {2, 40, 40}};

TEST_F(NodeDrag, DraggingTheOnlySelectedPointIsOneStepThatUndoTakesBack) {
    addLoop(kSquare, NODE_LOOP_MARKERS);
    const PNT p1 = pagePoint(doc, 90, 40);
    xvt_test_pointer(win, E_MOUSE_DOWN, p1);
    xvt_test_pointer(win, E_MOUSE_UP, p1);
    ASSERT_EQ(store()->nodeLoops[0].selectedPoints, 1);
    const int32_t before = steps();
    dragTo(90, 40, 91.5, 38);
    EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 91500, 38000}));
    ASSERT_EQ(steps(), before + 1);
    EXPECT_EQ(newestStep(), UNDO_MOVE);
    EXPECT_EQ(doc->dragOperation, NODE_OP_NONE);
    expectRepaintAlike();
    // The record from slot 0: the header, then the selection state of one group and one loop.
    uint8_t raw[96];
    ASSERT_EQ(pread(undo_fd(doc), raw, sizeof raw, doc->undo->stack[steps() - 1].fPtr[0]), 96);
    bytes::Reader in(raw, sizeof raw);
    EXPECT_EQ(in.i16le(), 0);
    EXPECT_EQ(in.i32le(), 1500);
    EXPECT_EQ(in.i32le(), -2000);
    EXPECT_EQ(in.i16le(), 0);
    EXPECT_EQ(in.i16le(), 0);
    EXPECT_EQ(in.i16le(), 0);
    EXPECT_EQ(in.i32le(), 1);
    in.skip(28);
    EXPECT_EQ(in.i32le(), 1);

    undo();
    EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 90000, 40000}));
    expectRepaintAlike();
    redo();
    EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 91500, 38000}));
    expectRepaintAlike();
}

// Shift keeps the larger movement; the tablet's buttons 3 and 4 keep it horizontal or vertical;
// with the snap flag the point ends on the grid.
TEST_F(NodeDrag, TheKeysTheTabletAndTheGridConstrainAMove) {
    const struct {
        const char* what;
        bool shift;
        int32_t tablet;
        bool snap;
        double toX, toY;
        int32_t x, y;  // where the point ends
    } cases[] = {
        {"Shift keeps x", true, 0, false, 93, 41, 93000, 40000},
        {"Shift keeps y", true, 0, false, 91, 44, 90000, 44000},
        {"button 3", false, 3, false, 92, 43, 92000, 40000},
        {"button 4", false, 4, false, 92, 43, 90000, 43000},
        {"the grid", false, 0, true, 97.3, 44.9, 100000, 40000},
    };
    addLoop(kSquare, 0);
    select(0, {1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc->gridStepX = doc->gridStepY = 10;
        doc->gridOriginX = doc->gridOriginY = 0;
        if (c.snap) doc->viewFlags |= VIEW_F_SNAP;
        const PNT from = pagePoint(doc, 90, 40);
        xvt_test_pointer(win, E_MOUSE_DOWN, from);
        xvt_test_pointer(win, E_MOUSE_MOVE, PNT{short(from.v + 6), short(from.h + 6)}, 0, c.shift);
        doc->tabletInput = c.tablet;
        doc->cursorX = c.toX, doc->cursorY = c.toY;
        node_dragPoints(doc);
        NodeTabletEvent t{from.v, from.h, int16_t(c.shift), 0};
        xvt_test_user(win, DIGI_EV_RELEASE, &t);
        xvt_win_release_pointer();
        doc->tabletInput = 0;
        doc->viewFlags &= ~VIEW_F_SNAP;
        EXPECT_EQ(at(0, 1).x, c.x);
        EXPECT_EQ(at(0, 1).y, c.y);
        expectRepaintAlike();
        undo();
        EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 90000, 40000}));
    }
}

// The centre tool turns the selection about the centre; Shift snaps to the angle step, and undo
// turns back from the point as it was recomputed.
TEST_F(NodeDrag, TheCentreToolTurnsInStepsOfTheAngle) {
    doc->originX = doc->originY = -50;
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    addLoop({{1, 20, 20}, {2, 0, -10}, {2, 20, 0}}, 0);
    select(0, {1});
    node_setTool(doc, NODE_TOOL_CENTRE);
    st()->centreX = st()->centreY = 0;
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    doc->angleSnap = 15;
    const double a = -M_PI / 2 + 40 * M_PI / 180;
    dragTo(0, -10, 10 * std::cos(a), 10 * std::sin(a), true);
    EXPECT_EQ(newestStep(), UNDO_ROTATE);
    EXPECT_EQ(at(0, 1).x, 7071);
    EXPECT_EQ(at(0, 1).y, -7071);
    uint8_t raw[10];
    ASSERT_EQ(pread(undo_fd(doc), raw, sizeof raw, doc->undo->stack[steps() - 1].fPtr[0]), 10);
    EXPECT_NEAR(bytes::getF64le(raw + 2), 0.785398, 1e-6);
    expectRepaintAlike();
    undo();
    EXPECT_EQ(at(0, 1).x, 0);
    EXPECT_EQ(at(0, 1).y, -9999);
    expectRepaintAlike();
}

// Control at the press copies: a run of two points becomes a new selected loop, a single point is
// not copied; undo takes the loop away and gives the selection back.
TEST_F(NodeDrag, ACopyingDragAddsOneLoopForARunOfTwo) {
    addLoop({{1, 40, 40}, {2, 60, 40}, {2, 80, 40}, {2, 100, 40}, {2, 100, 80}, {2, 40, 40}}, 0);
    select(0, {1, 2, 4});
    dragTo(60, 40, 70, 50, false, true);
    ASSERT_EQ(store()->nodeLoopCount, 2);
    EXPECT_EQ(newestStep(), UNDO_COPY);
    EXPECT_EQ(store()->nodeLoops[1].flags & ~NODE_LOOP_VISIBLE,
              NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
    EXPECT_EQ(store()->nodeLoops[1].selectedPoints, 2);
    EXPECT_EQ(at(1, 0), (NodePoint{1 | S, 70000, 50000}));
    EXPECT_EQ(store()->nodeLoops[0].selectedPoints, 0);
    expectRepaintAlike();
    undo();
    ASSERT_EQ(store()->nodeLoopCount, 1);
    EXPECT_EQ(store()->nodeLoops[0].selectedPoints, 3);
    expectRepaintAlike();
}

// Only what fits the screen point buffer is previewed; every group moves at the release.
TEST_F(NodeDrag, GroupsBeyondThePreviewBufferStillMove) {
    addLoop(kSquare, 0);
    addLoop({{1, 120, 40}, {2, 150, 40}, {2, 150, 90}, {2, 120, 40}}, 0);
    select(0, {1});
    select(1, {1, 2});
    st()->screenCapacity = 14;
    const PNT from = pagePoint(doc, 90, 40);
    xvt_test_pointer(win, E_MOUSE_DOWN, from);
    xvt_test_pointer(win, E_MOUSE_MOVE, PNT{short(from.v + 6), short(from.h + 6)});
    EXPECT_EQ(node_dragModule().pieces, 1);
    doc->cursorX = 95, doc->cursorY = 40;
    node_dragPoints(doc);
    NodeTabletEvent t{from.v, from.h, 0, 0};
    xvt_test_user(win, DIGI_EV_RELEASE, &t);
    xvt_win_release_pointer();
    EXPECT_EQ(at(0, 1).x, 95000);
    EXPECT_EQ(at(1, 1).x, 155000);
    EXPECT_EQ(at(1, 2).x, 155000);
    expectRepaintAlike();
}

// The align palette's codes against the reference box; "]" takes a new box.
TEST_F(NodeDrag, TheAlignCodesMoveTheSelectionOntoTheReferenceBox) {
    doc->selection->bounds = Box{120, 0, 0, 100};
    addLoop({{1, 10, 20}, {2, 30, 60}, {2, 90, 90}}, 0);
    select(0, {0, 1});
    node_setTool(doc, NODE_TOOL_REFBOX);
    EXPECT_EQ(node_alignCommand(doc, ']'), 1);  // nothing held: the selection's extent
    EXPECT_EQ(st()->referenceBox[3], 30);
    doc->controlDown = 1;
    EXPECT_EQ(node_alignCommand(doc, ']'), 1);
    doc->controlDown = 0;
    EXPECT_EQ(st()->referenceBox[0], 120);
    EXPECT_EQ(st()->referenceBox[3], 100);
    st()->referenceBox[0] = 100;
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    const int32_t before = steps();
    EXPECT_EQ(node_alignCommand(doc, '_'), 1);
    EXPECT_EQ(node_alignCommand(doc, 'A'), 0);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(node_alignCommand(doc, 'N'), 1);
    EXPECT_EQ(at(0, 0).x, 40000);
    EXPECT_EQ(at(0, 0).y, 30000);
    EXPECT_EQ(newestStep(), UNDO_ALIGN);
    expectRepaintAlike();
    // Without a selection "]" takes the object's box.
    undo();
    select(0, {});
    store()->nodeLoops[0].flags = 0;
    {
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store(), 0, &p);
        for (int32_t i = 0; i < 3; ++i)
            p[i].code &= ~S;
        dc_unlockLoop(store(), slot, DC_SLOT_CHANGED);
    }
    st()->referenceBox[1] = 5;
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    node_alignCommand(doc, ']');
    EXPECT_EQ(st()->referenceBox[1], doc->selection->bounds.left);
    expectRepaintAlike();
}

// Point 1 of the mirror axis: onto point 0 it stays; with Shift it turns in angle steps.
TEST_F(NodeDrag, DraggingAnAxisEnd) {
    node_setTool(doc, NODE_TOOL_MIRROR);
    double* a = st()->mirrorAxis;
    a[0] = 50, a[1] = 40, a[2] = 50, a[3] = 100;  // y0, x0, y1, x1
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    doc->angleSnap = 45;
    const PNT end = pagePoint(doc, 100, 50);
    xvt_test_pointer(win, E_MOUSE_DOWN, end);
    EXPECT_EQ(doc->dragOperation, NODE_OP_AXIS);
    xvt_test_pointer(win, E_MOUSE_MOVE, pagePoint(doc, 40, 50));
    const double kept = a[3];
    doc->cursorX = 40, doc->cursorY = 50;
    node_dragAxis(doc);
    EXPECT_EQ(a[3], kept);  // onto point 0: the place before stays
    const PNT to = pagePoint(doc, 50, 59);
    xvt_test_pointer(win, E_MOUSE_MOVE, to, 0, true);
    const double length = std::hypot(doc->cursorX - 40, doc->cursorY - 50);
    EXPECT_NEAR(a[3] - 40, length * std::cos(M_PI / 4), 1e-9);
    EXPECT_NEAR(a[2] - 50, length * std::sin(M_PI / 4), 1e-9);
    EXPECT_NEAR(doc->statusValues[3], 45, 1e-6);
    doc->cursorX = 50, doc->cursorY = 59;  // (10, 9) from point 0
    node_dragAxis(doc);
    EXPECT_NEAR(std::hypot(a[3] - 40, a[2] - 50), 13.454, 0.001);
    EXPECT_NEAR(a[3] - 40, a[2] - 50, 1e-9);
    xvt_test_pointer(win, E_MOUSE_UP, to, 0, true);
    EXPECT_EQ(doc->dragOperation, NODE_OP_NONE);
    expectRepaintAlike();
    // Drawn from right to left it shows the same angle.
    node_drawAxis(doc, NODE_AXIS_MIRROR);
    std::swap(a[0], a[2]);
    std::swap(a[1], a[3]);
    node_drawAxis(doc, NODE_AXIS_MIRROR);
    EXPECT_NEAR(doc->statusValues[3], 45, 1e-6);
    // A press near the line takes the whole axis: point 0 comes to the press.
    const PNT onLine = pagePoint(doc, (a[1] + a[3]) / 2, (a[0] + a[2]) / 2);
    xvt_test_pointer(win, E_MOUSE_DOWN, onLine);
    EXPECT_EQ(st()->draggedEnd, -1);
    xvt_test_pointer(win, E_MOUSE_UP, onLine);
    EXPECT_NEAR(a[1], doc->cursorX, 1e-9);
    expectRepaintAlike();
}

// Enter with the align tool moves the selected points onto the alignment axis, one step each.
TEST_F(NodeDrag, EnterAlignsTheSelectionOntoTheAxis) {
    const struct {
        const char* what;
        double axis[4];
        bool shift, control;
        double x, y, wx, wy;
    } cases[] = {
        {"perpendicular", {100, 100, 120, 120}, false, false, 110, 100, 105, 105},
        {"Control", {100, 100, 120, 120}, false, true, 110, 103, 103, 103},
        {"Shift", {100, 100, 120, 120}, true, false, 110, 103, 110, 110},
        {"Control onto a vertical axis", {100, 100, 120, 100}, false, true, 110, 103, 110, 103},
    };
    node_setTool(doc, NODE_TOOL_ALIGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t loop = addLoop({{1, 60, 60}, {2, c.x, c.y}, {2, 70, 60}}, 0);
        select(loop, {1});
        node_drawAxis(doc, NODE_AXIS_ALIGN);
        std::copy(c.axis, c.axis + 4, st()->alignAxis);
        node_drawAxis(doc, NODE_AXIS_ALIGN);
        xvt_test_set_modifiers(c.shift, c.control);
        const int32_t before = steps();
        xvt_test_key(win, K_ENTER);
        xvt_test_set_modifiers(false, false);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(newestStep(), UNDO_ALIGN);
        EXPECT_NEAR(at(loop, 1).x * 0.001, c.wx, 0.002);
        EXPECT_NEAR(at(loop, 1).y * 0.001, c.wy, 0.002);
        expectRepaintAlike();
        undo();
        EXPECT_EQ(at(loop, 1).x, int32_t(std::lround(c.x * 1000)));
        expectRepaintAlike();
        dc_deleteLoop(store(), loop);
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
    }
}

// The centre marker follows a press near it; a press elsewhere starts no centre drag.
TEST_F(NodeDrag, TheCentreMarkerIsDragged) {
    node_setTool(doc, NODE_TOOL_CENTRE);
    st()->centreX = 100, st()->centreY = 100;
    xvt_dwin_invalidate_rect(win, nullptr);
    xvt_dwin_update(win);
    xvt_test_pointer(win, E_MOUSE_DOWN, pagePoint(doc, 100, 100));
    EXPECT_EQ(doc->dragOperation, NODE_OP_CENTRE);
    xvt_test_pointer(win, E_MOUSE_MOVE, pagePoint(doc, 130, 80));
    xvt_test_pointer(win, E_MOUSE_UP, pagePoint(doc, 130, 80));
    EXPECT_EQ(doc->dragOperation, NODE_OP_NONE);
    EXPECT_NEAR(st()->centreX, 130, 1);
    EXPECT_NEAR(st()->centreY, 80, 1);
    expectRepaintAlike();
    node_setTool(doc, NODE_TOOL_POINTER);
    expectRepaintAlike();
}

class NodeScale : public NodeDrag {
  protected:
    void SetUp() override {
        NodeDrag::SetUp();
        addLoop({{1, 40, 40}, {2, 80, 40}, {2, 80, 100}, {2, 40, 40}}, NODE_LOOP_MARKERS);
        node_setTool(doc, NODE_TOOL_BOX);
        ASSERT_EQ(st()->boxShown, 1);
    }
    // A drag of the handle at (x, y) mm: the cursor goes to the fixed point (fx, fy) plus the
    // factors times the distance of the press from it, the release at exactly that point.
    void dragHandle(double x, double y, double fx, double fy, double kx, double ky) {
        const PNT from = pagePoint(doc, x, y);
        xvt_test_pointer(win, E_MOUSE_DOWN, from);
        ASSERT_EQ(doc->dragOperation, NODE_OP_SCALE);
        const double toX = fx + kx * (doc->cursorX - fx), toY = fy + ky * (doc->cursorY - fy);
        const PNT to = pagePoint(doc, toX, toY);
        xvt_test_pointer(win, E_MOUSE_MOVE, to);
        doc->cursorX = toX, doc->cursorY = toY;
        node_dragScale(doc);
        NodeTabletEvent t{to.v, to.h, 0, 0};
        xvt_test_user(win, DIGI_EV_RELEASE, &t);
        xvt_win_release_pointer();
    }
    std::vector<int32_t> box() {
        return {st()->boxMinX, st()->boxMinY, st()->boxMaxX, st()->boxMaxY};
    }
};

TEST_F(NodeScale, ACornerScalesBothByTheLargerFactor) {
    EXPECT_EQ(box(), (std::vector<int32_t>{40000, 40000, 80000, 100000}));
    dragHandle(80, 100, 40, 40, 1.5, 1.2);
    EXPECT_EQ(newestStep(), UNDO_SCALE);
    EXPECT_EQ(at(0, 2), (NodePoint{2, 100000, 130000}));
    EXPECT_EQ(box(), (std::vector<int32_t>{40000, 40000, 100000, 130000}));
    expectRepaintAlike();
    undo();
    EXPECT_EQ(at(0, 2), (NodePoint{2, 80000, 100000}));
    EXPECT_EQ(box(), (std::vector<int32_t>{40000, 40000, 80000, 100000}));
    expectRepaintAlike();
    redo();
    EXPECT_EQ(box(), (std::vector<int32_t>{40000, 40000, 100000, 130000}));
    expectRepaintAlike();
}

TEST_F(NodeScale, TheLeftEdgePastTheRightMirrorsAboutIt) {
    dragHandle(40, 70, 80, 70, -1, 1);
    EXPECT_EQ(at(0, 0), (NodePoint{1, 120000, 40000}));
    EXPECT_EQ(at(0, 1), (NodePoint{2, 80000, 40000}));
    expectRepaintAlike();
}

TEST_F(NodeScale, APressOnTheCentreStartsNoDrag) {
    const PNT centre = pagePoint(doc, 60, 70);
    xvt_test_pointer(win, E_MOUSE_DOWN, centre);
    doc->cursorX = 60, doc->cursorY = 70;
    node_pressScaleTool(doc);
    EXPECT_NE(doc->dragOperation, NODE_OP_SCALE);
    xvt_test_pointer(win, E_MOUSE_UP, centre);
    EXPECT_EQ(at(0, 2), (NodePoint{2, 80000, 100000}));
}

TEST_F(NodeScale, TheDialogsWidthFactorScalesX) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, 6, "50");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(node_scaleDialog(doc), 0);
    EXPECT_EQ(box(), (std::vector<int32_t>{40000, 40000, 60000, 100000}));
    EXPECT_EQ(newestStep(), UNDO_SCALE);
    expectRepaintAlike();
    node_setTool(doc, NODE_TOOL_POINTER);
    EXPECT_EQ(node_scaleDialog(doc), -1);
    expectRepaintAlike();
}

// Dialog 171 answered by script; what it gives goes through the drag's end.
class NodePointDialog : public NodeDrag {
  protected:
    void SetUp() override {
        NodeDrag::SetUp();
        NodeGroupModule& m = node_groupModule();
        m.hitLoop = m.hitPoint = m.lastClickLoop = m.lastClickPoint = -1;
        m.currentGroup = 0;
    }
};

TEST_F(NodePointDialog, OneSelectedPointShowsItsPositionAndGoesWhereTyped) {
    addLoop({{1, 40, 40}, {2, 10, 20}, {2, 60, 40}}, 0);
    select(0, {1});
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, PTDLG_X), " 10.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, PTDLG_Y), " 20.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, PTDLG_COUNT), "1 Punkte");
        EXPECT_FALSE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg, PTDLG_ANGLE_LABEL)));
        xvt_test_type(dlg, PTDLG_X, "15");
        EXPECT_EQ(xvt_test_ctl_text(dlg, PTDLG_DX), "  5.000");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(node_pointDialog(doc), 1);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_POINT);
    EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 15000, 20000}));
    EXPECT_EQ(newestStep(), UNDO_MOVE);
    expectRepaintAlike();
}

// With several runs only an offset can be typed, in the document's unit.
TEST_F(NodePointDialog, SeveralRunsMoveByTheTypedOffset) {
    for (int32_t unit : {UNIT_MM, UNIT_INCH}) {
        SCOPED_TRACE(unit);
        doc->unit = unit;
        addLoop({{1, 40, 40}, {2, 60, 40}, {2, 80, 40}, {2, 100, 80}, {2, 40, 40}}, 0);
        select(0, {1, 3});
        xvt_test_on_next_modal([unit](WINDOW dlg) {
            for (int id : {PTDLG_X, PTDLG_Y}) {
                EXPECT_EQ(xvt_test_ctl_text(dlg, id), "-----------");
                EXPECT_FALSE(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id)));
            }
            xvt_test_type(dlg, PTDLG_DX, unit == UNIT_MM ? "5" : "1");
            xvt_test_press(dlg, 1);
        });
        EXPECT_EQ(node_pointDialog(doc), 1);
        const int32_t dx = unit == UNIT_MM ? 5000 : 25400;
        EXPECT_EQ(at(0, 1).x, 60000 + dx);
        EXPECT_EQ(at(0, 3).x, 100000 + dx);
        EXPECT_EQ(at(0, 2).x, 80000);
        expectRepaintAlike();
        dc_deleteLoop(store(), 0);
    }
    doc->unit = UNIT_MM;
}

// With the centre tool the dialog turns the selection about the typed centre.
TEST_F(NodePointDialog, TurningByATypedAngleAboutATypedCentre) {
    addLoop({{1, 40, 40}, {2, 20, 10}, {2, 60, 40}}, 0);
    select(0, {1});
    node_setTool(doc, NODE_TOOL_CENTRE);
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_FALSE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg, PTDLG_DY)));
        xvt_test_type(dlg, PTDLG_X, "10");
        xvt_test_type(dlg, PTDLG_Y, "10");
        xvt_test_type(dlg, PTDLG_DX, "90");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(node_pointDialog(doc), 1);
    EXPECT_EQ(newestStep(), UNDO_ROTATE);
    EXPECT_NEAR(at(0, 1).x, 10000, 1);
    EXPECT_NEAR(at(0, 1).y, 20000, 1);
    EXPECT_EQ(st()->centreX, 10);
    expectRepaintAlike();
}

// With the snap flag a typed offset lands on the grid point nearest the point plus the offset.
TEST_F(NodePointDialog, ATypedOffsetSnapsToTheGrid) {
    addLoop({{1, 40, 40}, {2, 12, 21}, {2, 60, 40}}, 0);
    select(0, {1});
    doc->viewFlags |= VIEW_F_SNAP;
    doc->gridStepX = doc->gridStepY = 10;
    doc->gridOriginX = doc->gridOriginY = 0;
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, PTDLG_DX, "4");
        xvt_test_type(dlg, PTDLG_DY, "3");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(node_pointDialog(doc), 1);
    doc->viewFlags &= ~VIEW_F_SNAP;
    EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 20000, 20000}));
}

// Without its working record the dialog closes as cancelled with a message; the program goes on.
TEST_F(NodePointDialog, WithoutItsWorkingRecordTheDialogIsCancelled) {
    addLoop({{1, 40, 40}, {2, 10, 20}, {2, 60, 40}}, 0);
    select(0, {1});
    const int32_t before = steps();
    xvt_test_on_next_modal([](WINDOW dlg) {
        auto* r = reinterpret_cast<PointDialogRecord*>(xvt_vobj_get_data(dlg));
        ASSERT_TRUE(r && r->state);
        xvt_timer_destroy(r->state->timer);
        delete r->state;
        r->state = nullptr;
        xvt_test_on_next_modal([](WINDOW box) {
            EXPECT_EQ(xvt_test_ctl_text(box, 5), "Nicht genug Speicher !");
            ASSERT_TRUE(xvt_test_press(box, 1));
        });
        EVENT e{};
        e.type = E_CREATE;
        kaltest::failAllocationAfter(0);
        xvt_win_dispatch_event(dlg, &e);
        EXPECT_TRUE(kaltest::allocationRefused());
        kaltest::allowAllocations();
    });
    EXPECT_EQ(node_pointDialog(doc), 0);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(at(0, 1), (NodePoint{2 | S, 10000, 20000}));
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
}

}  // namespace
