/*
 * Fills the status items of the document's bar and draws the rulers with their ticks, cursor marks
 * and margin markers. The status update first sets defaults from the selection, then lets a rubber
 * band or the current drag or tool replace the value pairs, and finally decides which items are
 * hidden. One scale, worked out by view_rulerScale, serves both rulers. Cursor marks and margin
 * lines are XOR drawings, so drawing one again at the same place removes it, and the document
 * remembers where the cursor marks stand.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/debug_trace.h"
#include "core/list.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "core/ui/view_draw.h"
#include "document/doc_view.h"
#include "document/document.h"
#include "exchange/colour.h"
#include "platform/text.h"
#include "shell/ui/app.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/view.h"

namespace {

// 180 / pi: an angle of 1 radian is shown as 57.3 degrees.
constexpr double kDegrees = 57.2957795131;
// 360 / pi, twice the factor above: an arc angle of pi / 2 is shown as 180.
constexpr double kArcAngleScale = 114.5915590262;

// Status items of the document's bar.
enum : int32_t {
    ITEM_KIND_ICON = 0,
    ITEM_DESCRIPTION = 1,
    ITEM_FIRST_LABEL = 2,
    ITEM_FIRST_X = 3,
    ITEM_FIRST_Y = 4,
    ITEM_SECOND_LABEL = 5,
    ITEM_SECOND_A = 6,
    ITEM_SECOND_B = 7,
    ITEM_CURSOR_X = 8,
    ITEM_CURSOR_Y = 9,
    ITEM_COLOUR = 10,
};

// Display states of the value pairs (the interaction states they stand for).
enum : int32_t {
    SHOW_MARGINS = 1,
    SHOW_ROTATE = 2,
    SHOW_SLANT = 3,
    SHOW_TEXT_ARC = 4,
    SHOW_MEASURE = 7,
    SHOW_MOVE = 10,
    SHOW_SCALE = 11,
    SHOW_PERSPECTIVE = 13,
    SHOW_NUDGE = 17,
};

// Tools that show their own values.
enum : int32_t { TOOL_SLANT = 42, TOOL_ROTATE = 43, TOOL_DISTORT = 44 };

struct UnitRow {
    // Tick distance in the document's unit, before it is scaled by powers of ten.
    double tickBase;
    // Labels are placed at multiples of this: whole millimetres and points, tenths of an inch.
    double labelStep;
};
constexpr UnitRow kUnits[3] = {{5.0, 1.0}, {0.5, 0.1}, {10.0, 1.0}};

// The rows follow the unit numbers: millimetres, inches, points. An unknown unit is treated as
// millimetres.
const UnitRow& unitRow(int32_t unit) {
    return kUnits[unit >= 0 && unit < 3 ? unit : 0];
}

// The application's own unit names win over the built-in ones when they are present.
const char* unitName(int32_t unit) {
    static const char* const kNames[3] = {" mm", "\"", " pt"};
    const AppGlobals* g = app_state().globals;
    const int32_t u = unit >= 0 && unit < 3 ? unit : 0;
    return g && g->unitKindNames[u] ? g->unitKindNames[u] : kNames[u];
}

bool usable(double v) {
    return std::isfinite(v) && v > 0;
}

// The icon of the single selected object.
int32_t kindIcon(Document* doc, DocObject* o, ItemBar* bar) {
    // The flag is cleared first because an earlier plug-in object may have left the item naming a
    // bitmap, while most cases below return a plain icon number.
    bar_setItemFlags(bar, ITEM_KIND_ICON,
                     bar_getItemFlags(bar, ITEM_KIND_ICON) & ~BAR_ITEM_NAMED_BITMAP);
    if (o->flags & OBJ_F_HOLDS_SHAPE_TEXT) return 18;
    if (o->flags & OBJ_F_HOLDS_PATH_TEXT) return 19;
    if (o->sphere) return 36;
    if (o->kind == OBJ_KIND_TEXT && o->kindData.text.runCount > 0) return 17;
    if (o->kind == OBJ_KIND_PLUGIN) {
        // The plug-in answers by filling rec.value. Without an owner or an answer it keeps the 0
        // from its initialisation, and icon 81 is used.
        BusPlugObjStatusRecord rec{};
        rec.header = BusRecordHeader{BUSREC_PLUGOBJ_STATUS, int32_t(sizeof rec), doc, o};
        // The owner is kept as its listener record; the bus addresses it by its node.
        if (o->kindData.plugin.owner)
            message_sendTo(list_nodeOf(o->kindData.plugin.owner), MSG_PLUGOBJ_STATUS,
                           reinterpret_cast<intptr_t>(&rec));
        if (rec.value == 0) return 81;
        // The plug-in names one of its bitmap resources by number.
        ViewModule& m = view_module();
        std::snprintf(m.plugIconName, sizeof m.plugIconName, "#%d", int(rec.value));
        bar_setItemFlags(bar, ITEM_KIND_ICON,
                         bar_getItemFlags(bar, ITEM_KIND_ICON) | BAR_ITEM_NAMED_BITMAP);
        // The item holds just a pointer, so the name has to live in the view module and not on the
        // stack. The -1 tells the caller that there is no icon number to set.
        if (BarItem* it = bar_item(bar, ITEM_KIND_ICON)) it->value.name = m.plugIconName;
        return -1;
    }
    return o->kind;
}

// The count put where the resource text has its "%d" or "%ld": the text is never a format.
void withCount(const char* resource, int32_t count, char* out, size_t size) {
    // The loop stops after one replacement: "%ld Punkte" with 12 becomes "12 Punkte". A text
    // without a mark is kept as it is.
    std::string text = resource;
    for (const char* mark : {"%ld", "%d"}) {
        const size_t at = text.find(mark);
        if (at == std::string::npos) continue;
        text.replace(at, std::strlen(mark), std::to_string(count));
        break;
    }
    text_copy(out, size, text);
}

void describe(Document* doc, DocObject* o, char* out, size_t size) {
    const AppGlobals* g = app_state().globals;
    char text[300] = "";
    switch (o->kind) {
        case OBJ_KIND_FRAME:
            break;
        case OBJ_KIND_SYMBOL:
            // The precisions limit this to 200 + 1 + 63 characters, which leaves room in the
            // buffer for the trace id.
            if (o->kindData.symbol.symbolFile[0])
                std::snprintf(text, sizeof text, "%.200s:%.63s", o->name,
                              o->kindData.symbol.symbolFile);
            else
                text_copy(text, sizeof text, o->name);
            break;
        case OBJ_KIND_POINTDATA:
            withCount(g ? g->texts.kindName[OBJ_KIND_POINTDATA] : "%ld Punkte", o->statPoints, text,
                      sizeof text);
            break;
        case OBJ_KIND_GROUP:
            withCount(g ? g->texts.kindName[OBJ_KIND_GROUP] : "%d Objekte",
                      o->kindData.group.memberCount, text, sizeof text);
            break;
        default:
            text_copy(text, sizeof text, o->name);
            break;
    }
    // With tracing on, the object's id is appended to whatever the kind produced, even to the
    // empty text of a frame.
    if (dbg_switches().traceOn) {
        char id[24];
        std::snprintf(id, sizeof id, " [%d]", int(o->id));
        text_copy(text + std::strlen(text), sizeof text - std::strlen(text), id);
    }
    (void)doc;
    text_copy(out, size, text);
}

// An item that the bar does not have is skipped.
void setDecimal(ItemBar* bar, int32_t id, double value) {
    if (BarItem* it = bar_item(bar, id)) it->value.d = value;
}

void show(ItemBar* bar, std::initializer_list<int32_t> ids, bool shown) {
    for (int32_t id : ids)
        bar_setHidden(bar, id, shown ? 0 : 1);
}

// The margin markers on the rulers and, with lines, the margin lines across the drawing area.
void drawMargins(Document* doc, bool lines);

}  // namespace

// Finds the tick step and the label divisor. The result is 0, or -1 with *out untouched when no
// usable scale exists.
int view_rulerScale(double pixelsPerMm, int32_t unit, double pageHeight, RulerScale* out) {
    if (!out || !usable(pixelsPerMm) || !std::isfinite(pageHeight)) return -1;
    const UnitRow& row = unitRow(unit);
    const double factor = ui_unitFactor(unit);
    // m moves by tens until the ticks are 5 to 50 pixels apart; the limits differ by a factor of
    // ten, so the second loop does not undo the first. At 0.378 pixels per millimetre, 5 mm are
    // 1.9 pixels, so m becomes 10 and ticks come every 50 mm, 18.9 pixels apart. At 37.8 pixels
    // per millimetre m becomes 0.1 and the step 0.5 mm.
    double m = 1.0;
    while (pixelsPerMm * m * row.tickBase / factor < 5)
        m *= 10;
    while (pixelsPerMm * m * row.tickBase / factor > 50)
        m /= 10;
    const double step = m * row.tickBase;
    // A scale at the ends of the double range leaves no step to walk by.
    if (!usable(step)) return -1;
    // From here on m is the label divisor, as the step is already fixed. It is at least 1 and
    // grows until the page height takes no more than 1000 label steps: at a normal zoom a 3000 mm
    // page gives 10, and the label at 200 mm reads 20.
    if (m < 1) m = 1;
    while (pageHeight * factor / row.labelStep / m > 1000)
        m *= 10;
    *out = RulerScale{step, m};
    return 0;
}

// Inches get one decimal to suit their label step of a tenth; other units are rounded to whole
// numbers.
void view_rulerLabel(char* out, size_t size, int32_t unit, double value, double divisor) {
    if (!out || size == 0) return;
    std::snprintf(out, size, unit == UNIT_INCH ? "%.1f" : "%.0f", value / divisor);
}

void view_updateStatusLine(Document* doc) {
    if (!doc || !(doc->viewFlags & VIEW_F_STATUS) || !doc->itemBar) return;
    // A hook takes over the whole line: nothing below runs, not even the redraw of the bar.
    if (doc->statusHook) {
        doc->statusHook(doc);
        return;
    }
    ItemBar* bar = doc->itemBar;
    ViewModule& m = view_module();
    const double f = ui_unitFactor(doc->unit);
    // The labels go back to their defaults on each call, because the states below replace them and
    // do not restore them.
    bar_setItemValue(bar, ITEM_FIRST_LABEL, 7);
    bar_setItemValue(bar, ITEM_SECOND_LABEL, 8);
    const bool none = doc->selectionCount == 0;
    show(bar, {ITEM_FIRST_X, ITEM_FIRST_Y, ITEM_SECOND_A, ITEM_SECOND_B}, !none);

    // Items that stay hidden after the value pairs are filled.
    bool hideFirst = none, hideB = none;
    bool showAll = false;
    // Object details need exactly one selected object; with several, o is null and the description
    // gives their number.
    DocObject* o = doc->selectionCount == 1 ? doc->selection : nullptr;
    // The active tool may override this for a single object, so that its values show even without
    // a drag.
    int32_t state = doc->dragOperation;
    char text[64] = "";
    if (o) {
        const int32_t icon = kindIcon(doc, o, bar);
        if (icon >= 0) bar_setItemValue(bar, ITEM_KIND_ICON, icon);
        bar_setHidden(bar, ITEM_KIND_ICON, 0);
        // An object holding shape or path text shows the colour of the object attached to it, when
        // there is one.
        DocObject* coloured =
            (o->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) && o->attached
                ? o->attached
                : o;
        bar_setItemValue(bar, ITEM_COLOUR, int32_t(coloured->colour & 0xFFFFFF));
        col_getName(coloured, m.colourName, int32_t(sizeof m.colourName));
        setDecimal(bar, ITEM_FIRST_X, o->posX * f);
        setDecimal(bar, ITEM_FIRST_Y, o->posY * f);
        setDecimal(bar, ITEM_SECOND_A, o->height * f);
        // widthFactor counts for every kind except text, where the next line puts the plain width
        // in its place.
        setDecimal(bar, ITEM_SECOND_B, o->width * o->widthFactor * f);
        if (o->kind == OBJ_KIND_TEXT) setDecimal(bar, ITEM_SECOND_B, o->width * f);
        describe(doc, o, text, sizeof text);
        switch (doc->tool) {
            case TOOL_SLANT:
                state = SHOW_SLANT;
                break;
            case TOOL_ROTATE:
                state = SHOW_ROTATE;
                break;
            case TOOL_DISTORT:
                if (doc->toolVariant == 2) state = SHOW_PERSPECTIVE;
                if (doc->toolVariant == 0 && o->kind == OBJ_KIND_TEXT) state = SHOW_TEXT_ARC;
                break;
            default:
                break;
        }
    } else {
        bar_setHidden(bar, ITEM_KIND_ICON, 1);
        const AppGlobals* g = app_state().globals;
        // Several objects give their count, an empty selection gives the page size with the height
        // first.
        if (doc->selectionCount)
            std::snprintf(text, sizeof text, "%d %s", int(doc->selectionCount),
                          g ? g->texts.objects : "Objekte");
        else
            std::snprintf(text, sizeof text, "%.3f x %.3f %s", doc->pageHeight * f,
                          doc->pageWidth * f, unitName(doc->unit));
    }
    // The description is cut to 19 bytes, whatever was written above.
    text[19] = '\0';
    bar_setItemText(bar, ITEM_DESCRIPTION, text);
    const bool swatch = o && !(o->restrictions & OBJ_NO_COLOUR);
    bar_setHidden(bar, ITEM_COLOUR, swatch ? 0 : 1);
    if (!swatch) m.colourName[0] = '\0';
    setDecimal(bar, ITEM_CURSOR_X, doc->cursorX * f);
    setDecimal(bar, ITEM_CURSOR_Y, doc->cursorY * f);

    // A rubber band takes precedence over the drag state. It shows the pressed corner and the
    // signed distance to the other one, so pulling left or down gives negative numbers. These
    // values appear even with nothing selected.
    if (doc->rubberBand) {
        setDecimal(bar, ITEM_FIRST_X, doc->pressX * f);
        setDecimal(bar, ITEM_FIRST_Y, doc->pressY * f);
        setDecimal(bar, ITEM_SECOND_B, (doc->bandX - doc->pressX) * f);
        setDecimal(bar, ITEM_SECOND_A, (doc->bandY - doc->pressY) * f);
        showAll = true;
    } else {
        const bool snap = doc->viewFlags & VIEW_F_SNAP;
        const double dx = doc->cursorX - doc->pressX, dy = doc->cursorY - doc->pressY;
        switch (state) {
            case SHOW_MARGINS:
                bar_setItemValue(bar, ITEM_FIRST_LABEL, 15);
                bar_setItemValue(bar, ITEM_SECOND_LABEL, 16);
                // The array holds the top, bottom, left and right margins in this order, so left
                // and right fill the first pair, top and bottom the second.
                setDecimal(bar, ITEM_FIRST_X, doc->margins[2] * f);
                setDecimal(bar, ITEM_FIRST_Y, doc->margins[3] * f);
                setDecimal(bar, ITEM_SECOND_A, doc->margins[0] * f);
                setDecimal(bar, ITEM_SECOND_B, doc->margins[1] * f);
                showAll = true;
                break;
            case SHOW_ROTATE:
                bar_setItemValue(bar, ITEM_SECOND_LABEL, 9);
                // An angle is not a length, so the unit factor is not applied. One number is
                // enough here, and the other item of the pair is hidden.
                if (o) setDecimal(bar, ITEM_SECOND_A, o->rotation);
                hideB = true;
                break;
            case SHOW_SLANT:
                bar_setItemValue(bar, ITEM_SECOND_LABEL, 10);
                // The slant is shown with the opposite sign of the stored one.
                if (o) setDecimal(bar, ITEM_SECOND_A, -o->slant);
                hideB = true;
                break;
            case SHOW_TEXT_ARC:
                if (!o) break;
                bar_setItemValue(bar, ITEM_FIRST_LABEL, 12);
                bar_setItemValue(bar, ITEM_SECOND_LABEL, 13);
                setDecimal(bar, ITEM_FIRST_X, o->kindData.text.arcCentreX * f);
                setDecimal(bar, ITEM_FIRST_Y, o->kindData.text.arcCentreY * f);
                setDecimal(bar, ITEM_SECOND_A, o->kindData.text.arcAngle * kArcAngleScale);
                setDecimal(bar, ITEM_SECOND_B, o->kindData.text.arcRadius * f);
                break;
            case SHOW_MEASURE:
                bar_setItemValue(bar, ITEM_FIRST_LABEL, 11);
                bar_setItemValue(bar, ITEM_SECOND_LABEL, 27);
                // These values are shown as stored, while SHOW_NUDGE multiplies the same array by
                // the unit factor.
                setDecimal(bar, ITEM_FIRST_X, doc->statusValues[0]);
                setDecimal(bar, ITEM_FIRST_Y, doc->statusValues[1]);
                setDecimal(bar, ITEM_SECOND_A, doc->statusValues[2]);
                setDecimal(bar, ITEM_SECOND_B, doc->statusValues[3]);
                showAll = true;
                break;
            case SHOW_MOVE: {
                if (!o) break;
                bar_setItemValue(bar, ITEM_SECOND_LABEL, 11);
                // posX and posY stand for the place before the move, so the new position adds the
                // cursor's travel since the press. With posX 20 mm, a press at 50 and the cursor
                // at 57.5 it is 27.5 mm before snapping.
                double x = o->posX + dx, y = o->posY + dy, ox = dx, oy = dy;
                if (snap) {
                    coord_snapToGrid(&x, doc->snapStepX, doc->gridOriginX);
                    coord_snapToGrid(&y, doc->snapStepY, doc->gridOriginY);
                    coord_snapToGrid(&ox, doc->snapStepX, doc->gridOriginX);
                    coord_snapToGrid(&oy, doc->snapStepY, doc->gridOriginY);
                }
                setDecimal(bar, ITEM_FIRST_X, x * f);
                setDecimal(bar, ITEM_FIRST_Y, y * f);
                setDecimal(bar, ITEM_SECOND_A, ox * f);
                setDecimal(bar, ITEM_SECOND_B, oy * f);
                break;
            }
            case SHOW_SCALE: {
                if (!o) break;
                bar_setItemValue(bar, ITEM_SECOND_LABEL, 11);
                // Corner and size come from the raw bounds. Snapping rounds the corner that is
                // shown, not the size.
                const Box& b = o->rawBounds;
                double left = b.left, bottom = b.bottom;
                if (snap) {
                    coord_snapToGrid(&left, doc->snapStepX, doc->gridOriginX);
                    coord_snapToGrid(&bottom, doc->snapStepY, doc->gridOriginY);
                }
                setDecimal(bar, ITEM_FIRST_X, left * f);
                setDecimal(bar, ITEM_FIRST_Y, bottom * f);
                setDecimal(bar, ITEM_SECOND_A, (b.top - b.bottom) * f);
                setDecimal(bar, ITEM_SECOND_B, (b.right - b.left) * f);
                break;
            }
            case SHOW_PERSPECTIVE:
                if (!o) break;
                bar_setItemValue(bar, ITEM_SECOND_LABEL, 14);
                // Both angles are converted to degrees and fill the second pair; the position pair
                // is hidden.
                setDecimal(bar, ITEM_SECOND_A, o->perspA * kDegrees);
                setDecimal(bar, ITEM_SECOND_B, o->perspB * kDegrees);
                hideFirst = true;
                break;
            case SHOW_NUDGE:
                bar_setItemValue(bar, ITEM_SECOND_LABEL, 11);
                setDecimal(bar, ITEM_FIRST_X, doc->statusValues[0] * f);
                setDecimal(bar, ITEM_FIRST_Y, doc->statusValues[1] * f);
                setDecimal(bar, ITEM_SECOND_A, doc->statusValues[2] * f);
                setDecimal(bar, ITEM_SECOND_B, doc->statusValues[3] * f);
                break;
            default:
                break;
        }
    }
    // showAll is for values that make sense without a selection. Otherwise an empty selection
    // hides both pairs, whatever the state has filled in.
    if (showAll) {
        show(bar, {ITEM_FIRST_X, ITEM_FIRST_Y, ITEM_SECOND_A, ITEM_SECOND_B}, true);
    } else {
        show(bar, {ITEM_FIRST_X, ITEM_FIRST_Y}, !hideFirst);
        show(bar, {ITEM_SECOND_A}, !none);
        show(bar, {ITEM_SECOND_B}, !hideB);
    }
    bar_draw(bar, 2);
}

void view_redrawStatusLine(Document* doc) {
    if (!doc || !(doc->viewFlags & VIEW_F_STATUS) || !doc->itemBar) return;
    bar_draw(doc->itemBar, 1);
    view_updateStatusLine(doc);
}

// Paints both rulers whole, whatever part needed the update. Font and tools are saved first and
// put back before the margin markers, which save the tools themselves. A clip set by the caller is
// lost.
void view_paintRulers(Document* doc) {
    if (!doc || !doc->window) return;
    WINDOW win = doc->window;
    DRAW_CTOOLS saved{};
    xvt_dwin_get_draw_ctools(win, &saved);
    XVT_FNTID savedFont = xvt_font_create_copy(xvt_dwin_get_font(win));
    if (XVT_FNTID small = app_state().fonts[APP_FONT_COURIER_7]) xvt_dwin_set_font(win, small);
    const SystemColours& colours = sys_systemColours();
    DRAW_CTOOLS t = saved;
    t.fore_color = colours.buttonText;
    t.back_color = colours.buttonFace;
    t.opaque_text = false;
    t.mode = M_COPY;
    t.pen = CPEN{1, PAT_SOLID, L_SOLID, colours.buttonText};
    xvt_dwin_set_draw_ctools(win, &t);

    const int32_t unit = doc->unit;
    const double factor = ui_unitFactor(unit);
    const UnitRow& row = unitRow(unit);
    RulerScale scale{};
    // Both rulers use the scale found for the horizontal direction, so they show the same
    // divisions. Without one, just the empty panels are drawn.
    const bool ticks = view_rulerScale(doc->pixelsPerMmX, unit, doc->pageHeight, &scale) == 0 &&
                       usable(doc->pixelsPerMmY);
    const Rect16 view = doc->viewRect;
    char label[40];

    // Horizontal ruler.
    const Rect16 hr = doc->hRulerRect;
    coord_drawRuler(PanelRequest{win, hr, 0, 0, 1, 0, 0});
    RCT clip = view_orderedRect(hr);
    xvt_dwin_set_clip(win, &clip);
    // A divisor other than 1 is announced in a small panel at the right end: with "x 10" there, a
    // label of 20 stands for 200.
    if (ticks && scale.divisor != 1) {
        std::snprintf(label, sizeof label, "x %.0f", scale.divisor);
        const int width = xvt_dwin_get_text_width(win, label, -1);
        const Rect16 box{int16_t(hr.top + 3), int16_t(hr.right - width - 15),
                         int16_t(hr.bottom - 3), int16_t(hr.right - 3)};
        coord_drawRuler(PanelRequest{win, box, 0, 1, 1, 0, 0});
        xvt_dwin_set_draw_ctools(win, &t);
        xvt_dwin_draw_text(win, box.left + 6, box.bottom - 2, label, -1);
    }
    const double s = scale.step;
    if (ticks) {
        const double visible = (view.right - view.left) / doc->pixelsPerMmX;
        // Ticks stop at the edge of the page or of the drawing area, whichever comes first. The
        // limit is in the document's unit, like the tick values.
        const double limit = std::min(doc->originX + visible, doc->pageWidth) * factor;
        // Starts at the last multiple of the step at or before the origin, but not below zero. An
        // origin of 12 mm and a step of 5 give 10, so k starts at 2; that tick lies left of the
        // ruler and is cut off by the clip.
        double first = std::floor(doc->originX * factor / s) * s;
        if (first < 0) first = 0;
        int lastLabel = -32768;
        // Counting in whole steps keeps rounding errors from adding up. It also ties the long
        // ticks to even multiples, so the same values stay long while the view scrolls: a step of
        // 5 gives long ticks at 10 and 20 and a short one at 15.
        for (auto k = int64_t(std::llround(first / s));; ++k) {
            const double value = double(k) * s;
            // The small allowance keeps a tick that falls on the limit from being lost to
            // rounding.
            if (value > limit + s * 1e-9) break;
            const double h = view.left + (value / factor - doc->originX) * doc->pixelsPerMmX;
            if (h > view.right) break;
            const bool isLong = k % 2 == 0;
            const auto x = int16_t(std::lround(h));
            xvt_dwin_draw_set_pos(win, PNT{int16_t(hr.bottom - 3), x});
            xvt_dwin_draw_line(win, PNT{int16_t(hr.bottom - 3 - (isLong ? 4 : 2)), x});
            // Labels belong to multiples of the label step: with a step of 0.05 mm, 2.0 leaves no
            // rest, but 2.1 leaves 0.1 and gets no label. The allowance keeps a value just under a
            // multiple from leaving almost a full label step. Labels must also be more than 20
            // pixels apart.
            const double rest = std::fmod(value + s * 1e-9, row.labelStep);
            if (isLong && rest < s && x > lastLabel + 20) {
                view_rulerLabel(label, sizeof label, unit, value, scale.divisor);
                const int width = xvt_dwin_get_text_width(win, label, -1);
                xvt_dwin_draw_text(win, x - width / 2, hr.bottom - 7, label, -1);
                lastLabel = x;
            }
        }
    }

    // Vertical ruler, from the bottom edge up.
    const Rect16 vr = doc->vRulerRect;
    // The horizontal ruler's clip has to go before a panel is drawn outside it.
    xvt_dwin_set_clip(win, nullptr);
    coord_drawRuler(PanelRequest{win, vr, 0, 0, 1, 0, 0});
    clip = view_orderedRect(vr);
    xvt_dwin_set_clip(win, &clip);
    xvt_dwin_set_draw_ctools(win, &t);
    if (ticks) {
        const double visible = (view.bottom - view.top) / doc->pixelsPerMmY;
        const double limit = std::min(doc->originY + visible, doc->pageHeight) * factor;
        double first = std::floor(doc->originY * factor / s) * s;
        if (first < 0) first = 0;
        // Window positions fall as the values rise, so the distance test runs the other way and
        // starts from the largest 16-bit value.
        int lastLabel = 32767;
        for (auto k = int64_t(std::llround(first / s));; ++k) {
            const double value = double(k) * s;
            if (value > limit + s * 1e-9) break;
            const double v = view.bottom - (value / factor - doc->originY) * doc->pixelsPerMmY;
            if (v < view.top) break;
            const bool isLong = k % 2 == 0;
            const auto y = int16_t(std::lround(v));
            xvt_dwin_draw_set_pos(win, PNT{y, int16_t(vr.right - 3)});
            xvt_dwin_draw_line(win, PNT{y, int16_t(vr.right - 3 - (isLong ? 4 : 2))});
            const double rest = std::fmod(value + s * 1e-9, row.labelStep);
            if (isLong && rest < s && y < lastLabel - 20) {
                view_rulerLabel(label, sizeof label, unit, value, scale.divisor);
                xvt_dwin_draw_text(win, vr.left + 3, y - 1, label, -1);
                lastLabel = y;
            }
        }
    }
    xvt_dwin_set_clip(win, nullptr);

    // The fresh panels have covered the old cursor marks. Clearing the flag keeps
    // view_drawCursorMarks from erasing marks that are gone, which under XOR would draw them
    // instead.
    doc->cursorMarks = 0;
    view_drawCursorMarks(doc, 0);
    xvt_dwin_set_draw_ctools(win, &saved);
    if (savedFont) {
        xvt_dwin_set_font(win, savedFont);
        xvt_font_destroy(savedFont);
    }
    // Only the markers: the margin lines across the drawing area are the drawing area's.
    if (doc->viewFlags & (VIEW_F_MARGINS | VIEW_F_RULERS)) drawMargins(doc, false);
}

// Erases the marks at markPoint, where they were last drawn, and unless eraseOnly is set draws
// them at the cursor. Erasing at cursorPoint would leave the old marks behind, because the cursor
// has usually moved by then. The window's tools are restored, but it is left without a clip.
void view_drawCursorMarks(Document* doc, int16_t eraseOnly) {
    if (!doc || !doc->window || !(doc->viewFlags & VIEW_F_RULERS)) return;
    WINDOW win = doc->window;
    DRAW_CTOOLS saved{};
    xvt_dwin_get_draw_ctools(win, &saved);
    xvt_dwin_set_std_cpen(win, TL_PEN_WHITE);
    xvt_dwin_set_draw_mode(win, M_XOR);
    const Rect16 vr = doc->vRulerRect, hr = doc->hRulerRect;
    auto marks = [&](Point16 p) {
        RCT clip = view_orderedRect(vr);
        xvt_dwin_set_clip(win, &clip);
        xvt_dwin_draw_set_pos(win, PNT{p.v, int16_t(vr.left + 2)});
        xvt_dwin_draw_line(win, PNT{p.v, int16_t(vr.left + 12)});
        clip = view_orderedRect(hr);
        xvt_dwin_set_clip(win, &clip);
        xvt_dwin_draw_set_pos(win, PNT{int16_t(hr.top + 2), p.h});
        xvt_dwin_draw_line(win, PNT{int16_t(hr.top + 10), p.h});
    };
    if (doc->cursorMarks) marks(doc->markPoint);
    doc->cursorMarks = 0;
    if (!eraseOnly) {
        doc->markPoint = doc->cursorPoint;
        marks(doc->markPoint);
        doc->cursorMarks = 1;
    }
    xvt_dwin_set_clip(win, nullptr);
    xvt_dwin_set_draw_ctools(win, &saved);
}

// Draws the margin lines as well as the markers. The lines are XOR, so a second call over an
// unchanged view takes them away again.
void view_drawRulers(Document* doc) {
    drawMargins(doc, true);
}

namespace {

void drawMargins(Document* doc, bool lines) {
    if (!doc || !doc->window) return;
    // The node editor's reference points stand in for the margins while it runs; it draws them.
    if (doc->mode & DOC_MODE_NODE_EDIT) return;
    WINDOW win = doc->window;
    Box visible{};
    coord_windowToBox(&visible, doc, &doc->viewRect);
    struct Mark {
        // True when the position is a height: the line then runs horizontally and the marker sits
        // in the vertical ruler.
        bool vertical;
        double at;
        int32_t marker;
    };
    // Top and right margins are measured from the far edges of the page: a page 297 mm high with
    // margins[0] at 10 has that line at 287.
    const Mark marks[4] = {{true, doc->pageHeight - doc->margins[0], 4},
                           {true, doc->margins[1], 5},
                           {false, doc->margins[2], 2},
                           {false, doc->pageWidth - doc->margins[3], 1}};
    DRAW_CTOOLS saved{};
    xvt_dwin_get_draw_ctools(win, &saved);
    const Rect16 view = doc->viewRect;
    // The lines are XOR: during a repaint of a part they stay inside that part.
    RCT callerClip{};
    const bool clipped = xvt_dwin_get_clip(win, &callerClip);
    RCT lineClip = view_orderedRect(view);
    if (clipped) {
        lineClip.top = std::max(lineClip.top, callerClip.top);
        lineClip.left = std::max(lineClip.left, callerClip.left);
        lineClip.bottom = std::min(lineClip.bottom, callerClip.bottom);
        lineClip.right = std::min(lineClip.right, callerClip.right);
    }
    for (const Mark& mk : marks) {
        const double lo = mk.vertical ? std::min(visible.bottom, visible.top)
                                      : std::min(visible.left, visible.right);
        const double hi = mk.vertical ? std::max(visible.bottom, visible.top)
                                      : std::max(visible.left, visible.right);
        // A margin outside the visible part of the world gets neither line nor marker.
        if (mk.at < lo || mk.at > hi) continue;
        const Point16 p = coord_worldToWindow(
            doc, mk.vertical ? WorldPoint{mk.at, visible.left} : WorldPoint{visible.bottom, mk.at});
        // The drawing area and the caller's clip may not overlap, which leaves an inverted
        // rectangle here that is no use as a clip.
        const bool lineVisible = lineClip.bottom > lineClip.top && lineClip.right > lineClip.left;
        if (lines && (doc->viewFlags & VIEW_F_MARGINS) && lineVisible) {
            xvt_dwin_set_clip(win, &lineClip);
            xvt_dwin_set_std_cpen(win, TL_PEN_WHITE);
            xvt_dwin_set_draw_mode(win, M_XOR);
            if (mk.vertical) {
                xvt_dwin_draw_set_pos(win, PNT{p.v, view.left});
                xvt_dwin_draw_line(win, PNT{p.v, view.right});
            } else {
                xvt_dwin_draw_set_pos(win, PNT{view.top, p.h});
                xvt_dwin_draw_line(win, PNT{view.bottom, p.h});
            }
            xvt_dwin_set_clip(win, nullptr);
        }
        if (doc->viewFlags & VIEW_F_RULERS) {
            const Point16 at = mk.vertical ? Point16{p.v, int16_t(doc->vRulerRect.right - 6)}
                                           : Point16{int16_t(doc->hRulerRect.bottom - 6), p.h};
            view_drawRulerMarker(doc, at, mk.marker);
        }
    }
    xvt_dwin_set_draw_ctools(win, &saved);
    // Drawing the lines and markers clears the clip on the way, so the caller's has to be put back
    // at the end.
    xvt_dwin_set_clip(win, clipped ? &callerClip : nullptr);
}

}  // namespace

// The marker number selects shape and ruler: 0 to 2 belong to the horizontal ruler, 3 to 5 to the
// vertical one. Other numbers are not allowed, because the number indexes kShapes. Pen, brush and
// draw mode stay changed and the clip is cleared, so the caller has to save and restore them.
void view_drawRulerMarker(Document* doc, Point16 at, int32_t marker) {
    if (!doc || !doc->window || !(doc->viewFlags & VIEW_F_MARGINS)) return;
    WINDOW win = doc->window;
    const bool vertical = marker >= 3 && marker <= 5;
    const RCT clip = view_orderedRect(vertical ? doc->vRulerRect : doc->hRulerRect);
    xvt_dwin_set_clip(win, &clip);
    xvt_dwin_set_std_cpen(win, TL_PEN_BLACK);
    xvt_dwin_set_draw_mode(win, M_COPY);
    const CBRUSH black{PAT_SOLID, COLOR_BLACK};
    xvt_dwin_set_cbrush(win, &black);
    // These two are drawn as small circles, so their empty rows in kShapes are never read.
    if (marker == 0 || marker == 3) {
        const RCT r{int16_t(at.v - 3), int16_t(at.h - 3), int16_t(at.v + 3), int16_t(at.h + 3)};
        xvt_dwin_draw_oval(win, &r);
    } else {
        // A small triangle pointing into the page: right (2), left (1), down (4), up (5).
        static const PNT kShapes[6][3] = {
            {}, {{-4, 0}, {4, 0}, {0, -4}}, {{-4, 0}, {4, 0}, {0, 4}},
            {}, {{0, -4}, {0, 4}, {4, 0}},  {{0, -4}, {0, 4}, {-4, 0}}};
        PNT pts[3];
        // The offsets are given vertical first. Marker 4 at v 100 and h 20 gives the points (100,
        // 16), (100, 24) and (104, 20), a triangle pointing down.
        for (int i = 0; i < 3; ++i)
            pts[i] =
                PNT{int16_t(at.v + kShapes[marker][i].v), int16_t(at.h + kShapes[marker][i].h)};
        xvt_dwin_draw_polygon(win, pts, 3);
    }
    xvt_dwin_set_clip(win, nullptr);
}
