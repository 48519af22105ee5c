/*
 * Converts a picture into one block holding header, colour table and pixel rows, with pixels
 * stored as 24-bit colours or as 8-bit indices. The 8-bit colour table has a single definition,
 * paletteEntry: bmp_ddbToDib writes it out and nearestIndex measures against it, so indices and
 * stored table agree. The caller owns the block and releases it with std::free.
 */
#include "exchange/ui/dib_convert.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/bytes.h"

namespace {

constexpr int32_t kHeader = 40;
constexpr int32_t kPalette = 256;

int32_t red(COLOR c) {
    return int32_t((c >> 16) & 0xFF);
}
int32_t green(COLOR c) {
    return int32_t((c >> 8) & 0xFF);
}
int32_t blue(COLOR c) {
    return int32_t(c & 0xFF);
}

// The cube's levels are 0, 51, 102, 153, 204 and 255, so index 40 is r 1, g 0, b 4, or (51, 0,
// 204). The greys run from 6 to 248, because black and white are already corners of the cube.
COLOR paletteEntry(int32_t i) {
    if (i < BMP_CUBE_STEPS * BMP_CUBE_STEPS * BMP_CUBE_STEPS) {
        const auto level = [](int32_t step) { return uint32_t(step * 255 / (BMP_CUBE_STEPS - 1)); };
        const int32_t r = i / 36, g = i / 6 % 6, b = i % 6;
        return (level(r) << 16) | (level(g) << 8) | level(b);
    }
    const auto grey = uint32_t((i - 216 + 1) * 255 / (BMP_GREY_STEPS + 1));
    return (grey << 16) | (grey << 8) | grey;
}

// The squared distance orders colours just as the true one does, without a root. Its maximum, 3 *
// 255 * 255 = 195075, fits easily.
int32_t distance(COLOR a, COLOR b) {
    const int32_t dr = red(a) - red(b), dg = green(a) - green(b), db = blue(a) - blue(b);
    return dr * dr + dg * dg + db * db;
}

// The nearest entry: the cube's nearest corner or the nearest grey.
uint8_t nearestIndex(COLOR c) {
    // Adding 127 rounds to the nearest level: 25 gives step 0 and 26 gives step 1.
    const auto step = [](int32_t v) { return (v * (BMP_CUBE_STEPS - 1) + 127) / 255; };
    const int32_t cube = step(red(c)) * 36 + step(green(c)) * 6 + step(blue(c));
    const int32_t mean = (red(c) + green(c) + blue(c)) / 3;
    int32_t grey = (mean * (BMP_GREY_STEPS + 1) + 127) / 255 - 1;
    // The clamp is needed at both ends, as a mean of 0 gives -1 and a mean of 255 gives 40.
    grey = std::clamp(grey, 0, BMP_GREY_STEPS - 1) + 216;
    // A tie goes to the cube. For (128, 128, 128) the cube offers 153 and the grey at index 236
    // offers 130, so 236 is returned.
    return uint8_t(distance(c, paletteEntry(grey)) < distance(c, paletteEntry(cube)) ? grey : cube);
}

}  // namespace

void* bmp_ddbToDib(WINDOW picture, int32_t bits, size_t* bytes) {
    if (bytes) *bytes = 0;
    if (bits != 8 && bits != 24) return nullptr;
    RCT r{};
    xvt_vobj_get_client_rect(picture, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return nullptr;
    std::vector<COLOR> pixels(size_t(width) * size_t(height));
    if (!xvt_dwin_read_pixels(picture, pixels.data(), width, height)) return nullptr;

    const int32_t colours = bits == 8 ? kPalette : 0;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits need 15 bytes and take 16.
    const size_t row = (size_t(bits) * size_t(width) + 31) / 32 * 4;
    const size_t size = kHeader + 4 * size_t(colours) + row * size_t(height);
    // Zeroed memory supplies what is not written below: the remaining header fields, the fourth
    // byte of each table entry and the row padding.
    auto* dib = static_cast<uint8_t*>(std::calloc(1, size));
    if (!dib) return nullptr;
    bytes::putU32le(dib, kHeader);
    bytes::putU32le(dib + 4, uint32_t(width));
    bytes::putU32le(dib + 8, uint32_t(height));
    bytes::putU16le(dib + 12, 1);
    bytes::putU16le(dib + 14, uint16_t(bits));
    bytes::putU32le(dib + 20, uint32_t(row * size_t(height)));
    bytes::putU32le(dib + 24, BMP_DIB_RESOLUTION);
    bytes::putU32le(dib + 28, BMP_DIB_RESOLUTION);
    bytes::putU32le(dib + 32, uint32_t(colours));
    uint8_t* table = dib + kHeader;
    for (int32_t i = 0; i < colours; ++i) {
        const COLOR c = paletteEntry(i);
        table[4 * i] = uint8_t(blue(c));
        table[4 * i + 1] = uint8_t(green(c));
        table[4 * i + 2] = uint8_t(red(c));
    }
    uint8_t* rows = table + 4 * size_t(colours);
    for (int y = 0; y < height; ++y) {
        // The picture's top row goes to the end of the block, since a positive height in the
        // header means that rows are stored bottom first.
        uint8_t* out = rows + size_t(height - 1 - y) * row;
        for (int x = 0; x < width; ++x) {
            const COLOR c = pixels[size_t(y) * size_t(width) + size_t(x)];
            if (bits == 8) {
                out[x] = nearestIndex(c);
            } else {
                out[3 * x] = uint8_t(blue(c));
                out[3 * x + 1] = uint8_t(green(c));
                out[3 * x + 2] = uint8_t(red(c));
            }
        }
    }
    if (bytes) *bytes = size;
    return dib;
}
