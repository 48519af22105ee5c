// The vectoriser's colour reduction and palette clean-up, free of the host: a colour image
// becomes an index image of at most 128 colours without dithering, and the palette loses its
// repeated entries and gains white as the background.
#pragma once

#include <cstdint>
#include <vector>

#include "plugins/traciel/trace_core.h"

constexpr int32_t TR_MAX_COLOURS = 128;
constexpr uint32_t TR_WHITE = 0x00FFFFFF;

// An image of 0x00RRGGBB values, rows top to bottom.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Reduces to at most count (1 to 128) colours: exact when the image has no more, else by median
// cut with every pixel at its nearest entry. The palette gets one entry per index in use.
int tr_reduceColours(const RgbImage& image, int32_t count, IndexImage* out,
                     std::vector<uint32_t>* palette);

struct CleanPalette {
    int32_t count;       // entries that name a colour layer
    int32_t background;  // the white entry; count when white was added behind the last entry
};

// Removes entries equal to an earlier one (their pixels take the earlier index, the indices
// behind move down) and finds or adds white.
CleanPalette tr_cleanPalette(std::vector<uint32_t>* palette, IndexImage* image);
