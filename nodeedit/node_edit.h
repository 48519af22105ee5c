// The point-edit state of the object being point-edited, hung on it through nodeEdit. Only the
// fields that loop building uses so far; point-edit mode completes the record.
#pragma once

#include <cstdint>

#include "core/node_store.h"

struct NodeEditState {
    uint32_t flags;
    int32_t lockedSlot;  // loop-store slot of the loop being built; -1 none
    NodePoint* lockedPoints;
    NodeTotals totals;  // the loop store keeps them (NodeStore::totals points here)
};

struct Document;

// The union of the loop boxes of the document's point-edited object, in 1/1000 mm. Without loops
// (or without such an object) the minima are INT32_MAX and the maxima -INT32_MAX. 0.
int node_getExtent(Document* doc, int32_t* minX, int32_t* maxX, int32_t* minY, int32_t* maxY);
