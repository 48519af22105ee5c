// The CAD shapes tool of point-edit mode: a square, circle, regular polygon, star or obround
// dragged out from a corner or its centre, or typed into dialog 162, added as one loop in one step
// "CAD-Objekt".
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct Document;

enum : int { RES_DLG_CAD = 162, NODE_STR_OUT_OF_RANGE = 2047 };
// Controls of dialog 162.
enum : int {
    CADDLG_KIND_FIRST = 4,  // eight radio buttons, kind = id - 4
    CADDLG_X = 12,
    CADDLG_Y = 13,
    CADDLG_HEIGHT = 14,
    CADDLG_WIDTH = 15,
    CADDLG_CORNERS = 16,  // scroll bar
    CADDLG_COUNT = 17,
    CADDLG_HEIGHT_LABEL = 19,
    CADDLG_WIDTH_LABEL = 21,
    CADDLG_CORNERS_LABEL = 24,
    CADDLG_H_TEXT = 26,
    CADDLG_R_TEXT = 27,
    CADDLG_PICTURE_FIRST = 1000,
};

// The shape kinds: square, circle (by its box, by its centre), obround, polygon (by its box, by
// its centre), star (by its box, by its centre).
enum : int32_t {
    CAD_SQUARE,
    CAD_CIRCLE,
    CAD_CIRCLE_CENTRED,
    CAD_OBROUND,
    CAD_POLYGON,
    CAD_POLYGON_CENTRED,
    CAD_STAR,
    CAD_STAR_CENTRED,
};
constexpr int32_t CAD_MIN_CORNERS = 3, CAD_MAX_CORNERS = 12;

// Begins a shape of the current kind at the cursor (snapped to the grid when snapping is on), or
// at the dialog's place: its prototype in a new loop. 1.
int16_t cad_generateShape(Document* doc);
// The drag: the size follows the cursor; Shift makes the sides equal.
void cad_trackShape(Document* doc);
// Places the shape (dragged, or from the dialog) as one step, or drops it when it was not dragged.
// 1.
int16_t cad_placeShape(Document* doc);
// The obround of the current size in the shape's loop, relative to its corner.
void cad_buildObround(Document* doc);
// The shape as it stands, in XOR.
void cad_drawPreview(Document* doc);
// The tool's part of a repaint: the preview of a shape being dragged.
void cad_repaint(Document* doc);
// What dialog 162 runs with: the document and, while it is open, the dialog's values.
struct CadDialogState;
struct CadDialogCall {
    Document* doc = nullptr;
    CadDialogState* state = nullptr;
};

// Dialog 162, and after OK the shape placed at once. 1 when placed.
int16_t cad_runDialog(Document* doc);
long cad_dlg_cb(WINDOW win, EVENT* ep);
