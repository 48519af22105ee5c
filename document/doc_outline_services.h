// The outline preview and the cursors over handles and of tools (the shell's user interface fills
// it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_OUTLINE_SERVICES_VERSION = 1;

struct DocOutlineServices {
    int32_t version = DOC_OUTLINE_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocOutlineServices));

    // The cursor of a handle (its cursor resource), or the current tool's cursor.
    void (*setHandleCursor)(Document* doc, int32_t cursorId);
    void (*setToolCursor)(Document* doc);

    // The outline preview: drawing tools and clip for copy (pen 1) or XOR mode (pen 3), restored
    // at the end; lines in world millimetres on the screen (those in the plot preview are the
    // plot preview record's); the label (a mirror picture of the icon sheet, 0 for none, and the
    // name) in a window rectangle. Without: nothing is drawn.
    void (*outlineBegin)(Document* doc, int16_t xorMode);
    void (*outlineEnd)(Document* doc);
    void (*screenMoveTo)(Document* doc, WorldPoint p);
    void (*screenLineTo)(Document* doc, WorldPoint p);
    void (*drawOutlineLabel)(Document* doc, DocObject* obj, const Rect16* rect, int32_t picture);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installOutlineServices(const DocOutlineServices* services);
// The installed record; every entry is null before the first install.
const DocOutlineServices& doc_outlineServices();
inline const DocOutlineServices& docsvc_record(const DocOutlineServices*) {
    return doc_outlineServices();
}
