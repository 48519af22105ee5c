// Placing the job in the plot window's preview with the mouse: dragging the first copy moves the
// job's origin, dragging the size handle scales the job, clicking marks segments; fitting the
// copies to the media, clearing the marks, and the plot options dialog.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct Document;

// The plot options dialog and its controls.
enum : int32_t {
    PLOT_DLG_OPTIONS = 132,
    PLOT_OPTDLG_GAP_ALONG = 4,
    PLOT_OPTDLG_GAP_ACROSS = 5,
    PLOT_OPTDLG_OVERLAP_ALONG = 6,
    PLOT_OPTDLG_OVERLAP_ACROSS = 7,
    PLOT_OPTDLG_WEED = 8,
    PLOT_OPTDLG_FILL = 9,
    PLOT_OPTDLG_CUT_ALONG = 10,
    PLOT_OPTDLG_CUT_ACROSS = 11,
    PLOT_OPTDLG_RETURN = 12,  // .. 15
    PLOT_OPTDLG_WEED_LABEL = 23,
    PLOT_OPTDLG_FILL_LABEL = 24,
    PLOT_OPTDLG_CUT_LABEL = 25,
    PLOT_OPTDLG_RETURN_LABEL = 26,
    PLOT_OPTDLG_RETURN_PICTURE = 1000,  // .. 1003
};

// The smallest fill distance (mm) and the smallest job extent a size drag leaves (mm).
constexpr double PLOT_MIN_FILL_DISTANCE = 0.1;
constexpr double PLOT_MIN_DRAG_EXTENT = 1.0;
// A press becomes a drag once the pointer is this many pixels away.
constexpr int PLOT_DRAG_THRESHOLD = 3;

// Mouse down, move and up of the plot window.
void plot_mouseEvent(Document* doc, const EVENT* ev);
void plot_beginMoveDrag(Document* doc, const EVENT* ev);
void plot_moveDrag(Document* doc, const EVENT* ev);
void plot_endMoveDrag(Document* doc, const EVENT* ev);
void plot_beginSizeDrag(Document* doc, const EVENT* ev);
void plot_sizeDrag(Document* doc, const EVENT* ev);
void plot_endSizeDrag(Document* doc, const EVENT* ev);
// 1 when the point lies in a segment.
int16_t plot_toggleSegmentAt(Document* doc, const EVENT* ev);
void plot_unmarkAllSegments();
void plot_fitCopies(Document* doc);
// 1 when the dialog ended with OK.
int16_t plot_optionsDialog(Document* doc);
void plot_redrawBars();
