// The owner-drawn lists of the colour dialogs: a table's colours with their swatches, and the
// recent colour-table files.
#pragma once

#include <cstdint>

struct ColourTable;
struct OwnerCombo;

// Fills the list with one item per entry of the table (a swatch of its colour and its name),
// freeing the item array that an earlier fill left in it. 0; COL_ERR_NONE without table or
// entries; COL_ERR_FILLED when memory is short.
int col_fillEntryList(const ColourTable* table, OwnerCombo* list);
// Empties the list and frees the item array a fill left in it.
void col_freeEntryList(OwnerCombo* list);
// Fills the drop-down list with the names (without directory) of the recent colour-table files,
// newest first: their number; COL_ERR_NONE when there is none (the list is then not touched).
int32_t col_fillRecentList(OwnerCombo* list);
