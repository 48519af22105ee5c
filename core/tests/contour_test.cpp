/*
 * Checks the contour module through its public functions: small contours are built from literal
 * points, then changed, and the tests compare query answers, flag bits, codes and coordinates. The
 * fixture starts the module before each test and ends it afterwards, and that end also releases
 * contours a test leaves behind. Several tests depend on whether a cached value is read or
 * computed again, so they read flags and the stored box directly in some places and go through a
 * query in others. The last test stands outside the fixture because it counts starts and ends
 * itself.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "core/contour.h"
#include "core/module_starts.h"

namespace {

// Used for box edges in expectBox. Point coordinates are compared exactly, which works because
// steps such as 0.5 and 0.25 have exact binary forms.
constexpr double kTol = 1e-12;

struct P {
    int32_t code;
    double x, y;
};

class ContourTest : public ::testing::Test {
  protected:
    // A fatal check here keeps the test body from running without a pool.
    void SetUp() override { ASSERT_EQ(contour_initModule(), 0); }
    void TearDown() override { EXPECT_EQ(contour_cleanupModule(), 0); }

    // Stores the codes just as given, so a test can build any sequence. The 4 is no upper limit:
    // the reverse test passes five points and reads five back.
    static Contour* make(std::initializer_list<P> points) {
        Contour* c = contour_create(4);
        for (const P& p : points) {
            ContourPoint cp{p.code, p.x, p.y};
            contour_addPoint(c, &cp);
        }
        return c;
    }
    // Takes any list of corners, not just squares. The first gets PT_START and the rest PT_LINE;
    // the closing corner must be listed by the caller, since none is added.
    static Contour* square(const std::vector<std::pair<double, double>>& corners) {
        Contour* c = contour_create(5);
        int32_t code = PT_START;
        for (auto [x, y] : corners) {
            ContourPoint p{code, x, y};
            contour_addPoint(c, &p);
            code = PT_LINE;
        }
        return c;
    }
    // Copies the codes out in point order, so a whole sequence can be compared at once and stays
    // valid when the contour changes later.
    static std::vector<int32_t> codes(const Contour* c) {
        std::vector<int32_t> out;
        const ContourPoint* p = contour_getPointData(c);
        for (int32_t i = 0; i < arr_query(c->points, ARR_Q_COUNT); ++i)
            out.push_back(p[i].code);
        return out;
    }
    static std::vector<double> xs(const Contour* c) {
        std::vector<double> out;
        const ContourPoint* p = contour_getPointData(c);
        for (int32_t i = 0; i < arr_query(c->points, ARR_Q_COUNT); ++i)
            out.push_back(p[i].x);
        return out;
    }
    // Goes through the query, which recomputes a dirty box and clears its flag. A test that wants
    // to know whether an edit kept the box current must read c->bounds instead, because this call
    // would hide a stale one.
    static Box bounds(Contour* c) {
        double b[4];
        EXPECT_EQ(contour_query(c, CONTOUR_Q_BOUNDS, b), 0);
        return Box{b[0], b[1], b[2], b[3]};
    }
};

// Top is the larger y. Points (0,0), (10,5) and (-3,8) give top 8, left -3, bottom 0, right 10.
void expectBox(const Box& b, double top, double left, double bottom, double right) {
    EXPECT_NEAR(b.top, top, kTol);
    EXPECT_NEAR(b.left, left, kTol);
    EXPECT_NEAR(b.bottom, bottom, kTol);
    EXPECT_NEAR(b.right, right, kTol);
}

// The empty box is inside out, with its maxima at -DBL_MAX and its minima at DBL_MAX, so widening
// it by a first point puts all four edges on that point.
TEST_F(ContourTest, NewContourHasTheEmptyBox) {
    Contour* c = contour_create(10);
    Box b = bounds(c);
    EXPECT_EQ(b.top, -DBL_MAX);
    EXPECT_EQ(b.left, DBL_MAX);
    EXPECT_EQ(b.bottom, DBL_MAX);
    EXPECT_EQ(b.right, -DBL_MAX);
    EXPECT_EQ(contour_query(c, CONTOUR_Q_USER, nullptr), -2);
    EXPECT_EQ(contour_query(c, CONTOUR_Q_COUNT, nullptr), 0);
    EXPECT_EQ(contour_query(c, CONTOUR_Q_ORIENTATION, nullptr), 0);
    EXPECT_EQ(contour_query(c, CONTOUR_Q_CLOSED, nullptr), 0);  // empty: not closed
    // The box needs somewhere to go, so a null argument is an error here, while the queries above
    // accept it.
    EXPECT_EQ(contour_query(c, CONTOUR_Q_BOUNDS, nullptr), CONTOUR_ERR_ARG);
    EXPECT_EQ(contour_query(c, 4, nullptr), 0);
    EXPECT_EQ(arr_query(c->points, ARR_Q_ELEMENT_SIZE), int32_t(sizeof(ContourPoint)));
    // TranslateRunsInBatches picks its indices around this capacity; if it changes, the batch
    // edges there move too.
    EXPECT_EQ(contour_getPool()->scratchCapacity, 3250);
}

// With y pointing up, 2 is counterclockwise and 1 clockwise. The first case has a signed area of
// +100 and gives 2; the same corners in the other order give -100 and 1. The answer 0 covers
// contours that are open, flat or too short.
TEST_F(ContourTest, OrientationOfASquare) {
    struct Case {
        std::vector<std::pair<double, double>> corners;
        const double* tolerance;
        int want;
    };
    static const double loose = 0.01;
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, nullptr, 2},
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, nullptr, 1},
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.002, 0}}, nullptr, 0},  // not closed
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.002, 0}}, &loose, 2},
        {{{0, 0}, {10, 0}, {0, 0}}, nullptr, 0},  // no area
        {{{0, 0}, {0, 0}}, nullptr, 0},           // fewer than 3 points
    };
    for (const Case& c : cases) {
        Contour* k = square(c.corners);
        EXPECT_EQ(contour_orientation(k, c.tolerance), c.want);
        // The direct call takes null for its default tolerance, while the query gets that default
        // spelled out. A closing gap of 0.002 is therefore open under 0.001 in both calls and
        // closed under 0.01.
        double tol = c.tolerance ? *c.tolerance : 0.001;
        EXPECT_EQ(contour_query(k, CONTOUR_Q_ORIENTATION, &tol), c.want);
        contour_destroy(k);
    }
}

TEST_F(ContourTest, OrientationIsCachedUntilPointsChange) {
    Contour* c = square({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.002, 0}});
    double loose = 0.01;
    EXPECT_EQ(contour_query(c, CONTOUR_Q_ORIENTATION, &loose), 2);
    EXPECT_TRUE(c->flags & CONTOUR_F_ORIENT_POSITIVE);
    // The query clears the changed mark when it stores its answer, which lets the next query reply
    // from the flags.
    EXPECT_FALSE(c->flags & CONTOUR_F_CHANGED);
    // a tolerance given with a cached answer is not used
    EXPECT_EQ(contour_query(c, CONTOUR_Q_ORIENTATION, nullptr), 2);
    // The new last point lies 0.0015 from the start, more than the default 0.001 but less than
    // loose. The answer 0 thus shows both that the cached 2 was dropped and that the earlier
    // tolerance was not remembered.
    ContourPoint p{PT_LINE, 0.0015, 0};
    contour_addPoint(c, &p);
    EXPECT_EQ(contour_query(c, CONTOUR_Q_ORIENTATION, nullptr), 0);
    // Having no orientation is a cached answer with its own flag, distinct from one not worked out
    // yet.
    EXPECT_TRUE(c->flags & CONTOUR_F_ORIENT_NONE);
    EXPECT_FALSE(c->flags & CONTOUR_F_ORIENT_POSITIVE);
    // translation keeps the cached answer valid
    contour_translate(c, 5, 5);
    EXPECT_FALSE(c->flags & CONTOUR_F_CHANGED);
}

TEST_F(ContourTest, BoundsWidenAndGoDirty) {
    Contour* c = make({{1, 0, 0}, {2, 10, 5}, {2, -3, 8}});
    EXPECT_FALSE(c->flags & CONTOUR_F_BOUNDS_DIRTY);
    expectBox(bounds(c), 8, -3, 0, 10);
    // replacing a point inside the sequence makes the box dirty; the query shrinks it
    ContourPoint inside{PT_START, 2, 2};
    // Index 1 held (10,5), the only point on the right edge. With (2,2) in its place the largest x
    // is 2, while (-3,8) still holds the top and left edges.
    contour_setPoint(c, 1, &inside);
    EXPECT_TRUE(c->flags & CONTOUR_F_BOUNDS_DIRTY);
    expectBox(bounds(c), 8, -3, 0, 2);
    EXPECT_FALSE(c->flags & CONTOUR_F_BOUNDS_DIRTY);
    // setting at the count widens and stays clean
    ContourPoint far{PT_LINE, 50, -1};
    // Index 3 equals the count, so this appends. The point (50,-1) moves the right edge from 2 to
    // 50 and the bottom from 0 to -1.
    contour_setPoint(c, 3, &far);
    EXPECT_FALSE(c->flags & CONTOUR_F_BOUNDS_DIRTY);
    // Read straight from the record, since a query could repair a box the edit had failed to
    // widen.
    expectBox(c->bounds, 8, -3, -1, 50);
    // inserting widens; deleting makes it dirty
    ContourPoint two[2] = {{PT_LINE, 0, 100}, {PT_LINE, -7, 0}};
    contour_insertPoints(c, 1, two, 2);
    expectBox(c->bounds, 100, -7, -1, 50);
    // Removes the two inserted points, which alone held top 100 and left -7. A box cannot be
    // narrowed without looking at the remaining points, hence the dirty mark.
    contour_deletePoints(c, 1, 2);
    EXPECT_TRUE(c->flags & CONTOUR_F_BOUNDS_DIRTY);
    expectBox(bounds(c), 8, -3, -1, 50);
    // With no points left there is nothing to recompute, so clearing restores the empty box and
    // drops both marks.
    contour_clear(c);
    EXPECT_EQ(c->flags & (CONTOUR_F_BOUNDS_DIRTY | CONTOUR_F_CHANGED), 0u);
    expectBox(c->bounds, -DBL_MAX, DBL_MAX, DBL_MAX, -DBL_MAX);
}

TEST_F(ContourTest, CurveFlagsCompareWholeCodes) {
    struct Case {
        int32_t code;
        int32_t query;
    };
    const Case cases[] = {{4, CONTOUR_Q_HAS_SPLINE},   {5, CONTOUR_Q_HAS_SPLINE},
                          {7, CONTOUR_Q_HAS_ARC},      {10, CONTOUR_Q_HAS_CIRCLE},
                          {8, CONTOUR_Q_HAS_POINTS89}, {9, CONTOUR_Q_HAS_POINTS89}};
    for (const Case& k : cases) {
        Contour* c = make({{1, 0, 0}, {k.code, 1, 1}, {2, 2, 0}});
        EXPECT_EQ(contour_query(c, k.query, nullptr), 1) << k.code;
        // Index 1 is the only curve point, so the answer must fall back to 0; a flag that was only
        // ever set on adding would stay at 1.
        contour_deletePoints(c, 1, 1);  // recomputed at the next query
        EXPECT_EQ(contour_query(c, k.query, nullptr), 0) << k.code;
        contour_destroy(c);
    }
    // 0x85 is 5 with the 0x80 bit added. Masking that bit off would report a spline, so the whole
    // code has to be compared.
    Contour* flagged = make({{1, 0, 0}, {0x85, 1, 1}});
    EXPECT_EQ(contour_query(flagged, CONTOUR_Q_HAS_SPLINE, nullptr), 0);
}

TEST_F(ContourTest, ReverseKeepsStartAndEndCodes) {
    Contour* a = make({{1, 1, 0}, {5, 2, 0}, {5, 3, 0}, {2, 4, 0}});
    EXPECT_EQ(contour_reverse(a), 0);
    EXPECT_EQ(xs(a), (std::vector<double>{4, 3, 2, 1}));
    EXPECT_EQ(codes(a), (std::vector<int32_t>{1, 5, 5, 2}));
    EXPECT_TRUE(a->flags & CONTOUR_F_BOUNDS_DIRTY);
    // Reversal turns the direction round, so an orientation cached earlier must not survive it.
    EXPECT_TRUE(a->flags & CONTOUR_F_CHANGED);

    // Plain reversal of codes 1 4 5 5 2 would give 2 5 5 4 1. The ends go back to 1 and 2, the 4
    // travels with its point to index 3, and index 1 becomes 4 although its point carried 5. The
    // contour above has no 4 and keeps its 5s.
    Contour* b = make({{1, 1, 0}, {4, 2, 0}, {5, 3, 0}, {5, 4, 0}, {2, 5, 0}});
    contour_reverse(b);
    EXPECT_EQ(xs(b), (std::vector<double>{5, 4, 3, 2, 1}));
    EXPECT_EQ(codes(b), (std::vector<int32_t>{1, 4, 5, 4, 2}));

    // The only point is both first and last; the start code wins.
    Contour* one = make({{1, 1, 0}});
    contour_reverse(one);
    EXPECT_EQ(codes(one), (std::vector<int32_t>{1}));
    EXPECT_EQ(contour_reverse(nullptr), CONTOUR_ERR_NULL);
}

TEST_F(ContourTest, AppendContinuesTheTarget) {
    Contour* t = make({{1, 0, 0}, {2, 1, 0}});                // A, B
    Contour* s = make({{1, 10, 0}, {2, 11, 0}, {2, 12, 0}});  // P, Q, R
    // Leaves out the source's first point, 10, and keeps the source itself, which the next append
    // uses again.
    EXPECT_EQ(contour_appendContour(t, s, CONTOUR_APPEND_SKIP_FIRST), 0);
    EXPECT_EQ(xs(t), (std::vector<double>{0, 1, 11, 12}));
    EXPECT_EQ(codes(t), (std::vector<int32_t>{1, 2, 2, 2}));

    Contour* t2 = make({{1, 0, 0}, {2, 1, 0}});
    // With no flags the whole source is added, so its start code has to become a line code;
    // otherwise the joined contour would have a second start at index 2.
    EXPECT_EQ(contour_appendContour(t2, s, 0), 0);
    EXPECT_EQ(xs(t2), (std::vector<double>{0, 1, 10, 11, 12}));
    EXPECT_EQ(codes(t2), (std::vector<int32_t>{1, 2, 2, 2, 2}));
    EXPECT_EQ(codes(s)[0], 2);  // changed in the source itself
    expectBox(bounds(t2), 0, 0, 0, 12);
}

// All four values contain 8 and 4; adding 1 reverses the source and adding 2 reverses the target.
// Flags 12 drop the source's first point, 5, and give 0 1 6 7. When the source is reversed nothing
// is dropped, so 13 gives 0 1 7 6 5.
TEST_F(ContourTest, AppendFlagsOfTheJoin) {
    struct Case {
        uint32_t flags;
        std::vector<double> want;
    };
    // target 0 -> 1, source 5 -> 6 -> 7
    const Case cases[] = {
        {12, {0, 1, 6, 7}},
        {13, {0, 1, 7, 6, 5}},
        {14, {1, 0, 6, 7}},
        {15, {1, 0, 7, 6, 5}},
    };
    for (const Case& k : cases) {
        Contour* t = make({{1, 0, 0}, {2, 1, 0}});
        Contour* s = make({{1, 5, 0}, {5, 6, 0}, {2, 7, 0}});
        int32_t before = list_query(contour_getPool()->contours, LIST_Q_COUNT);
        EXPECT_EQ(contour_appendContour(t, s, k.flags), 0);
        EXPECT_EQ(xs(t), k.want) << k.flags;
        EXPECT_EQ(codes(t).front(), 1);
        EXPECT_EQ(codes(t).back(), 2);
        // The append removes the source from the pool, so s must not be used after it and only t
        // is destroyed below.
        EXPECT_EQ(list_query(contour_getPool()->contours, LIST_Q_COUNT), before - 1);
        contour_destroy(t);
    }
    // flag 1 alone only reverses the source
    Contour* t = make({{1, 0, 0}, {2, 1, 0}});
    Contour* s = make({{1, 5, 0}, {2, 7, 0}});
    // Unlike flags 0, which add the whole source, this leaves the target at its two points.
    EXPECT_EQ(contour_appendContour(t, s, CONTOUR_APPEND_BACKWARDS), 0);
    EXPECT_EQ(xs(t), (std::vector<double>{0, 1}));
    EXPECT_EQ(xs(s), (std::vector<double>{7, 5}));
    EXPECT_EQ(contour_appendContour(t, t, 0), CONTOUR_ERR_ARG);
}

TEST_F(ContourTest, TranslateRunsInBatches) {
    // 7000 points: batches of 3250, 3250 and 500
    Contour* c = contour_create(7000);
    std::vector<ContourPoint> pts(7000);
    // The single arc code sits at index 4000, inside the second batch, so the arc flag checked
    // below depends on more than the first batch.
    for (int i = 0; i < 7000; ++i)
        pts[size_t(i)] = {i == 0 ? 1 : (i == 4000 ? 7 : 2), i * 0.5, -i * 0.25};
    contour_setPoints(c, 0, pts.data(), 7000);
    EXPECT_EQ(contour_translate(c, 100, 3), 0);
    EXPECT_FALSE(c->flags & CONTOUR_F_BOUNDS_DIRTY);
    // The y values fall with the index, so point 0 gives top 3 and the last point gives bottom 3 -
    // 1749.75 = -1746.75. The right edge is 100 + 3499.5 = 3599.5.
    expectBox(c->bounds, 3, 100, 3 - 6999 * 0.25, 100 + 6999 * 0.5);
    EXPECT_TRUE(c->flags & CONTOUR_F_HAS_ARC);
    const ContourPoint* p = contour_getPointData(c);
    // The first and last index of each batch, where a wrong offset or count would show.
    for (int i : {0, 3249, 3250, 6499, 6500, 6999}) {
        EXPECT_EQ(p[i].x, i * 0.5 + 100) << i;
        EXPECT_EQ(p[i].y, -i * 0.25 + 3) << i;
    }
    // recompute gives the same box
    c->flags |= CONTOUR_F_BOUNDS_DIRTY;
    expectBox(bounds(c), 3, 100, 3 - 6999 * 0.25, 100 + 6999 * 0.5);
}

TEST_F(ContourTest, CloneCopiesPointsAndCleanState) {
    Contour* c = make({{1, 0, 0}, {7, 5, 5}, {2, 10, 0}});
    c->userWord = 3;
    Contour* copy = contour_clone(c);
    EXPECT_EQ(xs(copy), xs(c));
    EXPECT_EQ(copy->userWord, 0);
    // The copy is marked changed, so its first orientation query works from its own points. The
    // user word is not carried over.
    EXPECT_EQ(copy->flags, c->flags | CONTOUR_F_CHANGED);
    expectBox(copy->bounds, 5, 0, 0, 10);
    EXPECT_NE(contour_getPointData(copy), contour_getPointData(c));

    contour_deletePoints(c, 1, 1);
    Contour* dirty = contour_clone(c);
    // Exact equality also proves that the arc flag is gone, since the only arc point was deleted
    // before cloning. The copy then finds its own box, with top down from 5 to 0.
    EXPECT_EQ(dirty->flags, CONTOUR_F_BOUNDS_DIRTY | CONTOUR_F_CHANGED);
    expectBox(bounds(dirty), 0, 0, 0, 10);
}

TEST_F(ContourTest, EndsAndClosure) {
    // The y gap equals the default tolerance, so the limit itself counts as closed. The straight
    // distance is about 0.00135, so a check by distance instead of by axis would call this contour
    // open.
    Contour* c = make({{1, 0, 0}, {2, 5, 5}, {2, 0.0009, -0.001}});
    ContourPoint first, last;
    EXPECT_EQ(contour_getEnds(c, &first, &last), 0);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(last.y, -0.001);
    EXPECT_EQ(contour_isClosed(c, nullptr), 1);  // within 0.001 in x and in y
    double tight = 0.0005;
    EXPECT_EQ(contour_isClosed(c, &tight), 0);
    Contour* empty = contour_create(0);
    EXPECT_EQ(contour_getEnds(empty, &first, &last), CONTOUR_ERR_ARG);
}

TEST(ContourModule, StartsAreCountedAndTheLastEndFreesThePool) {
    // Needs the module to be stopped on entry: an end without a start is an error, and no contour
    // can be created without a pool.
    EXPECT_EQ(contour_cleanupModule(), MODULE_ERR_RECORD);
    EXPECT_EQ(contour_create(4), nullptr);
    ASSERT_EQ(contour_initModule(), 0);
    ASSERT_EQ(contour_initModule(), 0);
    Contour* c = contour_create(2);
    for (int i = 0; i < 5; ++i)
        contour_create(100);  // left for the module's end
    // The first of two ends only lowers the count, so c can still take a point. After the second
    // end c is gone with the pool and must not be touched.
    EXPECT_EQ(contour_cleanupModule(), 0);
    ContourPoint p{1, 0, 0};
    EXPECT_EQ(contour_addPoint(c, &p), 0);
    EXPECT_EQ(contour_cleanupModule(), 0);
    EXPECT_EQ(contour_getPool(), nullptr);
    EXPECT_EQ(arr_getRegistry(), nullptr);
    EXPECT_EQ(list_getRegistry(), nullptr);
}

}  // namespace
