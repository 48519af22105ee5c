/*
 * Does the window work of the document model: it converts model rectangles to XVT ones and marks,
 * updates or draws in doc->window. Calls that take a document do nothing when it has no window, so
 * such a document can go through the same code. Invalidating only marks an area; docwin_update has
 * it repainted at once.
 */
#include "document/ui/doc_window.h"

#include <utility>

#include "core/ui/ui_screen.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "platform/xvt/xvt.h"

namespace {

// Puts the edges in order, so an upside-down or mirrored rectangle works too: top 50 and bottom 20
// come out as 20 and 50.
RCT toRct(const Rect16& r) {
    RCT out{r.top, r.left, r.bottom, r.right};
    if (out.bottom < out.top) std::swap(out.top, out.bottom);
    if (out.right < out.left) std::swap(out.left, out.right);
    return out;
}

}  // namespace

void docwin_invalidateRect(Document* doc, const Rect16* rect) {
    if (!doc || !doc->window || !rect) return;
    const RCT r = toRct(*rect);
    xvt_dwin_invalidate_rect(doc->window, &r);
}

int docwin_isUpdateNeeded(Document* doc, const Rect16* rect) {
    if (!doc || !doc->window || !rect) return 0;
    const RCT r = toRct(*rect);
    return xvt_dwin_is_update_needed(doc->window, &r) ? 1 : 0;
}

void docwin_update(Document* doc) {
    if (doc && doc->window) xvt_dwin_update(doc->window);
}

void docwin_drawHandleMark(Document* doc, const Rect16* rect, int16_t filled) {
    if (!doc || !doc->window || !rect) return;
    WINDOW win = doc->window;
    DRAW_CTOOLS saved;
    // The window's tools are saved here and put back at the end, or later drawing would go on in
    // XOR with this pen and brush.
    xvt_dwin_get_draw_ctools(win, &saved);
    xvt_dwin_set_std_cpen(win, TL_PEN_WHITE);
    const CBRUSH brush{filled ? PAT_SOLID : PAT_HOLLOW, COLOR_WHITE};
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_set_draw_mode(win, M_XOR);
    const RCT r = toRct(*rect);
    xvt_dwin_draw_rect(win, &r);
    xvt_dwin_set_draw_ctools(win, &saved);
}

int16_t docwin_handleHalfSize() {
    const RCT screen = sys_screenSize();
    const int width = screen.right - screen.left;
    if (width <= 640) return 2;
    if (width <= 800) return 3;
    return 4;
}

void docwin_setMenuItemTitle(Document* doc, int32_t item, const char* title) {
    if (doc && doc->window) xvt_menu_set_item_title(doc->window, item, title);
}

void docwin_redrawSelectionHead(Document* doc) {
    if (!doc || !doc->window || !doc->selection) return;
    DocObject* head = doc->selection;
    // A copy, because obj_updateBounds gives the head a new windowRect; without the old one the
    // previous image would stay on the screen.
    const Rect16 before = head->windowRect;
    obj_computeHandles(doc, head, &head->rawBounds, head->handles);
    obj_updateBounds(doc, head);
    docwin_invalidateRect(doc, &before);
    docwin_invalidateRect(doc, &head->windowRect);
    docwin_update(doc);
}

int docwin_windowUnit(WINDOW win) {
    // A control's document window is a few parents up; the task window ends the walk.
    for (int depth = 0; win && depth < 8; ++depth, win = xvt_vobj_get_parent(win)) {
        // Only a W_DOC window's data is read as a Document; other windows may keep something else
        // there.
        if (xvt_vobj_get_type(win) != W_DOC) continue;
        const auto* doc = reinterpret_cast<const Document*>(xvt_vobj_get_data(win));
        return doc ? int(doc->unit) : 0;
    }
    return 0;
}
