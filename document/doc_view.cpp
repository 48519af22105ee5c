#include "document/doc_view.h"

CoordView coord_viewOf(const Document* doc) {
    return CoordView{doc->viewRect, doc->originX, doc->originY, doc->pixelsPerMmX,
                     doc->pixelsPerMmY};
}

Point16 coord_worldToWindow(const Document* doc, WorldPoint world) {
    return coord_worldToWindow(coord_viewOf(doc), world);
}

WorldPoint* coord_windowToWorld(WorldPoint* out, const Document* doc, Point16 p) {
    return coord_windowToWorld(out, coord_viewOf(doc), p);
}

Rect16 coord_boxToWindow(const Document* doc, const Box* box) {
    return coord_boxToWindow(coord_viewOf(doc), box);
}

Box* coord_windowToBox(Box* out, const Document* doc, const Rect16* rect) {
    return coord_windowToBox(out, coord_viewOf(doc), rect);
}
