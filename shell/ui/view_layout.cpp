/*
 * Keeps a document's window geometry in step with its zoom and origin: tool column, rulers,
 * drawing area, page rectangle and scroll bars, plus the painting of the window. World positions
 * are millimetres with y growing upwards, while window pixels grow downwards. A zoom command sets
 * origin and zoom, derives the pixels per millimetre and then has the layout recomputed, which
 * refreshes object rectangles and scroll extents. Scrolling shifts the origin by whole pixels,
 * moves the existing picture and repaints the uncovered strip.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_screen.h"
#include "document/doc_view.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/selection.h"
#include "document/ui/doc_paint.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menus.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/tools.h"
#include "shell/ui/view.h"

namespace {

// Multiplying by this turns millimetres into inches: 25.4 mm times 0.03937007874 is 1.
constexpr double kMmPerInch = 0.03937007874;
constexpr double kDefaultResolution = 96.0;

ViewModule gView;

// Refuses zero, negative, infinite and NaN values, so a number that passes can serve as a scale or
// divisor.
bool usable(double v) {
    return std::isfinite(v) && v > 0;
}

// Has to run after a change of zoom and before anything that converts between pixels and
// millimetres. At 96 pixels per inch and zoom 1 it gives about 3.78 pixels per millimetre.
void setPixelsPerMm(Document* doc) {
    double h = 0, v = 0;
    view_screenResolution(&h, &v);
    doc->pixelsPerMmX = h * doc->zoom * kMmPerInch;
    doc->pixelsPerMmY = v * doc->zoom * kMmPerInch;
}

// The grid follows the zoom: one ruler step of the document's unit.
void setGridSteps(Document* doc) {
    doc->gridStepX = coord_rulerStep(doc->pixelsPerMmX, doc->unit);
    doc->gridStepY = coord_rulerStep(doc->pixelsPerMmY, doc->unit);
}

// Rulers and drawing area below the bar and right of the tool column; the colour swatch bar,
// when it lies in this window, takes the bottom.
void layoutRulers(Document* doc, const RCT& client) {
    const bool rulers = doc->viewFlags & VIEW_F_RULERS;
    const int16_t barBottom = doc->barRect.bottom;
    const int16_t toolRight = doc->toolboxRect.right;
    int16_t bottom = client.bottom;
    const Rect16& swatch = doc->swatchBarRect;
    if (swatch.bottom > swatch.top) bottom = std::min(bottom, swatch.top);
    Rect16& v = doc->vRulerRect;
    v.top = int16_t(barBottom + VIEW_RULER_THICKNESS);
    v.left = int16_t(toolRight + 1);
    v.bottom = bottom;
    // A hidden ruler gets its right edge one pixel left of its left edge, so beside a tool column
    // the drawing area starts at toolRight + 1.
    v.right = rulers ? int16_t(v.left + VIEW_RULER_WIDTH) : toolRight;
    Rect16& h = doc->hRulerRect;
    h.top = barBottom;
    // With the rulers shown this equals v.right + 1, the column where the drawing area starts, so
    // the ticks line up with the drawing.
    h.left = int16_t(toolRight + VIEW_RULER_WIDTH + 2);
    h.bottom = rulers ? int16_t(h.top + VIEW_RULER_THICKNESS) : h.top;
    h.right = client.right;
    Rect16& view = doc->viewRect;
    view.top = h.bottom > 0 ? int16_t(h.bottom + 1) : h.bottom;
    view.left = v.right > 0 ? int16_t(v.right + 1) : v.right;
    view.bottom = bottom;
    view.right = client.right;
}

// Places the page from its lower left corner and cuts it at the right and top edges of the drawing
// area.
void layoutPage(Document* doc) {
    const Rect16 view = doc->viewRect;
    const double w = std::trunc(doc->pageWidth * doc->pixelsPerMmX);
    const double h = std::trunc(doc->pageHeight * doc->pixelsPerMmY);
    double left = view.left, bottom = view.bottom;
    // A negative origin means the view starts outside the page: originX -10 at 4 pixels per
    // millimetre puts the page's left edge 40 pixels into the drawing area.
    if (doc->originX < 0) left -= doc->originX * doc->pixelsPerMmX;
    if (doc->originY < 0) bottom -= doc->originY * doc->pixelsPerMmY;
    const double right = std::min(left + w, double(view.right));
    const double top = std::max(bottom - h, double(view.top));
    doc->pageRect = Rect16{coord_clampShort(top), coord_clampShort(left), coord_clampShort(bottom),
                           coord_clampShort(right)};
    // The objects' window rectangles follow the view: a repaint of a part draws the objects
    // that lie in it now, and a change invalidates where the object shows.
    obj_updateAllBounds(doc, nullptr);
}

// The centre of the drawing area stays on the box's centre when the box is smaller.
void centre(Document* doc, double width, double height) {
    // Expects the origin at the box's lower left corner and current pixels per millimetre. With an
    // area of 800 pixels and a box of 100 mm at 4 pixels per millimetre, 400 pixels are spare, so
    // the origin moves back by 200 pixels, which is 50 mm.
    const double areaW = doc->viewRect.right - doc->viewRect.left;
    const double areaH = doc->viewRect.bottom - doc->viewRect.top;
    const double spareW = areaW - width * doc->pixelsPerMmX;
    const double spareH = areaH - height * doc->pixelsPerMmY;
    if (spareW > 0) doc->originX -= spareW / 2 / doc->pixelsPerMmX;
    if (spareH > 0) doc->originY -= spareH / 2 / doc->pixelsPerMmY;
}

// 0.95 of the zoom that fits width x height millimetres into the drawing area.
double fittingZoom(const Document* doc, double width, double height) {
    // The divisors are the box's size in pixels at zoom 1. An empty drawing area can give zero or
    // less and a box without size can give infinity, so the callers test the result with usable
    // before they store it.
    double h = 0, v = 0;
    view_screenResolution(&h, &v);
    const double areaW = doc->viewRect.right - doc->viewRect.left;
    const double areaH = doc->viewRect.bottom - doc->viewRect.top;
    return VIEW_FIT_MARGIN *
           std::min(areaH / (v * height * kMmPerInch), areaW / (h * width * kMmPerInch));
}

// Box lists top, left, bottom, right: the page's top is its height and its lower left corner is
// the world origin.
Box pageBox(const Document* doc) {
    return Box{doc->pageHeight, 0, 0, doc->pageWidth};
}

// The page joined with the boxes of the objects (not the one being placed).
Box extentOf(const Document* doc) {
    // Starting from the page means that a document without objects yields the page itself.
    Box ext = pageBox(doc);
    const DocObject* placing = doc->placementPending ? doc->selection : nullptr;
    for (const DocObject* o = doc->firstObject; o; o = o->next)
        if (o != placing) coord_unionBox(&ext, ext, o->bounds);
    return ext;
}

// Last step of the zoom commands, after zoom, origin and pixels per millimetre are set. It
// requests no repaint of the window, so that is left to the caller.
void afterZoom(Document* doc) {
    view_invalidateObjectCache(doc, nullptr);
    view_recomputeView(doc, 0);
    view_updateScrollBars(doc);
}

// Scroll position of an axis from the origin; 0 while the axis cannot scroll.
double scrollPosition(const Document* doc, bool horizontal) {
    if (horizontal) {
        if (doc->scrollUnitX == 0) return 0;
        return (doc->originX - doc->scrollBaseX) / doc->scrollUnitX;
    }
    // The bar counts down from the top while originY counts up from the bottom, so the position is
    // mirrored: with range 400, unit 0.25 and originY 25 mm above scrollBaseY the result is 400 -
    // 100 = 300. Without a unit the thumb rests at the bottom end.
    if (doc->scrollUnitY == 0) return doc->scrollRangeY;
    return doc->scrollRangeY - (doc->originY - doc->scrollBaseY) / doc->scrollUnitY;
}

}  // namespace

ViewModule& view_module() {
    return gView;
}

// The tools keep a module state of their own, which is reset together with this one.
void view_resetModule() {
    gView = ViewModule{};
    tool_resetModule();
}

// Works on a copy, so the caller's rectangle keeps its order. A hidden vertical ruler is stored
// with its right edge left of its left edge and needs the swap.
RCT view_orderedRect(Rect16 r) {
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (r.right < r.left) std::swap(r.left, r.right);
    return RCT{r.top, r.left, r.bottom, r.right};
}

// Either pointer may be null. An axis for which XVT reports no positive resolution falls back to
// 96 pixels per inch.
void view_screenResolution(double* horizontal, double* vertical) {
    long h = xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_PPI_H);
    long v = xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_PPI_V);
    if (horizontal) *horizontal = h > 0 ? double(h) : kDefaultResolution;
    if (vertical) *vertical = v > 0 ? double(v) : kDefaultResolution;
}

// Lays out from the outside in, because each part starts where the one before it ended: tool
// column, bar, rulers and drawing area, then scale, page and scroll extents. Without a window
// nothing changes, and the result is 0 either way.
int view_recomputeView(Document* doc, int16_t invalidate) {
    if (!doc || !doc->window) return 0;
    WINDOW win = doc->window;
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);

    const bool tools = doc->viewFlags & VIEW_F_TOOLBAR;
    // A hidden tool column gets the right edge -1, so that toolRight + 1 is the first pixel
    // column.
    doc->toolboxRect = Rect16{0, 0, int16_t(doc->toolCount * VIEW_TOOL_ROW - 1),
                              int16_t(tools ? VIEW_TOOL_ROW - 1 : -1)};
    if (ItemBar* bar = doc->itemBar) {
        const Rect16& t = doc->toolboxRect;
        const RCT anchor{t.top, t.left, t.bottom, t.right};
        // The bar keeps the anchor only while it lays itself out: it never re-lays on sizes.
        bar->anchor = tools ? &anchor : nullptr;
        bar_draw(bar, 0);
        // The anchor is a local of this block, so the bar must not hold its address any longer.
        bar->anchor = nullptr;
        doc->barRect = Rect16{bar->rect.top, bar->rect.left, bar->rect.bottom, bar->rect.right};
    } else {
        doc->barRect = Rect16{0, int16_t(doc->toolboxRect.right + 1), 0, client.right};
    }
    layoutRulers(doc, client);
    // Listeners may move the swatch bar while they handle the message. The rulers are laid out
    // before it so that listeners find current rectangles, and once more after it if the swatch
    // rectangle changed.
    const Rect16 swatch = doc->swatchBarRect;
    message_send(MSG_VIEW_CHANGED, reinterpret_cast<intptr_t>(doc), 0);
    if (std::memcmp(&swatch, &doc->swatchBarRect, sizeof swatch) != 0) layoutRulers(doc, client);

    setPixelsPerMm(doc);
    layoutPage(doc);
    view_computeScrollExtents(doc);
    if (invalidate) xvt_dwin_invalidate_rect(win, nullptr);
    return 0;
}

// Fits the given box, or the page when box is null, and returns 1. A box without width or height,
// or a zoom that cannot be used, returns 0 and leaves the view as it was. The repaint is the
// caller's task.
int16_t view_showWholePage(Document* doc, const Box* box) {
    if (!doc) return 0;
    double width = doc->pageWidth, height = doc->pageHeight;
    double x = 0, y = 0;
    if (box) {
        width = std::fabs(box->right - box->left);
        height = std::fabs(box->top - box->bottom);
        if (width == 0 || height == 0) return 0;
        x = std::min(box->left, box->right);
        y = std::min(box->top, box->bottom);
    }
    const double zoom = fittingZoom(doc, width, height);
    if (!usable(zoom)) return 0;
    doc->originX = x;
    doc->originY = y;
    doc->zoom = zoom;
    // The limit can lower the zoom, so scale, grid steps and centring have to come after it.
    view_limitZoom(doc);
    setPixelsPerMm(doc);
    setGridSteps(doc);
    centre(doc, width, height);
    afterZoom(doc);
    return 1;
}

void view_showAllObjects(Document* doc) {
    if (!doc) return;
    // The old view is pushed before anything changes, so that view_showPreviousView can return to
    // it.
    view_pushPreviousView(doc);
    Box box = pageBox(doc);
    if (doc->firstObject) sel_getBounds(&box, doc, doc->controlDown ? 0 : 1);
    const double bx = VIEW_BORDER_PIXELS / doc->pixelsPerMmX;
    const double by = VIEW_BORDER_PIXELS / doc->pixelsPerMmY;
    const double width = std::fabs(box.right - box.left) + 2 * bx;
    const double height = std::fabs(box.top - box.bottom) + 2 * by;
    const double zoom = fittingZoom(doc, width, height);
    if (!usable(zoom)) return;
    doc->originX = std::min(box.left, box.right) - bx;
    doc->originY = std::min(box.top, box.bottom) - by;
    doc->zoom = zoom;
    setPixelsPerMm(doc);
    setGridSteps(doc);
    centre(doc, width, height);
    afterZoom(doc);
    view_invalidateDrawing(doc, 1);
}

// The history is a stack whose top is below 0 when empty. A view is pushed only if its zoom
// differs from the top entry's, so panning at one zoom adds no entry.
void view_pushPreviousView(Document* doc) {
    if (!doc) return;
    int32_t& top = doc->viewHistoryTop;
    if (top < 0 || doc->zoomHistory[top] != doc->zoom) {
        // A full stack drops its oldest entry: the others move down one place, top steps back, and
        // the new view takes the last slot again.
        if (top == DOC_VIEW_HISTORY - 1) {
            std::memmove(&doc->zoomHistory[0], &doc->zoomHistory[1],
                         sizeof(double) * (DOC_VIEW_HISTORY - 1));
            std::memmove(&doc->originHistory[0], &doc->originHistory[1],
                         sizeof(WorldPoint) * (DOC_VIEW_HISTORY - 1));
            --top;
        }
        ++top;
        doc->zoomHistory[top] = doc->zoom;
        doc->originHistory[top] = WorldPoint{doc->originY, doc->originX};
    }
    menu_updateDocumentMenus(doc);
}

void view_showPreviousView(Document* doc) {
    if (!doc) return;
    int32_t& top = doc->viewHistoryTop;
    // With no entry left the whole page is shown. view_showWholePage does not invalidate the
    // window, hence the recompute with invalidation after it.
    if (top < 0) {
        view_showWholePage(doc, nullptr);
        view_recomputeView(doc, 1);
        return;
    }
    doc->zoom = doc->zoomHistory[top];
    doc->originX = doc->originHistory[top].x;
    doc->originY = doc->originHistory[top].y;
    --top;
    setPixelsPerMm(doc);
    afterZoom(doc);
    view_invalidateDrawing(doc, 1);
}

// Lowers the zoom, but never raises it, so that page and objects stay within VIEW_MAX_EXTENT
// pixels in both directions. An extent 1000 mm high takes about 3780 pixels at 96 pixels per inch
// and zoom 1, so there the zoom may reach VIEW_MAX_EXTENT / 3780.
void view_limitZoom(Document* doc) {
    if (!doc) return;
    Box ext = extentOf(doc);
    coord_unionBox(&ext, ext, Box{0, 0, 0, 0});
    double h = 0, v = 0;
    view_screenResolution(&h, &v);
    const double height = (ext.top - ext.bottom) * v / 25.4;
    const double width = (ext.right - ext.left) * h / 25.4;
    double limit = doc->zoom;
    if (height > 0) limit = std::min(limit, VIEW_MAX_EXTENT / height);
    if (width > 0) limit = std::min(limit, VIEW_MAX_EXTENT / width);
    doc->zoom = limit;
}

// One bar step stands for scrollUnit millimetres, and the range is the drawing area's size in
// pixels. Leaving the borders aside, an extent of 200 mm seen through 400 pixels at 4 pixels per
// millimetre hides 100 mm, so the unit is 100 / 400 = 0.25 mm. The unit is negative when the area
// shows more than the extent with its borders.
void view_computeScrollExtents(Document* doc) {
    if (!doc) return;
    const Box ext = extentOf(doc);
    const Rect16 view = doc->viewRect;
    doc->scrollRangeX = std::max(0, view.right - view.left);
    doc->scrollRangeY = std::max(0, view.bottom - view.top);
    doc->scrollUnitX = doc->scrollUnitY = 0;
    if (usable(doc->pixelsPerMmX) && usable(doc->pixelsPerMmY)) {
        const double bx = VIEW_BORDER_PIXELS / doc->pixelsPerMmX;
        const double by = VIEW_BORDER_PIXELS / doc->pixelsPerMmY;
        doc->scrollBaseX = ext.left - bx;
        doc->scrollBaseY = ext.bottom - by;
        // A drawing area without width or height cannot scroll: no unit to divide by.
        if (doc->scrollRangeX > 0)
            doc->scrollUnitX =
                (ext.right - doc->scrollRangeX / doc->pixelsPerMmX + bx - doc->scrollBaseX) /
                doc->scrollRangeX;
        if (doc->scrollRangeY > 0)
            doc->scrollUnitY =
                (ext.top - doc->scrollRangeY / doc->pixelsPerMmY + by - doc->scrollBaseY) /
                doc->scrollRangeY;
    }
    view_updateScrollBars(doc);
}

void view_updateScrollBars(Document* doc) {
    if (!doc || !doc->window) return;
    WINDOW win = doc->window;
    xvt_sbar_set_range(win, HSCROLL, 0, doc->scrollRangeX);
    xvt_sbar_set_range(win, VSCROLL, 0, doc->scrollRangeY);
    xvt_sbar_set_proportion(win, HSCROLL, 0);
    xvt_sbar_set_proportion(win, VSCROLL, 0);
    if (doc->scrollRangeX > 0) {
        // The origin may lie outside the scrollable extent, so the position is clamped to the
        // bar's range.
        const double pos = std::clamp(scrollPosition(doc, true), 0.0, double(doc->scrollRangeX));
        xvt_sbar_set_pos(win, HSCROLL, int(pos));
    }
    if (doc->scrollRangeY >= 1) {
        const double pos = std::clamp(scrollPosition(doc, false), 0.0, double(doc->scrollRangeY));
        xvt_sbar_set_pos(win, VSCROLL, int(pos));
    }
}

void view_scrollEvent(Document* doc, const EVENT* ep) {
    if (!doc || !doc->window || !ep) return;
    const bool horizontal = ep->type == E_HSCROLL;
    const int32_t range = horizontal ? doc->scrollRangeX : doc->scrollRangeY;
    const double step = horizontal ? doc->scrollUnitX : doc->scrollUnitY;
    const double ppm = horizontal ? doc->pixelsPerMmX : doc->pixelsPerMmY;
    // The unit and the pixels per millimetre are divisors further down.
    if (range == 0 || step == 0 || !usable(ppm)) return;
    const Rect16 view = doc->viewRect;
    const double size = horizontal ? view.right - view.left : view.bottom - view.top;
    const int32_t old = int32_t(std::clamp(scrollPosition(doc, horizontal), 0.0, double(range)));
    const auto page = int32_t(size / (step * ppm * 1.1));
    const int32_t line = horizontal ? page / 10 : page / 8;
    int32_t pos = old;
    switch (ep->v.scroll.what) {
        case SC_LINE_UP:
            pos -= line;
            break;
        case SC_LINE_DOWN:
            pos += line;
            break;
        case SC_PAGE_UP:
            pos -= page;
            break;
        case SC_PAGE_DOWN:
            pos += page;
            break;
        case SC_THUMB:
            pos = ep->v.scroll.pos;
            break;
        default:
            break;
    }
    pos = std::clamp(pos, 0, range);
    if (pos != old) {
        // The distance is cut to whole pixels and the origin moves by exactly that much, which
        // keeps the moved picture aligned with what is drawn afterwards. At one pixel per bar step
        // and 4 pixels per millimetre, going from 100 to 136 gives -36 pixels: originX grows by 9
        // mm, while originY would fall by 9 mm.
        const auto moved = int16_t(std::trunc((old - pos) * step * ppm));
        int16_t dh = 0, dv = 0;
        if (horizontal) {
            dh = moved;
            doc->originX -= dh / ppm;
        } else {
            dv = moved;
            doc->originY += dv / ppm;
        }
        if (dh || dv) {
            WINDOW win = doc->window;
            view_moveObjectCache(doc, nullptr, dh, dv);
            doc->scrolled = 1;
            const RCT area = view_orderedRect(view);
            xvt_dwin_scroll_rect(win, &area, dh, dv);
            // The object rectangles have to match the new origin before the update below paints by
            // them.
            layoutPage(doc);
            // The uncovered strip is drawn on its own: together with the ruler its update would
            // span the whole view and clear what the move kept.
            xvt_dwin_update(win);
            if (doc->viewFlags & VIEW_F_RULERS) {
                const RCT ruler = view_orderedRect(horizontal ? doc->hRulerRect : doc->vRulerRect);
                xvt_dwin_invalidate_rect(win, &ruler);
                xvt_dwin_update(win);
            }
        }
    }
    // Also reached when nothing moved, which puts the thumb back to where the origin is.
    view_updateScrollBars(doc);
}

void view_invalidateDrawing(Document* doc, int16_t withRulers) {
    if (!doc || !doc->window) return;
    WINDOW win = doc->window;
    const RCT view = view_orderedRect(doc->viewRect);
    xvt_dwin_invalidate_rect(win, &view);
    if (withRulers && (doc->viewFlags & VIEW_F_RULERS)) {
        const RCT h = view_orderedRect(doc->hRulerRect), v = view_orderedRect(doc->vRulerRect);
        xvt_dwin_invalidate_rect(win, &h);
        xvt_dwin_invalidate_rect(win, &v);
    }
}

// With a null win the layout is refreshed but no repaint is requested.
void view_refreshLayout(Document* doc, WINDOW win) {
    if (!doc) return;
    view_recomputeView(doc, 0);
    view_invalidateObjectCache(doc, nullptr);
    view_updateScrollBars(doc);
    if (win) xvt_dwin_invalidate_rect(win, nullptr);
}

void view_paintWindow(WINDOW win, const RCT* update) {
    auto* doc = reinterpret_cast<Document*>(xvt_vobj_get_data(win));
    if (!doc || !update) return;
    doc->updateRect = Rect16{update->top, update->left, update->bottom, update->right};
    // From here to sys_endWait there must be no early return, or the wait state and the clip would
    // stay set.
    sys_beginWait();
    if (doc->viewFlags & VIEW_F_RULERS) {
        const RCT h = view_orderedRect(doc->hRulerRect), v = view_orderedRect(doc->vRulerRect);
        if (xvt_dwin_is_update_needed(win, &h) || xvt_dwin_is_update_needed(win, &v))
            view_paintRulers(doc);
    }
    if (doc->viewFlags & VIEW_F_TOOLBAR) {
        const RCT column = view_orderedRect(doc->toolboxRect);
        if (xvt_dwin_is_update_needed(win, &column)) tool_drawToolbox(doc);
    }
    const RCT view = view_orderedRect(doc->viewRect);
    if (xvt_dwin_is_update_needed(win, &view)) {
        BusDrawRecord rec{};
        rec.header = BusRecordHeader{BUSREC_DRAW, int32_t(sizeof rec), doc, nullptr};
        rec.window = rec.surface = win;
        message_send(MSG_DOC_PAINT_BEGIN, reinterpret_cast<intptr_t>(&rec), 0);
        // Only what the update asks for is drawn again: after a scroll that is the strip the move
        // uncovered.
        const Rect16 part = coord_intersectRect(doc->updateRect, doc->viewRect);
        const bool whole = part.top <= view.top && part.left <= view.left &&
                           part.bottom >= view.bottom && part.right >= view.right;
        // A pending full repaint is narrowed to the part this update covers, since the clip set
        // below keeps the drawing inside the update.
        if (!whole && doc->repaintAll) {
            doc->repaintAll = 0;
            doc->repaintPart = 1;
            doc->repaintRect = part;
        }
        xvt_dwin_set_clip(win, update);
        doc_paintWindow(doc);
        // Taken from updateRect again, so the outlines follow any change made to it during the
        // paint.
        const Rect16 drawn = coord_intersectRect(doc->updateRect, doc->viewRect);
        const RCT overlay = view_orderedRect(drawn);
        tool_repaintMoveOutlines(doc, &overlay);
        message_send(MSG_DOC_PAINT_END, reinterpret_cast<intptr_t>(&rec), 0);
    }
    xvt_dwin_set_clip(win, nullptr);
    sys_endWait();
    doc->painted = 1;
}
