/*
 * Builds the loops of a point-edited object one point at a time. A start point opens a new loop in
 * a locked slot of the object's node store, later points are appended to that slot's buffer, and
 * finishing trims the slot, completes the loop and unlocks it. Curves arrive as knots in the
 * shared spline work area and are turned into filler points and knots that take the same path. The
 * last loop must be finished explicitly, since otherwise only the next start closes it.
 */
#include "nodeedit/node_capture.h"

#include <climits>
#include <cmath>

#include "core/contour.h"
#include "core/node_store.h"
#include "core/spline.h"
#include "document/document.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_move.h"

namespace {

// One instance serves all objects: lastReal indexes the buffer of the loop being built, so the
// points of two objects must not be added in turns.
NodeCaptureModule gModule = {};

SplineWork& work() {
    return spline_module().splineWork;
}

// Millimetres to 1/1000 mm, truncated toward zero and kept inside the point's range.
int32_t toMicro(double mm) {
    double v = std::trunc(mm * 1000.0);
    // NaN fails both range tests below and would reach the integer cast, where the result is
    // undefined.
    if (std::isnan(v)) return 0;
    if (v > INT32_MAX) return INT32_MAX;
    // The lower bound is -INT32_MAX, not INT32_MIN, so a stored coordinate can be negated without
    // overflow.
    if (v < -INT32_MAX) return -INT32_MAX;
    return int32_t(v);
}

bool isSpline(int32_t code) {
    return code == PT_SPLINE_CLOSED || code == PT_SPLINE;
}

// Null for any object not under point editing, which makes the callers do nothing.
NodeStore* storeOf(DocObject* obj) {
    if (!obj || obj->kind != OBJ_KIND_POINTDATA || !obj->nodeEdit) return nullptr;
    return &obj->kindData.pointData.nodeStore;
}

void widen(NodeLoop& e, const NodePoint& p) {
    if (p.x < e.minX) e.minX = p.x;
    if (p.x > e.maxX) e.maxX = p.x;
    if (p.y < e.minY) e.minY = p.y;
    if (p.y > e.maxY) e.maxY = p.y;
}

// Stores the point behind the loop's last record; false when the buffer is full.
bool append(NodeEditState* st, NodeStore* store, NodeLoop& e, const NodePoint& p) {
    int32_t n = e.pointSlots;
    if (n >= store->nodeSlots[st->lockedSlot].capacity) return false;
    st->lockedPoints[n] = p;
    // Fillers do not move lastReal, so it stays on the last real point, which the duplicate test
    // compares with.
    if ((p.code & 0xF) != PT_FILLER) gModule.lastReal = n;
    e.pointSlots = n + 1;
    return true;
}

// Ends the open loop, if there is one. Resizing comes first because it may hand back another slot
// and buffer; the spline fill, the box and the undo record then work on that buffer, before the
// unlock ends its use.
void finishLoop(DocObject* obj, int32_t flags) {
    NodeStore* store = storeOf(obj);
    if (!store) return;
    NodeEditState* st = obj->nodeEdit;
    if (st->lockedSlot < 0) return;
    const int32_t loop = store->nodeLoopCount - 1;
    NodeLoop& e = store->nodeLoops[loop];
    NodePoint* buf = st->lockedPoints;
    int32_t slot = dc_resizeLoop(store, st->lockedSlot, e.pointSlots + DC_LOCK_MARGIN, &buf);
    // If the resize fails, the loop is finished in the slot it already has.
    if (slot < 0) slot = st->lockedSlot, buf = st->lockedPoints;
    node_fillSplinePoints(buf, e.pointSlots);
    if (obj->document) node_computeLoopBox(obj->document, buf, &e);
    if ((flags & NODE_ADD_UNDO) && obj->document) node_undoWriteAddedLoop(obj->document, loop, buf);
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    st->lockedSlot = -1;
    st->lockedPoints = nullptr;
    const NodeScreenHooks& hooks = node_screenHooks();
    // Drawing waits until the loop is unlocked, and is skipped while the hooks are held.
    if (hooks.xorLoop && !hooks.held && obj->document) hooks.xorLoop(obj->document, loop);
}

}  // namespace

NodeCaptureModule& node_captureModule() {
    return gModule;
}

int node_addPoint(Document*, DocObject* obj, int32_t code, double x, double y, int32_t flags) {
    NodeStore* store = storeOf(obj);
    if (!store) return 0;
    NodeEditState* st = obj->nodeEdit;
    NodePoint p{code, toMicro(x), toMicro(y)};
    if (flags & NODE_ADD_SELECTED) p.code |= NODE_POINT_SELECTED;
    // The low four bits of a code are the kind of point; the bits above them carry flags such as
    // the selected mark.
    int32_t kind = code & 0xF;

    // A point that arrives with no loop open starts one too, whatever its kind. Any loop still
    // open is finished first, with the flags of this new point.
    if (kind == PT_START || st->lockedSlot < 0) {
        finishLoop(obj, flags);
        NodePoint* buf = nullptr;
        int32_t slot = dc_insertLoop(store, DC_SLOT_SIZES[0], -1, &buf);
        if (slot < 0) return 0;
        st->lockedSlot = slot;
        st->lockedPoints = buf;
        NodeLoop& e = store->nodeLoops[store->nodeLoopCount - 1];
        e.minX = e.maxX = p.x;
        e.minY = e.maxY = p.y;
        e.flags = (flags & NODE_ADD_SELECTED) ? NODE_LOOP_MARKERS | NODE_LOOP_SELECTED : 0;
        e.pointSlots = 0;
        gModule.lastReal = 0;
        // A loop always begins with a start.
        p.code = (p.code & ~0xF) | PT_START;
        return append(st, store, e, p) ? 1 : 0;
    }

    // The loop being built is always the last in the store.
    NodeLoop& e = store->nodeLoops[store->nodeLoopCount - 1];
    widen(e, p);
    bool add = true;
    // A real point on the same spot as the last real one would make a segment of no length.
    // Fillers are exempt from the test.
    if (kind != PT_FILLER) {
        const NodePoint& last = st->lockedPoints[gModule.lastReal];
        if (last.x == p.x && last.y == p.y) {
            if (isSpline(kind)) {
                // The fillers added since the last real point go with the dropped knot.
                add = false;
                e.pointSlots = gModule.lastReal + 1;
            } else if (isSpline(last.code)) {
                e.pointSlots = gModule.lastReal;
            } else {
                add = false;
            }
        }
        // This setting keeps a repeated point that would otherwise be dropped.
        if (!add && dc_module().writeDoublePoints) add = true;
        // No point is lost at the end of the buffer: the loop ends on it as a line point and
        // the next loop starts there.
        const int32_t room = store->nodeSlots[st->lockedSlot].capacity;
        if (add && e.pointSlots + 2 + NODE_FILLERS_PER_SEGMENT > room) {
            if (!isSpline(st->lockedPoints[gModule.lastReal].code))
                e.pointSlots = gModule.lastReal + 1;
            NodePoint end = p;
            end.code = (p.code & ~0xF) | PT_LINE;
            append(st, store, e, end);
            // Goes one level deep only: a start point takes the branch above, which finishes the
            // full loop and locks a fresh slot.
            return node_addPoint(obj->document, obj, PT_START, x, y, flags);
        }
    }
    if (add && !append(st, store, e, p)) return 0;
    return 1;
}

// The knots must already be in the spline work arrays, and knot first must already be in the loop,
// because only the points after it are added here.
int node_addCurveRun(Document* doc, DocObject* obj, int32_t first, int32_t last, int16_t closed,
                     int32_t lastCode, int32_t flags) {
    if (!spline_workReady()) return 0;
    SplineWork& w = work();
    // Two knots make a straight line, so no spline is solved.
    if (last - first <= 1) {
        node_addPoint(doc, obj, PT_LINE, w.knotX[last], w.knotY[last], flags);
        return 1;
    }
    int32_t end = spline_solve(first, last, closed);
    for (int32_t i = first; i < end; ++i) {
        double chord = w.chord[i], step = chord / 4;
        // Gives three fillers per segment: a chord of 8 has steps at 2, 4 and 6. The 0.96 keeps
        // rounding from adding a fourth filler on top of the next knot.
        for (double t = step; t < 0.96 * chord; t += step) {
            // The cubic is evaluated from the distance t past knot i, so t = 0 gives the knot
            // itself.
            double x = w.knotX[i] + t * (w.bx[i] + t * (w.cx[i] + t * w.dx[i]));
            double y = w.knotY[i] + t * (w.by[i] + t * (w.cy[i] + t * w.dy[i]));
            // Only the undo flag is passed on, so fillers never carry the selected mark.
            node_addPoint(doc, obj, PT_FILLER, x, y, flags & NODE_ADD_UNDO);
        }
        // The final knot takes the caller's code, so that the run can end as the caller needs.
        int32_t code = i + 1 == end ? lastCode : closed ? PT_SPLINE_CLOSED : PT_SPLINE;
        node_addPoint(doc, obj, code, w.knotX[i + 1], w.knotY[i + 1], flags);
    }
    return 1;
}

void node_finishLoop(Document* doc, int32_t flags) {
    // Works on the document's selection; with none, or with no loop open, nothing happens.
    if (doc) finishLoop(doc->selection, flags);
}
