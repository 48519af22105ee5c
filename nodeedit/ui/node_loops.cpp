#include "nodeedit/ui/node_loops.h"

#include <cmath>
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

constexpr int32_t kCodeMask = 0xF;
constexpr int32_t kSplinePoint = 5;

NodeStore* storeOf(DocObject* obj) {
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}

bool isFiller(const NodePoint& p) {
    return (p.code & kCodeMask) == NODE_CODE_FILLER;
}
bool isCurve(const NodePoint& p) {
    const int32_t c = p.code & kCodeMask;
    return c == 4 || c == 5;
}

void xorLoop(Document* doc, int32_t loop) {
    const NodeScreenHooks& h = node_screenHooks();
    if (h.xorLoop && !h.held) h.xorLoop(doc, loop);
}

void markChanged(Document* doc, DocObject* obj) {
    obj->nodeEdit->flags |= NODE_EDIT_CHANGED;
    doc_setModified(doc, 1);
}

// The records of a part of a cut loop, with its box and markers, into the loop's locked buffer.
void storePart(Document* doc, NodeStore* store, int32_t slot, NodePoint* p,
               const std::vector<NodePoint>& part) {
    const int32_t loop = store->nodeSlots[slot].loop;
    const int32_t n = int32_t(part.size());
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
    node_fillSplinePoints(p, n);
    node_computeLoopBox(doc, p, &e);
    e.flags |= NODE_LOOP_MARKERS;
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    xorLoop(doc, loop);
}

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
    const double X0 = x0 * 1000, Y0 = y0 * 1000;

    const int32_t target = copy ? store->nodeLoopCount : source;
    node_undoBeginLoopChange(doc, target, copy ? 1 : 0, copy ? UNDO_COPY : UNDO_MIRROR);
    if (!copy) xorLoop(doc, source);
    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, source, &p);
    if (slot < 0) return 0;
    const int32_t n = store->nodeLoops[source].pointSlots;
    NodePoint* q = p;
    int32_t copySlot = -1;
    if (copy) {
        copySlot = dc_insertLoop(store, n + 50, -1, &q);
        if (copySlot < 0) {
            dc_unlockLoop(store, slot, 0);
            return 0;
        }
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
        const double ex = p[i].x - X0, ey = p[i].y - Y0;
        const double u = ex * c + ey * s;
        const double w = -(ey * c - ex * s);
        q[i] = NodePoint{p[i].code, int32_t(X0 + u * c - w * s), int32_t(Y0 + u * s + w * c)};
    }
    node_computeLoopBox(doc, q, &store->nodeLoops[target]);
    dc_unlockLoop(store, slot, copy ? 0u : uint32_t(DC_SLOT_CHANGED));
    if (copy) dc_unlockLoop(store, copySlot, DC_SLOT_CHANGED);
    node_undoEndLoopChange(doc, target);
    xorLoop(doc, target);
    markChanged(doc, obj);
    return 1;
}

void node_reverseRecords(NodePoint* points, NodeLoop* loop) {
    const int32_t n = loop->pointSlots;
    if (n <= 0) return;
    for (int32_t i = 0; i < n / 2; ++i)
        std::swap(points[i], points[n - 1 - i]);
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
    node_buildGroups(doc);
    sys_beginWait();
    if (undo_push(doc, UNDO_REVERSE_LOOP, node_undoRestoreReverse)) node_undoWriteSelection(doc);
    node_reverseMarkedLoops(doc);
    sys_endWait();
    markChanged(doc, obj);
    node_freeGroups();
}

int16_t node_undoRestoreReverse(Document* doc, UndoEntry*, int32_t) {
    NodeRedrawAll redraw(doc);
    if (!node_undoReadSelection(doc, 1, 1, 1)) return 0;
    node_reverseMarkedLoops(doc);
    node_freeGroups();
    return 1;
}

void node_cutLoop(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    NodeStore* store = storeOf(obj);
    if (!store || !obj->nodeEdit) return;
    NodeEditState* st = obj->nodeEdit;
    const int32_t loop = st->currentLoop;
    if (loop < 0 || loop >= store->nodeLoopCount) return;
    const int32_t n = store->nodeLoops[loop].pointSlots;
    const int32_t h = st->currentPoint;
    if (h < 0 || h >= n - 1 || (h == 0 && st->hitOnPoint)) return;
    if (!doc->shiftDown) {
        NodeRedrawAll redraw(doc);
        node_deselectAll(doc, 1);
    }
    xorLoop(doc, loop);

    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, loop, &p);
    if (slot < 0) return;
    std::vector<NodePoint> all(p, p + n);
    int32_t g = st->hitOnPoint ? h - 1 : h;
    while (g > 0 && isFiller(all[size_t(g)]))
        --g;
    int32_t l = h + 1;
    while (l < n - 1 && isFiller(all[size_t(l)]))
        ++l;
    const NodePoint hit{1, int32_t(st->hitX), int32_t(st->hitY)};

    std::vector<NodePoint> after{hit};
    if (l > h + 1) {
        pushFillers(after);
        after.push_back(NodePoint{kSplinePoint, all[size_t(h + 1)].x, all[size_t(h + 1)].y});
        pushFillers(after);
    } else if (isCurve(all[size_t(l)])) {
        pushFillers(after);
    }
    after.insert(after.end(), all.begin() + l, all.end());

    std::vector<NodePoint> before(all.begin(), all.begin() + g + 1);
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
        xorLoop(doc, loop);
        xorLoop(doc, loop + 1);
        node_undoReadLoop(doc, loop);
        xorLoop(doc, loop);
        dc_deleteLoop(store, loop + 1);
    } else {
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
    const NodeGroupModule& m = node_groupModule();
    bool done = false;
    if (m.groupCount == 1) {
        const PointGroup g = m.groups[0];
        const NodeLoop& e = store->nodeLoops[g.loop];
        const bool atStart = g.first == 0, atEnd = g.last == e.pointSlots - 1;
        if ((atStart || atEnd) && e.pointSlots >= 4 && g.first == g.last) {
            NodePoint* p = nullptr;
            const int32_t slot = dc_lockLoop(store, g.loop, &p);
            if (slot >= 0) {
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
