// Fonts and logos of Tafelon, the big-endian variant of the system: the layouts of the system's
// own font files and compact contour files with every number of two or four bytes stored in
// reverse byte order, and a font's character records 32 bytes long (their 16-bit fields at even
// offsets). The numbers are turned field by field; coordinates, metrics, codes and texts come
// through unchanged, while the file offsets, the fonts' first points and the logos' loop table
// and box are worked out anew.
//
// Counts and offsets are not trusted: a font whose records or kerning table do not lie inside the
// file fails, a glyph whose points do not is written without outline, and a logo whose points do
// not fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ConvJob;

constexpr size_t SWAPPED_RECORD_SIZE = 32;

// Reverse the four bytes of a 32-bit field, exchange the two of a 16-bit field, in place.
void conv_swap32(uint8_t* p);
void conv_swap16(uint8_t* p);

// The font file of the Tafelon font's bytes; empty when its header, records or kerning table do
// not lie inside them.
std::vector<uint8_t> conv_swappedFontBuild(const uint8_t* data, size_t size,
                                           ConvJob* job = nullptr);
// Writes the compact contour file of the Tafelon logo's bytes into dest (open for reading and
// writing, empty). CONV_OK or a CONV_ERR_ result.
int conv_swappedLogoBuild(const uint8_t* data, size_t size, int destFd, ConvJob* job = nullptr);

int16_t conv_swappedFontDetect(const char* path);
int conv_swappedFontConvert(ConvJob* job);
int16_t conv_swappedLogoDetect(const char* path);
int conv_swappedLogoConvert(ConvJob* job);
