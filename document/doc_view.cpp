/*
 * Converts points and rectangles between a document's window pixels and world millimetres by
 * handing its view fields to the core mappings.
 */
#include "document/doc_view.h"

WorldPoint* coord_windowToWorld(WorldPoint* out, const Document* doc, Point16 p) {
    return coord_windowToWorld(out, coord_viewOf(doc), p);
}

Rect16 coord_boxToWindow(const Document* doc, const Box* box) {
    return coord_boxToWindow(coord_viewOf(doc), box);
}

Box* coord_windowToBox(Box* out, const Document* doc, const Rect16* rect) {
    return coord_windowToBox(out, coord_viewOf(doc), rect);
}
