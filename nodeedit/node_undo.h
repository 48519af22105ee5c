// The undo records of point-edit mode: the selection state, loop images and the record of a
// change to one loop, written into the document's undo file field by field, little-endian.
#pragma once

#include <cstdint>

#include "core/node_store.h"

struct Document;
struct UndoEntry;

constexpr int32_t NODE_UNDO_LOOP_BYTES = 44;
constexpr int32_t NODE_UNDO_SELECTION_HEADER = 12;  // Control, Shift, the two counts

// The selection state: Control, Shift, the point-group table as it stands (count 0 without one)
// and the whole loop table.
void node_undoWriteSelection(Document* doc);
// Reads a selection state back: with readGroups the keys and the group table, with readLoops the
// loops' flags and the selection of the loops it concerns from the groups; without keepGroups the
// table is freed after. 0 when the table cannot be had or the data end early, else 1.
int16_t node_undoReadSelection(Document* doc, int16_t readGroups, int16_t keepGroups,
                               int16_t readLoops);
// A loop image: its entry and its point records.
void node_undoWriteLoop(Document* doc, int32_t loop);
// A loop image read over an existing loop; the counts and the extent stay the store's. 1; 0 when
// the data end early or the loop or a large enough buffer cannot be had.
int16_t node_undoReadLoop(Document* doc, int32_t loop);

// The step of a change to one loop: begin before the change (newLoop when it creates the loop),
// end after it with the loop (-1: the operation made none, nothing is written). 1.
int node_undoBeginLoopChange(Document* doc, int32_t loop, int16_t newLoop, int32_t code);
int node_undoEndLoopChange(Document* doc, int32_t loop);
int16_t node_undoRestoreLoopChange(Document* doc, UndoEntry* entry, int32_t direction);

// The step of loops added: begin before (the selection before), each finished loop written with
// its index, entry and points as it is finished, end after (the selection after: the added
// loops). Undo removes exactly the loops listed, the last first. 1.
int node_undoBeginAddLoops(Document* doc, int32_t code);
int node_undoWriteAddedLoop(Document* doc, int32_t loop, const NodePoint* points);
int node_undoEndAddLoops(Document* doc);
int16_t node_undoRestoreAddedLoops(Document* doc, UndoEntry* entry, int32_t direction);

// The step of every loop that shows markers (byMarkers) or is selected rewritten in place: the
// lists before and after are counted each at their time. 1.
int node_undoBeginLoopsChange(Document* doc, int16_t byMarkers, int32_t code);
int node_undoEndLoopsChange(Document* doc, int16_t byMarkers);
int16_t node_undoRestoreLoopsChange(Document* doc, UndoEntry* entry, int32_t direction);

// The point records of every selected loop, in loop order (the delete record's second block).
void node_undoWriteSelectedPoints(Document* doc);
// The delete record: the selection before, the selected loops' points, the selection after.
// Undo puts removed loops back at their places and the loops' points and counts back; redo
// deletes the same points again.
int16_t node_undoRestoreDelete(Document* doc, UndoEntry* entry, int32_t direction);

// The edited object's frame: zero point y and x, top, right and its two further values, six
// doubles written and read field by field. Reading: 1; 0 when the data end early (the frame stays).
constexpr int32_t NODE_FRAME_BYTES = 48;
void node_undoWriteFrame(Document* doc);
int16_t node_undoReadFrame(Document* doc);
