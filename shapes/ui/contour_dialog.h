// The contour dialog: the offset distances of the first selected object, whether its outline and
// its offset contours are drawn, corner cutting with its limit angle, and the loop direction
// check. It only stores the parameters and marks the object for rebuilding; the contours are
// computed when the object is next drawn.
#pragma once

#include "document/document.h"
#include "platform/xvt/xvt.h"

// Dialog resource and its controls.
enum : int {
    RES_DLG_CONTOUR = 136,
    CONTOUR_DISTANCE_1 = 4,  // 4 .. 8: distances 1 to 5, in the document's unit
    CONTOUR_DISTANCE_5 = 8,
    CONTOUR_KEEP_ORIGINAL = 9,
    CONTOUR_ADDITIONAL = 10,
    CONTOUR_CUT_CORNERS = 11,
    CONTOUR_LIMIT_ANGLE = 12,
    CONTOUR_KEEP_LABEL = 13,
    CONTOUR_LOOP_CHECK = 14,
    CONTOUR_TITLE = 15,
    CONTOUR_CUT_LABEL = 16,
    CONTOUR_LIMIT_LABEL = 17,
};

// The dialog's working copy: each switch as (current value, value last shown).
struct ContourDialogState {
    double distances[5];  // mm
    int32_t limitAngle;   // whole degrees
    int16_t keepOriginal[2];
    int16_t additionalContours[2];
    int16_t cutSharpCorners[2];
    int16_t firstRefresh;
    int16_t pointEditor;  // the document is in point-edit mode
    int16_t loopCheck;
};

// Runs dialog 136 on the head of the selection. When a selected object refuses contours, only
// beeps. 1 after OK, 0 after cancel (or when nothing is selected).
int contour_dialogCmd(Document* document);
long get_contour_cb(WINDOW win, EVENT* ep);

// Sort order of the distance slots: a value below 0.001 in magnitude is set to 0 and goes after
// the other; otherwise ascending.
int contour_compareDistances(double* a, double* b);
