/*
 * Turns a mouse event or, without one, the tablet's raw position into the document's cursor: a
 * window point and a world position in millimetres. The previous point and position are kept
 * first, then the new world position is rounded to a grid and, when the rulers are shown, their
 * cursor marks follow.
 */
#include <cmath>

#include "document/document.h"
#include "nodeedit/tablet.h"
#include "shell/ui/view.h"

namespace {

// Interaction states from here on are drags that snap to the grid.
constexpr int32_t kFirstSnappingDrag = 10;

}  // namespace

void view_trackCursorPosition(Document* doc, const EVENT* mouse) {
    if (!doc) return;
    doc->lastPoint = doc->cursorPoint;
    doc->lastCursor[0] = doc->cursorY;
    doc->lastCursor[1] = doc->cursorX;
    const Rect16 view = doc->viewRect;
    double x = 0, y = 0;
    if (mouse) {
        const PNT p = mouse->v.mouse.where;
        doc->cursorPoint = Point16{p.v, p.h};
        x = (p.h - view.left) / doc->pixelsPerMmX + doc->originX;
        y = (view.bottom - p.v) / doc->pixelsPerMmY + doc->originY;
        doc->shiftDown = mouse->v.mouse.shift;
        doc->controlDown = mouse->v.mouse.control;
    } else {
        // The tablet offset is turned and scaled by a and b, then shifted: with a 0.5 and b 0, an
        // offset of 100 gives 50 mm plus tx.
        const TabletMapping& t = digi_module().mapping;
        const double dx = double(t.x) - t.x0, dy = double(t.y) - t.y0;
        x = dx * t.a - dy * t.b + t.tx;
        y = dy * t.a + dx * t.b + t.ty;
        // The window point follows the unrounded world point.
        doc->cursorPoint =
            Point16{coord_clampShort(view.bottom - (y - doc->originY) * doc->pixelsPerMmY),
                    coord_clampShort((x - doc->originX) * doc->pixelsPerMmX + view.left)};
    }
    // Only the world position is rounded; cursorPoint stays at the unrounded place.
    if ((doc->viewFlags & VIEW_F_SNAP) && doc->dragOperation >= kFirstSnappingDrag) {
        coord_snapToGrid(&x, doc->snapStepX, doc->gridOriginX);
        coord_snapToGrid(&y, doc->snapStepY, doc->gridOriginY);
    } else if (mouse) {
        coord_snapToGrid(&x, doc->cursorStepX, 0);
        coord_snapToGrid(&y, doc->cursorStepY, 0);
    } else {
        coord_snapToGrid(&x, doc->cursorStepTablet, 0);
        coord_snapToGrid(&y, doc->cursorStepTablet, 0);
    }
    doc->cursorX = x;
    doc->cursorY = y;
    if (doc->viewFlags & VIEW_F_RULERS) view_drawCursorMarks(doc, 0);
}
