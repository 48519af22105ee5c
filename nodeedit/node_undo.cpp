/*
 * Writes the state of the edited loops into the undo history and puts it back. A change calls its
 * begin routine before and its end routine after; undo_tell sets numbered marks between the parts,
 * and the restore routine given to undo_push goes to them with undo_seek to find the old or the
 * new state. Group, loop and point records are stored as bare 32-bit little-endian fields, so a
 * read must follow the order of its write exactly. Loops are found by index alone, so the order in
 * which a restore deletes, inserts and fills them matters.
 */
#include "nodeedit/node_undo.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_groups.h"
#include "nodeedit/node_move.h"
#include "platform/bytes.h"

namespace {

// The stored fields of a record, in the order stored; each a 32-bit integer.
template <typename R>
struct Field {
    // One of the two members is set in each table row; put and get look at s and take u when it is
    // null.
    int32_t R::*s = nullptr;
    uint32_t R::*u = nullptr;
};
constexpr Field<PointGroup> kGroupFields[] = {
    {&PointGroup::first},          {&PointGroup::last},         {&PointGroup::loop},
    {nullptr, &PointGroup::flags}, {&PointGroup::previewStart}, {&PointGroup::previewCount},
    {&PointGroup::fillers},
};
constexpr Field<NodeLoop> kLoopFields[] = {
    {&NodeLoop::pointSlots},   {&NodeLoop::realPoints},   {&NodeLoop::selectedPoints},
    {&NodeLoop::extentSize},   {&NodeLoop::selectedRuns}, {nullptr, &NodeLoop::flags},
    {&NodeLoop::extentOffset}, {&NodeLoop::minX},         {&NodeLoop::minY},
    {&NodeLoop::maxX},         {&NodeLoop::maxY},
};
constexpr Field<NodePoint> kPointFields[] = {{&NodePoint::code}, {&NodePoint::x}, {&NodePoint::y}};
// Each field takes 4 bytes, so the three point fields make 12. A field added to a table without a
// change of its constant stops the build.
static_assert(sizeof kGroupFields / sizeof kGroupFields[0] * 4 == NODE_GROUP_BYTES);
static_assert(sizeof kLoopFields / sizeof kLoopFields[0] * 4 == NODE_UNDO_LOOP_BYTES);
static_assert(sizeof kPointFields / sizeof kPointFields[0] * 4 == NODE_POINT_BYTES);

template <typename R, size_t N>
void put(bytes::Writer& w, const Field<R> (&fields)[N], const R& r) {
    for (const Field<R>& f : fields)
        f.s ? w.i32le(r.*f.s) : w.u32le(r.*f.u);
}
template <typename R, size_t N>
bool get(Document* doc, const Field<R> (&fields)[N], R& r) {
    uint8_t raw[N * 4];
    // The whole record is read before a field is set, so a failed read leaves r unchanged.
    if (!undo_read(doc, raw, sizeof raw)) return false;
    bytes::Reader in(raw, sizeof raw);
    for (const Field<R>& f : fields)
        f.s ? void(r.*f.s = in.i32le()) : void(r.*f.u = in.u32le());
    return true;
}

bool write(Document* doc, const bytes::Writer& w) {
    return undo_write(doc, w.data().data(), w.size());
}
bool readI32(Document* doc, int32_t* v) {
    uint8_t raw[4];
    if (!undo_read(doc, raw, 4)) return false;
    *v = int32_t(bytes::getU32le(raw));
    return true;
}
bool readI16(Document* doc, int16_t* v) {
    uint8_t raw[2];
    if (!undo_read(doc, raw, 2)) return false;
    *v = int16_t(bytes::getU16le(raw));
    return true;
}

NodeStore* editedStore(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    return obj ? &obj->kindData.pointData.nodeStore : nullptr;
}

// Reads count point records into the locked loop's buffer, moving the loop to a larger one first
// when its buffer is too small. The slot now holding it; a DC_E_* code or -1 on failure.
int32_t readPoints(Document* doc, NodeStore* store, int32_t slot, NodePoint** p, int32_t count) {
    // A resize may hand back another slot and buffer, so the caller must go on with the returned
    // slot and the updated pointer. A smaller count keeps the buffer.
    if (count > store->nodeSlots[slot].capacity) {
        const int32_t moved = dc_resizeLoop(store, slot, count, p);
        if (moved < 0) return moved;
        slot = moved;
    }
    for (int32_t i = 0; i < count; ++i)
        if (!get(doc, kPointFields, (*p)[i])) return -1;
    return slot;
}

// Common rule of re-inserting a stored loop: the stored entry without its counts and extent, at
// its index, with its points.
bool reinsertLoop(Document* doc, NodeStore* store, int32_t index) {
    NodeLoop stored{};
    if (!get(doc, kLoopFields, stored) || stored.pointSlots < 0) return false;
    NodePoint* p = nullptr;
    int32_t slot = dc_insertLoop(store, stored.pointSlots + DC_LOCK_MARGIN, index, &p);
    if (slot < 0) return false;
    const int32_t loop = store->nodeSlots[slot].loop;
    slot = readPoints(doc, store, slot, &p, stored.pointSlots);
    if (slot < 0) return false;
    NodeLoop& e = store->nodeLoops[loop];
    // The new entry keeps its own extent, because the stored one tells where the loop lay when the
    // image was written.
    stored.realPoints = stored.selectedPoints = 0;
    stored.extentSize = e.extentSize;
    stored.extentOffset = e.extentOffset;
    e = stored;
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    return true;
}

}  // namespace

// Layout: Control and Shift, the group count and groups, the loop count and loop entries. With 2
// groups and 3 loops that is 2 + 2 + 4 + 56 + 4 + 132 = 200 bytes. The table is stored as it
// stands, so a caller needs it built first.
void node_undoWriteSelection(Document* doc) {
    NodeStore* store = editedStore(doc);
    const NodeGroupModule& m = node_groupModule();
    bytes::Writer w;
    w.i16le(doc->controlDown);
    w.i16le(doc->shiftDown);
    w.i32le(m.groupCount);
    for (int32_t g = 0; g < m.groupCount; ++g)
        put(w, kGroupFields, m.groups[g]);
    const int32_t loops = store ? store->nodeLoopCount : 0;
    w.i32le(loops);
    for (int32_t L = 0; L < loops; ++L)
        put(w, kLoopFields, store->nodeLoops[L]);
    write(doc, w);
}

// readGroups replaces the key states and the table, readLoops applies flags and selection to the
// loops. With readLoops 0 the read position stops before the loop count, from where
// node_undoRestoreDelete goes on.
int16_t node_undoReadSelection(Document* doc, int16_t readGroups, int16_t keepGroups,
                               int16_t readLoops) {
    NodeGroupModule& m = node_groupModule();
    NodeStore* store = editedStore(doc);
    bool ok = true;
    if (readGroups) {
        int32_t count = 0;
        ok = readI16(doc, &doc->controlDown) && readI16(doc, &doc->shiftDown) &&
             readI32(doc, &count) && count >= 0;
        // The old table goes even when the read above failed, so its groups can't be taken for
        // stored ones.
        node_freeGroups();
        if (ok && count > 0) {
            m.groups = static_cast<PointGroup*>(std::calloc(size_t(count), sizeof(PointGroup)));
            if (!m.groups) return 0;
            m.groupCount = count;
            for (int32_t g = 0; g < count && ok; ++g)
                ok = get(doc, kGroupFields, m.groups[g]);
        }
    }
    if (ok && readLoops && store) {
        int32_t count = 0;
        ok = readI32(doc, &count) && count >= 0;
        int32_t g = 0;
        for (int32_t j = 0; ok && j < count; ++j) {
            NodeLoop stored{};
            if (!(ok = get(doc, kLoopFields, stored))) break;
            // An entry past the present loops is still read, because leaving its bytes would shift
            // everything after it.
            if (j >= store->nodeLoopCount) continue;
            NodeLoop& e = store->nodeLoops[j];
            // The loop needs work if it was selected then or is selected now; the stored flag
            // alone would miss points that have to be deselected.
            const bool changed = ((stored.flags | e.flags) & NODE_LOOP_SELECTED) != 0;
            // The table is walked once alongside the loops, which needs its groups in ascending
            // loop order.
            while (g < m.groupCount && m.groups[g].loop < j)
                ++g;
            if (!changed && !((stored.flags ^ e.flags) & NODE_LOOP_MARKERS)) continue;
            NodePoint* p = nullptr;
            const int32_t slot = dc_lockLoop(store, j, &p);
            if (slot < 0) continue;
            if (changed) {
                for (int32_t i = 0; i < e.pointSlots; ++i)
                    if ((p[i].code & 0xF) != 15) p[i].code &= ~NODE_POINT_SELECTED;
                // The points were cleared first, so only those in a group end up selected. last is
                // inclusive and both ends are held to the loop: a group 2 to 4 in a loop of 4
                // records selects 2 and 3.
                for (; g < m.groupCount && m.groups[g].loop == j; ++g)
                    for (int32_t i = std::max(0, m.groups[g].first);
                         i <= m.groups[g].last && i < e.pointSlots; ++i)
                        if ((p[i].code & 0xF) != 15) p[i].code |= NODE_POINT_SELECTED;
            }
            e.flags = stored.flags;
            dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
        }
    }
    if (!keepGroups) node_freeGroups();
    return ok ? 1 : 0;
}

// Stores the entry and then its pointSlots records, so a reader learns the number of points from
// the entry. The points are copied into w under the lock and written after its release.
void node_undoWriteLoop(Document* doc, int32_t loop) {
    NodeStore* store = editedStore(doc);
    if (!store) return;
    NodePoint* p = nullptr;
    const int32_t slot = dc_lockLoop(store, loop, &p);
    if (slot < 0) return;
    const NodeLoop& e = store->nodeLoops[loop];
    bytes::Writer w;
    put(w, kLoopFields, e);
    for (int32_t i = 0; i < e.pointSlots; ++i)
        put(w, kPointFields, p[i]);
    dc_unlockLoop(store, slot, 0);
    write(doc, w);
}

int16_t node_undoReadLoop(Document* doc, int32_t loop) {
    NodeStore* store = editedStore(doc);
    NodeLoop stored{};
    if (!store || !get(doc, kLoopFields, stored) || stored.pointSlots < 0) return 0;
    NodePoint* p = nullptr;
    int32_t slot = dc_lockLoop(store, loop, &p);
    if (slot < 0) return 0;
    slot = readPoints(doc, store, slot, &p, stored.pointSlots);
    if (slot < 0) return 0;
    NodeLoop& e = store->nodeLoops[loop];
    // The present counts and extent are carried into the stored entry before it replaces the
    // present one, so only shape, flags, runs and box come from the image.
    stored.realPoints = e.realPoints;
    stored.selectedPoints = e.selectedPoints;
    stored.extentSize = e.extentSize;
    stored.extentOffset = e.extentOffset;
    e = stored;
    dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    return 1;
}

// Runs before the change, node_undoEndLoopChange after it. The selection comes first, then at mark
// 1 newLoop, the index and the old image. A new loop has no old image, as undo just deletes it.
int node_undoBeginLoopChange(Document* doc, int32_t loop, int16_t newLoop, int32_t code) {
    undo_push(doc, code, node_undoRestoreLoopChange);
    // A table built for this write is freed again, while one that already existed stays in place.
    const bool built = !node_groupModule().groups;
    if (built) node_buildGroups(doc);
    node_undoWriteSelection(doc);
    if (built) node_freeGroups();
    undo_tell(doc, 1);
    bytes::Writer w;
    w.i16le(newLoop);
    w.i32le(loop);
    write(doc, w);
    if (!newLoop) node_undoWriteLoop(doc, loop);
    return 1;
}

int node_undoEndLoopChange(Document* doc, int32_t loop) {
    // With -1 mark 2 is not set and nothing is added to the entry.
    if (loop == -1) return 1;
    undo_tell(doc, 2);
    bytes::Writer w;
    w.i32le(loop);
    write(doc, w);
    node_undoWriteLoop(doc, loop);
    return 1;
}

// The selection is read without a seek, so the read position must be at the entry's start. An
// image read afterwards brings its own point bits and flags over it.
int16_t node_undoRestoreLoopChange(Document* doc, UndoEntry*, int32_t direction) {
    NodeStore* store = editedStore(doc);
    if (!store) return 1;
    NodeRedrawAll redraw(doc);
    if (!node_undoReadSelection(doc, 1, 0, 1)) return 0;
    int16_t newLoop = 0;
    int32_t loop = -1;
    if (!undo_seek(doc, 1) || !readI16(doc, &newLoop)) return 1;
    // Undo takes the index stored at mark 1 and finds the old image right behind it; redo takes
    // index and new image from mark 2.
    if (direction == UNDO_DIR_UNDO) {
        if (!readI32(doc, &loop)) return 1;
    } else if (!undo_seek(doc, 2) || !readI32(doc, &loop)) {
        return 1;  // the history is gone with the failed seek: nothing more is read
    }
    if (newLoop && direction == UNDO_DIR_UNDO) {
        dc_deleteLoop(store, loop);
    } else if (newLoop) {
        reinsertLoop(doc, store, loop);
    } else {
        node_undoReadLoop(doc, loop);
    }
    return 1;
}

namespace {

// Writes the selection state with a table built for it when none exists.
void writeSelectionWithGroups(Document* doc) {
    const bool built = !node_groupModule().groups;
    if (built) node_buildGroups(doc);
    node_undoWriteSelection(doc);
    if (built) node_freeGroups();
}

}  // namespace

// Opens a step that adds loops: the selection before, then from mark 1 an index and image for each
// call of node_undoWriteAddedLoop. node_undoEndAddLoops closes the list and puts the new selection
// between marks 2 and 3.
int node_undoBeginAddLoops(Document* doc, int32_t code) {
    undo_push(doc, code, node_undoRestoreAddedLoops);
    writeSelectionWithGroups(doc);
    undo_tell(doc, 1);
    return 1;
}

// The points come from the caller, so the loop is not locked here; the array must hold at least
// pointSlots records. An index outside the store writes nothing.
int node_undoWriteAddedLoop(Document* doc, int32_t loop, const NodePoint* points) {
    NodeStore* store = editedStore(doc);
    if (!store || loop < 0 || loop >= store->nodeLoopCount) return 1;
    const NodeLoop& e = store->nodeLoops[loop];
    bytes::Writer w;
    w.i32le(loop);
    put(w, kLoopFields, e);
    for (int32_t i = 0; i < e.pointSlots; ++i)
        put(w, kPointFields, points[i]);
    write(doc, w);
    return 1;
}

int node_undoEndAddLoops(Document* doc) {
    bytes::Writer w;
    // node_undoWriteAddedLoop refuses negative indexes, so -1 can end the list for both directions
    // of the restore.
    w.i32le(-1);
    write(doc, w);
    undo_tell(doc, 2);
    writeSelectionWithGroups(doc);
    undo_tell(doc, 3);
    return 1;
}

int16_t node_undoRestoreAddedLoops(Document* doc, UndoEntry*, int32_t direction) {
    NodeStore* store = editedStore(doc);
    if (!store || !undo_seek(doc, 1)) return 1;
    if (direction == UNDO_DIR_UNDO) {
        // Undo needs only the indexes and reads past the images. They are gathered before the
        // first delete, so an image that can't be read returns with no loop removed.
        std::vector<int32_t> added;
        for (int32_t loop; readI32(doc, &loop) && loop >= 0;) {
            NodeLoop stored{};
            if (!get(doc, kLoopFields, stored) || stored.pointSlots < 0) return 1;
            added.push_back(loop);
            NodePoint skip{};
            for (int32_t i = 0; i < stored.pointSlots; ++i)
                if (!get(doc, kPointFields, skip)) return 1;
        }
        // Backwards, so that a delete can't shift the index of a loop still to go: with 3 and 4
        // added, 4 goes first and 3 is still where it was.
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            dc_deleteLoop(store, *it);
    } else {
        for (int32_t loop; readI32(doc, &loop) && loop >= 0;)
            if (!reinsertLoop(doc, store, loop)) return 1;
    }
    // The selection comes after the loops, because its entries are matched to them by index and
    // the list must have its final shape. Undo takes the one at the entry's start, redo the one at
    // mark 2.
    if (!undo_seek(doc, direction == UNDO_DIR_UNDO ? 0 : 2)) return 1;
    const int16_t read = node_undoReadSelection(doc, 1, 0, 1);
    // Mark 3 was set after the last write, so the read position ends behind the entry's data.
    undo_seek(doc, 3);
    return read;
}

namespace {

// The count, then index and image of each loop with the flag.
void writeFlaggedLoops(Document* doc, int16_t byMarkers) {
    NodeStore* store = editedStore(doc);
    const uint32_t flag = byMarkers ? NODE_LOOP_MARKERS : NODE_LOOP_SELECTED;
    // The loops are listed first so that their count can go ahead of the images.
    std::vector<int32_t> loops;
    for (int32_t L = 0; store && L < store->nodeLoopCount; ++L)
        if (store->nodeLoops[L].flags & flag) loops.push_back(L);
    bytes::Writer w;
    w.i32le(int32_t(loops.size()));
    write(doc, w);
    for (int32_t L : loops) {
        bytes::Writer index;
        index.i32le(L);
        write(doc, index);
        node_undoWriteLoop(doc, L);
    }
}

}  // namespace

// The parts are the old selection, the old images from mark 1, the new images from mark 2, the new
// selection from mark 3 and the end at 4. Begin and end each pick loops by the flag as it is at
// that moment, so the two sets of images can differ.
int node_undoBeginLoopsChange(Document* doc, int16_t byMarkers, int32_t code) {
    undo_push(doc, code, node_undoRestoreLoopsChange);
    writeSelectionWithGroups(doc);
    undo_tell(doc, 1);
    writeFlaggedLoops(doc, byMarkers);
    return 1;
}

int node_undoEndLoopsChange(Document* doc, int16_t byMarkers) {
    undo_tell(doc, 2);
    writeFlaggedLoops(doc, byMarkers);
    undo_tell(doc, 3);
    writeSelectionWithGroups(doc);
    undo_tell(doc, 4);
    return 1;
}

// Images overwrite loops in place by index, with no insert or delete, so the step suits changes
// that keep the loop list as it is.
int16_t node_undoRestoreLoopsChange(Document* doc, UndoEntry*, int32_t direction) {
    const bool undo = direction == UNDO_DIR_UNDO;
    NodeRedrawAll redraw(doc);
    int32_t n = 0;
    if (!undo_seek(doc, undo ? 1 : 2) || !readI32(doc, &n)) return 1;
    for (int32_t k = 0; k < n; ++k) {
        int32_t loop = -1;
        if (!readI32(doc, &loop) || !node_undoReadLoop(doc, loop)) return 1;
    }
    // This follows the images because the groups are held to each loop's pointSlots, which the
    // images have just restored.
    if (!undo_seek(doc, undo ? 0 : 3)) return 1;
    const int16_t read = node_undoReadSelection(doc, 1, 0, 1);
    undo_seek(doc, 4);
    return read;
}

// Writes bare records without index or count. node_undoRestoreDelete finds them through the loop
// entries stored ahead: it takes the loops in the same ascending order and reads pointSlots
// records for each one whose stored flags say selected.
void node_undoWriteSelectedPoints(Document* doc) {
    NodeStore* store = editedStore(doc);
    for (int32_t L = 0; store && L < store->nodeLoopCount; ++L) {
        if (!(store->nodeLoops[L].flags & NODE_LOOP_SELECTED)) continue;
        NodePoint* p = nullptr;
        const int32_t slot = dc_lockLoop(store, L, &p);
        if (slot < 0) continue;
        bytes::Writer w;
        for (int32_t i = 0; i < store->nodeLoops[L].pointSlots; ++i)
            put(w, kPointFields, p[i]);
        dc_unlockLoop(store, slot, 0);
        write(doc, w);
    }
}

int16_t node_undoRestoreDelete(Document* doc, UndoEntry*, int32_t direction) {
    NodeStore* store = editedStore(doc);
    if (!store) return 1;
    NodeRedrawAll redraw(doc);
    const bool redo = direction == UNDO_DIR_REDO;
    // Undo leaves the loop entries unread here, because the delete may have removed loops and the
    // indexes would not match. Redo applies them, then repeats the delete on the restored
    // selection with the restored Control state.
    if (!node_undoReadSelection(doc, 1, 1, redo ? 1 : 0)) return 0;
    const NodeGroupModule& m = node_groupModule();
    if (redo) {
        node_deleteSelectedPoints(doc, doc->controlDown);
        node_freeGroups();
        undo_seek(doc, 3);
        return 1;
    }
    int32_t n = 0;
    std::vector<NodeLoop> stored;
    bool ok = readI32(doc, &n) && n >= 0;
    for (int32_t i = 0; ok && i < n; ++i)
        ok = get(doc, kLoopFields, stored.emplace_back());
    // Loops the delete removed come back empty at their places; the others lose their selection.
    for (int32_t i = 0, g = 0; ok && i < n; ++i) {
        while (g < m.groupCount && m.groups[g].loop < i)
            ++g;
        // A loop was removed if its single run covered it whole. Going upwards makes the places
        // fit: of loops 0 to 3 with 1 removed, the insert at 1 moves the present 1 and 2 to 2 and
        // 3.
        const bool removed = stored[size_t(i)].selectedRuns == 1 && g < m.groupCount &&
                             m.groups[g].loop == i && (m.groups[g].flags & NODE_GROUP_WHOLE_LOOP);
        NodePoint* p = nullptr;
        if (removed) {
            const int32_t slot = dc_insertLoop(store, stored[size_t(i)].pointSlots, i, &p);
            if (slot < 0) break;
            dc_unlockLoop(store, slot, 0);
        } else if (i < store->nodeLoopCount && store->nodeLoops[i].selectedPoints > 0) {
            const int32_t slot = dc_lockLoop(store, i, &p);
            if (slot < 0) continue;
            for (int32_t k = 0; k < store->nodeLoops[i].pointSlots; ++k)
                p[k].code &= ~NODE_POINT_SELECTED;
            dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
        }
    }
    for (int32_t i = 0; ok && i < n && i < store->nodeLoopCount; ++i) {
        const NodeLoop& s = stored[size_t(i)];
        NodeLoop& e = store->nodeLoops[i];
        int32_t slot = -1;
        NodePoint* p = nullptr;
        if (s.flags & NODE_LOOP_SELECTED) {
            slot = dc_lockLoop(store, i, &p);
            if (slot >= 0) slot = readPoints(doc, store, slot, &p, s.pointSlots);
            // The pass ends here, because this loop's records are not fully read and going on
            // would take them for the next loop's.
            if (slot < 0) break;
        }
        // The point counts and the extent are left out, so those of the present entry stay.
        e.pointSlots = s.pointSlots;
        e.selectedRuns = s.selectedRuns;
        e.flags = s.flags;
        e.minX = s.minX, e.minY = s.minY, e.maxX = s.maxX, e.maxY = s.maxY;
        if (slot >= 0) dc_unlockLoop(store, slot, DC_SLOT_CHANGED);
    }
    node_freeGroups();
    return 1;
}

// Stores nodeRefBox and then nodeBoxExtra as 64-bit values, the order in which node_undoReadFrame
// takes them back.
void node_undoWriteFrame(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj) return;
    bytes::Writer w;
    for (double v : obj->kindData.pointData.nodeRefBox)
        w.f64le(v);
    for (double v : obj->kindData.pointData.nodeBoxExtra)
        w.f64le(v);
    write(doc, w);
}

int16_t node_undoReadFrame(Document* doc) {
    DocObject* obj = cfile_editedObject(doc);
    uint8_t raw[NODE_FRAME_BYTES];
    // Both arrays are read in one piece before a value is set, so a failed read keeps the present
    // frame.
    if (!obj || !undo_read(doc, raw, sizeof raw)) return 0;
    bytes::Reader in(raw, sizeof raw);
    for (double& v : obj->kindData.pointData.nodeRefBox)
        v = in.f64le();
    for (double& v : obj->kindData.pointData.nodeBoxExtra)
        v = in.f64le();
    return 1;
}
