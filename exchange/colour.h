// Colours: the named CMYK colour every object carries, colour tables with their files, and the
// colour module (the current table, the recent colour-table files, the file filter chosen last).
#pragma once

#include <cstdint>

#include "core/colour_entry.h"
#include "document/doc_object.h"
#include "platform/fsys.h"

struct Document;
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

// Results of the colour module and its tables.
enum : int {
    COL_ERR_NONE = -1,     // no module, no table, no entries, a file that cannot be opened
    COL_ERR_FILLED = -2,   // col_readTable: the table holds entries already
    COL_ERR_REFUSED = -3,  // col_applyColour: the object takes no colour
    COL_ERR_INDEX = -20,   // col_getEntry: outside 0 .. count - 1
};
constexpr int32_t COL_RECENT_TABLES = 10;  // files in the recent list

// Start-up: the module record with its recent list of colour-table files; at shutdown freed
// with the current table's entries. 0; COL_ERR_NONE when memory is short.
int col_initModule();
int col_exitModule();

// Makes the record an empty table without file or name, its entry array ready (capacity 20). 0;
// COL_ERR_NONE for null or without memory; COL_ERR_FILLED when it holds entries already.
int col_initTable(ColourTable* table);
// Reads a colour-table file into an empty table: the Corel layout when the name contains ".PAL"
// (letter case counts), else the program's own text layout (CTB). The table's file is not set.
int col_readTable(ColourTable* table, const FileSpec* spec);
// Writes the table's entries to the file named (written aside and renamed), in the layout the name
// chooses as for reading, every line ended with CR LF. The own layout: name, count, then
// "name,c,m,y,k,extra1,extra2,text" with commas of a name written as '_'; the Corel layout: lines
// of 50 characters, the name between quotes (cut to 33), the four inks at columns 35, 39, 43, 47.
// 0; COL_ERR_NONE without table or name, or when the file cannot be written; COL_ERR_FILLED when
// the table holds no entry array.
int col_writeTable(const ColourTable* table, const FileSpec* spec);
// The index of the first entry named so, letter case ignored; -1 none, -2 for a null table, -3
// without entries.
int32_t col_findEntry(const ColourTable* table, const char* name);
// Frees the table's entries; the record stays. 0; COL_ERR_NONE for null.
int col_destroyTable(ColourTable* table);
// The number of entries; COL_ERR_NONE without table or entries.
int32_t col_countEntries(const ColourTable* table);
// The entry at index, its colour value and its name (35 bytes); any output may be null.
int col_getEntry(const ColourTable* table, int32_t index, ColourEntry* out, uint32_t* colour,
                 char* name);

// The recent colour-table files, newest first: the file moves to the top (0, COL_ERR_NONE
// without module or for a path on a floppy drive); copies of at most min(max, 10) of them (the
// number, COL_ERR_NONE without module); the list replaced by the leading named ones.
int col_addRecentTable(const FileSpec* spec);
int32_t col_getRecentTables(FileSpec* out, int32_t max);
int col_setRecentTables(const FileSpec* items, int32_t count);

// The object that wears an object's colour: the object itself, or the object a text set into a
// shape or on a path is attached to.
DocObject* col_colourTarget(DocObject* obj);
// COL_ERR_REFUSED when the object, or with null the head of the selection, takes no colour
// (OBJ_NO_COLOUR); COL_ERR_NONE when there is none; else 0.
int col_refusesColour(Document* doc, DocObject* obj);
// Gives the colour to the object, or to every selected object (obj null), with an undo step when
// asked, and redraws those that change. A target whose colour value is the new one already keeps
// its entry, except the first, which always takes the pair. The number of objects changed (the
// document is marked modified when there are any); COL_ERR_REFUSED, nothing changed, when the
// first object takes no colour; COL_ERR_NONE without document, entry or object.
int32_t col_applyColour(Document* doc, DocObject* obj, int16_t withUndo, const ColourEntry* entry,
                        uint32_t colour);
