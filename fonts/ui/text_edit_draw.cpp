/*
 * Draws the text being edited straight into the document window: filled glyph outlines, erased or
 * inverted line strips, the caret and the highlight. Positions start as character boxes in
 * thousandths of the text frame's unit, pass through Frame into world coordinates and through
 * coord_worldToWindow into pixels. A change is shown by text_editErase while the old boxes still
 * stand and by text_editDrawChanged once the new ones are laid out. Caret and highlight are XOR,
 * so a second drawing removes them; the caret's flag and stored ends in the edit state keep its
 * pairs matched. The erased area is gathered in texted_module() for text_editInvalidateDrawn.
 */
#include "fonts/ui/text_edit_draw.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "document/doc_view.h"
#include "fonts/font_driver.h"
#include "fonts/text_edit.h"
#include "fonts/ui/text_edit_tools.h"
#include "fonts/ui/text_editor.h"
#include "platform/xvt/xvt.h"

namespace {

constexpr double kDegToRad = 0.017453292519;
// The caret's pen: width 1, XOR.
constexpr COLOR kCaretColour = 0xFF0000;
// Inverted on purpose: empty() reports it as no area, and min and max against the first point
// replace all four sides.
constexpr Rect16 kNoArea{32767, 32767, -32768, -32768};

TextEditState* stateOf(DocObject* obj) {
    return obj && obj->kind == OBJ_KIND_TEXT ? obj->kindData.text.editState : nullptr;
}

// The gate before the drawing helpers: once it holds, the edit state and the window are non-null,
// which redrawIn, drawChar and forEachLinePolygon rely on without testing.
bool editing(Document* doc, DocObject* obj) {
    const TextEditorModule& m = texted_module();
    return doc && obj && m.doc == doc && m.object == obj && stateOf(obj) && doc->window;
}

bool empty(Rect16 r) {
    return r.bottom < r.top || r.right < r.left;
}

Rect16 ordered(Rect16 r) {
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    if (r.right < r.left) std::swap(r.left, r.right);
    return r;
}

RCT toRct(Rect16 r) {
    return RCT{r.top, r.left, r.bottom, r.right};
}

// The text's frame in the world: rotation after the slant's shear, about the object's position.
struct Frame {
    double a, b, c, d;
    double x, y;
};

Frame frameOf(const DocObject* obj) {
    // The object's slant enters negated, opposite to a run's in slantOf: with rotation 0 and slant
    // 45, b is -1 and a point 10 above the position moves 10 towards smaller x.
    const double th = obj->rotation * kDegToRad, t = std::tan(-obj->slant * kDegToRad);
    return Frame{std::cos(th), std::cos(th) * t - std::sin(th),
                 std::sin(th), std::sin(th) * t + std::cos(th),
                 obj->posX,    obj->posY};
}

// A point of the text's frame in millimetres on the window.
PNT toWindow(const Document* doc, const Frame& f, double x, double y) {
    // WorldPoint takes y before x and PNT takes v before h; swapping either pair would transpose
    // the drawing.
    const double dx = x - f.x, dy = y - f.y;
    const Point16 p =
        coord_worldToWindow(doc, WorldPoint{f.y + f.c * dx + f.d * dy, f.x + f.a * dx + f.b * dy});
    return PNT{p.v, p.h};
}

Rect16 boundsOf(const PNT* p, int count) {
    Rect16 r = kNoArea;
    for (int i = 0; i < count; ++i) {
        r.top = std::min<int16_t>(r.top, p[i].v);
        r.left = std::min<int16_t>(r.left, p[i].h);
        r.bottom = std::max<int16_t>(r.bottom, p[i].v);
        r.right = std::max<int16_t>(r.right, p[i].h);
    }
    return r;
}

// A box of the text's frame (0.001 units) leaning by tan about the baseline, on the window.
void quadOf(const Document* doc, const Frame& f, double left, double bottom, double right,
            double top, double baseline, double tan, PNT out[4]) {
    // The lean is zero at the baseline and grows with height: baseline 0, top 700, bottom -200 and
    // tan 0.2 give hi 140 and lo -40. The corners go round the box in order, so the polygon does
    // not cross itself.
    const double lo = (bottom - baseline) * tan, hi = (top - baseline) * tan;
    out[0] = toWindow(doc, f, (left + lo) * 0.001, bottom * 0.001);
    out[1] = toWindow(doc, f, (right + lo) * 0.001, bottom * 0.001);
    out[2] = toWindow(doc, f, (right + hi) * 0.001, top * 0.001);
    out[3] = toWindow(doc, f, (left + hi) * 0.001, top * 0.001);
}

const TextRun& runOf(const DocObject* obj, int32_t run) {
    const TextPart& t = obj->kindData.text;
    // An index out of range takes the nearest run; runCount must be at least 1, or the clamp's
    // bounds are inverted.
    return t.runs[std::clamp(run, 0, t.runCount - 1)];
}

double slantOf(const TextRun& run) {
    return std::tan(run.slantAngle * kDegToRad);
}

// The window rectangle of a character's box, a pixel wider on each side.
Rect16 charRect(const Document* doc, const DocObject* obj, const Frame& f, const CharBox& box) {
    PNT q[4];
    quadOf(doc, f, box.left, box.bottom, box.right, box.top, box.baseline,
           slantOf(runOf(obj, box.run)), q);
    Rect16 r = boundsOf(q, 4);
    return Rect16{int16_t(r.top - 1), int16_t(r.left - 1), int16_t(r.bottom + 1),
                  int16_t(r.right + 1)};
}

// The view, within the window's clip when withClip.
Rect16 visibleArea(Document* doc, bool withClip) {
    Rect16 area = ordered(doc->viewRect);
    RCT clip{};
    if (withClip && xvt_dwin_get_clip(doc->window, &clip))
        area = coord_intersectRect(area, Rect16{clip.top, clip.left, clip.bottom, clip.right});
    return area;
}

// The window's clip box into saved (bottom < top when it has none), then the clip to area.
void clipTo(WINDOW win, Rect16 area, RCT* saved) {
    if (!xvt_dwin_get_clip(win, saved)) *saved = RCT{1, 0, 0, 0};
    const RCT r = toRct(area);
    xvt_dwin_set_clip(win, &r);
}

void restoreClip(WINDOW win, const RCT& saved) {
    xvt_dwin_set_clip(win, saved.bottom < saved.top ? nullptr : &saved);
}

// Drawing clipped to an area, or to the view, the window's clip and tools restored afterwards.
class ClipScope {
  public:
    // The tools are read before the caller sets a pen, brush or mode, so the scope has to be
    // declared first in a drawing function.
    ClipScope(WINDOW win, Rect16 area) : win_(win) {
        xvt_dwin_get_draw_ctools(win, &tools_);
        clipTo(win, area, &saved_);
    }
    explicit ClipScope(Document* doc) : win_(doc->window) {
        xvt_dwin_get_draw_ctools(win_, &tools_);
        text_editClipToView(doc, &saved_);
    }
    ~ClipScope() {
        xvt_dwin_set_draw_ctools(win_, &tools_);
        restoreClip(win_, saved_);
    }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

  private:
    WINDOW win_;
    RCT saved_{};
    DRAW_CTOOLS tools_{};
};

// Needs a valid index and an object that passed editing(). Returns 0 when the font or glyph is
// missing, and 1 for a glyph with nothing to fill, such as a blank.
int drawChar(Document* doc, DocObject* obj, const Frame& f, int32_t index) {
    TextEditState& s = *stateOf(obj);
    const CharBox& box = s.boxes[index];
    const TextRun& run = runOf(obj, box.run);
    FontHandle* font = text_editOpenFont(obj, run.fontName, run.fontDir);
    Glyph* glyph = font ? font_newGlyph(font, s.buffer + index) : nullptr;
    if (!glyph) return 0;
    const double units = glyph->metrics.units;
    std::vector<std::vector<PNT>> loops;
    GlyphPoint* chunk = nullptr;
    if (units > 0) {
        const double size = run.sizeFactor, tan = slantOf(run);
        for (int32_t got; (got = font_readGlyphPoints(glyph, &chunk)) > 0;)
            for (int32_t i = 0; i < got; ++i) {
                const GlyphPoint& p = chunk[i];
                // A code whose low four bits are 1 opens a new loop; the empty test gives the
                // first point a loop whatever its code, as back() needs one.
                if ((p.code & 0xF) == 1 || loops.empty()) loops.emplace_back();
                const double y = p.y * size / units;
                // With size 10, units 1000, width factor 1, tan 0.2 and penX 3000, the point (500,
                // 700) has y 7 and x 5 + 1.4 + 3 = 9.4. shiftY is added after the lean, so raising
                // a run does not push it sideways.
                const double x = p.x * size / units * run.widthFactor + y * tan + box.penX * 0.001;
                loops.back().push_back(toWindow(doc, f, x, y + box.baseline * 0.001 + run.shiftY));
            }
    }
    font_freeGlyph(glyph);
    // All loops as one polygon filled even-odd: each leaves from the first loop's start and comes
    // back to it, and the two crossings of every such bridge cancel.
    std::vector<PNT> polygon;
    for (const auto& loop : loops) {
        if (loop.size() < 3) continue;
        const bool firstLoop = polygon.empty();
        polygon.insert(polygon.end(), loop.begin(), loop.end());
        // Loops A0 A1 A2 and B0 B1 B2 become A0 A1 A2 A0 B0 B1 B2 B0 A0, where the bridge A0-B0 is
        // walked once each way.
        polygon.push_back(loop.front());
        if (!firstLoop) polygon.push_back(polygon.front());
    }
    if (polygon.size() < 3) return 1;
    WINDOW win = doc->window;
    // Without a pen the bridges between loops leave no lines.
    xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
    const CBRUSH brush{PAT_SOLID, COLOR(run.colour & 0xFFFFFF)};
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_set_draw_mode(win, M_COPY);
    xvt_dwin_draw_polygon(win, polygon.data(), int(polygon.size()));
    return 1;
}

int redrawIn(Document* doc, DocObject* obj, int32_t from, int32_t to, Rect16 area) {
    TextEditState& s = *stateOf(obj);
    if (from < 0) from = 0;
    if (to < 0 || to > s.length - 1) to = s.length - 1;
    if (empty(area)) return 1;
    const Frame f = frameOf(obj);
    ClipScope clip(doc->window, area);
    for (int32_t i = from; i <= to; ++i) {
        const char c = s.buffer[i];
        if (c == '\r' || c == '\n' || s.boxes[i].units <= 0) continue;
        // A character that touches the area is drawn whole and cut by the clip; one whose glyph is
        // missing does not stop the others.
        if (coord_rectsOverlap(charRect(doc, obj, f, s.boxes[i]), area)) drawChar(doc, obj, f, i);
    }
    return 1;
}

// The per-line polygons of text_editPaintBoxes, each with its window bounds.
template <class Paint>
void forEachLinePolygon(Document* doc, DocObject* obj, int32_t from, int32_t to, Paint paint) {
    TextEditState& s = *stateOf(obj);
    const TextPart& t = obj->kindData.text;
    if (from < 1) from = 0;
    if (to < 0 || to > s.length - 1) to = s.length - 1;
    // A range that begins on a line end starts with the next line, so no strip is painted for that
    // end alone.
    if (s.buffer[from] == '\r') ++from;
    const Frame f = frameOf(obj);
    // 1.2 pixels in thousandths of a millimetre: 4 pixels per millimetre give 300. Without a scale
    // the strips are not widened.
    const double widen = doc->pixelsPerMmX > 0 ? 1.2 / doc->pixelsPerMmX * 1000.0 : 0;
    int32_t start = 0;
    bool first = true;
    for (int32_t k = 0; k < t.lineCount && start <= to; ++k) {
        const TextLine& line = t.lineRecords[k];
        // end is the index of the line's end character: a first line of 3 characters has start 0
        // and end 3, and the next starts at 4.
        const int32_t end = start + line.charCount;
        if (end >= from) {
            const int32_t a = std::max(from, start), b = std::min(to, end);
            const CharBox& head = s.boxes[a];
            const TextRun& run = runOf(obj, head.run);
            double left = 0, right = 0;
            if (line.charCount == 0) {
                // An empty line gets a strip 0.8 of the run's size wide, so that it still shows:
                // size 5 gives 4000.
                left = head.penX;
                right = left + 0.8 * run.sizeFactor * 1000.0;
            } else {
                // A strip that starts or ends with the line reaches out to the line's ink; b ==
                // end means the line end is in range, so the last character is at end - 1.
                left = a == start ? std::min(line.inkLeft, head.left) : head.left;
                right = b == end ? std::max<double>(line.inkRight, s.boxes[end - 1].right)
                                 : s.boxes[b].right;
                right = std::max(right, left);
            }
            // A following line reaches up to the widened bottom of the line above, so that
            // the two never overlap (an inverted strip would be inverted twice).
            const double top =
                first || k == 0 ? line.inkTop : t.lineRecords[k - 1].inkBottom - 2 * widen;
            PNT q[4];
            // Adding widen to a top of inkBottom - 2 * widen lands on the bottom edge of the strip
            // above: with inkBottom -5000 and widen 300, both edges lie at -5300.
            quadOf(doc, f, left - widen, line.inkBottom - widen, right + widen, top + widen,
                   line.baseline, slantOf(run), q);
            paint(q, boundsOf(q, 4));
            first = false;
        }
        start = end + 1;
    }
}

void caretEnds(Document* doc, DocObject* obj) {
    TextEditState& s = *stateOf(obj);
    const TextRun& run = runOf(obj, s.runIndex);
    const double x = s.caretX + s.originX * 0.001, y = s.firstBaseline * 0.001 - s.caretY;
    const double size = run.sizeFactor, tan = slantOf(run);
    const Frame f = frameOf(obj);
    // The caret spans 0.3 of the size below the baseline to 1.2 above it: size 10 runs from -3 to
    // +12.
    const PNT lower = toWindow(doc, f, x - 0.3 * size * tan, y - 0.3 * size);
    const PNT upper = toWindow(doc, f, x + 1.2 * size * tan, y + 1.2 * size);
    s.caretEnds[0] = lower.h;
    s.caretEnds[1] = lower.v;
    s.caretEnds[2] = upper.h;
    s.caretEnds[3] = upper.v;
}

// A change to any line of a justified text may give it another widest line, over which all
// lines spread: the whole text is its damage.
bool wholeText(DocObject* obj) {
    return stateOf(obj)->alignment == 3;
}

}  // namespace

int text_editRedraw(Document* doc, DocObject* obj, int32_t from, int32_t to) {
    if (!editing(doc, obj)) return 0;
    return redrawIn(doc, obj, from, to, visibleArea(doc, true));
}

int text_editDrawChar(Document* doc, DocObject* obj, int32_t index) {
    TextEditState* s = stateOf(obj);
    if (!editing(doc, obj) || index < 0 || index >= s->length) return 0;
    return drawChar(doc, obj, frameOf(obj), index);
}

void text_editPaintBoxes(Document* doc, DocObject* obj, int32_t from, int32_t to, int invert) {
    if (!editing(doc, obj)) return;
    WINDOW win = doc->window;
    ClipScope clip(doc);
    xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
    const CBRUSH white{PAT_SOLID, COLOR_WHITE};
    xvt_dwin_set_cbrush(win, &white);
    // XOR with white inverts, so painting the same range again restores it; copy mode lays plain
    // white.
    xvt_dwin_set_draw_mode(win, invert ? M_XOR : M_COPY);
    Rect16& erased = texted_module().erased;
    forEachLinePolygon(doc, obj, from, to, [&](const PNT* q, Rect16 bounds) {
        xvt_dwin_draw_polygon(win, q, 4);
        // Erased strips add up over calls, so that text_editInvalidateDrawn can cover places where
        // text no longer stands.
        if (!invert) erased = empty(erased) ? bounds : coord_unionRect(erased, bounds);
    });
}

Rect16 text_editBoxesWindowRect(Document* doc, DocObject* obj, int32_t from, int32_t to) {
    Rect16 all = kNoArea;
    if (!editing(doc, obj)) return all;
    forEachLinePolygon(doc, obj, from, to, [&](const PNT*, Rect16 bounds) {
        all = empty(all) ? bounds : coord_unionRect(all, bounds);
    });
    return all;
}

Box* text_editGetExtent(Box* out, Document*, DocObject* obj) {
    TextEditState* s = stateOf(obj);
    // Without an edit state out is left untouched; an empty text leaves it inverted, with top
    // below bottom.
    if (!out || !s) return out;
    *out = Box{-1e300, 1e300, 1e300, -1e300};
    for (int32_t i = 0; i < s->length; ++i) {
        const CharBox& b = s->boxes[i];
        out->top = std::max(out->top, b.top * 0.001);
        out->left = std::min(out->left, b.left * 0.001);
        out->bottom = std::min(out->bottom, b.bottom * 0.001);
        out->right = std::max(out->right, b.right * 0.001);
    }
    return out;
}

void text_editClipToView(Document* doc, RCT* saved) {
    clipTo(doc->window, visibleArea(doc, false), saved);
}

void text_editRestoreClip(Document* doc, const RCT& saved) {
    restoreClip(doc->window, saved);
}

void text_editResetErasedArea(Document*) {
    texted_module().erased = kNoArea;
}

void text_editDrawCaretRaw(Document* doc, int) {
    TextEditState* s = stateOf(texted_module().object);
    if (!s || !doc || !doc->window || texted_module().doc != doc) return;
    WINDOW win = doc->window;
    ClipScope clip(doc);
    const CPEN pen{1, PAT_SOLID, L_SOLID, kCaretColour};
    xvt_dwin_set_cpen(win, &pen);
    xvt_dwin_set_draw_mode(win, M_XOR);
    xvt_dwin_draw_set_pos(win, PNT{short(s->caretEnds[1]), short(s->caretEnds[0])});
    xvt_dwin_draw_line(win, PNT{short(s->caretEnds[3]), short(s->caretEnds[2])});
}

void text_drawCaret(int show) {
    Document* doc = texted_module().doc;
    DocObject* obj = texted_module().object;
    TextEditState* s = stateOf(obj);
    if (!s || !doc) return;
    if (s->flags & TEXT_EDIT_CARET_SUPPRESSED) show = 0;
    const bool drawn = s->flags & TEXT_EDIT_CARET_DRAWN;
    // XOR drawn twice would cancel, so a request for the present state must not reach the drawing.
    if (bool(show) == drawn) return;
    s->flags ^= TEXT_EDIT_CARET_DRAWN;
    if (!doc->window) return;
    // The ends are worked out on showing alone; erasing reuses them, so it removes the very line
    // that was drawn even if the caret has moved since.
    if (show) caretEnds(doc, obj);
    text_editDrawCaretRaw(doc, show);
}

void text_editDrawSelection(Document* doc) {
    DocObject* obj = texted_module().object;
    TextEditState* s = stateOf(obj);
    if (!s || !editing(doc, obj) || (s->flags & TEXT_EDIT_NO_SELECTION_DRAW)) return;
    int32_t start = 0, end = 0;
    if (!text_editSelection(obj, &start, &end)) return;
    text_editPaintBoxes(doc, obj, start, end - 1, 1);
}

void text_editHideMarks(Document* doc) {
    if (!doc || texted_module().doc != doc) return;
    text_drawCaret(0);
    text_editHideDragFrame(doc);
}

void text_editDrawEdited(Document* doc, DocObject* obj, int16_t fullRepaint) {
    if (!editing(doc, obj)) return;
    const Rect16 area = visibleArea(doc, true);
    redrawIn(doc, obj, -1, -1, area);
    // The highlight within the repainted area; the area's clip keeps the rest as it is.
    int32_t start = 0, end = 0;
    TextEditState& s = *stateOf(obj);
    if (!(s.flags & TEXT_EDIT_NO_SELECTION_DRAW) && text_editSelection(obj, &start, &end)) {
        WINDOW win = doc->window;
        // text_editDrawSelection is not used here because it clips to the whole view: its XOR
        // would take away the highlight outside the repainted area.
        ClipScope clip(win, area);
        xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
        const CBRUSH white{PAT_SOLID, COLOR_WHITE};
        xvt_dwin_set_cbrush(win, &white);
        xvt_dwin_set_draw_mode(win, M_XOR);
        forEachLinePolygon(doc, obj, start, end - 1,
                           [&](const PNT* q, Rect16) { xvt_dwin_draw_polygon(win, q, 4); });
    }
    // After a full repaint no erased place is outstanding; a partial one keeps the area recorded.
    if (fullRepaint) text_editResetErasedArea(doc);
    text_editDrawDragFrame(doc);
    // Takes effect when the caret is marked as not drawn, so text_editHideMarks has to run before
    // the repaint.
    if (!(s.flags & TEXT_EDIT_CARET_HIDDEN)) text_drawCaret(1);
}

int text_editExtentOf(Box* out, Document* doc, DocObject* obj) {
    if (!out || !stateOf(obj)) return 0;
    // The world box of the text frame's extent, which turns with a rotated or slanted text.
    Box e{};
    text_editGetExtent(&e, doc, obj);
    const Frame f = frameOf(obj);
    *out = Box{-1e300, 1e300, 1e300, -1e300};
    // The extremes of a turned box lie at its corners: a box 10 wide and 2 high at the position,
    // turned by 90 degrees, comes out 2 wide and 10 high.
    for (const double x : {e.left, e.right})
        for (const double y : {e.bottom, e.top}) {
            const double dx = x - f.x, dy = y - f.y;
            const double wx = f.x + f.a * dx + f.b * dy, wy = f.y + f.c * dx + f.d * dy;
            out->top = std::max(out->top, wy);
            out->left = std::min(out->left, wx);
            out->bottom = std::min(out->bottom, wy);
            out->right = std::max(out->right, wx);
        }
    return 1;
}

// Must run before the layout changes, as the strips come from the boxes still in the state.
void text_editErase(DocObject* obj, int32_t from, int32_t to) {
    Document* doc = texted_module().doc;
    if (!editing(doc, obj)) return;
    text_editHideDragFrame(doc);
    if (wholeText(obj)) from = to = -1;
    text_editPaintBoxes(doc, obj, from, to < 0 ? -1 : to, 0);
}

void text_editDrawChanged(DocObject* obj, int32_t from, int32_t to) {
    Document* doc = texted_module().doc;
    if (!editing(doc, obj)) return;
    if (wholeText(obj)) from = to = -1;
    redrawIn(doc, obj, from, to < 0 ? -1 : to, visibleArea(doc, false));
    text_editDrawDragFrame(doc);
}

void text_editInvalidateDrawn(Document* doc, DocObject* obj) {
    if (!editing(doc, obj)) return;
    // Has to run while the edit state still exists, since editing() fails without one. The present
    // boxes and the erased area are joined because either may cover places the other does not.
    Rect16 area = text_editBoxesWindowRect(doc, obj, -1, -1);
    const Rect16 erased = texted_module().erased;
    if (!empty(erased)) area = empty(area) ? erased : coord_unionRect(area, erased);
    if (empty(area)) return;
    const RCT r = toRct(area);
    xvt_dwin_invalidate_rect(doc->window, &r);
}
