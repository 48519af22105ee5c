#include "shapes/outer_contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "command_fixture.h"
#include "core/path.h"
#include "document/object_flatten.h"
#include "document/selection.h"
#include "shapes/corner_round.h"
#include "shapes/ui/outer_contour_dialog.h"
#include "shapes/ui/round_dialog.h"

namespace {

using namespace kaltest;

class OuterContour : public ShapeCommandTest {
  protected:
    void SetUp() override {
        ShapeCommandTest::SetUp();
        cfile_resetFlattenModule();
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        ASSERT_EQ(round_initModule(), 0);
        ASSERT_EQ(contour_initOuterSettings(), 0);
    }
    void TearDown() override {
        contour_saveOuterSettings();
        round_cleanupModule();
        ShapeCommandTest::TearDown();
        path_cleanupModule();
        contour_cleanupModule();
    }
    static bool checked(WINDOW dlg, int id) { return xvt_ctl_is_checked(xvt_win_get_ctl(dlg, id)); }
    void selectAll(const std::vector<DocObject*>& objs) {
        sel_clear(doc.get());
        for (DocObject* o : objs)
            sel_add(doc.get(), o, 0);
    }
    // The loops of the object: their count, the holes among them, and their common box where the
    // object draws them (its file holds them from the object's lower-left corner).
    struct Shape {
        int32_t loops = 0, holes = 0;
        double box[4] = {};  // top, left, bottom, right
    };
    Shape shapeOf(DocObject* o) {
        Shape s;
        Path* p = contour_readObjectLoops(doc.get(), o);
        if (!p) return s;
        s.loops = path_query(p, PATH_Q_LOOPS, nullptr);
        path_computeNesting(p, 0.05);
        for (int32_t i = 0; i < s.loops; ++i) {
            Contour* c = nullptr;
            path_getLoop(p, i, &c);
            s.holes += c->userWord > 0;
        }
        path_query(p, PATH_Q_BOUNDS, s.box);
        s.box[0] += o->posY;
        s.box[1] += o->posX;
        s.box[2] += o->posY;
        s.box[3] += o->posX;
        path_destroy(p);
        return s;
    }
};

// Two rectangles that overlap, surrounded at 5 mm: one object of one loop, at the back, the only
// one selected; one undo step takes it away again.
TEST_F(OuterContour, OverlappingRectanglesGiveOneLoopInOneUndoStep) {
    DocObject* a = square(0, 0, 40, 20);
    DocObject* b = square(30, 10, 60, 40);
    selectAll({a, b});
    ASSERT_EQ(contour_computeOuter(doc.get()), OUTER_DONE);
    const std::vector<DocObject*> objs = objects();
    ASSERT_EQ(objs.size(), 3u);
    DocObject* outer = objs.front();
    EXPECT_EQ(doc->selection, outer);
    EXPECT_EQ(outer->chainNext, nullptr);
    const Shape s = shapeOf(outer);
    EXPECT_EQ(s.loops, 1);
    EXPECT_EQ(s.holes, 0);
    // Mitred corners: the box is the rectangles' box grown by 5 on every side.
    EXPECT_NEAR(s.box[0], 45, 1e-3);
    EXPECT_NEAR(s.box[1], -5, 1e-3);
    EXPECT_NEAR(s.box[2], -5, 1e-3);
    EXPECT_NEAR(s.box[3], 65, 1e-3);
    EXPECT_EQ(lastStep(), UNDO_CONTOUR);
    undo_undo(doc.get());
    EXPECT_EQ(objects(), (std::vector<DocObject*>{a, b}));
}

// A letter O's counter is ignored, an open line and an empty union add nothing, and a spike
// sharper than 30 degrees is cut 1.5 x 5 mm from its tip.
TEST_F(OuterContour, HolesOpenLinesAndSpikes) {
    {
        DocObject* o = polygon({{1, 0, 0},
                                {2, 30, 0},
                                {2, 30, 40},
                                {2, 0, 40},
                                {2, 0, 0},
                                {1, 10, 10},
                                {2, 10, 30},
                                {2, 20, 30},
                                {2, 20, 10},
                                {2, 10, 10}},
                               {0, 0, 30, 40});
        selectAll({o});
        ASSERT_EQ(contour_computeOuter(doc.get()), OUTER_DONE);
        const Shape s = shapeOf(doc->selection);
        EXPECT_EQ(s.loops, 1);
        EXPECT_EQ(s.holes, 0);
    }
    {
        DocObject* line = polygon({{1, 0, 0}, {2, 50, 0}, {2, 50, 30}}, {0, 0, 50, 30});
        selectAll({line});
        const size_t before = objects().size();
        EXPECT_EQ(contour_computeOuter(doc.get()), OUTER_E_EMPTY);
        EXPECT_EQ(objects().size(), before);
    }
    {
        // The tip at (0, 0) opens 2 atan(0.1), about 11.4 degrees.
        DocObject* spike =
            polygon({{1, 0, 0}, {2, 100, 10}, {2, 100, -10}, {2, 0, 0}}, {0, -10, 100, 10});
        selectAll({spike});
        ASSERT_EQ(contour_computeOuter(doc.get()), OUTER_DONE);
        const Shape s = shapeOf(doc->selection);
        EXPECT_EQ(s.loops, 1);
        EXPECT_NEAR(s.box[3] - s.box[1], 105 + 7.5, 1e-3);
    }
}

// One kind of corner stays on; OK stores the radius from the document's unit, the limit from
// degrees and the kinds; cancel changes nothing.
TEST_F(OuterContour, RoundingDialogKeepsOneKindOfCorner) {
    doc->unit = 1;  // inches
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(checked(dlg, ROUND_INNER_CHECK));
        EXPECT_TRUE(checked(dlg, ROUND_OUTER_CHECK));
        ASSERT_TRUE(xvt_test_press(dlg, ROUND_INNER_CHECK));
        EXPECT_FALSE(checked(dlg, ROUND_INNER_CHECK));
        ASSERT_TRUE(xvt_test_press(dlg, ROUND_OUTER_CHECK));  // off too: inner comes back
        EXPECT_TRUE(checked(dlg, ROUND_INNER_CHECK));
        EXPECT_FALSE(checked(dlg, ROUND_OUTER_CHECK));
        ASSERT_TRUE(xvt_test_type(dlg, ROUND_RADIUS, "0.1"));
        ASSERT_TRUE(xvt_test_type(dlg, ROUND_LIMIT, "90"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(round_runDialog(doc.get()), 1);
    const RoundSettings& s = *round_module().settings;
    EXPECT_NEAR(s.radius, 2.54, 1e-9);
    EXPECT_NEAR(s.limitAngle, 1.5707963, 1e-6);
    EXPECT_EQ(s.mode, ROUND_INNER);

    xvt_test_on_next_modal([](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_type(dlg, ROUND_RADIUS, "1"));
        ASSERT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(round_runDialog(doc.get()), 0);
    EXPECT_NEAR(s.radius, 2.54, 1e-9);
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
}

// The command: cancel keeps the settings and the document; OK with rounding on makes the object,
// whose corners are then quarter circles; the colour without a stored name is cyan named 0/100/100.
TEST_F(OuterContour, OuterContourCommandRunsItsDialog) {
    const OuterContourSettings& s = *contour_outerModule().settings;
    EXPECT_EQ(s.colour.cyan, 100);
    EXPECT_STREQ(s.colour.name, "(0/100/100)");
    DocObject* a = square(0, 0, 20, 20);
    sel_clear(doc.get());
    sel_add(doc.get(), a, 0);

    xvt_test_on_next_modal([](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_type(dlg, OUTER_DISTANCE, "9"));
        ASSERT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(contour_outerContourCmd(doc.get()), OUTER_E_CANCELLED);
    EXPECT_EQ(s.distance, 5.0);
    EXPECT_EQ(objects().size(), 1u);

    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_FALSE(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, OUTER_RADIUS)));
        ASSERT_TRUE(xvt_test_press(dlg, OUTER_ROUND_CHECK));
        ASSERT_TRUE(xvt_test_type(dlg, OUTER_DISTANCE, "2"));
        ASSERT_TRUE(xvt_test_type(dlg, OUTER_RADIUS, "3"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(contour_outerContourCmd(doc.get()), OUTER_DONE);
    EXPECT_EQ(s.flags & OUTER_F_ROUND, OUTER_F_ROUND);
    EXPECT_EQ(s.radius, 3.0);
    ASSERT_EQ(objects().size(), 2u);
    DocObject* outer = objects().front();
    EXPECT_EQ(outer->colourEntry.cyan, 100);
    Path* loops = contour_readObjectLoops(doc.get(), outer);
    ASSERT_NE(loops, nullptr);
    Contour* loop = nullptr;
    path_getLoop(loops, 0, &loop);
    // The square grown by 2 to -2 .. 22, its corners rounded with r = 3 about (1, 1), (1, 19) ...
    const ContourPoint* p = contour_getPointData(loop);
    for (int32_t i = 0; i < contour_query(loop, CONTOUR_Q_COUNT, nullptr); ++i) {
        const double x = p[i].x + outer->posX, y = p[i].y + outer->posY;
        const double cx = x < 10 ? 1 : 19, cy = y < 10 ? 1 : 19;
        const bool inCorner = std::fabs(x - 10) > 9 && std::fabs(y - 10) > 9;
        if (inCorner) {
            EXPECT_NEAR(std::hypot(x - cx, y - cy), 3, 1e-3);
        }
    }
    path_destroy(loops);
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
}

}  // namespace
