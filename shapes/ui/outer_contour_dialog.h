// The outer contour command and its dialog 165: the distance and rounding radius (always in
// millimetres), whether to round, and the colour of the new object.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/xvt/xvt.h"
#include "shapes/outer_contour.h"

enum : int {
    RES_DLG_OUTER_CONTOUR = 165,
    OUTER_DISTANCE = 4,
    OUTER_ROUND_CHECK = 5,  // "Ecken abrunden:"
    OUTER_RADIUS = 6,
    OUTER_SET_COLOUR = 7,  // "Setzen"
    OUTER_COLOUR_NAME = 8,
    OUTER_SWATCH = 9,
};

struct OuterContourDialogStatics {
    long timer;  // the swatch is painted once the dialog stands
};

struct OuterContourDialogCall {
    OuterContourSettings* settings;  // edited in place; the command restores it after cancel
    int result;                      // 1 after OK
    OuterContourDialogStatics* statics;
};

long outercontour_dlg_cb(WINDOW win, EVENT* ep);
// The menu command: OUTER_E_NO_SELECTION without a selection, OUTER_E_CANCELLED after cancel,
// else OUTER_DONE (a failure of the computation leaves the document as it was).
int contour_outerContourCmd(Document* doc);
