/*
 * Sends mouse and key events to a document window and checks what the tools leave in the document:
 * positions, selection, margins, zoom, current tool and undo. Page coordinates go through at() to
 * pixels, drag() turns them into a press, moves and a release, and the results are read back from
 * doc. Where pixel rounding would blur a limit, the press and cursor fields are set directly and
 * the tool functions called without events. Dialogs run inside the event or command that opens
 * them, so their answers are queued beforehand.
 */
#include "shell/ui/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "doc_window_fixture.h"
#include "document/clipboard.h"
#include "document/selection.h"
#include "document/undo.h"
#include "fonts/text_edit.h"
#include "fonts/ui/font_commands.h"
#include "fonts/ui/text_dialog.h"
#include "fonts/ui/text_edit_bar.h"
#include "fonts/ui/text_editor.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/value_dialogs.h"
#include "ui_fixture.h"

namespace {

// Helpers shared by the tool tests. Coordinates passed as doubles are page units with y growing
// upward; Point16 values are window pixels with v growing downward.
class ToolTest : public DocWindowTest {
  protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        // With snapping on, a drag would land on the grid and not where the test put it. The one
        // test about snapping turns it on again for itself.
        doc->viewFlags &= ~VIEW_F_SNAP;
    }
    // A new selected object, with the window showing it and its handles.
    DocObject* selected(double x, double y, double w, double h) {
        // The object joins the selection without replacing it: two calls in a row leave both
        // objects selected, which the align and move tests depend on.
        DocObject* o = frame(x, y, w, h);
        sel_add(doc, o, 0);
        repaint();
        return o;
    }
    // A text of one line, size 10, at the origin, selected.
    DocObject* text(double width) {
        // The layout values are filled in by hand, so no font is needed. They have to agree with
        // each other: one line of size 10 gives a raw box from 0 to 10 in height and from 0 to the
        // width across. The handles are computed from that box and therefore come last.
        DocObject* t = obj_new(doc, OBJ_KIND_TEXT);
        t->height = 10;
        t->width = width;
        t->widthFactor = 1;
        t->kindData.text.lineCount = 1;
        t->kindData.text.ascent = 1;
        t->kindData.text.lineSpacing = 10;
        t->rawBounds = Box{10, 0, 0, width};
        obj_computeHandles(doc, t, &t->rawBounds, t->handles);
        sel_add(doc, t, 1);
        return t;
    }
    void repaint() {
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
    }
    // Handle numbers as the tests use them: 1 is the top edge, 2 the upper right corner, 3 the
    // right edge, 4 the lower right corner and 7 the left edge. The pixel is taken from the
    // handles stored at the time of the call, so ask again after the object has changed.
    Point16 handle(const DocObject* o, int i) { return at(o->handles[i].x, o->handles[i].y); }
    static Point16 shifted(Point16 p, int dh, int dv) {
        // Point16 is filled with v first, while the offsets are passed with h first. A negative dv
        // moves up on the screen.
        return Point16{int16_t(p.v + dv), int16_t(p.h + dh)};
    }
    // A press, moves in steps to the end point and the release there.
    void drag(Point16 from, Point16 to, bool shift = false, bool control = false) {
        // Shift is held through the whole drag, but Ctrl is passed at the release alone. This lets
        // the tests tell a Ctrl release, which copies or cancels, from a Ctrl press.
        mouse(E_MOUSE_DOWN, from, 0, shift);
        // Multiplying before dividing by 8 makes the last step hit the end point exactly. From 100
        // to 105 the first step gives 100 + 5 / 8 = 100 and the eighth 105, so the release adds no
        // movement of its own.
        for (int i = 1; i <= 8; ++i)
            mouse(E_MOUSE_MOVE,
                  Point16{int16_t(from.v + (to.v - from.v) * i / 8),
                          int16_t(from.h + (to.h - from.h) * i / 8)},
                  0, shift);
        mouse(E_MOUSE_UP, to, 0, shift, control);
    }
    void key(int ch, bool shift = false) {
        EVENT e{};
        e.type = E_CHAR;
        e.v.chr.ch = ch;
        e.v.chr.shift = shift;
        xvt_win_dispatch_event(win, &e);
    }
    Point16 button(int32_t tool) {
        // The index counts from 1 and is looked up for the document's current tool set. A button
        // of the text tools can thus be found only while a text is being edited.
        const int32_t i = tool_toolButtonIndex(doc, tool) - 1;
        return Point16{int16_t(doc->toolboxRect.top + TOOL_CELL * i + 14),
                       int16_t(doc->toolboxRect.left + 14)};
    }
    Point16 cellCentre(const FlyoutLevel& l, int32_t cell) {
        // Cells are numbered row by row: with 5 columns, cell 7 is in row 1, column 2, both
        // counted from 0.
        return Point16{int16_t(l.cells.top + TOOL_CELL * (cell / l.columns) + 14),
                       int16_t(l.cells.left + TOOL_CELL * (cell % l.columns) + 14)};
    }
    std::vector<COLOR> pixels() {
        RCT r{};
        xvt_vobj_get_client_rect(win, &r);
        // The client rectangle starts at 0, so right and bottom serve as width and height. The
        // pixels lie row by row, and expectNoTrace() relies on that to turn an index back into a
        // position.
        std::vector<COLOR> out(size_t(r.right) * size_t(r.bottom));
        EXPECT_TRUE(xvt_dwin_read_pixels(win, out.data(), r.right, r.bottom));
        return out;
    }
    // Once the window has drawn what waits for an update, the drag has left nothing in the
    // backing image that a repaint of the whole window would not draw. (The item bar with the
    // status line is left out: its values are drawn as they change.)
    void expectNoTrace() {
        // Pending updates are drawn first. Otherwise an area still waiting to be painted would
        // count as a trace of the drag.
        xvt_dwin_update(win);
        const std::vector<COLOR> after = pixels();
        repaint();
        const std::vector<COLOR> repainted = pixels();
        RCT r{};
        xvt_vobj_get_client_rect(win, &r);
        size_t differ = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            // In a window 800 pixels wide, index 1605 is row 2, column 5.
            const int v = int(i / size_t(r.right)), h = int(i % size_t(r.right));
            if (coord_pointInRect(h, v, doc->barRect)) continue;
            // Differences are counted and checked once at the end, so a bad repaint gives one
            // failure with its size and not one for each pixel.
            differ += after[i] != repainted[i];
        }
        EXPECT_EQ(differ, 0u);
    }
    std::vector<DocObject*> selection() {
        std::vector<DocObject*> out;
        for (DocObject* o = doc->selection; o; o = o->chainNext)
            out.push_back(o);
        // Sorting by address makes two selections comparable whatever order their objects were
        // chained in.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ToolTest, TheDistortionToolReopensItsVariantPaletteAtItsButton) {
    // The second pass starts with the distortion tool already current, so it also shows that
    // pressing the button of the active tool opens the palette again.
    for (int32_t variant : {1, 2}) {
        mouse(E_MOUSE_DOWN, button(TOOL_DISTORT));
        ASSERT_EQ(tool_module().depth, 1);
        const FlyoutLevel& l = tool_module().levels[0];
        EXPECT_EQ(l.cells.left, doc->toolboxRect.right + 1);
        EXPECT_EQ(l.cells.top, doc->toolboxRect.top + TOOL_CELL * 10);
        // The cell has to be worked out while the palette is open, because the release closes it.
        const Point16 cell = cellCentre(l, variant);
        mouse(E_MOUSE_MOVE, cell);
        mouse(E_MOUSE_UP, cell);
        EXPECT_EQ(tool_module().depth, 0);
        EXPECT_EQ(doc->tool, TOOL_DISTORT);
        EXPECT_EQ(doc->toolVariant, variant);
        expectNoTrace();
    }
    // Released beside the palette: no variant, the tool before returns.
    mouse(E_MOUSE_DOWN, button(TOOL_ROTATE));
    // Rotation is chosen first so that the tool to return to differs from the distortion tool left
    // by the loop.
    mouse(E_MOUSE_UP, button(TOOL_ROTATE));
    mouse(E_MOUSE_DOWN, button(TOOL_DISTORT));
    mouse(E_MOUSE_UP, button(TOOL_DISTORT));
    EXPECT_EQ(doc->tool, TOOL_ROTATE);
}

TEST_F(ToolTest, ARightPressWithCtrlOpensTheMainPaletteAndASubPaletteClosesWithIt) {
    tool_select(doc, TOOL_ROTATE);
    const Point16 p = at(100, 150);
    const double zoom = doc->zoom;
    // Button 1 is the right one. The press itself already replaces the rotation tool by the
    // selection tool, before anything is chosen in the palette.
    mouse(E_MOUSE_DOWN, p, 1, false, true);
    EXPECT_EQ(doc->tool, TOOL_SELECT);
    ASSERT_EQ(tool_module().depth, 1);
    const FlyoutLevel& main = tool_module().levels[0];
    EXPECT_EQ(main.columns, 5);
    EXPECT_EQ(main.rows, 3);
    EXPECT_EQ(main.cells.left, p.h - 14);  // the first cell under the mouse
    EXPECT_EQ(main.cells.top, p.v - 14);
    // Hovering the zoom cell opens its palette upward; the release there closes both levels.
    const Point16 zoomCell = cellCentre(main, 1);
    mouse(E_MOUSE_MOVE, zoomCell, 1);
    ASSERT_EQ(tool_module().depth, 2);
    EXPECT_EQ(tool_module().levels[1].cells.top + 28, zoomCell.v);
    // The mouse is still over the cell that opened the sub-palette and not over one of the
    // sub-palette's own cells. Nothing is chosen, so tool and zoom must be unchanged.
    mouse(E_MOUSE_UP, zoomCell, 1);
    EXPECT_EQ(tool_module().depth, 0);
    EXPECT_EQ(doc->tool, TOOL_SELECT);
    EXPECT_EQ(doc->zoom, zoom);
    expectNoTrace();
}

TEST_F(ToolTest, APaletteIsShiftedIntoTheWindowWithOnePixelFree) {
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    // Two pixels inside the corner, a palette placed with its first cell under the mouse would lie
    // almost wholly outside the window, so it must be shifted both ways.
    const Point16 corner{int16_t(doc->viewRect.bottom - 2), int16_t(doc->viewRect.right - 2)};
    mouse(E_MOUSE_DOWN, corner, 1);
    ASSERT_EQ(tool_module().depth, 1);
    const FlyoutLevel& l = tool_module().levels[0];
    // This amounts to cells.left == client.right - 5 * TOOL_CELL, and likewise for the 3 rows
    // below.
    EXPECT_EQ(l.cells.left + 5 * TOOL_CELL - 1, client.right - 1);
    EXPECT_EQ(l.cells.top + 3 * TOOL_CELL - 1, client.bottom - 1);
    mouse(E_MOUSE_UP, corner, 1);
    EXPECT_EQ(tool_module().depth, 0);
}

TEST_F(ToolTest, ABandSelectsWhatItTouchesInEitherDirection) {
    DocObject* a = frame(20, 20, 30, 30);
    DocObject* b = frame(100, 100, 30, 30);
    frame(150, 200, 30, 30);
    // The band covers 10 to 140 both ways. It contains a (20 to 50) and b (100 to 130), while the
    // third frame starts at 150 and 200 and stays out. Both corners lie on empty page, so the
    // press starts a band and does not take hold of an object.
    const Point16 tl = at(10, 140), br = at(140, 10);
    drag(br, tl);
    const std::vector<DocObject*> upward = selection();
    EXPECT_EQ(upward.size(), 2u);
    expectNoTrace();
    drag(tl, br);
    EXPECT_EQ(selection(), upward);
    EXPECT_TRUE(sel_isSelected(doc, a) && sel_isSelected(doc, b));
    // Ctrl at the release cancels the band.
    sel_clear(doc);
    drag(tl, br, false, true);
    EXPECT_EQ(doc->selectionCount, 0);

    // A band whose edge lies on an object's edge takes it.
    sel_clear(doc);
    // No event refreshes the Ctrl state here, so it is cleared by hand after the Ctrl release
    // above.
    doc->controlDown = 0;
    // Set in page units because a pixel position would seldom fall exactly on 20. The band runs
    // from 0 to 20 across and from 50 to 100 in height; frame a covers 20 to 50 both ways, so they
    // share the single point (20, 50). Touching counts as inclusive on both axes.
    doc->pressX = 0, doc->pressY = 100;
    tool_beginRubberBand(doc);
    doc->cursorX = 20, doc->cursorY = 50;
    tool_trackRubberBand(doc);
    tool_endRubberBand(doc);
    EXPECT_EQ(selection(), std::vector<DocObject*>{a});
}

TEST_F(ToolTest, SmallZoomAndFrameBandsBeep) {
    for (int32_t tool : {TOOL_ZOOM, TOOL_FRAME}) {
        tool_select(doc, tool);
        const double zoom = doc->zoom;
        const int beeps = xvt_test_beep_count();
        const Point16 p = at(100, 100);
        // Five pixels each way is below what these tools accept: one beep, and the zoom stays as
        // it was.
        drag(p, shifted(p, 5, 5));
        EXPECT_EQ(xvt_test_beep_count(), beeps + 1) << tool;
        EXPECT_EQ(doc->zoom, zoom);
    }
    // A big zoom band zooms in and gives the tool before back.
    tool_select(doc, TOOL_SELECT);
    tool_select(doc, TOOL_ZOOM);
    const double zoom = doc->zoom;
    drag(at(50, 150), at(100, 100));
    EXPECT_GT(doc->zoom, zoom);
    EXPECT_EQ(doc->tool, TOOL_SELECT);
}

TEST_F(ToolTest, ABigFrameBandMakesAFrameThatIsDrawnAtOnce) {
    tool_select(doc, TOOL_FRAME);
    // The dialog opens during the release inside drag(), so its answer must be waiting before the
    // drag starts.
    xvt_test_on_next_modal([](WINDOW dlg) { ASSERT_TRUE(xvt_test_press(dlg, 1)); });
    drag(at(100, 40), at(40, 90));  // from the bottom-right corner up to the top-left one
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    ASSERT_EQ(doc->objectCount, 1);
    const DocObject* f = doc->firstObject;
    EXPECT_EQ(f->kind, OBJ_KIND_FRAME);
    EXPECT_EQ(doc->selection, f);
    // The corners pass through whole pixels, hence the tolerance of 1. The drag from (100, 40) to
    // (40, 90) is put in order: origin (40, 40), width 60, height 50.
    EXPECT_NEAR(f->posX, 40, 1);
    EXPECT_NEAR(f->posY, 40, 1);
    EXPECT_NEAR(f->width, 60, 1);
    EXPECT_NEAR(f->height, 50, 1);
    EXPECT_EQ(doc->tool, TOOL_SELECT);
    expectNoTrace();
    // Its lower edge is on the screen.
    const Point16 edge = at(70, f->posY);
    bool drawn = false;
    // The line may fall one pixel row off through rounding, so three rows are tried. The mask
    // keeps the colour bytes, and anything that is not white counts as drawn.
    for (int dv = -1; dv <= 1; ++dv)
        drawn |= (xvt_test_get_pixel(win, edge.h, edge.v + dv) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_TRUE(drawn);
}

TEST_F(ToolTest, MovingSnapsTheFirstObjectAndLocksToOneAxisWithShift) {
    doc->viewFlags |= VIEW_F_SNAP;
    doc->snapStepX = doc->snapStepY = 10;
    DocObject* first = selected(23, 27, 20, 20);
    DocObject* other = selected(103, 57, 20, 20);
    // The head of the selection is the object that gets snapped; the others keep their distance to
    // it. The order is set here because the second object was added later.
    sel_moveToHead(doc, first);
    const Point16 inside = at(33, 37);
    // The mouse moves by about 28 and 47, which would put the object near (51, 74). Only snapping
    // can make both coordinates multiples of 10.
    drag(inside, at(61, 84));
    EXPECT_DOUBLE_EQ(std::fmod(first->posX, 10), 0);
    EXPECT_DOUBLE_EQ(std::fmod(first->posY, 10), 0);
    EXPECT_DOUBLE_EQ(other->posX - first->posX, 80);
    EXPECT_DOUBLE_EQ(other->posY - first->posY, 30);
    expectNoTrace();
    undo_undo(doc);
    EXPECT_DOUBLE_EQ(first->posX, 23);
    EXPECT_DOUBLE_EQ(first->posY, 27);

    doc->viewFlags &= ~VIEW_F_SNAP;
    const Point16 from = at(33, 37);
    // The horizontal part, 60 pixels against 12, is the larger one, so Shift keeps that axis and y
    // stays exactly 27.
    drag(from, shifted(from, 60, -12), true);
    EXPECT_GT(first->posX, 23);
    EXPECT_DOUBLE_EQ(first->posY, 27);
}

TEST_F(ToolTest, CtrlAtTheReleaseOfAMoveMakesACopy) {
    DocObject* o = selected(20, 20, 20, 20);
    const int32_t count = doc->objectCount;
    const Point16 from = at(30, 30);
    drag(from, shifted(from, 80, 0), false, true);
    EXPECT_EQ(doc->objectCount, count + 1);
    // The original stays exactly where it was. The copy is what moved, and it takes over the
    // selection.
    EXPECT_DOUBLE_EQ(o->posX, 20);
    ASSERT_NE(doc->selection, o);
    EXPECT_GT(doc->selection->posX, 20);
}

TEST_F(ToolTest, ArrowKeysNudgeByWholeMillimetresAndEnterApplies) {
    DocObject* o = selected(20.4, 30, 20, 20);
    // The key goes to the next whole millimetre, 20.4 to 21, and does not add 1 to give 21.4. With
    // Shift the step is ten: 30 becomes 40.
    key(K_RIGHT);
    EXPECT_EQ(doc->dragOperation, TRACK_NUDGE);
    EXPECT_DOUBLE_EQ(o->posX, 20.4);  // only the preview moved
    key(K_UP, true);
    key(K_ENTER);
    EXPECT_EQ(doc->dragOperation, TRACK_NONE);
    EXPECT_DOUBLE_EQ(o->posX, 21);
    EXPECT_DOUBLE_EQ(o->posY, 40);
    expectNoTrace();
    // Enter without an arrow key before it is left to the other handlers.
    EVENT e{};
    e.type = E_CHAR;
    e.v.chr.ch = K_ENTER;
    // Called directly to see the return value: 0 means the key was not used.
    EXPECT_EQ(tool_keyEvent(doc, &e), 0);
    // One undo takes back both arrow keys. Were they separate steps, this would revert the upward
    // one alone and leave posX at 21.
    undo_undo(doc);
    EXPECT_DOUBLE_EQ(o->posX, 20.4);
}

TEST_F(ToolTest, AlignAndMirrorChoices) {
    DocObject* a = selected(20, 20, 20, 20);
    DocObject* b = selected(100, 60, 40, 10);
    // Index 2 is the left margin, 1 the bottom one and 0 the top one, measured down from the
    // page's upper edge.
    doc->margins[2] = 10;
    tool_alignSelection(doc, TOOL_ALIGN_LEFT);
    EXPECT_DOUBLE_EQ(a->bounds.left, 10);
    EXPECT_DOUBLE_EQ(b->bounds.left, 10);
    // The margins are drawn round the selection as aligned: left 10, bottom 20 from a's lower
    // edge, and top at pageHeight - 70, since b reaches from 60 to 60 + 10.
    tool_alignSelection(doc, TOOL_MARGINS_AROUND);
    EXPECT_DOUBLE_EQ(doc->margins[2], 10);
    EXPECT_DOUBLE_EQ(doc->margins[1], 20);
    EXPECT_DOUBLE_EQ(doc->margins[0], doc->pageHeight - 70);
    // A restricted object is passed over while the rest of the selection is still mirrored.
    b->restrictions |= OBJ_NO_MIRROR;
    tool_mirrorSelection(doc, TOOL_MIRROR_BOTH);
    EXPECT_EQ(a->mirrorX, 1);
    EXPECT_EQ(a->mirrorY, 1);
    EXPECT_EQ(b->mirrorX, 0);
}

TEST_F(ToolTest, ACornerDragKeepsTheProportions) {
    DocObject* o = selected(50, 50, 40, 20);
    const Point16 from = handle(o, 4);
    // The mouse moves sideways only, yet the height must grow along with the width to hold the
    // ratio 40 / 20 = 2.
    drag(from, shifted(from, int(40 * doc->pixelsPerMmX), 0));
    EXPECT_NEAR(o->width / o->height, 2.0, 1e-9);
    EXPECT_GT(o->width, 60);
    expectNoTrace();
    undo_undo(doc);
    EXPECT_DOUBLE_EQ(o->width, 40);
    // Turned inside out: refused.
    const Point16 corner = handle(o, 4);
    // The object covers 50 to 90 across and 50 to 70 in height. (20, 90) is left of and above it,
    // so the lower right corner would pass both opposite edges; the old width must remain.
    drag(corner, at(20, 90));
    EXPECT_DOUBLE_EQ(o->width, 40);
}

TEST_F(ToolTest, ATextsSideEdgeChangesItsWidthFactorWithinItsLimits) {
    DocObject* t = text(50);
    // The factor is the new width over the old, divided by the growth in size. Moving the right
    // edge by 50 gives 100 / 50 = 2; by 1000 it gives 21, held at 10. The left edge moved in by
    // 49.9 leaves 0.1 / 50 = 0.002, raised to 0.1. Doubling the height to 20 at the same width
    // halves the factor to 0.5.
    struct Case {
        int32_t handle;
        double dx, dy;
        double size, factor;
    } cases[] = {
        {3, 50, 0, 10, 2},      // twice as wide: the factor doubles, the size stays
        {3, 1000, 0, 10, 10},   // stops at factor 10
        {7, 49.9, 0, 10, 0.1},  // nearly nothing left: stops at 0.1
        {1, 0, 10, 20, 0.5},    // the top edge: the size
    };
    for (const Case& c : cases) {
        // The rescaling writes into the object, so each case has to start from the values that
        // match the start box.
        t->height = 10, t->widthFactor = 1, t->kindData.text.lineSpacing = 10;
        doc->pressX = doc->pressY = 0;
        doc->cursorX = c.dx, doc->cursorY = c.dy;
        const Box start{10, 0, 0, 50};
        const Box now = tool_scaleBox(doc, &start, c.handle);
        tool_rescaleTextObject(t, &start, &now, 1, 0);
        EXPECT_NEAR(t->height, c.size, 1e-9) << c.handle << " " << c.dx;
        EXPECT_NEAR(t->widthFactor, c.factor, 1e-9) << c.handle << " " << c.dx;
    }
}

TEST_F(ToolTest, TheSlantDragStopsAt85Degrees) {
    tool_select(doc, TOOL_SLANT);
    DocObject* o = selected(50, 50, 20, 20);
    const Point16 top = handle(o, 1);
    // Keeping v unchanged makes this a purely sideways pull, as far as the view allows.
    drag(top, Point16{top.v, int16_t(doc->viewRect.right - 1)});
    EXPECT_DOUBLE_EQ(std::fabs(o->slant), 85.0);
    expectNoTrace();
}

TEST_F(ToolTest, CtrlAtTheReleaseOfARotationMakesARotatedCopy) {
    tool_select(doc, TOOL_ROTATE);
    DocObject* o = selected(50, 50, 40, 20);
    const int32_t count = doc->objectCount;
    const Point16 corner = handle(o, 2);
    drag(corner, shifted(corner, -40, -60), false, true);
    EXPECT_EQ(doc->objectCount, count + 1);
    // The original is not turned at all; the rotation goes to the copy, which is now the
    // selection.
    EXPECT_DOUBLE_EQ(o->rotation, 0);
    ASSERT_NE(doc->selection, o);
    EXPECT_NE(doc->selection->rotation, 0);
    // Without Ctrl the object turns, in steps of a tenth of a degree.
    sel_clear(doc);
    // The copy was left selected, so the original has to be selected again before it can be
    // dragged.
    sel_add(doc, o, 1);
    repaint();
    drag(handle(o, 2), shifted(handle(o, 2), -40, -60));
    EXPECT_NE(o->rotation, 0);
    // 12.3 degrees gives 123 and remainder 0, while 12.34 would give 0.4. std::remainder measures
    // to the nearest whole number, so 122.9999999 also passes, where fmod would return almost 1.
    EXPECT_NEAR(std::remainder(o->rotation * 10, 1.0), 0, 1e-6);
    expectNoTrace();
}

TEST_F(ToolTest, TheArcRadiusIsHalfTheWidthOverTheAngle) {
    tool_select(doc, -TOOL_DISTORT);
    doc->toolVariant = 0;
    DocObject* t = text(60);
    // Handle 2 of this text sits at (60, 10). The cursor positions below are to its right,
    // practically on it, and to its left.
    doc->hitHandle = 2;
    ASSERT_TRUE(tool_beginTransform(doc, t));
    ASSERT_EQ(doc->dragOperation, TRACK_TEXT_ARC);
    struct Case {
        double x, y;
    } cases[] = {{70, 10}, {60, 10.0001}, {50, 10}};
    for (const Case& c : cases) {
        doc->cursorX = c.x, doc->cursorY = c.y;
        tool_trackTransform(doc, t);
        const double angle = t->kindData.text.arcAngle;
        // An angle of 0.5 gives 60 / (2 * 0.5) = 60. Up to 0.001 the radius is stored as 0,
        // because the quotient would reach 30000 and more and has no value at angle 0.
        const double expected = std::fabs(angle) > 0.001 ? std::fabs(60 / (2 * angle)) : 0.0;
        EXPECT_NEAR(t->kindData.text.arcRadius, expected, 1e-9) << c.x;
    }
    tool_endTransform(doc, t);
    EXPECT_EQ(doc->dragOperation, TRACK_NONE);
}

}  // namespace

namespace {

TEST(ToolCursors, EveryToolCursorIsAPictureWithItsHotSpot) {
    // The pictures are looked up in this set, so it must be chosen before the first search. No
    // window is needed, hence a plain TEST.
    res_useBuiltinSet();
    for (int id = 128; id <= 154; ++id) {
        const ResPicture* p = res_findPicture(id);
        ASSERT_NE(p, nullptr) << id;
        EXPECT_EQ(p->width, 32) << id;
    }
    EXPECT_EQ(res_findPicture(128)->hotX, 11);  // the magnifier's centre
    EXPECT_EQ(res_findPicture(151)->hotY, 15);
}

}  // namespace

namespace {

TEST_F(ToolTest, TheAngleCommandsAskForTheAngleOfTheFirstSelectedObject) {
    DocObject* o = selected(50, 50, 40, 20);
    o->slant = 12;
    std::string shown;
    // The field is read before it is overwritten, which captures the value the dialog opened with.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        shown = xvt_test_ctl_text(dlg, NUMBER_FIELD);
        xvt_test_type(dlg, NUMBER_FIELD, "-20");
        xvt_test_press(dlg, 1);
    });
    command(770);
    EXPECT_EQ(std::stod(shown), -12);  // shown the other way round
    // The sign is turned on the way in as well: typing -20 stores 20.
    EXPECT_DOUBLE_EQ(o->slant, 20);
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, NUMBER_FIELD, "370");
        xvt_test_press(dlg, 1);
    });
    command(769);
    // Full turns are dropped: 370 - 360 = 10.
    EXPECT_DOUBLE_EQ(o->rotation, 10);
    undo_undo(doc);
    EXPECT_DOUBLE_EQ(o->rotation, 0);
    // No dialog answer is queued for the next command: a beep is expected in place of the dialog.
    o->restrictions |= OBJ_NO_ROTATE;
    const int beeps = xvt_test_beep_count();
    command(769);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
}

// Two frames are no text and shape: the command refuses them with a beep.
TEST_F(ToolTest, TheShapeCommandBeepsWhenItRefuses) {
    selected(50, 50, 40, 20);
    selected(150, 50, 40, 20);
    const int beeps = xvt_test_beep_count();
    command(CMD_TEXT_INTO_SHAPE);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
}

}  // namespace

namespace {

TEST_F(ToolTest, AMarginDraggedFromTheRulerStopsAtThePageAndCtrlCancels) {
    // Without visible rulers there would be no ruler to press on.
    ASSERT_TRUE(doc->viewFlags & VIEW_F_RULERS);
    const auto rulerAt = [&](double x) {
        // The point is in the middle of the ruler's height, at the column of page position x.
        return Point16{int16_t((doc->hRulerRect.top + doc->hRulerRect.bottom) / 2), at(x, 0).h};
    };
    // The release is at the right edge of the view, beyond the page, so the margin stops at the
    // page width.
    drag(rulerAt(0), Point16{at(400, 100).v, int16_t(doc->viewRect.right - 1)});
    EXPECT_DOUBLE_EQ(doc->margins[2], doc->pageWidth);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
    expectNoTrace();
    // The margin now lies at the page width, so that is where it is picked up. A release at 40
    // would move it there if Ctrl did not cancel.
    drag(rulerAt(doc->pageWidth), at(40, 100), false, true);
    EXPECT_DOUBLE_EQ(doc->margins[2], doc->pageWidth);
    EXPECT_EQ(doc->dragOperation, TRACK_NONE);
}

TEST_F(ToolTest, AVerticalMeasuringLineReportsPlusOrMinus90Degrees) {
    tool_select(doc, TOOL_MEASURE);
    const Point16 p = at(50, 100);
    // h does not change, so the horizontal part is exactly 0 and a plain quotient of height over
    // width would divide by zero. Up on the screen is the positive direction: 90 here, -90 for the
    // downward drag below.
    drag(p, shifted(p, 0, -80));
    EXPECT_DOUBLE_EQ(doc->statusValues[3], 90);
    EXPECT_DOUBLE_EQ(doc->statusValues[0], 0);
    EXPECT_GT(doc->statusValues[2], 0);
    expectNoTrace();
    drag(p, shifted(p, 0, 80));
    EXPECT_DOUBLE_EQ(doc->statusValues[3], -90);
}

}  // namespace

namespace {

TEST_F(ToolTest, ANewObjectFollowsTheMouseUntilTheClickThatPlacesIt) {
    // Made, selected and not drawn yet, as the placing routines leave it.
    DocObject* o = frame(0, 0, 20, 10);
    sel_add(doc, o, 1);
    // Taken after the object was made, so undoing the placement has to give one less.
    const int32_t count = doc->objectCount;
    doc->placementPending = 1;
    // The object's origin and the press are both at 0, so the origin follows the mouse itself: at
    // (60, 80) the object is at (60, 80).
    doc->pressX = doc->pressY = 0;
    clip_module().pendingStepCode = UNDO_INSERT_FRAME;
    // No button is down. While a placement is pending, a plain move starts the tracking, and the
    // next press ends it.
    mouse(E_MOUSE_MOVE, at(40, 70));
    EXPECT_EQ(doc->dragOperation, TRACK_MOVE);
    mouse(E_MOUSE_MOVE, at(60, 80));
    mouse(E_MOUSE_DOWN, at(60, 80));
    mouse(E_MOUSE_UP, at(60, 80));
    EXPECT_EQ(doc->placementPending, 0);
    EXPECT_NEAR(o->posX, 60, 1);
    EXPECT_NEAR(o->posY, 80, 1);
    expectNoTrace();
    undo_undo(doc);  // the placing is the step that made it
    EXPECT_EQ(doc->objectCount, count - 1);
}

}  // namespace

namespace {

bool menuBarShows(const char* title) {
    const std::vector<std::string> bar = xvt_test_menu_bar();
    // The title must match exactly, including the & that marks the access key.
    return std::find(bar.begin(), bar.end(), title) != bar.end();
}

namespace {

// A new text started by the text tool asks for its first attributes: a real font.
void answerNewTextAttributes() {
    // The answer serves one dialog, so this is called again before each press that starts a new
    // text.
    xvt_test_on_next_modal([](WINDOW dlg) {
        ASSERT_TRUE(
            xvt_test_select(dlg, TEXTDLG_DIRS, listIndexOf(dlg, TEXTDLG_DIRS, "TrueType"), false));
        xvt_test_type(dlg, TEXTDLG_FONT, "DejaVu Sans");
        xvt_test_type(dlg, TEXTDLG_SIZE, "10");
        ASSERT_TRUE(xvt_test_press(dlg, TEXTDLG_OK));
    });
}

}  // namespace

TEST_F(ToolTest, TheTextToolEditsInPlaceWithTheTextMenuInsteadOfTheObjectMenu) {
    ASSERT_TRUE(menuBarShows("&Manipulieren"));
    tool_select(doc, TOOL_TEXT);
    const Point16 press = at(50, 80);
    answerNewTextAttributes();
    mouse(E_MOUSE_DOWN, press);
    mouse(E_MOUSE_UP, press);
    DocObject* t = doc->selection;
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->posX, 50, 0.5);
    EXPECT_NEAR(t->posY, 80, 0.5);
    EXPECT_TRUE(menuBarShows("&Text"));
    EXPECT_FALSE(menuBarShows("&Manipulieren"));
    for (int ch : {'O', 'K'}) {
        EVENT e{};
        e.type = E_CHAR;
        e.v.chr.ch = ch;
        xvt_win_dispatch_event(win, &e);
    }
    // Choosing another tool ends the edit. The text, font name and size are checked on the object
    // only after that.
    tool_select(doc, TOOL_SELECT);
    EXPECT_FALSE(doc->mode & DOC_MODE_TEXT_EDIT);
    EXPECT_STREQ(t->kindData.text.text, "OK");
    EXPECT_STREQ(t->name, "DejaVu Sans");  // the attributes asked for when it began
    EXPECT_DOUBLE_EQ(t->height, 10);
    EXPECT_TRUE(menuBarShows("&Manipulieren"));
    EXPECT_FALSE(menuBarShows("&Text"));

    // Left without typing, a new text goes again and leaves no undo step.
    sel_clear(doc);
    const int32_t objects = doc->objectCount;
    // Text and enabled state are both kept: an extra undo step could show in either.
    const XvtShownItem undo = xvt_test_menu_item(513);
    tool_select(doc, TOOL_TEXT);
    answerNewTextAttributes();
    mouse(E_MOUSE_DOWN, press);
    mouse(E_MOUSE_UP, press);
    EXPECT_EQ(doc->objectCount, objects + 1);
    tool_select(doc, TOOL_SELECT);
    EXPECT_EQ(doc->objectCount, objects);
    EXPECT_EQ(xvt_test_menu_item(513).text, undo.text);
    EXPECT_EQ(xvt_test_menu_item(513).enabled, undo.enabled);

    // An edit still running when the document closes ends with it.
    tool_select(doc, TOOL_TEXT);
    answerNewTextAttributes();
    mouse(E_MOUSE_DOWN, press);
    mouse(E_MOUSE_UP, press);
    EXPECT_TRUE(doc->mode & DOC_MODE_TEXT_EDIT);
    doc_destroyWindow(doc);
    // The document is gone after its window is destroyed, so the fixture must not keep pointing at
    // it.
    doc = nullptr;
    EXPECT_EQ(texted_module().doc, nullptr);
}

TEST_F(ToolTest, WhileEditingTheColumnAndPaletteChooseTheEditorsSubToolsAndItsBarStandsIn) {
    // Kept to prove at the end that the same bar returns and not a new one.
    ItemBar* documentBar = doc->itemBar;
    ASSERT_NE(documentBar, nullptr);
    const double pageZoom = doc->zoom;
    tool_select(doc, TOOL_TEXT);
    answerNewTextAttributes();
    mouse(E_MOUSE_DOWN, at(50, 80));
    mouse(E_MOUSE_UP, at(50, 80));
    ASSERT_TRUE(doc->mode & DOC_MODE_TEXT_EDIT);
    EXPECT_EQ(doc->tool, TEXT_TOOL_CURSOR);
    EXPECT_EQ(doc->toolCount, TEXT_TOOL_COUNT);
    // The editor's bar takes the place of the document's, which stays out of sight.
    ASSERT_NE(doc->itemBar, documentBar);
    EXPECT_TRUE(documentBar->flags & BAR_F_HIDDEN);
    EXPECT_FALSE(doc->itemBar->flags & BAR_F_HIDDEN);
    key('O');
    key('K');
    EXPECT_EQ(bar_item(doc->itemBar, TEXT_BAR_COUNT)->value.text, std::string("2"));
    EXPECT_EQ(bar_item(doc->itemBar, TEXT_BAR_POSITION)->value.text, std::string("1 : 3"));

    // A right press opens the text set's palette with the text cursor under the mouse; the
    // zoom chosen there keeps the edit.
    const Point16 p = at(100, 150);
    mouse(E_MOUSE_DOWN, p, 1);
    ASSERT_EQ(tool_module().depth, 1);
    const FlyoutLevel& palette = tool_module().levels[0];
    EXPECT_EQ(palette.columns, 5);
    EXPECT_EQ(palette.rows, 2);
    EXPECT_EQ(palette.table[0], TEXT_TOOL_CURSOR);
    const Point16 zoomCell = cellCentre(palette, 1);
    // The hover has to come first, since the second level has no cells to aim at until it is open.
    mouse(E_MOUSE_MOVE, zoomCell, 1);
    mouse(E_MOUSE_MOVE, cellCentre(tool_module().levels[1], 0), 1);
    mouse(E_MOUSE_UP, cellCentre(tool_module().levels[1], 0), 1);
    EXPECT_EQ(tool_module().depth, 0);
    EXPECT_EQ(doc->tool, TOOL_ZOOM);
    EXPECT_TRUE(doc->mode & DOC_MODE_TEXT_EDIT);
    // Its band zooms in, and the text cursor comes back.
    const double zoomed = doc->zoom;
    drag(at(20, 20), at(120, 120));
    EXPECT_GT(doc->zoom, zoomed);
    EXPECT_EQ(doc->tool, TEXT_TOOL_CURSOR);
    EXPECT_TRUE(doc->mode & DOC_MODE_TEXT_EDIT);

    // The bar's buttons send the document's commands: the view before the zoom comes back.
    xvt_scr_set_focus_vobj(win);
    // The result is 1 for an item that acts as a button and 0 for one that does not, such as the X
    // field below.
    EXPECT_EQ(text_editBarClicked(doc->itemBar, 1008, BAR_EV_CLICK, 0, 0), 1);
    EXPECT_EQ(doc->zoom, pageZoom);
    EXPECT_EQ(text_editBarClicked(doc->itemBar, TEXT_BAR_X, BAR_EV_CLICK, 0, 0), 0);
    EXPECT_TRUE(doc->mode & DOC_MODE_TEXT_EDIT);

    // Superscript raises and halves the current attributes; the edit goes on.
    const TextRun& current = texted_module().object->kindData.text.editState->current;
    const double size = current.sizeFactor;
    mouse(E_MOUSE_DOWN, button(TEXT_TOOL_SUPERSCRIPT));
    mouse(E_MOUSE_UP, button(TEXT_TOOL_SUPERSCRIPT));
    EXPECT_DOUBLE_EQ(current.sizeFactor, size / 2);
    // The shift is taken from the size before halving: a factor of 1 becomes 0.5 with a shift of
    // 0.75.
    EXPECT_DOUBLE_EQ(current.shiftY, 0.75 * size);
    EXPECT_TRUE(doc->mode & DOC_MODE_TEXT_EDIT);

    // The leave button of the column ends the edit: the standard set and bar come back.
    mouse(E_MOUSE_DOWN, button(TEXT_TOOL_LEAVE));
    mouse(E_MOUSE_UP, button(TEXT_TOOL_LEAVE));
    EXPECT_FALSE(doc->mode & DOC_MODE_TEXT_EDIT);
    EXPECT_EQ(doc->tool, TOOL_SELECT);
    EXPECT_EQ(doc->toolCount, DOC_NORMAL_TOOL_COUNT);
    EXPECT_EQ(doc->itemBar, documentBar);
    EXPECT_FALSE(documentBar->flags & BAR_F_HIDDEN);
    EXPECT_STREQ(doc->selection->kindData.text.text, "OK");
}

}  // namespace
