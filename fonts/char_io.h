// Characters of the program's own fonts as the node editor and the spacing editor see them: a
// font's character and kerning tables in memory (FontInfoTable) with their reading and writing,
// the test whether a character is present, and the values dialog 170 derives from a character's
// metrics.
#pragma once

#include <cstdint>

#include "fonts/fnt_file.h"

// A font's tables in memory.
struct FontInfoTable {
    char directory[32];  // display name of the font directory; empty when none was given
    char fontName[35];
    FntCharTable charTable;  // a 0 scale of the blank read as 1.0
    FntKerningTable kerning;
};

// The module's record: the one shared table, used when a caller passes none.
struct CharIoModule {
    FontInfoTable* shared;  // owned; null until the first get_fontinfo that needs it
};
CharIoModule& char_ioModule();
// Frees the shared table (start-up clears it, shutdown frees it, both around the font manager).
int char_freeSharedTable();
// A character was written into some font: the shared table may no longer be that font's.
void char_forgetSharedTable();

// Reads the font's tables (null or empty directory: the first font directory) into the table
// given, or into the shared one. The table, or null when the font cannot be read (the table then
// as it was) or the shared table cannot be had.
FontInfoTable* get_fontinfo(const char* fontName, const char* dirName, FontInfoTable* table);
// Writes the table's kerning table into its font, which keeps everything else it holds (a
// character written meanwhile too). 1 written, 0 not.
int fnt_writeInfoTables(const FontInfoTable* table);
// 1 when the code has a slot and is the blank or has points.
int font_hasGlyph(const FontInfoTable* table, uint8_t code);

// Dialog 170 in read mode: the height that goes with a width and the width that goes with a
// height, from a character's advance and design units; 0 when the font lacks the character
// (hasMetrics 0) or the ratio is not positive.
double char_widthForHeight(int hasMetrics, double advance, double units, double height);
double char_heightForWidth(int hasMetrics, double advance, double units, double width);
