// The screen drawing of objects (the shell's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_SCREEN_SERVICES_VERSION = 2;

struct DocScreenServices {
    int32_t version = DOC_SCREEN_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocScreenServices));

    // What the outline pass asks: the screen drawing of one object through the screen cache,
    // and of a filled area without it. Without: nothing happens.
    void (*beginObjectDraw)(Document* doc, DocObject* obj);
    void (*endObjectDraw)(Document* doc, DocObject* obj);
    void (*beginFill)(Document* doc, DocObject* obj);
    void (*endFill)(Document* doc, DocObject* obj);

    // The screen slots of a document window: the pen of an object's colour and the polyline
    // sinks of the screen drawing buffer. Without: a new window draws nothing.
    void (*screenSelectPen)(Document* doc, DocObject* obj, int32_t pen);
    void (*polyMoveTo)(Document* doc, const ContourPoint* p);
    void (*polyLineTo)(Document* doc, const ContourPoint* p);

    // Where an image is drawn now: while an object is drawn through the cache, its off-screen
    // picture with rect (window pixels) moved into it, else the window being painted. Without:
    // the document's window.
    XvtWinHandle* (*imageTarget)(Document* doc, Rect16* rect);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installScreenServices(const DocScreenServices* services);
// The installed record; every entry is null before the first install.
const DocScreenServices& doc_screenServices();
inline const DocScreenServices& docsvc_record(const DocScreenServices*) {
    return doc_screenServices();
}
