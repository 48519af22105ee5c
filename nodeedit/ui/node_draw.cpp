// The loops of point-edit mode on the screen: outlines, direction arrows and point markers, all
// in XOR so that drawing a thing twice takes it away again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "core/debug_trace.h"
#include "core/ui/ui_messages.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/ui/node_cad.h"
#include "nodeedit/ui/node_drag.h"
#include "nodeedit/ui/node_draw_tool.h"
#include "nodeedit/ui/node_mode.h"

namespace {

// XOR with this shows the colour on a white ground.
COLOR xorOf(COLOR colour) {
    // Red 0xFF0000 becomes 0x00FFFF here, and white XOR 0x00FFFF gives red again. The mask drops
    // bits above the low 24, so a colour may carry extra bits there.
    return 0xFFFFFFu ^ (colour & 0xFFFFFFu);
}

constexpr COLOR kBlack = 0x000000, kRed = 0xFF0000, kMagenta = 0xFF00FF, kBlue = 0x0000FF;
// Both tables are indexed by the low four bits of a point code minus one; showPointCodes and
// togglePoint turn away kinds outside 1 to 5 before they index.
constexpr COLOR kPlainColours[5] = {kRed, kBlack, kBlack, kBlack, kBlack};
constexpr COLOR kCodeColours[5] = {kRed, kBlack, kMagenta, kBlack, kBlue};
constexpr COLOR kGlyphColour = 0x0000FF;

// Saturates instead of wrapping, so a point far outside the view stays on its own side of the
// screen.
int16_t clamp16(double v) {
    return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}
// A packed screen point holds v in its low 16 bits and h in its high 16, as node_toScreen writes
// them. The casts bring the sign back: 0xFFFF0005 is h -1, v 5.
int16_t vOf(int32_t p) {
    return int16_t(p & 0xFFFF);
}
int16_t hOf(int32_t p) {
    return int16_t(uint32_t(p) >> 16);
}

// Cells of the sheets ready for XOR in one colour, made on first use for the mode's run.
std::map<uint64_t, WINDOW> gCells;

// The size is not in the key, so a sheet must be used with one cell size: here 7 for sheet 0 and
// 11 for sheets 1 and 2.
WINDOW colouredCell(int sheet, int32_t icon, int32_t size, COLOR colour) {
    const uint64_t key = (uint64_t(sheet) << 48) | (uint64_t(icon & 0xFFFF) << 32) | colour;
    if (auto it = gCells.find(key); it != gCells.end()) return it->second;
    WINDOW src = node_modeModule().sheets[sheet];
    WINDOW cell = nullptr;
    if (src) {
        // The strokes white on black, then the colour where they are.
        WINDOW strokes = xvt_pict_create(size, size);
        cell = xvt_pict_create(size, size);
        if (strokes && cell) {
            const RCT r{0, 0, short(size), short(size)};
            // Ten icons make a row of the sheet: icon 23 at size 11 starts at v 22, h 33.
            const PNT from{short(icon / 10 * size), short(icon % 10 * size)};
            xvt_dwin_draw_pict(strokes, src, &r, &from, ROP_COPY);
            xvt_dwin_draw_pict(strokes, nullptr, &r, nullptr, ROP_INVERT);
            const CBRUSH brush{PAT_SOLID, colour};
            xvt_dwin_set_cbrush(cell, &brush);
            xvt_dwin_draw_pict(cell, strokes, &r, nullptr, ROP_MASK_BRUSH);
        }
        if (strokes) xvt_vobj_destroy(strokes);
    }
    // A null cell is stored too, so xorCell draws nothing for that key until node_freeDrawCells
    // empties the map.
    gCells[key] = cell;
    return cell;
}

void xorCell(WINDOW win, int sheet, int32_t icon, int32_t size, int16_t top, int16_t left,
             COLOR colour) {
    WINDOW cell = colouredCell(sheet, icon, size, xorOf(colour));
    if (!cell) return;
    const RCT r{top, left, short(top + size), short(left + size)};
    xvt_dwin_draw_pict(win, cell, &r, nullptr, ROP_XOR);
}

// The offset is half the size rounded down, which puts the marker's middle pixel on the point.
struct MarkerSheet {
    int sheet;
    int32_t size;
    int16_t offset;
};
MarkerSheet markerSheet() {
    // Bit 4 picks the larger markers. A marker has to be erased under the same setting it was
    // drawn with, or the XOR leaves remains; the same goes for the colour bit below.
    return node_modeModule().digiGlobal & 4 ? MarkerSheet{1, 11, 5} : MarkerSheet{0, 7, 3};
}
const COLOR* codeColours() {
    return node_modeModule().digiGlobal & 2 ? kCodeColours : kPlainColours;
}

void note(const char* what, int32_t code) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", what, int(code));
    ui_noteText(text);
}

// Leaves the window in XOR mode; whoever draws last sets M_COPY again.
void xorPen(WINDOW win, COLOR colour) {
    xvt_dwin_set_draw_mode(win, M_XOR);
    const CPEN pen{1, PAT_SOLID, L_SOLID, xorOf(colour)};
    xvt_dwin_set_cpen(win, &pen);
}

}  // namespace

void node_tellUser() {
    for (const UserReport& r : node_reports().take()) {
        if (r.code == NODE_REPORT_FILLER_SLOT)
            ui_noteText("CLB: psave");
        else if (r.code == NODE_REPORT_GROUPS_NOT_FREE)
            ui_noteText(r.text.c_str());
        else
            dbg_trace("node report %d not known", int(r.code));
    }
}

void node_freeDrawCells() {
    for (auto& [key, cell] : gCells)
        if (cell) xvt_vobj_destroy(cell);
    // The map must be emptied with the cells, or a later lookup would hand out a destroyed one.
    gCells.clear();
}

// Points are in 1/1000 mm and v grows downwards, so y is subtracted from the bottom edge. With
// left 10, origin 0 and 4 pixels per mm, x 2500 lands on h 20.
void node_toScreen(Document* doc, const NodePoint* points, int32_t* screen, int32_t count) {
    const double left = doc->viewRect.left, bottom = doc->viewRect.bottom;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t h = clamp16(left + (points[i].x * 0.001 - doc->originX) * doc->pixelsPerMmX);
        const int16_t v =
            clamp16(bottom - (points[i].y * 0.001 - doc->originY) * doc->pixelsPerMmY);
        screen[i] = int32_t((uint32_t(uint16_t(h)) << 16) | uint16_t(v));
    }
}

void node_drawPolyline(WINDOW win, const int32_t* screen, int32_t n, COLOR colour,
                       const NodePoint* points) {
    if (!win || n < 1) return;
    xorPen(win, colour);
    std::vector<PNT> line;
    // With lineXor at 0 the inner vertices go in twice, so A B C is sent as A B B C. The two ends
    // belong to one line each and stay single.
    const bool twice = node_modeModule().lineXor == 0;
    line.reserve(size_t(twice ? 2 * n : n));
    for (int32_t i = 0; i < n; ++i) {
        const PNT p{vOf(screen[i]), hOf(screen[i])};
        line.push_back(p);
        // A vertex that two lines share would vanish in XOR: it is drawn once more.
        if (twice && i > 0 && i + 1 < n) line.push_back(p);
    }
    if (line.size() >= 2) xvt_dwin_draw_polyline(win, line.data(), int(line.size()));
    // The direction arrow is drawn only when the caller passes the points and the first one is a
    // start point.
    if (!points || n < 2 || (points[0].code & 0xF) != 1) return;
    int32_t from = 0, to = 1;
    PNT tip{};
    // Fillers after the start mean a curve. The arrow then sits on slot 2, the middle filler, and
    // takes its direction from slots 1 to 2; on a straight segment it sits halfway along.
    if (n > 2 && (points[1].code & 0xF) == NODE_CODE_FILLER) {
        from = 1, to = 2;
        tip = PNT{vOf(screen[2]), hOf(screen[2])};
    } else {
        tip = PNT{int16_t((vOf(screen[0]) + vOf(screen[1])) / 2),
                  int16_t((hOf(screen[0]) + hOf(screen[1])) / 2)};
    }
    const double theta =
        node_arrowAngle(points[from].x, points[from].y, points[to].x, points[to].y);
    // Two strokes of 8 pixels run into the tip, 2.35 radians (about 135 degrees) to either side of
    // the direction.
    for (double phi : {theta + 2.35, theta + 2.35 - 4.7}) {
        xvt_dwin_draw_set_pos(
            win, PNT{clamp16(tip.v + 8 * std::sin(phi)), clamp16(tip.h + 8 * std::cos(phi))});
        xvt_dwin_draw_line(win, tip);
    }
}

void showPointCodes(WINDOW win, const NodePoint* points, const int32_t* screen, int32_t count) {
    if (!win) return;
    const MarkerSheet s = markerSheet();
    const COLOR* colours = codeColours();
    for (int32_t i = 0; i < count; ++i) {
        if (points[i].code == NODE_CODE_FILLER) continue;
        const int32_t c = points[i].code & 0xF;
        if (c < 1 || c > 5) {
            note("showPointCodes", c);
            continue;
        }
        // Plain points use icons 0 to 4 and selected ones 10 to 14, the second row: kind 4 is icon
        // 3 or 13.
        const int32_t icon = points[i].code & NODE_POINT_SELECTED ? c + 9 : c - 1;
        xorCell(win, s.sheet, icon, s.size, int16_t(vOf(screen[i]) - s.offset),
                int16_t(hOf(screen[i]) - s.offset), colours[c - 1]);
    }
}

void togglePoint(WINDOW win, uint32_t code, int32_t screenPoint) {
    if (!win) return;
    const int32_t c = int32_t(code & 0xF);
    if (c < 1 || c > 5) {
        note("togglePoint", c);
        return;
    }
    const MarkerSheet s = markerSheet();
    // Icons 20 to 24, the third row, go on the same place and in the same colour as the marker of
    // showPointCodes, so a second call cancels the first.
    xorCell(win, s.sheet, c + 19, s.size, int16_t(vOf(screenPoint) - s.offset),
            int16_t(hOf(screenPoint) - s.offset), codeColours()[c - 1]);
}

// The sign of the glyph is ignored and numbers above 4 draw nothing. Uncentred, the cell stands
// above and to the right of the point.
void node_drawMarkerGlyph(WINDOW win, int32_t glyph, int32_t screenPoint, int16_t centred) {
    glyph = std::abs(glyph);
    if (!win || glyph > 4) return;
    const int16_t v = vOf(screenPoint), h = hOf(screenPoint);
    xorCell(win, 2, glyph, 11, int16_t(centred ? v - 6 : v - 11), int16_t(centred ? h - 5 : h),
            kGlyphColour);
}

// A negative loop means the whole store. Loops without NODE_LOOP_VISIBLE are passed over, so that
// flag must be right before the call.
void node_drawLoops(Document* doc, int32_t loop, int16_t markers, int16_t outline) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj || !doc->window || !obj->nodeEdit) return;
    NodeViewClip clip(doc);
    NodeStore& store = obj->kindData.pointData.nodeStore;
    NodeEditState* st = obj->nodeEdit;
    const int32_t first = loop < 0 ? 0 : loop, last = loop < 0 ? store.nodeLoopCount - 1 : loop;
    std::vector<int32_t> spare;
    for (int32_t L = first; L <= last && L < store.nodeLoopCount; ++L) {
        if (!(store.nodeLoops[L].flags & NODE_LOOP_VISIBLE)) continue;
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(&store, L, &p);
        if (slot < 0) continue;
        const int32_t n = store.nodeLoops[L].pointSlots;
        int32_t* screen = st->screen;
        // The edit state's buffer is used when it is large enough; a longer loop gets a local one.
        if (!screen || n > st->screenCapacity) {
            spare.resize(size_t(n));
            screen = spare.data();
        }
        node_toScreen(doc, p, screen, n);
        if (outline)
            node_drawPolyline(doc->window, screen, n, kBlack,
                              node_modeModule().digiGlobal & 1 ? p : nullptr);
        if (markers) showPointCodes(doc->window, p, screen, n);
        dc_unlockLoop(&store, slot, 0);
    }
}

// The view is cut with the clip already set, so a nested clip can only narrow the outer one, and
// the destructor puts the outer one back.
NodeViewClip::NodeViewClip(Document* doc) : win(doc->window), had(xvt_dwin_get_clip(win, &saved)) {
    const Rect16 v = doc->viewRect;
    RCT r{v.top, v.left, v.bottom, v.right};
    if (had) {
        r.top = std::max(r.top, saved.top);
        r.left = std::max(r.left, saved.left);
        r.bottom = std::min(r.bottom, saved.bottom);
        r.right = std::min(r.right, saved.right);
    }
    xvt_dwin_set_clip(win, &r);
}

NodeViewClip::~NodeViewClip() {
    xvt_dwin_set_clip(win, had ? &saved : nullptr);
}

// Draws each piece once in XOR, so it needs a ground without earlier marks; on top of an old
// picture it would erase it.
void node_redrawVisible(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj || !obj->nodeEdit || !doc->window) return;
    NodeStore& store = obj->kindData.pointData.nodeStore;
    const NodeViewWindow v = node_viewWindow(doc);
    const int32_t drawn =
        obj->nodeEdit->drawFlags & NODE_DRAW_ACTIVE ? obj->nodeEdit->drawLoop : -1;
    for (int32_t L = 0; L < store.nodeLoopCount; ++L) {
        // The loop of the draw tool and the cadLoop are left out here because node_drawToolRepaint
        // and cad_repaint are called for them below; drawing them twice would cancel them.
        if (L == drawn || L == obj->nodeEdit->cadLoop) continue;
        NodeLoop& e = store.nodeLoops[L];
        // Boxes that only touch the view's edge count as visible.
        const bool outside = e.maxX < v.x0 || v.x1 < e.minX || e.maxY < v.y0 || v.y1 < e.minY;
        if (outside) {
            e.flags &= ~NODE_LOOP_VISIBLE;
            continue;
        }
        // Set before the call, since node_drawLoops skips a loop without it.
        e.flags |= NODE_LOOP_VISIBLE;
        node_drawLoops(doc, L, int16_t(e.flags & NODE_LOOP_MARKERS ? 1 : 0), 1);
    }
    node_drawToolRepaint(doc);
    cad_repaint(doc);
    node_drawToolMarks(doc);
    xvt_dwin_set_draw_mode(doc->window, M_COPY);
}
