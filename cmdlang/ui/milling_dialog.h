// The milling dialog of the G-code language with a Z axis: the depths the tool is lifted to and
// plunged to, in millimetres on screen and in tenths of a millimetre in the settings.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

// Dialog resource and its controls.
enum : int {
    RES_DLG_MILLING = 198,
    MILLING_OK = 1,
    MILLING_CANCEL = 2,
    MILLING_TOP = 3,
    MILLING_BOTTOM = 4,
};

// Depths the dialog accepts, in tenths of a millimetre.
constexpr int32_t MILLING_TOP_MIN = 1;
constexpr int32_t MILLING_BOTTOM_MIN = 0;
constexpr int32_t MILLING_DEPTH_MAX = 32000;

// Runs dialog 198 on *top and *bottom (tenths of a millimetre); OK stores both when they are in
// range, else beeps and marks the first field out of range. 1 OK, 0 cancelled.
int gcode_millingDialog(int32_t* top, int32_t* bottom);
long milling_dlg_cb(WINDOW win, EVENT* ep);

// A field whose value the dialog refuses: a beep, the focus on it and its whole text selected.
void cmdl_refuseField(WINDOW win, int id);
