// Output geometry: the plot document's drawing slots while a job runs. A point of the outline
// pass is mirrored, rotated, scaled and placed in its copy, lines are clipped against the current
// clipping rectangle with a small tolerance, and the result goes in device-window coordinates to
// the command language's writers. Also the services those writers share: outcodes, arc pieces
// inside the window, steps in device units, and the port write of spool files.
#pragma once

#include <cstdint>

#include "core/contour.h"
#include "core/geometry.h"

struct Document;
struct PortSettings;
struct PlotModule;

// Outcode bits of a point (across, along) against the clipping rectangle widened by the
// tolerance; 0 inside.
enum : int32_t {
    PLOT_OUT_LEFT = 0x1,
    PLOT_OUT_RIGHT = 0x2,
    PLOT_OUT_TOP = 0x4,
    PLOT_OUT_BOTTOM = 0x8,
};

// Results of plot_clipLineToSegment: bit 0x1 something is drawn, 0x2 the start is the line's
// own, 0x4 the end is the line's own.
enum : int32_t {
    PLOT_CLIP_OUTSIDE = 0,
    PLOT_CLIP_BOTH = 1,
    PLOT_CLIP_END = 3,    // the end was moved onto the window's edge
    PLOT_CLIP_START = 5,  // the start was moved onto the window's edge
    PLOT_CLIP_INSIDE = 7,
};

// An arc has at most 10 crossings with the window, so at most this many pieces inside it.
constexpr int32_t PLOT_ARC_PIECES_MAX = 5;

// A point of the crossing list of an arc: across, along, its angle on the circle, and its kind.
enum : int16_t { PLOT_CROSS_EDGE = 0, PLOT_CROSS_START = 1, PLOT_CROSS_END = 2 };
struct PlotCrossing {
    double across, along;
    double angle;
    int16_t kind;
};

// The plot document's move, line and arc slots. The move and line slots keep the point's code in
// replayLoopState of the plot state for the writers that send it.
void plot_outMoveTo(Document* doc, const ContourPoint* p);
void plot_outLineTo(Document* doc, const ContourPoint* p);
void plot_outArc(Document* doc, const ContourPoint* start, const ContourPoint* mid,
                 const ContourPoint* end);

// Every tenth call runs the pending window events (not while printing). False when the user
// asked the job to stop.
bool plot_pumpEvents(PlotModule& m);

// Where the outline point (x, y) lies in the job before its copy is placed: mirrored, rotated
// and scaled as the move and line slots place it; out is (across, along).
void plot_jobPosition(double x, double y, double out[2]);

// The outcode of (across, along) against the clipping rectangle; 0 without one.
int32_t plot_pointOutcode(const double point[2]);
// Clips the line from the last output point to `to` (PLOT_CLIP_*); start and end get the ends to
// draw. The last outcode becomes the one of `to`.
int32_t plot_clipLineToSegment(const double to[2], double start[2], double end[2]);
// The pieces of the arc inside the clipping rectangle, in the arc's direction (at most
// PLOT_ARC_PIECES_MAX); *moveFirst is 1 when the first piece must be reached by a move. The count.
int32_t plot_clipArcToSegment(const Arc* arc, Arc pieces[PLOT_ARC_PIECES_MAX], int16_t* moveFirst);
// Orders crossings by ascending angle.
int plot_compareCrossings(const PlotCrossing& a, const PlotCrossing& b);

// The step from the device position to the point (mm, across and along) in device units,
// truncated to a multiple of the device unit; what the truncation leaves stays in the difference
// to the device position. 1 when the step is not zero.
int16_t plot_toDeviceDelta(const double point[2], double delta[2]);
// Adds a step that was sent to the device position.
void plot_advanceDevicePos(const double delta[2]);

// The port write while the job goes into a spool or output file (length 0: a text). The bytes are
// gathered and written in large pieces; plot_spoolFlush writes what is gathered and must run before
// the file is synced or closed. The length; 0 when the file could not take bytes, which marks the
// job's port error (a failure may show at the write that empties the buffer).
int32_t plot_spoolWrite(PortSettings* port, const void* data, int32_t length);
// Writes the gathered bytes to their file: 1, or 0 after marking the port error.
int plot_spoolFlush();
