// Packed device-independent bitmaps for tests, in the memory an import filter hands to the host.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"

namespace kaltest {

// Writes the 40-byte header of a DIB of width x height at bits with entries colours used, no
// compression, 2953 pixels per metre.
inline void putDibHeader(uint8_t* p, int32_t width, int32_t height, int32_t bits, int32_t entries) {
    const int32_t row = (bits * width + 31) / 32 * 4;
    std::memset(p, 0, 40);
    bytes::putU32le(p, 40);
    bytes::putU32le(p + 4, uint32_t(width));
    bytes::putU32le(p + 8, uint32_t(height));
    bytes::putU16le(p + 12, 1);
    bytes::putU16le(p + 14, uint16_t(bits));
    bytes::putU32le(p + 20, uint32_t(row * height));
    bytes::putU32le(p + 24, 2953);
    bytes::putU32le(p + 28, 2953);
    bytes::putU32le(p + 32, uint32_t(entries));
}

// A 24-bit DIB of width x height, every pixel colour (0x00RRGGBB), rows bottom first; free it
// with std::free (or hand it to the host).
inline void* solidDib(int32_t width, int32_t height, uint32_t colour) {
    int32_t row = (24 * width + 31) / 32 * 4;
    size_t size = 40 + size_t(row) * size_t(height);
    auto* p = static_cast<uint8_t*>(std::calloc(1, size));
    if (!p) return nullptr;
    putDibHeader(p, width, height, 24, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = p + 40 + size_t(y) * size_t(row) + size_t(x) * 3;
            px[0] = uint8_t(colour);
            px[1] = uint8_t(colour >> 8);
            px[2] = uint8_t(colour >> 16);
        }
    return p;
}

// A 24-bit DIB of one row of count pixels, the colours (0x00RRGGBB) left to right.
inline void* rowDib(const uint32_t* colours, int32_t count) {
    const int32_t row = (24 * count + 31) / 32 * 4;
    auto* p = static_cast<uint8_t*>(std::calloc(1, 40 + size_t(row)));
    if (!p) return nullptr;
    putDibHeader(p, count, 1, 24, 0);
    for (int32_t x = 0; x < count; ++x) {
        p[40 + 3 * x] = uint8_t(colours[x]);
        p[40 + 3 * x + 1] = uint8_t(colours[x] >> 8);
        p[40 + 3 * x + 2] = uint8_t(colours[x] >> 16);
    }
    return p;
}

}  // namespace kaltest
