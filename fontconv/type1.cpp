/*
 * Converts a Type 1 font into the bytes of an FNT file and writes them to the job's destination.
 * The data passes through stages that must run in order: segments are joined and decrypted, binary
 * charstrings become text of numbers and one-letter commands, that text is run into glyph points
 * slot by slot, and the points are scaled into records. Kerning comes last, since it needs the
 * records' spacings and the scale chosen while writing them, and is copied over an empty table. An
 * error in one glyph stays with its slot, while one in the surrounding structure ends the
 * conversion. The AFM folder and the locator are kept in gT1 from one font to the next.
 */
#include "fontconv/type1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>

#include "exchange/import.h"
#include "fontconv/conv_queue.h"
#include "fontconv/outline_cleanup.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"

namespace {

constexpr size_t kSourceMax = 64u << 20;  // no Type 1 font comes near this
// A larger AFM file is passed over and the font converts with kerning from its spacings.
constexpr size_t kAfmMax = 16u << 20;

// A row's index is the key used by charStringOffset and the find functions. Code -1 marks a name
// without a place in StandardEncoding, which can be found by name but not through a character
// code.
struct StdRow {
    int16_t code;
    const char* name;
};

// Adobe StandardEncoding in code order, then the further names of the slots.
const StdRow kStandard[T1_STANDARD_ROWS] = {
    {32, "space"},
    {33, "exclam"},
    {34, "quotedbl"},
    {35, "numbersign"},
    {36, "dollar"},
    {37, "percent"},
    {38, "ampersand"},
    {39, "quoteright"},
    {40, "parenleft"},
    {41, "parenright"},
    {42, "asterisk"},
    {43, "plus"},
    {44, "comma"},
    {45, "hyphen"},
    {46, "period"},
    {47, "slash"},
    {48, "zero"},
    {49, "one"},
    {50, "two"},
    {51, "three"},
    {52, "four"},
    {53, "five"},
    {54, "six"},
    {55, "seven"},
    {56, "eight"},
    {57, "nine"},
    {58, "colon"},
    {59, "semicolon"},
    {60, "less"},
    {61, "equal"},
    {62, "greater"},
    {63, "question"},
    {64, "at"},
    {65, "A"},
    {66, "B"},
    {67, "C"},
    {68, "D"},
    {69, "E"},
    {70, "F"},
    {71, "G"},
    {72, "H"},
    {73, "I"},
    {74, "J"},
    {75, "K"},
    {76, "L"},
    {77, "M"},
    {78, "N"},
    {79, "O"},
    {80, "P"},
    {81, "Q"},
    {82, "R"},
    {83, "S"},
    {84, "T"},
    {85, "U"},
    {86, "V"},
    {87, "W"},
    {88, "X"},
    {89, "Y"},
    {90, "Z"},
    {91, "bracketleft"},
    {92, "backslash"},
    {93, "bracketright"},
    {94, "asciicircum"},
    {95, "underscore"},
    {96, "quoteleft"},
    {97, "a"},
    {98, "b"},
    {99, "c"},
    {100, "d"},
    {101, "e"},
    {102, "f"},
    {103, "g"},
    {104, "h"},
    {105, "i"},
    {106, "j"},
    {107, "k"},
    {108, "l"},
    {109, "m"},
    {110, "n"},
    {111, "o"},
    {112, "p"},
    {113, "q"},
    {114, "r"},
    {115, "s"},
    {116, "t"},
    {117, "u"},
    {118, "v"},
    {119, "w"},
    {120, "x"},
    {121, "y"},
    {122, "z"},
    {123, "braceleft"},
    {124, "bar"},
    {125, "braceright"},
    {126, "asciitilde"},
    {161, "exclamdown"},
    {162, "cent"},
    {163, "sterling"},
    {164, "fraction"},
    {165, "yen"},
    {166, "florin"},
    {167, "section"},
    {168, "currency"},
    {169, "quotesingle"},
    {170, "quotedblleft"},
    {171, "guillemotleft"},
    {172, "guilsinglleft"},
    {173, "guilsinglright"},
    {174, "fi"},
    {175, "fl"},
    {177, "endash"},
    {178, "dagger"},
    {179, "daggerdbl"},
    {180, "periodcentered"},
    {182, "paragraph"},
    {183, "bullet"},
    {184, "quotesinglbase"},
    {185, "quotedblbase"},
    {186, "quotedblright"},
    {187, "guillemotright"},
    {188, "ellipsis"},
    {189, "perthousand"},
    {191, "questiondown"},
    {193, "grave"},
    {194, "acute"},
    {195, "circumflex"},
    {196, "tilde"},
    {197, "macron"},
    {198, "breve"},
    {199, "dotaccent"},
    {200, "dieresis"},
    {202, "ring"},
    {203, "cedilla"},
    {205, "hungarumlaut"},
    {206, "ogonek"},
    {207, "caron"},
    {208, "emdash"},
    {225, "AE"},
    {227, "ordfeminine"},
    {232, "Lslash"},
    {233, "Oslash"},
    {234, "OE"},
    {235, "ordmasculine"},
    {241, "ae"},
    {245, "dotlessi"},
    {248, "lslash"},
    {249, "oslash"},
    {250, "oe"},
    {251, "germandbls"},
    {-1, "Ccedilla"},
    {-1, "udieresis"},
    {-1, "eacute"},
    {-1, "acircumflex"},
    {-1, "adieresis"},
    {-1, "agrave"},
    {-1, "aring"},
    {-1, "ccedilla"},
    {-1, "ecircumflex"},
    {-1, "edieresis"},
    {-1, "egrave"},
    {-1, "idieresis"},
    {-1, "icircumflex"},
    {-1, "igrave"},
    {-1, "Adieresis"},
    {-1, "Aring"},
    {-1, "Eacute"},
    {-1, "ocircumflex"},
    {-1, "odieresis"},
    {-1, "ograve"},
    {-1, "ucircumflex"},
    {-1, "ugrave"},
    {-1, "ydieresis"},
    {-1, "Odieresis"},
    {-1, "Udieresis"},
    {-1, "oslash"},
    {-1, "aacute"},
    {-1, "iacute"},
    {-1, "oacute"},
    {-1, "uacute"},
    {-1, "ntilde"},
    {-1, "Ntilde"},
    {-1, "otilde"},
    {-1, "Otilde"},
    {-1, "atilde"},
    {-1, "Atilde"},
};

// Names by slot, where slot 0 is character 32. Several differ from the code at that place: slot 2
// is quotedblright, 13 is endash and 63 is hyphen. "none" is missing from kStandard, so such slots
// stay empty.
const char* const kSlotNames[FNT_SLOT_COUNT] = {
    "space",
    "exclam",
    "quotedblright",
    "numbersign",
    "dollar",
    "percent",
    "ampersand",
    "quoteright",
    "parenleft",
    "parenright",
    "asterisk",
    "plus",
    "comma",
    "endash",
    "period",
    "slash",
    "zero",
    "one",
    "two",
    "three",
    "four",
    "five",
    "six",
    "seven",
    "eight",
    "nine",
    "colon",
    "semicolon",
    "less",
    "equal",
    "greater",
    "question",
    "at",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "bracketleft",
    "backslash",
    "bracketright",
    "quotedblleft",
    "hyphen",
    "quoteleft",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",
    "x",
    "y",
    "z",
    "braceleft",
    "bar",
    "braceright",
    "asciitilde",
    "section",
    "Ccedilla",
    "udieresis",
    "eacute",
    "acircumflex",
    "adieresis",
    "agrave",
    "aring",
    "ccedilla",
    "ecircumflex",
    "edieresis",
    "egrave",
    "idieresis",
    "icircumflex",
    "igrave",
    "Adieresis",
    "Aring",
    "Eacute",
    "ae",
    "AE",
    "ocircumflex",
    "odieresis",
    "ograve",
    "ucircumflex",
    "ugrave",
    "ydieresis",
    "Odieresis",
    "Udieresis",
    "oslash",
    "sterling",
    "Oslash",
    "OE",
    "oe",
    "aacute",
    "iacute",
    "oacute",
    "uacute",
    "ntilde",
    "Ntilde",
    "otilde",
    "Otilde",
    "questiondown",
    "atilde",
    "Atilde",
    "none",
    "none",
    "exclamdown",
    "ring",
    "germandbls",
    "none",
};

// Accented slots kern as their base letter.
struct KernException {
    // The code is one of StandardEncoding, and -1 leaves the slot outside the kerning of named
    // characters. Slot 98, eacute, has 101 and so shares the pairs of e.
    int slot;
    int16_t code;
};
// These entries win over the slot's own name. Without them the accented names would give -1, as
// their rows in kStandard have no code.
const KernException kKernExceptions[] = {
    {2, 34},    {96, 67},   {97, 117},  {98, 101},  {99, 97},   {100, 97},  {101, 97},
    {102, 97},  {103, 99},  {104, 101}, {105, 101}, {106, 101}, {107, 105}, {108, 105},
    {109, 105}, {110, 65},  {111, 65},  {112, 69},  {115, 111}, {116, 111}, {117, 111},
    {118, 117}, {119, 117}, {120, 121}, {121, 79},  {122, 85},  {123, 111}, {125, 79},
    {128, 97},  {129, 105}, {130, 111}, {131, 117}, {132, 110}, {133, 78},  {134, 111},
    {135, 79},  {137, 97},  {138, 65},  {139, -1},  {140, -1},  {144, -1},
};

// The folder is empty until the first conversion sets it; the locator is optional and asked when
// no AFM file is found there.
struct Type1Module {
    std::string afmDir;
    ConvAfmLocate locate = nullptr;
};
Type1Module gT1;

// Indexed by the charstring byte, 0 to 31. A null entry is written as ">" and its number, which
// the interpreter skips. Byte 12 is null because it opens a two-byte command, handled by
// escapeCommand.
const char* kCommands[32] = {nullptr, "A",     nullptr, "B",     "C",     "D",     "E", "F",
                             "G",     "H",     "I",     "J",     nullptr, "L",     "M", nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, "N",     "O", nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "P", "Q"};

// Takes the byte after 12. The letters go on from those of kCommands, so one switch in Runner::run
// serves both kinds.
const char* escapeCommand(int code) {
    switch (code) {
        case 0:
            return "R";
        case 1:
            return "S";
        case 2:
            return "T";
        case 6:
            return "U";
        case 7:
            return "V";
        case 12:
            return "W";
        case 16:
            return "X";
        case 17:
            return "Y";
        case 33:
            return "Z";
        default:
            return nullptr;
    }
}

// Byte 26 ends a line like the line breaks do.
bool isTerminator(char c) {
    return c == '\n' || c == '\r' || c == 26;
}

// At most max characters from p, as the format's readers take a number.
std::string numberText(const char* p, size_t max) {
    // Stops at max, at 15 characters or at a zero byte, whichever comes first. The copy keeps the
    // conversion from running on into the characters behind the field.
    size_t n = 0;
    while (n < max && n < 15 && p[n])
        ++n;
    return std::string(p, n);
}

double readNumber(const char* p, size_t max) {
    return std::strtod(numberText(p, max).c_str(), nullptr);
}

long readInt(const char* p, size_t max) {
    // Base 0 also takes other notations: 0x10 reads as 16 and 010 as 8.
    return std::strtol(numberText(p, max).c_str(), nullptr, 0);  // as %i reads
}

// Cuts toward zero before limiting, so -3.7 gives -3 and 40000 gives 32767. Converting a double
// outside the target's range is undefined in C++, so the limits must come before the cast.
int16_t clamp16(double v) {
    v = std::trunc(v);
    if (!(v >= -32768.0)) return -32768;  // NaN as well
    if (v > 32767.0) return 32767;
    return int16_t(v);
}

// The same rule for 32 bits; the negated comparison sends NaN to the lowest value.
int32_t trunc32(double v) {
    v = std::trunc(v);
    if (!(v >= -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (v > 2147483647.0) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

// Progress told only when its value changes: every step lets the program take its events.
void tellProgress(ConvJob* job, int percent, int* last) {
    // A null job is allowed and reports nothing, so the steps can also be run on their own.
    if (!job || percent == *last) return;
    *last = percent;
    conv_reportProgress(job, percent);
}

}  // namespace

// Decrypts in place and moves the rest over the first skip bytes, which are only random filler.
// The key is handed back for a caller that continues with more data. The result is the number of
// bytes left, 0 when skip takes them all.
size_t conv_type1Decrypt(uint8_t* buf, size_t n, uint16_t* key, size_t skip) {
    uint16_t r = *key;
    for (size_t i = 0; i < n; ++i) {
        // The encrypted byte is kept because the next key is made from it, not from the decrypted
        // one. The unsigned factors let the product wrap, and the cast keeps its low 16 bits.
        uint8_t c = buf[i];
        buf[i] = uint8_t(c ^ (r >> 8));
        r = uint16_t((c + r) * 52845u + 22719u);
    }
    *key = r;
    if (skip >= n) return 0;
    std::memmove(buf, buf + skip, n - skip);
    return n - skip;
}

// Joins the segments of a PFB file into one text. Reading ends without an error at the first bytes
// that are no marker of kind 1 or 2, so the end marker stops it, and data without markers gives an
// empty text.
int conv_type1Segments(const uint8_t* data, size_t n, std::string* text) {
    text->clear();
    size_t pos = 0;
    std::vector<uint8_t> seg;
    while (pos + 2 <= n) {
        if (data[pos] != 128 || (data[pos + 1] != 1 && data[pos + 1] != 2)) break;
        const bool encrypted = data[pos + 1] == 2;
        // A segment header is six bytes: the marker, the kind and a length of four bytes.
        if (n - pos < 6) return T1_E_SEGMENT;
        // The length has its low byte first: 16, 2, 0, 0 means 16 + 2 * 256 = 528.
        uint32_t len = uint32_t(data[pos + 2]) | uint32_t(data[pos + 3]) << 8 |
                       uint32_t(data[pos + 4]) << 16 | uint32_t(data[pos + 5]) << 24;
        pos += 6;
        // Comparing with the bytes left, instead of adding to pos, cannot overflow for a huge
        // length.
        if (len > n - pos) return T1_E_SEGMENT;
        if (!encrypted) {
            text->append(reinterpret_cast<const char*>(data + pos), len);
        } else {
            seg.assign(data + pos, data + pos + len);
            // The key starts anew for each encrypted segment, and its first four bytes are
            // dropped.
            uint16_t key = T1_EEXEC_KEY;
            size_t left = conv_type1Decrypt(seg.data(), seg.size(), &key, 4);
            text->append(reinterpret_cast<const char*>(seg.data()), left);
        }
        pos += len;
    }
    return T1_OK;
}

// Writes a decrypted charstring as tokens with a blank after each. The interpreter reads a token
// only up to its blank, so the last one needs it too. A number or command cut off by the end is
// left out, and the tokens before it stay.
void conv_writeCharstringText(const uint8_t* p, size_t n, std::string* out) {
    char tok[24];
    for (size_t i = 0; i < n;) {
        const int v = p[i++];
        if (v >= 32 && v <= 246) {
            // One byte holds -107 to 107; 139 is zero.
            std::snprintf(tok, sizeof tok, "%d", v - 139);
        } else if (v >= 247 && v <= 254) {
            if (i >= n) return;
            const int w = p[i++];
            // Two bytes reach from 108 to 1131 on either side: 247, 0 gives 108, 250, 255 gives
            // 1131 and 251, 0 gives -108.
            std::snprintf(tok, sizeof tok, "%d",
                          v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108);
        } else if (v == 255) {
            if (n - i < 4) return;
            // Four bytes, high byte first, taken as a signed number.
            int32_t x = int32_t(uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 |
                                uint32_t(p[i + 2]) << 8 | uint32_t(p[i + 3]));
            i += 4;
            std::snprintf(tok, sizeof tok, "%d", x);
        } else if (v == 12) {
            if (i >= n) return;
            const int e = p[i++];
            const char* c = escapeCommand(e);
            if (c)
                std::snprintf(tok, sizeof tok, "%s", c);
            else
                std::snprintf(tok, sizeof tok, "<%d", e);
        } else {
            if (kCommands[v])
                std::snprintf(tok, sizeof tok, "%s", kCommands[v]);
            else
                std::snprintf(tok, sizeof tok, ">%d", v);
        }
        out->append(tok);
        out->push_back(' ');
    }
}

// Copies the font text and replaces each binary charstring by its token text. The byte count
// before RD or -| gives the length, so line breaks inside the binary part do no harm. "/A 112 RD "
// and its 112 bytes become "/A " and the tokens.
int conv_type1CharstringText(const std::string& text, std::string* out) {
    out->clear();
    std::string line;
    std::vector<uint8_t> cs;
    const size_t n = text.size();
    size_t pos = 0;
    while (pos < n) {
        const char c = text[pos++];
        line.push_back(c);
        // Text goes out at a line's end or once the piece is full, so line holds just what is
        // needed to look back for the count and its token.
        if (c == '\n' || c == '\r' || line.size() >= T1_PIECE) {
            out->append(line);
            line.clear();
            continue;
        }
        const size_t k = line.size();
        if (k >= 4 && line[k - 3] == ' ' &&
            ((line[k - 2] == 'R' && line[k - 1] == 'D') ||
             (line[k - 2] == '-' && line[k - 1] == '|'))) {
            const size_t numEnd = k - 3;
            // Finds the blank before the count. In "/A 112 RD" the blank before RD is at 6, the
            // one before the count at 2, and the count starts at 3.
            size_t blank = line.rfind(' ', numEnd - 1);
            const size_t numStart = blank == std::string::npos ? 0 : blank + 1;
            const long len =
                readInt(line.c_str() + numStart, std::min<size_t>(10, numEnd - numStart));
            // The count and the RD token are left out here, so later stages find the tokens right
            // behind the name or index.
            out->append(line, 0, numStart);
            line.clear();
            if (pos < n) ++pos;  // the blank after the token
            // A charstring has four filler bytes at its start, so a smaller length is an error, as
            // is one beyond the text or the line limit. A negative count fails the first test,
            // before it is turned into size_t.
            if (len < 4 || size_t(len) > n - pos || size_t(len) > T1_LINE_MAX)
                return T1_E_CHARSTRING;
            cs.assign(text.begin() + long(pos), text.begin() + long(pos) + len);
            pos += size_t(len);
            uint16_t key = T1_CHARSTRING_KEY;
            size_t left = conv_type1Decrypt(cs.data(), cs.size(), &key, 4);
            conv_writeCharstringText(cs.data(), left, out);
        }
    }
    // The last line may have no line break.
    out->append(line);
    return T1_OK;
}

// The line keeps its terminator, so a \r\n pair gives a further line of just \n. For an over-long
// line the error comes with pos behind the piece already read, which lets a caller go on from
// there. At the text's end the line is empty.
int conv_readLine(const std::string& text, size_t* pos, std::string* line) {
    line->clear();
    size_t p = *pos;
    while (p < text.size()) {
        const char c = text[p++];
        line->push_back(c);
        if (isTerminator(c)) break;
        if (line->size() >= T1_LINE_MAX) {
            *pos = p;
            return T1_E_LINE;
        }
    }
    *pos = p;
    return T1_OK;
}

// The name in text must end in a blank, so "A " does not match AE; callers append one to a bare
// name. The first matching row wins: oslash gives the row with code 249, not the later one with
// -1.
int conv_findGlyphName(const char* text) {
    for (int row = 0; row < T1_STANDARD_ROWS; ++row) {
        const size_t len = std::strlen(kStandard[row].name);
        if (std::strncmp(text, kStandard[row].name, len) == 0 && text[len] == ' ') return row;
    }
    return -1;
}

// Meant for codes from 0 up. The value -1 would find the first name without a code, so callers
// check the range before.
int conv_findGlyphCode(int code) {
    for (int row = 0; row < T1_STANDARD_ROWS; ++row)
        if (kStandard[row].code == code) return row;
    return -1;
}

int16_t conv_standardCode(int row) {
    return row >= 0 && row < T1_STANDARD_ROWS ? kStandard[row].code : -1;
}

const char* conv_standardName(int row) {
    return row >= 0 && row < T1_STANDARD_ROWS ? kStandard[row].name : "";
}

const char* conv_slotGlyphName(int slot) {
    return slot >= 0 && slot < FNT_SLOT_COUNT ? kSlotNames[slot] : "none";
}

// An exception comes first, then the code of the slot's own name: slot 33, A, gives 65 and slot
// 98, eacute, gives 101. The blank is what conv_findGlyphName needs to see the name's end.
int16_t conv_slotKerningCode(int slot) {
    for (const KernException& e : kKernExceptions)
        if (e.slot == slot) return e.code;
    std::string name = std::string(conv_slotGlyphName(slot)) + " ";
    return conv_standardCode(conv_findGlyphName(name.c_str()));
}

// ---- the glyph builder

void T1Glyph::reset() {
    // Both stacks are emptied by their counts alone. The slant is not touched here, so one value
    // serves all slots of a font.
    count = otherCount = 0;
    cx = cy = sx = sy = 0;
    flexActive = false;
    sbx = sby = wx = wy = 0;
    points.clear();
    lastState = 0;
    lastAngle = 0;
    b97x = b97y = 0;
    xMin = yMin = std::numeric_limits<double>::max();
    xMax = yMax = std::numeric_limits<double>::min();
    error = T1_OK;
}

namespace {

// A point equal to the last stored one is not kept: that one stays as it is.
void storePoint(T1Glyph* g, const T1Point& p) {
    if (!g->points.empty() && g->points.back().x == p.x && g->points.back().y == p.y) return;
    if (int(g->points.size()) >= T1_GLYPH_POINTS) {
        // The first error is kept, and Runner::run sees it after the command that caused it.
        if (!g->error) g->error = T1_E_POINTS;
        return;
    }
    g->points.push_back(p);
}

}  // namespace

// Slants the point and widens the box by it. The pen in cx and cy stays unslanted, as the
// charstring's steps refer to upright coordinates. The box and lastState change even when the
// point equals the last one and is not stored.
void conv_addPoint(T1Glyph* g, int state, double x, double y) {
    const double tx = x + g->slantC * y, ty = y;
    g->xMin = std::min(g->xMin, tx);
    g->yMin = std::min(g->yMin, ty);
    g->xMax = std::max(g->xMax, tx);
    g->yMax = std::max(g->yMax, ty);
    storePoint(g, T1Point{state, tx, ty});
    g->lastState = state;
}

void conv_moveTo(T1Glyph* g, double dx, double dy) {
    g->cx += dx;
    g->cy += dy;
    // The loop's start is kept for the closing command, which has no operands to find it by.
    g->sx = g->cx;
    g->sy = g->cy;
    conv_addPoint(g, 1, g->cx, g->cy);
}

// Turns the end of the last curve into a corner once the next segment shows that there is one. A
// curve point at 97% goes in before the end, so the curve keeps its direction up to the corner. It
// relies on the values that conv_curveTo left in b97x and b97y.
void conv_makeCorner(T1Glyph* g, int state) {
    if (g->points.empty()) return;
    T1Point end = g->points.back();
    g->points.pop_back();
    conv_addPoint(g, 5, g->b97x, g->b97y);
    end.state = state;
    // The end was slanted when first added, so it is stored directly; adding it again through
    // conv_addPoint would slant it twice. The 97% point is still upright and does go that way.
    storePoint(g, end);
    g->lastState = state;
}

void conv_lineTo(T1Glyph* g, double dx, double dy) {
    const double angle = imp_segmentAngle(g->cx, g->cy, g->cx + dx, g->cy + dy);
    // A line that leaves a curve within 5 degrees of its direction gives state 3, a smooth join;
    // more gives a corner, state 2.
    if (g->lastState == 5) conv_makeCorner(g, std::fabs(angle - g->lastAngle) >= 5.0 ? 2 : 3);
    g->lastAngle = angle;
    // A line without a move before it still needs a loop start, here at the pen's present place.
    if (g->points.empty()) g->points.push_back(T1Point{1, g->cx, g->cy});
    g->cx += dx;
    g->cy += dy;
    conv_addPoint(g, 2, g->cx, g->cy);
}

void conv_curveTo(T1Glyph* g, double dx1, double dy1, double dx2, double dy2, double dx3,
                  double dy3) {
    // With all x steps or all y steps zero the curve is a vertical or horizontal line: y steps of
    // 10, 20 and 30 become one line of 60, with no points between.
    if ((dx1 == 0 && dx2 == 0 && dx3 == 0) || (dy1 == 0 && dy2 == 0 && dy3 == 0)) {
        conv_lineTo(g, dx1 + dx2 + dx3, dy1 + dy2 + dy3);
        return;
    }
    const double x0 = g->cx, y0 = g->cy;
    const double x1 = x0 + dx1, y1 = y0 + dy1, x2 = x1 + dx2, y2 = y1 + dy2;
    const double x3 = x2 + dx3, y3 = y2 + dy3;
    const double angle = imp_segmentAngle(x0, y0, x1, y1);
    const double diff = std::fabs(angle - g->lastAngle);
    // A line that runs into the curve within 5 degrees has its end changed from corner to smooth
    // join.
    if (g->lastState == 2 && diff < 5.0 && !g->points.empty()) g->points.back().state = 3;
    // Between two curves the turn must exceed 45 degrees to count as a corner. A first control
    // point on the start gives no direction to compare, so that case is a corner as well.
    if (g->lastState == 5 && (diff > 45.0 || (dx1 == 0 && dy1 == 0))) conv_makeCorner(g, 2);
    // The Bezier curve as a polynomial in t, ((a * t + b) * t + c) * t + start, which gives x0 at
    // t = 0 and x3 at t = 1.
    const double cxc = 3 * (x1 - x0), cyc = 3 * (y1 - y0);
    const double bx = 3 * (x2 - 2 * x1 + x0), by = 3 * (y2 - 2 * y1 + y0);
    const double ax = x3 - 3 * x2 + 3 * x1 - x0, ay = y3 - 3 * y2 + 3 * y1 - y0;
    auto at = [&](double t, double* px, double* py) {
        *px = ((ax * t + bx) * t + cxc) * t + x0;
        *py = ((ay * t + by) * t + cyc) * t + y0;
    };
    // Leaves out a point equal to the one before it. The pen moves along for this comparison,
    // while the polynomial keeps its own copy of the start.
    auto offer = [&](double px, double py) {
        if (px == g->cx && py == g->cy) return;
        conv_addPoint(g, 5, px, py);
        g->cx = px;
        g->cy = py;
    };
    double px, py;
    // After a line, a move or a corner, a point at 3% fixes the direction in which the curve
    // leaves. Between curves that join smoothly it is not needed.
    if (g->lastState != 5) {
        at(0.03, &px, &py);
        offer(px, py);
    }
    // Points at 25, 50 and 75%, then the end, so a curve gives at most five points.
    for (double t = 0.25; t < 0.9; t += 0.25) {
        at(t, &px, &py);
        offer(px, py);
    }
    offer(x3, y3);
    g->cx = x3;
    g->cy = y3;
    // Whether the end is a corner is known when the next segment comes, so the 97% point is kept
    // for conv_makeCorner.
    at(0.97, &g->b97x, &g->b97y);
    double fromX = x2, fromY = y2;
    // A last control point on the end gives no direction. The end becomes a corner, and the
    // direction is taken from the 97% point instead.
    if (dx3 == 0 && dy3 == 0) {
        g->lastState = 2;
        if (!g->points.empty()) g->points.back().state = 2;
        fromX = g->b97x;
        fromY = g->b97y;
    }
    g->lastAngle = imp_segmentAngle(fromX, fromY, x3, y3);
}

// ---- the interpreter

namespace {

// Runs the charstring text of one glyph. Subroutines and the parts of accented characters call run
// again on the same T1Glyph, so stack, pen and points carry over between the levels.
struct Runner {
    T1Font* font;
    T1Glyph* g;
    int decodeCharacter(int row, bool component, int depth);
    int run(const std::string& text, bool component, int depth);
};

int Runner::decodeCharacter(int row, bool component, int depth) {
    if (row < 0 || row >= T1_STANDARD_ROWS) return T1_E_SEAC;
    const size_t off = font->charStringOffset[row];
    // Offset 0 means that the font lacks the character. A slot may stay empty for that reason, but
    // an accented character with a missing part is an error.
    if (!off) return component ? T1_E_SEAC : T1_OK;
    size_t pos = off;
    std::string line;
    if (conv_readLine(font->text, &pos, &line) != T1_OK) return T1_E_LINE;
    size_t cut = line.find(" ND");
    if (cut == std::string::npos) cut = line.find(" |-");
    // The blank before ND stays in the line, as run needs it behind the last token.
    if (cut != std::string::npos) line.resize(cut + 1);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return T1_OK;
    // The line starts at the slash, so the tokens begin after the first blank, behind the name.
    return run(line.substr(blank + 1), component, depth);
}

int Runner::run(const std::string& text, bool component, int depth) {
    // The limit ends a subroutine that calls itself, and an accented character made of itself,
    // before the program's own stack runs out.
    if (depth > T1_CALL_DEPTH) return T1_E_NESTING;
    T1Glyph& s = *g;
    size_t p = 0;
    auto need = [&](int k) { return s.count >= k; };
    while (true) {
        const size_t blank = text.find(' ', p);
        // The end of the text ends the run, and a last token without a blank behind it is not
        // read.
        if (blank == std::string::npos) return T1_OK;
        const char* tok = text.c_str() + p;
        const size_t len = blank - p;
        p = blank + 1;
        if (len == 0) continue;
        const char c = tok[0];
        if ((c >= '0' && c <= '9') || c == '-') {
            // The stack has a fixed size, so a number is refused before it is written.
            if (s.count >= T1_STACK_MAX) return T1_E_STACK;
            s.stack[s.count++] = readNumber(tok, std::min<size_t>(len, 10));
            continue;
        }
        // Unknown commands start with < or > and are skipped, with the stack left as it is.
        if (c < 'A' || c > 'Z') continue;
        double* st = s.stack;
        const int n = s.count;
        switch (c) {
            case 'A':
            case 'B':
            case 'R':
            case 'S':
            case 'T':
            case 'M':
                // Hints and the end of the character draw nothing, so their operands are dropped.
                // M does not stop the loop; the text's end does.
                s.count = 0;
                break;
            case 'C':
                if (!need(1)) return T1_E_STACK;
                if (s.flexActive) {
                    if (n >= T1_STACK_MAX) return T1_E_STACK;
                    // While a flex is being collected, moves become pairs on the stack. A vertical
                    // step of 30 turns into 0, 30 by putting the zero below it.
                    st[n] = st[n - 1];
                    st[n - 1] = 0;
                    s.count = n + 1;
                } else {
                    conv_moveTo(g, 0, st[n - 1]);
                    s.count = n - 1;
                }
                break;
            case 'D':
                if (!need(2)) return T1_E_STACK;
                conv_lineTo(g, st[n - 2], st[n - 1]);
                s.count = n - 2;
                break;
            case 'E':
                if (!need(1)) return T1_E_STACK;
                conv_lineTo(g, st[n - 1], 0);
                s.count = n - 1;
                break;
            case 'F':
                if (!need(1)) return T1_E_STACK;
                conv_lineTo(g, 0, st[n - 1]);
                s.count = n - 1;
                break;
            case 'G':
                if (!need(6)) return T1_E_STACK;
                // The curve commands count their operands from the bottom of the stack, the line
                // and move commands from its top.
                conv_curveTo(g, st[0], st[1], st[2], st[3], st[4], st[5]);
                s.count = 0;
                break;
            case 'P':
                if (!need(4)) return T1_E_STACK;
                // Starts vertical and ends horizontal, so the first x step and the last y step are
                // zero; Q is the reverse.
                conv_curveTo(g, 0, st[0], st[1], st[2], st[3], 0);
                s.count = 0;
                break;
            case 'Q':
                if (!need(4)) return T1_E_STACK;
                conv_curveTo(g, st[0], 0, st[1], st[2], 0, st[3]);
                s.count = 0;
                break;
            case 'H': {
                s.count = 0;
                // A loop that already ends at its start with a curve needs no closing line, just
                // the corner there.
                if (s.cx == s.sx && s.cy == s.sy && s.lastState == 5) {
                    conv_makeCorner(g, 2);
                } else {
                    // Closing does not move the pen in Type 1: the next move counts from where it
                    // stood before the line. Leaving the pen at the loop's start would shift the
                    // loops that follow.
                    const double x = s.cx, y = s.cy;
                    conv_lineTo(g, s.sx - s.cx, s.sy - s.cy);
                    s.cx = x;
                    s.cy = y;
                }
                break;
            }
            case 'I': {
                if (!need(1)) return T1_E_STACK;
                const double v = st[--s.count];
                // The negated test refuses NaN too, before the value is used as an index. An index
                // within the array whose entry was not read is refused next.
                if (!(v >= 0) || v >= double(font->subrs.size())) return T1_E_SUBR;
                const size_t idx = size_t(v);
                if (!font->subrPresent[idx]) return T1_E_SUBR;
                // The operands below the index stay on the stack for the subroutine.
                const int rc = run(font->subrs[idx], component, depth + 1);
                if (rc) return rc;
                break;
            }
            case 'J':
                // Nothing to do: readSubroutines cuts the text at J, so run returns at its end.
                break;
            case 'L':
                if (!need(2)) return T1_E_STACK;
                // A part of an accented character must not change the spacing and width of the
                // whole, nor set back the pen that U has placed. The pen starts at 0, not at the
                // side bearing, which is kept apart as spacing.
                if (!component) {
                    s.sbx = st[n - 2];
                    s.sby = 0;
                    s.wx = st[n - 1];
                    s.wy = 0;
                    s.cx = s.cy = 0;
                }
                s.count = 0;
                break;
            case 'V':
                if (!need(4)) return T1_E_STACK;
                if (!component) {
                    s.sbx = st[0];
                    s.sby = st[1];
                    s.wx = st[2];
                    s.wy = st[3];
                    s.cx = s.cy = 0;
                }
                s.count = 0;
                break;
            case 'N':
                if (!need(2)) return T1_E_STACK;
                if (!s.flexActive) {
                    conv_moveTo(g, st[n - 2], st[n - 1]);
                    s.count = n - 2;
                }
                // During a flex both steps are already a pair on the stack and stay there.
                break;
            case 'O':
                if (!need(1)) return T1_E_STACK;
                if (!s.flexActive) {
                    conv_moveTo(g, st[n - 1], 0);
                    s.count = n - 1;
                } else {
                    if (n >= T1_STACK_MAX) return T1_E_STACK;
                    // A horizontal step of 30 becomes the pair 30, 0.
                    st[s.count++] = 0;
                }
                break;
            case 'U': {
                if (!need(5)) return T1_E_STACK;
                const double bchar = st[3], achar = st[4], adx = st[1], ady = st[2];
                s.count = 0;
                // The range is tested before the casts and shuts out NaN as well. Both characters
                // are named by their StandardEncoding codes, whatever encoding the font has.
                if (!(bchar >= 0 && bchar < 256 && achar >= 0 && achar < 256)) return T1_E_SEAC;
                const int base = conv_findGlyphCode(int(bchar));
                const int accent = conv_findGlyphCode(int(achar));
                if (base < 0 || accent < 0) return T1_E_SEAC;
                // The accent is drawn first, from its offset; the base follows from 0. As parts
                // leave the pen alone at their start, these values hold until the first move.
                s.cx = adx;
                s.cy = ady;
                int rc = decodeCharacter(accent, true, depth + 1);
                if (rc) return rc;
                s.cx = s.cy = 0;
                // Operands left by the accent would be taken for the base's own.
                s.count = 0;
                rc = decodeCharacter(base, true, depth + 1);
                if (rc) return rc;
                break;
            }
            case 'W':
                if (!need(2)) return T1_E_STACK;
                if (st[n - 1] == 0) return T1_E_DIVIDE;
                // Replaces both numbers by the quotient, for values that are not whole: 1000 4 W
                // leaves 250.
                st[n - 2] /= st[n - 1];
                s.count = n - 1;
                break;
            case 'X': {
                if (!need(2)) return T1_E_STACK;
                // The number of the routine is on top, the count of its arguments below it, and
                // the arguments below that.
                const double num = std::trunc(st[n - 1]), argc = std::trunc(st[n - 2]);
                s.count = n - 2;
                if (!(argc >= 0) || argc > s.count) return T1_E_STACK;
                if (num == 0) {
                    // Ends a flex: seven pairs of steps and three arguments, 17 numbers, have to
                    // be there. The three are dropped and the 14 below them make two curves.
                    if (s.count < 17) return T1_E_STACK;
                    s.count -= 3;
                    const double* q = st + s.count - 14;
                    // The first pair leads to a reference point, and the second counts from there.
                    // Their sum is the first control step: 50, 0 and -40, 5 give 10, 5.
                    conv_curveTo(g, q[0] + q[2], q[1] + q[3], q[4], q[5], q[6], q[7]);
                    conv_curveTo(g, q[8], q[9], q[10], q[11], q[12], q[13]);
                    s.count -= 14;
                    s.flexActive = false;
                    // The end goes on the stack, where the Z that follows expects it. The Y
                    // commands between them find the other stack empty and change nothing.
                    st[s.count++] = s.cx;
                    st[s.count++] = s.cy;
                } else if (num == 1) {
                    s.flexActive = true;
                } else if (num == 2) {
                } else if (num == 3) {
                    if (s.otherCount >= T1_STACK_MAX || s.count < 1) return T1_E_STACK;
                    // Whatever subroutine number was given, the following Y brings back 3, so it
                    // is subroutine 3 that gets called.
                    s.other[s.otherCount++] = 3;
                    --s.count;
                } else {
                    for (int k = 0; k < int(argc); ++k) {
                        if (s.otherCount >= T1_STACK_MAX) return T1_E_STACK;
                        // Moved over from the top down, so that Y returns them in their first
                        // order: 5 6 is stored as 6, 5 and comes back as 5, then 6.
                        s.other[s.otherCount++] = st[--s.count];
                    }
                }
                break;
            }
            case 'Y':
                // An empty other stack is no error; the end of a flex depends on it.
                if (s.otherCount > 0) {
                    if (s.count >= T1_STACK_MAX) return T1_E_STACK;
                    st[s.count++] = s.other[--s.otherCount];
                }
                break;
            case 'Z':
                if (!need(2)) return T1_E_STACK;
                // Sets the pen without adding a point.
                s.cx = st[0];
                s.cy = st[1];
                s.count = 0;
                break;
            default:
                break;
        }
        if (s.error) return s.error;
    }
}

// The Subrs array from the line that opens it.
int readSubroutines(T1Font* f, const std::string& line, size_t key, size_t* pos) {
    // Seven characters are skipped, the slash, "Subrs" and the blank. The array is allocated from
    // this count, so it must not exceed the size of the text.
    const long count = readInt(line.c_str() + key + 7, 10);
    if (count < 0 || size_t(count) > f->text.size()) return T1_E_SUBRS;
    f->subrs.assign(size_t(count), std::string());
    f->subrPresent.assign(size_t(count), false);
    std::string l;
    for (long i = 0; i < count && *pos < f->text.size(); ++i) {
        if (int rc = conv_readLine(f->text, pos, &l)) return rc;
        if (l.empty() || l[0] == '\n' || l[0] == '\r') continue;
        // The index is read from the fifth character, behind "dup ", so a shorter line cannot hold
        // one.
        if (l.size() < 5) continue;
        char* end = nullptr;
        const long idx = std::strtol(l.c_str() + 4, &end, 0);
        if (idx < 0 || idx >= count) continue;
        size_t from = size_t(end - l.c_str());
        // In "dup 5 10 E J NP" the text from the index's end up to the blank before J is kept. NP
        // serves as the end when there is no J.
        size_t to = l.find(" J", from);
        if (to == std::string::npos) to = l.find(" NP", from);
        if (to == std::string::npos)
            to = l.size();
        else
            ++to;  // the blank that ends the last token
        f->subrs[size_t(idx)] = l.substr(from, to - from);
        // An empty subroutine can be a valid one, so its presence is noted apart from its text.
        f->subrPresent[size_t(idx)] = true;
    }
    return T1_OK;
}

void indexCharStrings(T1Font* f, size_t pos) {
    // Zero stands for a missing character. No entry can have that offset, since the CharStrings
    // line lies before them.
    std::fill(std::begin(f->charStringOffset), std::end(f->charStringOffset), size_t(0));
    std::string line;
    while (pos < f->text.size()) {
        const size_t at = pos;
        if (conv_readLine(f->text, &pos, &line) != T1_OK)
            continue;  // an over-long piece names nothing
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        const int row = conv_findGlyphName(line.c_str() + slash + 1);
        // The offset is that of the slash, where decodeCharacter starts reading. A name that
        // occurs again replaces the earlier place.
        if (row >= 0) f->charStringOffset[row] = at + slash;
    }
}

}  // namespace

// Expects the text from conv_type1CharstringText. Reading stops at the first line with
// CharStrings, so subroutines and the angle count only if they stand before it. Once there, the
// result is T1_OK even if single glyphs fail.
int conv_type1ReadFont(const std::string& text, T1Font* f) {
    f->text = text;
    f->subrs.clear();
    f->subrPresent.clear();
    f->italicAngle = 0;
    bool angleSeen = false;
    double firstAngle = 0;
    size_t pos = 0;
    std::string line;
    while (pos < f->text.size()) {
        if (int rc = conv_readLine(f->text, &pos, &line)) return rc;
        // This stage covers 40 to 60 percent, measured by the position in the text.
        tellProgress(f->job, 40 + int(pos * 20 / f->text.size()), &f->progress);
        if (line.find("CharStrings") != std::string::npos) {
            T1Glyph g;
            // The angle counts anticlockwise, so a slant to the right is negative. An angle of -12
            // gives 0.213, which moves a point at y 700 right by 149.
            g.slantC = std::tan(-f->italicAngle * M_PI / 180.0);
            indexCharStrings(f, pos);
            Runner r{f, &g};
            for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
                std::string name = std::string(kSlotNames[slot]) + " ";
                const int row = conv_findGlyphName(name.c_str());
                if (row < 0) continue;
                const double slant = g.slantC;
                g.reset();
                g.slantC = slant;
                T1Slot& out = f->slots[slot];
                out = T1Slot{};
                const int rc = r.decodeCharacter(row, false, 0);
                // A failed glyph leaves its slot without points and the loop goes on with the
                // next.
                out.error = rc ? rc : g.error;
                // Fewer than three points enclose no area, so they are not kept as an outline.
                if (!out.error && g.points.size() >= 3) {
                    out.points = g.points;
                    out.leftSpacing = trunc32(g.sbx);
                    out.xMin = trunc32(g.xMin);
                    out.yMin = trunc32(g.yMin);
                    out.xMax = trunc32(g.xMax);
                    out.yMax = trunc32(g.yMax);
                }
                // The width is kept without an outline too; a space has nothing else.
                out.width = trunc32(g.wx);
            }
            return T1_OK;
        }
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        if (line.compare(slash + 1, 6, "Subrs ") == 0) {
            if (int rc = readSubroutines(f, line, slash, &pos)) return rc;
        } else if (line.compare(slash + 1, 12, "ItalicAngle ") == 0) {
            // Kept as it always was: only a second /ItalicAngle slants the outlines.
            if (!angleSeen) {
                firstAngle = readNumber(line.c_str() + slash + 12, 5);
                angleSeen = true;
            } else {
                f->italicAngle = firstAngle;
            }
        }
    }
    return T1_OK;
}

// Turns the slots into records and points, with scaled values limited to int16_t. It also sets the
// font's scale, which conv_type1Kerning needs later.
std::vector<uint8_t> conv_type1WriteFont(T1Font* f, FntCharTable* records) {
    f->scale = 9.6;
    for (int slot = 40; slot < FNT_SLOT_COUNT; ++slot) {
        const T1Slot& s = f->slots[slot];
        if (s.points.empty()) continue;
        // The first slot from 40, the H, that has an outline sets the scale so that it becomes
        // 9600 high: a height of 700 gives 13.71. Without such a slot, or with a height of zero,
        // 9.6 stays, which suits 1000 units.
        if (s.yMax != s.yMin) f->scale = 9600.0 / double(int64_t(s.yMax) - s.yMin);
        break;
    }
    const double scale = f->scale;
    std::vector<FntPoint> pts;
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        tellProgress(f->job, 60 + slot * 20 / FNT_SLOT_COUNT, &f->progress);
        const T1Slot& s = f->slots[slot];
        FntCharRecord rec{};
        rec.slot = uint8_t(slot + 32);
        rec.scale = 1.0f;
        if (s.points.empty()) {
            // Without an outline the advance is the character's full width, not the width of a
            // box.
            rec.advance = clamp16(s.width * scale);
            (*records)[size_t(slot)] = rec;
            continue;
        }
        const double boxW = double(s.xMax) - s.xMin;
        // Counted from 1 over the points of all slots, so 0 is free to mean none.
        rec.firstPoint = clamp16(double(pts.size()) + 1);
        // What the width leaves beside box and left spacing: a width of 600, a box of 500 and 40
        // on the left leave 60, or 576 at scale 9.6.
        rec.rightSpacing = clamp16((s.width - boxW - s.leftSpacing) * scale);
        rec.advance = clamp16(boxW * scale);
        rec.leftSpacing = clamp16(s.leftSpacing * scale);
        rec.xMin = clamp16(s.xMin * scale);
        rec.yMin = clamp16(s.yMin * scale);
        rec.xMax = clamp16(s.xMax * scale);
        rec.yMax = clamp16(s.yMax * scale);
        int count = 0, pending = 0, run5 = 0;
        bool nextStart = true;
        int16_t px = 0, py = 0;
        // The points are written backwards, which turns the direction of the loops. So a loop's
        // last point becomes its start and its old start ends it with a line. A start at A, lines
        // to B and C and back to A come out as A, C, B, A.
        for (size_t i = s.points.size(); i-- > 0;) {
            const T1Point& p = s.points[i];
            const int16_t x = clamp16(p.x * scale), y = clamp16(p.y * scale);
            // Different points can fall together after scaling. The second is left out, but its
            // state as corner or join passes to the next point that is kept.
            if (count > 0 && x == px && y == py) {
                if (p.state == 2 || p.state == 3) pending = p.state;
                // A loop's end left out: the point before it ends the loop, so that the next
                // loop does not run on from it.
                if (p.state == 1 && !nextStart) {
                    if (pts.back().state != FNT_PT_LOOP_START) pts.back().state = FNT_PT_LINE;
                    nextStart = true;
                    pending = 0;
                }
                continue;
            }
            int st = p.state;
            if (pending) {
                st = pending;
                pending = 0;
            }
            int out;
            if (nextStart) {
                out = FNT_PT_LOOP_START;
                nextStart = false;
            } else if (st == 1) {
                out = FNT_PT_LINE;
                nextStart = true;
            } else {
                out = st;
            }
            if (out == FNT_PT_SPLINE) {
                // After 199 curve points in a row the next becomes a join, so a run of curve
                // points stays below 200.
                if (++run5 == 200) {
                    out = FNT_PT_JOINT;
                    run5 = 0;
                }
            } else {
                run5 = 0;
            }
            pts.push_back(FntPoint{int16_t(out), x, y});
            px = x;
            py = y;
            ++count;
        }
        // The character's last point has a state of its own, in place of the line end it would
        // have.
        if (count) pts.back().state = FNT_PT_LAST;
        rec.pointCount = clamp16(count);
        if (!count) rec.firstPoint = 0;
        (*records)[size_t(slot)] = rec;
    }
    FntHeader h{};
    std::memcpy(h.magic, FNT_MAGIC_TYPE1, 4);
    h.pointEnd = uint32_t(pts.size());
    // The kerning goes in empty here, because it needs the records finished above; convertType1
    // copies the real table over it.
    return conv_fontFileBytes(h, *records, FntKerningTable{}, pts);
}

// Fills the table from the records' spacings, then replaces the pairs that the AFM text names. An
// empty text leaves the first values as they are.
void conv_type1Kerning(const FntCharTable& records, double scale, const std::string& afm,
                       FntKerningTable* table, ConvJob* job) {
    int progress = -1;
    auto pairValue = [&](int i, int j, double value) {
        // The right spacing of the first character and the left one of the second are part of each
        // value, with the AFM value added. The sum is cut toward zero and limited to int8_t.
        const double v =
            std::trunc((double(records[size_t(j)].leftSpacing) + records[size_t(i)].rightSpacing) /
                           FNT_KERNING_UNIT +
                       value);
        return int8_t(std::clamp(v, -128.0, 127.0));
    };
    for (int i = 0; i < FNT_SLOT_COUNT; ++i) {
        tellProgress(job, 80 + i * 20 / FNT_SLOT_COUNT, &progress);
        for (int j = 0; j < FNT_SLOT_COUNT; ++j)
            table->pairs[i][j] = pairValue(i, j, 0);
    }
    if (afm.empty()) return;
    // The slots of each kerning code, gathered once for all pairs.
    std::vector<std::pair<int16_t, std::vector<int>>> groups;
    auto slotsOf = [&](int16_t code) -> const std::vector<int>& {
        for (auto& g : groups)
            if (g.first == code) return g.second;
        std::vector<int> v;
        for (int s = 0; s < FNT_SLOT_COUNT; ++s)
            if (conv_slotKerningCode(s) == code) v.push_back(s);
        groups.emplace_back(code, std::move(v));
        return groups.back().second;
    };
    // Takes AFM units to font units by the scale, then to kerning units.
    const double f = scale / FNT_KERNING_UNIT;
    size_t pos = 0;
    std::string line;
    while (pos < afm.size()) {
        size_t end = afm.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = afm.size();
        line.assign(afm, pos, end - pos);
        pos = end + 1;
        if (line.compare(0, 4, "KPX ") != 0) continue;
        // The blank marks the end of the last token, which the name search and the two finds below
        // rely on.
        line.push_back(' ');
        const int first = conv_findGlyphName(line.c_str() + 4);
        // A name missing from kStandard ends the reading, and the pairs set so far stay.
        if (first < 0) return;
        // In "KPX A V -80 " the first name starts at 4, b1 is 5, the second name starts at 6, b2
        // is 7 and the value starts at 8.
        const size_t b1 = line.find(' ', 4);
        const int second = conv_findGlyphName(line.c_str() + b1 + 1);
        if (second < 0) return;
        const size_t b2 = line.find(' ', b1 + 1);
        const double value = readNumber(line.c_str() + b2 + 1, 15) * f;
        // This one is a copy because the next call may add a group, which can move the vector's
        // elements and leave a reference to the first one dangling.
        const std::vector<int> is = slotsOf(conv_standardCode(first));
        const std::vector<int>& js = slotsOf(conv_standardCode(second));
        // One pair serves all slots with the same base: A and V set slots 33, 110, 111 and 138
        // against 54.
        for (int i : is)
            for (int j : js)
                table->pairs[i][j] = pairValue(i, j, value);
    }
}

void conv_setAfmLocator(ConvAfmLocate locate) {
    gT1.locate = locate;
}

// The reference is to the module's own string, so it shows a folder set by a later conversion.
const std::string& conv_afmDir() {
    return gT1.afmDir;
}

// Drops the locator as well as the folder, so it has to be set again afterwards.
void conv_resetType1() {
    gT1 = Type1Module{};
}

std::string conv_findAfm(const std::string& dir, const std::string& sourceName) {
    return conv_findSibling(dir, sourceName, ".afm");
}

int16_t conv_type1Detect(const char* path) {
    char buf[256] = {};
    const size_t n = conv_readAt(path, 0, buf, sizeof buf);
    if (n < 6) return 0;
    // The text begins after the six bytes of the first segment header, which are not checked here.
    const std::string_view s(buf + 6, n - 6);
    for (const char* sig : {"%!FontType1", "%!PS-AdobeFont-1.0", "%!PS-AdobeFont :"})
        if (s.substr(0, std::strlen(sig)) == sig) return 1;
    return 0;
}

namespace {

int convertType1(ConvJob* job) {
    const std::string dir = path_dirName(job->sourcePath);
    // The first font's folder is kept for later fonts, until a reset or until the locator finds a
    // file elsewhere.
    if (gT1.afmDir.empty()) gT1.afmDir = dir;
    std::vector<uint8_t> data;
    std::error_code ec;
    const auto size = std::filesystem::file_size(job->sourcePath, ec);
    if (ec) return CONV_ERR_SOURCE;
    // The size is tested before reading, so an oversized file takes no memory.
    if (size > kSourceMax) return CONV_ERR_FAILED;
    if (!bytes::readFile(job->sourcePath, data)) return CONV_ERR_SOURCE;
    std::string text1, text2;
    if (conv_type1Segments(data.data(), data.size(), &text1) != T1_OK) return CONV_ERR_FAILED;
    conv_reportProgress(job, 20);
    if (conv_type1CharstringText(text1, &text2) != T1_OK) return CONV_ERR_FAILED;
    text1.clear();
    conv_reportProgress(job, 40);
    auto font = std::make_unique<T1Font>();
    font->job = job;
    font->progress = 40;  // told after the charstring text
    if (conv_type1ReadFont(text2, font.get()) != T1_OK) return CONV_ERR_FAILED;
    FntCharTable records{};
    // Fills records and sets font->scale, so it has to come before the kerning.
    std::vector<uint8_t> file = conv_type1WriteFont(font.get(), &records);
    std::string afmPath = conv_findAfm(gT1.afmDir, path_baseName(job->sourcePath));
    // The locator is asked only if no AFM file was found by name. The folder of its answer is
    // remembered, so the next font is searched for there first.
    if (afmPath.empty() && gT1.locate && gT1.locate(gT1.afmDir, &afmPath))
        gT1.afmDir = path_dirName(afmPath);
    std::string afm;
    if (!afmPath.empty()) {
        std::vector<uint8_t> a;
        const auto asize = std::filesystem::file_size(afmPath, ec);
        // An AFM file that cannot be read leaves the text empty, and the font still converts.
        if (!ec && asize <= kAfmMax && bytes::readFile(afmPath, a)) afm.assign(a.begin(), a.end());
    }
    FntKerningTable kern{};
    conv_type1Kerning(records, font->scale, afm, &kern, job);
    // The kerning table lies directly behind the header and the character table; this replaces the
    // empty one.
    std::memcpy(file.data() + FNT_HEADER_SIZE + FNT_CHAR_TABLE_SIZE, &kern, FNT_KERNING_SIZE);
    // Nothing is written before this point, so an earlier error leaves the destination as it was.
    if (!fd_writeAll(job->destinationFd, file.data(), file.size())) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 100);
    return CONV_OK;
}

}  // namespace

int conv_type1Convert(ConvJob* job) {
    try {
        return convertType1(job);
    } catch (const std::bad_alloc&) {
        return CONV_ERR_MEMORY;  // this font only
    }
}
