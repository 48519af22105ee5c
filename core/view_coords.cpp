/*
 * Converts between world boxes, whose y grows upward, and window rectangles, whose y grows
 * downward, and combines either kind. Because the vertical axes are opposed, the Box functions
 * take the larger top where the Rect16 functions take the smaller one, and the other way round for
 * bottom. The functions keep no state, and those with an out pointer return it unchanged when it
 * is null.
 */
#include "core/view_coords.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Ruler steps in millimetres, five per unit.
constexpr double kRulerSteps[3][5] = {
    {1.0, 2.0, 2.5, 5.0, 5.0},        // millimetres
    {1.27, 2.54, 3.175, 5.08, 6.35},  // inches
    {1.0, 2.0, 2.5, 5.0, 5.0},        // points
};

// With y up the top is the larger value, so the vertical test is the reverse of the Rect16 one
// below.
Box ordered(Box b) {
    if (b.top < b.bottom) std::swap(b.top, b.bottom);
    if (b.right < b.left) std::swap(b.left, b.right);
    return b;
}

Rect16 ordered(Rect16 r) {
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (r.right < r.left) std::swap(r.left, r.right);
    return r;
}

}  // namespace

// Rectangles that do not meet give an inverted result: 0, 0, 10, 10 and 20, 20, 30, 30 give 20,
// 20, 10, 10, which callers have to test for.
Rect16 coord_intersectRect(Rect16 a, Rect16 b) {
    return Rect16{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                  std::min(a.right, b.right)};
}

Rect16 coord_unionRect(Rect16 a, Rect16 b) {
    return Rect16{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                  std::max(a.right, b.right)};
}

Box* coord_unionBox(Box* out, Box a, Box b) {
    // The boxes come by value, so out may point at one of the two that are being joined.
    if (!out) return out;
    *out = Box{std::max(a.top, b.top), std::min(a.left, b.left), std::min(a.bottom, b.bottom),
               std::max(a.right, b.right)};
    return out;
}

Box* coord_intersectBox(Box* out, Box a, Box b) {
    if (!out) return out;
    *out = Box{std::min(a.top, b.top), std::max(a.left, b.left), std::max(a.bottom, b.bottom),
               std::min(a.right, b.right)};
    return out;
}

int coord_pointInRect(int h, int v, Rect16 r) {
    return r.left <= h && h <= r.right && r.top <= v && v <= r.bottom ? 1 : 0;
}

int coord_pointInBox(double x, double y, Box b) {
    return geo_pointInBox(x, y, b.top, b.left, b.bottom, b.right);
}

int coord_boxesOverlap(Box a, Box b) {
    a = ordered(a);
    b = ordered(b);
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top ? 1 : 0;
}

int coord_rectsOverlap(Rect16 a, Rect16 b) {
    a = ordered(a);
    b = ordered(b);
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom ? 1 : 0;
}

WorldPoint* coord_windowToWorld(WorldPoint* out, const CoordView& view, Point16 p) {
    if (!out) return out;
    // With the bottom edge at 400, 4 pixels per millimetre and origin 0, pixel row 300 gives y =
    // (400 - 300) / 4 = 25.
    out->y = (view.viewRect.bottom - p.v) / view.pixelsPerMmY + view.originY;
    out->x = (p.h - view.viewRect.left) / view.pixelsPerMmX + view.originX;
    return out;
}

Rect16 coord_boxToWindow(const CoordView& view, const Box* box) {
    if (!box) return Rect16{};
    Point16 tl = coord_worldToWindow(view, WorldPoint{box->top, box->left});
    Point16 br = coord_worldToWindow(view, WorldPoint{box->bottom, box->right});
    return Rect16{tl.v, tl.h, br.v, br.h};
}

Box* coord_windowToBox(Box* out, const CoordView& view, const Rect16* rect) {
    if (!out || !rect) return out;
    WorldPoint tl, br;
    coord_windowToWorld(&tl, view, Point16{rect->top, rect->left});
    coord_windowToWorld(&br, view, Point16{rect->bottom, rect->right});
    *out = Box{tl.y, tl.x, br.y, br.x};
    return out;
}

double coord_rulerStep(double pixelsPerMm, int32_t unit) {
    // A scale that is not positive and finite would never end the walk below.
    if (!(pixelsPerMm > 0) || !std::isfinite(pixelsPerMm)) return 0.0;
    const double* steps = kRulerSteps[unit >= 0 && unit <= 2 ? unit : UNIT_MM];
    // For 3 pixels per millimetre in UNIT_MM a pixel covers 0.333, the decade is 0.1, and 0.5 is
    // the first step to reach it. For 1.5 it covers 0.667, the first decade ends at 0.5, and the
    // next one gives 1.
    double perPixel = 1.0 / pixelsPerMm;
    double decade = std::pow(10.0, std::floor(std::log10(perPixel)));
    // The table's largest step exceeds 1, so the second decade always ends the walk.
    for (int round = 0; round < 3; ++round, decade *= 10.0)
        for (int k = 0; k < 5; ++k)
            if (steps[k] * decade >= perPixel) return steps[k] * decade;
    return perPixel;
}

void coord_snapToGrid(double* value, double step, double origin) {
    if (!value) return;
    double v = *value;
    // fmod by 0 would give NaN, hence the guards. Value 7.6, step 5, origin 12: the remainder 2.6
    // is above 2.5, so 5 becomes 10, and 12 mod 5 adds 2, giving 12.
    double r = step != 0 ? std::fmod(v, step) : 0.0;
    v -= r;
    if (r > step / 2) v += step;
    v += step != 0 ? std::fmod(origin, step) : origin;
    *value = v;
}
