// The question before a segment when transport between segments is manual.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

// Dialog resource, its controls and its texts.
enum : int {
    RES_DLG_SEGMENT = 163,
    SEGMENT_PLOT = 1,
    SEGMENT_STOP = 2,
    SEGMENT_NEXT = 4,
    SEGMENT_MARK = 5,
    SEGMENT_TEXT = 6,
    RES_STR_SEGMENT_OK = 2120,
    RES_STR_SEGMENT_QUESTION = 2124,
    RES_STR_SEGMENT_NEXT = 2126,
    RES_STR_SEGMENT_MARK = 2199,
};

// Runs dialog 163 modally for the segment (column and row counted from 1); the check box toggles
// OPTIONS 0x10 in *options. With betweenElements the "next" button and the check box are hidden.
// 1 plot, 2 next, 3 stop, 0 closed without a button.
int dev_askSegment(int32_t column, int32_t row, int16_t betweenElements, int32_t* options);
long segment_dlg_cb(WINDOW win, EVENT* ep);
