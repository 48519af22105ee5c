/*
 * Builds strips of icons, buttons, value fields, combos and edits in a window, places them in rows
 * and paints them. bar_new creates a bar and links it into the module's list; the setters for
 * drawn items then change values and flags without painting. bar_draw with mode 0 computes the
 * places and moves the native controls, mode 1 paints the whole bar, and other modes repaint just
 * the items that differ from what was painted last. The fonts, icon sheet and tip state in
 * bar_module are shared by all bars, so bar_initModule has to run before a bar is laid out or
 * painted.
 */
#include "shell/ui/item_bar.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/view_draw.h"
#include "exchange/ui/bitmap_picture.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "shell/ui/icon_sheet.h"
#include "shell/ui/owner_combo.h"

namespace {

constexpr int kIconSize = 15;
// The 15-pixel icon with 3 pixels on either side.
constexpr int kIconButtonWidth = 21;
constexpr int kFirstGap = 6;
// How far the layout moves items without a place up and to the left. New combos and edits also
// start this far out, so they do not show before a layout has placed them.
constexpr int kOutShift = 5000;
constexpr COLOR kProgressFill = 0x08404040;
constexpr COLOR kDisabledText = 0x09808080;

int32_t screenWidth() {
    RCT s = sys_screenSize();
    return s.right - s.left;
}

bool isButton(const BarItem& it) {
    return it.kind == BAR_KIND_ICON_BUTTON || it.kind == BAR_KIND_TEXT_BUTTON;
}

// Tests a range, so a kind numbered between BAR_KIND_TEXT and BAR_KIND_LONG counts as a value
// field and is painted as a panel with text.
bool isValueKind(const BarItem& it) {
    return it.kind >= BAR_KIND_TEXT && it.kind <= BAR_KIND_LONG;
}

// The metrics of a font as the window measures it; the window's own font is kept.
struct Metrics {
    int ascent = 0;
    int descent = 0;
};

// Sets a font for the lifetime of the object, since the window measures with whatever font is set
// at that moment. Nested objects must end in the reverse order of their making, so that each puts
// back the font it found.
class FontInWindow {
  public:
    FontInWindow(WINDOW win, XVT_FNTID font) : win_(win) {
        // A copy owned by this object, so that the destructor can set it again and then destroy
        // it.
        previous_ = xvt_font_create_copy(xvt_dwin_get_font(win));
        if (font) xvt_dwin_set_font(win, font);
    }
    ~FontInWindow() {
        if (previous_) {
            xvt_dwin_set_font(win_, previous_);
            xvt_font_destroy(previous_);
        }
    }
    Metrics metrics() const {
        Metrics m;
        int leading = 0;
        xvt_dwin_get_font_metrics(win_, &leading, &m.ascent, &m.descent);
        return m;
    }
    int width(const char* text) const { return xvt_dwin_get_text_width(win_, text, -1); }

  private:
    WINDOW win_;
    XVT_FNTID previous_;
};

// Calls f for the item with this id, or for all items when id is -1. With a null bar or an unknown
// id f is not called, so the setters built on this return their initial 0.
template <class F>
void forItems(ItemBar* bar, int32_t id, F&& f) {
    if (!bar) return;
    if (id == -1) {
        for (int32_t i = 0; i < bar->count; ++i)
            f(bar->items[i]);
        return;
    }
    int32_t index = bar_findItem(bar, id);
    if (index >= 0) f(bar->items[index]);
}

bool hasFlag(const BarItem& it, uint32_t flag) {
    return (it.flags & flag) != 0;
}

void setFlag(BarItem& it, uint32_t flag, bool on) {
    it.flags = on ? it.flags | flag : it.flags & ~flag;
}

// Records the opposite of the current pressed state as painted. valueChanged then reports a
// difference, and the next update paint redraws the button even though its state is the same.
void markButton(BarItem& it) {
    if (isButton(it)) it.painted.i = hasFlag(it, BAR_ITEM_PRESSED) ? 0 : 1;
}

TXEDIT editOf(const BarItem& it) {
    return it.kind == BAR_KIND_EDIT ? static_cast<TXEDIT>(it.control) : nullptr;
}

OwnerCombo* comboOf(const BarItem& it) {
    return it.kind == BAR_KIND_COMBO ? static_cast<OwnerCombo*>(it.control) : nullptr;
}

// --- layout -------------------------------------------------------------------------------------

struct RowPlace {
    // The row holds the items from first up to, but not including, end. Items are stored in row
    // order, so two indices are enough.
    int32_t first;
    int32_t end;
    bool counted;
    bool bottom;
    int height;
};

// Widths of text kinds are given in characters and measured with the item font, plus 2 pixels of
// border on each side: 8 digits of 6 pixels give 8 * 6 + 4 = 52. The font in text must therefore
// still be the one set in the window. A negative width counts as 0.
int itemWidth(const BarItem& it, const FontInWindow& text, int squareHeight) {
    auto chars = [&](const char* c) {
        char one[2] = {c[0], 0};
        return std::max(0, it.width) * text.width(one) + 4;
    };
    switch (it.kind) {
        case BAR_KIND_ICON:
            return kIconSize;
        case BAR_KIND_TEXT:
        case BAR_KIND_EDIT:
            return chars("H");
        case BAR_KIND_DECIMAL:
        case BAR_KIND_INTEGER:
        case BAR_KIND_LONG:
            return chars("0");
        case BAR_KIND_SWATCH:
            return squareHeight;
        case BAR_KIND_ICON_BUTTON:
            return kIconButtonWidth;
        case BAR_KIND_COMBO:
            return comboOf(it) ? comboOf(it)->itemWidth : 0;
        default:  // text buttons and progress bars: pixels
            return std::max(0, it.width);
    }
}

// Computes all places afresh from the client rectangle, so repeated calls do not add up. Vertical
// places are first found relative to a row, then horizontal ones relative to the left or right
// edge; only when the bar's own rectangle is known are both turned into window coordinates.
// Returns 1 for a hidden bar, else 0.
int layout(ItemBar* bar) {
    RCT r{0, 0, 0, 0};
    xvt_vobj_get_client_rect(bar->window, &r);
    if (const RCT* a = bar->anchor) {
        if (bar->flags & BAR_F_BELOW_ANCHOR) r.top = a->bottom;
        if (bar->flags & BAR_F_ABOVE_ANCHOR) r.bottom = a->top;
        if (bar->flags & BAR_F_RIGHT_OF_ANCHOR) r.left = a->right;
        if (bar->flags & BAR_F_LEFT_OF_ANCHOR) r.right = a->left;
    }
    if (bar->flags & BAR_F_HIDDEN) {
        // A hidden bar shrinks to an empty rectangle at its corner. Its items keep the places of
        // the last layout.
        bar->rect = RCT{r.top, r.left, r.top, r.left};
        return 1;
    }
    BarModule& m = bar_module();
    // The bold metrics must be read before text is constructed, because that sets the item font in
    // the same window. From then on the item font is current, as itemWidth needs it.
    FontInWindow bold(bar->window, m.boldFont);
    const Metrics mb = bold.metrics();
    FontInWindow text(bar->window, m.itemFont);
    const Metrics mt = text.metrics();
    const int a = mt.ascent, d = mt.descent;
    // With ascent 11 and descent 3 the row is 21 high. An icon then runs from 3 to 18, a text
    // field from 1 to 20, and the baseline is 20 - 2 - 3 = 15.
    const int H = std::max(21, a + d + 4);
    const int iconBottom = H - (H - kIconSize) / 2;
    const int textHeight = a + d + 5;
    const int textBottom = H - (H - textHeight) / 2;
    const int baseline = textBottom - 2 - d;

    // Vertical places inside a row.
    for (int32_t i = 0; i < bar->count; ++i) {
        BarItem& it = bar->items[i];
        int top = 0, bottom = 0, base = baseline;
        switch (it.kind) {
            case BAR_KIND_ICON:
                bottom = iconBottom;
                top = bottom - kIconSize;
                break;
            case BAR_KIND_ICON_BUTTON:
            case BAR_KIND_TEXT_BUTTON:
                if (hasFlag(it, BAR_ITEM_LARGE)) {
                    // Large buttons are sized by the bold font because drawText uses that font for
                    // them. The row grows to fit further down.
                    const int large = mb.ascent + mb.descent + 4;
                    top = 2;
                    bottom = top + large;
                    base = bottom - 2 - mb.descent;
                } else {
                    // With iconBottom 18 the button runs from 0 to 21. drawItem sets the icon 3
                    // pixels inside, at 3, so it lines up with a bare icon in the same row.
                    top = iconBottom - 18;
                    bottom = iconBottom + 3;
                }
                break;
            case BAR_KIND_COMBO: {
                // A combo is as high as its native control and is centred on the row or on the
                // text fields. Without a control its height is 0.
                RCT c{0, 0, 0, 0};
                if (OwnerCombo* combo = comboOf(it); combo && combo->native)
                    xvt_vobj_get_client_rect(combo->native, &c);
                const int h = c.bottom - c.top;
                if (hasFlag(it, BAR_ITEM_COMBO_ON_TEXT))
                    top = textBottom - textHeight + (textHeight - h) / 2;
                else
                    top = (H - h) / 2;
                bottom = top + h;
                break;
            }
            default:
                bottom = textBottom;
                top = bottom - textHeight;
                break;
        }
        it.top = short(top);
        it.bottom = short(bottom);
        it.baseline = short(base);
        // Starts again from BAR_ITEM_REMOVED alone, so that an item left out of the last layout
        // for want of room can return when the bar has become wider.
        setFlag(it, BAR_ITEM_OUT, hasFlag(it, BAR_ITEM_REMOVED));
    }

    // Rows.
    std::vector<RowPlace> rows;
    for (int32_t i = 0; i < bar->count; ++i) {
        // The first item opens a row even without BAR_ITEM_NEW_ROW, so rows.back() exists for the
        // items after it. A new row provisionally ends at the last item, until the next row cuts
        // it short.
        if (i == 0 || hasFlag(bar->items[i], BAR_ITEM_NEW_ROW)) {
            if (!rows.empty()) rows.back().end = i;
            rows.push_back({i, bar->count, false, hasFlag(bar->items[i], BAR_ITEM_BOTTOM_ROW), H});
        }
        // A row of nothing but removed items takes no room.
        if (!hasFlag(bar->items[i], BAR_ITEM_OUT)) rows.back().counted = true;
    }
    // A bar that takes its width from its content has no limit to test against, so no item is
    // dropped for lack of room.
    const bool contentWidth = bar->flags & (BAR_F_WIDTH_RIGHT | BAR_F_WIDTH_LEFT);
    const int barWidth = r.right - r.left;
    const int available = contentWidth ? INT_MAX : barWidth - 10;
    int largestX = 0, largestR = 0;
    for (RowPlace& row : rows) {
        // x is the running position of the left flow from the left edge. rr is that of the
        // right-aligned items, counted from 0 until the whole group is shifted against the right
        // edge. INT_MIN in lastRight means the row has no right-aligned item.
        int x = 6, rr = 0, lastRight = INT_MIN;
        for (int32_t i = row.first; i < row.end; ++i) {
            BarItem& it = bar->items[i];
            if (!row.counted) setFlag(it, BAR_ITEM_OUT, true);
            const int w = itemWidth(it, text, textHeight);
            int left;
            if (hasFlag(it, BAR_ITEM_OUT) || hasFlag(it, BAR_ITEM_CENTRED)) {
                left = 0;
            } else if (hasFlag(it, BAR_ITEM_RIGHT)) {
                if (hasFlag(it, BAR_ITEM_TIGHT)) rr -= 4;
                left = rr;
                // In this group the gap follows the item, while in the left flow it comes before
                // it.
                rr = left + w + it.gap + 3;
                lastRight = left + w;
            } else {
                // Takes back the 3 pixels between items and one more, so that without a gap two
                // neighbours overlap by one pixel and share a border.
                if (hasFlag(it, BAR_ITEM_TIGHT)) x -= 4;
                x += it.gap;
                left = x;
                x = left + w + 3;
            }
            it.left = short(left);
            it.right = short(left + w);
            if (hasFlag(it, BAR_ITEM_LARGE))
                row.height = std::max(row.height, it.bottom - it.top + 4);
        }
        // Right-aligned items end 6 pixels inside the bar's right edge. An item of the left
        // flow that would lie under them is out as well: both would be painted over each other.
        const int shift = lastRight == INT_MIN ? 0 : lastRight + 6;
        // Two right-aligned items of width 21 without gaps start at 0 and 24 and end at 45, so
        // shift is 51 and they move to -51 and -27. In a bar 400 wide the left flow may then reach
        // 400 - 51 - 3 = 346. INT_MAX switches this test off.
        const int rightItems =
            lastRight == INT_MIN || contentWidth ? INT_MAX : barWidth - shift - 3;
        for (int32_t i = row.first; i < row.end; ++i) {
            BarItem& it = bar->items[i];
            if (hasFlag(it, BAR_ITEM_OUT) || hasFlag(it, BAR_ITEM_CENTRED)) continue;
            if (hasFlag(it, BAR_ITEM_RIGHT)) {
                it.left = short(it.left - shift);
                it.right = short(it.right - shift);
                // left is negative here, its size being the distance from the bar's right edge. An
                // item that starts further away than the usable width is dropped.
                if (-it.left > available) setFlag(it, BAR_ITEM_OUT, true);
            } else if (it.right > available || it.right > rightItems) {
                setFlag(it, BAR_ITEM_OUT, true);
            }
        }
        // The widest left flow and the widest right group may come from different rows; their sum
        // is the width of a bar sized by its content, which has room for both.
        largestX = std::max(largestX, x);
        largestR = std::max(largestR, shift);
    }

    // The bar's rectangle from its content.
    int contentHeight = 2;
    // One row of 21 gives 2 + 21 + 2 = 25, two give 48.
    for (const RowPlace& row : rows)
        if (row.counted) contentHeight += row.height + 2;
    if (bar->flags & BAR_F_HEIGHT_DOWN)
        r.bottom = short(r.top + contentHeight);
    else if (bar->flags & BAR_F_HEIGHT_UP)
        r.top = short(r.bottom - contentHeight);
    const int width = largestX + largestR;
    if (bar->flags & BAR_F_WIDTH_LEFT)
        r.left = short(r.right - width);
    else if (bar->flags & BAR_F_WIDTH_RIGHT)
        r.right = short(r.left + width);
    bar->rect = r;

    // Row offsets: the top group stacks down from the top, the bottom group up from the bottom.
    int down = r.top + 2 + (contentWidth ? 5 : 0);
    int up = r.bottom - (contentWidth ? 5 : 0);
    for (RowPlace& row : rows) {
        if (!row.counted) continue;
        int offset;
        // The position is lowered before it is used, so the first bottom row lies lowest and later
        // ones stack above it. The top group uses its position first and moves down afterwards.
        if (row.bottom) {
            up -= row.height + 2;
            offset = up;
        } else {
            offset = down;
            down += row.height + 2;
        }
        for (int32_t i = row.first; i < row.end; ++i) {
            BarItem& it = bar->items[i];
            // Right-aligned places are negative distances from the right edge, the others are
            // measured from the left. The edges can be added only now, since a bar sized by its
            // content has just changed them.
            int dx;
            if (hasFlag(it, BAR_ITEM_OUT))
                continue;
            else if (hasFlag(it, BAR_ITEM_RIGHT))
                dx = r.right;
            else if (hasFlag(it, BAR_ITEM_CENTRED))
                dx = r.left + ((r.right - r.left) - (it.right - it.left)) / 2;
            else
                dx = r.left;
            it.left = short(it.left + dx);
            it.right = short(it.right + dx);
            it.top = short(it.top + offset);
            it.bottom = short(it.bottom + offset);
            it.baseline = short(it.baseline + offset);
        }
    }
    for (int32_t i = 0; i < bar->count; ++i) {
        BarItem& it = bar->items[i];
        if (hasFlag(it, BAR_ITEM_OUT)) {
            // Items that are out skipped the row offsets and go far outside the window. Their
            // native controls follow through the same rectangle below, so they disappear as well.
            it.left = short(it.left - kOutShift);
            it.right = short(it.right - kOutShift);
            it.top = short(it.top - kOutShift);
            it.bottom = short(it.bottom - kOutShift);
            it.baseline = short(it.baseline - kOutShift);
        }
        RCT place{it.top, it.left, it.bottom, it.right};
        if (OwnerCombo* combo = comboOf(it)) ctl_moveOwnerCombo(combo, &place);
        if (TXEDIT tx = editOf(it)) {
            // The edit control sits 2 pixels inside the item's rectangle on all sides. Its
            // selection goes back to the start of the text with each layout.
            RCT inner{short(place.top + 2), short(place.left + 2), short(place.bottom - 2),
                      short(place.right - 2)};
            xvt_tx_move(tx, &inner);
            xvt_tx_set_sel(tx, 0, 0);
        }
    }
    return 0;
}

// --- painting -----------------------------------------------------------------------------------

void panel(WINDOW win, const RCT& r, bool pressed, int style, int32_t eventType = 0) {
    PanelRequest req{};
    req.window = win;
    req.rect = Rect16{r.top, r.left, r.bottom, r.right};
    req.eventType = eventType;
    req.pressed = pressed;
    req.bevel3d = 1;
    req.style = style;
    coord_drawRuler(req);
}

// Leaves its font and drawing tools set in the window; paint restores the caller's at the end. dx
// shifts the text to the right and down alike, which moves the label of a pressed button. Without
// an alignment flag the text ends 2 pixels before the right edge.
void drawText(ItemBar* bar, const BarItem& it, const char* text, int dx, COLOR colour) {
    BarModule& m = bar_module();
    WINDOW win = bar->window;
    XVT_FNTID font = hasFlag(it, BAR_ITEM_LARGE) ? m.boldFont : m.itemFont;
    if (font) xvt_dwin_set_font(win, font);
    const int w = xvt_dwin_get_text_width(win, text, -1);
    int x;
    if (hasFlag(it, BAR_ITEM_TEXT_LEFT))
        x = it.left + 2;
    else if (hasFlag(it, BAR_ITEM_TEXT_CENTRED))
        x = it.left + ((it.right - it.left) - w) / 2;
    else
        x = it.right - 2 - w;
    DRAW_CTOOLS t;
    xvt_dwin_get_draw_ctools(win, &t);
    t.fore_color = colour;
    t.opaque_text = false;
    t.mode = M_COPY;
    xvt_dwin_set_draw_ctools(win, &t);
    RCT clip{it.top, it.left, it.bottom, it.right};
    xvt_dwin_set_clip(win, &clip);
    xvt_dwin_draw_text(win, x + dx, it.baseline + dx, text, -1);
    // Back to the clip of the whole bar, which the items painted next expect.
    xvt_dwin_set_clip(win, &bar->rect);
}

void drawIcon(ItemBar* bar, const BarItem& it, PNT at, COLOR colour) {
    if (hasFlag(it, BAR_ITEM_NAMED_BITMAP)) {
        // A bitmap resource named "#<id>".
        const char* name = it.value.name;
        if (!name || name[0] != '#') return;
        // The name "#12" loads picture 12. The picture is loaded and destroyed on each drawing, so
        // the item holds no handle to it.
        WINDOW pict = bmp_loadPicture(int32_t(std::atoi(name + 1)), nullptr);
        if (!pict) return;
        RCT size;
        xvt_vobj_get_client_rect(pict, &size);
        RCT dest{at.v, at.h, short(at.v + size.bottom), short(at.h + size.right)};
        bmp_drawResourceBitmap(bar->window, 0, pict, nullptr, &dest, colour, 0, BMP_MODE_COLOUR);
        bmp_destroyPicture(pict);
        return;
    }
    ctl_drawIcon(bar_module().icons, 0, it.value.i, bar->window, at, colour, BMP_MODE_COLOUR);
}

// Paints one item by its kind and then records the value and flags it was painted with.
// valueChanged and paint compare against that record, so a new kind needs an entry both in the
// switch and in the recording at the end.
void drawItem(ItemBar* bar, BarItem& it) {
    WINDOW win = bar->window;
    const RCT r{it.top, it.left, it.bottom, it.right};
    const SystemColours& sys = sys_systemColours();
    const bool disabled = hasFlag(it, BAR_ITEM_DISABLED);
    const COLOR textColour = disabled ? kDisabledText : COLOR_BLACK;
    const bool blank = hasFlag(it, BAR_ITEM_BLANK);
    const bool pressed = hasFlag(it, BAR_ITEM_PRESSED);
    char text[32] = "";
    switch (it.kind) {
        case BAR_KIND_ICON:
            drawIcon(bar, it, PNT{it.top, it.left}, disabled ? sys.buttonShadow : sys.buttonText);
            break;
        case BAR_KIND_TEXT:
        case BAR_KIND_DECIMAL:
        case BAR_KIND_INTEGER:
        case BAR_KIND_LONG:
            panel(win, r, true, 0);
            if (blank) break;
            // At most 19 characters are read from the item, whether or not a terminator follows
            // them.
            if (it.kind == BAR_KIND_TEXT)
                text_copy(text, sizeof text,
                          std::string_view(it.value.text, strnlen(it.value.text, 19)));
            else if (it.kind == BAR_KIND_DECIMAL)
                num_snprintf(text, sizeof text, "%.3lf", it.value.d);
            else
                num_snprintf(text, sizeof text, "%i", it.value.i);
            drawText(bar, it, text, 0, textColour);
            break;
        case BAR_KIND_SWATCH: {
            panel(win, r, true, 0);
            const COLOR colour = xvt_color_rgb(COLOR(it.value.i));
            RCT inner{short(r.top + 2), short(r.left + 2), short(r.bottom - 2), short(r.right - 2)};
            ctl_fillRect(win, inner, colour, ctl_nearestColour(win, colour), true);
            break;
        }
        case BAR_KIND_ICON_BUTTON:
        case BAR_KIND_TEXT_BUTTON: {
            // A toggle button that rests in the pressed state gets panel style 2. While the mouse
            // is being tracked inside it, it looks like an ordinary pressed button with style 1.
            const bool latched = pressed && hasFlag(it, BAR_ITEM_TOGGLE) &&
                                 !(bar->flags & BAR_F_TRACKING && hasFlag(it, BAR_ITEM_INSIDE));
            panel(win, r, pressed, latched ? 2 : 1);
            const int dx = pressed ? 1 : 0;
            if (it.kind == BAR_KIND_ICON_BUTTON) {
                PNT at{short(r.top + 3 + dx), short(r.left + 3 + dx)};
                drawIcon(bar, it, at, disabled ? sys.buttonShadow : sys.buttonText);
            } else {
                text_copy(text, sizeof text,
                          std::string_view(it.value.text, strnlen(it.value.text, 19)));
                // The alignment is changed on a copy, so the item's own flags, which are recorded
                // as painted below, stay as the caller set them.
                BarItem centred = it;
                if (!hasFlag(centred, BAR_ITEM_TEXT_LEFT)) centred.flags |= BAR_ITEM_TEXT_CENTRED;
                drawText(bar, centred, text, dx, textColour);
            }
            break;
        }
        case BAR_KIND_PROGRESS: {
            panel(win, r, true, 0);
            const int percent = std::clamp(it.value.i, 0, 100);
            // The fill runs inside the 2-pixel border: an item 104 wide has 100 pixels inside, and
            // 40 percent fills the first 40 of them. At 0 nothing is filled, while the text is
            // still drawn.
            const int inner = (r.right - r.left) - 4;
            RCT done{short(r.top + 2), short(r.left + 2), short(r.bottom - 2),
                     short(r.left + 2 + inner * percent / 100)};
            if (done.right > done.left) ctl_fillRect(win, done, kProgressFill, 0, false);
            num_snprintf(text, sizeof text, "%d %%", percent);
            BarItem centred = it;
            centred.flags |= BAR_ITEM_TEXT_CENTRED;
            centred.flags &= ~BAR_ITEM_TEXT_LEFT;
            drawText(bar, centred, text, 0, COLOR_WHITE);
            break;
        }
        default:  // combos and text edits are native controls
            break;
    }
    // What was painted.
    if (isValueKind(it) || it.kind == BAR_KIND_SWATCH || it.kind == BAR_KIND_PROGRESS ||
        it.kind == BAR_KIND_ICON)
        it.painted = it.value;
    else if (isButton(it))
        it.painted.i = pressed ? 1 : 0;
    else if (OwnerCombo* combo = comboOf(it))
        it.painted.i = ctl_getComboSelection(combo);
    // paint looks for BAR_ITEM_HIDDEN in these flags to tell whether the item was visible the last
    // time.
    it.paintedFlags = it.flags;
}

// Clears the place of a hidden item. A value field keeps its empty panel, while other kinds are
// covered with the button face colour.
void paintEmpty(ItemBar* bar, BarItem& it) {
    const RCT r{it.top, it.left, it.bottom, it.right};
    if (isValueKind(it))
        panel(bar->window, r, true, 0);
    else
        ctl_fillRect(bar->window, r, sys_systemColours().buttonFace, 0, false);
}

// Compares the item with the record drawItem left. Combos and edits never count as changed,
// because their native controls show their own content. For buttons only the pressed state is
// compared; other changes to a button have to go through markButton.
bool valueChanged(const BarItem& it) {
    switch (it.kind) {
        case BAR_KIND_TEXT:
            return std::strncmp(it.value.text, it.painted.text, sizeof it.value.text) != 0;
        case BAR_KIND_DECIMAL:
            return it.value.d != it.painted.d;
        case BAR_KIND_ICON_BUTTON:
        case BAR_KIND_TEXT_BUTTON:
            return (hasFlag(it, BAR_ITEM_PRESSED) ? 1 : 0) != it.painted.i;
        case BAR_KIND_COMBO:
        case BAR_KIND_EDIT:
            return false;
        default:
            return it.value.i != it.painted.i;
    }
}

// Mode 1 paints the panel and all visible items; other modes repaint only what changed. Items that
// are out are skipped in both. The window's drawing tools and font are put back at the end, and
// the clip is removed.
int paint(ItemBar* bar, int32_t mode) {
    if (bar->flags & BAR_F_HIDDEN) return 1;
    WINDOW win = bar->window;
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    XVT_FNTID savedFont = xvt_font_create_copy(xvt_dwin_get_font(win));
    xvt_dwin_set_clip(win, &bar->rect);
    if (mode == 1) {
        const bool progressFirst = bar->count > 0 && bar->items[0].kind == BAR_KIND_PROGRESS;
        panel(win, bar->rect, false, 0, progressFirst ? E_UPDATE : 0);
    }
    for (int32_t i = 0; i < bar->count; ++i) {
        BarItem& it = bar->items[i];
        if (hasFlag(it, BAR_ITEM_OUT)) continue;
        const bool hidden = hasFlag(it, BAR_ITEM_HIDDEN);
        if (mode == 1) {
            // The panel has just covered everything, so nothing remains of the earlier painting. A
            // hidden item records its flags, so that a later update neither clears it again nor
            // misses its return.
            it.paintedFlags = 0;
            if (hidden) {
                if (isValueKind(it)) paintEmpty(bar, it);
                it.paintedFlags = it.flags;
            } else {
                drawItem(bar, it);
            }
        } else if (hidden) {
            // Cleared once only: the flags recorded afterwards contain BAR_ITEM_HIDDEN, and the
            // next update passes over the item.
            if (!(it.paintedFlags & BAR_ITEM_HIDDEN)) {
                paintEmpty(bar, it);
                it.paintedFlags = it.flags;
            }
        } else if ((it.paintedFlags & BAR_ITEM_HIDDEN) || valueChanged(it)) {
            drawItem(bar, it);
        }
    }
    xvt_dwin_set_clip(win, nullptr);
    if (savedFont) {
        xvt_dwin_set_font(win, savedFont);
        xvt_font_destroy(savedFont);
    }
    xvt_dwin_set_draw_ctools(win, &saved);
    return 0;
}

// A bar without a neighbour on one side is an end of the list, so the module's first or last
// pointer is changed in place of the neighbour's link.
void unlinkBar(ItemBar* bar) {
    BarModule& m = bar_module();
    (bar->previous ? bar->previous->next : m.first) = bar->next;
    (bar->next ? bar->next->previous : m.last) = bar->previous;
    bar->previous = bar->next = nullptr;
}

XVT_FNTID makeFont(const char* family, long points, unsigned long style) {
    XVT_FNTID f = xvt_font_create();
    if (!f) return nullptr;
    xvt_font_set_family(f, family);
    xvt_font_set_size(f, points);
    xvt_font_set_style(f, style);
    return f;
}

// The status fonts' family: 7 points on narrow screens, else 8.
long statusPoints() {
    return screenWidth() < 799 ? 7 : 8;
}

}  // namespace

BarModule& bar_module() {
    static BarModule module{};
    return module;
}

// Returns -1 when the picture could not be loaded, but the fonts and the tip state are set up all
// the same. A font height of -12 pixels becomes 12 * 3 / 4 = 9 points.
int bar_initModule(int32_t pictureId, int32_t) {
    BarModule& m = bar_module();
    m.icons = ctl_newIconSheet(pictureId, kIconSize, kIconSize);
    m.boldFont = makeFont("courier", statusPoints(), XVT_FS_BOLD);
    // The item texts' font by its character height in pixels, in points at 96 per inch.
    m.itemFont = makeFont("MS Sans Serif", -ctl_fontHeight(screenWidth()) * 3 / 4, XVT_FS_NONE);
    BarTips& t = m.tips;
    t = BarTips{};
    t.font = makeFont("courier", statusPoints(), XVT_FS_NONE);
    // -1 stands for no item, since 0 is a valid item id.
    t.item = t.shown = -1;
    return m.icons && m.icons->picture ? 0 : -1;
}

int bar_cleanupModule() {
    BarModule& m = bar_module();
    // The tip is hidden first, while its font, timer and window still exist.
    bar_tipHide();
    BarTips& t = m.tips;
    if (t.timer) xvt_timer_destroy(t.timer);
    if (t.timerWindow) xvt_vobj_destroy(t.timerWindow);
    if (t.trapped) xvt_win_release_pointer();
    if (t.font) xvt_font_destroy(t.font);
    t = BarTips{};
    ctl_freeIconSheet(m.icons);
    m.icons = nullptr;
    if (m.boldFont) xvt_font_destroy(m.boldFont);
    if (m.itemFont) xvt_font_destroy(m.itemFont);
    m.boldFont = m.itemFont = nullptr;
    return 0;
}

// The new items get their index as id and are otherwise zero for the caller to fill in. The bar is
// linked in only after all allocations have succeeded, so a failure leaves the module's list
// unchanged. Free the bar with bar_free.
ItemBar* bar_new(WINDOW window, int32_t count, int32_t flags, BarCallback callback) {
    if (count < 0) return nullptr;
    auto* bar = static_cast<ItemBar*>(std::calloc(1, sizeof(ItemBar)));
    if (!bar) return nullptr;
    // Room for at least one item, because calloc may return null for a size of 0 and that would be
    // taken for a lack of memory.
    bar->items = static_cast<BarItem*>(std::calloc(size_t(std::max(count, 1)), sizeof(BarItem)));
    bar->font = makeFont("courier", statusPoints(), XVT_FS_NONE);
    if (!bar->items || !bar->font) {
        std::free(bar->items);
        if (bar->font) xvt_font_destroy(bar->font);
        std::free(bar);
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i)
        bar->items[i].id = i;
    bar->window = window;
    bar->callback = callback;
    bar->flags = flags | BAR_F_FIRST_GAP;
    bar->count = count;
    // mark is the index at which bar_addItem inserts, so additions go to the end unless it is
    // moved.
    bar->mark = count;
    bar->active = -1;
    BarModule& m = bar_module();
    bar->previous = m.last;
    (m.last ? m.last->next : m.first) = bar;
    m.last = bar;
    return bar;
}

int bar_free(ItemBar* bar) {
    if (!bar) return 0;
    BarTips& t = bar_module().tips;
    // The shared tip state must let go of this bar before its memory is released.
    if (t.savedWindow == bar->window) bar_tipHide();
    if (t.bar == bar) t.bar = nullptr;
    if (xvt_vobj_is_valid(bar->window)) {
        BusBarRecord rec{};
        rec.header.tag = BUSREC_BAR;
        rec.header.size = sizeof rec;
        rec.header.document = reinterpret_cast<Document*>(xvt_vobj_get_data(bar->window));
        rec.bar = bar;
        // Sent while the bar is still linked and its items are intact, so that receivers can still
        // read them. A window that is no longer valid is not announced.
        message_send(MSG_BAR_DESTROY, reinterpret_cast<intptr_t>(&rec), 0);
    }
    unlinkBar(bar);
    for (int32_t i = 0; i < bar->count; ++i) {
        if (OwnerCombo* combo = comboOf(bar->items[i])) ctl_freeOwnerCombo(combo);
        if (TXEDIT tx = editOf(bar->items[i])) xvt_tx_destroy(tx);
    }
    if (bar->font) xvt_font_destroy(bar->font);
    std::free(bar->items);
    std::free(bar);
    return 0;
}

// Mode 0 only lays out and reports the result to the callback under item id -1; painting takes a
// further call with another mode. Change of hidden or removed items needs mode 0 first, since the
// places are not recomputed by painting.
int bar_draw(ItemBar* bar, int32_t mode) {
    if (!bar || !xvt_vobj_is_valid(bar->window)) return 0;
    if (mode != 0) return paint(bar, mode);
    const int result = layout(bar);
    if (bar->callback) bar->callback(bar, -1, BAR_EV_LAYOUT, result, 0);
    return result;
}

// Only compares addresses along the list and never reads through the argument, so it may be asked
// about a bar that has been freed.
int16_t bar_isAlive(const ItemBar* bar) {
    for (const ItemBar* b = bar_module().first; b; b = b->next)
        if (b == bar) return 1;
    return 0;
}

// Copies the description into the bar at mark and returns the new id, or -1 on failure. With 5
// items and mark 2, items 2 to 4 move up by one and the new item stands at index 2 with id 5. The
// array may move, so pointers obtained from bar_item earlier must not be used afterwards.
int32_t bar_addItem(ItemBar* bar, const BarItem* description) {
    if (!bar || !description) return -1;
    auto* grown =
        static_cast<BarItem*>(std::realloc(bar->items, size_t(bar->count + 1) * sizeof(BarItem)));
    if (!grown) return -1;
    bar->items = grown;
    if (bar->mark < 0 || bar->mark > bar->count) bar->mark = bar->count;
    std::memmove(&grown[bar->mark + 1], &grown[bar->mark],
                 size_t(bar->count - bar->mark) * sizeof(BarItem));
    BarItem& it = grown[bar->mark];
    it = *description;
    if (bar->flags & BAR_F_FIRST_GAP) {
        // The first item added replaces its own gap with this one; the flag is then spent.
        it.gap = kFirstGap;
        bar->flags &= ~BAR_F_FIRST_GAP;
    }
    it.id = bar->count;
    // active is an index, not an id, so it has to move along with the item it refers to.
    if (bar->active >= bar->mark) ++bar->active;
    ++bar->count;
    ++bar->mark;
    return it.id;
}

// Ids equal indices until an insertion shifts items, so the index equal to id is tried first, then
// the items above it, then those below. An id beyond the end starts at the last item and is found
// on the way down. -1 finds nothing, as it means all items elsewhere.
int32_t bar_findItem(const ItemBar* bar, int32_t id) {
    if (!bar || id == -1) return -1;
    const int32_t start = std::clamp(id, 0, std::max(0, bar->count - 1));
    if (id >= 0 && id < bar->count && bar->items[id].id == id) return id;
    for (int32_t i = start + 1; i < bar->count; ++i)
        if (bar->items[i].id == id) return i;
    for (int32_t i = std::min(start, bar->count - 1); i >= 0; --i)
        if (bar->items[i].id == id) return i;
    return -1;
}

BarItem* bar_item(ItemBar* bar, int32_t id) {
    int32_t index = bar_findItem(bar, id);
    return index >= 0 ? &bar->items[index] : nullptr;
}

// Only fills in the description; the combo belongs to the bar, and is freed with it, once the
// description has been passed to bar_addItem. When creation fails, control is null and the layout
// gives the item no width.
OwnerCombo* bar_createCombo(ItemBar* bar, BarItem* description, int32_t width, int32_t listHeight,
                            uint32_t itemFlags, uint32_t style) {
    if (!bar || !description) return nullptr;
    description->kind = BAR_KIND_COMBO;
    description->flags = itemFlags;
    OwnerCombo* combo = ctl_newOwnerCombo(bar->window, 0, kOutShift, width, listHeight, style);
    if (combo) combo->callback = bar_comboChanged;
    description->control = combo;
    return combo;
}

// As with the combo, bar_addItem must follow to hand the control over to the bar. The width is in
// characters, which itemWidth turns into pixels.
TXEDIT bar_createEdit(ItemBar* bar, BarItem* description, int32_t widthChars, uint32_t flags) {
    if (!bar || !description) return nullptr;
    description->kind = BAR_KIND_EDIT;
    description->flags = flags;
    description->width = widthChars;
    RCT away{kOutShift, 0, kOutShift + 20, 100};
    TXEDIT tx = xvt_tx_create(bar->window, &away, bar->font, 127);
    description->control = tx;
    return tx;
}

// Returns whether the item was enabled before; with id -1 it is the state of the last item that is
// not hidden. Hidden items are left unchanged. Native controls are switched at once, while buttons
// are marked for the next update paint.
int16_t bar_setEnabled(ItemBar* bar, int32_t id, int16_t enabled) {
    int16_t previous = 0;
    forItems(bar, id, [&](BarItem& it) {
        if (hasFlag(it, BAR_ITEM_HIDDEN)) return;
        previous = hasFlag(it, BAR_ITEM_DISABLED) ? 0 : 1;
        setFlag(it, BAR_ITEM_DISABLED, !enabled);
        if (OwnerCombo* combo = comboOf(it)) ctl_enableOwnerCombo(combo, enabled ? 1 : 0);
        if (TXEDIT tx = editOf(it)) {
            xvt_tx_set_colors(tx, enabled ? COLOR_BLACK : COLOR_LTGRAY, COLOR_WHITE);
            xvt_tx_set_readonly(tx, !enabled);
        }
        markButton(it);
    });
    return previous;
}

namespace {

// Hidden items keep their place, removed ones take none; a combo's window goes with either.
int16_t setHiddenFlag(ItemBar* bar, int32_t id, uint32_t flag, int16_t on) {
    // With id -1 the state of the last item is returned.
    int16_t previous = 0;
    forItems(bar, id, [&](BarItem& it) {
        previous = hasFlag(it, flag) ? 1 : 0;
        setFlag(it, flag, on != 0);
        if (OwnerCombo* combo = comboOf(it)) ctl_hideOwnerCombo(combo, on);
    });
    return previous;
}

}  // namespace

int16_t bar_setHidden(ItemBar* bar, int32_t id, int16_t hidden) {
    return setHiddenFlag(bar, id, BAR_ITEM_HIDDEN, hidden);
}

int16_t bar_setHidden2(ItemBar* bar, int32_t id, int16_t removed) {
    return setHiddenFlag(bar, id, BAR_ITEM_REMOVED, removed);
}

// The argument is the reverse of the flag: 0 sets BAR_ITEM_BLANK, which leaves a value field's
// panel without text, and the result is 1 when the item was not blank before.
int16_t bar_setFlag20000(ItemBar* bar, int32_t id, int16_t shown) {
    int16_t previous = 0;
    forItems(bar, id, [&](BarItem& it) {
        previous = hasFlag(it, BAR_ITEM_BLANK) ? 0 : 1;
        setFlag(it, BAR_ITEM_BLANK, shown == 0);
        markButton(it);
    });
    return previous;
}

// No marking is needed here, since the update paint itself compares the pressed state with the
// painted one.
BarItem* bar_setPressed(ItemBar* bar, int32_t id, int16_t pressed) {
    BarItem* it = bar_item(bar, id);
    if (it) setFlag(*it, BAR_ITEM_PRESSED, pressed != 0);
    return it;
}

uint32_t bar_getItemFlags(ItemBar* bar, int32_t id) {
    BarItem* it = bar_item(bar, id);
    return it ? it->flags : 0;
}

// Replaces the whole word, including the BAR_ITEM_OUT that the layout keeps there. To change a
// single flag, start from bar_getItemFlags.
void bar_setItemFlags(ItemBar* bar, int32_t id, uint32_t flags) {
    if (BarItem* it = bar_item(bar, id)) it->flags = flags;
}

void bar_setItemValue(ItemBar* bar, int32_t id, int32_t value) {
    if (BarItem* it = bar_item(bar, id)) it->value.i = value;
}
void bar_setItemValue2(ItemBar* bar, int32_t id, int32_t value) {
    bar_setItemValue(bar, id, value);
}
void bar_setItemValue3(ItemBar* bar, int32_t id, int32_t value) {
    bar_setItemValue(bar, id, value);
}
void bar_setItemValue4(ItemBar* bar, int32_t id, int32_t value) {
    bar_setItemValue(bar, id, value);
}

void bar_setItemValues(ItemBar* bar, int32_t id, int32_t value, int32_t second) {
    if (BarItem* it = bar_item(bar, id)) {
        it->value.pair.first = value;
        it->value.pair.second = second;
    }
}

void bar_setItemText(ItemBar* bar, int32_t id, const char* text) {
    if (BarItem* it = bar_item(bar, id))
        text_copy(it->value.text, sizeof it->value.text, text ? text : "");
}

namespace {

void setEditText(ItemBar* bar, int32_t id, const char* text) {
    BarItem* it = bar_item(bar, id);
    TXEDIT tx = it ? editOf(*it) : nullptr;
    if (!tx) return;
    // active is compared by position, since it holds an index. Only the active edit has its
    // selection carried over the change of text.
    const bool active = bar->active >= 0 && &bar->items[bar->active] == it;
    int first = 0, last = 0;
    if (active) xvt_tx_get_sel(tx, &first, &last);
    xvt_tx_set_text(tx, text);
    if (active) xvt_tx_set_sel(tx, first, last);
}

// The first line of an edit item with "," read as ".".
std::string editText(ItemBar* bar, int32_t id) {
    // An id that is unknown or belongs to another kind of item gives an empty string.
    BarItem* it = bar_item(bar, id);
    TXEDIT tx = it ? editOf(*it) : nullptr;
    if (!tx) return {};
    char line[128];
    xvt_tx_get_first_line(tx, line, sizeof line);
    std::string s(line);
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

}  // namespace

void bar_setItemInt(ItemBar* bar, int32_t id, int32_t value) {
    char text[16];
    num_snprintf(text, sizeof text, "%d", value);
    setEditText(bar, id, text);
}

void bar_setItemDouble(ItemBar* bar, int32_t id, double value) {
    char text[64];
    num_snprintf(text, sizeof text, "%.3f", value);
    setEditText(bar, id, text);
}

int32_t bar_getItemInt(ItemBar* bar, int32_t id) {
    std::string s = editText(bar, id);
    return int32_t(num_strtol(s.c_str(), nullptr, 10));
}

// The replaced comma lets "12,5" be read as 12.5.
double bar_getItemDouble(ItemBar* bar, int32_t id) {
    std::string s = editText(bar, id);
    return num_strtod(s.c_str(), nullptr);
}

// Forces the buttons to be redrawn at the next update paint, all of them for id -1. Items of other
// kinds are not affected.
void bar_markChanged(ItemBar* bar, int32_t id) {
    forItems(bar, id, [](BarItem& it) { markButton(it); });
}
