// The overlap command and its dialog: dialog 154 chooses how two objects' outlines combine
// (Silhouette, Überlappung with a gap, an underfill or an overfill, Innen); the result replaces
// the lower object, which becomes a contour object, in one undo step. The overfill (trapping)
// also spreads the upper object into the lower one.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/xvt/xvt.h"

// Dialog resource, its controls and texts.
enum : int {
    RES_DLG_OVERLAP = 154,
    OVERLAP_SILHOUETTE = 4,  // radios 4 .. 6
    OVERLAP_OVERLAP = 5,
    OVERLAP_INSIDE = 6,
    OVERLAP_DISTANCE = 7,  // in the document's unit
    OVERLAP_UNDERFILL = 9,
    OVERLAP_OVERFILL = 10,
    OVERLAP_DISTANCE_LABEL = 15,
    OVERLAP_PICTURE_1 = 1000,  // 1000 .. 1003
    STR_OVERLAP_PROGRESS = 2179,
};

// The dialog's modes.
enum : int16_t { OVERLAP_MODE_SILHOUETTE = 0, OVERLAP_MODE_OVERLAP = 1, OVERLAP_MODE_INSIDE = 2 };

// What the command asks of the dialog, and its answer; zero for every call. A is the lower
// object, B the upper one.
struct OverlapParams {
    Document* document;
    int16_t keepA, keepB;
    double distance;  // mm; negative for an underfill or, with flags (1, 0), an overfill
};

// The handler's own state while the dialog is open.
struct OverlapDialogStatics {
    int16_t mode;
    int16_t shownMode;  // -1 until first shown
    WINDOW radios[3];
    long timer;  // the first refresh; 0 once it ran
};

// What the command hands to the dialog and gets back.
struct OverlapDialogCall {
    OverlapParams* params;
    int result;  // 1 after OK
    OverlapDialogStatics* statics;
};

// The menu command on two objects. 1 when the objects were combined; 0 when it refuses (a beep),
// the dialog was cancelled or the outlines could not be combined (the document unchanged).
int overlap_cmd(Document* doc, DocObject* first, DocObject* second);
long overlap_dlg_cb(WINDOW win, EVENT* ep);
// Trapping of the lower object by the upper one by |distance|: the lower one less the upper one
// (deleted when nothing remains), the upper one spread into the lower one where it lies over it,
// in one undo step. 1 done; 0 failed (the document unchanged).
int overlap_outlineCmd(Document* doc, DocObject* lower, DocObject* upper, double distance);
