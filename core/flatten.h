// Curve flattening: copies a contour with the curve kinds a request selects (spline runs,
// three-point arcs, circle elements, code-9 elements) replaced by generated points, and cleans
// digitised contours of filler points and arc-run markers.
#pragma once

#include <cstdint>

#include "core/contour.h"

enum : uint32_t {
    FLAT_CONSUME = 0x1,         // destroy the source; a source without selected kinds is the result
    FLAT_SPLINES = 0x4,         // flatten spline runs (codes 4, 5)
    FLAT_SPLINE_ARCS = 0x8,     // spline segments become chains of three-point arcs (7 and 3)
    FLAT_SPLINE_FIXED = 0x10,   // splineSteps steps per spline segment
    FLAT_KEEP_KNOTS = 0x20,     // knots inside a flattened run keep codes 4 / 5
    FLAT_ARCS = 0x40,           // flatten three-point arcs (code 7)
    FLAT_ARC_FIXED = 0x80,      // arcs step by 2 pi / arcSteps
    FLAT_CIRCLES = 0x200,       // flatten circle elements (code 10)
    FLAT_CIRCLE_FIXED = 0x400,  // circles get circleSteps steps
    FLAT_RADIUS_LIMITS = 0x800,      // arcs are flattened only outside the radius limits
    FLAT_POINTS9_AS_LINES = 0x1000,  // code-9 elements become line points
    FLAT_SECOND_PASS = 0x10000000,   // the internal pass over arcs made of splines
};

struct FlattenRequest {
    uint32_t flags;
    Contour* source;     // cleared when the source is consumed
    Contour* result;     // set by contour_flatten
    int32_t splineCode;  // codes of the generated points
    int32_t arcCode;
    int32_t circleCode;
    int32_t splineSteps;     // per spline segment in the fixed modes; 0 means 5
    int32_t arcSteps;        // per full turn with FLAT_ARC_FIXED; 0 means 24
    int32_t circleSteps;     // per full circle with FLAT_CIRCLE_FIXED; 0 means 16
    double splineTolerance;  // mm
    double arcTolerance;
    double circleTolerance;
    double radiusAbove;  // with FLAT_RADIUS_LIMITS: larger radii are flattened (0 = no limit)
    double radiusBelow;  // with FLAT_RADIUS_LIMITS: smaller radii are flattened (0 = no limit)
};

// Flags of contour_dropMarkers.
enum : uint32_t {
    DROP_MARKERS_CONSUME = 0x1,      // destroy the source afterwards
    DROP_MARKERS_FORCE_ENDS = 0x10,  // start code at the first point, end code at the last
};

// The flattened contour, also stored in request->result; null when it cannot be made (the source
// is then left alone). The spline work arrays are taken for the call: not re-entrant.
Contour* contour_flatten(FlattenRequest* request);
// A new contour without filler points (15) and with each run of arc-run points (14) resolved into
// one three-point arc; null when it cannot be made (the source is then left alone).
Contour* contour_dropMarkers(Contour* contour, uint32_t flags);

// Angle step of an arc of radius r for the tolerance: 2 pi / m with m = trunc(2 pi / (sqrt(1 / r)
// * tolerance)) kept within 2 .. 10000.
double flat_arcStep(double r, double tolerance);
