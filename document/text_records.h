// The character runs and line records of a text object, owned by the object (TextPart::runs and
// ::lineRecords). In memory they are ordinary records; the clipboard and the undo file carry them
// packed, record after record, in the stored layouts below, written and read field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/colour_entry.h"
#include "platform/bytes.h"

// Stored sizes of the records.
constexpr size_t TEXT_LINE_SIZE = 44;
constexpr size_t TEXT_RUN_SIZE = 479;
// Stored size of a run's colour record: name, the six numbers, the text with its two trailing
// fields.
constexpr size_t TEXT_COLOUR_RECORD_SIZE = 123;

// The attributes of the characters from firstChar up to the next run's first character.
// Stored layout (479 bytes): fontName, fontDir, sizeFactor, widthFactor, spacing, spacingMode,
// slantAngle, reserved, shiftX, shiftY, colour, colourRecord (123 bytes), firstChar.
struct TextRun {
    char fontName[256];
    char fontDir[32];    // display name of the font directory
    double sizeFactor;   // character size relative to the object's
    double widthFactor;  // relative to the object's
    double spacing;      // mode 0 relative to the object's size; mode 1 percent
    int32_t spacingMode;
    double slantAngle;  // degrees
    double reserved;    // kept and compared when runs merge; 0 for a run made from the object
    double shiftX;      // relative to the object's size
    double shiftY;      // baseline displacement, relative to the object's size
    uint32_t colour;    // 0x7000000 for a run made from the object
    ColourEntry colourRecord;
    int32_t firstChar;  // index in the text; run 0 starts at 0
};

// One line of a text. Widths are in units of the object's width factor x size, spacing relative
// to its size, the ink extents and the baseline in thousandths of a millimetre.
// Stored layout (44 bytes): width, spacing, baseline, inkLeft, inkRight, inkBottom, inkTop,
// charCount, reserved.
struct TextLine {
    double width;    // right edge of the line's last glyph from the line's start
    double spacing;  // from the previous line's baseline to this one's (not used for line 0)
    int32_t baseline;
    int32_t inkLeft;
    int32_t inkRight;
    int32_t inkBottom;
    int32_t inkTop;
    int32_t charCount;  // line end not counted
    int32_t reserved;
};

// The stored forms of one record.
void textrec_encodeRun(const TextRun& run, uint8_t out[TEXT_RUN_SIZE]);
TextRun textrec_decodeRun(const uint8_t in[TEXT_RUN_SIZE]);
void textrec_encodeLine(const TextLine& line, uint8_t out[TEXT_LINE_SIZE]);
TextLine textrec_decodeLine(const uint8_t in[TEXT_LINE_SIZE]);

// Appends the records packed, one after the other.
void textrec_writeRuns(bytes::Writer& out, std::span<const TextRun> runs);
void textrec_writeLines(bytes::Writer& out, std::span<const TextLine> lines);
// Reads packed records into the array; false, with the array zeroed, when the data are short.
bool textrec_readRuns(bytes::Reader& in, std::span<TextRun> runs);
bool textrec_readLines(bytes::Reader& in, std::span<TextLine> lines);
