// Point-edit mode in a document window of the running program: entering and leaving with the
// question answered by script, the undo steps it leaves, its tools and the routing of mouse, key
// and tablet events.
#include "nodeedit/ui/node_mode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_services.h"
#include "document/node_loop_file.h"
#include "document/selection.h"
#include "document/undo.h"
#include "document/undo_records.h"
#include "node_window.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/tablet.h"
#include "nodeedit/ui/fit_size_dialog.h"

namespace {

// The question's buttons.
enum : int { kYes = 1, kNo = 2, kCancel = 4 };

class NodeMode : public NodeWindowTest {
  protected:
    // A closed square of four points, from (x, y) with the side in mm; the loops changed.
    void addSquare(double x, double y, double side) {
        const int32_t x0 = int32_t(x * 1000), y0 = int32_t(y * 1000), s = int32_t(side * 1000);
        NodePoint* p = nullptr;
        const int32_t slot = dc_insertLoop(store(), 10, -1, &p);
        ASSERT_GE(slot, 0);
        const NodePoint square[] = {
            {1, x0, y0}, {2, x0 + s, y0}, {2, x0 + s, y0 + s}, {2, x0, y0 + s}, {2, x0, y0}};
        for (int i = 0; i < 5; ++i)
            p[i] = square[i];
        NodeLoop& e = store()->nodeLoops[store()->nodeSlots[slot].loop];
        e.pointSlots = 5;
        e.minX = x0, e.minY = y0, e.maxX = x0 + s, e.maxY = y0 + s;
        e.flags = NODE_LOOP_MARKERS;
        dc_unlockLoop(store(), slot, DC_SLOT_CHANGED);
        doc_setModified(doc, 1);
    }
    // The leave tool, the question answered with the button (0: no question expected).
    // With fitButton, the fit-size dialog that follows a yes is answered with that button.
    int16_t leave(int answer, bool control = false, int fitButton = 0) {
        xvt_test_set_modifiers(false, control);
        if (answer) xvt_test_answer_next(answer);
        if (fitButton) xvt_test_answer_next(fitButton);
        node_setTool(doc, NODE_TOOL_LEAVE);
        xvt_test_set_modifiers(false, false);
        return (doc->mode & DOC_MODE_NODE_EDIT) ? 0 : 1;
    }
    // A point-data object of one square, made in the mode and kept: the one step it leaves.
    DocObject* squareObject() {
        EXPECT_EQ(node_enterMode(doc), 1);
        addSquare(20, 20, 10);
        EXPECT_EQ(leave(kYes, true), 1);
        return doc->selection;
    }
    int32_t steps() { return doc->undo ? doc->undo->top : -1; }
    int32_t newestStep() { return steps() > 0 ? doc->undo->stack[steps() - 1].name : 0; }
};

TEST_F(NodeMode, EnteringWithNothingSelectedAndLeavingAtOnceLeavesNoTrace) {
    const int32_t stepsBefore = steps();
    doc->flags &= ~DOC_F_MODIFIED;
    tool_select(doc, TOOL_NODES);
    ASSERT_TRUE(doc->mode & DOC_MODE_NODE_EDIT);
    DocObject* obj = doc->selection;
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->kind, OBJ_KIND_POINTDATA);
    EXPECT_TRUE(obj->flags & 0x80);
    EXPECT_EQ(doc->toolCount, 14);  // no tablet: its button stays empty
    EXPECT_EQ(doc->tool, NODE_TOOL_POINTER);
    EXPECT_TRUE(xvt_test_menu_item(1536).found);
    EXPECT_FALSE(xvt_test_menu_item(768).found);
    EXPECT_EQ(node_modeModule().doc, doc);

    // A second document meanwhile: a beep, nothing else.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, LAYOUT_HEIGHT, "297");
        xvt_test_type(dlg, LAYOUT_WIDTH, "210");
        xvt_test_press(dlg, 1);
    });
    Document* other = doc_create(nullptr, DOC_CREATE_NEW);
    ASSERT_NE(other, nullptr);
    const int beeps = xvt_test_beep_count();
    EXPECT_EQ(node_enterMode(other), 0);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
    EXPECT_FALSE(other->mode & DOC_MODE_NODE_EDIT);
    xvt_vobj_destroy(other->window);
    xvt_scr_set_focus_vobj(win);

    EXPECT_EQ(leave(0), 1);
    EXPECT_EQ(doc->firstObject, nullptr);
    EXPECT_EQ(doc->selection, nullptr);
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_FALSE(doc->flags & DOC_F_MODIFIED);
    EXPECT_TRUE(xvt_test_menu_item(768).found);
    EXPECT_FALSE(xvt_test_menu_item(1536).found);
    EXPECT_EQ(doc->toolCount, DOC_NORMAL_TOOL_COUNT);
    EXPECT_EQ(doc->editHook, nullptr);
    EXPECT_EQ(node_modeModule().active, 0);
}

TEST_F(NodeMode, KeptNewLoopsAreOneDigitizeStep) {
    const int32_t stepsBefore = steps();
    DocObject* obj = squareObject();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(newestStep(), UNDO_TABLET_DIGITIZE);
    EXPECT_EQ(contour_firstPartPoints(obj), 5);
    EXPECT_EQ(obj->nodeEdit, nullptr);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
}

TEST_F(NodeMode, LeavingAfterAChangeByTheAnswer) {
    const struct {
        const char* what;
        int answer;
        bool control;
        int32_t toolBefore;
        bool left;
        int32_t toolAfter;
        int32_t points;   // in the object's file afterwards
        int32_t newStep;  // 0: none
        int fitButton;    // the fit-size dialog's answer; 0: not shown
    } cases[] = {
        {"no keeps the loops of entry", kNo, false, NODE_TOOL_POINTER, true, 1, 5, 0, 0},
        {"cancel stays", kCancel, false, NODE_TOOL_CUT, false, NODE_TOOL_POINTER, 5, 0, 0},
        {"cancel after drawing", kCancel, false, NODE_TOOL_DRAW, false, NODE_TOOL_DRAW, 5, 0, 0},
        {"yes with Control keeps", kYes, true, NODE_TOOL_POINTER, true, 1, 10, UNDO_CHANGE_POINTS,
         0},
        {"yes, the fit-size dialog cancelled", kYes, false, NODE_TOOL_POINTER, false,
         NODE_TOOL_POINTER, 10, 0, FITDLG_CANCEL},
        {"yes, the size kept", kYes, false, NODE_TOOL_POINTER, true, 1, 15, UNDO_CHANGE_POINTS,
         FITDLG_KEEP},
    };
    DocObject* obj = squareObject();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t stepsBefore = steps();
        ASSERT_EQ(node_enterMode(doc), 1);
        addSquare(50, 50, 5);
        doc->tool = c.toolBefore;
        EXPECT_EQ(leave(c.answer, c.control, c.fitButton), c.left ? 1 : 0);
        if (c.fitButton) {
            EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_FIT_SIZE);
        }
        EXPECT_EQ(doc->tool, c.toolAfter);
        if (!c.left) {
            EXPECT_EQ(store()->nodeLoopCount, c.points / 5 + 1);  // the mode goes on
            EXPECT_EQ(leave(kNo), 1);
        }
        EXPECT_EQ(doc->selection, obj);
        EXPECT_EQ(contour_firstPartPoints(obj), c.points);
        EXPECT_EQ(steps(), stepsBefore + (c.newStep ? 1 : 0));
        if (c.newStep) {
            EXPECT_EQ(newestStep(), c.newStep);
        }
    }
}

// The step of a kept change brings the loops of entry back, and takes them away again on redo.
TEST_F(NodeMode, TheStepOfAKeptChangeIsUndone) {
    DocObject* obj = squareObject();
    sel_clear(doc);
    sel_add(doc, obj, 1);
    ASSERT_EQ(node_enterMode(doc), 1);
    addSquare(50, 50, 5);
    ASSERT_EQ(leave(kYes, true), 1);
    EXPECT_EQ(contour_firstPartPoints(obj), 10);
    undo_undo(doc);
    EXPECT_EQ(contour_firstPartPoints(obj), 5);
    undo_redo(doc);
    EXPECT_EQ(contour_firstPartPoints(obj), 10);
}

TEST_F(NodeMode, SavingDuringTheModeKeepsTheDocumentModified) {
    squareObject();
    for (bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved, then no" : "no change");
        doc->flags &= ~DOC_F_MODIFIED;
        ASSERT_EQ(node_enterMode(doc), 1);
        if (save) {
            addSquare(60, 60, 5);
            EXPECT_EQ(doc_nodeEditServices().nodeEditSave(doc), 1);
        }
        EXPECT_EQ(leave(0), 1);
        EXPECT_EQ((doc->flags & DOC_F_MODIFIED) != 0, save);
    }
}

// An object that existed before goes when its last loop goes; the step before it stays, and one
// undo brings the object back as it was when the mode began.
TEST_F(NodeMode, EmptyingAnExistingObjectIsOneStepThatBringsItBack) {
    DocObject* obj = squareObject();
    DocObject* box = frame(100, 100, 20, 20);
    undo_beginObjectStep(doc, box, undoKindMask[OBJ_KIND_FRAME], UNDO_DRAG);
    box->posX = 120;
    undo_endObjectStep(doc, nullptr);
    const int32_t stepsBefore = steps();
    sel_clear(doc);
    sel_add(doc, obj, 1);
    ASSERT_EQ(node_enterMode(doc), 1);
    xvt_test_command(win, 516);
    xvt_test_command(win, 524);
    EXPECT_EQ(store()->nodeLoopCount, 0);
    EXPECT_EQ(leave(kYes), 1);
    for (DocObject* o = doc->firstObject; o; o = o->next)
        EXPECT_NE(o->kind, OBJ_KIND_POINTDATA);
    EXPECT_EQ(box->posX, 120);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(newestStep(), UNDO_CHANGE_POINTS);
    undo_undo(doc);
    EXPECT_EQ(box->posX, 120);
    DocObject* back = nullptr;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (o->kind == OBJ_KIND_POINTDATA) back = o;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(contour_firstPartPoints(back), 5);
}

// Without its loop store (here: no temp directory for its swap file) the mode is refused with a
// message and nothing changes.
TEST_F(NodeMode, EnteringWithoutTheLoopStoreIsRefused) {
    const std::string temp = sys_kindDirectory(FILE_KIND_TEMP), aside = temp + ".aside";
    ASSERT_EQ(std::rename(temp.c_str(), aside.c_str()), 0);
    xvt_test_answer_next(1);
    const int32_t objects = doc->objectCount;
    EXPECT_EQ(node_enterMode(doc), 0);
    ASSERT_EQ(std::rename(aside.c_str(), temp.c_str()), 0);
    EXPECT_EQ(xvt_test_last_modal().texts.count(5) ? xvt_test_last_modal().texts.at(5) : "",
              "Nicht genug Speicher !");
    EXPECT_EQ(doc->objectCount, objects);
    EXPECT_EQ(doc->tool, TOOL_SELECT);
    EXPECT_FALSE(doc->mode & DOC_MODE_NODE_EDIT);
    EXPECT_TRUE(xvt_test_menu_item(768).found);
    EXPECT_EQ(node_modeModule().active, 0);
    // It can be entered once the store can be made.
    EXPECT_EQ(node_enterMode(doc), 1);
}

// Closing the window ends the mode without a question; the changes go with the document.
TEST_F(NodeMode, ClosingTheDocumentEndsTheMode) {
    doc->flags &= ~DOC_F_MODIFIED;
    ASSERT_EQ(node_enterMode(doc), 1);
    addSquare(20, 20, 10);
    xvt_test_close(win);
    EXPECT_EQ(node_modeModule().active, 0);
    EXPECT_EQ(node_modeModule().doc, nullptr);
    EXPECT_FALSE(xvt_vobj_is_valid(win));
}

TEST_F(NodeMode, ToolChangesAndTheSpaceKey) {
    ASSERT_EQ(node_enterMode(doc), 1);
    EXPECT_EQ(node_setTool(doc, NODE_TOOL_POINTER), 0);
    EXPECT_EQ(node_setTool(doc, NODE_TOOL_CUT), 1);
    EXPECT_EQ(node_setTool(doc, NODE_TOOL_CUT), 0);
    EXPECT_EQ(node_setTool(doc, NODE_TOOL_POINTER), 1);
    EXPECT_EQ(node_setTool(doc, NODE_TOOL_MEASURE), 1);
    EXPECT_TRUE(xvt_test_has_cursor(win, CURSOR(143)));
    // The corner tool's sub-tool survives a return through Space, which opens nothing.
    node_setTool(doc, NODE_TOOL_CORNER);
    EXPECT_EQ(doc->toolVariant, NODE_SUB_CORNER);
    doc->toolVariant = NODE_SUB_SMOOTH;
    const int beeps = xvt_test_beep_count();
    xvt_test_key(win, ' ');
    EXPECT_EQ(doc->tool, NODE_TOOL_POINTER);
    xvt_test_key(win, ' ');
    EXPECT_EQ(doc->tool, NODE_TOOL_CORNER);
    EXPECT_EQ(doc->toolVariant, NODE_SUB_SMOOTH);
    EXPECT_TRUE(xvt_test_has_cursor(win, CURSOR(254)));
    EXPECT_EQ(xvt_test_beep_count(), beeps);
    // A button of the column chooses its tool.
    xvt_test_pointer(win, E_MOUSE_DOWN, toolButtonPoint(doc, NODE_TOOL_CUT));
    xvt_test_pointer(win, E_MOUSE_UP, toolButtonPoint(doc, NODE_TOOL_CUT));
    EXPECT_EQ(doc->tool, NODE_TOOL_CUT);
}

// The zoom tool is the shell's, in the mode as outside it: its band zooms in and the tool before
// it comes back; its double click returns to that tool too.
TEST_F(NodeMode, TheZoomTool) {
    ASSERT_EQ(node_enterMode(doc), 1);
    node_setTool(doc, NODE_TOOL_CUT);
    const double zoom = doc->zoom;
    node_setTool(doc, NODE_TOOL_ZOOM);
    EXPECT_EQ(doc->tool, NODE_TOOL_ZOOM);
    dragPointer(win, pagePoint(doc, 50, 150), pagePoint(doc, 100, 100));
    EXPECT_GT(doc->zoom, zoom);
    EXPECT_EQ(doc->tool, NODE_TOOL_CUT);
    EXPECT_TRUE(doc->mode & DOC_MODE_NODE_EDIT);
    node_setTool(doc, NODE_TOOL_ZOOM);
    const Rect16 v = doc->viewRect;
    mouse(E_MOUSE_DBL, Point16{short((v.top + v.bottom) / 2), short((v.left + v.right) / 2)});
    xvt_app_process_pending_events();
    EXPECT_EQ(doc->tool, NODE_TOOL_CUT);
}

// With a tablet the column has its button: capture is still to come, so it beeps.
TEST_F(NodeMode, TheTabletsButtonWithATablet) {
    digi_module().tabletConfigured = 1;
    ASSERT_EQ(node_enterMode(doc), 1);
    EXPECT_EQ(doc->toolCount, 15);
    EXPECT_EQ(tool_setTool(doc, 15), NODE_TOOL_TABLET_OFF);
    const int beeps = xvt_test_beep_count();
    const PNT button{short(doc->toolboxRect.top + TOOL_CELL * 14 + 14),
                     short(doc->toolboxRect.left + 14)};
    xvt_test_pointer(win, E_MOUSE_DOWN, button);
    xvt_test_pointer(win, E_MOUSE_UP, button);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
    EXPECT_EQ(doc->tool, NODE_TOOL_POINTER);
    digi_module().tabletConfigured = 0;
}

TEST_F(NodeMode, AClickMovesAtMostThreePixels) {
    ASSERT_EQ(node_enterMode(doc), 1);
    addSquare(20, 20, 10);
    const PNT inside = pagePoint(doc, 25, 25);
    for (int d : {3, 4}) {
        SCOPED_TRACE(d);
        xvt_test_command(win, 516);
        const PNT press = pagePoint(doc, 80, 80);
        xvt_test_pointer(win, E_MOUSE_DOWN, press);
        xvt_test_pointer(win, E_MOUSE_MOVE, PNT{short(press.v + d), short(press.h + d)});
        EXPECT_EQ(node_modeModule().bandShown, d > 3 ? 1 : 0);
        EXPECT_EQ(node_modeModule().clickPending, d > 3 ? 0 : 1);
        xvt_test_pointer(win, E_MOUSE_UP, PNT{short(press.v + d), short(press.h + d)});
        // The click deselects; the small band takes nothing.
        EXPECT_EQ(doc->selection->nodeEdit->totals.selectedTotal, 0);
    }
    // A band around the square selects its points.
    dragPointer(win, PNT{short(inside.v - 60), short(inside.h - 60)},
                PNT{short(inside.v + 60), short(inside.h + 60)});
    EXPECT_EQ(doc->selection->nodeEdit->totals.selectedTotal, 5);
}

TEST_F(NodeMode, TabletEventsActAsTheMouse) {
    ASSERT_EQ(node_enterMode(doc), 1);
    const PNT at = pagePoint(doc, 80, 80);
    NodeTabletEvent t{at.v, at.h, 0, 0};
    xvt_test_user(win, DIGI_EV_PRESS, &t);
    EXPECT_EQ(doc->mouseCaptured, 1);
    EXPECT_EQ(doc->pressPoint.h, at.h);
    t.h = short(at.h + 20);
    xvt_test_user(win, DIGI_EV_MOVE, &t);
    EXPECT_EQ(node_modeModule().bandShown, 1);
    xvt_test_user(win, DIGI_EV_RELEASE, &t);
    EXPECT_EQ(doc->mouseCaptured, 0);
    EXPECT_EQ(node_modeModule().bandShown, 0);
    xvt_test_user(win, DIGI_EV_DOUBLE, &t);
    EXPECT_EQ(doc->cursorPoint.h, t.h);
    // While a tablet button is held the mouse does not move the cursor.
    doc->tabletInput = 1;
    xvt_test_pointer(win, E_MOUSE_MOVE, pagePoint(doc, 30, 30));
    EXPECT_EQ(doc->cursorPoint.h, t.h);
    doc->tabletInput = 0;
}

TEST_F(NodeMode, CommandsLeftToTheShell) {
    ASSERT_EQ(node_enterMode(doc), 1);
    for (int32_t id : {515, 518, 519, 520, 1542, 1547, 1545, 1546})
        EXPECT_EQ(node_menuCommand(doc, id), 0) << id;
    for (int32_t id : {516, 517})
        EXPECT_EQ(node_menuCommand(doc, id), 1) << id;
}

}  // namespace
