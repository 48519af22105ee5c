// The document window's area, handles and titles (the document library's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_WINDOW_SERVICES_VERSION = 1;

struct DocWindowServices {
    int32_t version = DOC_WINDOW_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocWindowServices));

    // The document window. Without: nothing is invalidated, updated or drawn, every rectangle
    // needs updating and the handles are 4 pixels wide on each side of their point.
    void (*invalidateRect)(Document* doc, const Rect16* rect);
    int (*isUpdateNeeded)(Document* doc, const Rect16* rect);
    void (*updateWindow)(Document* doc);

    // A selection handle's rectangle in XOR: drawing it twice restores the window.
    void (*drawHandleMark)(Document* doc, const Rect16* rect, int16_t filled);
    int16_t (*handleHalfSize)();

    // The title of one menu item of the window. Without: it stays as it is.
    void (*setMenuItemTitle)(Document* doc, int32_t item, const char* title);

    // The title of a registered window (the window registry). Without: the title stays.
    int (*setWindowTitle)(XvtWinHandle* window, const char* title);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installWindowServices(const DocWindowServices* services);
// The installed record; every entry is null before the first install.
const DocWindowServices& doc_windowServices();
inline const DocWindowServices& docsvc_record(const DocWindowServices*) {
    return doc_windowServices();
}
