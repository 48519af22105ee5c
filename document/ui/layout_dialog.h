// The page layout dialog (128): page size, measuring unit, margins and whether the sign frame is
// on, edited on a working copy that reaches the document on OK only. The sign frame's options and
// colour, the document information and the templates are not offered yet: their buttons do
// nothing.
#pragma once

#include "platform/xvt/xvt.h"

enum : int {
    RES_DLG_LAYOUT = 128,
    RES_STR_BAD_MARGIN = 2015,
};

// Controls of dialog 128.
enum : int {
    LAYOUT_HEIGHT = 4,
    LAYOUT_WIDTH = 5,
    LAYOUT_UNIT_MM = 6,  // 6, 7, 8: mm, inch, point
    LAYOUT_FRAME_ON = 13,
    LAYOUT_FRAME_OFF = 14,
    LAYOUT_FRAME_OPTIONS = 15,
    LAYOUT_MARGIN_TOP = 19,  // 19..22: top, bottom, left, right
    LAYOUT_FRAME_COLOUR = 27,
    LAYOUT_INFO = 28,
    LAYOUT_RESIZE = 29,
    LAYOUT_TEMPLATES = 101,
    LAYOUT_SAVE_TEMPLATE = 102,
};

// The handler of dialog 128, run by doc_layoutDialog (document/ui/documents.h).
long document_layout_cb(WINDOW dlg, EVENT* ep);
