/*
 * Repaints a document window in layers from back to front, and supplies the object loop that the
 * preview and output jobs share with it. The extent of a repaint comes from repaintAll, or from
 * repaintPart together with repaintRect; doc_paintWindow uses these fields and resets them at its
 * end. The window's clip and drawing tools are shared state that the stages change as they go, so
 * a stage sets what it needs, and the caller's clip is put back last.
 */
#include "document/ui/doc_paint.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/spline.h"
#include "core/ui/ui_screen.h"
#include "core/ui/view_draw.h"
#include "core/view_coords.h"
#include "document/doc_calls.h"
#include "document/doc_view.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/selection.h"
#include "document/ui/doc_reports.h"

namespace {

constexpr int32_t kSplineEntries = 1010;
constexpr uint32_t kEditModes = DOC_MODE_NODE_EDIT | DOC_MODE_TEXT_EDIT;

// Works on its own copy and puts the corners in order: a top of 50 with a bottom of 10 comes out
// as 10 and 50. Callers can then compare edges without caring which corner came first.
RCT toRct(Rect16 r) {
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (r.right < r.left) std::swap(r.left, r.right);
    return RCT{r.top, r.left, r.bottom, r.right};
}

Rect16 ordered(Rect16 r) {
    const RCT o = toRct(r);
    return Rect16{o.top, o.left, o.bottom, o.right};
}

bool editing(const Document* doc) {
    return doc->mode & kEditModes;
}

// Where the objects are drawn: the window, or the picture of the preview.
WINDOW surfaceOf(const Document* doc) {
    // offscreenDC may be null, which is why doc_drawObjects tests the surface before it uses it.
    if (doc->viewFlags & VIEW_F_PREVIEW) return static_cast<WINDOW>(doc->offscreenDC);
    return doc->window;
}

void panel(WINDOW win, Rect16 rect) {
    const RCT r = toRct(rect);
    // Empty panels and those outside the area being updated are skipped.
    if (r.bottom <= r.top || r.right <= r.left || !xvt_dwin_is_update_needed(win, &r)) return;
    coord_drawRuler(PanelRequest{win, rect, E_UPDATE, 0, 1, 0, 0});
}

// The panels under the tool column and where the ruler strips meet.
void drawPanels(Document* doc) {
    WINDOW win = doc->window;
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    // Covers the tool column from the lower edge of the toolbox down to the bottom of the client
    // area.
    if (doc->viewFlags & VIEW_F_TOOLBAR)
        panel(win, Rect16{doc->toolboxRect.bottom, doc->toolboxRect.left, client.bottom,
                          doc->toolboxRect.right});
    // The corner takes its height from the horizontal ruler and its width from the vertical one.
    if (doc->viewFlags & VIEW_F_RULERS)
        panel(win, Rect16{doc->hRulerRect.top, doc->vRulerRect.left, doc->hRulerRect.bottom,
                          doc->vRulerRect.right});
}

// The hollow pen lets rectangles be filled with the background colour without an outline.
void solidTools(WINDOW win) {
    xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
    const CBRUSH background{PAT_SOLID, DOC_BACKGROUND};
    xvt_dwin_set_cbrush(win, &background);
    xvt_dwin_set_draw_mode(win, M_COPY);
}

void drawPageFrame(Document* doc) {
    WINDOW win = doc->window;
    xvt_dwin_set_std_cpen(win, TL_PEN_BLACK);
    const CBRUSH hollow{PAT_HOLLOW, COLOR_BLACK};
    xvt_dwin_set_cbrush(win, &hollow);
    xvt_dwin_set_draw_mode(win, M_COPY);
    // The frame is one pixel larger on each side, so that it runs around the page: edges at 10 and
    // 110 are drawn at 9 and 111.
    RCT frame = toRct(doc->pageRect);
    frame.top = short(frame.top - 1);
    frame.left = short(frame.left - 1);
    frame.bottom = short(frame.bottom + 1);
    frame.right = short(frame.right + 1);
    xvt_dwin_draw_rect(win, &frame);
}

// Decides whether the object loop draws an object in this pass. On screen this depends on the area
// under repaint; in an output job the order service has already chosen, so every object it
// delivers is accepted.
bool drawn(Document* doc, DocObject* obj, int16_t plotOrder, Rect16 area) {
    bool draw = doc->viewFlags & VIEW_F_DRAW_ALL;
    if (!draw) {
        if (doc->repaintAll) {
            const RCT r = toRct(obj->windowRect);
            // During a drag, a full repaint still leaves out objects whose rectangle is not
            // visible in the window.
            draw = !doc->dragOperation || (doc->window && sys_rectVisible(doc->window, &r));
        } else {
            draw = coord_rectsOverlap(obj->windowRect, area);
        }
    }
    if (plotOrder) return true;
    // A selected object that still waits to be placed is not drawn, and neither are members of a
    // group as separate objects, even in the preview.
    const bool placing = doc->placementPending && obj == doc->selection;
    if (placing || (obj->flags & OBJ_F_GROUP_MEMBER)) return false;
    return draw || (doc->viewFlags & VIEW_F_PREVIEW);
}

DocObject* nextObject(Document* doc, DocObject* previous, int16_t plotOrder) {
    DocObject* listed = previous ? previous->next : doc->firstObject;
    if (!plotOrder) return listed;
    // The job's service gets both the next listed object and the previous one, and its answer
    // decides the order. A null previous asks for the first object.
    return docsvc_call<&DocJobServices::nextOutputObject>("nextOutputObject", listed, doc, previous,
                                                          int32_t(0));
}

}  // namespace

void doc_drawObjects(Document* doc, int16_t plotOrder) {
    if (!doc) return;
    bool splines = false;
    if (doc->viewFlags & VIEW_F_SMOOTH_CURVES) {
        splines = spline_allocWork(kSplineEntries);
        // On failure the work area is released at once and the flag stays false, so the release at
        // the end is not repeated. The objects are drawn all the same.
        if (!splines) {
            spline_freeWork();
            docsvc_showText("splines are not calculated due to a lack of memory !");
        }
    }
    WINDOW surface = surfaceOf(doc);
    const Rect16 area = ordered(doc->repaintAll ? doc->viewRect : doc->repaintRect);
    if (surface) {
        const RCT clip = toRct(area);
        xvt_dwin_set_clip(surface, &clip);
    }
    // A repaint already under way (one that draws this one) is left to end itself.
    const bool screen = (doc->viewFlags & VIEW_F_SCREEN) && doc->screenCacheMode <= 1;
    const bool began = screen && docsvc_call<&DocCacheServices::beginDocumentDraw>(
                                     "beginDocumentDraw", -1, doc) >= 0;

    // The sign frame is drawn first, so the objects lie over it. Only an output job asks whether
    // to leave it out.
    if (doc->signFrameOn && doc->signFrame &&
        !(plotOrder &&
          docsvc_call<&DocJobServices::plotLeavesOutSignFrame>("plotLeavesOutSignFrame", 0) != 0))
        obj_draw(doc, doc->signFrame, 0);

    if (surface) xvt_dwin_set_draw_mode(surface, M_COPY);
    DocObject* pending = nullptr;
    for (DocObject* o = nextObject(doc, nullptr, plotOrder); o; o = nextObject(doc, o, plotOrder)) {
        if (!drawn(doc, o, plotOrder, area)) continue;
        // The object being edited is held back until the loop has ended, so that it lies on top of
        // the others. The preview draws it in its normal place, like any other object.
        if (o == doc->selection && editing(doc) && !(doc->viewFlags & VIEW_F_PREVIEW)) {
            pending = o;
            continue;
        }
        if (surface) {
            const CPEN pen{1, PAT_SOLID, L_SOLID, o->colour};
            xvt_dwin_set_cpen(surface, &pen);
        }
        obj_draw(doc, o, 0);
        if (o->kind == OBJ_KIND_GROUP) o->displayFlags &= ~OBJ_D_OUTPUT_PARENT;
    }
    // The edited object is limited to the part of the current clip that lies inside the drawing
    // area, or to the whole drawing area when no clip is set. This keeps it off the rulers and
    // tool column.
    if (pending && surface) {
        RCT clip{};
        const bool clipped = xvt_dwin_get_clip(surface, &clip);
        const Rect16 view = ordered(doc->viewRect);
        const Rect16 last =
            clipped
                ? coord_intersectRect(Rect16{clip.top, clip.left, clip.bottom, clip.right}, view)
                : view;
        const RCT r = toRct(last);
        xvt_dwin_set_clip(surface, &r);
        if (doc->mode & DOC_MODE_NODE_EDIT)
            docsvc_do<&DocNodeEditServices::drawEditedObject>("drawEditedObject", doc, pending,
                                                              int16_t(doc->repaintAll != 0));
        else
            docsvc_do<&DocTextEditServices::drawEditedObject>("drawEditedObject", doc, pending,
                                                              int16_t(doc->repaintAll != 0));
    }
    if (began) docsvc_do<&DocCacheServices::endDocumentDraw>("endDocumentDraw", doc);
    if (splines) spline_freeWork();
}

void doc_drawGrid(Document* doc) {
    if (!doc || !doc->window) return;
    const double stepH = doc->gridStepX * doc->pixelsPerMmX;
    const double stepV = doc->gridStepY * doc->pixelsPerMmY;
    // Written as negated comparisons so that a NaN step is refused too. A zero step must not get
    // through, because the loops below would never end. With 2 mm steps at 2 pixels per mm the
    // spacing is exactly 4, and no grid is drawn.
    if (!(stepH > DOC_GRID_MIN_PIXELS) || !(stepV > DOC_GRID_MIN_PIXELS)) return;
    // Starts at the view's origin snapped to the grid. The loops run right and upwards from there,
    // as window coordinates grow downwards.
    WorldPoint first{doc->originY, doc->originX};
    coord_snapToGrid(&first.x, doc->gridStepX, doc->gridOriginX);
    coord_snapToGrid(&first.y, doc->gridStepY, doc->gridOriginY);
    const Point16 start = coord_worldToWindow(doc, first);
    WINDOW win = doc->window;
    const Rect16 view = ordered(doc->viewRect);
    const RCT clip = toRct(view);
    xvt_dwin_set_clip(win, &clip);
    xvt_dwin_set_draw_mode(win, M_COPY);
    const CPEN pen{1, PAT_SOLID, L_SOLID, DOC_GRID_COLOUR};
    xvt_dwin_set_cpen(win, &pen);
    // Every crossing gets a short stroke; the steps stay exact, only the strokes are whole pixels.
    for (double x = start.h; x <= view.right; x += stepH)
        for (double y = start.v; y >= view.top; y -= stepV) {
            // Each stroke reaches from about one pixel left of the crossing to one pixel right of
            // it: x = 20.6 gives a line from 19 to 21.
            const auto h = short(std::trunc(x - 1)), v = short(std::trunc(y));
            xvt_dwin_draw_set_pos(win, PNT{v, h});
            xvt_dwin_draw_line(win, PNT{v, short(h + 2)});
        }
}

void doc_paintWindow(Document* doc) {
    if (!doc || !doc->window) return;
    WINDOW win = doc->window;
    sys_beginWait();
    // The marks of the active editor are taken away before anything is painted over them. Node
    // editing is tested first, so the second branch means text editing.
    if (doc->mode & DOC_MODE_NODE_EDIT)
        docsvc_do<&DocNodeEditServices::hideEditorMarks>("hideEditorMarks", doc);
    else if (editing(doc))
        docsvc_do<&DocTextEditServices::hideEditorMarks>("hideEditorMarks", doc);
    solidTools(win);
    RCT saved{};
    const bool wasClipped = xvt_dwin_get_clip(win, &saved);
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    // Nothing is drawn outside the caller's clip (the update): the margin lines over the page
    // frame are XOR, and a frame drawn again outside the update would show through them.
    if (wasClipped) {
        client.top = std::max(client.top, saved.top);
        client.left = std::max(client.left, saved.left);
        client.bottom = std::min(client.bottom, saved.bottom);
        client.right = std::min(client.right, saved.right);
    }
    xvt_dwin_set_clip(win, &client);
    // The panels lie outside the drawing area, so they are painted while the clip still covers the
    // client area.
    if (doc->repaintAll) drawPanels(doc);

    drawPageFrame(doc);
    // The page frame has left a black pen and a hollow brush behind. Without this call the
    // rectangles below would be outlined instead of filled, and the old picture would stay
    // visible.
    solidTools(win);
    if (doc->repaintAll) {
        const RCT view = toRct(doc->viewRect);
        xvt_dwin_set_clip(win, &view);
        xvt_dwin_draw_rect(win, &view);
    } else if (doc->repaintPart) {
        // The reduced rectangle is stored back because doc_drawObjects reads repaintRect to choose
        // the objects. A part from 10 to 80 in a view that begins at 40 becomes 40 to 80.
        doc->repaintRect =
            ordered(coord_intersectRect(ordered(doc->repaintRect), ordered(doc->viewRect)));
        const RCT part = toRct(doc->repaintRect);
        xvt_dwin_draw_rect(win, &part);
        xvt_dwin_set_clip(win, &part);
    }
    if (doc->repaintAll || doc->repaintPart) {
        doc_drawObjects(doc, 0);
        // Handles are drawn after the objects, so that these do not cover them.
        if (doc->selectionCount && !editing(doc)) sel_drawHandles(doc, nullptr, nullptr);
        if (doc->viewFlags & VIEW_F_GRID) doc_drawGrid(doc);
        if (doc->viewFlags & (VIEW_F_MARGINS | VIEW_F_RULERS))
            docsvc_do<&DocViewServices::drawRulers>("drawRulers", doc);
    }
    // A null rectangle removes the clip when the caller had none.
    xvt_dwin_set_clip(win, wasClipped ? &saved : nullptr);
    sys_endWait();
    docsvc_do<&DocOutlineServices::setToolCursor>("setToolCursor", doc);
    // The next repaint is a full one by default. Since repaintAll is tested before repaintPart, a
    // partial repaint has to clear the first as well as set the second and the rectangle.
    doc->repaintAll = 1;
    doc->repaintPart = 0;
    doc->repaintRect.right = 0;
}

void doc_setScreenCache(Document* doc, int16_t on) {
    if (!doc) return;
    // Any nonzero value is stored as 1. The mode is set before the area is invalidated, so the
    // repaint that follows already sees it.
    doc->screenCacheMode = on ? 1 : 0;
    docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", doc,
                                                        static_cast<DocObject*>(nullptr));
    const Rect16 view = doc->viewRect;
    docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &view);
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
}
