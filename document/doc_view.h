// The view coordinate mappings on a document's view fields (viewRect, originX, originY,
// pixelsPerMmX, pixelsPerMmY); see core/view_coords.h for the rules.
#pragma once

#include "core/view_coords.h"
#include "document/document.h"

inline CoordView coord_viewOf(const Document* doc) {
    return CoordView{doc->viewRect, doc->originX, doc->originY, doc->pixelsPerMmX,
                     doc->pixelsPerMmY};
}
inline Point16 coord_worldToWindow(const Document* doc, WorldPoint world) {
    return coord_worldToWindow(coord_viewOf(doc), world);
}
WorldPoint* coord_windowToWorld(WorldPoint* out, const Document* doc, Point16 p);
Rect16 coord_boxToWindow(const Document* doc, const Box* box);
Box* coord_windowToBox(Box* out, const Document* doc, const Rect16* rect);
