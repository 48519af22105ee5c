// Dialog 170, which chooses a font and a character and sets the box, the spacings or the position
// for writing the point-edited outline into a font and reading a character back (the node
// editor's commands, nodeedit/ui/char_commands.h); and duplicating a font file from that dialog.
#pragma once

#include <cstdint>

#include "fonts/fnt_file.h"
#include "fonts/font_driver.h"
#include "platform/xvt/xvt.h"

enum : int {
    RES_DLG_CHARACTER = 170,
    RES_STR_ASK_OVERWRITE_CHAR = 2054,
    RES_STR_NO_SUCH_CHAR = 2055,
    RES_STR_BAD_CHAR_WIDTH = 2056,
    RES_STR_BAD_CHAR_HEIGHT = 2057,
    RES_STR_READ_CHARACTER = 2321,
    RES_STR_ASK_NEW_FONT = 2322,
    RES_STR_POSITION = 2323,
    RES_STR_ASK_BLANK_WIDTH = 2324,
    RES_STR_COPY_NAME = 2326,
};

// Controls of dialog 170.
enum : int {
    CHARDLG_LIST = 4,
    CHARDLG_PREVIEW = 5,
    CHARDLG_NAME = 6,
    CHARDLG_CHAR = 7,
    CHARDLG_HEIGHT = 8,
    CHARDLG_WIDTH = 9,
    CHARDLG_FIELD10 = 10,  // left spacing, or position x
    CHARDLG_FIELD11 = 11,  // right spacing, or position y
    CHARDLG_KERN_NONE = 12,
    CHARDLG_KERN_CHAR = 13,
    CHARDLG_KERN_FONT = 14,
    CHARDLG_SPACING_LABEL = 18,
    CHARDLG_KERN_LABEL = 19,
    CHARDLG_TITLE = 20,
    CHARDLG_USE_METRICS = 21,
    CHARDLG_DUPLICATE = 22,
    CHARDLG_DIRS = 23,
};

// Dialog 170's working copy, from its creation to its destruction.
struct CharDialogState {
    FontHandle* font;  // the chosen font, open for the preview and the metrics; null when none
    char fontName[64];
    char directory[32];
    int16_t kerningMode;
    int16_t kerningShown;  // -1 at creation
    int16_t useMetrics;
    int16_t useMetricsShown;
    double height;  // mm
    double width;
    double field10;  // mm
    double field11;
    char character[2];
    WINDOW radios[3];
    CharWriteRequest* request;
    int32_t unit;  // the document's measuring unit, for the length fields
    long timer;
};

// The dialog's state while it is open (one at a time).
struct CharDialogModule {
    CharDialogState* state;
};
CharDialogModule& char_dialogModule();

// Runs dialog 170 on the request: 1 confirmed (the request then holds the choice), 0 cancelled.
int font_charDialog(CharWriteRequest* request);
long charwrite_dlg_cb(WINDOW win, EVENT* ep);
// Copies the font under a name and directory the user gives (name 64, directory 32, in and out).
// The result of registering the copy (0, or FONT_ALREADY_KNOWN); -1 cancelled; -10 no path;
// -20 the copy failed.
int font_duplicateFont(char* fontName, char* dirName);
