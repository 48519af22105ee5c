// Dialog 171: the selected points moved by a typed offset or to a typed position, or turned about
// a typed centre by a typed angle, through the drag's end so that it records the same step as a
// drag.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct Document;

enum : int { RES_DLG_POINT = 171 };
// Controls of dialog 171.
enum : int {
    PTDLG_X = 4,
    PTDLG_Y = 5,
    PTDLG_DX = 6,  // the angle in degrees when turning
    PTDLG_DY = 7,
    PTDLG_COUNT = 8,
    PTDLG_TYPE_FIRST = 9,  // four point-type radio buttons
    PTDLG_TITLE = 13,
    PTDLG_POSITION_LABEL = 14,
    PTDLG_X_LABEL = 15,
    PTDLG_Y_LABEL = 16,
    PTDLG_ANGLE_LABEL = 17,
    PTDLG_DX_LABEL = 18,
    PTDLG_DY_LABEL = 19,
    PTDLG_KIND_LABEL = 24,
    PTDLG_TYPE_PICTURE = 113,  // the pictures of the four point types
    PTDLG_TYPE_BITMAP = 416,
};

struct PointDialogState;

// What the dialog shows and gives back (in the document's unit while it runs).
struct PointDialogRecord {
    int32_t pointCode = 2;
    double x = 0, y = 0;
    double dx = 0, dy = 0;  // the offset, or the angle in dx
    char countText[64] = "";
    int16_t capturing = 0, rotating = 0;
    int16_t absolute = 0;               // one point or a centre: the position fields mean something
    PointDialogState* state = nullptr;  // the handler's working record while the dialog runs
};

// The working record of the handler.
struct PointDialogState {
    double x = 0, y = 0, dx = 0, dy = 0;
    int32_t typeIndex = 0, previousType = 0;
    int16_t relativeOnly = 0;
    WINDOW radios[4] = {};
    long timer = 0;
};

// Opens dialog 171 for the current tool (the centre tool turns, the draw-points tool sets its
// next point, others move) and applies what it gives. 1 when applied, 0 when cancelled or when
// nothing is selected under the last hit.
int16_t node_pointDialog(Document* doc);
long point_dlg_cb(WINDOW win, EVENT* ep);
