// Plane geometry helpers: lines, their intersection, circles through three points, circle
// elements of contours, corner angles and the expansion of arc runs of compact points.
#pragma once

#include <cstdint>

#include "core/contour.h"

// A world point in millimetres, stored y first like every coordinate pair outside ContourPoint.
struct WorldPoint {
    double y;
    double x;
};

struct Line {
    int16_t vertical;  // 1 for a vertical line
    double slope;      // dy / dx; not set for a vertical line
    double intercept;  // y at x = 0; the x of a vertical line
    double angle;      // direction, atan2(dy, dx); +-pi/2 for a vertical line
};

// A circle piece; coordinate pairs y first, angles in radians.
struct Arc {
    double startY, startX;
    double centreY, centreX;
    double endY, endX;
    double radius;
    double startAngle;  // 0 <= angle < 2 pi
    double endAngle;    // 0 <= angle < 2 pi for arcs; start -+ 2 pi for circle elements
    int16_t clockwise;  // 1 clockwise, 0 counter-clockwise
};

// Results of the geometry helpers and the transform chain (core/transform.h): 0, or one of these.
enum : int {
    GEO_ERR_NULL = -1,      // a null record
    GEO_ERR_VERTICAL = -1,  // geo_intersectLines: both lines are vertical
    // geo_arcFromThreePoints, no circle: a pivot too small while eliminating, or while
    // substituting back
    GEO_ERR_PIVOT = -1,
    GEO_ERR_BACK_PIVOT = -2,
};

// 1 when left <= x <= right and bottom <= y <= top (edges count as inside).
int geo_pointInBox(double x, double y, double top, double left, double bottom, double right);

int geo_lineFromPoints(Line* out, WorldPoint a, WorldPoint b);
// 0, or GEO_ERR_VERTICAL. Parallel lines give no finite point.
int geo_intersectLines(const Line* l1, const Line* l2, WorldPoint* out);
// The circle through start, middle and end with its angles and direction; 0, or GEO_ERR_PIVOT or
// GEO_ERR_BACK_PIVOT when the points admit no circle (the record must then not be used).
int geo_arcFromThreePoints(const ContourPoint& start, const ContourPoint& middle,
                           const ContourPoint& end, Arc* out);
// The circle element S, M, N of a contour: centre M, radius |N.x|, clockwise when N.y >= 0,
// starting and ending at S. 0.
int geo_circleFromPoints(const ContourPoint& s, const ContourPoint& m, const ContourPoint& n,
                         Arc* out);
// The angle at p between the directions to a and to r: pi straight on, 0 straight back. 0.
int geo_cornerAngle(WorldPoint a, WorldPoint p, WorldPoint r, double* out);
// Replaces runs of arc points (code 7) by circle points (code 5) while the count stays 50 below
// the capacity; the new count.
int32_t geo_expandArcRuns(CompactPoint* points, int32_t count, int32_t capacity);
// The circle through points first .. first + 2 with the end angle and the direction taken from
// the point `last`; 1, or 0 when no circle can be solved.
int geo_fitCircleThree(const CompactPoint* points, int32_t first, int32_t last, Arc* out);
