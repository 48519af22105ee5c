// The page layout dialog (128): page size, measuring unit, margins, the sign frame with its
// options and colour, and the document information, edited on a working copy that reaches the
// document on OK only. No template is loaded or saved: only the template directory is kept.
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

// The settings key of the template directory.
constexpr const char* DOC_TEMPLATE_KEY = "DOCUMENT_TEMPLATE_PATH";

// Start-up: the template directory from the settings, else TEMPLATE below the user data
// directory, made when missing (the program directory when it cannot be made), and written back.
// 0.
int doc_initTemplates();
int doc_cleanupTemplates();
