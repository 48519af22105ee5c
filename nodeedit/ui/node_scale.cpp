// The scale tool of point-edit mode: a box with eight handles around the loops that show markers,
// its drag with an XOR preview, and its numeric form through the object-geometry dialog.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/view_coords.h"
#include "document/doc_calls.h"
#include "document/doc_dialog_services.h"
#include "document/doc_object.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_marks.h"
#include "nodeedit/node_move.h"
#include "nodeedit/node_select.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/ui/node_drag.h"
#include "nodeedit/ui/node_mode.h"

namespace {

constexpr COLOR kBoxColour = 0x00A000, kPreviewColour = 0x0000FF;
enum : int32_t { RES_STR_SCALE_TITLE = 2328 };
constexpr uint32_t kGeometryTitle = 0x2;

// From the press on a handle to the release.
struct ScaleDrag {
    // The point that stays in place while the rest scales: the opposite side or corner, or the box
    // centre when control is held at the press.
    int32_t fixedX = 0, fixedY = 0;  // 1/1000 mm
    int32_t column = 0, row = 0;     // 0 minimum, 1 middle, 2 maximum
    int32_t box[4] = {};             // at the press: min x, max x, max y, min y
    // Cursor at the press, in mm, while the fixed point and the box are in 1/1000 mm;
    // node_dragScale converts before it compares them.
    double grabX = 0, grabY = 0;     // mm
    double sx = 1, sy = 1;
    // Non-zero once a preview has been drawn. Until then shown holds zeros, and XORing it would
    // leave stray lines.
    int16_t drawn = 0;
    struct Piece {
        int32_t count;
        // Each move scales from these points and not from shown, so rounding doesn't build up
        // during a long drag.
        std::vector<int32_t> unscaled;  // window points at the press
        std::vector<int32_t> shown;
    };
    std::vector<Piece> pieces;
} gScale;

NodeEditState* stateOf(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? obj->nodeEdit : nullptr;
}

CoordView viewOf(const Document* doc) {
    return CoordView{doc->viewRect, doc->originX, doc->originY, doc->pixelsPerMmX,
                     doc->pixelsPerMmY};
}
int32_t packed(int16_t v, int16_t h) {
    // The cast through uint16_t keeps the sign bits of a negative v out of the upper half: v -1, h
    // 2 gives 0x0002FFFF.
    return int32_t((uint32_t(uint16_t(h)) << 16) | uint16_t(v));
}
int16_t vOf(int32_t p) {
    return int16_t(p & 0xFFFF);
}
int16_t hOf(int32_t p) {
    return int16_t(uint32_t(p) >> 16);
}
int16_t clamp16(double v) {
    // Scaling can push a point far beyond the 16-bit window range. It is pinned at the limit,
    // because a plain cast could bring it back on the wrong side.
    return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// Toggles the frame and its handles from the box fields of the edit state. A second call erases
// the first only if those fields haven't changed in between, so callers erase before they write
// new values.
void xorBox(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st || !doc->window) return;
    const CoordView v = viewOf(doc);
    const Point16 a = coord_worldToWindow(v, WorldPoint{st->boxMaxY * 0.001, st->boxMinX * 0.001});
    const Point16 b = coord_worldToWindow(v, WorldPoint{st->boxMinY * 0.001, st->boxMaxX * 0.001});
    // The corners are sorted in window space, so the result doesn't depend on which way the
    // vertical axis runs.
    const int16_t top = std::min(a.v, b.v), bottom = std::max(a.v, b.v);
    const int16_t left = std::min(a.h, b.h), right = std::max(a.h, b.h);
    NodeViewClip clip(doc);
    const int32_t frame[5] = {packed(top, left), packed(top, right), packed(bottom, right),
                              packed(bottom, left), packed(top, left)};
    node_drawPolyline(doc->window, frame, 5, kBoxColour, nullptr);
    // Three columns by three rows give nine places; the centre one is skipped, which leaves the
    // eight handles.
    const int16_t hs[3] = {left, int16_t((left + right) / 2), right};
    const int16_t vs[3] = {top, int16_t((top + bottom) / 2), bottom};
    for (int16_t h : hs)
        for (int16_t y : vs)
            if (!(h == hs[1] && y == vs[1])) node_drawMarkerGlyph(doc->window, 4, packed(y, h), 1);
    xvt_dwin_set_draw_mode(doc->window, M_COPY);
}

// Toggles the outlines held in shown. Like the box, they must be drawn again unchanged before
// shown is recalculated.
void xorPreview(Document* doc) {
    if (!doc->window) return;
    NodeViewClip clip(doc);
    for (const ScaleDrag::Piece& p : gScale.pieces)
        node_drawPolyline(doc->window, p.shown.data(), p.count, kPreviewColour, nullptr);
    xvt_dwin_set_draw_mode(doc->window, M_COPY);
}

}  // namespace

void node_drawScaleBox(Document* doc, int16_t erase) {
    NodeEditState* st = stateOf(doc);
    if (!st) return;
    // Erasing is skipped when no box is on screen, since XOR would draw one. Drawing has no such
    // check: a box already shown must be erased first, as node_setScaleBox does.
    if (!erase || st->boxShown) xorBox(doc);
    st->boxShown = erase ? 0 : 1;
}

int16_t node_setScaleBox(Document* doc) {
    // The old box has to go first, while the state still holds the coordinates it was drawn with.
    // If no box is found, it stays hidden and 0 is returned.
    node_drawScaleBox(doc, 1);
    const int16_t found = node_computeScaleBox(doc);
    if (found) node_drawScaleBox(doc, 0);
    return found;
}

// Tries the handles first, then treats the press as a selection of loops. A press during a running
// scale drag changes nothing.
int16_t node_pressScaleTool(Document* doc) {
    NodeEditState* st = stateOf(doc);
    NodeStore* store =
        cfile_editedObject(doc) ? &cfile_editedObject(doc)->kindData.pointData.nodeStore : nullptr;
    if (!st || !store || doc->dragOperation == NODE_OP_SCALE) return 1;
    if (st->boxShown && doc->pixelsPerMmX > 0) {
        // Converts the pixel reach of a handle to 1/1000 mm: at 4 pixels per mm, each pixel counts
        // for 250 units. The horizontal scale serves both axes.
        const int32_t tolerance = int32_t(NODE_MARK_PIXELS / doc->pixelsPerMmX * 1000);
        const int32_t cx = int32_t(doc->cursorX * 1000), cy = int32_t(doc->cursorY * 1000);
        // Returns 0, 1 or 2 for the minimum, middle or maximum, or -1 for none. With lo 0, hi
        // 10000 and tolerance 500, c = 4900 gives 1. Where a small box makes the reaches overlap,
        // the lowest index wins.
        auto pick = [tolerance](int32_t c, int32_t lo, int32_t hi) {
            const int32_t at[3] = {lo, (lo + hi) / 2, hi};
            for (int32_t i = 0; i < 3; ++i)
                if (std::abs(c - at[i]) <= tolerance) return i;
            return -1;
        };
        const int32_t column = pick(cx, st->boxMinX, st->boxMaxX);
        const int32_t row = column >= 0 ? pick(cy, st->boxMinY, st->boxMaxY) : -1;
        if (column >= 0 && row >= 0) {
            // A press on the box centre is taken but starts no drag and leaves the selection
            // alone.
            if (!(column == 1 && row == 1)) node_beginScaleDrag(doc, column, row);
            return 1;
        }
    }
    const int32_t loop = node_hitSegment(doc);
    // A miss with shift held keeps the selection, so a slip while adding loops doesn't lose it.
    if (loop < 0 && doc->shiftDown) return 1;
    bool shown = false;
    {
        // The inner block ends this object's life before the box is drawn or erased below.
        NodeRedrawAll redraw(doc);
        if (loop >= 0) {
            if (!doc->shiftDown) {
                // The marker flag is set after this call, so clearing the selection can't take it
                // away from the loop just hit.
                node_selectAll(doc, 0);
                store->nodeLoops[loop].flags |= NODE_LOOP_MARKERS;
            } else {
                store->nodeLoops[loop].flags ^= NODE_LOOP_MARKERS;
            }
            node_setLoopSelection(
                doc, loop, 0, int16_t(store->nodeLoops[loop].flags & NODE_LOOP_MARKERS ? 1 : 0));
            // The shift toggle may have switched off the last marked loop, so the whole store is
            // searched again.
            for (int32_t L = 0; L < store->nodeLoopCount; ++L)
                shown = shown || (store->nodeLoops[L].flags & NODE_LOOP_MARKERS);
        }
        if (!shown) node_setLoopSelection(doc, loop, 0, 0);
    }
    if (shown)
        node_setScaleBox(doc);
    else
        node_drawScaleBox(doc, 1);
    return 1;
}

// Records the fixed point, the press position and the box, then copies the loops' window points
// for the preview. node_endScaleDrag must follow, since it frees the groups built here.
void node_beginScaleDrag(Document* doc, int32_t column, int32_t row) {
    NodeEditState* st = stateOf(doc);
    DocObject* obj = cfile_editedObject(doc);
    if (!st || !obj) return;
    doc->dragOperation = NODE_OP_SCALE;
    gScale = ScaleDrag{};
    gScale.column = column, gScale.row = row;
    if (doc->controlDown) {
        gScale.fixedX = (st->boxMinX + st->boxMaxX) / 2;
        gScale.fixedY = (st->boxMinY + st->boxMaxY) / 2;
    } else {
        // Dragging the right edge fixes the left one, and the reverse. A middle handle also gets
        // the minimum here, which has no effect because node_dragScale holds that axis at factor
        // 1.
        gScale.fixedX = column == 0 ? st->boxMaxX : st->boxMinX;
        gScale.fixedY = row == 0 ? st->boxMaxY : st->boxMinY;
    }
    gScale.grabX = doc->cursorX, gScale.grabY = doc->cursorY;
    gScale.box[0] = st->boxMinX, gScale.box[1] = st->boxMaxX;
    gScale.box[2] = st->boxMaxY, gScale.box[3] = st->boxMinY;
    node_buildLoopGroups(doc);
    const NodeGroupModule& m = node_groupModule();
    NodeStore& store = obj->kindData.pointData.nodeStore;
    const int32_t half = st->screenCapacity / 2;
    int32_t used = 0;
    for (int32_t gi = 0; gi < m.groupCount; ++gi) {
        const int32_t n = m.groups[gi].last - m.groups[gi].first + 1;
        // Limits the size of the preview. With half 1000 and used 600, a loop of 395 points is
        // passed over (1005), but a later one of 300 still fits. Skipped loops lack a preview; the
        // final scaling doesn't depend on the pieces.
        if (used + n + 10 > half) continue;
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(&store, m.groups[gi].loop, &p);
        if (slot < 0) continue;
        ScaleDrag::Piece piece{n, std::vector<int32_t>(size_t(n)), std::vector<int32_t>(size_t(n))};
        node_toScreen(doc, p, piece.unscaled.data(), n);
        dc_unlockLoop(&store, slot, 0);
        used += n;
        gScale.pieces.push_back(std::move(piece));
    }
    gScale.drawn = 0;
}

void node_dragScale(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st || doc->dragOperation != NODE_OP_SCALE) return;
    const double fx = gScale.fixedX * 0.001, fy = gScale.fixedY * 0.001;
    // The factor is the cursor's distance from the fixed point over that at the press. Fixed at
    // 10, grabbed at 30, a cursor at 40 gives 1.5 and one at 0 gives -0.5, a mirror image. A zero
    // divisor gives 1.
    double sy = gScale.grabY != fy ? (doc->cursorY - fy) / (gScale.grabY - fy) : 1;
    double sx = 1;
    if (gScale.column != 1) {
        sx = gScale.grabX != fx ? (doc->cursorX - fx) / (gScale.grabX - fx) : 1;
        if (gScale.row == 1) {
            sy = 1;
        } else {
            // A corner keeps the proportions: the larger magnitude goes to both axes, each with
            // its own sign, so 1.5 and -2 become 2 and -2.
            const double m = std::max(std::fabs(sx), std::fabs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
    }
    gScale.sx = sx, gScale.sy = sy;
    // Erases the box at its old place, before the fields change below.
    xorBox(doc);
    // Works from the edges at the press: edge 30000, fixed 10000 and factor 1.5 give 40000.
    auto scaled = [](int32_t edge, int32_t fixed, double f) {
        return int32_t(std::trunc((edge - fixed) * f + fixed));
    };
    const int32_t x0 = scaled(gScale.box[0], gScale.fixedX, sx);
    const int32_t x1 = scaled(gScale.box[1], gScale.fixedX, sx);
    const int32_t y0 = scaled(gScale.box[3], gScale.fixedY, sy);
    const int32_t y1 = scaled(gScale.box[2], gScale.fixedY, sy);
    // A negative factor swaps the two edges; sorting them keeps minimum below maximum.
    st->boxMinX = std::min(x0, x1), st->boxMaxX = std::max(x0, x1);
    st->boxMinY = std::min(y0, y1), st->boxMaxY = std::max(y0, y1);
    if (gScale.drawn)
        xorPreview(doc);
    else
        gScale.drawn = 1;
    // The preview is scaled directly in window pixels around this point. With f.h 100 and sx 1.5,
    // a point at 150 moves to 175.
    const Point16 f = coord_worldToWindow(viewOf(doc), WorldPoint{fy, fx});
    for (ScaleDrag::Piece& p : gScale.pieces)
        for (int32_t i = 0; i < p.count; ++i) {
            const int32_t u = p.unscaled[size_t(i)];
            p.shown[size_t(i)] =
                packed(clamp16(f.v + sy * (vOf(u) - f.v)), clamp16(f.h + sx * (hOf(u) - f.h)));
        }
    xorPreview(doc);
    xorBox(doc);
}

void node_endScaleDrag(Document* doc) {
    if (doc->dragOperation != NODE_OP_SCALE) return;
    // The preview is erased while shown still matches the screen, before the loops themselves
    // change.
    if (gScale.drawn) xorPreview(doc);
    node_freeGroups();
    // The fixed point is passed as both old and new reference, so it doesn't move. A release
    // without a move passes factors of 1.
    node_scaleLoops(doc, gScale.fixedX, gScale.fixedY, gScale.fixedX, gScale.fixedY, gScale.sx,
                    gScale.sy);
    // The box drawn during the drag gives way to the one around the scaled loops.
    node_setScaleBox(doc);
    gScale = ScaleDrag{};
    doc->dragOperation = NODE_OP_NONE;
}

// Returns -1 when no box is shown, otherwise 0, whether the user confirmed or cancelled.
int32_t node_scaleDialog(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st || !st->boxShown) return -1;
    ObjectGeometryValues v{};
    v.labelId = RES_STR_SCALE_TITLE;
    v.options = kGeometryTitle;
    v.posX = st->boxMinX * 0.001;
    v.posY = st->boxMinY * 0.001;
    v.width = v.naturalWidth = (st->boxMaxX - st->boxMinX) * 0.001;
    v.height = v.naturalHeight = (st->boxMaxY - st->boxMinY) * 0.001;
    v.widthFactor = 1.0;
    // The dialog writes its results into v, so the old size is kept for the ratios.
    const double width = v.width, height = v.height;
    if (!docsvc_call<&DocDialogServices::objectGeometryDialog>("objectGeometryDialog", 0, doc, &v))
        return 0;
    // A width of 20 changed to 30 with widthFactor 1 gives 1.5. A flat box has no ratio on that
    // axis and keeps factor 1.
    const double sx = width != 0 ? v.widthFactor * v.width / width : 1;
    const double sy = height != 0 ? v.height / height : 1;
    // The box's minimum corner is the reference, and it moves to the typed position.
    node_scaleLoops(doc, st->boxMinX, st->boxMinY, int32_t(std::trunc(v.posX * 1000)),
                    int32_t(std::trunc(v.posY * 1000)), sx, sy);
    node_setScaleBox(doc);
    return 0;
}

void node_scaleUndoHook(Document* doc, int32_t event, UndoEntry*) {
    // The loops may have changed shape, so the box is measured again.
    if (event & 2) node_setScaleBox(doc);
}
