// Colours: the named CMYK colour every object carries, colour tables with their files, and the
// colour module (the current table, the recent colour-table files, the file filter chosen last).
#pragma once

#include <cstdint>

#include "core/colour_entry.h"
#include "platform/fsys.h"

struct DynArray;
struct MruList;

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

// The colour module's record; null while the module is not started.
ColourModule* col_module();
