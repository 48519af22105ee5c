// View coordinates: world millimetres (y up, doubles) against a window's 16-bit pixels (y down),
// the rectangle and box arithmetic that goes with them, ruler steps and grid snapping.
//
// The mappings here take the view's values as a CoordView; document/doc_view.h offers the same
// mappings on a document's view fields. The drawing helpers are in core/ui/view_draw.h.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/contour.h"
#include "core/geometry.h"

// A window rectangle in pixels, y down; the toolkit's RCT.
struct Rect16 {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A window point in pixels; the toolkit's PNT.
struct Point16 {
    int16_t v;
    int16_t h;
};

// Measuring units.
constexpr int32_t UNIT_MM = 0;
constexpr int32_t UNIT_INCH = 1;
constexpr int32_t UNIT_POINT = 2;

// What the mappings need of a view: the drawing area, the world point shown at its left and
// bottom edges and the pixels per millimetre (never 0).
struct CoordView {
    Rect16 viewRect;
    double originX;
    double originY;
    double pixelsPerMmX;
    double pixelsPerMmY;
};

// Top and left the larger, bottom and right the smaller; may come out empty.
Rect16 coord_intersectRect(Rect16 a, Rect16 b);
// Top and left the smaller, bottom and right the larger.
Rect16 coord_unionRect(Rect16 a, Rect16 b);
// Top and right the larger, left and bottom the smaller; returns out.
Box* coord_unionBox(Box* out, Box a, Box b);
// Top and right the smaller, left and bottom the larger; returns out.
Box* coord_intersectBox(Box* out, Box a, Box b);
// 1 when left <= h <= right and top <= v <= bottom.
int coord_pointInRect(int h, int v, Rect16 r);
// 1 when left <= x <= right and bottom <= y <= top.
int coord_pointInBox(double x, double y, Box b);
// 1 when the boxes (rectangles) overlap, touching edges included; each is put in order first.
int coord_boxesOverlap(Box a, Box b);
int coord_rectsOverlap(Rect16 a, Rect16 b);

// Truncated toward zero and clamped to -32768 .. 32767; NaN gives 0. Inline, as every point
// drawn on the screen goes through it.
inline int16_t coord_clampShort(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 32767.0) return 32767;
    if (value <= -32768.0) return -32768;
    return static_cast<int16_t>(value);  // truncates toward zero
}

// h = (x - originX) * pixelsPerMmX + left, v = bottom - (y - originY) * pixelsPerMmY, clamped.
inline Point16 coord_worldToWindow(const CoordView& view, WorldPoint world) {
    Point16 p;
    p.h = coord_clampShort((world.x - view.originX) * view.pixelsPerMmX + view.viewRect.left);
    p.v = coord_clampShort(view.viewRect.bottom - (world.y - view.originY) * view.pixelsPerMmY);
    return p;
}
// The inverse of coord_worldToWindow (without the clamp); returns out.
WorldPoint* coord_windowToWorld(WorldPoint* out, const CoordView& view, Point16 p);
// The box's corners mapped as points: top from the box's top, bottom from its bottom.
Rect16 coord_boxToWindow(const CoordView& view, const Box* box);
// The world box of the rectangle's corners; returns out.
Box* coord_windowToBox(Box* out, const CoordView& view, const Rect16* rect);

// The ruler tick step in millimetres for a scale in pixels per millimetre: the smallest value of
// the unit's step table times a power of ten that covers at least one pixel. 0 for a scale that
// is not a positive number.
double coord_rulerStep(double pixelsPerMm, int32_t unit);

// Rounds *value to a multiple of step (an exact half rounds down, negative values move toward
// zero), then adds the origin's remainder. A step of 0 only adds the origin.
void coord_snapToGrid(double* value, double step, double origin);
