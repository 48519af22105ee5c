// Colours: the named CMYK colour every object carries, colour tables with their files, and the
// colour module (the current table, the recent colour-table files, the file filter chosen last).
#pragma once

#include <cstdint>

#include "core/colour_entry.h"
#include "document/doc_object.h"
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
// Frees the table's entries (not the table record). 0; -1 for no table.
int col_destroyTable(ColourTable* table);

// The colour entry of a colour 0x00RRGGBB (the high byte is ignored): black k = the least of
// 255 - red, 255 - green, 255 - blue, cyan, magenta and yellow (255 - channel - k) / 2.55, black
// k / 2.55, each cut to an integer; the name "(r/g/b)" with the channels in percent (x 100 / 255,
// integer). The other fields are cleared.
void col_rgbToCmyk(const uint32_t* colour, ColourEntry* out);
// The colour 0x00RRGGBB of an entry: each channel ceil(max(0, 100 - its ink - black) x 2.55), at
// most 255.
void col_cmykToRgb(const ColourEntry* entry, uint32_t* colour);
// The object's colour name: its colour entry's name, else "(r/g/b)" of its colour in percent.
// Empty for a null object.
void col_getName(const DocObject* obj, char* out, int32_t size);
