// The layout of texts, their characters' outlines and the texts held by shapes and paths (the font
// library fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_TEXT_SERVICES_VERSION = 1;

struct DocTextServices {
    int32_t version = DOC_TEXT_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocTextServices));

    // The vertical reference of new texts (setting IREFV). Without: 1.
    int32_t (*textRefV)();

    // Links a text to the shape or path that holds it (flags, partners, redraw with redraw set).
    // Without: the copies keep their flags and only their partner links are set.
    void (*attachToShape)(Document* doc, DocObject* shape, DocObject* text, int16_t redraw);
    void (*attachToPath)(Document* doc, DocObject* path, DocObject* text, int16_t redraw);

    // Release the text held by the selection head with undo. Without: nothing happens.
    void (*detachFromShape)(Document* doc);
    void (*detachFromPath)(Document* doc);

    // Drops a text's character runs and lines. Without: the text keeps them.
    void (*freeTextRuns)(Document* doc, DocObject* text);

    // A text's non-blank characters and lines (trailing empty lines dropped from the text, 0),
    // and the same line count into the text's lineCount. Without: nothing is counted (negative).
    int (*countTextLines)(DocObject* text, int32_t* nonBlank, int32_t* lines);
    int (*updateTextLineCount)(DocObject* text);

    // The width a text without runs has with this installation's font. Without: it stays.
    void (*computeTextWidth)(DocObject* text);

    // The glyph's next chunk of points into the font's buffer (*buffer points at it): the number
    // read, 0 at the end, negative on failure. Without: 0.
    int32_t (*readGlyphPoints)(Glyph* glyph, CompactPoint** buffer);

    // A point of a text set into a shape, mapped into the current collector's boundary; a point
    // of an arc text drawn distorted, mapped onto its arc. Without: the point stays.
    void (*mapPointIntoShape)(Document* doc, double x, double y, double* outX, double* outY,
                              OutlinePass* pass);
    void (*mapPointOnArc)(Document* doc, double x, double y, double* outX, double* outY,
                          OutlinePass* pass);

    // Replays the recorded outline of a text set into a shape through a pass mapped into the
    // current collector's boundary. Without: the text is not drawn into its shape.
    void (*loadShapeBoundary)(Document* doc, DocObject* text);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installTextServices(const DocTextServices* services);
// The installed record; every entry is null before the first install.
const DocTextServices& doc_textServices();
inline const DocTextServices& docsvc_record(const DocTextServices*) {
    return doc_textServices();
}
