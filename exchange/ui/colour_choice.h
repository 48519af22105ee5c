// Choosing a colour: the pair of a colour value 0x00RRGGBB and its named CMYK entry.
#pragma once

#include <cstdint>

#include "core/colour_entry.h"

struct Document;

// Lets the user choose a colour, starting from the pair given. Non-zero when a colour was
// confirmed: the value and the entry are replaced (the entry made from the value, named after its
// channels, its extra numbers and entry text kept); 0 otherwise, both untouched.
//
// The colour-table dialog is not built yet: the choice runs through the system colour dialog.
int col_choose(Document* doc, uint32_t* colour, ColourEntry* entry);
