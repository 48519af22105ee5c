// Pictures of the GUI layer as packed device-independent bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/xvt/xvt.h"

// The colour table of 8-bit DIBs made from pictures: a 6 x 6 x 6 colour cube (red the slowest)
// followed by 40 steps of grey, each pixel taking the nearest entry.
constexpr int32_t BMP_CUBE_STEPS = 6;
constexpr int32_t BMP_GREY_STEPS = 40;
constexpr int32_t BMP_DIB_RESOLUTION = 2953;  // pixels per metre

// The picture as a packed DIB of 8 or 24 bits per pixel: a 40-byte header (no compression, 2953
// pixels per metre both ways), the colour table (8 bits: 256 entries), the rows bottom first.
// std::malloc memory with its size in *bytes; null for another depth, a picture without pixels
// or no memory.
void* bmp_ddbToDib(WINDOW picture, int32_t bitsPerPixel, size_t* bytes);
