// What the user-interface helpers ask of the layers above them: installed and read as core's
// services are (core/core_services.h).
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct ColourEntry;
struct Document;

constexpr int32_t UI_SERVICES_VERSION = 3;

struct CoreUiServices {
    int32_t version;  // UI_SERVICES_VERSION
    int32_t size;     // sizeof(CoreUiServices)

    // Pictures in dialog items (the bitmap module): loading a bitmap resource (null when there is
    // none), its size, drawing it into a rectangle of a window, freeing it. Without: items get no
    // picture (ui_drawItemPicture draws its cross).
    void* (*bitmapLoad)(int bitmapId, int flags);
    void (*bitmapSize)(void* bitmap, int* width, int* height);
    void (*bitmapDraw)(void* bitmap, int state, int size, WINDOW win, const RCT* dest);
    void (*bitmapFree)(void* bitmap);
    // After a modal dialog with redraw set: the document module's redraw of the head of the
    // document's selection. Without: nothing is redrawn.
    void (*afterModalRedraw)(Document* doc);
    // The measuring unit (0 millimetre, 1 inch, 2 point) of the document a window shows.
    // Without: millimetres.
    int (*windowUnit)(WINDOW win);
    // The colour choice (the colour module): starts from the pair given, which a confirmed choice
    // replaces; non-zero when confirmed. Without: cancelled, the pair unchanged.
    int (*chooseColour)(Document* doc, uint32_t* colour, ColourEntry* entry);
    // A raw loop file of the temp directory as a width x height picture, loops filled even-odd
    // in black on white (the bitmap module); with fit the scale and origin are computed and
    // returned, else the given ones are used. Without: null.
    WINDOW(*renderContourFile)
    (const char* name, int width, int height, int16_t fit, double* originX, double* originY,
     double* scale);
    // The loops of count 6-byte points {code, x, y} (y upwards) filled even-odd and outlined in
    // black on white in a new picture of their extent, which box receives (the bitmap module).
    // Without: null, and previews stay empty.
    WINDOW (*fillOutline)(const int16_t* points, int32_t count, RCT* box);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT
// (core/services_record.h) for a record of another version or size, which changes nothing.
int ui_installServices(const CoreUiServices* services);
// The installed record; every entry is null before the first install.
const CoreUiServices& ui_services();
