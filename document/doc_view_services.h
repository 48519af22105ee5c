// The document window's view, menus, status line and commands (the shell's user interface fills
// it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_VIEW_SERVICES_VERSION = 1;

struct DocViewServices {
    int32_t version = DOC_VIEW_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocViewServices));

    // The window's menus and status line. Without: they stay as they are.
    void (*updateMenus)(Document* doc);
    void (*updateStatusLine)(Document* doc);

    // The scale tool re-lays a text out from its old box to the new one (width factor, line
    // spacing and position recomputed). Without: the text keeps its layout.
    void (*rescaleText)(DocObject* text, const Box* oldBox, const Box* newBox, int16_t edgeHandle,
                        int16_t adjustPosition);

    // The document windows. The event handler of a document window (its data is the document):
    // without, the window gets none, and closing it leaves its document behind. The menu tree of
    // a new document window: without, it keeps the menu of its resource.
    long (*documentWindowHandler)(XvtWinHandle* window, EVENT* ep);
    void (*setDocumentMenus)(Document* doc);

    // The first view of a new document window: its layout from the window's size (invalidated
    // when asked), then the whole page (box null) or the box fitted in. Without: the view keeps
    // the values the document started with.
    void (*recomputeView)(Document* doc, int16_t invalidate);
    void (*showWholePage)(Document* doc, const Box* box);

    // A menu command sent to the window as the menus send it. Without: nothing happens.
    void (*dispatchCommand)(XvtWinHandle* window, int32_t command);

    // The rulers and margin lines of a document window. Without: none are drawn.
    void (*drawRulers)(Document* doc);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installViewServices(const DocViewServices* services);
// The installed record; every entry is null before the first install.
const DocViewServices& doc_viewServices();
inline const DocViewServices& docsvc_record(const DocViewServices*) {
    return doc_viewServices();
}
