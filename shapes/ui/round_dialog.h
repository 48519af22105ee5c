// The corner rounding's dialog 193: radius (document unit), limit angle (degrees) and the kinds
// of corner, at least one of which stays on.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/xvt/xvt.h"

enum : int {
    RES_DLG_ROUND = 193,
    ROUND_RADIUS = 5,
    ROUND_LIMIT = 7,
    ROUND_INNER_CHECK = 9,   // "&Innen"
    ROUND_OUTER_CHECK = 10,  // "A&ußen"
};

// The dialog's working copy.
struct RoundDialogStatics {
    double radius;  // mm
    double limit;   // radians
    int16_t inner, outer;
    long timer;
};

struct RoundDialogCall {
    Document* document;  // whose unit the radius shows in; may be null (millimetres)
    int result;          // 1 after OK
    RoundDialogStatics* statics;
};

long round_dlg_cb(WINDOW win, EVENT* ep);
// Runs dialog 193 on the module's settings; 1 after OK.
int round_runDialog(Document* doc);
