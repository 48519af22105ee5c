/*
 * Brackets outline drawing in a document's window and draws the label and the handle cursor that
 * go with it. view_outlineBegin stores the window's tools, clip and fill collecting in the shared
 * screen module before it changes them, and view_outlineEnd puts them back. There is one stored
 * set, so pairs must not be nested and a begin needs its end.
 */
#include "shell/ui/view_outline.h"

#include <cstring>

#include "document/document.h"
#include "document/ui/documents.h"
#include "platform/xvt/xvt.h"
#include "shell/ui/app.h"
#include "shell/ui/icon_sheet.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"

void view_outlineBegin(Document* doc, int16_t xorMode) {
    if (!doc || !doc->window) return;
    WINDOW win = doc->window;
    OutlineTools& s = view_screenModule().outline;
    s.window = win;
    xvt_dwin_get_draw_ctools(win, &s.tools);
    s.clipped = xvt_dwin_get_clip(win, &s.clip);
    s.collecting = view_setFillCollecting(0);
    doc_setClipToView(doc);
    xvt_dwin_set_std_cpen(win, xorMode ? TL_PEN_WHITE : TL_PEN_BLACK);
    const CBRUSH hollow{PAT_HOLLOW, COLOR_WHITE};
    xvt_dwin_set_cbrush(win, &hollow);
    xvt_dwin_set_draw_mode(win, xorMode ? M_XOR : M_COPY);
}

void view_outlineEnd(Document* doc) {
    OutlineTools& s = view_screenModule().outline;
    // Without a begin for this window there is nothing to restore, so the call does nothing.
    if (!doc || !doc->window || doc->window != s.window) return;
    xvt_dwin_set_draw_ctools(s.window, &s.tools);
    xvt_dwin_set_clip(s.window, s.clipped ? &s.clip : nullptr);
    view_setFillCollecting(s.collecting);
    s.window = NULL_WIN;
}

void view_drawOutlineLabel(Document* doc, DocObject* obj, const Rect16* rect, int32_t picture) {
    if (!doc || !doc->window || !obj || !rect) return;
    WINDOW win = doc->window;
    const RCT r{rect->top, rect->left, rect->bottom, rect->right};
    xvt_dwin_set_clip(win, &r);
    if (picture)
        ctl_drawIcon(app_state().toolIcons, 0, picture, win,
                     PNT{short(r.top + 2), short(r.right - 30)}, COLOR_BLACK, 0);
    // The window's font is copied before the small one replaces it, and the copy is destroyed
    // after being put back.
    XVT_FNTID before = xvt_font_create_copy(xvt_dwin_get_font(win));
    if (XVT_FNTID small = app_state().fonts[APP_FONT_COURIER_7]) xvt_dwin_set_font(win, small);
    int leading = 0, ascent = 0, descent = 0;
    xvt_dwin_get_font_metrics(win, &leading, &ascent, &descent);
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end.
    const size_t length = strnlen(obj->name, sizeof obj->name);
    xvt_dwin_draw_text(win, r.left + 2, r.top + leading + ascent + descent, obj->name, int(length));
    if (before) {
        xvt_dwin_set_font(win, before);
        xvt_font_destroy(before);
    }
}

void view_setHandleCursor(Document* doc, int32_t cursorId) {
    if (doc && doc->window) xvt_win_set_cursor(doc->window, CURSOR(cursorId));
}
