/*
 * Draws rectangles, frames and bevelled panels into a toolkit window with its pen, brush and draw
 * mode. These tools belong to the window and outlast a call, so each coord_ function sets what it
 * needs before it draws. coord_drawRubberRect and coord_drawBoxAround leave their tools set, while
 * coord_drawRuler saves the window's tools first and puts them back at its end. Corners pass
 * through orderedRct on their way to the toolkit's rectangle calls, so a rectangle given with
 * swapped corners still has top above bottom.
 */
#include "core/ui/view_draw.h"

#include <utility>

#include "core/ui/ui_screen.h"

namespace {

// The toolkit's standard brush 1: the white background of drawing areas.
constexpr CBRUSH kStdBrush1{PAT_SOLID, COLOR_WHITE};

// Corners go in and out in the toolkit's order top, left, bottom, right: 10, 5, 2, 8 comes out as
// 2, 5, 10, 8.
RCT orderedRct(short top, short left, short bottom, short right) {
    if (bottom < top) std::swap(top, bottom);
    if (right < left) std::swap(left, right);
    return RCT{top, left, bottom, right};
}

RCT orderedRct(const Rect16& r) {
    return orderedRct(r.top, r.left, r.bottom, r.right);
}

void setPenColour(WINDOW win, COLOR colour) {
    CPEN pen{1, PAT_SOLID, L_SOLID, colour};
    xvt_dwin_set_cpen(win, &pen);
}

void moveTo(WINDOW win, int v, int h) {
    xvt_dwin_draw_set_pos(win, PNT{short(v), short(h)});
}

// Starts at the current position and leaves it at the end point, so successive calls draw a
// connected path after one moveTo.
void lineTo(WINDOW win, int v, int h) {
    xvt_dwin_draw_line(win, PNT{short(v), short(h)});
}

}  // namespace

void coord_drawRubberRect(WINDOW win, Rect16 rect) {
    xvt_dwin_set_std_cpen(win, TL_PEN_WHITE);
    CBRUSH hollow{PAT_HOLLOW, COLOR_WHITE};
    xvt_dwin_set_cbrush(win, &hollow);
    // XOR stays set after the return; whoever draws next has to choose a mode, as the two
    // functions below do.
    xvt_dwin_set_draw_mode(win, M_XOR);
    RCT r = orderedRct(rect);
    xvt_dwin_draw_rect(win, &r);
}

// Points v 10, h 20 and v 30, h 40 give the rectangle 9, 19, 31, 41. The sums are made in double,
// so -32768 - 1 is clamped rather than wrapped.
void coord_drawBoxAround(WINDOW win, Point16 topLeft, Point16 bottomRight, const CBRUSH* brush) {
    xvt_dwin_set_cbrush(win, brush ? brush : &kStdBrush1);
    xvt_dwin_set_std_cpen(win, TL_PEN_BLACK);
    xvt_dwin_set_draw_mode(win, M_COPY);
    // one pixel around the points, kept inside the 16-bit range at the clamped borders
    RCT r =
        orderedRct(coord_clampShort(topLeft.v - 1.0), coord_clampShort(topLeft.h - 1.0),
                   coord_clampShort(bottomRight.v + 1.0), coord_clampShort(bottomRight.h + 1.0));
    xvt_dwin_draw_rect(win, &r);
}

void coord_drawRuler(PanelRequest req) {
    WINDOW win = req.window;
    int top = req.rect.top, left = req.rect.left, bottom = req.rect.bottom, right = req.rect.right;
    if (req.eventType == E_UPDATE) {
        RCT area = orderedRct(req.rect);
        if (!xvt_dwin_is_update_needed(win, &area)) return;
    }
    const SystemColours& colours = sys_systemColours();
    // Saved behind the early return, which therefore has nothing to restore; a return added below
    // this point would leave the panel's tools in the window.
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    setPenColour(win, colours.buttonShadow);
    xvt_dwin_set_draw_mode(win, M_COPY);
    CBRUSH face{PAT_SOLID, colours.buttonFace};
    xvt_dwin_set_cbrush(win, &face);

    if (req.bevel3d) {
        if (req.style != 0) {
            // A black outline without its corner pixels; the bevel goes inside it.
            xvt_dwin_set_std_cpen(win, TL_PEN_BLACK);
            moveTo(win, bottom - 2, left);
            lineTo(win, top, left);
            moveTo(win, bottom - 2, right - 1);
            lineTo(win, top, right - 1);
            moveTo(win, bottom - 1, left + 1);
            lineTo(win, bottom - 1, right - 1);
            moveTo(win, top, left + 1);
            lineTo(win, top, right - 1);
            // What follows works inside the outline: 0, 0, 20, 50 becomes 1, 1, 19, 49.
            ++top, ++left, --bottom, --right;
        }

        setPenColour(win, colours.buttonShadow);
        if (req.style != 0 && req.pressed) {
            if (req.style == 2) {
                xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
                xvt_dwin_set_cbrush(win, &kStdBrush1);
                RCT r = orderedRct(short(top + 1), short(left + 1), short(bottom), short(right));
                xvt_dwin_draw_rect(win, &r);
            } else {
                moveTo(win, bottom, left);
                lineTo(win, top, left);
                lineTo(win, top, right);
            }
        } else {
            // The face gets a shadow border on four sides; the highlight lines drawn next cover
            // two of them, top and left for a raised panel, bottom and right for a pressed one.
            RCT r = orderedRct(short(top), short(left), short(bottom), short(right));
            xvt_dwin_draw_rect(win, &r);
        }

        setPenColour(win, colours.buttonHighlight);
        if (req.pressed) {
            moveTo(win, bottom - 1, left);
            if (req.style != 0) {
                setPenColour(win, colours.buttonShadow);
                lineTo(win, top, left);
                lineTo(win, top, right);
            } else {
                lineTo(win, bottom - 1, right - 1);
                lineTo(win, top, right - 1);
            }
            if (req.doubleBevel) {
                setPenColour(win, colours.buttonShadow);
                moveTo(win, bottom - 1, left + 1);
                lineTo(win, top + 1, left + 1);
                lineTo(win, top + 1, right - 1);
            }
        } else {
            moveTo(win, bottom - 1, left);
            lineTo(win, top, left);
            lineTo(win, top, right);
            if (req.doubleBevel) {
                setPenColour(win, colours.buttonShadow);
                moveTo(win, bottom - 2, left + 2);
                lineTo(win, bottom - 2, right - 2);
                lineTo(win, top + 2, right - 2);
            }
        }
    } else {
        // Without the bevel, style and pressed have no effect; doubleBevel just makes the
        // borderless face one pixel smaller on each side.
        if (req.doubleBevel) ++top, ++left, --bottom, --right;
        xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
        RCT r = orderedRct(short(top), short(left), short(bottom), short(right));
        xvt_dwin_draw_rect(win, &r);
    }
    xvt_dwin_set_draw_ctools(win, &saved);
}
