// Contour (point-data) objects: an outline kept as a compact contour file in the temp directory,
// named in the object's part-file slots. Here: the slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/doc_object.h"

// One part-file slot (268 bytes); the array is owned by the object and allocated with
// std::calloc.
struct PartFileSlot {
    char name[256];  // a file in the temp directory; empty: no file
    int32_t reserved1;
    int32_t reserved2;
    int32_t sidePosition;  // -1; a position in the clipboard side file while it is pasted
};
static_assert(sizeof(PartFileSlot) == 268);

// Gives the object one empty part-file slot (partFileCount 1), replacing a slot array it had (the
// files named there are not touched). 0; -1 for a null object, -2 without memory.
int contour_initFileSlots(Document* doc, DocObject* obj);
