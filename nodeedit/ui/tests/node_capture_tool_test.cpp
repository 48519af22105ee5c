// The draw-points tool with injected mouse and command events: loops clicked point by point,
// line and curve points, ending and closing, taking points back and bringing them again, and
// continuing a loop behind a selected point; the window shows what a full repaint draws.
#include <gtest/gtest.h>

#include <vector>

#include "node_window.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/ui/node_draw_tool.h"

namespace {

class NodeCapture : public NodeEditTest {
  protected:
    void startTool() {
        node_setTool(doc, NODE_TOOL_DRAW);
        ASSERT_EQ(doc->tool, NODE_TOOL_DRAW);
        ASSERT_EQ(doc->dragOperation, NODE_OP_CAPTURE);
    }
    void moveTo(double x, double y) {
        xvt_test_pointer(win, E_MOUSE_MOVE, pagePoint(doc, x, y));
        doc->cursorX = x, doc->cursorY = y;
        node_drawTrack(doc);
    }
    // A click at the page point (mm) as the mouse makes it, at exactly that place.
    void click(double x, double y) {
        moveTo(x, y);
        const PNT p = pagePoint(doc, x, y);
        xvt_test_pointer(win, E_MOUSE_DOWN, p);
        doc->cursorX = x, doc->cursorY = y;
        xvt_test_pointer(win, E_MOUSE_UP, p);
    }
    // The real points' codes of a loop (selection bits dropped).
    std::vector<int32_t> codes(int32_t loop) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < store()->nodeLoops[loop].pointSlots; ++i)
            if ((at(loop, i).code & 0xF) != NODE_CODE_FILLER) out.push_back(at(loop, i).code & 0xF);
        return out;
    }
    // A point clicked at (x, y) mm: the click's pixel is that place within a pixel.
    void expectAt(int32_t loop, int32_t i, int32_t code, double x, double y) {
        const NodePoint p = at(loop, i);
        const double pixel = 1000 / doc->pixelsPerMmX + 1;
        EXPECT_EQ(p.code, code) << i;
        EXPECT_NEAR(p.x, x * 1000, pixel) << i;
        EXPECT_NEAR(p.y, y * 1000, pixel) << i;
    }
    int32_t live() { return st()->drawLive; }
    NodePoint livePoint() { return st()->lockedPoints[live()]; }
};

TEST_F(NodeCapture, ClicksMakeAnOpenLoopInOneStep) {
    const int32_t before = steps();
    startTool();
    click(30, 30);
    click(60, 30);
    click(60, 30);  // on the last point: nothing
    moveTo(70, 50);
    expectRepaintAlike();
    click(60, 60);
    moveTo(80, 70);
    expectRepaintAlike();
    ASSERT_EQ(store()->nodeLoopCount, 1);
    EXPECT_EQ(node_flyout4Chosen(doc, 14), 1);
    EXPECT_EQ(codes(0), (std::vector<int32_t>{1, 2, 2}));
    expectAt(0, 2, 2, 60, 60);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(newestStep(), UNDO_DIGITIZE);
    expectRepaintAlike();

    // A start and the live point end as an open loop of two points.
    click(10, 10);
    moveTo(20, 15);
    node_flyout4Chosen(doc, 14);
    ASSERT_EQ(store()->nodeLoopCount, 2);
    EXPECT_EQ(store()->nodeLoops[1].pointSlots, 2);
    expectAt(1, 1, 2, 20, 15);
    expectRepaintAlike();

    // Closing puts the last point on the start.
    click(10, 50);
    click(20, 50);
    moveTo(25, 55);
    node_flyout4Chosen(doc, 13);
    EXPECT_EQ(codes(2), (std::vector<int32_t>{1, 2, 2}));
    expectAt(2, 2, 2, 10, 50);
    expectRepaintAlike();

    // Undo of the document takes the whole loop.
    undo();
    EXPECT_EQ(store()->nodeLoopCount, 2);
}

TEST_F(NodeCapture, CurvePointsGetFillersAndAtMost198InARow) {
    startTool();
    node_flyout4Chosen(doc, 19);  // code 5
    ASSERT_EQ(st()->drawCode, 5);
    for (double x : {10, 20}) {
        doc->cursorX = x, doc->cursorY = x;
        ASSERT_EQ(node_drawAddPoint(doc, 1), 1);
    }
    // The segment to the curve point has its three fillers.
    EXPECT_EQ(at(0, 4).code & 0xF, 5);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(at(0, i).code & 0xF, NODE_CODE_FILLER);
    // The live curve point on the last curve point lies 2 micrometres left of it.
    moveTo(20, 20);
    EXPECT_EQ(livePoint().x, 20000 - 2);
    EXPECT_EQ(livePoint().y, 20000);
    moveTo(25, 20);
    expectRepaintAlike();
    // 198 curve points in a row; the next one still is one, the one after it breaks the row.
    for (int i = 2; i <= 198; ++i) {
        doc->cursorX = 20 + i * 0.5, doc->cursorY = 12 + (i % 2);
        ASSERT_EQ(node_drawAddPoint(doc, 1), 1);
    }
    doc->cursorX = 130, doc->cursorY = 40;
    node_drawAddPoint(doc, 1);
    EXPECT_EQ(livePoint().code & 0xF, PT_LINE);
    std::vector<int32_t> c = codes(0);
    ASSERT_EQ(c.size(), 201u);  // start, 199 points, the live one
    EXPECT_EQ(c[199], 5);
    doc->cursorX = 140, doc->cursorY = 40;
    node_drawAddPoint(doc, 1);
    c = codes(0);
    EXPECT_EQ(c[200], PT_BREAK);
    moveTo(150, 50);
    expectRepaintAlike();
}

TEST_F(NodeCapture, PointsAreTakenBackAndBroughtAgain) {
    const int32_t before = steps();
    startTool();
    click(30, 30);
    ASSERT_EQ(steps(), before + 1);
    // The first point taken back: no loop and no step.
    undo();
    EXPECT_EQ(store()->nodeLoopCount, 0);
    EXPECT_EQ(steps(), before);
    expectRepaintAlike();
    redo();
    ASSERT_EQ(store()->nodeLoopCount, 1);
    expectAt(0, 0, 1, 30, 30);
    EXPECT_EQ(steps(), before + 1);
    click(40, 30);
    click(40, 40);
    moveTo(50, 50);
    undo();
    EXPECT_EQ(codes(0).size(), 3u);
    EXPECT_NEAR(st()->drawOriginX, 40, 1);
    EXPECT_NEAR(st()->drawOriginY, 30, 1);
    expectRepaintAlike();
    redo();
    expectAt(0, 2, 2, 40, 40);
    moveTo(45, 45);
    expectRepaintAlike();

    // Without a loop being drawn the document's undo runs.
    node_flyout4Chosen(doc, 14);
    ASSERT_EQ(store()->nodeLoopCount, 1);
    undo();
    EXPECT_EQ(store()->nodeLoopCount, 0);
    redo();
    ASSERT_EQ(store()->nodeLoopCount, 1);

    // Past the first size of the history every point can be taken back.
    for (int i = 0; i < 2000; ++i) {
        doc->cursorX = 10 + (i % 100) * 0.5, doc->cursorY = 100 + i / 100;
        ASSERT_EQ(node_drawAddPoint(doc, 1), 1);
    }
    int32_t set = 0, recorded = 0;
    node_drawHistory(doc, &set, &recorded);
    EXPECT_EQ(set, 2000);
    for (int i = 0; i < 2000; ++i)
        node_menuCommand(doc, UNDO_MENU_UNDO);
    EXPECT_EQ(store()->nodeLoopCount, 1);
    EXPECT_EQ(st()->drawLoop, -1);
}

TEST_F(NodeCapture, TheToolContinuesBehindTheOneSelectedPoint) {
    addLoop({{1, 40, 40}, {2, 90, 40}, {2, 90, 90}, {2, 40, 90}}, NODE_LOOP_MARKERS);
    select(0, {1});
    const int32_t before = steps();
    doc->cursorX = 95, doc->cursorY = 60;
    startTool();
    expectRepaintAlike();
    click(100, 60);
    moveTo(95, 70);
    expectRepaintAlike();
    node_flyout4Chosen(doc, 14);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(newestStep(), UNDO_INSERT);
    ASSERT_EQ(store()->nodeLoops[0].pointSlots, 5);
    expectAt(0, 2, 2, 100, 60);
    expectAt(0, 3, 2, 90, 90);
    expectRepaintAlike();
    undo();
    EXPECT_EQ(store()->nodeLoops[0].pointSlots, 4);
    node_setTool(doc, NODE_TOOL_POINTER);

    // Two runs selected: message 2028, the tool stays off.
    select(0, {0, 2});
    xvt_test_answer_next(1);
    node_setTool(doc, NODE_TOOL_DRAW);
    bool told = false;
    for (const auto& [id, text] : xvt_test_last_modal().texts)
        told = told || text.find("Punktgruppen") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_NE(doc->tool, NODE_TOOL_DRAW);
    EXPECT_EQ(doc->dragOperation, NODE_OP_NONE);
}

// The point dialog while capturing: a first point without a choice of kind, then a step with its
// kind; a step of nothing beeps and keeps the dialog.
TEST_F(NodeCapture, ThePointDialogSetsTheNextPoint) {
    startTool();
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_FALSE(xvt_test_press(dlg, 9));  // no point-type choice for the first point
        EXPECT_TRUE(xvt_test_type(dlg, 4, "30"));
        EXPECT_TRUE(xvt_test_type(dlg, 5, "40"));
        xvt_test_press(dlg, 1);
    });
    node_flyout4Chosen(doc, 52);
    ASSERT_EQ(store()->nodeLoopCount, 1);
    EXPECT_EQ(at(0, 0), (NodePoint{1, 30000, 40000}));
    EXPECT_EQ(doc->dragOperation, NODE_OP_CAPTURE);
    int beeps = 0;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_press(dlg, 12));  // code 5
        const int start = xvt_test_beep_count();
        EXPECT_TRUE(xvt_test_type(dlg, 6, "0.0005"));
        xvt_test_press(dlg, 1);
        beeps = xvt_test_beep_count() - start;
        EXPECT_TRUE(xvt_test_type(dlg, 6, "10"));
        xvt_test_press(dlg, 1);
    });
    node_flyout4Chosen(doc, 52);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(at(0, 4), (NodePoint{5, 40000, 40000}));
    EXPECT_EQ(st()->drawCode, 5);
    moveTo(50, 50);
    expectRepaintAlike();
}

}  // namespace
