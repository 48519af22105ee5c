/*
 * Shifts, rotates or copies the points of the current group table and replays such steps for undo
 * and redo. node_transformStep writes a header and the selection to the undo record, then runs
 * node_transformPoints or node_copyTransformed; node_undoRestoreTransform reads the same layout
 * back and runs the same two functions, or deletes the copies. Both need a built table and return
 * at once without one. The screen hooks are shared state, whose held field lets NodeRedrawAll
 * replace the drawing of single loops by one pass over all.
 */
#include "nodeedit/node_move.h"

#include <algorithm>
#include <cmath>

#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_undo.h"
#include "platform/bytes.h"

namespace {

NodeScreenHooks gHooks;

NodeStore* editedStore(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}

void xorLoop(Document* doc, int32_t loop) {
    if (gHooks.xorLoop && !gHooks.held) gHooks.xorLoop(doc, loop);
}

// A moved record on one of its neighbours (four before, three after) moves 0.002 mm right until
// it lies on none. A loop's end may lie on its start: that closes the loop.
void nudge(NodePoint* p, int32_t n, int32_t i) {
    const int32_t from = std::max(0, i - 4), to = std::min(n - 1, i + 3);
    for (int32_t k = from; k <= to; ++k) {
        if (k == i || p[k].x != p[i].x || p[k].y != p[i].y) continue;
        if ((i == 0 && k == n - 1) || (i == n - 1 && k == 0)) continue;
        p[i].x += 2;
        // Starts the scan over, since the shifted record may now lie on a neighbour already
        // passed: with neighbours at x 500 and 502, a record landing on 500 goes to 502 and then
        // 504.
        k = from - 1;
    }
}

// After a loop's records moved: its curve points, its box, unlocked as changed and drawn again.
void finishMoved(Document* doc, NodeStore* store, int32_t loop, int32_t slot, NodePoint* p) {
    // Curve points are refilled before the box is computed from the records. The last draw pairs
    // with the one the caller made before locking.
    NodeLoop& e = store->nodeLoops[loop];
    node_fillSplinePoints(p, e.pointSlots);
    node_computeLoopBox(doc, p, &e);
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    xorLoop(doc, loop);
}

bool readI16(Document* doc, int16_t* v) {
    uint8_t raw[2];
    if (!undo_read(doc, raw, 2)) return false;
    *v = int16_t(bytes::getU16le(raw));
    return true;
}

// Stored as kind, then dx and dy for kind 0 or angle, cx and cy otherwise, then copy: 12 or 28
// bytes. node_transformStep writes this order, so both must change together.
struct Header {
    int16_t kind = 0;
    int32_t dx = 0, dy = 0;
    double angle = 0, cx = 0, cy = 0;
    int16_t copy = 0;
};

bool readHeader(Document* doc, Header& h) {
    if (!readI16(doc, &h.kind)) return false;
    if (h.kind == 0) {
        uint8_t raw[8];
        if (!undo_read(doc, raw, 8)) return false;
        bytes::Reader in(raw, 8);
        h.dx = in.i32le();
        h.dy = in.i32le();
    } else {
        uint8_t raw[24];
        if (!undo_read(doc, raw, 24)) return false;
        bytes::Reader in(raw, 24);
        h.angle = in.f64le();
        h.cx = in.f64le();
        h.cy = in.f64le();
    }
    return readI16(doc, &h.copy);
}

}  // namespace

void NodeMotion::apply(NodePoint& p) const {
    if (!rotate) {
        p.x += dx;
        p.y += dy;
        return;
    }
    // X and Y are both taken before p.x is overwritten. A quarter turn about x 1, y 0 mm takes the
    // record 3000, 0 to 1000, 2000.
    const double X = p.x * 0.001 - cx, Y = p.y * 0.001 - cy;
    p.x = int32_t(std::trunc((cx + X * cos - Y * sin) * 1000));
    p.y = int32_t(std::trunc((Y * cos + X * sin + cy) * 1000));
}

NodeMotion node_motion(int32_t dx, int32_t dy, int16_t rotate, double angle, double centreY,
                       double centreX) {
    NodeMotion m;
    m.dx = dx, m.dy = dy;
    m.rotate = rotate != 0;
    // Sine and cosine are computed once for the whole motion. The centre is passed y first, so
    // swapped arguments would compile unnoticed.
    if (m.rotate) m.cos = std::cos(angle), m.sin = std::sin(angle), m.cx = centreX, m.cy = centreY;
    return m;
}

NodeScreenHooks& node_screenHooks() {
    return gHooks;
}

void node_xorAllLoops(Document* doc) {
    NodeStore* store = editedStore(doc);
    if (!store || !gHooks.xorLoop || gHooks.held) return;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L)
        gHooks.xorLoop(doc, L);
}

// The previous held value is kept so that these objects can nest: an inner one finds it set and
// draws nothing. Drawing must come before held is set, and in the destructor after it is restored,
// because node_xorAllLoops returns while it is set.
NodeRedrawAll::NodeRedrawAll(Document* doc) : doc_(doc), held_(gHooks.held) {
    if (!held_) node_xorAllLoops(doc_);
    gHooks.held = 1;
}

NodeRedrawAll::~NodeRedrawAll() {
    gHooks.held = held_;
    if (!held_) node_xorAllLoops(doc_);
}

// Relies on groups of one loop standing next to each other in the table, so that each such row
// needs one lock and one redraw.
void node_transformPoints(Document* doc, int32_t dx, int32_t dy, int16_t rotate, double angle,
                          const CentrePoint* centre) {
    NodeStore* store = editedStore(doc);
    const NodeGroupModule& m = node_groupModule();
    if (!store || !m.groups) return;
    const NodeMotion motion =
        node_motion(dx, dy, rotate, angle, centre ? centre->y : 0, centre ? centre->x : 0);
    for (int32_t gi = 0; gi < m.groupCount;) {
        const int32_t loop = m.groups[gi].loop;
        if (loop < 0 || loop >= store->nodeLoopCount) {
            ++gi;
            continue;
        }
        xorLoop(doc, loop);
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, loop, &p);
        const int32_t n = store->nodeLoops[loop].pointSlots;
        for (; gi < m.groupCount && m.groups[gi].loop == loop; ++gi) {
            // Without a lock the row is still stepped over; otherwise the outer loop would meet
            // the same group forever.
            if (slot < 0) continue;
            const PointGroup& g = m.groups[gi];
            const bool whole = g.flags & NODE_GROUP_WHOLE_LOOP;
            for (int32_t i = std::max(0, g.first); i <= g.last && i < n; ++i) {
                motion.apply(p[i]);
                // A whole loop keeps its points' relative positions, but part of one can land on
                // neighbours that did not move.
                if (!whole) nudge(p, n, i);
            }
        }
        if (slot >= 0)
            finishMoved(doc, store, loop, slot, p);
        else
            xorLoop(doc, loop);
    }
}

void node_copyTransformed(Document* doc, int32_t dx, int32_t dy, int16_t rotate, double angle,
                          double centreY, double centreX) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = editedStore(doc);
    NodeGroupModule& m = node_groupModule();
    if (!store || !m.groups) return;
    const NodeMotion motion = node_motion(dx, dy, rotate, angle, centreY, centreX);
    // The source loop loses its selection and markers once its groups are copied.
    auto release = [&](int32_t loop) {
        // Also covers the first call, where source is still -1. A loop is released only when the
        // table moves on to another, because its remaining groups are still to be copied.
        if (loop < 0 || loop >= store->nodeLoopCount) return;
        xorLoop(doc, loop);
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, loop, &p);
        NodeLoop& e = store->nodeLoops[loop];
        e.flags &= ~(NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
        if (slot >= 0) {
            for (int32_t i = 0; i < e.pointSlots; ++i)
                p[i].code &= ~NODE_POINT_SELECTED;
            dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
        }
        xorLoop(doc, loop);
    };
    int32_t source = -1;
    for (int32_t gi = 0; gi < m.groupCount; ++gi) {
        PointGroup& g = m.groups[gi];
        if (g.loop != source) {
            release(source);
            source = g.loop;
        }
        // A single record cannot form a loop of its own; -1 makes node_transformPoints skip the
        // group.
        if (g.loop < 0 || g.first == g.last) {
            g.loop = -1;
            continue;
        }
        const int32_t n = g.last - g.first + 1;
        NodePoint* to = nullptr;
        int32_t slot = dc_insertLoop(store, n + DC_LOCK_MARGIN, -1, &to);
        if (slot < 0) {
            g.loop = -1;
            continue;
        }
        const int32_t copy = store->nodeSlots[slot].loop;
        // The source is read through a second lock: the new loop's buffer stays locked.
        NodePoint* from = nullptr;
        const int32_t sourceSlot = dc_lockLoop(store, source, &from);
        // The new loop is already in the store, so it is unlocked and deleted again.
        if (sourceSlot < 0) {
            dc_unlockLoop(store, slot, 0);
            dc_deleteLoop(store, copy);
            g.loop = -1;
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            to[i] = from[g.first + i];
            motion.apply(to[i]);
        }
        dc_unlockLoop(store, sourceSlot, 0);
        // The run becomes a separate loop, so its ends get codes 1 and 2 whatever they were inside
        // the source; just the selected bit is kept.
        to[0].code = (to[0].code & NODE_POINT_SELECTED) | 1;
        to[n - 1].code = (to[n - 1].code & NODE_POINT_SELECTED) | 2;
        NodeLoop& e = store->nodeLoops[copy];
        e.pointSlots = n;
        e.flags = NODE_LOOP_MARKERS | NODE_LOOP_SELECTED;
        node_removeFillerSlots(to, &e);
        if (node_insertFillerSlots(obj, &to, &store->nodeLoops[copy], &slot) == 1)
            node_fillSplinePoints(to, store->nodeLoops[copy].pointSlots);
        node_computeLoopBox(doc, to, &store->nodeLoops[copy]);
        // Read after the fillers are renewed, since that can change the count and the group's last
        // record depends on it.
        const int32_t records = store->nodeLoops[copy].pointSlots;
        dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
        xorLoop(doc, copy);
        // The table entry now describes the copy, so the selection written after copying is that
        // of the new loops.
        g = PointGroup{
            0,  records - 1, copy, NODE_GROUP_AT_START | NODE_GROUP_AT_END | NODE_GROUP_WHOLE_LOOP,
            -1, 0,           0};
    }
    release(source);
}

void node_transformStep(Document* doc, int32_t code, int16_t rotate, double angle,
                        CentrePoint centre, int32_t dx, int32_t dy, int16_t copy) {
    // When no undo entry is opened the points are still transformed, only nothing is written.
    const bool recorded = undo_push(doc, code, node_undoRestoreTransform) != 0;
    if (recorded) {
        bytes::Writer w;
        w.i16le(rotate ? 1 : 0);
        if (rotate) {
            w.f64le(angle);
            w.f64le(centre.x);
            w.f64le(centre.y);
        } else {
            w.i32le(dx);
            w.i32le(dy);
        }
        w.i16le(copy);
        undo_write(doc, w.data().data(), w.size());
        // Must precede the transform, because a copy rewrites the table and deselects the source.
        node_undoWriteSelection(doc);
    }
    if (copy) {
        node_copyTransformed(doc, dx, dy, rotate, angle, centre.y, centre.x);
        if (recorded) {
            // Mark 1 is where undo finds the selection of the copies, mark 2 the end of the
            // record, where redo leaves off.
            undo_tell(doc, 1);
            node_undoWriteSelection(doc);
            undo_tell(doc, 2);
        }
    } else {
        node_transformPoints(doc, dx, dy, rotate, angle, &centre);
    }
    doc_setModified(doc, 1);
}

int16_t node_undoRestoreTransform(Document* doc, UndoEntry*, int32_t direction) {
    if (!editedStore(doc)) return 1;
    const bool undo = direction == UNDO_DIR_UNDO;
    Header h;
    if (!readHeader(doc, h)) return 1;
    // The reverse motion is the negated shift, or the negated angle about the same centre.
    if (undo) h.angle *= -1.0, h.dx = -h.dx, h.dy = -h.dy;
    NodeRedrawAll redraw(doc);
    int16_t result = 1;
    // Undoing a copy takes two passes: from mark 1 the selection of the copies is read and those
    // are deleted, then the record is read from its start to select the source points again. The
    // header is reread just to get past it.
    if (undo && h.copy) {
        if (!undo_seek(doc, 1)) {
            result = 1;
        } else if (!node_undoReadSelection(doc, 1, 1, 1)) {
            result = 0;
        } else {
            // The Control state is put back after the deletion, so undo leaves it as it was.
            const int16_t control = doc->controlDown;
            node_deleteSelectedPoints(doc, 0);
            doc->controlDown = control;
            node_freeGroups();
            if (undo_seek(doc, 0) && readHeader(doc, h))
                result = node_undoReadSelection(doc, 1, 1, 1);
        }
    } else if (!node_undoReadSelection(doc, 1, 1, 1)) {
        result = 0;
    } else if (h.copy) {
        node_copyTransformed(doc, h.dx, h.dy, h.kind, h.angle, h.cy, h.cx);
        // Skips the stored selection of the copies, which redo has just made anew.
        undo_seek(doc, 2);
    } else {
        const CentrePoint centre{h.cy, h.cx};
        node_transformPoints(doc, h.dx, h.dy, h.kind, h.angle, &centre);
    }
    node_freeGroups();
    return result;
}
