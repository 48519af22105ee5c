// The punching dialog of the punching machine's records: speed and tool size, the tool's kind,
// the compensation side, stroke rate, lubrication and scrap removal of the job.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct PunchJobRecord;

// Controls of dialog 194; each radio group's buttons follow in the order of their values.
enum : int {
    PUNCH_OK = 1,
    PUNCH_CANCEL = 2,
    PUNCH_SPEED = 4,
    PUNCH_TOOL_SIZE = 5,
    PUNCH_TOOL_KIND_FIRST = 6,
    PUNCH_COMPENSATION_FIRST = 10,
    PUNCH_STROKES_FIRST = 14,
    PUNCH_LUBRICATION_FIRST = 17,
    PUNCH_SCRAP_FIRST = 20,
};

// Runs dialog 194 over the job record, which OK changes when speed and tool size are above 0;
// otherwise it beeps and selects the field to mend. 1 OK, 0 cancelled.
int punch_jobDialog(PunchJobRecord* record);
long punch_dlg_cb(WINDOW win, EVENT* ep);
