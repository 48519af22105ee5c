// The stored form of the program's outline font files (*.FNT), without any file access: the
// header, the 145 character records, the kerning table and the 16-bit points, and the map from
// character codes to slots. The fonts library and the font converter read and write fonts through
// these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Layout (little-endian, packed). The program's writer puts the tables at these offsets; readers
// take them from the header.
constexpr int32_t FNT_SLOT_COUNT = 145;
constexpr size_t FNT_HEADER_SIZE = 109;
constexpr size_t FNT_CHAR_RECORD_SIZE = 30;
constexpr size_t FNT_CHAR_TABLE_SIZE = FNT_SLOT_COUNT * FNT_CHAR_RECORD_SIZE;  // 4350
constexpr size_t FNT_KERNING_SIZE = FNT_SLOT_COUNT * FNT_SLOT_COUNT;           // 21025
constexpr size_t FNT_POINT_SIZE = 6;
constexpr size_t FNT_NAME_SIZE = 28;
constexpr char FNT_MAGIC[4] = {'F', 'F', 'Z', 'Z'};
// Fonts that the converter made from Type 1 fonts; read alike.
constexpr char FNT_MAGIC_TYPE1[4] = {'f', 'f', 'Z', 'Z'};
constexpr uint16_t FNT_VERSION = 256;
// First point and point count are 16-bit: every character's points lie in the first places.
constexpr int32_t FNT_MAX_POINTS = 32767;
// The design height of every font: a kerning byte times FNT_KERNING_UNIT is in these units.
constexpr float FNT_UNITS = 9600.0f;
constexpr double FNT_KERNING_UNIT = 40.0;
constexpr uint8_t FNT_NO_SLOT = 255;
constexpr uint8_t FNT_BLANK = 32;  // slot 0, present even without points
// The 109-byte header. The program reads only the three table offsets: magic, version, slot
// count, point end and the texts are written but never used to refuse a file.
struct FntHeader {
    char magic[4];
    uint16_t version;
    uint16_t slotCount;
    uint32_t charTableOffset;
    uint32_t kerningOffset;
    uint32_t pointOffset;
    uint32_t pointEnd;               // point places in use: the next character's points start here
    char sourceText[FNT_NAME_SIZE];  // carried over by the converter; zeros here
    char name[FNT_NAME_SIZE];        // the font's name, cut to 28 bytes
};

// One slot of the character table (30 bytes). Font units: the character's own 16-bit integers.
struct FntCharRecord {
    uint8_t slot;  // 0 .. 144, informative
    int16_t leftSpacing;
    int16_t rightSpacing;
    int16_t advance;
    int16_t firstPoint;  // 1-based index into the point data; meaningful with points
    float scale;         // 9600 / the character's design height in font units; 0 never written
    int16_t xMin, yMin, xMax, yMax;
    int16_t pointCount;  // 0: no outline
    uint8_t reserved[7];
};

using FntCharTable = std::array<FntCharRecord, FNT_SLOT_COUNT>;

// Row: slot of the first character of a pair; column: slot of the second.
struct FntKerningTable {
    int8_t pairs[FNT_SLOT_COUNT][FNT_SLOT_COUNT];
};

// One stored point: the node editor's point code in the low four bits (0 and 6 read as 2), x and
// y in font units from the lower left corner of the character box.
struct FntPoint {
    int16_t state;
    int16_t x;
    int16_t y;
};

void fnt_encodeHeader(const FntHeader& h, uint8_t out[FNT_HEADER_SIZE]);
FntHeader fnt_decodeHeader(const uint8_t in[FNT_HEADER_SIZE]);
void fnt_encodeCharTable(const FntCharTable& table, uint8_t out[FNT_CHAR_TABLE_SIZE]);
void fnt_decodeCharTable(const uint8_t in[FNT_CHAR_TABLE_SIZE], FntCharTable* table);
// Point codes that writers store (readers take 0 and 6 as 2).
enum : int16_t {
    FNT_PT_LOOP_START = 1,
    FNT_PT_LINE = 2,           // a corner or line point, and the last point of a loop
    FNT_PT_JOINT = 3,          // also every 200th point of a long curve run
    FNT_PT_CLOSED_SPLINE = 4,  // a spline point of a closed spline loop
    FNT_PT_SPLINE = 5,
    FNT_PT_LAST = 6,  // the last point of a character converted from a Type 1 font
    FNT_PT_ARC = 7,   // an arc point of a run that was not expanded
};

void fnt_encodePoint(const FntPoint& p, uint8_t out[FNT_POINT_SIZE]);
FntPoint fnt_decodePoint(const uint8_t in[FNT_POINT_SIZE]);

// The slot of each OEM character code; FNT_NO_SLOT where the fonts have none.
extern const std::array<uint8_t, 256> FntCharMap;
// The character code a slot holds: 32 + slot up to slot 141, then 177, 178 and 176; 0 for a
// number that is no slot. Several codes share a slot in FntCharMap: this is the one it holds.
uint8_t fnt_slotCode(int32_t slot);
