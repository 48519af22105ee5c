// What the user-interface helpers ask of the layers above them: installed and read as core's
// services are (core/core_services.h).
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct Document;

constexpr int32_t UI_SERVICES_VERSION = 1;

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
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT
// (core/services_record.h) for a record of another version or size, which changes nothing.
int ui_installServices(const CoreUiServices* services);
// The installed record; every entry is null before the first install.
const CoreUiServices& ui_services();
