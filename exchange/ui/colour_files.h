// Colour-table files as the user meets them: the question before a changed table is dropped, and
// the open and save dialogs with the filter chosen last.
#pragma once

#include <cstdint>

struct ColourTable;
struct FileSpec;

// Writes the table into the file named. With ask the user is asked first whether to save it:
// "Sichern" writes (after the save dialog when the file has no name yet), "Verwerfen" writes
// nothing and answers 0, "Abbrechen" answers COL_ERR_NONE. 0 when written or discarded; COL_ERR_NONE when
// cancelled or the file cannot be written; COL_ERR_FILLED without entries.
int col_askWriteTable(ColourTable* table, FileSpec* spec, int ask);
// The open and save dialogs of colour-table files on the file record (in/out): 1 when a file was
// chosen, 0 otherwise. The filter chosen becomes the one both dialogs start with.
int16_t col_openTableDialog(FileSpec* spec);
int16_t col_saveTableDialog(FileSpec* spec);
