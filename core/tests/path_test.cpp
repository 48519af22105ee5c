/*
 * These tests cover paths, which are ordered collections of contours: nesting depth, direction,
 * sorting, joining of open pieces, bounds, and moving or copying loops between paths. The helpers
 * build contours from plain coordinates and hand them to a path, and the tests then compare
 * contour pointers to tell a moved loop from a copied one. Nesting leaves its depth in each
 * contour's userWord, which the loop comparison reads, so the depths have to be there before loops
 * are compared. Much of what the tests create is left for the module's end in TearDown.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/module_starts.h"
#include "core/path.h"

namespace {

class PathTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(path_initModule(), 0); }
    void TearDown() override { EXPECT_EQ(path_cleanupModule(), 0); }

    // A closed square from (x, y), side s; counter-clockwise (positive) unless cw.
    static Contour* square(double x, double y, double s, bool cw = false) {
        std::vector<std::pair<double, double>> c = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
        // Exchanging the second and fourth corner reverses the direction but keeps the start. The
        // closing point is added afterwards, so a square has five points either way.
        if (cw) std::swap(c[1], c[3]);
        c.push_back(c[0]);
        return polyline(c);
    }
    static Contour* polyline(const std::vector<std::pair<double, double>>& pts) {
        Contour* k = contour_create(int32_t(pts.size()));
        // Only the first point carries PT_START. A polyline counts as closed when its last point
        // repeats the first, as in square().
        int32_t code = PT_START;
        for (auto [x, y] : pts) {
            ContourPoint p{code, x, y};
            contour_addPoint(k, &p);
            code = PT_LINE;
        }
        return k;
    }
    static Path* pathOf(std::initializer_list<Contour*> loops) {
        // The 4 is no upper limit: NestingDepths adds five loops.
        Path* p = path_create(4);
        for (Contour* c : loops)
            path_addLoop(p, c);
        return p;
    }
    // This hands out the path's own contour, not a copy, so the tests can compare addresses.
    static Contour* loop(Path* p, int32_t i) {
        Contour* c = nullptr;
        path_getLoop(p, i, &c);
        return c;
    }
};

TEST_F(PathTest, NestingDepths) {
    Contour* outer = square(0, 0, 100);
    Contour* hole = square(10, 10, 50, true);
    Contour* island = square(20, 20, 10);
    Contour* apart = square(200, 0, 10);
    Contour* open = polyline({{0, -10}, {50, -10}});
    Path* p = pathOf({outer, hole, island, apart, open});
    // The result is the greatest depth found: the island lies in the hole, which lies in the outer
    // square, hence 2. Open loops take no part and get -1.
    EXPECT_EQ(path_computeNesting(p, 0.001), 2);
    EXPECT_EQ(outer->userWord, 0);
    EXPECT_EQ(hole->userWord, 1);
    EXPECT_EQ(island->userWord, 2);
    EXPECT_EQ(apart->userWord, 0);
    EXPECT_EQ(open->userWord, -1);
    EXPECT_EQ(path_computeNesting(nullptr, 0.001), CONTOUR_ERR_NULL);
}

TEST_F(PathTest, SquareInsideSquare) {
    // Both squares run counter-clockwise, so the depth comes from containment and not from
    // direction.
    Path* p = pathOf({square(0, 0, 10), square(2, 2, 5)});
    EXPECT_EQ(path_computeNesting(p, 0.001), 1);
    EXPECT_EQ(loop(p, 0)->userWord, 0);
    EXPECT_EQ(loop(p, 1)->userWord, 1);
}

TEST_F(PathTest, OpenLoopsAloneAreMarkedOpen) {
    Contour* a = polyline({{0, 0}, {5, 0}});
    a->userWord = 3;  // stale from an earlier pass
    Path* p = pathOf({a});
    EXPECT_EQ(path_computeNesting(p, 0.001), 0);
    EXPECT_EQ(a->userWord, -1);
}

TEST_F(PathTest, NormaliseDirections) {
    for (bool invert : {false, true}) {
        Contour* outer = square(0, 0, 100);        // counter-clockwise
        Contour* hole = square(10, 10, 50, true);  // clockwise
        Path* p = pathOf({outer, hole});
        // Orienting makes even depths counter-clockwise (1) and odd depths clockwise (2), and
        // inverting exchanges the two. The loops start out right, so only the inverted pass has to
        // turn them.
        PathNormaliseRequest r{PATH_NORM_ORIENT | (invert ? PATH_NORM_INVERT : 0u), p};
        EXPECT_EQ(path_normaliseLoops(&r, 0.001), p);
        EXPECT_EQ(contour_orientation(outer, nullptr), invert ? 2 : 1);
        EXPECT_EQ(contour_orientation(hole, nullptr), invert ? 1 : 2);
        path_destroy(p);
    }
}

TEST_F(PathTest, SortPutsDeepLoopsFirst) {
    Contour* a = square(0, 0, 100);        // depth 0, first point x 0
    Contour* hole = square(10, 10, 50);    // 1
    Contour* b = square(200, 0, 100);      // 0, first point x 200
    Contour* island = square(20, 20, 10);  // 2
    Path* p = pathOf({a, hole, b, island});
    PathNormaliseRequest r{PATH_NORM_SORT, p};
    path_normaliseLoops(&r, 0.001);
    // The depths are 2, 1, 0, 0; within the tie at depth 0 the larger x goes first, so b precedes
    // a.
    EXPECT_EQ(loop(p, 0), island);
    EXPECT_EQ(loop(p, 1), hole);
    EXPECT_EQ(loop(p, 2), b);
    EXPECT_EQ(loop(p, 3), a);
}

TEST_F(PathTest, CompareWithinOneDepth) {
    // even depth: falling x; odd depth: rising x; less than 1 mm apart in x: rising y
    Contour* a = square(0, 0, 1);
    Contour* b = square(5, 0, 1);
    Contour* c = square(5.5, 3, 1);
    // The comparison takes its depth from userWord, set by hand here in place of a nesting pass.
    a->userWord = b->userWord = c->userWord = 0;
    // A negative result puts the first argument later: at depth 0 x falls, so a at 0 comes after b
    // at 5.
    EXPECT_LT(path_compareLoops(a, b), 0);
    EXPECT_GT(path_compareLoops(b, a), 0);
    EXPECT_GT(path_compareLoops(b, c), 0);  // same whole mm in x: c's larger y comes later
    a->userWord = b->userWord = 1;
    EXPECT_GT(path_compareLoops(a, b), 0);
}

TEST_F(PathTest, JoinOpenLoopsWithinTolerance) {
    struct Case {
        double tolerance;
        int32_t loops;
    };
    // The gap between the pieces is 0.0001 mm, inside the first tolerance and outside the second.
    for (const Case& k : {Case{0.001, 1}, Case{0.00001, 2}}) {
        Path* p = pathOf({polyline({{0, 0}, {10, 0}}), polyline({{10, 0.0001}, {20, 0}})});
        PathNormaliseRequest r{0, p};
        EXPECT_EQ(path_joinOpenLoops(&r, k.tolerance), p);
        ASSERT_EQ(path_query(p, PATH_Q_LOOPS, nullptr), k.loops);
        if (k.loops == 1) {
            const ContourPoint* pts = contour_getPointData(loop(p, 0));
            // Two pieces of two points make three, as the meeting point is kept once: the first
            // piece's (10, 0) stays and (10, 0.0001) is dropped.
            ASSERT_EQ(contour_query(loop(p, 0), CONTOUR_Q_COUNT, nullptr), 3);
            EXPECT_EQ(pts[0].x, 0);
            EXPECT_EQ(pts[1].x, 10);
            EXPECT_EQ(pts[1].y, 0);
            EXPECT_EQ(pts[2].x, 20);
        }
        path_destroy(p);
    }
}

TEST_F(PathTest, JoinChainsSeveralPieces) {
    // pieces meeting first-to-first, last-to-last and in order; closed loops stay out of it
    Path* p = pathOf({polyline({{10, 0}, {0, 0}}), square(50, 50, 5), polyline({{10, 0}, {20, 0}}),
                      polyline({{30, 0}, {20, 0}})});
    PathNormaliseRequest r{0, p};
    // The first piece is turned to run 0 to 10 so that the second can follow to 20; the last one,
    // 30 to 20, meets that end with its own end.
    path_joinOpenLoops(&r, 0.001);
    ASSERT_EQ(path_query(p, PATH_Q_LOOPS, nullptr), 2);
    Contour* joined = loop(p, 0);
    const ContourPoint* pts = contour_getPointData(joined);
    std::vector<double> xs;
    for (int32_t i = 0; i < contour_query(joined, CONTOUR_Q_COUNT, nullptr); ++i)
        xs.push_back(pts[i].x);
    // the last-to-last join appends the piece backwards, its meeting point included
    EXPECT_EQ(xs, (std::vector<double>{0, 10, 20, 20, 30}));
    // Turning the first piece brings a former PT_LINE point to the front, so its code has to be
    // set anew.
    EXPECT_EQ(pts[0].code, PT_START);
    EXPECT_EQ(path_query(p, PATH_Q_OPEN, nullptr), 1);
}

TEST_F(PathTest, ExtractOpenLoops) {
    Path* closed = pathOf({square(0, 0, 1), square(5, 5, 1)});
    // With nothing to extract the result is null, not an empty path, and the source stays as it
    // was.
    EXPECT_EQ(path_extractOpenLoops(closed, 0.001), nullptr);
    EXPECT_EQ(path_query(closed, PATH_Q_LOOPS, nullptr), 2);

    Contour* o1 = polyline({{0, 0}, {1, 0}});
    Contour* o2 = polyline({{5, 0}, {6, 1}});
    Contour* s = square(9, 9, 1);
    Path* mixed = pathOf({o1, s, o2});
    Path* open = path_extractOpenLoops(mixed, 0.001);
    ASSERT_NE(open, nullptr);
    // The contours themselves change over in their old order; nothing is copied.
    EXPECT_EQ(loop(open, 0), o1);
    EXPECT_EQ(loop(open, 1), o2);
    EXPECT_EQ(path_query(mixed, PATH_Q_LOOPS, nullptr), 1);
    EXPECT_EQ(loop(mixed, 0), s);
    double b[4];
    path_query(mixed, PATH_Q_BOUNDS, b);
    EXPECT_EQ(b[1], 9);  // shrunk to the loop left
}

TEST_F(PathTest, BoundsFollowTheLoops) {
    Path* p = path_create(2);
    double b[4];
    path_query(p, PATH_Q_BOUNDS, b);
    // The empty bounds are inverted, so the first loop added replaces them. The order is largest
    // y, smallest x, smallest y, largest x.
    EXPECT_EQ(b[0], -DBL_MAX);
    EXPECT_EQ(b[1], DBL_MAX);
    path_addLoop(p, square(0, 0, 10));
    path_insertLoop(p, 0, square(-5, 20, 2));
    // Adding can only widen the bounds, so they are updated at once: y reaches 20 + 2 = 22 and x
    // goes down to -5.
    EXPECT_FALSE(p->flags & PATH_F_BOUNDS_DIRTY);
    path_query(p, PATH_Q_BOUNDS, b);
    EXPECT_EQ(b[0], 22);
    EXPECT_EQ(b[1], -5);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 10);
    Contour* first = loop(p, 0);
    path_removeLoops(p, 0, 1);
    // A removed loop is not destroyed by the path, so the caller has to do it.
    contour_destroy(first);
    // Removal may shrink the bounds, which cannot be worked out from the old values; the flag
    // leaves the recount to the next query.
    EXPECT_TRUE(p->flags & PATH_F_BOUNDS_DIRTY);
    path_query(p, PATH_Q_BOUNDS, b);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 0);
    path_setLoop(p, 0, square(1, 1, 1));  // the replaced loop is the caller's
    EXPECT_TRUE(p->flags & PATH_F_BOUNDS_DIRTY);
    EXPECT_EQ(path_query(p, PATH_Q_POINTS, nullptr), 5);
    EXPECT_EQ(path_query(p, 3, b), 0);
    Box box{1, 2, 3, 4};
    path_setBounds(p, &box);
    EXPECT_FALSE(p->flags & PATH_F_BOUNDS_DIRTY);
}

TEST_F(PathTest, AppendMovesOrCopies) {
    Contour* a = square(0, 0, 1);
    Contour* b = square(3, 0, 1);
    Path* source = pathOf({a, b});
    Path* copies = path_create(0);
    // With 0 as the third argument the loops are copied and the offset goes to the copies only: 3
    // + 10 = 13, while the source keeps 3.
    EXPECT_EQ(path_appendLoopsOffset(copies, source, 0, 10, 0), 0);
    EXPECT_EQ(path_query(source, PATH_Q_LOOPS, nullptr), 2);
    ASSERT_EQ(path_query(copies, PATH_Q_LOOPS, nullptr), 2);
    EXPECT_NE(loop(copies, 0), a);
    EXPECT_EQ(contour_getPointData(loop(copies, 1))[0].x, 13);
    EXPECT_EQ(contour_getPointData(b)[0].x, 3);

    Path* target = path_create(0);
    // With 1 the same contours move over and the source is left empty.
    EXPECT_EQ(path_appendLoops(target, source, 1), 0);
    EXPECT_EQ(path_query(source, PATH_Q_LOOPS, nullptr), 0);
    EXPECT_EQ(loop(target, 0), a);
    EXPECT_EQ(loop(target, 1), b);
    path_destroy(source);  // no loop of the target goes with it
    EXPECT_EQ(contour_query(a, CONTOUR_Q_COUNT, nullptr), 5);
}

TEST_F(PathTest, CloneAndIds) {
    Path* p = pathOf({square(0, 0, 1), square(4, 4, 2)});
    path_setId(p, 77);
    Path* c = path_clone(p);
    ASSERT_NE(c, nullptr);
    // The id stays behind, while loops and bounds are duplicated.
    EXPECT_EQ(path_getId(c), 0);
    EXPECT_EQ(path_getId(p), 77);
    EXPECT_NE(loop(c, 0), loop(p, 0));
    double b[4];
    path_query(c, PATH_Q_BOUNDS, b);
    EXPECT_EQ(b[0], 6);
    EXPECT_EQ(b[3], 6);
    EXPECT_EQ(path_clone(nullptr), nullptr);
    EXPECT_EQ(path_setId(nullptr, 1), CONTOUR_ERR_ARG);
    EXPECT_EQ(path_getId(nullptr), 0);
    path_clear(c, 1);
    EXPECT_EQ(path_query(c, PATH_Q_LOOPS, nullptr), 0);
}

TEST(PathModule, StartsAreCountedAndTheLastEndFreesEverything) {
    // An end without a start is an error here, unlike in the list module's test.
    EXPECT_EQ(path_cleanupModule(), MODULE_ERR_RECORD);
    ASSERT_EQ(path_initModule(), 0);
    ASSERT_EQ(path_initModule(), 0);
    Path* p = path_create(1);
    path_addLoop(p, contour_create(10));
    EXPECT_EQ(path_cleanupModule(), 0);
    // Two starts need two ends, so the path outlives the first one.
    EXPECT_EQ(path_query(p, PATH_Q_LOOPS, nullptr), 1);
    EXPECT_EQ(path_cleanupModule(), 0);  // the path and its loop go here
    // Starting the path module also started the contour and list modules, so they end with it.
    EXPECT_EQ(path_getPool(), nullptr);
    EXPECT_EQ(contour_getPool(), nullptr);
    EXPECT_EQ(list_getRegistry(), nullptr);
}

}  // namespace
