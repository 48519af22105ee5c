// The CAD shapes tool with injected mouse events and its dialog answered by script: the shapes
// dragged from a corner or their centre, and typed ones; each is one step and the window shows
// what a full repaint draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "core/view_coords.h"
#include "node_window.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/ui/node_cad.h"

namespace {

class NodeCad : public NodeEditTest {
  protected:
    void SetUp() override {
        NodeEditTest::SetUp();
        // Presses snap to a grid of 10 mm, so that a shape starts exactly where it is meant to.
        doc->viewFlags |= VIEW_F_SNAP;
        doc->snapStepX = doc->snapStepY = 10;
        doc->gridOriginX = doc->gridOriginY = 0;
        node_setTool(doc, NODE_TOOL_CAD);
    }
    // A drag of the tool from the page point (mm) to another; the last move and the release at
    // exactly the target.
    void drag(double fromX, double fromY, double toX, double toY, bool shift = false) {
        const PNT from = pagePoint(doc, fromX, fromY);
        xvt_test_pointer(win, E_MOUSE_DOWN, from);
        xvt_test_pointer(win, E_MOUSE_MOVE, PNT{short(from.v + 6), short(from.h + 6)}, 0, shift);
        const PNT to = pagePoint(doc, toX, toY);
        xvt_test_pointer(win, E_MOUSE_MOVE, to, 0, shift);
        doc->cursorX = toX, doc->cursorY = toY;
        cad_trackShape(doc);
        NodeTabletEvent t{to.v, to.h, int16_t(shift), 0};
        xvt_test_user(win, DIGI_EV_RELEASE, &t);
        xvt_win_release_pointer();
    }
    std::vector<NodePoint> loopPoints(int32_t loop, bool real) {
        std::vector<NodePoint> out;
        for (int32_t i = 0; i < store()->nodeLoops[loop].pointSlots; ++i)
            if (!real || (at(loop, i).code & 0xF) != NODE_CODE_FILLER) out.push_back(at(loop, i));
        return out;
    }
};

struct Box {
    double x0, y0, x1, y1;
};
Box boxOf(const std::vector<NodePoint>& p) {
    Box b{1e9, 1e9, -1e9, -1e9};
    for (const NodePoint& q : p) {
        b.x0 = std::min(b.x0, q.x * 0.001), b.x1 = std::max(b.x1, q.x * 0.001);
        b.y0 = std::min(b.y0, q.y * 0.001), b.y1 = std::max(b.y1, q.y * 0.001);
    }
    return b;
}
void expectBox(const Box& b, double x0, double y0, double x1, double y1, const char* what) {
    EXPECT_NEAR(b.x0, x0, 0.01) << what;
    EXPECT_NEAR(b.y0, y0, 0.01) << what;
    EXPECT_NEAR(b.x1, x1, 0.01) << what;
    EXPECT_NEAR(b.y1, y1, 0.01) << what;
}
double distance(const NodePoint& p, double cx, double cy) {
    return std::hypot(p.x * 0.001 - cx, p.y * 0.001 - cy);
}

TEST_F(NodeCad, DraggedShapes) {
    using Points = std::vector<NodePoint>;
    const struct {
        const char* what;
        int32_t kind, corners;
        bool shift;
        double fromX, fromY, toX, toY;
        std::function<void(const Points& real, const Points& all)> check;
    } cases[] = {
        {"a square turned polygon of four corners", CAD_POLYGON, 4, false, 20, 20, 50, 40,
         [](const Points& real, const Points&) {
             ASSERT_EQ(real.size(), 5u);
             expectBox(boxOf(real), 20, 20, 50, 40, "polygon");
             int bottom = 0;
             for (size_t i = 0; i + 1 < real.size(); ++i)
                 bottom += std::abs(real[i].y - 20000) <= 1 ? 1 : 0;
             EXPECT_EQ(bottom, 2);  // a horizontal bottom edge
         }},
        {"a star of five points around its centre", CAD_STAR_CENTRED, 5, false, 60, 60, 90, 100,
         [](const Points& real, const Points& all) {
             ASSERT_EQ(all.size(), 11u);
             // The prototype's unit (1/1000 of the radius) is what the radius is exact to.
             for (size_t i = 0; i < real.size(); ++i)
                 EXPECT_NEAR(distance(real[i], 60, 60), i % 2 ? 25 : 50, 0.05) << i;
         }},
        {"a square dragged to the lower left is mirrored", CAD_SQUARE, 5, false, 50, 50, 30, 20,
         [](const Points& real, const Points&) {
             expectBox(boxOf(real), 30, 20, 50, 50, "mirrored");
             EXPECT_EQ(real[0], (NodePoint{1, 50000, 50000}));
         }},
        {"Shift makes the sides equal", CAD_SQUARE, 5, true, 20, 20, 50, 30,
         [](const Points& real, const Points&) {
             expectBox(boxOf(real), 20, 20, 50, 50, "shift");
         }},
        {"a circle around its centre", CAD_CIRCLE_CENTRED, 5, false, 60, 60, 90, 100,
         [](const Points& real, const Points&) {
             ASSERT_EQ(real.size(), 21u);
             for (const NodePoint& p : real)
                 EXPECT_NEAR(distance(p, 60, 60), 50, 0.05);
         }},
        {"an obround wider than high has round ends left and right", CAD_OBROUND, 5, false, 20, 20,
         60, 30,
         [](const Points& real, const Points&) {
             // The ends' knots sit a little inside the semicircles' extremes.
             const Box b = boxOf(real);
             EXPECT_NEAR(b.x0, 20, 0.15);
             EXPECT_NEAR(b.x1, 60, 0.15);
             EXPECT_NEAR(b.y0, 20, 0.01);
             EXPECT_NEAR(b.y1, 30, 0.01);
             for (const NodePoint& p : real)
                 if ((p.code & 0xF) != PT_SPLINE)  // the straight edges lie along top and bottom
                     EXPECT_TRUE(std::abs(p.y - 20000) <= 1 || std::abs(p.y - 30000) <= 1) << p.x;
                 else  // the ends lie within the radius of the sides
                     EXPECT_TRUE(p.x < 25000 || p.x > 55000) << p.x;
         }},
    };
    for (const auto& c : cases) {
        st()->cadShape = c.kind;
        st()->cadCorners = c.corners;
        const int32_t before = steps(), loops = store()->nodeLoopCount;
        drag(c.fromX, c.fromY, c.toX, c.toY, c.shift);
        ASSERT_EQ(store()->nodeLoopCount, loops + 1) << c.what;
        EXPECT_EQ(steps(), before + 1) << c.what;
        EXPECT_EQ(newestStep(), UNDO_CAD_OBJECT) << c.what;
        EXPECT_EQ(doc->dragOperation, NODE_OP_NONE) << c.what;
        c.check(loopPoints(loops, true), loopPoints(loops, false));
        expectRepaintAlike();
        undo();
        EXPECT_EQ(store()->nodeLoopCount, loops) << c.what;
        redo();
    }
    // A press without a drag places nothing.
    const int32_t loops = store()->nodeLoopCount;
    const PNT p = pagePoint(doc, 100, 100);
    xvt_test_pointer(win, E_MOUSE_DOWN, p);
    xvt_test_pointer(win, E_MOUSE_UP, p);
    EXPECT_EQ(store()->nodeLoopCount, loops);
}

TEST_F(NodeCad, TheDialogPlacesTypedShapes) {
    // The corner count stays within 3 and 12; the size is typed in inches.
    doc->unit = UNIT_INCH;
    std::string most, least;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_press(dlg, int(CADDLG_KIND_FIRST) + int(CAD_POLYGON)));
        char text[16] = "";
        for (int i = 0; i < 15; ++i)
            xvt_test_scroll(dlg, CADDLG_CORNERS, SC_LINE_UP, 0);
        xvt_vobj_get_title(xvt_win_get_ctl(dlg, CADDLG_COUNT), text, sizeof text);
        most = text;
        for (int i = 0; i < 15; ++i)
            xvt_test_scroll(dlg, CADDLG_CORNERS, SC_LINE_DOWN, 0);
        xvt_vobj_get_title(xvt_win_get_ctl(dlg, CADDLG_COUNT), text, sizeof text);
        least = text;
        EXPECT_TRUE(xvt_test_type(dlg, CADDLG_X, "1"));
        EXPECT_TRUE(xvt_test_type(dlg, CADDLG_Y, "2"));
        EXPECT_TRUE(xvt_test_type(dlg, CADDLG_HEIGHT, "1"));
        EXPECT_TRUE(xvt_test_type(dlg, CADDLG_WIDTH, "2"));
        xvt_test_press(dlg, 1);
    });
    const int32_t before = steps();
    EXPECT_EQ(cad_runDialog(doc), 1);
    EXPECT_EQ(most, "12");
    EXPECT_EQ(least, "3");
    EXPECT_EQ(st()->cadCorners, 3);
    EXPECT_NEAR(st()->cadSizeY, 25.4, 1e-9);
    ASSERT_EQ(store()->nodeLoopCount, 1);
    EXPECT_EQ(steps(), before + 1);
    expectBox(boxOf(loopPoints(0, true)), 25.4, 50.8, 76.2, 76.2, "typed");
    expectRepaintAlike();

    // The last shape's values are offered again; a height below 0.01 is refused with the focus
    // on its field.
    bool focused = false;
    std::string offered;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        char text[32] = "";
        xvt_vobj_get_title(xvt_win_get_ctl(dlg, CADDLG_X), text, sizeof text);
        offered = text;
        EXPECT_TRUE(xvt_test_type(dlg, CADDLG_HEIGHT, "0.0002"));
        xvt_test_answer_next(1);
        xvt_test_press(dlg, 1);
        focused = xvt_scr_get_focus_vobj() == xvt_win_get_ctl(dlg, CADDLG_HEIGHT);
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(cad_runDialog(doc), 0);
    EXPECT_TRUE(focused);
    EXPECT_NE(offered.find("1.000"), std::string::npos);
    bool told = false;
    for (const auto& [id, text] : xvt_test_last_modal().texts)
        told = told || text.find("Parameter") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_EQ(store()->nodeLoopCount, 1);
}

// Without memory for its values the dialog closes as cancelled with a message; the program goes
// on.
TEST_F(NodeCad, WithoutItsValuesTheDialogIsCancelled) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        auto* call = reinterpret_cast<CadDialogCall*>(xvt_vobj_get_data(dlg));
        ASSERT_TRUE(call && call->state);
        // The dialog made again, now without memory for its values.
        EVENT destroy{};
        destroy.type = E_DESTROY;
        xvt_win_dispatch_event(dlg, &destroy);
        xvt_test_on_next_modal([](WINDOW box) {
            EXPECT_EQ(xvt_test_ctl_text(box, 5), "Nicht genug Speicher !");
            ASSERT_TRUE(xvt_test_press(box, 1));
        });
        EVENT create{};
        create.type = E_CREATE;
        kaltest::failAllocationAfter(0);
        xvt_win_dispatch_event(dlg, &create);
        EXPECT_TRUE(kaltest::allocationRefused());
        kaltest::allowAllocations();
    });
    EXPECT_EQ(cad_runDialog(doc), 0);
    EXPECT_EQ(store()->nodeLoopCount, 0);
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
}

}  // namespace
