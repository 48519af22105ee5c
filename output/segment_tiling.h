// Segment tiling: a job longer or wider than the device's window is cut into a grid of at most
// 50 x 50 segments, each the size of the usable window, neighbours sharing the overlap strip;
// the user's choice of segments is kept in the enable matrix. Also the cut-off positions that
// the segment pass records between copies.
#pragma once

#include <cstdint>

#include "core/contour.h"

struct Document;

// Results of calc_segments.
enum : int16_t {
    PLOT_SEG_REFUSED = 0,  // more than 50 columns or rows, no memory, or no device window
    PLOT_SEG_DONE = 1,
};

constexpr int32_t PLOT_SEG_MAX = 50;     // columns and rows
constexpr int32_t PLOT_CUT_MAX = 100;    // entries of the cut-off list
constexpr double PLOT_WINDOW_MIN = 1.0;  // mm; a smaller device window tiles nothing

// Computes the piece and usable extents and the grid from the device window of the plot module;
// with allocate also the segment rectangles (job coordinates) and the enable matrix. A grid
// above 50 columns or rows with allocate, and a device window below 1 mm either way, answers
// PLOT_SEG_REFUSED with both arrays freed (the window also leaves a grid of 0 x 0).
int16_t calc_segments(Document* doc, int16_t allocate);
// The rectangle of one segment; the empty box when the grid has none there.
Box plot_segmentRect(int32_t column, int32_t row);
// Records where the media is cut after copy column k along, when that lies in the device window
// and the cut-off list has room.
void plot_recordCut(int32_t k);
