// The multiple-copy dialog: how many copies in x and y and the gaps between them.
#pragma once

#include "document/doc_services.h"
#include "platform/xvt/xvt.h"

// Dialog resource and its controls.
enum : int {
    RES_DLG_MULTICOPY = 180,
    MULTICOPY_COUNT_X = 4,
    MULTICOPY_COUNT_Y = 5,
    MULTICOPY_GAP_X = 6,
    MULTICOPY_GAP_Y = 7,
};

// Runs the modal dialog on the values; OK is offered only while the counts make more than one
// object. 1 when confirmed (the values then hold what was entered), 0 when cancelled.
int obj_multipleCopyDialog(Document* doc, MultipleCopyValues* values);
long multicopy_dlg_cb(WINDOW win, EVENT* ep);
