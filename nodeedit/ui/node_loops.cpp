/*
 * Rewrites whole loops in the edited object's node store: mirrors, reverses, cuts, closes, opens
 * and joins them. An operation locks a loop by its index, changes the records in the locked
 * buffer, recomputes the box and unlocks the slot with DC_SLOT_CHANGED. Loops are drawn in XOR, so
 * a loop is drawn once before a change to erase it and once after to show it. The command
 * functions add the undo step; the restore functions read stored records back or run the operation
 * again. Closing, joining and opening work from the group table, which has to be built first and
 * is freed afterwards.
 */
#include "nodeedit/ui/node_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/ui/ui_screen.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_display.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_move.h"
#include "nodeedit/node_select.h"
#include "nodeedit/node_undo.h"
#include "nodeedit/tablet.h"
#include "platform/bytes.h"

namespace {

// The code field holds flags such as NODE_POINT_SELECTED next to the record's kind, so it is
// masked before kinds are compared.
constexpr int32_t kCodeMask = 0xF;
constexpr int32_t kSplinePoint = 5;

// Gives null for a null object, so callers can test the store alone before they touch the object.
NodeStore* storeOf(DocObject* obj) {
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}

bool isFiller(const NodePoint& p) {
    return (p.code & kCodeMask) == NODE_CODE_FILLER;
}
// Codes 4 and 5 both count as curve points; 5 is the kind that cutting inserts as kSplinePoint.
bool isCurve(const NodePoint& p) {
    const int32_t c = p.code & kCodeMask;
    return c == 4 || c == 5;
}

// Drawing is its own inverse: a second call with the same records erases what the first one drew.
// So one call belongs before the records change and one after it. Nothing is drawn without a hook
// or while held is set.
void xorLoop(Document* doc, int32_t loop) {
    const NodeScreenHooks& h = node_screenHooks();
    if (h.xorLoop && !h.held) h.xorLoop(doc, loop);
}

// NODE_EDIT_CHANGED is what makes node_leaveMode ask whether to keep the edit. The caller must
// already have checked that nodeEdit is set.
void markChanged(Document* doc, DocObject* obj) {
    obj->nodeEdit->flags |= NODE_EDIT_CHANGED;
    doc_setModified(doc, 1);
}

// The records of a part of a cut loop, with its box and markers, into the loop's locked buffer.
void storePart(Document* doc, NodeStore* store, int32_t slot, NodePoint* p,
               const std::vector<NodePoint>& part) {
    // The index is taken before a resize, because the slot number may change while the loop's
    // index stays.
    const int32_t loop = store->nodeSlots[slot].loop;
    const int32_t n = int32_t(part.size());
    // A part can outgrow its slot, since cutting a curve adds fillers and a spline point. The
    // resize returns the slot to use from here on and updates p. If it fails, nothing is written
    // and the slot is unlocked as unchanged.
    if (n > store->nodeSlots[slot].capacity) {
        const int32_t moved = dc_resizeLoop(store, slot, n, &p);
        if (moved < 0) {
            dc_unlockLoop(store, slot, 0);
            return;
        }
        slot = moved;
    }
    std::copy(part.begin(), part.end(), p);
    NodeLoop& e = store->nodeLoops[loop];
    e.pointSlots = n;
    // Fillers arrive with the coordinates 0,0 and are filled in before the box is computed from
    // the records.
    node_fillSplinePoints(p, n);
    node_computeLoopBox(doc, p, &e);
    e.flags |= NODE_LOOP_MARKERS;
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    xorLoop(doc, loop);
}

// The table's only group when it is one point of a loop of at least 4 records; else null.
const PointGroup* onePointOfALoop(const NodeStore* store) {
    // The result points into the group table, so callers copy the group before anything rebuilds
    // or frees that table.
    const NodeGroupModule& m = node_groupModule();
    if (m.groupCount != 1) return nullptr;
    const PointGroup& g = m.groups[0];
    const bool fits = g.loop >= 0 && g.loop < store->nodeLoopCount && g.first == g.last &&
                      store->nodeLoops[g.loop].pointSlots >= 4;
    return fits ? &g : nullptr;
}

// Inside a curve segment, NODE_FILLERS_PER_SEGMENT filler records stand between its two points.
// Their coordinates stay 0 until node_fillSplinePoints runs in storePart.
void pushFillers(std::vector<NodePoint>& out) {
    for (int32_t k = 0; k < NODE_FILLERS_PER_SEGMENT; ++k)
        out.push_back(NodePoint{NODE_CODE_FILLER, 0, 0});
}

}  // namespace

int node_mirrorLoop(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    if (!store || !obj->nodeEdit) return 0;
    NodeEditState* st = obj->nodeEdit;
    const int32_t source = st->currentLoop;
    if (source < 0 || source >= store->nodeLoopCount) return 0;
    const int32_t* button = digi_module().tabletButton;
    const bool copy = doc->controlDown || (button && (*button == 2 || *button == 34));

    // The axis runs from left to right, its angle within (-pi/2, pi/2].
    double x0 = st->mirrorAxis[1], y0 = st->mirrorAxis[0];
    // The axis array holds y before x: entries 0 and 1 are one end, entries 2 and 3 the other.
    double dx = st->mirrorAxis[3] - x0, dy = st->mirrorAxis[2] - y0;
    if (dx < 0) {
        x0 = st->mirrorAxis[3], y0 = st->mirrorAxis[2];
        dx = -dx, dy = -dy;
    }
    double a = std::atan2(dy, dx);
    if (a <= -1.5707963268)
        a += M_PI;
    else if (a > M_PI / 2)
        a -= M_PI;
    const double c = std::cos(a), s = std::sin(a);
    // The axis is scaled by 1000 to the unit of the loop records, 1/1000 mm.
    const double X0 = x0 * 1000, Y0 = y0 * 1000;

    // A copy is appended, so its index is the loop count as it stands before the insertion. The
    // undo step needs that index now, before the loop exists.
    const int32_t target = copy ? store->nodeLoopCount : source;
    node_undoBeginLoopChange(doc, target, copy ? 1 : 0, copy ? UNDO_COPY : UNDO_MIRROR);
    // Only a mirrored original has to vanish from the screen; when copying, the source stays drawn
    // as it is.
    if (!copy) xorLoop(doc, source);
    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, source, &p);
    if (slot < 0) return 0;
    const int32_t n = store->nodeLoops[source].pointSlots;
    // In place, q and p are the same buffer. That works because record i is computed from p[i]
    // alone and then written to q[i].
    NodePoint* q = p;
    int32_t copySlot = -1;
    if (copy) {
        copySlot = dc_insertLoop(store, n + 50, -1, &q);
        if (copySlot < 0) {
            dc_unlockLoop(store, slot, 0);
            return 0;
        }
        // The extent fields keep what dc_insertLoop put there, as they belong to the new loop's
        // own storage. The record count and flags follow the source, and the box is computed after
        // the records are written.
        store->nodeLoops[target] = NodeLoop{n,
                                            0,
                                            0,
                                            store->nodeLoops[target].extentSize,
                                            0,
                                            store->nodeLoops[source].flags,
                                            store->nodeLoops[target].extentOffset,
                                            0,
                                            0,
                                            0,
                                            0};
    }
    for (int32_t i = 0; i < n; ++i) {
        // The point is turned into the axis' frame, with u along the axis and w across it, the
        // sign of w is flipped, and the result is turned back. With a horizontal axis through 0,0
        // the point 3000,2000 gives u = 3000 and w = -2000, so it lands on 3000,-2000. Codes are
        // kept, and the casts cut off fractions.
        const double ex = p[i].x - X0, ey = p[i].y - Y0;
        const double u = ex * c + ey * s;
        const double w = -(ey * c - ex * s);
        q[i] = NodePoint{p[i].code, int32_t(X0 + u * c - w * s), int32_t(Y0 + u * s + w * c)};
    }
    node_computeLoopBox(doc, q, &store->nodeLoops[target]);
    // When copying, the source was only read, so its slot is released as unchanged and the copy's
    // slot as changed.
    dc_unlockLoop(store, slot, copy ? 0u : uint32_t(DC_SLOT_CHANGED));
    if (copy) dc_unlockLoop(store, copySlot, DC_SLOT_CHANGED);
    node_undoEndLoopChange(doc, target);
    xorLoop(doc, target);
    markChanged(doc, obj);
    return 1;
}

// Swaps records from both ends towards the middle, so fillers stay between the same two points.
// The old end record now comes first and the old start last, which is why their codes are set
// anew: codes 1, 4, 5, 2 become 2, 5, 4, 1 and then 1, 5, 4, 2. Only pointSlots is read from the
// loop, so a scratch NodeLoop will do.
void node_reverseRecords(NodePoint* points, NodeLoop* loop) {
    const int32_t n = loop->pointSlots;
    if (n <= 0) return;
    for (int32_t i = 0; i < n / 2; ++i)
        std::swap(points[i], points[n - 1 - i]);
    // Only the low three bits are replaced; the bits above them, up to bit 15, travel with the
    // record.
    points[0].code = (points[0].code & 0xFFF8) | 1;
    points[n - 1].code = (points[n - 1].code & 0xFFF8) | 2;
}

void node_reverseMarkedLoops(Document* doc) {
    NodeStore* store = storeOf(cfile_editedObject(doc));
    if (!store) return;
    for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
        if (!(store->nodeLoops[L].flags & NODE_LOOP_MARKERS)) continue;
        // The direction arrows change with the loop: it is drawn anew whole.
        xorLoop(doc, L);
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, L, &p);
        if (slot < 0) continue;
        node_reverseRecords(p, &store->nodeLoops[L]);
        dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
        xorLoop(doc, L);
    }
}

void node_reverseSelectedLoops(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj || !obj->nodeEdit) return;
    // The groups exist from here to the end of the function, so they are there while the selection
    // is written to the undo step. If no step can be pushed, the loops are reversed all the same.
    node_buildGroups(doc);
    sys_beginWait();
    if (undo_push(doc, UNDO_REVERSE_LOOP, node_undoRestoreReverse)) node_undoWriteSelection(doc);
    node_reverseMarkedLoops(doc);
    sys_endWait();
    markChanged(doc, obj);
    node_freeGroups();
}

// Reversing twice gives the first order again, so undo and redo run the same code and the
// direction is not looked at.
int16_t node_undoRestoreReverse(Document* doc, UndoEntry*, int32_t) {
    NodeRedrawAll redraw(doc);
    if (!node_undoReadSelection(doc, 1, 1, 1)) return 0;
    node_reverseMarkedLoops(doc);
    node_freeGroups();
    return 1;
}

// Builds both parts in memory from a copy of the records, then stores the second as a new loop at
// loop + 1 and the first in the old loop's place. Both parts get a record at the hit position:
// code 2 ends the first, code 1 starts the second.
void node_cutLoop(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    if (!store || !obj->nodeEdit) return;
    NodeEditState* st = obj->nodeEdit;
    const int32_t loop = st->currentLoop;
    if (loop < 0 || loop >= store->nodeLoopCount) return;
    const int32_t n = store->nodeLoops[loop].pointSlots;
    const int32_t h = st->currentPoint;
    // A hit on point 0 would leave an empty first part, but a hit on the segment after point 0 is
    // allowed. Refusing it here also keeps h - 1 valid below.
    if (h < 0 || h >= n - 1 || (h == 0 && st->hitOnPoint)) return;
    // Shift keeps the present selection.
    if (!doc->shiftDown) {
        NodeRedrawAll redraw(doc);
        node_deselectAll(doc, 1);
    }
    xorLoop(doc, loop);

    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, loop, &p);
    if (slot < 0) return;
    // The copy is needed because the first part is written back over the very buffer both parts
    // are taken from.
    std::vector<NodePoint> all(p, p + n);
    // g becomes the last real point before the cut and l the first one after it, with fillers
    // skipped. For records P F F F P and a segment hit at h = 2, g goes from 2 to 0 and l from 3
    // to 4. On a point hit the search starts at h - 1, as the point itself is replaced by the new
    // ends.
    int32_t g = st->hitOnPoint ? h - 1 : h;
    while (g > 0 && isFiller(all[size_t(g)]))
        --g;
    int32_t l = h + 1;
    while (l < n - 1 && isFiller(all[size_t(l)]))
        ++l;
    const NodePoint hit{1, int32_t(st->hitX), int32_t(st->hitY)};

    std::vector<NodePoint> after{hit};
    // Fillers remain between the cut and l, so the curve is cut inside. The filler next to the cut
    // becomes a spline point that holds the curve's course; in the example above it is record 3.
    // With no filler left, a curve point at l still needs the fillers of its segment.
    if (l > h + 1) {
        pushFillers(after);
        after.push_back(NodePoint{kSplinePoint, all[size_t(h + 1)].x, all[size_t(h + 1)].y});
        pushFillers(after);
    } else if (isCurve(all[size_t(l)])) {
        pushFillers(after);
    }
    after.insert(after.end(), all.begin() + l, all.end());

    std::vector<NodePoint> before(all.begin(), all.begin() + g + 1);
    // Counts the fillers between g and the cut: 2 in the example with h = 2, and 3 for a point hit
    // at h = 4. With more than one, the filler nearest the cut is kept as a spline point, as in
    // the second part.
    const int32_t between = st->hitOnPoint ? h - g - 1 : h - g;
    if (between > 1) {
        const NodePoint& d = all[size_t(st->hitOnPoint ? h - 1 : h)];
        pushFillers(before);
        before.push_back(NodePoint{kSplinePoint, d.x, d.y});
        pushFillers(before);
    } else if (isCurve(all[size_t(g)])) {
        pushFillers(before);
    }
    before.push_back(NodePoint{2, hit.x, hit.y});

    NodePoint* q = nullptr;
    // The new loop is made before the old one is overwritten, so a failure here leaves the old
    // records intact and the loop is just drawn again.
    const int32_t newSlot = dc_insertLoop(store, n - h + 50, loop + 1, &q);
    if (newSlot < 0) {
        dc_unlockLoop(store, slot, 0);
        xorLoop(doc, loop);
        return;
    }
    storePart(doc, store, newSlot, q, after);
    storePart(doc, store, slot, p, before);
}

int node_cutLoopCmd(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj || !obj->nodeEdit) return 0;
    NodeEditState* st = obj->nodeEdit;
    sys_beginWait();
    // The entry holds the 26 bytes of hit data, then the uncut loop, then position 1 behind both.
    // node_undoRestoreCut reads the fields in this same order.
    if (undo_push(doc, UNDO_SPLIT_LOOP, node_undoRestoreCut)) {
        bytes::Writer w;
        w.i32le(st->currentLoop);
        w.i32le(st->currentPoint);
        w.i16le(st->hitOnPoint);
        w.f64le(st->hitY);
        w.f64le(st->hitX);
        undo_write(doc, w.data().data(), w.size());
        if (st->currentLoop >= 0) node_undoWriteLoop(doc, st->currentLoop);
        undo_tell(doc, 1);
    }
    node_cutLoop(doc);
    sys_endWait();
    markChanged(doc, obj);
    return 1;
}

int16_t node_undoRestoreCut(Document* doc, UndoEntry*, int32_t direction) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    if (!store || !obj->nodeEdit) return 1;
    NodeEditState* st = obj->nodeEdit;
    NodeRedrawAll redraw(doc);
    // Two 32-bit integers, one 16-bit integer and two doubles: 4 + 4 + 2 + 8 + 8 = 26.
    uint8_t raw[26];
    if (!undo_read(doc, raw, sizeof raw)) return 1;
    bytes::Reader in(raw, sizeof raw);
    st->currentLoop = in.i32le();
    st->currentPoint = in.i32le();
    st->hitOnPoint = in.i16le();
    st->hitY = in.f64le();
    st->hitX = in.f64le();
    const int32_t loop = st->currentLoop;
    if (direction == UNDO_DIR_UNDO) {
        if (loop < 0 || loop + 1 >= store->nodeLoopCount) return 1;
        // Both parts are erased while their records still match the screen. The whole loop is then
        // read back into the first part's index, and the second part, which stands behind it, is
        // removed without shifting it.
        xorLoop(doc, loop);
        xorLoop(doc, loop + 1);
        node_undoReadLoop(doc, loop);
        xorLoop(doc, loop);
        dc_deleteLoop(store, loop + 1);
    } else {
        // Redo cuts again from the hit data just restored and then moves past the stored loop,
        // which it does not need.
        node_cutLoop(doc);
        undo_seek(doc, 1);
    }
    return 1;
}

void node_closeLoop(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    if (!store || !obj->nodeEdit) return;
    node_buildGroups(doc);
    bool done = false;
    if (const PointGroup* one = onePointOfALoop(store)) {
        // Copied, because the table may change during the move.
        const PointGroup g = *one;
        const NodeLoop& e = store->nodeLoops[g.loop];
        const bool atStart = g.first == 0, atEnd = g.last == e.pointSlots - 1;
        if (atStart || atEnd) {
            NodePoint* p = nullptr;
            const int32_t slot = dc_lockLoop(store, g.loop, &p);
            if (slot >= 0) {
                // The shift takes the last point onto the first, so it is negated when the first
                // one is selected. With the first at 0,0 and the last at 300,-100 the last moves
                // by -300,100, or the first by 300,-100.
                int32_t dx = p[0].x - p[e.pointSlots - 1].x;
                int32_t dy = p[0].y - p[e.pointSlots - 1].y;
                dc_unlockLoop(store, slot, 0);
                if (atStart) dx = -dx, dy = -dy;
                sys_beginWait();
                node_transformStep(doc, UNDO_CLOSE_LOOP, 0, 0, CentrePoint{}, dx, dy, 0);
                sys_endWait();
                markChanged(doc, obj);
                done = true;
            }
        }
    }
    if (!done) sys_beep();
    node_freeGroups();
}

namespace {

// The join tolerance: 5 pixels of the view, in 1/1000 mm.
int32_t joinTolerance(const Document* doc) {
    // At 2 pixels per mm this is 5 / 2 * 1000 = 2500. Without a scale it is 0, and only ends with
    // equal coordinates merge.
    return doc->pixelsPerMmX > 0 ? int32_t(5.0 / doc->pixelsPerMmX * 1000) : 0;
}

// Holds copies of the end records, so they can be compared after the loop is unlocked.
struct LoopEnds {
    NodePoint first, last;
    int32_t count;
};

bool endsOf(NodeStore* store, int32_t loop, LoopEnds* out) {
    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, loop, &p);
    if (slot < 0) return false;
    const int32_t n = store->nodeLoops[loop].pointSlots;
    *out = LoopEnds{p[0], p[n > 0 ? n - 1 : 0], n};
    dc_unlockLoop(store, slot, 0);
    return n > 0;
}

// The chosen join: loops a and b, which end of each (true: its last point) and whether they merge.
struct JoinPlan {
    // An index of -1 means not chosen; a plan may be used only when planJoin returned true.
    int32_t a = -1, b = -1;
    bool aAtEnd = false, bAtEnd = false, merge = false;
};

// Needs one or two groups, each reaching a start or an end of its loop. With one group the partner
// is searched among the loops showing markers; with two, both loops are given and the nearest pair
// of selected ends is taken.
bool planJoin(Document* doc, NodeStore* store, JoinPlan* plan) {
    const NodeGroupModule& m = node_groupModule();
    if (m.groupCount < 1 || m.groupCount > 2) return false;
    struct Covered {
        int32_t loop;
        bool start, end;
    };
    Covered c[2] = {};
    for (int32_t i = 0; i < m.groupCount; ++i) {
        const PointGroup& g = m.groups[i];
        if (g.loop < 0 || g.loop >= store->nodeLoopCount) return false;
        // A group that covers a loop whole sets both start and end, so either end may then be
        // used.
        c[i] = Covered{g.loop, g.first == 0, g.last == store->nodeLoops[g.loop].pointSlots - 1};
        if (!c[i].start && !c[i].end) return false;
    }
    if (m.groupCount == 2 && c[0].loop == c[1].loop) return false;
    const int32_t t = joinTolerance(doc);
    LoopEnds A{};
    if (!endsOf(store, c[0].loop, &A)) return false;
    plan->a = c[0].loop;
    if (m.groupCount == 1) {
        for (int32_t k = 0; k < 2; ++k) {
            const bool aEnd = k == 1;
            if (!(aEnd ? c[0].end : c[0].start)) continue;
            const NodePoint& pa = aEnd ? A.last : A.first;
            for (int32_t L = 0; L < store->nodeLoopCount; ++L) {
                if (L == plan->a || !(store->nodeLoops[L].flags & NODE_LOOP_MARKERS)) continue;
                LoopEnds B{};
                if (!endsOf(store, L, &B)) continue;
                for (int32_t j = 0; j < 2; ++j) {
                    const NodePoint& pb = j ? B.last : B.first;
                    // The first match wins, not the nearest, and the selected loop's start is
                    // tried before its end. Here x and y are tested separately: with t = 2500 an
                    // offset of 2000,2000 passes, while the distance test for two groups would see
                    // 2828 and not merge.
                    if (std::abs(pa.x - pb.x) <= t && std::abs(pa.y - pb.y) <= t) {
                        *plan = JoinPlan{plan->a, L, aEnd, j == 1, true};
                        return true;
                    }
                }
            }
        }
        return false;
    }
    LoopEnds B{};
    if (!endsOf(store, c[1].loop, &B)) return false;
    double best = HUGE_VAL;
    for (int32_t k = 0; k < 2; ++k) {
        if (!(k ? c[0].end : c[0].start)) continue;
        const NodePoint& pa = k ? A.last : A.first;
        for (int32_t j = 0; j < 2; ++j) {
            if (!(j ? c[1].end : c[1].start)) continue;
            const NodePoint& pb = j ? B.last : B.first;
            const double d = std::hypot(double(pa.x - pb.x), double(pa.y - pb.y));
            if (d < best) {
                best = d;
                *plan = JoinPlan{plan->a, c[1].loop, k == 1, j == 1, d <= t};
            }
        }
    }
    return true;
}

}  // namespace

// Turns loop a so that the joint is its last record and b so that the joint is its first, then
// appends b to a and deletes b. The groups must be built by the caller, since planJoin reads them.
int16_t node_joinLoops(Document* doc, int16_t withUndo) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    if (!store || !obj->nodeEdit) return 0;
    JoinPlan plan;
    if (!planJoin(doc, store, &plan)) return 0;
    const int32_t countA = store->nodeLoops[plan.a].pointSlots;
    const int32_t countB = store->nodeLoops[plan.b].pointSlots;
    // Checked before the undo step is pushed, so a join refused for length leaves no entry behind.
    if (countA + countB + DC_LOCK_MARGIN > DC_SLOT_SIZES[0]) return 0;
    if (withUndo) {
        sys_beginWait();
        // The entry holds the selection, position 1, the index and records of a, the index, count
        // and records of b, then position 2. node_undoRestoreJoin depends on this order.
        if (undo_push(doc, UNDO_JOIN_LOOPS, node_undoRestoreJoin)) {
            node_undoWriteSelection(doc);
            undo_tell(doc, 1);
            bytes::Writer w;
            w.i32le(plan.a);
            undo_write(doc, w.data().data(), w.size());
            node_undoWriteLoop(doc, plan.a);
            bytes::Writer wb;
            wb.i32le(plan.b);
            wb.i32le(countB);
            undo_write(doc, wb.data().data(), wb.size());
            node_undoWriteLoop(doc, plan.b);
            undo_tell(doc, 2);
        }
        sys_endWait();
    }
    xorLoop(doc, plan.a);
    xorLoop(doc, plan.b);
    NodePoint* pa = nullptr;
    int32_t slotA = dc_lockLoop(store, plan.a, &pa);
    if (slotA < 0) return 0;
    // Loop a may move to another slot here, so slotA and pa are both renewed before any record is
    // touched.
    const int32_t moved = dc_resizeLoop(store, slotA, countA + countB + DC_LOCK_MARGIN, &pa);
    if (moved < 0) {
        dc_unlockLoop(store, slotA, 0);
        return 0;
    }
    slotA = moved;
    NodePoint* pb = nullptr;
    const int32_t slotB = dc_lockLoop(store, plan.b, &pb);
    if (slotB < 0) {
        dc_unlockLoop(store, slotA, 0);
        return 0;
    }
    NodeLoop& a = store->nodeLoops[plan.a];
    if (!plan.aAtEnd) node_reverseRecords(pa, &a);
    // Loop b is turned in a copy, so its own buffer stays as it was and its slot is released
    // unchanged.
    std::vector<NodePoint> b(pb, pb + countB);
    if (plan.bAtEnd) {
        NodeLoop scratch{};
        scratch.pointSlots = countB;
        node_reverseRecords(b.data(), &scratch);
    }
    int32_t n = countA;
    // When merging, the last record of a serves as the joint and the first of b is dropped: 5 and
    // 4 records give 8. Otherwise b's first record stays with code 2 in place of its start code,
    // so a line leads to it, and the result has 9.
    if (plan.merge) {
        std::copy(b.begin() + 1, b.end(), pa + n);
        n += countB - 1;
    } else {
        pa[n] = b[0];
        pa[n].code = (b[0].code & ~0xF) | 2;
        std::copy(b.begin() + 1, b.end(), pa + n + 1);
        n += countB;
    }
    a.pointSlots = n;
    node_computeLoopBox(doc, pa, &a);
    dc_unlockLoop(store, slotA, DC_SLOT_CHANGED);
    dc_unlockLoop(store, slotB, 0);
    // Drawn before the deletion, because removing a loop with a lower index moves the kept loop
    // down by one.
    xorLoop(doc, plan.a);
    // The absorbed loop was erased above; removing it leaves nothing to draw.
    dc_deleteLoop(store, plan.b);
    if (!doc->shiftDown) {
        NodeRedrawAll redraw(doc);
        node_deselectAll(doc, 1);
    }
    return 1;
}

void node_joinCmd(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj || !obj->nodeEdit) return;
    node_buildGroups(doc);
    if (node_joinLoops(doc, 1))
        markChanged(doc, obj);
    else
        sys_beep();
    node_freeGroups();
}

int16_t node_undoRestoreJoin(Document* doc, UndoEntry*, int32_t direction) {
    NodeStore* store = storeOf(cfile_editedObject(doc));
    if (!store) return 1;
    NodeRedrawAll redraw(doc);
    if (direction == UNDO_DIR_REDO) {
        // The join is planned anew from the stored selection, then position 2 skips the rest of
        // the entry.
        if (!node_undoReadSelection(doc, 1, 1, 1)) return 0;
        node_joinLoops(doc, 0);
        node_freeGroups();
        undo_seek(doc, 2);
        return 1;
    }
    // The absorbed loop goes back first, so that the kept one is at its stored index again.
    uint8_t raw[8];
    uint8_t head[NODE_UNDO_LOOP_BYTES];
    // Loop a comes first in the entry but is restored second, so its index, head and records are
    // read here just to reach loop b. The head's first four bytes give the record count to skip.
    if (!undo_seek(doc, 1) || !undo_read(doc, raw, 4) || !undo_read(doc, head, sizeof head))
        return 1;
    const int32_t countA = int32_t(bytes::getU32le(head));
    std::vector<uint8_t> skipped(size_t(std::max(countA, 0)) * NODE_POINT_BYTES);
    if (!skipped.empty() && !undo_read(doc, skipped.data(), skipped.size())) return 1;
    if (!undo_read(doc, raw, 8)) return 1;
    const int32_t b = int32_t(bytes::getU32le(raw)), countB = int32_t(bytes::getU32le(raw + 4));
    NodePoint* p = nullptr;
    // Room is made at b's old index and unlocked again before node_undoReadLoop fills that loop.
    const int32_t slot = dc_insertLoop(store, countB + DC_LOCK_MARGIN, b, &p);
    if (slot < 0) return 1;
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    node_undoReadLoop(doc, b);
    // Back at position 1, the index of a is read again and its records follow directly. The
    // selection at position 0 is restored last, once both loops are in place.
    if (!undo_seek(doc, 1) || !undo_read(doc, raw, 4)) return 1;
    node_undoReadLoop(doc, int32_t(bytes::getU32le(raw)));
    if (undo_seek(doc, 0)) node_undoReadSelection(doc, 1, 0, 1);
    return 1;
}

// Cuts at the selected point and joins the old end to the old start. A closed loop of points 0 to
// 9 opened at 4 gives the parts 0 to 4 and 4 to 9; joined, it runs from 4 through 9 and on to 4.
// The second part absorbs the first and so ends up at the old index again.
void node_openLoopAtPoint(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    const NodeGroupModule& m = node_groupModule();
    if (!store || !obj->nodeEdit || m.groupCount < 1) return;
    NodeEditState* st = obj->nodeEdit;
    const PointGroup g = m.groups[0];
    NodePoint* p = nullptr;
    int32_t slot = dc_lockLoop(store, g.loop, &p);
    if (slot < 0) return;
    st->currentLoop = g.loop;
    st->currentPoint = g.first;
    st->hitOnPoint = 1;
    st->hitX = p[g.first].x;
    st->hitY = p[g.first].y;
    dc_unlockLoop(store, slot, 0);
    // node_cutLoop reports nothing, so the loop count shows whether it cut.
    const int32_t before = store->nodeLoopCount;
    node_cutLoop(doc);
    if (store->nodeLoopCount != before + 1) return;
    // The second part's last point, selected, is joined to the first part's start.
    const int32_t second = g.loop + 1;
    slot = dc_lockLoop(store, second, &p);
    if (slot < 0) return;
    xorLoop(doc, second);
    // planJoin needs a selected end to start from; the first part is found because storePart set
    // its marker flag.
    p[store->nodeLoops[second].pointSlots - 1].code |= NODE_POINT_SELECTED;
    store->nodeLoops[second].flags |= NODE_LOOP_SELECTED;
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    xorLoop(doc, second);
    // The old groups describe the loop before the cut, so they are rebuilt for planJoin.
    node_freeGroups();
    node_buildGroups(doc);
    node_joinLoops(doc, 0);
}

void node_openLoopCmd(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    if (!store || !obj->nodeEdit) return;
    node_buildGroups(doc);
    bool done = false;
    if (const PointGroup* one = onePointOfALoop(store)) {
        const PointGroup g = *one;
        // An end point is refused, because the loop already starts or ends there.
        if (g.first > 0 && g.last < store->nodeLoops[g.loop].pointSlots - 1) {
            const int32_t loop = g.loop;
            node_undoBeginLoopChange(doc, loop, 0, UNDO_MOVE);
            node_openLoopAtPoint(doc);
            node_undoEndLoopChange(doc, loop);
            markChanged(doc, obj);
            done = true;
        }
    }
    if (!done) sys_beep();
    node_freeGroups();
}
