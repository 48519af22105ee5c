// The frame dialog (dialog 131) and the commands that make and change frames: a new frame from
// the frame tool's rubber band, the properties of a frame, and the document's sign frame from the
// layout dialog.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/xvt/xvt.h"

// Dialog resource, its controls and its texts.
enum : int {
    RES_DLG_FRAME = 131,
    FRAME_POS_Y = 4,  // lengths in the document's unit
    FRAME_POS_X = 5,
    FRAME_WIDTH = 6,
    FRAME_HEIGHT = 7,
    FRAME_PARAM1 = 8,
    FRAME_PARAM2 = 9,
    FRAME_SPACING_1 = 10,    // 10 .. 12
    FRAME_SHAPE_RADIO = 13,  // 13 .. 16: shapes 0 .. 3
    FRAME_LINES_RADIO = 17,  // 17 .. 20: 1 .. 4 lines
    FRAME_ALL_EQUAL = 21,    // "alle gleich"
    FRAME_PARAM1_LABEL = 22,
    FRAME_PARAM2_LABEL = 23,
    FRAME_TITLE_LABEL = 31,
    FRAME_SHAPE_PICTURE = 1000,   // 1000 .. 1003
    FRAME_LINES_PICTURE = 1004,   // 1004 .. 1007
    STR_FRAME_RADIUS = 2110,      // "Eckenradius"
    STR_FRAME_CORNER_W = 2111,    // "Eckenbreite"
    STR_FRAME_CORNER_H = 2112,    // "Eckenhöhe"
    STR_FRAME_SIGN_TITLE = 2121,  // "Schild-Rahmen"
};

// The dialog's working copy of the frame, allocated when it opens and freed when it closes.
struct FrameDialogStatics {
    int32_t shape, shownShape;  // shown: -1 before the first refresh
    int32_t lines, shownLines;
    double posY, posX;
    double height, width;
    double spacings[3];
    double param1, param2;
    char spacingLabel[64];
    long timer;  // the first refresh; 0 once it ran
};

struct FrameDialogCall {
    Document* document;
    DocObject* frame;  // the selection head
    int result;        // 1 after OK
    FrameDialogStatics* statics;
};

long frame_dlg_cb(WINDOW win, EVENT* ep);
// Dialog 131 on the selection head: 1 on OK, which wrote the values into the object (with undo
// step 42 unless the frame is being placed or is the sign frame).
int16_t frame_runDialog(Document* doc);
// A new frame from the last rubber band (the tool has put the band's top-left corner in
// pressX/pressY and its bottom-right one in bandX/bandY): the dialog on it, then, on OK, undo
// step 41; cancelled, the frame is gone again. Nonzero when a frame was made.
int16_t frame_insertCmd(Document* doc);
// The dialog on the first selected object, which must be a frame; on OK the frame is drawn anew
// (unless it is the sign frame, which its layout dialog places) and the document is modified.
// Nonzero on OK.
int frame_editCmd(Document* doc);
