// The colour match's work on a document through the host services: the distinct colours of the
// document's objects, the ten nearest colours of a table for one of them, and recolouring the
// objects whose colour has a table colour assigned, in one undo step.
#pragma once

#include <cstdint>

#include "core/colour_entry.h"

struct Document;
struct DynArray;

// Flags of a document colour.
enum : int32_t {
    HF_F_SELECTED = 0x1,  // the first object found with the colour is selected
    HF_F_ASSIGNED = 0x2,  // a table colour is assigned
};

// One distinct colour of the document (an element of a DynArray).
struct DocColourRecord {
    int32_t flags;
    ColourEntry colour;
    uint32_t value;        // 0x00RRGGBB of the colour, from the host
    DynArray* candidates;  // of MatchCandidate, nearest first; null when none were sought
    int32_t assigned;      // the assigned table index + 1; 0 none
    ColourEntry assignedColour;
};

struct MatchCandidate {
    int32_t index;  // into the table
    uint32_t distance;
};

constexpr int32_t HF_CANDIDATES = 10;

// Red, green and blue of a CMYK colour, each (int)(max(0, 100 - ink - black) x 2.55): cut, not
// rounded up as the host's conversion does.
void hf_cmykToRgb(const ColourEntry* entry, int* r, int* g, int* b);
// 0 when the record's colour has the entry's four inks and exactly its name, else -1.
int hf_compareColour(const DocColourRecord* record, const ColourEntry* entry);
// -1, 0, 1 by the candidates' distances.
int hf_compareDistance(const void* a, const void* b);

// The distinct colours of the document's objects, in the order first met (objects that take no
// colour left out); null when the document has no object or memory is short.
DynArray* hf_collectDocColours(Document* doc);
// The ten table entries nearest to the record's colour (a quarter of the squared distance in red,
// green and blue), nearest first; the nearest becomes the record's assignment. Null when memory is
// short.
DynArray* hf_findNearest(const DynArray* tableEntries, DocColourRecord* record);
// Frees every record's candidates.
void hf_freeMatches(DynArray* records);
// Gives every object (every selected one with selectedOnly) whose colour has an assignment its
// table colour, in one undo step named stepName, and marks the document modified. 0; -1 when the
// document has no object.
int hf_applyColours(Document* doc, DynArray* records, int16_t selectedOnly, const char* stepName);
