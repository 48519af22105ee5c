/*
 * Gives callers locked point buffers for loops whose points otherwise rest in a swap file. Locking
 * looks for the loop among the slots first and on a miss picks a slot, saves what that slot held
 * and reads the loop in; unlocking only marks the change, so writing waits until the slot is
 * needed or a write-back is asked for. Slots name their loop by table index, so inserting,
 * deleting and moving loops must renumber the slots along with the table. Live loops fill the
 * front of the table and free swap-file extents follow them, which makes nodeLoopCount the border
 * between the two.
 */
#include "core/node_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "core/user_reports.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"

namespace {

// One record serves all stores. dc_init sets lockDepth back to 0, so no buffer may be locked when
// a store is started.
DcModule gModule = {};

constexpr int32_t kMaxDepth = 2;

// Notes are kept for the command layer, which shows them in note boxes.
void note(const char* text) {
    dbg_trace("%s", text);
    core_reports().keep(CORE_REPORT_LOCK_NOTE, 0, text);
}

void checkDepth(const char* what) {
    int32_t depth = gModule.lockDepth;
    if (depth >= 0 && depth <= kMaxDepth) return;
    char text[64];
    std::snprintf(text, sizeof text, "%s: multi-locked %d", what, int(depth));
    note(text);
}

int32_t nowMs() {
    return int32_t(std::clock() / (CLOCKS_PER_SEC / 1000));
}

bool validSlot(const NodeStore* store, int32_t slot) {
    return store && store->nodeSlots && slot >= 0 && slot < store->nodeSlotCount;
}

// Accepts live loops only: the index of a free entry, at or behind nodeLoopCount, is refused
// although the table holds it.
bool validLoop(const NodeStore* store, int32_t loop) {
    return store && store->nodeLoops && loop >= 0 && loop < store->nodeLoopCount;
}

// Scratch slots are in use too but carry loop -1, so the renumbering functions must pass them
// over.
bool holdsLoop(const NodeSlot& s) {
    return (s.flags & DC_SLOT_USED) && s.loop >= 0;
}

// The minima start above and the maxima below the other coordinates, so the first point merged in
// by min and max sets all four.
NodeLoop emptyLoop() {
    NodeLoop e{};
    e.extentOffset = -1;
    e.minX = e.minY = INT32_MAX;
    e.maxX = e.maxY = -INT32_MAX;
    return e;
}

bool growTable(NodeStore* store) {
    int32_t cap = store->nodeLoopCapacity + DC_TABLE_STEP;
    void* more = std::realloc(store->nodeLoops, size_t(cap) * sizeof(NodeLoop));
    // A failed realloc leaves the old table allocated and still owned by the store, so nothing is
    // lost.
    if (!more) return false;
    store->nodeLoops = static_cast<NodeLoop*>(more);
    std::memset(store->nodeLoops + store->nodeLoopCapacity, 0, DC_TABLE_STEP * sizeof(NodeLoop));
    store->nodeLoopCapacity = cap;
    return true;
}

// Appends a free entry for an extent that no loop uses any more.
bool appendFreeEntry(NodeStore* store, int32_t offset, int32_t size) {
    if (store->nodeLoopEntries + 1 > store->nodeLoopCapacity && !growTable(store)) return false;
    NodeLoop& f = store->nodeLoops[store->nodeLoopEntries++];
    f = NodeLoop{};
    f.extentOffset = offset;
    f.extentSize = size;
    return true;
}

// Closes the gap by moving later entries down. nodeLoopCount is not changed, so a caller that
// removes a live loop has to lower it itself, as dc_deleteLoop does.
void removeEntry(NodeStore* store, int32_t index) {
    std::memmove(store->nodeLoops + index, store->nodeLoops + index + 1,
                 size_t(store->nodeLoopEntries - index - 1) * sizeof(NodeLoop));
    --store->nodeLoopEntries;
}

// Reads all records into a byte buffer before decoding, so out is untouched when the read fails.
// Decoding by fixed offsets keeps the stored form independent of the machine's byte order.
bool readPoints(int fd, int64_t offset, NodePoint* out, int32_t count) {
    if (count <= 0) return true;
    std::vector<uint8_t> raw(size_t(count) * NODE_POINT_BYTES);
    if (!fio_readAt(fd, offset, raw.data(), raw.size())) return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + size_t(i) * NODE_POINT_BYTES;
        out[i] = NodePoint{int32_t(bytes::getU32le(p)), int32_t(bytes::getU32le(p + 4)),
                           int32_t(bytes::getU32le(p + 8))};
    }
    return true;
}

bool writePoints(int fd, int64_t offset, const NodePoint* in, int32_t count) {
    if (count <= 0) return true;
    std::vector<uint8_t> raw(size_t(count) * NODE_POINT_BYTES);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = raw.data() + size_t(i) * NODE_POINT_BYTES;
        bytes::putU32le(p, uint32_t(in[i].code));
        bytes::putU32le(p + 4, uint32_t(in[i].x));
        bytes::putU32le(p + 8, uint32_t(in[i].y));
    }
    return fio_writeAt(fd, offset, raw.data(), raw.size());
}

// Writes one changed slot into its loop's extent, finding the loop a new extent first when it has
// none or outgrew its own.
int writeBackSlot(NodeStore* store, int32_t slot) {
    NodeSlot& s = store->nodeSlots[slot];
    if (!(s.flags & DC_SLOT_CHANGED)) return 0;
    // A scratch slot, or one whose index is no longer a live loop, has no extent to go to; its
    // mark is dropped so that the slot can be reused.
    if (!validLoop(store, s.loop)) {
        s.flags &= ~DC_SLOT_CHANGED;
        return 0;
    }
    int32_t L = s.loop;
    int32_t points = store->nodeLoops[L].pointSlots;
    // An extent of 150 points cannot take a loop grown to 180: it becomes a free entry and the
    // loop goes on without one. If the entry cannot be added, the loop keeps its old extent.
    if (store->nodeLoops[L].extentOffset >= 0 && store->nodeLoops[L].extentSize < points) {
        if (!appendFreeEntry(store, store->nodeLoops[L].extentOffset,
                             store->nodeLoops[L].extentSize))
            return DC_E_MEMORY;
        store->nodeLoops[L].extentOffset = -1;
    }
    // Taken only now, because appendFreeEntry may have moved the table.
    NodeLoop& e = store->nodeLoops[L];
    if (e.extentOffset < 0) {
        // The first free extent with room to spare is taken, not the best fit. The extent given up
        // just above is among the entries too, but is too small to be chosen again.
        for (int32_t i = store->nodeLoopCount; i < store->nodeLoopEntries; ++i) {
            if (store->nodeLoops[i].extentSize > points) {
                e.extentOffset = store->nodeLoops[i].extentOffset;
                e.extentSize = store->nodeLoops[i].extentSize;
                removeEntry(store, i);
                break;
            }
        }
    }
    if (e.extentOffset < 0) {
        // Reserved in full at once, so that the next extent at the end never overlaps it.
        int64_t end = fio_size(store->nodeSwapFile);
        // A loop of 100 points gets an extent of 150, which is 1800 bytes, so it can grow a little
        // before it has to move. The end is held to INT32_MAX because extentOffset has 32 bits.
        int32_t size = points + DC_LOCK_MARGIN;
        int64_t newEnd = end + int64_t(size) * NODE_POINT_BYTES;
        if (end < 0 || newEnd > INT32_MAX || ::ftruncate(store->nodeSwapFile, newEnd) != 0)
            return DC_E_SWAP;
        e.extentOffset = int32_t(end);
        e.extentSize = size;
    }
    if (!writePoints(store->nodeSwapFile, e.extentOffset, s.buffer, points)) return DC_E_SWAP;
    // Cleared only after the write succeeded; until then the buffer holds the only current copy of
    // the points.
    s.flags &= ~DC_SLOT_CHANGED;
    return 0;
}

// Chooses a slot of at least size points for the loop (-1: scratch), writes back what it held
// and hands it out locked.
int32_t dc_pickSlot(NodeStore* store, int32_t loop, int32_t size, NodePoint** buffer) {
    NodeSlot* slots = store->nodeSlots;
    int32_t smallestFit = -1, chosen = -1;
    // Slots are ordered largest first, so walking from the end meets the smallest fitting class
    // first. A free slot of any fitting size is preferred to evicting a loop.
    for (int32_t i = store->nodeSlotCount - 1; i >= 0; --i) {
        if (slots[i].capacity < size) continue;
        if (smallestFit < 0) smallestFit = i;
        if (!(slots[i].flags & DC_SLOT_USED)) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0 && smallestFit >= 0) {
        // Eviction stays within the smallest fitting class and the next larger one, so small
        // loops do not push large ones out.
        int32_t low = smallestFit;
        // With all 47 slots made, a request for 450 points first fits at slot 14 (1600 points).
        // low goes down to 7, the start of that class, and then to 3, the start of the 3250 class,
        // so slots 0 to 2 are not considered for eviction.
        while (low > 0 && slots[low - 1].capacity == slots[smallestFit].capacity)
            --low;
        if (low > 0) {
            int32_t larger = slots[--low].capacity;
            while (low > 0 && slots[low - 1].capacity == larger)
                --low;
        }
        int32_t now = nowMs(), oldest = -1, lowestUnlocked = -1;
        for (int32_t i = smallestFit; i >= low; --i) {
            if (slots[i].flags & DC_SLOT_LOCKED) continue;
            lowestUnlocked = i;
            // A slot unlocked within the current millisecond is not counted as old. Only when no
            // unlocked slot is older does the last one seen, the one with the lowest index, get
            // evicted.
            if (slots[i].lastUse < now && (oldest < 0 || slots[i].lastUse < slots[oldest].lastUse))
                oldest = i;
        }
        chosen = oldest >= 0 ? oldest : lowestUnlocked;
    }
    // Reached when the fitting slots considered are all locked, or when size is above the largest
    // capacity.
    if (chosen < 0) {
        dbg_trace("all cache in flight (size:%d, locked:%d)!", int(size), int(gModule.lockDepth));
        return DC_E_NO_SLOT;
    }
    // A loop whose changes cannot be saved keeps its slot.
    if (int rc = writeBackSlot(store, chosen); rc != 0) return rc;
    slots[chosen].loop = loop;
    slots[chosen].flags = DC_SLOT_USED | DC_SLOT_LOCKED;
    ++gModule.lockDepth;
    *buffer = slots[chosen].buffer;
    return chosen;
}

void release(NodeSlot& s) {
    s.flags = 0;
}

}  // namespace

// For the records selected, filler, selected, plain, selected the answer is 2: the filler leaves
// inRun as it was, the plain point ends the first run.
int32_t node_countSelectedRuns(const NodePoint* p, int32_t count) {
    int32_t runs = 0;
    bool inRun = false;
    for (int32_t i = 0; i < count; ++i) {
        if ((p[i].code & 0xF) == 15) continue;
        const bool sel = (p[i].code & NODE_POINT_SELECTED) != 0;
        if (sel && !inRun) ++runs;
        inRun = sel;
    }
    return runs;
}

namespace {

// Counts the loop's points again from its buffer and moves the totals with them.
void recount(NodeStore* store, const NodeSlot& s) {
    NodeLoop& e = store->nodeLoops[s.loop];
    // pointSlots decides how much of the buffer is counted, so the caller has to set it before
    // unlocking with DC_SLOT_CHANGED. The capacity limits it, so the count cannot run past the
    // buffer.
    int32_t n = e.pointSlots < s.capacity ? e.pointSlots : s.capacity;
    const NodePoint* p = s.buffer;
    int32_t real = 0, selected = 0;
    const int32_t runs = node_countSelectedRuns(p, n);
    for (int32_t i = 0; i < n; ++i) {
        // Fillers come in threes.
        if ((p[i].code & 0xF) == 15) {
            i += 2;
            continue;
        }
        ++real;
        if (p[i].code & NODE_POINT_SELECTED) ++selected;
    }
    // The totals move by the difference to the last count: a loop going from 10 to 12 real points
    // adds 2. The old counts must therefore still be in the entry here.
    if (store->totals) {
        store->totals->pointTotal += real - e.realPoints;
        store->totals->selectedTotal += selected - e.selectedPoints;
    }
    e.selectedRuns = runs;
    e.realPoints = real;
    e.selectedPoints = selected;
}

void freeAll(NodeStore* store) {
    if (store->nodeSlots) {
        for (int32_t i = 0; i < store->nodeSlotCount; ++i)
            std::free(store->nodeSlots[i].buffer);
        std::free(store->nodeSlots);
    }
    std::free(store->nodeLoops);
    store->nodeSlots = nullptr;
    store->nodeLoops = nullptr;
    store->nodeSlotCount = 0;
    store->nodeLoopCount = store->nodeLoopEntries = store->nodeLoopCapacity = 0;
}

}  // namespace

DcModule& dc_module() {
    return gModule;
}

int dc_bindSettings() {
    cfg_bindInt("WRITE_DOUBLE_POINTS", &gModule.writeDoublePoints);
    return 0;
}

void dc_unbindSettings() {
    cfg_unbindRange(&gModule.writeDoublePoints, sizeof gModule.writeDoublePoints);
}

int dc_init(NodeStore* store) {
    if (!store) return 0;
    // The totals belong to the node editor, so the pointer is carried over the reset of the
    // record.
    NodeTotals* totals = store->totals;
    *store = NodeStore{};
    store->totals = totals;
    // The reset leaves 0 here, which is a valid descriptor; -1 says that no file is open.
    store->nodeSwapFile = -1;
    int32_t slotTotal = 0;
    for (int32_t n : DC_SLOT_COUNTS)
        slotTotal += n;
    store->nodeSlots = static_cast<NodeSlot*>(std::calloc(size_t(slotTotal), sizeof(NodeSlot)));
    if (!store->nodeSlots) return 0;
    int32_t made = 0;
    for (int c = 0; c < 4; ++c) {
        for (int32_t k = 0; k < DC_SLOT_COUNTS[c]; ++k) {
            auto* buf =
                static_cast<NodePoint*>(std::calloc(size_t(DC_SLOT_SIZES[c]), sizeof(NodePoint)));
            if (!buf) break;  // the rest of this class is skipped; smaller ones are still tried
            store->nodeSlots[made++] = NodeSlot{DC_SLOT_SIZES[c], -1, 0, 0, buf};
        }
        // Without even one buffer of the largest class the store is given up, since loops of that
        // size could not be held.
        if (made == 0) break;
    }
    store->nodeSlotCount = made;
    store->nodeLoops = static_cast<NodeLoop*>(std::calloc(DC_TABLE_STEP, sizeof(NodeLoop)));
    store->nodeLoopCapacity = DC_TABLE_STEP;
    UniqueFd swap(made > 0 && store->nodeLoops
                      ? sys_createTempFile(store->nodeSwapName, sizeof store->nodeSwapName)
                      : -1);
    if (!swap.valid()) {
        freeAll(store);
        store->nodeSwapName[0] = 0;
        return 0;
    }
    store->nodeSwapFile = swap.release();
    gModule.lockDepth = 0;
    return 1;
}

int dc_destroy(NodeStore* store) {
    if (!store) return 1;
    // Must come before freeAll, because the changed points are still in the slot buffers and the
    // table says where they go.
    if (store->nodeSlots && store->nodeSwapFile >= 0) dc_writeBack(store, -1);
    freeAll(store);
    if (store->nodeSwapFile >= 0) UniqueFd(store->nodeSwapFile).close();
    store->nodeSwapFile = -1;
    file_deleteTemp(store->nodeSwapName);
    store->nodeSwapName[0] = 0;
    return 1;
}

int32_t dc_lockLoop(NodeStore* store, int32_t loop, NodePoint** buffer) {
    if (!validLoop(store, loop) || !buffer) {
        note("dc_lockLoop: no loop!");
        return DC_E_NO_LOOP;
    }
    int32_t slot = -1;
    for (int32_t i = store->nodeSlotCount - 1; i >= 0; --i) {
        NodeSlot& s = store->nodeSlots[i];
        // A loop that is already in a slot must be served from there: its buffer may hold changes
        // that the swap file does not have yet.
        if ((s.flags & DC_SLOT_USED) && s.loop == loop) {
            s.flags |= DC_SLOT_LOCKED;
            ++gModule.lockDepth;
            *buffer = s.buffer;
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        const NodeLoop& e = store->nodeLoops[loop];
        slot = dc_pickSlot(store, loop, e.pointSlots + DC_LOCK_MARGIN, buffer);
        if (slot < 0) return slot;
        if (e.pointSlots > 0 &&
            (e.extentOffset < 0 ||
             !readPoints(store->nodeSwapFile, e.extentOffset, *buffer, e.pointSlots))) {
            // Never hand out a buffer that does not hold the loop.
            release(store->nodeSlots[slot]);
            --gModule.lockDepth;
            *buffer = nullptr;
            return DC_E_SWAP;
        }
    }
    checkDepth("dc_lockLoop");
    return slot;
}

int dc_unlockLoop(NodeStore* store, int32_t slot, uint32_t flags) {
    if (!validSlot(store, slot)) {
        note("dc_uL");
        return 0;
    }
    NodeSlot& s = store->nodeSlots[slot];
    // Done before the slot is unlocked, while its buffer is sure to hold this loop.
    if ((flags & DC_SLOT_CHANGED) && validLoop(store, s.loop)) recount(store, s);
    // The changed mark is added to the flags, not assigned, so a later unlock without changes does
    // not lose an earlier one that is still unsaved.
    s.flags = (s.flags | flags) & ~DC_SLOT_LOCKED;
    s.lastUse = nowMs();
    --gModule.lockDepth;
    return 1;
}

int32_t dc_lockTemp(NodeStore* store, int32_t size, NodePoint** buffer) {
    if (!store || !store->nodeSlots || !buffer || size < 0) return DC_E_NO_LOOP;
    int32_t slot = dc_pickSlot(store, -1, size, buffer);
    if (slot < 0) return slot;
    std::memset(*buffer, 0, size_t(size) * sizeof(NodePoint));
    checkDepth("dc_lockTemp");
    return slot;
}

int dc_unlockTemp(NodeStore* store, int32_t slot) {
    if (!validSlot(store, slot)) return 0;
    // Scratch data is simply forgotten: the slot is free at once and nothing goes to the swap
    // file.
    store->nodeSlots[slot].flags &= ~(DC_SLOT_USED | DC_SLOT_LOCKED);
    --gModule.lockDepth;
    return 1;
}

int32_t dc_insertLoop(NodeStore* store, int32_t size, int32_t index, NodePoint** buffer) {
    if (!store || !store->nodeLoops || !buffer) return DC_E_NO_LOOP;
    if (store->nodeLoopEntries + 1 > store->nodeLoopCapacity && !growTable(store))
        return DC_E_MEMORY;
    NodeLoop* t = store->nodeLoops;
    if (index < 0 || index >= store->nodeLoopCount) {
        index = store->nodeLoopCount;
    } else {
        // Must match the shift of the table below. Inserting at 2 turns a slot holding loop 2 into
        // one holding loop 3, and slots for loops 0 and 1 stay.
        for (int32_t i = 0; i < store->nodeSlotCount; ++i) {
            NodeSlot& s = store->nodeSlots[i];
            if (holdsLoop(s) && s.loop >= index) ++s.loop;
        }
    }
    // Free entries (and the loops from index on) move up by one.
    std::memmove(t + index + 1, t + index,
                 size_t(store->nodeLoopEntries - index) * sizeof(NodeLoop));
    t[index] = emptyLoop();
    ++store->nodeLoopCount;
    ++store->nodeLoopEntries;
    int32_t slot = dc_pickSlot(store, index, size, buffer);
    // Takes the new entry out again, which also moves the table and the slots back to their old
    // numbers.
    if (slot < 0) dc_deleteLoop(store, index);
    return slot;
}

int32_t dc_resizeLoop(NodeStore* store, int32_t slot, int32_t size, NodePoint** buffer) {
    if (!validSlot(store, slot) || !buffer) return DC_E_NO_LOOP;
    NodeSlot* slots = store->nodeSlots;
    bool wasLocked = (slots[slot].flags & DC_SLOT_LOCKED) != 0;
    // Locked for the time of the search, so that dc_pickSlot cannot evict the very buffer whose
    // points are to be copied.
    if (!wasLocked) {
        slots[slot].flags |= DC_SLOT_LOCKED;
        ++gModule.lockDepth;
    }
    int32_t loop = slots[slot].loop;
    NodePoint* other = nullptr;
    int32_t next = dc_pickSlot(store, loop, size, &other);
    if (next < 0) {
        if (!wasLocked) {
            slots[slot].flags &= ~DC_SLOT_LOCKED;
            --gModule.lockDepth;
        }
        return next;
    }
    int32_t result;
    // The points stay when they fit and the new slot is no smaller: asking 1000 points of a 1600
    // slot and getting another 1600 slot changes nothing. If 300 are asked and a 400 slot is free,
    // the loop moves there and the large slot is given back.
    if (size < slots[slot].capacity && slots[next].capacity >= slots[slot].capacity) {
        release(slots[next]);
        result = slot;
    } else {
        int32_t n =
            validLoop(store, loop) ? store->nodeLoops[loop].pointSlots : slots[slot].capacity;
        // Limited by both capacities, so the copy neither reads past the old buffer nor writes
        // past the new one.
        if (n > slots[slot].capacity) n = slots[slot].capacity;
        if (n > slots[next].capacity) n = slots[next].capacity;
        std::memcpy(other, slots[slot].buffer, size_t(n) * sizeof(NodePoint));
        // Takes over the lock and also a pending changed mark, without which the moved points
        // might never be saved.
        slots[next].flags = slots[slot].flags;
        release(slots[slot]);
        result = next;
    }
    // Two slots were counted as locked during the move and one remains.
    --gModule.lockDepth;
    *buffer = slots[result].buffer;
    return result;
}

int dc_deleteLoop(NodeStore* store, int32_t loop) {
    if (!validLoop(store, loop)) return DC_E_NO_LOOP;
    for (int32_t i = 0; i < store->nodeSlotCount; ++i) {
        NodeSlot& s = store->nodeSlots[i];
        if (!holdsLoop(s)) continue;
        if (s.loop == loop)
            release(s);
        else if (s.loop > loop)
            --s.loop;
    }
    // Copied first, because removeEntry overwrites the entry and its extent and counts are still
    // needed.
    NodeLoop gone = store->nodeLoops[loop];
    removeEntry(store, loop);
    --store->nodeLoopCount;
    // No growth is needed here: removing the loop's entry has just made room for one.
    if (gone.extentOffset >= 0) appendFreeEntry(store, gone.extentOffset, gone.extentSize);
    if (store->totals) {
        store->totals->pointTotal -= gone.realPoints;
        store->totals->selectedTotal -= gone.selectedPoints;
    }
    return 1;
}

int dc_writeBack(NodeStore* store, int32_t slot) {
    if (!store || !store->nodeSlots) return DC_E_NO_LOOP;
    if (slot >= 0) return validSlot(store, slot) ? writeBackSlot(store, slot) : DC_E_NO_LOOP;
    int result = 0;
    // A failure does not stop the round, so the other slots are still saved; the last error is the
    // one returned.
    for (int32_t i = 0; i < store->nodeSlotCount; ++i) {
        if (int rc = writeBackSlot(store, i); rc != 0) result = rc;
    }
    return result;
}

// For loop 3, slots holding 3, 0, 1 and 2 become 0, 1, 2 and 3, and a slot holding 4 stays. Only
// the slots change; the caller has to move the table entries to match.
int32_t dc_renumberForFront(NodeStore* store, int32_t loop) {
    if (!store || !store->nodeSlots) return 0;
    for (int32_t i = 0; i < store->nodeSlotCount; ++i) {
        NodeSlot& s = store->nodeSlots[i];
        if (!holdsLoop(s)) continue;
        if (s.loop == loop)
            s.loop = 0;
        else if (s.loop < loop)
            ++s.loop;
    }
    return store->nodeSlotCount;
}

void dc_remapLoopIndex(NodeStore* store, int32_t oldIndex, int32_t newIndex) {
    if (!store || !store->nodeSlots) return;
    for (int32_t i = 0; i < store->nodeSlotCount; ++i) {
        NodeSlot& s = store->nodeSlots[i];
        if (!holdsLoop(s)) continue;
        if (newIndex == -1) {
            s.flags |= DC_SLOT_RENUMBER;
        } else if ((s.flags & DC_SLOT_RENUMBER) && s.loop == oldIndex) {
            s.loop = newIndex;
            s.flags &= ~DC_SLOT_RENUMBER;
        }
    }
}
