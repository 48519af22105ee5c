// The plot window's preview: the media to scale with every copy of the job on it, the margins
// around the copies, the segment grid with its overlap bands and the segments marked for output;
// and the mapping from millimetres on the media to pixels of the preview.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "platform/xvt/xvt.h"

struct Document;

// Millimetres per pixel, snap step, media rectangle, first copy and size handle from the job and
// the preview rectangle, without drawing.
void plot_layoutPreview(Document* doc);
void plot_paintPreview(Document* doc);
// The copies (-1, -1: all) as rectangles in the window's current drawing tools.
void plot_drawJobPreview(Document* doc, int32_t column, int32_t row, int16_t full);
void plot_drawSegments(Document* doc, int32_t column, int32_t row);
// The pixel rectangle of a segment; empty when the grid is not valid.
void plot_segmentScreenRect(RCT* rect, int32_t column, int32_t row);
void plot_markSegment(Document* doc, int32_t column, int32_t row);
void plot_refreshAfterPaint(Document* doc);
// Lines of the document in the copy being drawn: a document point mirrored and turned as the job
// is, in the copy's pixels.
void plot_previewMoveTo(Document* doc, WorldPoint p);
void plot_previewLineTo(Document* doc, WorldPoint p);
