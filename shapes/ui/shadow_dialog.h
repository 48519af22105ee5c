// The shadow command and its dialog: dialog 156 asks for the kind of shadow, its offset and its
// distance; the command adds the shadow as a new contour object in one undo step.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/xvt/xvt.h"
#include "shapes/shadow.h"

// Dialog resource, its controls and its texts.
enum : int {
    RES_DLG_SHADOW = 156,
    SHADOW_BLOCK_RADIO = 4,    // "Block-Schatten"
    SHADOW_OUTLINE_RADIO = 5,  // "Outline-Schatten"
    SHADOW_OFFSET_X = 6,       // in the document's unit
    SHADOW_OFFSET_Y = 7,
    SHADOW_DISTANCE = 8,
    SHADOW_DISTANCE_LABEL = 9,
    SHADOW_PICTURE_1 = 1000,     // 1000 .. 1002
    STR_SHADOW_DISTANCE = 2170,  // "Abstand:"
    STR_SHADOW_CONTOUR = 2171,   // "Kontur:"
};

// The handler's own copy of the parameters while the dialog is open.
struct ShadowDialogStatics {
    ShadowParams params;
    int16_t choice;  // 0 block, 1 outline
    long timer;      // the first refresh; 0 once it ran
};

// What the command hands to the dialog and gets back.
struct ShadowDialogCall {
    ShadowParams* params;  // written back only on OK
    int result;            // 1 after OK
    ShadowDialogStatics* statics;
};

// The menu command on the object. 1 when a shadow was added; 0 when it refuses (a beep), the
// dialog was cancelled or the shadow could not be computed.
int shadow_cmd(Document* doc, DocObject* obj);
long shaddow_dlg_cb(WINDOW win, EVENT* ep);
