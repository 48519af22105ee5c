// Choosing a colour: the pair of a colour value 0x00RRGGBB and its named CMYK entry.
#pragma once

#include <cstdint>

#include "core/colour_entry.h"

struct Document;

// Lets the user choose a colour, starting from the pair given: with Control held (the document's
// modifier keys) in the system colour dialog (the entry made from the value, named after its
// channels, its extra numbers and entry text kept), else in the colour-table dialog, after which
// MSG_COLOUR_TABLE_CHANGED goes out. Non-zero when a colour was confirmed: the value and the entry
// are replaced; 0 otherwise, both untouched.
int col_choose(Document* doc, uint32_t* colour, ColourEntry* entry);

struct DocObject;

// Gives a colour to the object, or to every selected object (obj null), with an undo step when
// asked, and redraws them. Without a colour given (given 0, or a null entry or value) the user
// chooses one first, starting from the first target's; nothing happens when that is cancelled.
// When the first object takes no colour the system beeps and nothing happens.
void col_applyToSelection(Document* doc, DocObject* obj, int16_t withUndo, int16_t given,
                          const ColourEntry* entry, const uint32_t* colour);

// Menu item 773 "&Farbe...": the colour choice for the selection, with an undo step.
enum : int32_t { CMD_COLOUR = 773 };
// The command into the program's command table (core/ui/ui_commands.h). 0, or a UI_CMD_ERR_ of
// the table.
int col_registerCommands();
