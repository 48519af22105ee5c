// FDS fonts into outline font files. An FDS font holds a 100 x 100 kerning matrix, 100 character
// entries of 26 bytes at offset 20000 and, behind them, each character's points (code, x, y) at
// offsets from 20000. Lengths become 24/25 of their value; the outlines pass the clean-up. Counts
// and offsets of the file are not trusted: a character whose points do not lie inside the file
// is written without outline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ConvJob;

constexpr size_t FDS_KERNING_SIZE = 20000;
constexpr int FDS_ENTRIES = 100;
constexpr size_t FDS_ENTRY_SIZE = 26;
constexpr int16_t FDS_BLANK_WIDTH = 5700;

// The FDS entry of a font slot, or -1.
int conv_fdsSlotEntry(int slot);
// Lengths in font units: 24/25, toward zero.
inline int32_t conv_fdsUnits(int32_t v) {
    return v * 24 / 25;
}
// A kerning value in font units as the kerning byte before the row's shift.
inline int32_t conv_kerningByte(int32_t fontUnits) {
    return (fontUnits + 20) / 40;
}

// The font file of the FDS bytes given.
std::vector<uint8_t> conv_fdsFontBuild(const uint8_t* data, size_t size, ConvJob* job = nullptr);

int16_t conv_fdsFontDetect(const char* path);
int conv_fdsFontConvert(ConvJob* job);
