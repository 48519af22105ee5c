// PCX and BMP files for tests, laid out byte by byte from a small image, with the variants the
// import filters meet: planes, run-length encoding, palettes, header sizes, gaps and row orders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace kaltest {

// An image of width x height, its pixels row by row from the top: colour-table indices at 1, 4
// and 8 bits, else 0x00RRGGBB.
struct RasterImage {
    int32_t width = 0, height = 0, bits = 8;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> palette;  // 0x00RRGGBB, 2^bits entries up to 8 bits

    uint32_t at(int32_t x, int32_t y) const {
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }
    // The pixels as 0x00RRGGBB.
    std::vector<uint32_t> rgb() const {
        if (bits > 8) return pixels;
        std::vector<uint32_t> out;
        for (uint32_t p : pixels)
            out.push_back(palette[p]);
        return out;
    }
};

// A pattern of every value of the depth; its palette differs in red, green and blue.
inline RasterImage patternImage(int32_t width, int32_t height, int32_t bits) {
    RasterImage img{width, height, bits, {}, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t v = uint32_t(x * 7 + y * 13 + (x * y) % 5);
            img.pixels.push_back(bits > 8 ? (v * 0x2F1D3Bu + uint32_t(y) * 0x10305u) & 0xFFFFFF
                                          : v % (1u << bits));
        }
    for (uint32_t i = 0; bits <= 8 && i < (1u << bits); ++i)
        img.palette.push_back(((i * 53 + 7) & 255) << 16 | ((i * 101 + 90) & 255) << 8 |
                              ((255 - i * 3) & 255));
    return img;
}

struct PcxLayout {
    uint8_t version = 5;
    bool encoded = true;
    bool runsAcrossLines = false;  // one run-length stream over all lines
    int32_t planes = 0;            // 0: as the image's depth needs
    int32_t planeBits = 0;
    int32_t lineBytes = 0;  // 0: the even minimum
    uint16_t dpi = 0;
    bool paletteMarker = true;  // 8 bits: the byte 12 before the palette
};

// Runs of equal bytes as count bytes 0xC0 + n (n up to 63) and the value; a single byte below
// 0xC0 stands for itself.
inline void pcxEncode(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 63 && data[i + run] == data[i])
            ++run;
        if (run > 1 || data[i] >= 0xC0) out.push_back(uint8_t(0xC0 + run));
        out.push_back(data[i]);
        i += run;
    }
}

inline std::vector<uint8_t> pcxFile(const RasterImage& img, const PcxLayout& l = {}) {
    int32_t planes = l.planes, planeBits = l.planeBits;
    if (!planes) {
        planes = img.bits == 4 ? 4 : img.bits == 24 ? 3 : 1;
        planeBits = img.bits == 1 || img.bits == 4 ? 1 : 8;
    }
    int32_t lineBytes = l.lineBytes;
    if (!lineBytes) lineBytes = (img.width * planeBits + 15) / 16 * 2;
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = l.version;
    f[2] = l.encoded ? 1 : 0;
    f[3] = uint8_t(planeBits);
    bytes::putU16le(&f[4], 3);  // a window that does not start at 0
    bytes::putU16le(&f[6], 2);
    bytes::putU16le(&f[8], uint16_t(3 + img.width - 1));
    bytes::putU16le(&f[10], uint16_t(2 + img.height - 1));
    bytes::putU16le(&f[12], l.dpi);
    bytes::putU16le(&f[14], l.dpi);
    for (size_t i = 0; i < 16 && img.bits <= 4 && i < img.palette.size(); ++i) {
        f[16 + 3 * i] = uint8_t(img.palette[i] >> 16);
        f[17 + 3 * i] = uint8_t(img.palette[i] >> 8);
        f[18 + 3 * i] = uint8_t(img.palette[i]);
    }
    f[65] = uint8_t(planes);
    bytes::putU16le(&f[66], uint16_t(lineBytes));
    std::vector<uint8_t> all;
    for (int32_t y = 0; y < img.height; ++y) {
        std::vector<uint8_t> line(size_t(planes) * size_t(lineBytes), 0);
        // Lines too short for the width (a layout the filter refuses) keep what fits.
        auto put = [&](int32_t at, uint8_t bits) {
            if (size_t(at) < line.size()) line[size_t(at)] |= bits;
        };
        for (int32_t x = 0; x < img.width; ++x) {
            const uint32_t v = img.at(x, y);
            switch (img.bits) {
                case 1:
                    if (v) put(x / 8, uint8_t(0x80 >> (x % 8)));
                    break;
                case 4:
                    for (int32_t p = 0; p < 4; ++p)
                        if (v >> p & 1) put(p * lineBytes + x / 8, uint8_t(0x80 >> (x % 8)));
                    break;
                case 8:
                    put(x, uint8_t(v));
                    break;
                default:
                    for (int32_t p = 0; p < 3; ++p)
                        put(p * lineBytes + x, uint8_t(v >> (16 - 8 * p)));
                    break;
            }
        }
        if (l.encoded && !l.runsAcrossLines)
            pcxEncode(line.data(), line.size(), f);
        else
            all.insert(all.end(), line.begin(), line.end());
    }
    if (!l.encoded)
        f.insert(f.end(), all.begin(), all.end());
    else if (l.runsAcrossLines)
        pcxEncode(all.data(), all.size(), f);
    if (img.bits == 8) {
        f.push_back(l.paletteMarker ? 12 : 0);
        for (uint32_t c : img.palette) {
            f.push_back(uint8_t(c >> 16));
            f.push_back(uint8_t(c >> 8));
            f.push_back(uint8_t(c));
        }
    }
    return f;
}

struct BmpLayout {
    uint32_t infoSize = 40;  // 12: the OS/2 header; 124: the latest one
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;  // entries written: these, or 2^bits when 0
    uint32_t gap = 0;          // bytes between the table and the rows
    bool offsetZero = false;   // no pixel offset in the file header
    bool imageSizeZero = false;
    bool topDown = false;  // a negative height, rows from the top
    int32_t perMetre = 3780;
};

inline std::vector<uint8_t> bmpFile(const RasterImage& img, const BmpLayout& l = {}) {
    const int32_t bits = img.bits;
    const size_t row = size_t((bits * img.width + 31) / 32 * 4);
    const uint32_t entries = bits > 8 ? l.coloursUsed : l.coloursUsed ? l.coloursUsed : 1u << bits;
    const size_t tableAt = 14 + l.infoSize;
    const size_t pixelsAt = tableAt + (l.infoSize == 12 ? 3 : 4) * entries + l.gap;
    std::vector<uint8_t> f(pixelsAt + row * size_t(img.height), 0);
    f[0] = 'B';
    f[1] = 'M';
    bytes::putU32le(&f[2], uint32_t(f.size()));
    bytes::putU32le(&f[10], l.offsetZero ? 0 : uint32_t(pixelsAt));
    uint8_t* h = &f[14];
    bytes::putU32le(h, l.infoSize);
    if (l.infoSize == 12) {
        bytes::putU16le(h + 4, uint16_t(img.width));
        bytes::putU16le(h + 6, uint16_t(img.height));
        bytes::putU16le(h + 8, 1);
        bytes::putU16le(h + 10, uint16_t(bits));
    } else {
        bytes::putU32le(h + 4, uint32_t(img.width));
        bytes::putU32le(h + 8, uint32_t(l.topDown ? -img.height : img.height));
        bytes::putU16le(h + 12, 1);
        bytes::putU16le(h + 14, uint16_t(bits));
        bytes::putU32le(h + 16, l.compression);
        bytes::putU32le(h + 20, l.imageSizeZero ? 0 : uint32_t(row * size_t(img.height)));
        bytes::putU32le(h + 24, uint32_t(l.perMetre));
        bytes::putU32le(h + 28, uint32_t(l.perMetre));
        bytes::putU32le(h + 32, l.coloursUsed);
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t c = i < img.palette.size() ? img.palette[i] : 0;
        uint8_t* e = &f[tableAt + (l.infoSize == 12 ? 3 : 4) * i];
        e[0] = uint8_t(c);
        e[1] = uint8_t(c >> 8);
        e[2] = uint8_t(c >> 16);
    }
    for (int32_t y = 0; y < img.height; ++y) {
        const int32_t stored = l.topDown ? y : img.height - 1 - y;
        uint8_t* r = &f[pixelsAt + size_t(stored) * row];
        for (int32_t x = 0; x < img.width; ++x) {
            const uint32_t v = img.at(x, y);
            switch (bits) {
                case 1:
                    if (v) r[x / 8] |= uint8_t(0x80 >> (x % 8));
                    break;
                case 4:
                    r[x / 2] |= uint8_t(x % 2 ? v : v << 4);
                    break;
                case 8:
                    r[x] = uint8_t(v);
                    break;
                default:  // blue, green, red (and a fourth byte at 32 bits)
                    for (int32_t b = 0; b < bits / 8; ++b)
                        r[size_t(x) * size_t(bits / 8) + size_t(b)] = uint8_t(v >> (8 * b));
                    break;
            }
        }
    }
    return f;
}

// A PPM file (P6) of the pixels (0x00RRGGBB, rows from the top), for netpbm's writers.
inline std::vector<uint8_t> ppmFile(const std::vector<uint32_t>& rgb, int32_t width,
                                    int32_t height) {
    const std::string head =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> f(head.begin(), head.end());
    for (uint32_t c : rgb) {
        f.push_back(uint8_t(c >> 16));
        f.push_back(uint8_t(c >> 8));
        f.push_back(uint8_t(c));
    }
    return f;
}

}  // namespace kaltest
