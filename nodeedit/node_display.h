// The display data of the point-edited loops: the filler slots that carry the visible points of
// curve segments, the real and selected counts, the loop boxes that decide what is in the view,
// and loops to and from contours.
#pragma once

#include <cstdint>

#include "core/node_store.h"
#include "core/user_reports.h"

struct Contour;
struct Document;
struct DocObject;

// What the display code keeps for the user (nodeedit/ui tells it).
enum : int32_t {
    NODE_REPORT_FILLER_SLOT = 1,  // a curve's spline points ran past the loop's records
};
UserReports& node_reports();

constexpr int32_t NODE_CODE_FILLER = 15;
constexpr int32_t NODE_FILLERS_PER_SEGMENT = 3;

// The view's window in 1/1000 mm: x0, y0 the origin, x1, y1 the far corner.
struct NodeViewWindow {
    double x0, y0, x1, y1;
};
NodeViewWindow node_viewWindow(const Document* doc);

// Codes first and last of the loop become 1 and 2 (the selection bit stays) and every curve
// segment without fillers gets three; the loop moves to a larger slot when it must (*slot and
// *points follow). 1; 0 when no slot is large enough (the loop stays as it was).
int node_insertFillerSlots(DocObject* obj, NodePoint** points, NodeLoop* loop, int32_t* slot);
// Takes every filler out; the record count becomes the real points'.
void node_removeFillerSlots(NodePoint* points, NodeLoop* loop);
// The fillers' coordinates on the spline through each curve run; a run longer than the spline
// work arrays is solved in pieces sharing their end knots. count. Nothing without the arrays.
int32_t node_fillSplinePoints(NodePoint* points, int32_t count);
// The loop's real and selected counts.
void node_countPoints(const NodePoint* points, NodeLoop* loop);
// The loop's box over all its records and its visible flag from the document's view.
void node_computeLoopBox(const Document* doc, const NodePoint* points, NodeLoop* loop);
// The records around first .. last that a change of them redraws: *from the nearest index <=
// first not inside a curve run (0 when none), *to the nearest index > last (count - 1 when none).
void node_findCornerNeighbours(const NodePoint* points, int32_t first, int32_t last, int32_t count,
                               int32_t* from, int32_t* to);
// The angle of the direction arrow of a segment from (xs, ys) to (xn, yn) (world, y up), in the
// window's frame (y down): 0 to the right, pi/2 down, pi to the left, 3pi/2 up.
double node_arrowAngle(double xs, double ys, double xn, double yn);
// The loop's real points appended to the contour (mm). 0; -1 when the loop cannot be had.
int node_loopToContour(Document* doc, int32_t loop, Contour* contour);
// The loop's points replaced by the contour's, with fillers, their points and its box. 0; -1 when
// the loop or a slot large enough cannot be had.
int node_contourToLoop(Document* doc, int32_t loop, Contour* contour);
