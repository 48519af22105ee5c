// The reference marks of point-edit mode (the rotation centre, the mirror and alignment axes, the
// reference box), the two alignment commands, and scaling the loops that show markers. Positions
// in mm; the drawing is the mode's display's.
#pragma once

#include <cstdint>

#include "nodeedit/node_groups.h"

struct Document;
struct NodeEditState;

enum : int32_t { NODE_AXIS_MIRROR = 0, NODE_AXIS_ALIGN = 1 };
// The four doubles of an axis: y0, x0, y1, x1.
double* node_axis(NodeEditState* st, int32_t axis);

// Grab and snap distances in pixels.
constexpr int32_t NODE_MARK_PIXELS = 8;
constexpr int32_t NODE_AXIS_LINE_PIXELS = 5;

// The centre of the view per axis, or the page's where its whole extent in that axis shows.
void node_initCentre(Document* doc);
// A horizontal line through the middle of the view (of the page when its height shows whole),
// 10 pixels inside the view's sides (the page's width when it shows whole).
void node_initAxis(Document* doc, int32_t axis);
// The reference box becomes the extent of the selected points, or the edited object's box with
// useObjectBox or without a selected loop. 1.
int16_t node_setReferenceBox(Document* doc, int16_t useObjectBox);
// Moves the selected points so that one edge or centre of their extent meets the reference box's:
// 'H' left, 'I' horizontal centre, 'J' right, 'K' top, 'L' vertical centre, 'M' bottom, 'N' both
// centres; one step "Ausrichten". Nothing without a selected loop.
void node_alignToReference(Document* doc, int32_t code);
// Moves the selected points onto the alignment axis: perpendicular, or with Control (tablet
// button 3) horizontally, with Shift (button 4) vertically; a constrained move onto an axis
// parallel to its direction leaves the points. One step "Ausrichten".
void node_alignToAxis(Document* doc);
// Point 1 of the axis onto the vertical (page height) or horizontal (page width) through point 0.
void node_setAxisStraight(Document* doc, int32_t axis, int16_t vertical);

// The part of the infinite line through the axis's two points inside the box.
struct NodeSegment {
    double y0, x0, y1, x1;
};
void node_clipLineToBox(const double* axis, NodeSegment* out, const SelectionBox& box);
// The status line's angle of the axis in degrees, -90 to 90, the same for both directions.
double node_axisAngle(const double* axis);
// The first real point of a visible loop within 8 pixels of the cursor: its y and x in mm. 1 when
// found.
int16_t node_snapToPoint(Document* doc, double* yx);

// The scale box: the union of the boxes of the loops that show markers. 1 when there is one.
int16_t node_computeScaleBox(Document* doc);
// Every record of every loop that shows markers: x = bx + trunc((x - ax) * sx), y likewise, one
// step "Skalieren".
void node_scaleLoops(Document* doc, int32_t ax, int32_t ay, int32_t bx, int32_t by, double sx,
                     double sy);

// Nearest multiple of step from origin, half a step up.
double node_snap(double v, double step, double origin);
