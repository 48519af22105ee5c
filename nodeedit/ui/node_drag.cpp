// Dragging the selected points with an XOR preview, and the reference marks of point-edit mode.
#include "nodeedit/ui/node_drag.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ui/ui_fields.h"
#include "core/view_coords.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/ui/doc_keys.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_marks.h"
#include "nodeedit/node_move.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/ui/node_mode.h"

namespace {

constexpr COLOR kPreviewColour = 0x0000FF, kMarkColour = 0x00A000;
constexpr double kDegree = 0.017453292519, kToDegrees = 57.2957795131;
constexpr int32_t kPreviewReserve = 10;  // room a group leaves in the preview buffer
constexpr int16_t kCursorCopy = 140;

// One group's part of the preview: the records of its range as they were at the press, which of
// them move, and its place in the object's screen point buffer.
struct Piece {
    // Index and length of this piece in the screen buffer. The same count sizes records and moves,
    // so position i means the same point in all three.
    int32_t start = 0, count = 0;
    std::vector<NodePoint> records;
    // 1 for a record that follows the drag, 0 for a fixed neighbour kept so that the connecting
    // lines are drawn.
    std::vector<uint8_t> moves;
    bool spline = false;  // curve points lie in the range: they follow the moved points
};

// Holds the one drag in progress. It is reset as a whole when a drag begins and when it ends.
struct DragRecord {
    NodeDragModule shown;
    std::vector<Piece> pieces;
    // Scratch copy for the moved points. The records themselves stay as at the press, so rounding
    // does not add up over many cursor moves.
    std::vector<NodePoint> work;
} gDrag;

NodeEditState* stateOf(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? obj->nodeEdit : nullptr;
}
NodeStore* storeOf(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}

CoordView viewOf(const Document* doc) {
    return CoordView{doc->viewRect, doc->originX, doc->originY, doc->pixelsPerMmX,
                     doc->pixelsPerMmY};
}
// A world point (mm) as a packed window point {v, h}.
int32_t packed(Point16 p) {
    // h goes into the upper 16 bits and v into the lower: v 10, h 20 gives 20 x 65536 + 10 =
    // 1310730. The cast to unsigned keeps a negative v from spilling into h.
    return int32_t((uint32_t(uint16_t(p.h)) << 16) | uint16_t(p.v));
}
Point16 windowOf(const Document* doc, double y, double x) {
    return coord_worldToWindow(viewOf(doc), WorldPoint{y, x});
}
// Tests a square around the point, not a circle, and its border counts as inside.
bool near(Point16 a, Point16 b, int32_t pixels) {
    return std::abs(a.h - b.h) <= pixels && std::abs(a.v - b.v) <= pixels;
}

// These tablet inputs have the effect of Control in the code below; they also switch on the angle
// steps.
bool tabletCopies(const Document* doc) {
    return doc->tabletInput == 2 || doc->tabletInput == 34;
}

// Only the low four bits hold the kind, so other bits set in the code do not matter.
bool isCorner(const NodePoint& p) {
    const int32_t c = p.code & 0xF;
    return c != NODE_CODE_FILLER && c != 4 && c != 5;
}

// Toggles the outline: a second call with the same screen points removes it. The screen points
// must therefore stay unchanged until the old outline has been erased.
void drawPreview(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st || !doc->window || !st->screen) return;
    NodeViewClip clip(doc);
    for (const Piece& piece : gDrag.pieces)
        node_drawPolyline(doc->window, st->screen + piece.start, piece.count, kPreviewColour,
                          nullptr);
    xvt_dwin_set_draw_mode(doc->window, M_COPY);
}

// The preview's window points for the change the drag shows now.
void computePreview(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st || !st->screen) return;
    const NodeDragModule& d = gDrag.shown;
    const NodeMotion motion = node_motion(d.dx, d.dy, d.rotate, d.angle, st->centreY, st->centreX);
    for (const Piece& piece : gDrag.pieces) {
        gDrag.work.assign(piece.records.begin(), piece.records.end());
        for (int32_t i = 0; i < piece.count; ++i)
            if (piece.moves[size_t(i)]) motion.apply(gDrag.work[size_t(i)]);
        // A shift changes the curve between moved and fixed points, so its fillers are computed
        // anew. In a turn they are left as the motion made them.
        if (piece.spline && !d.rotate) node_fillSplinePoints(gDrag.work.data(), piece.count);
        node_toScreen(doc, gDrag.work.data(), st->screen + piece.start, piece.count);
    }
}

// The group's range for the preview and the records of it that move.
void rangeOf(const PointGroup& g, const NodePoint* p, int32_t n, bool current, int32_t* from,
             int32_t* to) {
    // A copy leaves the original where it is, so no lines to neighbours need to be shown and the
    // group alone is enough.
    const NodeDragModule& d = gDrag.shown;
    if (d.copy) {
        *from = g.first, *to = g.last;
    } else if (current && !d.rotate) {
        // Up to the nearest corner on either side: the stretch whose shape the move changes.
        *from = 0, *to = n - 1;
        // Without a corner on this side the range runs to the end of the loop.
        for (int32_t i = g.first - 1; i >= 0; --i)
            if (isCorner(p[i])) {
                *from = i;
                break;
            }
        for (int32_t i = g.last + 1; i < n; ++i)
            if (isCorner(p[i])) {
                *to = i;
                break;
            }
    } else {
        *from = g.first, *to = g.last;
        // The neighbour outside the group stays fixed and is drawn along. On a curve it lies four
        // slots away, past three fillers: a group 8 to 12 becomes 7 to 13 on straight lines and 4
        // to 16 on curves.
        if (g.flags & NODE_GROUP_CURVE_START)
            *from = std::max(0, g.first - 4);
        else if (!(g.flags & NODE_GROUP_AT_START))
            *from = g.first - 1;
        if (!(g.flags & (NODE_GROUP_CURVE_END | NODE_GROUP_AT_END)))
            *to = g.last + 1;
        else if (g.flags & NODE_GROUP_CURVE_END)
            *to = std::min(n - 1, g.last + 4);
    }
}

// Takes a group into the preview while the buffer has room for it.
void takeGroup(Document* doc, int32_t gi, bool current, int32_t capacity, int32_t* used) {
    // Copies what the preview needs out of the loop, so the loop need not stay locked during the
    // drag. A group that cannot be locked or does not fit merely goes without a preview.
    NodeStore* store = storeOf(doc);
    NodeGroupModule& m = node_groupModule();
    PointGroup& g = m.groups[gi];
    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, g.loop, &p);
    if (slot < 0) return;
    const int32_t n = store->nodeLoops[g.loop].pointSlots;
    Piece piece;
    int32_t from = 0, to = n - 1;
    const bool whole = current && gDrag.shown.wholeLoop;
    if (!whole) rangeOf(g, p, n, current, &from, &to);
    piece.count = to - from + 1;
    // With room for 500 points and 480 used, a group of 12 is left out, since 480 + 12 + 10
    // exceeds 500. A smaller group after it can still fit.
    if (piece.count > 0 && *used + piece.count + kPreviewReserve <= capacity) {
        piece.start = *used;
        piece.records.assign(p + from, p + to + 1);
        piece.moves.assign(size_t(piece.count), 0);
        // A piece for the whole loop marks the points of all groups in that loop, as they move
        // together; otherwise only its own group moves.
        for (int32_t k = 0; k < m.groupCount; ++k) {
            const PointGroup& o = m.groups[k];
            if (k != gi && !(whole && o.loop == g.loop)) continue;
            for (int32_t i = std::max(o.first, from); i <= std::min(o.last, to); ++i)
                piece.moves[size_t(i - from)] = 1;
        }
        for (const NodePoint& r : piece.records)
            piece.spline = piece.spline || (r.code & 0xF) == NODE_CODE_FILLER;
        g.previewStart = *used;
        g.previewCount = piece.count;
        *used += piece.count;
        gDrag.pieces.push_back(std::move(piece));
    }
    dc_unlockLoop(store, slot, 0);
}

void setStatus(Document* doc, double a, double b, double c, double d) {
    doc->statusValues[0] = a, doc->statusValues[1] = b;
    doc->statusValues[2] = c, doc->statusValues[3] = d;
}

// The translation from the anchor to the cursor (1/1000 mm), snapped and constrained.
void translation(Document* doc, int32_t* dx, int32_t* dy) {
    NodeEditState* st = stateOf(doc);
    double x = doc->cursorX, y = doc->cursorY;
    // The target position is snapped, not the distance, so the pressed point lands on the grid
    // even if it began off it.
    if (doc->viewFlags & VIEW_F_SNAP) {
        x = node_snap(x, doc->gridStepX, doc->gridOriginX);
        y = node_snap(y, doc->gridStepY, doc->gridOriginY);
    }
    double d = x - st->dragAnchor[0][0], e = y - st->dragAnchor[0][1];
    // Shift keeps the larger of the two distances; when they are equal the horizontal one stays.
    if (doc->shiftDown) {
        if (std::fabs(d) >= std::fabs(e))
            e = 0;
        else
            d = 0;
    }
    // These tablet inputs force one direction, 3 horizontal and 4 vertical, whatever Shift has
    // chosen.
    if (doc->tabletInput == 3) e = 0;
    if (doc->tabletInput == 4) d = 0;
    *dx = int32_t(std::trunc(d * 1000));
    *dy = int32_t(std::trunc(e * 1000));
    // Window rows grow downward while world y grows upward, hence the minus sign for the vertical
    // offset.
    st->dragOffsetH = int32_t(std::trunc(d * doc->pixelsPerMmX));
    st->dragOffsetV = int32_t(std::trunc(-e * doc->pixelsPerMmY));
    const double f = ui_unitFactor(doc->unit);
    setStatus(doc, x * f, y * f, d * f, e * f);
}

// The turn from the anchor to the cursor about the centre, as the editor keeps it (clockwise).
double editorAngle(Document* doc) {
    NodeEditState* st = stateOf(doc);
    // Both vectors point from the point to the centre. Being reversed alike, they still give the
    // right difference between the two directions.
    const double x1 = st->centreX - st->dragAnchor[0][0], y1 = st->centreY - st->dragAnchor[0][1];
    const double x2 = st->centreX - doc->cursorX, y2 = st->centreY - doc->cursorY;
    const double a1 = x1 == 0 && y1 == 0 ? 0 : std::atan2(y1, x1);
    const double a2 = x2 == 0 && y2 == 0 ? 0 : std::atan2(y2, x2);
    // Start minus end makes clockwise positive. The result is not reduced: with the anchor right
    // of the centre and the cursor straight above, it is 270 degrees, the same as 90 the other
    // way.
    double angle = a1 - a2;
    // Rounds to the nearest multiple of the step: with 15 degrees, 37 becomes 30 and 38 becomes
    // 45. A step of 0 turns this off and avoids a division by zero.
    if ((doc->shiftDown || tabletCopies(doc)) && doc->angleSnap > 0) {
        const double step = doc->angleSnap * kDegree;
        angle = std::floor(angle / step + 0.5) * step;
    }
    return angle;
}

}  // namespace

NodeDragModule& node_dragModule() {
    return gDrag.shown;
}

void node_beginPointDrag(Document* doc, int16_t rotate) {
    node_beginDrag(doc, rotate, 0);
}

// Returns 0 with the groups freed when there is nothing to drag. After 1 the groups stay built,
// and node_endPointDrag frees them.
int16_t node_beginDrag(Document* doc, int16_t rotate, int16_t typed) {
    NodeEditState* st = stateOf(doc);
    NodeStore* store = storeOf(doc);
    if (!st || !store) return 0;
    node_buildGroups(doc);
    NodeGroupModule& m = node_groupModule();
    // A drag starts on the selected point pressed; typed values move from the group of the
    // last hit, or else the first.
    int32_t current = -1;
    for (int32_t gi = 0; gi < m.groupCount && current < 0; ++gi)
        if (m.lastClickPoint >= 0 && m.groups[gi].loop == m.hitLoop &&
            m.hitPoint >= m.groups[gi].first && m.hitPoint <= m.groups[gi].last)
            current = gi;
    // Kept apart because current may be filled in below for typed values, when hitPoint does not
    // belong to the chosen group.
    const bool onPoint = current >= 0;
    if (!onPoint && typed && m.groupCount > 0)
        current = m.currentGroup >= 0 && m.currentGroup < m.groupCount ? m.currentGroup : 0;
    if (current < 0) {
        node_freeGroups();
        return 0;
    }
    m.currentGroup = current;
    const PointGroup& g = m.groups[current];
    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, g.loop, &p);
    if (slot < 0) {
        node_freeGroups();
        return 0;
    }
    // Converted from 1/1000 mm to mm and read before the slot is unlocked. The anchor is stored as
    // x, y, while the centre and the axes are kept with y first.
    const NodePoint& anchor = p[onPoint ? m.hitPoint : g.first];
    st->dragAnchor[0][0] = anchor.x * 0.001;
    st->dragAnchor[0][1] = anchor.y * 0.001;
    dc_unlockLoop(store, slot, 0);

    // Must come before takeGroup, which reads the copy, rotate and whole-loop settings from this
    // record.
    gDrag = DragRecord{};
    NodeDragModule& d = gDrag.shown;
    d.active = 1;
    d.copy = doc->controlDown || tabletCopies(doc) ? 1 : 0;
    d.rotate = rotate ? 1 : 0;
    d.loop = g.loop;
    // Several selected runs in one loop shape the stretches between them together, so a plain move
    // previews that loop as one piece.
    d.wholeLoop = !d.copy && !d.rotate && store->nodeLoops[g.loop].selectedRuns > 1 ? 1 : 0;
    st->dragOffsetH = st->dragOffsetV = 0;
    st->dragAngle = 0;
    doc->dragOperation = NODE_OP_POINT_DRAG;

    const int32_t capacity =
        st->screen ? (rotate ? st->screenCapacity / 2 : st->screenCapacity) : 0;
    int32_t used = 0;
    // The group under the cursor is taken first, so it gets its place in the buffer before the
    // others use it up.
    takeGroup(doc, current, true, capacity, &used);
    // Other groups of a loop previewed whole are already marked in its piece; taking them again
    // would draw their lines twice and cancel them in XOR.
    for (int32_t gi = 0; gi < m.groupCount; ++gi)
        if (gi != current && !(d.wholeLoop && m.groups[gi].loop == d.loop))
            takeGroup(doc, gi, false, capacity, &used);
    d.pieces = int32_t(gDrag.pieces.size());
    d.previewPoints = used;
    if (d.copy && doc->window) xvt_win_set_cursor(doc->window, CURSOR(kCursorCopy));
    return 1;
}

void node_dragPoints(Document* doc) {
    NodeEditState* st = stateOf(doc);
    NodeDragModule& d = gDrag.shown;
    if (!st || !d.active) return;
    // The first call has no old outline to erase; from then on each call erases one and draws one.
    if (d.drawn)
        drawPreview(doc);
    else
        d.drawn = 1;
    if (d.rotate) {
        st->dragAngle = editorAngle(doc);
        // The editor keeps the turn clockwise, while the motion, the undo step and the status
        // field take it the other way round.
        d.angle = -st->dragAngle;
        doc->statusValues[3] = -st->dragAngle * kToDegrees;
    } else {
        translation(doc, &d.dx, &d.dy);
    }
    // The old outline had to be erased above, because this overwrites the screen points it was
    // drawn from.
    computePreview(doc);
    drawPreview(doc);
}

void node_endPointDrag(Document* doc) {
    NodeEditState* st = stateOf(doc);
    NodeDragModule& d = gDrag.shown;
    doc->dragOperation = NODE_OP_NONE;
    if (!st || !d.active) return;
    if (d.drawn) drawPreview(doc);
    const NodeGroupModule& m = node_groupModule();
    // Copying a single point on its own makes no step; the drag just ends.
    const bool single = m.groupCount == 1 && m.groups[0].first == m.groups[0].last;
    if (!(d.copy && single)) {
        const int32_t code = d.copy ? UNDO_COPY : d.rotate ? UNDO_ROTATE : UNDO_MOVE;
        if (d.rotate) {
            node_transformStep(doc, code, 1, -st->dragAngle, CentrePoint{st->centreY, st->centreX},
                               0, 0, d.copy);
        } else {
            // The distance is worked out again from the cursor at release, so it holds even
            // without a last move. A turn uses the angle of the last move instead, which is 0 if
            // there was none.
            int32_t dx = 0, dy = 0;
            translation(doc, &dx, &dy);
            node_transformStep(doc, code, 0, 0, CentrePoint{}, dx, dy, d.copy);
        }
    }
    // The groups go only after the step has been made, and the drag record last, since the
    // branches above still read it.
    node_freeGroups();
    gDrag = DragRecord{};
}

// --- the rotation centre --------------------------------------------------------------------

void node_drawCentreMarker(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st || !doc->window) return;
    NodeViewClip clip(doc);
    node_drawMarkerGlyph(doc->window, 1, packed(windowOf(doc, st->centreY, st->centreX)), 1);
    xvt_dwin_set_draw_mode(doc->window, M_COPY);
}

// On a hit the centre drag becomes the current operation, and node_dragCentreMarker can follow the
// cursor.
int16_t node_hitCentreMarker(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st || !near(windowOf(doc, st->centreY, st->centreX), doc->cursorPoint, NODE_MARK_PIXELS))
        return 0;
    doc->dragOperation = NODE_OP_CENTRE;
    return 1;
}

void node_dragCentreMarker(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st) return;
    // Erases the marker at its old place; the same call after the change draws it at the new one.
    node_drawCentreMarker(doc);
    double yx[2] = {doc->cursorY, doc->cursorX};
    if (doc->controlDown || tabletCopies(doc)) node_snapToPoint(doc, yx);
    st->centreY = yx[0], st->centreX = yx[1];
    node_drawCentreMarker(doc);
}

void node_endCentreDrag(Document* doc) {
    doc->dragOperation = NODE_OP_NONE;
}

// --- the axes -------------------------------------------------------------------------------

void node_drawAxis(Document* doc, int32_t axis) {
    NodeEditState* st = stateOf(doc);
    if (!st) return;
    // An axis is four numbers: y and x of its first end, then y and x of its second end.
    const double* a = node_axis(st, axis);
    doc->statusValues[3] = node_axisAngle(a);
    if (!doc->window) return;
    NodeViewClip clip(doc);
    node_drawMarkerGlyph(doc->window, 2, packed(windowOf(doc, a[0], a[1])), 1);
    node_drawMarkerGlyph(doc->window, 1, packed(windowOf(doc, a[2], a[3])), 1);
    const NodeViewWindow v = node_viewWindow(doc);
    NodeSegment s{};
    // The line is cut to the visible part before it is converted, so its ends stay within the
    // 16-bit window coordinates.
    node_clipLineToBox(a, &s, SelectionBox{v.y1 * 0.001, v.x0 * 0.001, v.y0 * 0.001, v.x1 * 0.001});
    const int32_t line[2] = {packed(windowOf(doc, s.y0, s.x0)), packed(windowOf(doc, s.y1, s.x1))};
    node_drawPolyline(doc->window, line, 2, kMarkColour, nullptr);
    xvt_dwin_set_draw_mode(doc->window, M_COPY);
}

int16_t node_pressAxisTool(Document* doc, int32_t tool) {
    NodeEditState* st = stateOf(doc);
    if (!st) return 0;
    st->activeAxis = tool == NODE_TOOL_MIRROR ? NODE_AXIS_MIRROR : NODE_AXIS_ALIGN;
    double* a = node_axis(st, st->activeAxis);
    const bool mirror = tool == NODE_TOOL_MIRROR;
    // The mirror tool tests the present cursor, the alignment tool the place of the press.
    const double qy = mirror ? doc->cursorY : doc->pressY, qx = mirror ? doc->cursorX : doc->pressX;
    const Point16 at = mirror ? doc->cursorPoint : doc->pressPoint;
    // The marker of the second end is tested before the line, so a press where both match turns
    // the axis instead of shifting it.
    if (near(windowOf(doc, a[2], a[3]), at, NODE_MARK_PIXELS)) {
        // The axis is set straight at once, erased before and drawn after, and 0 tells that no
        // drag follows.
        if (doc->tabletInput == 3 || doc->tabletInput == 4) {
            node_drawAxis(doc, st->activeAxis);
            node_setAxisStraight(doc, st->activeAxis, doc->tabletInput == 4 ? 1 : 0);
            node_drawAxis(doc, st->activeAxis);
            doc->dragOperation = NODE_OP_NONE;
            return 0;
        }
        doc->dragOperation = NODE_OP_AXIS;
        st->draggedEnd = 1;
    } else {
        // Squared sides of the triangle formed by both ends and the press.
        const double d01 = (a[1] - a[3]) * (a[1] - a[3]) + (a[0] - a[2]) * (a[0] - a[2]);
        const double dq1 = (qx - a[3]) * (qx - a[3]) + (qy - a[2]) * (qy - a[2]);
        const double d0q = (a[1] - qx) * (a[1] - qx) + (a[0] - qy) * (a[0] - qy);
        // Refuses points closer than about 0.03 mm to each other, which would bring a division by
        // almost zero below.
        if (!(d01 > 0.001 && dq1 > 0.001 && d0q > 0.001)) return 0;
        // The law of cosines gives the angle at the second end; the clamp keeps rounding from
        // pushing acos out of its range. With ends (10,0) and (0,0) and a press at (3,4) the
        // cosine is 60 / 100 = 0.6.
        const double cosine =
            std::clamp((d01 + dq1 - d0q) / (2 * std::sqrt(d01) * std::sqrt(dq1)), -1.0, 1.0);
        // Sine times the distance to the second end is the distance from the line: 0.8 x 5 = 4 mm
        // in that example, then turned into pixels.
        const double distance = std::sin(std::acos(cosine)) * std::sqrt(dq1) * doc->pixelsPerMmX;
        if (!(distance < NODE_AXIS_LINE_PIXELS)) return 0;
        doc->dragOperation = NODE_OP_AXIS;
        st->draggedEnd = -1;
        node_drawAxis(doc, st->activeAxis);
        // The second end is shifted first, as the shift is measured from the first end's old
        // position. Swapping these two lines would leave the second end behind.
        a[2] += qy - a[0], a[3] += qx - a[1];
        a[0] = qy, a[1] = qx;
        node_drawAxis(doc, st->activeAxis);
    }
    st->dragAnchor[1][0] = doc->cursorX;
    st->dragAnchor[1][1] = doc->cursorY;
    return 1;
}

void node_dragAxis(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st) return;
    double* a = node_axis(st, st->activeAxis);
    node_drawAxis(doc, st->activeAxis);
    double yx[2] = {doc->cursorY, doc->cursorX};
    // -1 means the line was grabbed and the axis moves parallel to itself; otherwise only the
    // second end moves and the axis turns about the first.
    if (st->draggedEnd == -1) {
        if (doc->controlDown) node_snapToPoint(doc, yx);
        if (std::fabs(yx[1] - a[1]) > 0.001 || std::fabs(yx[0] - a[0]) > 0.001) {
            a[2] += yx[0] - a[0], a[3] += yx[1] - a[1];
            a[0] = yx[0], a[1] = yx[1];
        }
    } else {
        // Control, which snaps to a point, takes precedence over the angle steps of Shift.
        if (doc->controlDown) {
            node_snapToPoint(doc, yx);
        } else if (doc->shiftDown && doc->angleSnap > 0) {
            // Only the direction is rounded and the length stays: with 45 degree steps, 10 right
            // and 9 up (about 42 degrees) becomes roughly 9.5 each way.
            const double step = doc->angleSnap * kDegree;
            const double dx = doc->cursorX - a[1], dy = doc->cursorY - a[0];
            const double length = std::hypot(dx, dy);
            const double angle = std::floor(std::atan2(dy, dx) / step + 0.5) * step;
            yx[0] = a[0] + length * std::sin(angle);
            yx[1] = a[1] + length * std::cos(angle);
        }
        // The second end is not put on top of the first, because the axis would then have no
        // direction; it keeps its last place.
        if (std::fabs(yx[1] - a[1]) > 0.001 || std::fabs(yx[0] - a[0]) > 0.001)
            a[2] = yx[0], a[3] = yx[1];
    }
    node_drawAxis(doc, st->activeAxis);
}

void node_endAxisDrag(Document* doc) {
    NodeEditState* st = stateOf(doc);
    doc->dragOperation = NODE_OP_NONE;
    if (!st) return;
    double* a = node_axis(st, st->activeAxis);
    const Point16 end = windowOf(doc, a[2], a[3]);
    // An end still in view needs no correction, and its handle can be grabbed again.
    if (coord_pointInRect(end.h, end.v, doc->viewRect)) return;
    // An end outside the view comes back onto the line 10 pixels inside it.
    const Rect16 v = doc->viewRect;
    const Rect16 inner{int16_t(v.top + 10), int16_t(v.left + 10), int16_t(v.bottom - 10),
                       int16_t(v.right - 10)};
    Box box{};
    coord_windowToBox(&box, viewOf(doc), &inner);
    NodeSegment s{};
    node_clipLineToBox(a, &s, SelectionBox{box.top, box.left, box.bottom, box.right});
    // Erases the axis with its old end, which must happen before the new one is stored.
    node_drawAxis(doc, st->activeAxis);
    // Of the two points where the line meets the inner box, the one farther from the first end in
    // x is chosen. On an upright axis neither is farther, and the second is taken.
    const bool first = std::fabs(s.x0 - a[1]) > std::fabs(s.x1 - a[1]);
    a[2] = first ? s.y0 : s.y1;
    a[3] = first ? s.x0 : s.x1;
    node_drawAxis(doc, st->activeAxis);
}

// --- the reference box and alignment ---------------------------------------------------------

void node_drawReferenceGuides(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st || !doc->window) return;
    NodeViewClip clip(doc);
    const double* b = st->referenceBox;  // top, left, bottom, right
    const Point16 tl = windowOf(doc, b[0], b[1]), br = windowOf(doc, b[2], b[3]);
    const Rect16 v = doc->viewRect;
    auto line = [&](Point16 from, Point16 to) {
        const int32_t pts[2] = {packed(from), packed(to)};
        node_drawPolyline(doc->window, pts, 2, kMarkColour, nullptr);
    };
    // If both edges fall on the same pixel column or row, the line is drawn once, because a second
    // XOR pass would wipe it out.
    for (int16_t h : {tl.h, br.h}) {
        line(Point16{v.top, h}, Point16{v.bottom, h});
        if (tl.h == br.h) break;
    }
    for (int16_t y : {tl.v, br.v}) {
        line(Point16{y, v.left}, Point16{y, v.right});
        if (tl.v == br.v) break;
    }
    xvt_dwin_set_draw_mode(doc->window, M_COPY);
}

int16_t node_alignCommand(Document* doc, int32_t code) {
    switch (code) {
        case 'H':
        case 'I':
        case 'J':
        case 'K':
        case 'L':
        case 'M':
        case 'N':
            node_alignToReference(doc, code);
            return 1;
        case ']':
            // Erases the guides of the old reference box; the call after the change draws those of
            // the new one.
            node_drawReferenceGuides(doc);
            node_setReferenceBox(doc, doc->controlDown);
            node_drawReferenceGuides(doc);
            return 1;
        // Reported as handled although nothing is done here.
        case '_':
            return 1;
        default:
            return 0;
    }
}

void node_alignToAxisCmd(Document* doc) {
    // The modifier keys are read afresh first, so the alignment finds their present state in the
    // document.
    sys_readModifierKeys(doc);
    node_alignToAxis(doc);
}

void node_drawToolMarks(Document* doc) {
    NodeEditState* st = stateOf(doc);
    if (!st) return;
    // While the zoom tool is active, the marks of the tool used before it stay visible.
    switch (doc->tool == NODE_TOOL_ZOOM ? doc->previousTool : doc->tool) {
        case NODE_TOOL_CENTRE:
            node_drawCentreMarker(doc);
            break;
        case NODE_TOOL_MIRROR:
            node_drawAxis(doc, NODE_AXIS_MIRROR);
            break;
        case NODE_TOOL_ALIGN:
            node_drawAxis(doc, NODE_AXIS_ALIGN);
            break;
        case NODE_TOOL_REFBOX:
            node_drawReferenceGuides(doc);
            break;
        case NODE_TOOL_BOX:
            if (st->boxShown) {
                st->boxShown = 0;
                node_drawScaleBox(doc, 0);
            }
            break;
        default:
            break;
    }
}
