// The colour-table dialog: the user picks a colour of the program's current colour table, edits
// the table, opens, saves and names table files, and mixes a new colour.
#pragma once

#include <cstdint>

#include "core/colour_entry.h"

struct ColourTable;

enum : int32_t {
    COLTAB_DLG = 148,
    COLTAB_LIST = 4,
    COLTAB_NEW_SWATCH = 5,
    COLTAB_OLD_SWATCH = 6,
    COLTAB_MIXER = 7,
    COLTAB_NEW_NAME = 8,
    COLTAB_OLD_NAME = 9,
    COLTAB_TABLE_NAME = 10,
    COLTAB_OPEN = 11,
    COLTAB_NEW_TABLE = 12,
    COLTAB_SAVE = 13,
    COLTAB_RECENT = 14,
    COLTAB_INSERT = 15,
    COLTAB_CHANGE = 16,
    COLTAB_DELETE = 17,
    COLTAB_IMPORT = 18,
    COLTAB_UP = 19,
    COLTAB_DOWN = 20,
    COLTAB_COUNT = 21,
    COLTAB_TABLE_GROUP = 22,
    COLTAB_NEW_LABEL = 23,
};

enum : int32_t {
    COLIMPORT_DLG = 179,
    COLIMPORT_LIST = 4,
    COLIMPORT_TABLE_NAME = 10,
    COLIMPORT_OPEN = 11,
    COLIMPORT_RECENT = 14,
    COLIMPORT_COUNT = 21,
    COLIMPORT_SELECTED = 24,
};

// Runs the import dialog: the colours chosen there from another table go into target at index,
// in their order. 0 when confirmed (also with none chosen); -1 when cancelled.
int col_importColoursDialog(ColourTable* target, int32_t index);

// Runs the dialog on the pair (an unnamed entry first takes the name of its value's channels):
// 0 when confirmed, the pair replaced by the new colour; -1 when cancelled, the pair untouched.
// The current table keeps what was done to it either way.
int col_tableDialog(uint32_t* colour, ColourEntry* entry);
