// The point-edit state of the object being point-edited, hung on it through nodeEdit. Only the
// fields that loop building uses so far; point-edit mode completes the record.
#pragma once

#include <cstdint>

#include "core/node_store.h"
#include "fonts/fnt_file.h"

struct NodeEditState {
    uint32_t flags;
    int32_t lockedSlot;  // loop-store slot of the loop being built; -1 none
    NodePoint* lockedPoints;
    NodeTotals totals;  // the loop store keeps them (NodeStore::totals points here)
    // What dialog 170 showed last for this object: a character written or read.
    CharWriteRequest charRequest = {};
};

struct Document;

// The union of the loop boxes of the document's point-edited object, in 1/1000 mm. Without loops
// (or without such an object) the minima are INT32_MAX and the maxima -INT32_MAX. 0.
int node_getExtent(Document* doc, int32_t* minX, int32_t* maxX, int32_t* minY, int32_t* maxY);

// What writing and reading characters of fonts need of point-edit mode, until point-edit mode
// offers them itself.

// Results of the module's checks, and the string resource that tells the user of each failure
// (0 for none): the command shows it.
enum : int {
    NODE_OK = 1,
    NODE_E_NO_OBJECT = 0,  // no point-edited object
    NODE_E_BAD_BOX = -1,   // "Ungültige Größeneinstellung !"
};
int node_resultMessage(int result);
// NODE_OK when the edited object's character box has a width and height of at least 0 (exactly
// 0 is accepted); NODE_E_BAD_BOX when not, NODE_E_NO_OBJECT without such an object.
int node_checkBox(Document* doc);
// Deselects (select 0) or selects every point of every loop of the edited object.
void node_selectAll(Document* doc, int select);
// Appends the request's character of the request's font as new, selected loops: x scaled by
// width / advance, y by height / design units, the character's origin at the position. With
// NODE_GLYPH_METRICS the character box becomes position .. position + width/height and the
// request's spacings the character's, scaled like x. The character's point count; 0 when nothing
// was added (no font, no such character, no edited object).
enum : int32_t { NODE_GLYPH_SELECTED = 0x2, NODE_GLYPH_METRICS = 0x10 };
int32_t node_insertGlyphLoops(Document* doc, CharWriteRequest* request, int32_t flags);
// The selection marks of the edited object's points, written to the document's undo file at its
// position (the loop count, then per loop its number of places and a mark per place), and read
// back: restoring the marks of the loops recorded.
void node_buildGroups(Document* doc);
void node_freeGroups();
void node_undoWriteSelection(Document* doc);
int node_undoReadSelection(Document* doc, int readGroups, int keepGroups, int restoreLoops);
// Deletes the selected points; a loop left with fewer than two points goes whole.
void node_deleteSelectedPoints(Document* doc, int flags);
