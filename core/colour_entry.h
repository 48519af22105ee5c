// The named CMYK colour that every object carries and that colour tables hold. It sits here, below
// the documents and the colour module, because both keep it by value.
#pragma once

#include <cstdint>

// One named CMYK colour. Stored in documents and colour tables field by field (123 bytes: name,
// the six numbers, entryText).
struct ColourEntry {
    char name[35];  // empty: an unnamed colour
    int32_t cyan;   // percent, 0 to 100
    int32_t magenta;
    int32_t yellow;
    int32_t black;
    int32_t extra1;  // fifth and sixth number of a CTB entry line, carried along
    int32_t extra2;
    char entryText[64];  // the rest of a CTB entry line
};
