/*
 * Keeps the screen state that the dialogs share in one record, gModule, and offers drawing and
 * item helpers around it. Colours, pen and brush are read from the toolkit on first use, whereas
 * the double-click time stays 0 until sys_initDoubleClickTime has run. Helpers that change a
 * window's drawing tools save them first and put them back before returning. Pictures and the
 * redraw after a modal dialog go through ui_services, and a missing entry there is traced and
 * skipped.
 */
#include "core/ui/ui_screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/debug_trace.h"
#include "core/services_record.h"
#include "core/ui/ui_services.h"
#include "platform/text.h"

namespace {

ScreenModule gModule{};

// The flag is set at the end of sys_initSystemColours, so the getters read the toolkit once until
// screen_resetModule clears it.
void ensureColours() {
    if (!gModule.coloursRead) sys_initSystemColours();
}

// XORs a solid colour over the rectangle and leaves the window's tools as they were.
void xorRect(WINDOW win, PNT tl, PNT br, COLOR colour) {
    DRAW_CTOOLS saved, ct;
    xvt_dwin_get_draw_ctools(win, &saved);
    ct = saved;
    ct.mode = M_XOR;
    // The hollow pen draws no outline, so the brush colour alone decides which bits flip.
    ct.pen = CPEN{1, PAT_HOLLOW, L_SOLID, COLOR_BLACK};
    ct.brush = CBRUSH{PAT_SOLID, colour};
    xvt_dwin_set_draw_ctools(win, &ct);
    // The corners may come in either order, as in a drag up and to the left: v 50, h 80 and v 20,
    // h 10 give top 20, left 10, bottom 50, right 80.
    RCT r{std::min(tl.v, br.v), std::min(tl.h, br.h), std::max(tl.v, br.v), std::max(tl.h, br.h)};
    xvt_dwin_draw_rect(win, &r);
    xvt_dwin_set_draw_ctools(win, &saved);
}

// The item's rectangle in its window's coordinates.
bool itemRect(WINDOW win, int id, RCT* r) {
    WINDOW item = xvt_win_get_ctl(win, id);
    if (!item) return false;
    xvt_vobj_get_outer_rect(item, r);
    return true;
}

}  // namespace

ScreenModule& screen_module() {
    return gModule;
}

void screen_resetModule() {
    // Resets the record alone and does not touch the cursor on screen, so a wait has to be ended
    // before this; afterwards sys_endWait changes nothing.
    gModule = ScreenModule{};
}

void sys_beginWait() {
    // A second begin would save the wait cursor itself, and sys_endWait could then no longer bring
    // back the earlier one.
    if (gModule.waiting) return;
    gModule.savedCursor = xvt_scr_get_cursor();
    gModule.waiting = true;
    xvt_scr_set_cursor(CURSOR_WAIT);
}

CURSOR sys_endWait() {
    CURSOR shown = xvt_scr_get_cursor();
    if (!gModule.waiting) return shown;
    xvt_scr_set_cursor(gModule.savedCursor);
    gModule.waiting = false;
    gModule.savedCursor = CURSOR_ARROW;
    return shown;
}

void sys_initSystemColours() {
    gModule.colours.buttonShadow = xvt_scr_get_sys_colour(SYSCOL_BTNSHADOW);
    gModule.colours.buttonFace = xvt_scr_get_sys_colour(SYSCOL_BTNFACE);
    gModule.colours.buttonHighlight = xvt_scr_get_sys_colour(SYSCOL_BTNHIGHLIGHT);
    gModule.colours.buttonText = xvt_scr_get_sys_colour(SYSCOL_BTNTEXT);
    gModule.colours.frame =
        xvt_vobj_get_attr(SCREEN_WIN, ATTR_SCREEN_DEPTH) > 8 ? 0x878787 : COLOR_BLACK;
    gModule.pen = CPEN{1, PAT_SOLID, L_SOLID, COLOR_BLACK};
    gModule.brush = CBRUSH{PAT_SOLID, gModule.colours.buttonFace};
    gModule.coloursRead = true;
}

const SystemColours& sys_systemColours() {
    ensureColours();
    return gModule.colours;
}

const CPEN& sys_defaultPen() {
    ensureColours();
    return gModule.pen;
}

const CBRUSH& sys_defaultBrush() {
    ensureColours();
    return gModule.brush;
}

RCT sys_screenSize() {
    return RCT{0, 0, short(xvt_vobj_get_attr(SCREEN_WIN, ATTR_SCREEN_HEIGHT)),
               short(xvt_vobj_get_attr(SCREEN_WIN, ATTR_SCREEN_WIDTH))};
}

int sys_rectVisible(WINDOW win, const RCT* rct) {
    if (!rct || !xvt_vobj_is_valid(win) || !xvt_vobj_is_visible(win)) return 0;
    RCT c;
    xvt_vobj_get_client_rect(win, &c);
    // Edges that merely touch count as apart: with a client area starting at 0, a rectangle whose
    // right is 0 is not visible. Empty and reversed rectangles are not visible either.
    bool apart = rct->right <= c.left || rct->left >= c.right || rct->bottom <= c.top ||
                 rct->top >= c.bottom || rct->right <= rct->left || rct->bottom <= rct->top;
    return apart ? 0 : 1;
}

void sys_invertRect(WINDOW win, PNT topLeft, PNT bottomRight) {
    xorRect(win, topLeft, bottomRight, 0x00FFFFFF);
}

void sys_greyRect(WINDOW win, PNT topLeft, PNT bottomRight) {
    // Flips the top bit of each colour byte, so 0x20 becomes 0xA0 and the second call turns it
    // back.
    xorRect(win, topLeft, bottomRight, 0x00808080);
}

long sys_startTimer(WINDOW win, long) {
    return xvt_timer_create(win, 200);
}

// With size 5 and the text "abcdef", the toolkit is given 6 bytes and returns "abcde"; 4
// characters are copied and the result is -4. A missing item gives 0 and an empty buffer.
int ui_getItemText(WINDOW dlg, int id, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = 0;
    WINDOW item = xvt_win_get_ctl(dlg, id);
    if (!item) return 0;
    // One character more than fits tells whether the text was longer.
    std::string full(size_t(size) + 1, '\0');
    xvt_vobj_get_title(item, full.data(), size + 1);
    int len = int(std::strlen(full.c_str()));
    int n = int(text_copy(buf, size_t(size), std::string_view(full.c_str(), size_t(len))));
    return len > n ? -n : n;
}

RCT ui_getItemRect(WINDOW dlg, int id) {
    RCT r{0, 0, 0, 0};
    itemRect(dlg, id, &r);
    return r;
}

void ui_focusItem(WINDOW dlg, int id) {
    WINDOW item = xvt_win_get_ctl(dlg, id);
    if (item) xvt_scr_set_focus_vobj(item);
}

// Each axis is centred on its own, and one where the bitmap is larger keeps the item's edge. An
// item from 10 to 110 and a width of 40 give left 10 + (100 - 40) / 2 = 40 and right 80.
RCT ui_itemBitmapRect(const RCT& item, int width, int height, int flags) {
    RCT r{item.top, item.left, short(item.top + height), short(item.left + width)};
    if (flags & 0x8000) return r;
    int iw = item.right - item.left, ih = item.bottom - item.top;
    if (iw >= width) r.left = short(item.left + (iw - width) / 2);
    if (ih >= height) r.top = short(item.top + (ih - height) / 2);
    r.right = short(r.left + width);
    r.bottom = short(r.top + height);
    return r;
}

void ui_drawItemBitmap(WINDOW dlg, int id, int bitmapId, int flags) {
    const CoreUiServices& bitmaps = ui_services();
    // The four entries are checked together before loading, because a bitmap loaded without an
    // entry to free it would stay allocated. The first one missing is the one traced.
    const char* missing = !bitmaps.bitmapLoad   ? "bitmapLoad"
                          : !bitmaps.bitmapSize ? "bitmapSize"
                          : !bitmaps.bitmapDraw ? "bitmapDraw"
                          : !bitmaps.bitmapFree ? "bitmapFree"
                                                : nullptr;
    if (missing) {
        core_traceMissingService(missing);
        return;
    }
    RCT item;
    if (!itemRect(dlg, id, &item)) return;
    void* bmp = bitmaps.bitmapLoad(bitmapId, flags);
    if (!bmp) return;
    int w = 0, h = 0;
    bitmaps.bitmapSize(bmp, &w, &h);
    RCT dest = ui_itemBitmapRect(item, w, h, flags);
    bitmaps.bitmapDraw(bmp, 0, 0, dlg, &dest);
    bitmaps.bitmapFree(bmp);
}

void ui_drawItemPicture(WINDOW win, int mode, int id, void* bitmap, int state, int keepBackground,
                        int size) {
    RCT r;
    if (!itemRect(win, id, &r)) return;
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    if (!keepBackground) {
        DRAW_CTOOLS ct = saved;
        ct.mode = M_COPY;
        ct.pen = CPEN{1, PAT_HOLLOW, L_SOLID, COLOR_BLACK};
        ct.brush = CBRUSH{PAT_SOLID, COLOR_WHITE};
        xvt_dwin_set_draw_ctools(win, &ct);
        xvt_dwin_draw_rect(win, &r);
    }
    auto draw = ui_services().bitmapDraw;
    // Without the draw entry the item falls back to the cross, just as it does for a null bitmap
    // or mode 2.
    const bool picture = bitmap && mode != 2;
    if (picture && !draw) core_traceMissingService("bitmapDraw");
    if (picture && draw) {
        draw(bitmap, state, size, win, &r);
    } else {
        DRAW_CTOOLS ct = saved;
        ct.mode = M_COPY;
        ct.pen = CPEN{1, PAT_SOLID, L_SOLID, COLOR_BLACK};
        xvt_dwin_set_draw_ctools(win, &ct);
        xvt_dwin_draw_set_pos(win, PNT{r.top, r.left});
        xvt_dwin_draw_line(win, PNT{r.bottom, r.right});
        // Mirrors the first diagonal: in an item from 0 to 10 that one runs from column 0 to 10,
        // this one from 9 to -1.
        xvt_dwin_draw_set_pos(win, PNT{r.top, short(r.right - 1)});
        xvt_dwin_draw_line(win, PNT{r.bottom, short(r.left - 1)});
    }
    xvt_dwin_set_draw_ctools(win, &saved);
}

void ui_noItemOp(WINDOW, int) {}

int ui_saveScreenArea(ScreenSave* save) {
    if (!save) return 0;
    WINDOW focus = xvt_scr_get_focus_vobj();
    // The focus may sit on a control, so this climbs the parents to the first object whose type
    // lies below WC_PUSHBUTTON. The rect field is left as it was.
    while (focus && xvt_vobj_get_type(focus) >= WC_PUSHBUTTON)
        focus = xvt_vobj_get_parent(focus);
    save->reactivate = focus;
    return 1;
}

void ui_restoreScreenArea(ScreenSave* save) {
    if (!save) return;
    // The window may have been destroyed while the temporary one was open, hence the check before
    // focusing it.
    if (xvt_vobj_is_valid(save->reactivate)) xvt_scr_set_focus_vobj(save->reactivate);
    save->reactivate = NULL_WIN;
}

int ui_beforeModal(int, int, int) {
    return 0;
}

Document* ui_afterModal(Document* doc, int, int redraw) {
    // Callers without a document, such as the message boxes, pass null and redraw 0 and return
    // here without touching the services.
    if (!redraw || !doc) return doc;
    if (auto redrawHead = ui_services().afterModalRedraw)
        redrawHead(doc);
    else
        core_traceMissingService("afterModalRedraw");
    return doc;
}

int16_t& ui_dialogResult() {
    return gModule.dialogResult;
}

int32_t& ui_dialogTitleId() {
    return gModule.dialogTitleId;
}

int32_t ui_takeDialogTitleId() {
    // Reads before clearing, so a title set for one dialog does not show up in the next.
    const int32_t id = ui_dialogTitleId();
    ui_dialogTitleId() = 0;
    return id;
}

void sys_beep() {
    xvt_scr_beep();
}

void dbg_beep() {
    if (dbg_switches().traceOn) xvt_scr_beep();
}

void sys_initDoubleClickTime() {
    // Multiplies before dividing to keep the half: 500 gives 750, where 3 / 2 first would give 1
    // and leave 500.
    gModule.doubleClickTime = xvt_app_get_double_click_time() * 3 / 2;
}

int32_t sys_doubleClickTime() {
    return gModule.doubleClickTime;
}
