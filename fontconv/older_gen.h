// Fonts and logos of the system's 2.x generation. A 2.x font is a set of three sibling files of
// one base name: NAME.INX (a 90-byte header and 145 character records of 30 bytes), NAME.SPT
// (3 bytes, then the 145 x 145 kerning table) and NAME.DAT (5-byte points: code, x, y); it becomes
// an outline font file with the metrics and kerning as they stand. A 2.x logo is one file of a
// 15-byte header and 5-byte points in 1/40 of the logo unit; it becomes a compact contour file.
// Arc points (code 7) are expanded into circle points; codes other than 1 to 5 and 7 read as 2.
//
// Counts and offsets are not trusted: a glyph whose points do not lie inside the DAT file, whose
// first point is 0, or that holds more than 2500 points (also after its arcs are expanded) is
// written without outline; a logo whose count does not fit its file fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CompactPoint;
struct ConvJob;
struct FntPoint;

constexpr size_t V2_INX_HEADER = 90;
constexpr size_t V2_INX_RECORD = 30;
constexpr size_t V2_INX_SIZE = V2_INX_HEADER + 145 * V2_INX_RECORD;  // 4440
constexpr size_t V2_SPT_SKIP = 3;
constexpr size_t V2_POINT_SIZE = 5;
constexpr int32_t V2_GLYPH_POINTS = 2500;  // most points of one glyph
constexpr size_t V2_LOGO_HEADER = 15;
constexpr int32_t V2_LOGO_MAX = 20000;     // most points of a logo as stored
constexpr int32_t V2_LOGO_POINTS = 25000;  // most points of a logo with its arcs expanded
constexpr float V2_LOGO_UNIT = 0.025f;

// A glyph's points (arcs expanded) as font points, x and y whole units toward zero: a point on
// the place of the one handled before it is dropped when it is a spline point (5) and otherwise
// takes the place of the last one written; a loop start is always written and stays one.
std::vector<FntPoint> conv_v2MergePoints(const CompactPoint* points, int32_t n);
// The font file of the set's bytes; spt null: no kerning file (a zero table). Empty when the INX
// bytes are too short for their records.
std::vector<uint8_t> conv_v2FontBuild(const uint8_t* inx, size_t inxSize, const uint8_t* spt,
                                      size_t sptSize, const uint8_t* dat, size_t datSize,
                                      ConvJob* job = nullptr);
// Writes the compact contour file of the logo's bytes into dest (open for reading and writing,
// empty). CONV_OK or a CONV_ERR_ result.
int conv_v2LogoBuild(const uint8_t* data, size_t size, int destFd, ConvJob* job = nullptr);

int16_t conv_v2FontDetect(const char* path);
int conv_v2FontConvert(ConvJob* job);
int16_t conv_v2LogoDetect(const char* path);
int conv_v2LogoConvert(ConvJob* job);
