/*
 * Runs combo boxes and list boxes whose rows are painted here, with colour swatches, marks and
 * separators, on top of native XVT list controls. All controls hang in one list in the module
 * record, oldest to newest, and share a font that is made with the first and destroyed with the
 * last. Filling a control stores the item array and adds the texts to the native list; the toolkit
 * then calls drawItem for a row, which leads to ctl_drawOwnerItem. Mouse and control events find
 * their control by walking the list. The native control holds the OwnerCombo's address, so drawing
 * depends on that record staying alive.
 */
#include "shell/ui/owner_combo.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ui/ui_screen.h"
#include "platform/text.h"

namespace {

// The system's colours of list items.
constexpr COLOR kHighlight = 0x000080;
constexpr COLOR kHighlightText = 0xFFFFFF;
constexpr COLOR kWindowColour = 0xFFFFFF;
constexpr COLOR kWindowText = 0x000000;
// Characters kept of each piece of a separated text; the rest is cut off.
constexpr int kTextLimit = 35;

// Takes the control out of the module's list. Where a neighbour is missing, the module's own
// oldest or newest pointer is changed instead, so the ends stay right for the first, last and only
// control.
void unlink(CtlModule& m, OwnerCombo* c) {
    (c->older ? c->older->newer : m.oldest) = c->newer;
    (c->newer ? c->newer->older : m.newest) = c->older;
    c->older = c->newer = nullptr;
}

int32_t screenWidth() {
    RCT s = sys_screenSize();
    return s.right - s.left;
}

// The text height of the shared font as the window measures it.
int32_t textHeight(WINDOW window, XVT_FNTID font) {
    if (!xvt_vobj_is_valid(window)) return 0;
    // The window's font is copied so that it can be put back after measuring; the copy is then
    // destroyed. Leading is left out of the height returned.
    XVT_FNTID previous = xvt_font_create_copy(xvt_dwin_get_font(window));
    xvt_dwin_set_font(window, font);
    int leading = 0, ascent = 0, descent = 0;
    xvt_dwin_get_font_metrics(window, &leading, &ascent, &descent);
    if (previous) {
        xvt_dwin_set_font(window, previous);
        xvt_font_destroy(previous);
    }
    return ascent + descent;
}

void drawItem(WINDOW, int index, int state, WINDOW pict, const RCT* rct, void* data) {
    // Translates the toolkit's state bits into the module's own. The data pointer is the
    // OwnerCombo registered with the native control.
    int32_t s = (state & XVT_ODS_SELECTED ? CTL_ITEM_SELECTED : 0) |
                (state & XVT_ODS_FOCUS ? CTL_ITEM_FOCUSED : 0);
    ctl_drawOwnerItem(static_cast<OwnerCombo*>(data), index, CTL_DRAW_ENTIRE, s, pict, rct);
}

OwnerCombo* byNative(WINDOW native) {
    // A null window matches nothing, not even a control whose native part could not be made.
    for (OwnerCombo* c = ctl_module().oldest; c; c = c->newer)
        if (native && c->native == native) return c;
    return nullptr;
}

void line(WINDOW win, int x0, int y0, int x1, int y1) {
    xvt_dwin_draw_set_pos(win, PNT{short(y0), short(x0)});
    xvt_dwin_draw_line(win, PNT{short(y1), short(x1)});
}

}  // namespace

CtlModule& ctl_module() {
    static CtlModule module{};
    return module;
}

int32_t ctl_fontHeight(int32_t width) {
    // Negative values mean character height in pixels. ctl_newOwnerCombo turns them into points in
    // whole numbers: a screen 1280 wide gives -14, and 14 * 3 / 4 is 10 points.
    return width < 800 ? -8 : width < 1024 ? -10 : -14;
}

// Works in two ways. With CTL_STYLE_LIST it takes over an existing control, x being its id and the
// width coming from its client area; otherwise it creates a list button at the given place. The
// record is returned even when there is no native control, which is why the other functions test
// native.
OwnerCombo* ctl_newOwnerCombo(WINDOW window, int32_t x, int32_t y, int32_t width,
                              int32_t listHeight, uint32_t style) {
    auto* c = static_cast<OwnerCombo*>(std::calloc(1, sizeof(OwnerCombo)));
    if (!c) return nullptr;
    CtlModule& m = ctl_module();
    c->style = style;
    c->window = window;
    c->older = m.newest;
    (m.newest ? m.newest->newer : m.oldest) = c;
    m.newest = c;

    const bool list = style & CTL_STYLE_LIST;
    if (list) {
        c->native = xvt_win_get_ctl(window, x);
        c->controlId = x;
        RCT r{0, 0, 0, 0};
        if (c->native) xvt_vobj_get_client_rect(c->native, &r);
        width = r.right - r.left;
    } else {
        // A negative value stands for "not given" and is replaced by a default; 0 is taken as it
        // is.
        if (x < 0) x = 500;
        if (y < 0) y = 200;
        if (width < 0) width = 100;
        if (listHeight < 0) listHeight = 200;
    }
    if (!m.font) {
        m.font = xvt_font_create();
        xvt_font_set_family(m.font, "MS Sans Serif");
        // The character height in pixels at 96 pixels per inch, in points.
        xvt_font_set_size(m.font, -ctl_fontHeight(screenWidth()) * 3 / 4);
    }
    c->itemHeight = textHeight(list ? c->native : window, m.font);
    c->itemWidth = width;
    if (!list) {
        c->controlId = ++m.lastId;
        // The closed box is one row and 8 pixels high, while the rect kept below runs to the full
        // list height.
        RCT r{short(y), short(x), short(y + c->itemHeight + 8), short(x + width)};
        c->native = xvt_ctl_create(WC_LISTBUTTON, &r, "Combo", window, 0, 0, c->controlId);
        if (c->native) c->rect = RCT{short(y), short(x), short(y + listHeight), short(x + width)};
    }
    if (c->native) xvt_list_set_owner_draw(c->native, c->itemHeight, drawItem, c);
    return c;
}

int ctl_freeOwnerCombo(OwnerCombo* c) {
    if (!c) return 0;
    CtlModule& m = ctl_module();
    unlink(m, c);
    // Tested after unlink, so an empty list means that this was the last user of the font.
    if (!m.oldest && m.font) {
        xvt_font_destroy(m.font);
        m.font = nullptr;
    }
    // Only a control created here is destroyed; a list that was taken over belongs to its window.
    if (!(c->style & CTL_STYLE_LIST) && c->native) xvt_vobj_destroy(c->native);
    // The text array is freed on the next line, so it is skipped here to avoid freeing it twice.
    // Any other array must come from malloc or calloc, unless CTL_STYLE_CALLER_ITEMS says that the
    // caller keeps it.
    if (c->items != c->textItems && !(c->style & CTL_STYLE_CALLER_ITEMS)) std::free(c->items);
    std::free(c->textItems);
    std::free(c);
    return 0;
}

// Keeps the pointer, not a copy, so the array must outlive its use by the control. Native rows are
// added in the same order, so that row i is items[i] when it is drawn.
int ctl_setComboItems(OwnerCombo* c, ComboItem* items, int32_t count) {
    if (!c) return -1;
    ctl_clearCombo(c);
    c->items = items;
    c->itemCount = count;
    if (!c->native) return 0;
    for (int32_t i = 0; i < count; ++i) {
        char text[sizeof items[i].text];
        text_copy(text, sizeof text, items[i].text);
        xvt_list_add(c->native, -1, text);
    }
    return 0;
}

// Works inside the caller's text: separators become zeros and long pieces are cut. With ';' the
// text "a;b;;c" gives a and b, while "a;b;" gives a, b and an empty piece.
int ctl_setComboTextItems(OwnerCombo* c, char* text, char separator) {
    if (!c || !text) return 0;
    // The pieces: each ends at the next separator or the text's end; two separators in a row
    // end the list, one at the very end gives a last, empty piece.
    std::vector<char*> pieces;
    char* p = text;
    for (;;) {
        pieces.push_back(p);
        char* end = std::strchr(p, separator);
        // For a separator of 0 strchr finds the text's end, so the whole text is one piece.
        if (!end || separator == 0) break;
        *end = 0;
        p = end + 1;
        if (*p == separator) break;
    }
    auto* items = static_cast<ComboItem*>(std::calloc(pieces.size(), sizeof(ComboItem)));
    if (!items) return -1;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (std::strlen(pieces[i]) > size_t(kTextLimit)) pieces[i][kTextLimit] = 0;
        text_copy(items[i].text, sizeof items[i].text, pieces[i]);
    }
    // The array made here is the control's: the one it replaces goes.
    ComboItem* previous = c->textItems;
    c->textItems = items;
    // The old array is freed only after this call, which first makes the control let go of it.
    int result = ctl_setComboItems(c, items, int32_t(pieces.size()));
    std::free(previous);
    return result;
}

int ctl_clearCombo(OwnerCombo* c) {
    if (!c) return -1;
    if (c->native) xvt_list_clear(c->native);
    // Only forgotten, not freed; an array made from text stays reachable through textItems.
    c->items = nullptr;
    c->itemCount = 0;
    return 0;
}

int32_t ctl_getComboSelection(OwnerCombo* c) {
    return c && c->native ? xvt_list_get_sel_index(c->native) : -1;
}

int ctl_setComboSelection(OwnerCombo* c, int32_t index) {
    if (!c || !c->native) return -1;
    // A negative index clears the selection by switching off the row that is selected now.
    if (index < 0)
        xvt_list_set_sel(c->native, xvt_list_get_sel_index(c->native), false);
    else
        xvt_list_set_sel(c->native, index, true);
    return 0;
}

int ctl_enableOwnerCombo(OwnerCombo* c, int16_t enabled) {
    if (c && c->native) xvt_vobj_set_enabled(c->native, enabled != 0);
    return 0;
}

int ctl_hideOwnerCombo(OwnerCombo* c, int16_t hidden) {
    if (c && c->native) xvt_vobj_set_visible(c->native, hidden == 0);
    return 0;
}

int ctl_invalidateOwnerCombo(OwnerCombo* c) {
    if (c && c->native) xvt_dwin_invalidate_rect(c->native, nullptr);
    return 0;
}

int ctl_moveOwnerCombo(OwnerCombo* c, const RCT* rect) {
    if (!c || !rect) return 0;
    if (c->native) {
        RCT client{0, 0, 0, 0};
        xvt_vobj_get_client_rect(c->native, &client);
        // Only the corner is taken from the rectangle; the native control keeps its size. The
        // whole rectangle is stored below for the mouse test.
        RCT to{rect->top, rect->left, short(rect->top + client.bottom),
               short(rect->left + client.right)};
        xvt_vobj_move(c->native, &to);
        ctl_invalidateOwnerCombo(c);
    }
    c->rect = *rect;
    return 0;
}

int ctl_comboMouseDown(WINDOW, EVENT* ev) {
    if (!ev || ev->type != E_MOUSE_DOWN) return 0;
    PNT p = ev->v.mouse.where;
    // The controls of every window are searched, as the system did.
    for (OwnerCombo* c = ctl_module().oldest; c; c = c->newer) {
        if (c->style & CTL_STYLE_LIST) continue;
        const RCT& r = c->rect;
        // Right and bottom edges are outside. The first hit from the oldest control on ends the
        // search.
        if (p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom) {
            if (c->native) xvt_list_show_dropdown(c->native);
            break;
        }
    }
    return 0;
}

int ctl_ownerDrawMessage(WINDOW, EVENT* ev) {
    if (!ev || ev->type != E_CONTROL) return 0;
    OwnerCombo* c = byNative(ev->v.ctl.ci.win);
    // Returning 0 leaves the event to others; 1 is returned only after a callback has run.
    if (!c || !c->callback) return 0;
    c->callback(c, 1, ctl_getComboSelection(c));
    return 1;
}

void ctl_drawOwnerItem(OwnerCombo* c, int32_t index, int32_t action, int32_t state, WINDOW target,
                       const RCT* rect) {
    if (!c || !rect || index < 0 || index >= c->itemCount || !c->items) return;
    // An action that reports nothing but a change of focus paints nothing.
    if (!(action & (CTL_DRAW_ENTIRE | CTL_DRAW_SELECT))) return;
    const ComboItem& item = c->items[index];
    const int left = rect->left, right = rect->right, bottom = rect->bottom;
    const int h = c->itemHeight;
    // A control with marks keeps 8 pixels free on the left for all its rows, marked or not, so
    // that the texts line up.
    const int x = left + (c->style & CTL_STYLE_MARK ? 8 : 2);
    const bool selected = state & CTL_ITEM_SELECTED;

    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(target, &saved);
    xvt_dwin_set_draw_mode(target, M_COPY);
    ctl_fillRect(target, *rect, selected ? kHighlight : kWindowColour, 0, false);

    // A wide swatch shows the comparison colour in its right half.
    const int swatchWidth = (h - 4) * (c->style & CTL_STYLE_WIDE_SWATCH ? 2 : 1) + 2;
    // With rows 16 high the swatch is 12 high and 14 wide, or 26 when wide; the comparison colour
    // then starts 13 pixels in. Both the item and the control's style must ask for it.
    if ((item.flags & CTL_ITEM_SWATCH) && (c->style & CTL_STYLE_SWATCH)) {
        const COLOR colour = COLOR(item.value) & 0xFFFFFF;
        const short top = short(bottom - 2 - (h - 4));
        RCT sw{top, short(x), short(bottom - 2), short(x + swatchWidth)};
        ctl_fillRect(target, sw, colour, ctl_nearestColour(target, colour), true);
        if (c->style & CTL_STYLE_COMPARE) {
            const COLOR other = COLOR(c->comparison) & 0xFFFFFF;
            RCT half{top, short(x + swatchWidth / 2), short(bottom - 2), short(x + swatchWidth)};
            ctl_fillRect(target, half, other, ctl_nearestColour(target, other), true);
        }
    }
    if ((item.flags & CTL_ITEM_MARK) && (c->style & CTL_STYLE_MARK)) {
        const int y = bottom - h / 2, b = h / 6;
        // Bits 8 to 15 of the flags hold the mark's character: a star is drawn as a dot, anything
        // else as a tick. For rows 16 high, b is 2 and the tick runs from left + 2 down to left +
        // 4 and up to left + 6, within the 8 pixels kept free.
        const char mark = char((item.flags >> 8) & 0xFF);
        if (mark == '*') {
            CBRUSH black{PAT_SOLID, COLOR_BLACK};
            xvt_dwin_set_cbrush(target, &black);
            xvt_dwin_set_std_cpen(target, TL_PEN_BLACK);
            RCT dot{short(y - b), short(left + 2), short(y + b), short(left + 2 * b + 2)};
            xvt_dwin_draw_oval(target, &dot);
        } else {
            CPEN pen{short(screenWidth() <= 640 ? 1 : 2), PAT_SOLID, L_SOLID, COLOR_BLACK};
            xvt_dwin_set_cpen(target, &pen);
            line(target, left + 2, y, left + b + 2, y + b);
            // Carries on from the point where the first stroke ended, so it must follow it
            // directly.
            xvt_dwin_draw_line(target, PNT{short(y - 2 * b), short(left + 2 * b + 2)});
        }
    }
    if ((item.flags & CTL_ITEM_SEPARATOR) && !(state & CTL_ITEM_FOCUSED)) {
        xvt_dwin_set_std_cpen(target, TL_PEN_BLACK);
        line(target, left + 2, bottom - 1, right, bottom - 1);
    }

    // Keeps long texts inside the row; the clip is lifted again below.
    xvt_dwin_set_clip(target, rect);
    xvt_dwin_set_font(target, ctl_module().font);
    xvt_dwin_set_fore_color(target, selected ? kHighlightText : kWindowText);
    DRAW_CTOOLS t;
    xvt_dwin_get_draw_ctools(target, &t);
    // Transparent text leaves the highlight or window colour behind the letters.
    t.opaque_text = false;
    xvt_dwin_set_draw_ctools(target, &t);
    int leading = 0, ascent = 0, descent = 0;
    xvt_dwin_get_font_metrics(target, &leading, &ascent, &descent);
    // The swatch's room is kept in every row of such a control, so rows without a swatch still
    // line up.
    const int textX = x + (c->style & CTL_STYLE_SWATCH ? swatchWidth + 4 : 0);
    xvt_dwin_draw_text(target, textX, bottom - h - 1 + ascent, item.text, -1);
    xvt_dwin_set_clip(target, nullptr);
    xvt_dwin_set_draw_ctools(target, &saved);
}

void ctl_fillRect(WINDOW win, const RCT& r, COLOR fill, COLOR outline, bool withOutline) {
    CBRUSH brush{PAT_SOLID, fill};
    xvt_dwin_set_cbrush(win, &brush);
    if (withOutline) {
        CPEN pen{1, PAT_SOLID, L_SOLID, outline};
        xvt_dwin_set_cpen(win, &pen);
    } else {
        // Drawing a rectangle also strokes its edge with the current pen, so the pen is made
        // hollow when no outline is wanted.
        xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
    }
    xvt_dwin_draw_rect(win, &r);
}

uint32_t ctl_rgbToBgr(uint32_t colour) {
    // Swaps the outer two bytes and drops the top one: 0x112233 becomes 0x332211. Doing it twice
    // gives the start value, so the reverse function can simply call it.
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

uint32_t ctl_bgrToRgb(uint32_t colour) {
    return ctl_rgbToBgr(colour);
}

COLOR ctl_nearestColour(WINDOW, COLOR colour) {
    // The screens we run on show every 24-bit colour.
    const COLOR rgb = xvt_color_rgb(colour);
    // White becomes a mid grey, since the result serves as outline and a white one would vanish on
    // the white row.
    return rgb == 0xFFFFFF ? 0x7F7F7F : rgb;
}

void ctl_setPenColour(WINDOW window, COLOR colour) {
    DRAW_CTOOLS t;
    xvt_dwin_get_draw_ctools(window, &t);
    // Only the colour changes; the pen's width and pattern stay as they were.
    t.pen.color = colour;
    xvt_dwin_set_cpen(window, &t.pen);
}

void ctl_drawColourSwatch(WINDOW window, int32_t itemId, COLOR colour) {
    WINDOW item = xvt_win_get_ctl(window, itemId);
    if (!item) return;
    RCT r;
    xvt_vobj_get_outer_rect(item, &r);
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(window, &saved);
    xvt_dwin_set_draw_mode(window, M_COPY);
    // Painted on the window itself over the area the item covers, so the item is used only as a
    // placeholder.
    ctl_fillRect(window, r, colour, 0, false);
    xvt_dwin_set_draw_ctools(window, &saved);
}

int16_t ctl_chooseColourDialog(COLOR colour, COLOR* result) {
    COLOR chosen = colour;
    const bool ok = xvt_dm_post_color_sel(&chosen);
    // When the dialog is cancelled the caller gets its starting colour back, not what the dialog
    // may have left in chosen.
    if (result) *result = ok ? xvt_color_rgb(chosen) : colour;
    ui_dialogResult() = ok ? 1 : 0;
    return ok ? 1 : 0;
}
