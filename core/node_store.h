// The node editor's loop store: the loops of the object in point-edit mode in integer points
// (1/1000 mm), kept in a swap file in the private temp directory and cached in a fixed set of point
// buffers (slots) of four sizes. A caller locks a loop to get its buffer, works on it and unlocks
// it, saying whether it changed; changed loops go back to the swap file when their slot is needed
// for another loop, reusing the extents that deleted or moved loops left free. At most two buffers
// are locked at once.
#pragma once

#include <cstdint>

// One point of a buffer and of the swap file (12 bytes stored: code, x, y, little-endian).
struct NodePoint {
    int32_t code;  // low four bits a ContourPointCode (15 filler), NODE_POINT_SELECTED
    int32_t x;     // 1/1000 mm
    int32_t y;
    bool operator==(const NodePoint&) const = default;
};
constexpr int32_t NODE_POINT_SELECTED = 0x8000;
constexpr int32_t NODE_POINT_BYTES = 12;

// NodeLoop flags, set by the node editor.
enum : uint32_t {
    NODE_LOOP_MARKERS = 0x1,  // point markers shown
    NODE_LOOP_VISIBLE = 0x2,
    NODE_LOOP_SELECTED = 0x4,
};

// One entry of the loop table. Live loops come first; behind them, free entries keep only the
// extent (offset and size) of a swap-file area that no loop uses any more.
struct NodeLoop {
    int32_t pointSlots;              // records in the buffer, fillers included
    int32_t realPoints;              // records that are not fillers
    int32_t selectedPoints;          // real points with NODE_POINT_SELECTED
    int32_t extentSize;              // capacity of the loop's swap-file extent, in points
    int32_t selectedRuns;            // runs of consecutive selected points
    uint32_t flags;                  // NODE_LOOP_*
    int32_t extentOffset;            // file offset of the extent; -1 none
    int32_t minX, minY, maxX, maxY;  // 1/1000 mm; empty: INT32_MAX minima, -INT32_MAX maxima
};

// NodeSlot flags.
enum : uint32_t {
    DC_SLOT_USED = 0x1,  // holds a loop or scratch data
    DC_SLOT_LOCKED = 0x2,
    DC_SLOT_CHANGED = 0x4,  // differs from the loop's extent
    DC_SLOT_RENUMBER = 0x1000,
};

// One point buffer.
struct NodeSlot {
    int32_t capacity;  // points
    int32_t loop;      // index of the loop held; -1 scratch
    uint32_t flags;    // DC_SLOT_*
    int32_t lastUse;   // processor time in milliseconds at the last unlock
    NodePoint* buffer;
};

// The node editor's running totals over all loops; the store keeps them as loops are recounted
// and deleted.
struct NodeTotals {
    int32_t pointTotal;
    int32_t selectedTotal;
};

// The store of one edited object (part of its point-data record). All zero before dc_init.
struct NodeStore {
    int32_t nodeLoopCount;     // live loops
    int32_t nodeLoopEntries;   // live loops and free entries
    int32_t nodeLoopCapacity;  // entries allocated
    NodeSlot* nodeSlots;
    int32_t nodeSlotCount;
    char nodeSwapName[256];  // plain name in the temp directory
    int32_t nodeSwapFile;
    NodeLoop* nodeLoops;
    NodeTotals* totals;  // the node editor's; null: none kept
};

// Runs of consecutive selected points among count records; fillers neither count nor break a run.
int32_t node_countSelectedRuns(const NodePoint* points, int32_t count);

// The store module's record: one for the program, since one object at a time is point-edited.
struct DcModule {
    int32_t lockDepth;  // buffers locked now
    // WRITE_DOUBLE_POINTS: loops keep repeated points when they are built and written to files.
    int32_t writeDoublePoints;
};
DcModule& dc_module();
// Binds writeDoublePoints to its program setting (before the settings are loaded). 0.
int dc_bindSettings();
void dc_unbindSettings();

// Results of the operations that answer a slot.
enum : int32_t {
    DC_E_NO_LOOP = -1,  // no store, a loop index or slot outside the table, or a scratch slot
    DC_E_NO_SLOT = -2,  // every fitting slot is locked, or no slot is as large as asked
    DC_E_MEMORY = -3,   // the loop table cannot grow
    DC_E_SWAP = -4,     // the swap file cannot be read or written
};

// Size classes of the slots, largest first.
constexpr int32_t DC_SLOT_SIZES[4] = {6500, 3250, 1600, 400};
constexpr int32_t DC_SLOT_COUNTS[4] = {3, 4, 8, 32};
constexpr int32_t DC_TABLE_STEP = 50;   // entries the table grows by
constexpr int32_t DC_LOCK_MARGIN = 50;  // room a locked loop's buffer has beyond its points

// Creates the slots (a class whose buffers run short keeps those it got), a table for 50 loops and
// the swap file; the lock depth goes to 0. 1; 0 when the largest buffer, the table or the swap
// file cannot be had (nothing is kept).
int dc_init(NodeStore* store);
// Writes back every changed slot, frees the buffers and the table, closes and deletes the swap
// file. 1.
int dc_destroy(NodeStore* store);

// The slot holding the loop, locked, with its buffer (the loop's pointSlots points) in *buffer.
// Keeps a note (CORE_REPORT_LOCK_NOTE) when the lock depth afterwards is outside 0..2, and
// "dc_lockLoop: no loop!" for an index outside the table. A DC_E_* code, with nothing locked, when
// the loop cannot be had.
int32_t dc_lockLoop(NodeStore* store, int32_t loop, NodePoint** buffer);
// Unlocks a slot. With DC_SLOT_CHANGED the loop's counts, selected runs and the totals are
// recomputed and the slot is written back before it is given to another loop. 1; 0 for a slot
// outside the slot array (with the note "dc_uL").
int dc_unlockLoop(NodeStore* store, int32_t slot, uint32_t flags);
// A locked scratch buffer of at least size points, zeroed; the slot or a DC_E_* code.
int32_t dc_lockTemp(NodeStore* store, int32_t size, NodePoint** buffer);
// Releases a scratch buffer. 1; 0 for a slot outside the slot array.
int dc_unlockTemp(NodeStore* store, int32_t slot);
// Inserts an empty loop at index (negative, or at or past the end: appended) and answers a locked
// slot of at least size points for it; loops behind it move up by one. A DC_E_* code, with the
// table as it was, when no slot can be had.
int32_t dc_insertLoop(NodeStore* store, int32_t size, int32_t index, NodePoint** buffer);
// Makes a locked loop's buffer hold at least size points, moving its points to another slot when
// that is needed (or when a smaller slot fits); the slot now holding it, locked, with its buffer.
// A DC_E_* code when no slot can be had: the loop stays where it was.
int32_t dc_resizeLoop(NodeStore* store, int32_t slot, int32_t size, NodePoint** buffer);
// Removes a loop: its slots are released, the loops behind it move down by one, its extent
// becomes a free entry, the totals lose its points. 1; DC_E_NO_LOOP for an index outside the table.
int dc_deleteLoop(NodeStore* store, int32_t loop);
// Writes one changed slot (or every changed slot with -1) into the loop's extent, moving the loop
// to a free extent or to the end of the file when it outgrew its own. 0; DC_E_SWAP or
// DC_E_MEMORY when a slot could not be written (it stays marked changed).
int dc_writeBack(NodeStore* store, int32_t slot);
// The slots follow a move of the loop to index 0: it becomes 0, the loops before it move up by
// one. The slot count.
int32_t dc_renumberForFront(NodeStore* store, int32_t loop);
// Renumbering in two phases, so that no slot is renumbered twice: newIndex -1 marks every slot
// holding a loop; then each call moves the marked slot of oldIndex to newIndex and unmarks it.
void dc_remapLoopIndex(NodeStore* store, int32_t oldIndex, int32_t newIndex);
