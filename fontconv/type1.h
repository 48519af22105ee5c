// Type 1 fonts (segmented PFB with an encrypted part, AFM metrics beside them) into outline font
// files. Three steps, each on text in memory: the segments joined with the encrypted part
// decrypted (the first text), every charstring rewritten as a line of tokens (the second text),
// and those tokens interpreted into outlines that are scaled and written with their kerning.
// Font files are outside input: every read is bounded, and a glyph that breaks the format's
// limits is written without outline while the font goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/fnt_codec.h"

struct ConvJob;

// Results of the Type 1 module.
enum : int {
    T1_OK = 0,
    T1_E_SEGMENT = -30,     // a segment longer than the bytes left
    T1_E_CHARSTRING = -31,  // a charstring length outside 4 .. bytes left and the line buffer
    T1_E_LINE = -32,        // a line reaching the line buffer without an end
    T1_E_SUBRS = -33,       // a subroutine count beyond what the text can hold
    T1_E_STACK = -34,       // too many operands, or too few for a command
    T1_E_NESTING = -35,     // calls nested too deep
    T1_E_SUBR = -36,        // a subroutine that is not there
    T1_E_SEAC = -37,        // an accent or base code without a glyph
    T1_E_DIVIDE = -38,      // division by zero
    T1_E_POINTS = -39,      // more points than the glyph buffer holds
    T1_E_TOO_BIG = -40,     // a source or AFM file beyond what is read
};

constexpr uint16_t T1_EEXEC_KEY = 55665;
constexpr uint16_t T1_CHARSTRING_KEY = 4330;
constexpr size_t T1_LINE_MAX = 16000;
constexpr size_t T1_PIECE = 1024;  // the second text's lines are written in pieces of this size
constexpr int T1_GLYPH_POINTS = 2000;
constexpr int T1_STACK_MAX = 24;
constexpr int T1_CALL_DEPTH = 10;
constexpr int T1_STANDARD_ROWS = 185;

// Decrypts n bytes in place with the key (updated) and drops the first skip plain bytes; the
// number of bytes left.
size_t conv_type1Decrypt(uint8_t* buf, size_t n, uint16_t* key, size_t skip);
// The PFB segments joined, the encrypted ones decrypted: the first text.
int conv_type1Segments(const uint8_t* data, size_t n, std::string* text);
// The tokens of one decrypted charstring, each followed by a blank.
void conv_writeCharstringText(const uint8_t* p, size_t n, std::string* out);
// The first text with every charstring as tokens: the second text.
int conv_type1CharstringText(const std::string& text, std::string* out);
// One line from pos, its terminator (line feed, carriage return or 26) included; pos moves past
// it. T1_OK, or T1_E_LINE for a line of T1_LINE_MAX bytes without an end.
int conv_readLine(const std::string& text, size_t* pos, std::string* line);

// The standard glyph table: row of the name the text begins with (name and blank), of a code.
int conv_findGlyphName(const char* text);
int conv_findGlyphCode(int code);
int16_t conv_standardCode(int row);
const char* conv_standardName(int row);  // without its blank
// Per slot: its glyph name ("none" where it has none) and its kerning code.
const char* conv_slotGlyphName(int slot);
int16_t conv_slotKerningCode(int slot);

// One stored outline point, in charstring units after the slant.
struct T1Point {
    int32_t state;
    double x, y;
};

// The interpreter's state for one glyph.
struct T1Glyph {
    double stack[T1_STACK_MAX] = {};
    int count = 0;
    double other[T1_STACK_MAX] = {};
    int otherCount = 0;
    double cx = 0, cy = 0;  // current point
    double sx = 0, sy = 0;  // start of the loop
    bool flexActive = false;
    double sbx = 0, sby = 0;      // side bearing
    double wx = 0, wy = 0;        // advance
    std::vector<T1Point> points;  // at most T1_GLYPH_POINTS
    int lastState = 0;
    double lastAngle = 0;
    double b97x = 0, b97y = 0;  // B(0.97) of the last curve
    double xMin, yMin, xMax, yMax;
    double slantC = 0;  // x' = x + slantC * y
    int error = T1_OK;  // the first limit the glyph broke
    T1Glyph() { reset(); }
    void reset();
};

void conv_addPoint(T1Glyph* g, int state, double x, double y);
void conv_moveTo(T1Glyph* g, double dx, double dy);
void conv_lineTo(T1Glyph* g, double dx, double dy);
void conv_curveTo(T1Glyph* g, double dx1, double dy1, double dx2, double dy2, double dx3,
                  double dy3);
void conv_makeCorner(T1Glyph* g, int state);

// What a glyph of one slot leaves behind.
struct T1Slot {
    std::vector<T1Point> points;  // empty: no outline
    int32_t leftSpacing = 0, width = 0;
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int error = T1_OK;
};

// The font read from the second text: subroutines, the charstring lines and the slots.
struct T1Font {
    std::string text;
    std::vector<std::string> subrs;
    std::vector<bool> subrPresent;
    size_t charStringOffset[T1_STANDARD_ROWS] = {};
    double italicAngle = 0;
    T1Slot slots[FNT_SLOT_COUNT];
    double scale = 9.6;      // the font's Type1Scale
    ConvJob* job = nullptr;  // progress goes there while the font is read and written
    int progress = -1;
};

// Scans the second text and interprets every slot's glyph.
int conv_type1ReadFont(const std::string& text, T1Font* font);
// The scale, the records and the points of the font file; the kerning table from the spacings
// only. The file's bytes.
std::vector<uint8_t> conv_type1WriteFont(T1Font* font, FntCharTable* records);
// Fills the kerning table of a written file: the defaults from the spacings, then the KPX pairs
// of the AFM text (empty: none).
void conv_type1Kerning(const FntCharTable& records, double scale, const std::string& afm,
                       FntKerningTable* table, ConvJob* job = nullptr);

// Asked for an AFM file that is not beside the source: the directory to start in; true with the
// chosen file's full path. Unset: none is located.
using ConvAfmLocate = bool (*)(const std::string& dir, std::string* chosen);
void conv_setAfmLocator(ConvAfmLocate locate);
// The directory AFM files are looked for in ("" until the first Type 1 conversion).
const std::string& conv_afmDir();
void conv_resetType1();
// The AFM file of a source in dir: its base name with ".afm" in any letter case; "" when none.
std::string conv_findAfm(const std::string& dir, const std::string& sourceName);

int16_t conv_type1Detect(const char* path);
int conv_type1Convert(ConvJob* job);
