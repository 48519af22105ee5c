/*
 * Pins down how document coordinates in millimetres map to 16-bit window pixels and back, and the
 * helpers built around that mapping. World y grows upwards while window v grows downwards, so
 * several expected values change sign or swap their order. The later tests cover ruler steps, grid
 * snapping and the arithmetic of rectangles and boxes, mainly at borders, with swapped edges and
 * with input that is zero, negative or not a number. The tests share no state beyond the constants
 * and the view made by view400().
 */
#include "core/view_coords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kTol = 1e-9;

// A drawing area 400 high and 600 wide, origin 0 and two pixels per unit, so that expected values
// can be worked out in the head.
CoordView view400() {
    return CoordView{Rect16{0, 0, 400, 600}, 0.0, 0.0, 2.0, 2.0};
}

TEST(ViewCoords, WorldToWindowAndBackExactly) {
    CoordView v = view400();
    // WorldPoint lists y first: y = 10 and x = 5 give h = 5 * 2 = 10 and v = 400 - 10 * 2 = 380,
    // counted up from the bottom edge.
    Point16 p = coord_worldToWindow(v, WorldPoint{10, 5});
    EXPECT_EQ(p.h, 10);
    EXPECT_EQ(p.v, 380);
    WorldPoint w;
    EXPECT_EQ(coord_windowToWorld(&w, v, p), &w);
    EXPECT_EQ(w.y, 10.0);
    EXPECT_EQ(w.x, 5.0);

    // Origin and drawing area shift the mapping.
    CoordView s{Rect16{20, 30, 220, 330}, 100.0, -50.0, 4.0, 0.5};
    // x lies 10 right of the origin, 10 * 4 = 40 pixels from the left edge; y lies 10 above it, 10
    // * 0.5 = 5 pixels up from the bottom.
    p = coord_worldToWindow(s, WorldPoint{-40, 110});
    EXPECT_EQ(p.h, 30 + 40);
    EXPECT_EQ(p.v, 220 - 5);
    coord_windowToWorld(&w, s, p);
    EXPECT_NEAR(w.x, 110, kTol);
    EXPECT_NEAR(w.y, -40, kTol);
}

TEST(ViewCoords, FarPointsLandOnTheSixteenBitBorder) {
    CoordView v = view400();
    EXPECT_EQ(coord_worldToWindow(v, WorldPoint{0, 1e9}).h, 32767);
    EXPECT_EQ(coord_worldToWindow(v, WorldPoint{0, -1e9}).h, -32768);
    // A point far up in the document leaves the window at the top, hence the negative border for
    // positive y.
    EXPECT_EQ(coord_worldToWindow(v, WorldPoint{1e9, 0}).v, -32768);
    EXPECT_EQ(coord_worldToWindow(v, WorldPoint{-1e9, 0}).v, 32767);

    // Fractions are cut towards zero, not rounded. Values beyond the range and the infinities stop
    // at the border, and NaN gives 0; a bare conversion of these to int16_t would be undefined.
    struct Case {
        double in;
        int16_t out;
    } cases[] = {{-2.7, -2},
                 {2.7, 2},
                 {40000.0, 32767},
                 {-32768.5, -32768},
                 {32767.9, 32767},
                 {std::numeric_limits<double>::infinity(), 32767},
                 {-std::numeric_limits<double>::infinity(), -32768},
                 {std::nan(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(coord_clampShort(c.in), c.out) << c.in;
}

TEST(ViewCoords, BoxesAndRectanglesMapCornerByCorner) {
    CoordView v = view400();
    // Top 50 gives 400 - 100 = 300 and bottom 20 gives 400 - 40 = 360, so the larger world y
    // becomes the smaller window v.
    Box b{50, 10, 20, 30};
    Rect16 r = coord_boxToWindow(v, &b);
    EXPECT_EQ(r.top, 300);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 360);
    EXPECT_EQ(r.right, 60);
    Box back;
    EXPECT_EQ(coord_windowToBox(&back, v, &r), &back);
    EXPECT_EQ(back.top, 50);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.bottom, 20);
    EXPECT_EQ(back.right, 30);
}

TEST(ViewCoords, RulerSteps) {
    // In the rows with a positive scale the step covers at least one pixel and less than two: 0.3
    // pixels per millimetre needs 5 mm (1.5 pixels), 0.008 needs 200 mm (1.6). Inch steps are
    // given in millimetres too, 1.27 being a twentieth of an inch. A scale of zero, below zero or
    // NaN gives step 0.
    struct Case {
        double pixelsPerMm;
        int32_t unit;
        double step;
    } cases[] = {
        {4.0, UNIT_MM, 0.25},   {4.0, UNIT_INCH, 0.254}, {0.008, UNIT_MM, 200.0},
        {1.0, UNIT_MM, 1.0},    {0.3, UNIT_MM, 5.0},     {0.15, UNIT_MM, 10.0},
        {1.0, UNIT_INCH, 1.27}, {0.1, UNIT_INCH, 12.7},  {0.5, UNIT_POINT, 2.0},
        {0.0, UNIT_MM, 0.0},    {-2.0, UNIT_MM, 0.0},    {std::nan(""), UNIT_MM, 0.0},
        {4.0, 7, 0.25},  // an unknown unit rules in millimetres
    };
    for (const Case& c : cases)
        EXPECT_NEAR(coord_rulerStep(c.pixelsPerMm, c.unit), c.step, 1e-12)
            << c.pixelsPerMm << " unit " << c.unit;
}

TEST(ViewCoords, SnapToGrid) {
    // An exact half stays on the lower line (15 -> 10), and -16 lands on -10 just as -14 does. The
    // origin rows fit snapping first and then adding what the origin leaves after whole steps: 27
    // -> 30, plus 3 from 23, is 33. Step 0 snaps nothing but still adds the origin, 4.2 + 3 = 7.2.
    struct Case {
        double value, step, origin, out;
    } cases[] = {
        {14, 10, 0, 10}, {15, 10, 0, 10},  {16, 10, 0, 20},  {-14, 10, 0, -10}, {-16, 10, 0, -10},
        {12, 10, 3, 13}, {27, 10, 23, 33}, {4.2, 0, 3, 7.2}, {20, 10, 0, 20},
    };
    for (const Case& c : cases) {
        double v = c.value;
        coord_snapToGrid(&v, c.step, c.origin);
        EXPECT_NEAR(v, c.out, kTol) << c.value << " step " << c.step << " origin " << c.origin;
    }
}

TEST(ViewCoords, RectangleAndBoxArithmetic) {
    Rect16 a{10, 10, 50, 50}, b{30, 40, 80, 60};
    Rect16 i = coord_intersectRect(a, b);
    EXPECT_EQ(i.top, 30);
    EXPECT_EQ(i.left, 40);
    EXPECT_EQ(i.bottom, 50);
    EXPECT_EQ(i.right, 50);
    Rect16 u = coord_unionRect(a, b);
    EXPECT_EQ(u.top, 10);
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.bottom, 80);
    EXPECT_EQ(u.right, 60);

    EXPECT_EQ(coord_rectsOverlap(a, Rect16{50, 20, 70, 30}), 1);  // shares the bottom edge
    EXPECT_EQ(coord_rectsOverlap(a, Rect16{70, 30, 51, 20}), 0);  // swapped, one pixel apart
    EXPECT_EQ(coord_rectsOverlap(a, Rect16{70, 30, 50, 20}), 1);  // swapped, touching
    EXPECT_EQ(coord_pointInRect(50, 10, a), 1);
    EXPECT_EQ(coord_pointInRect(51, 10, a), 0);

    // Boxes have y upwards, so top is the larger value: the union takes the larger top and the
    // smaller bottom, the reverse of Rect16.
    Box p{50, 0, 0, 100}, q{80, 60, 20, 120};
    Box out;
    EXPECT_EQ(coord_unionBox(&out, p, q), &out);
    EXPECT_EQ(out.top, 80);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.bottom, 0);
    EXPECT_EQ(out.right, 120);
    coord_intersectBox(&out, p, q);
    EXPECT_EQ(out.top, 50);
    EXPECT_EQ(out.left, 60);
    EXPECT_EQ(out.bottom, 20);
    EXPECT_EQ(out.right, 100);

    EXPECT_EQ(coord_pointInBox(0, 50, p), 1);  // a corner
    EXPECT_EQ(coord_pointInBox(100.001, 0, p), 0);
    EXPECT_EQ(coord_boxesOverlap(p, Box{20, 100, 90, 150}), 1);  // swapped, touching at x 100
    EXPECT_EQ(coord_boxesOverlap(p, Box{20, 101, 90, 150}), 0);
}

}  // namespace
