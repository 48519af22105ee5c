// The text options dialog (164: the line that sits on a text's reference point, and the length
// computation of older versions) and the arc dialog (133: a text bent round a circle, its
// centre, position and rotation kept consistent).
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/xvt/xvt.h"

enum : int {
    RES_DLG_TEXT_OPTIONS = 164,
    RES_DLG_ARC = 133,
};

// Controls of dialog 164.
enum : int {
    TEXTOPT_BOTTOM = 4,      // anchor 0: the bottom of the text
    TEXTOPT_LAST_LINE = 5,   // anchor 1: the baseline of the last line
    TEXTOPT_FIRST_LINE = 6,  // anchor 2: the baseline of the first line
    TEXTOPT_COMPAT = 7,
    TEXTOPT_PICTURE = 1000,  // 1000..1002, bitmaps 220..222
};

// Controls of dialog 133.
enum : int {
    ARCDLG_RADIUS = 4,
    ARCDLG_SPAN = 5,
    ARCDLG_CENTRE_X = 6,
    ARCDLG_CENTRE_Y = 7,
    ARCDLG_START = 8,
    ARCDLG_MIDDLE = 9,
    ARCDLG_END = 10,
    ARCDLG_ABOVE = 11,
    ARCDLG_BELOW = 12,
    ARCDLG_FIXED = 13,
    ARCDLG_DISTORTED = 23,
};

// Runs dialog 164 on the anchor (0..2) and the compatibility flag (null: its check box is
// hidden). Non-zero when confirmed, the values then written back.
int text_runOptionsDialog(Document* doc, int32_t* anchor, int16_t* compatibility);
long textopt_dlg_cb(WINDOW win, EVENT* ep);

// Runs dialog 133 on the document's first selected object (a text): 1 when confirmed, the arc,
// centre, position and rotation then stored with an undo step; 0 otherwise.
int text_arcDialogCmd(Document* doc);
long get_arc_cb(WINDOW win, EVENT* ep);
