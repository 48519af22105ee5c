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
