#include "shapes/outer_contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "command_fixture.h"
#include "core/path.h"
#include "document/object_flatten.h"
#include "document/selection.h"

namespace {

using namespace kaltest;

class OuterContour : public ShapeCommandTest {
  protected:
    void SetUp() override {
        ShapeCommandTest::SetUp();
        cfile_resetFlattenModule();
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
    }
    void TearDown() override {
        ShapeCommandTest::TearDown();
        path_cleanupModule();
        contour_cleanupModule();
    }
    void selectAll(const std::vector<DocObject*>& objs) {
        sel_clear(doc.get());
        for (DocObject* o : objs)
            sel_add(doc.get(), o, 0);
    }
    // The loops of the object: their count, the holes among them, and their common box.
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
    EXPECT_NEAR(s.box[3] - s.box[1], 70, 1e-3);
    EXPECT_NEAR(s.box[0] - s.box[2], 50, 1e-3);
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

}  // namespace
