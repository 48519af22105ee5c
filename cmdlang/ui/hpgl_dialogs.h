// The dialogs that ask for milling parameters before a job: 197 for the pen-table devices, 192
// for the milling devices (with the measurement of the material surface), 190 for engravers, 191
// for the numeric record machines (speed RINT1, waits RINT2 before up and RINT3 after down).
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct MillingParameters;

// Controls of the three dialogs.
enum : int {
    MILL_OK = 1,
    MILL_CANCEL = 2,
    // 197
    PENTAB_SPEED = 4,
    PENTAB_PLUNGE_SPEED = 5,
    PENTAB_BEFORE_UP = 6,
    PENTAB_AFTER_UP = 7,
    PENTAB_BEFORE_DOWN = 8,
    PENTAB_AFTER_DOWN = 9,
    PENTAB_DEPTH = 10,
    PENTAB_PLUNGE_LABELS = 11,  // 11 to 14, the labels of the plunge fields
    // 192
    MILL_SURFACE = 4,
    MILL_DEPTH = 5,
    MILL_THICKNESS = 6,
    MILL_MEASURE = 7,
    MILL_SPEED = 8,
    MILL_Z_DOWN = 9,
    MILL_Z_UP = 10,
    // 190
    ENGRAVE_SPEED = 3,
    ENGRAVE_DEPTH = 4,
    // 191
    NUMREC_SPEED = 3,
    NUMREC_BEFORE_UP = 4,
    NUMREC_AFTER_DOWN = 5,
};

// Runs dialog 190, 191, 192 or 197 modally over *values, which change only on OK. A value outside
// its range at OK beeps, selects the field's text and keeps the dialog open. 1 OK, 0 cancelled (or
// another dialog id).
int hpgl_millingDialog(int32_t dialogId, MillingParameters* values);
long hpgl_milling_dlg_cb(WINDOW win, EVENT* ep);
