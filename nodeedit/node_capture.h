// Building loops point by point in the loop store of the object being point-edited: the readers
// that turn outline data into loops hand their points over one by one, their spline runs as solved
// runs of the spline work arrays, and finish each loop.
#pragma once

#include <cstdint>

struct Document;
struct DocObject;

// Flags of the three operations.
enum : int32_t {
    NODE_ADD_UNDO = 0x1,      // finished loops go into the open undo step (kept by point-edit mode)
    NODE_ADD_SELECTED = 0x2,  // points and loops are added selected
};

// The module's record: one loop is built at a time.
struct NodeCaptureModule {
    int32_t lastReal;  // index of the last real point of the loop being built
};
NodeCaptureModule& node_captureModule();

// Adds a point (mm, truncated to 1/1000 mm) to the object's loop being built. Code 1 finishes that
// loop and opens a new one at the end of the table (a point of another code opens one too when
// none is being built). A point at the place of the last real point is dropped, or replaces it
// when that is a spline point, unless WRITE_DOUBLE_POINTS keeps every point. 1; 0 when no loop
// can be opened or the loop's buffer is full (the point is lost).
int node_addPoint(Document* doc, DocObject* obj, int32_t code, double x, double y, int32_t flags);
// Adds the spline run first .. last of the work arrays: per segment three fillers on the curve at
// a quarter, a half and three quarters of its chord and its end knot (code 4 in a closed run, 5
// in an open one, lastCode for the run's last knot). A run of two knots adds its last knot as a
// line point. 1.
int node_addCurveRun(Document* doc, DocObject* obj, int32_t first, int32_t last, int16_t closed,
                     int32_t lastCode, int32_t flags);
// Finishes the loop being built on the document's point-edited object (the head of its
// selection): its buffer keeps room for 50 more points and it is unlocked as changed. Showing it
// and recording it for undo are point-edit mode's.
void node_finishLoop(Document* doc, int32_t flags);
