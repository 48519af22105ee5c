// The slice command and its dialog: the pattern and its parameters are chosen in dialog 167,
// which generates the pattern file on OK; the command cuts the object's outline with it and the
// object becomes a contour object of the pieces, with BiColor a second contour object of the other
// pieces beside it, all in one undo step.
#pragma once

#include <cstddef>

#include "document/document.h"
#include "platform/xvt/xvt.h"
#include "shapes/slice.h"

// Dialog resource and its controls.
enum : int {
    RES_DLG_SLICE = 167,
    SLICE_DEFAULTS = 4,        // "Standard": the pattern's default parameters
    SLICE_PREVIEW_BUTTON = 5,  // "Vorschau"
    SLICE_PICTURE = 6,
    SLICE_SCROLL = 7,  // the pattern, 0 .. 4
    SLICE_INVERT = 8,
    SLICE_BICOLOR = 9,
    SLICE_COLOUR = 10,   // "Farbe": the second object's colour
    SLICE_PREVIEW = 11,  // where the preview is drawn
    SLICE_VALUE_1 = 12,  // 12 .. 19: the parameters
    SLICE_LABEL_1 = 20,  // 20 .. 27: their labels
    SLICE_GAP = 30,      // the BiColor gap, mm
};

// The handler's own state while the dialog is open.
struct SliceDialogStatics {
    SliceSettings settings;  // the working copy
    char previewPath[256];   // the object's unrotated outline, written for the first preview
    int16_t biColorShown;    // -1 until first shown
    long timer;              // the first refresh; 0 once it ran
};

// What the command hands to the dialog and gets back.
struct SliceDialogCall {
    Document* doc;
    DocObject* obj;
    SliceSettings settings;  // written back only on OK
    char patternPath[256];   // the pattern generated on OK
    int result;              // 1 after OK
    SliceDialogStatics* statics;
};

// The menu command on the object. 1 when the object was sliced; 0 when it refuses (a beep),
// the dialog was cancelled, or nothing could be cut.
int slice_cmd(Document* doc, DocObject* obj);
long slice_dlg_cb(WINDOW win, EVENT* ep);
// The command's last step, one undo step: the object becomes a contour object of the result, and
// with a second result (secondPath not empty) a second contour object of it is added in the
// settings' colour, placed and sized as the first. Both files are used up.
void slice_applyResults(Document* doc, DocObject* obj, char* resultPath, char* secondPath,
                        const SliceSettings* settings);

// Draws the object's outline (written to previewPath the first time, unrotated) fitted into the
// dialog's preview item, and over it the pattern at the same scale (generated unrotated into
// patternPath): the object's pieces that slicing drops are drawn grey. Both paths hold pathSize
// bytes. 0, or the generator's error code (nothing drawn).
int slice_drawPreview(WINDOW dlg, Document* doc, DocObject* obj, SliceSettings* settings,
                      char* patternPath, char* previewPath, size_t pathSize);
