// Colours: the named CMYK colour every object carries, colour tables with their files, and the
// colour module (the current table, the recent colour-table files, the file filter chosen last).
#pragma once

#include <cstdint>

#include "platform/fsys.h"

struct DynArray;
struct MruList;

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

struct ColourTable {
    FileSpec file;  // an empty name: the table has no file yet
    char name[254];
    DynArray* entries;  // of ColourEntry; null while the table holds no entry array
};

struct ColourModule {
    MruList* recent;  // FileSpec records, newest first, at most 10
    ColourTable current;
    int32_t filterIndex;  // 0 at start-up
};

// Null until the colour module is created at start-up.
extern ColourModule* colourModule;
