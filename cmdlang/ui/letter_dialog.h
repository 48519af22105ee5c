// The letter milling parameter dialog before a job: speed, surface, milling depth and travel
// height, with the Z axis moved to a height when its box is checked, so that the user can check
// it on the machine.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct Document;

// Dialog resource and its controls.
enum : int {
    RES_DLG_LETTER_MILLING = 196,
    LTRDLG_START = 1,
    LTRDLG_CANCEL = 2,
    LTRDLG_SAVE = 3,
    LTRDLG_SPEED = 4,
    LTRDLG_SURFACE = 5,  // the height fields, then their scroll bars and check boxes in order
    LTRDLG_SURFACE_SCROLL = 8,
    LTRDLG_SURFACE_CHECK = 11,
};

// Runs dialog 196 for the job of doc. 1 when the user chose Start.
int ltr_parameterDialog(Document* doc);
long ltrdlg_cb(WINDOW win, EVENT* ep);
