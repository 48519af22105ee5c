// The program's own outline fonts (*.FNT): one file per font with 145 character slots, each with
// its metrics and an outline of 16-bit points, and a 145 x 145 kerning table. This module holds
// the layout, the map from character codes to slots, and what the program itself writes into
// such files: an empty font, one character from the node editor's loops, and the kerning table
// computed from the spacings. The font converter writes whole files in the same layout.
//
// The changes made here never touch a file where it lies: each is written into a copy beside it,
// which takes the file's place only when all of it was written. A failed change leaves the font
// whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codecs/fnt_codec.h"

struct Document;

// Kind bits a font file is listed with (FONT_KIND_LISTED | FONT_KIND_WRITABLE | 0x4 |
// FONT_KIND_SPACING).
constexpr int16_t FNT_FILE_KINDS = 0x000F;

// A font file's path from a path whose file name may lack the extension: the extension is added
// when the file name has no '.', and a file of that name that differs only in letter case is
// taken when there is no exact one.
std::string fnt_completePath(std::string_view path, std::string_view extension);

// What the node editor asks to be written as a character (or read from one).
struct CharWriteRequest {
    Document* document;  // its selection's head is the point-edited object
    char directory[32];  // display name of the font directory
    char fontName[64];   // without extension
    int32_t list;        // the font manager's list
    double width;        // character box, mm
    double height;
    double leftSpacing;  // mm
    double rightSpacing;
    double positionX;  // mm, where a read character's origin goes
    double positionY;
    int32_t kerningMode;  // FNT_KERNING_*: what is computed after writing
    uint8_t character;    // OEM code
    int16_t newFont;      // 1: the font file is created first
    int16_t readMode;     // 1: read a character into the editor; 0: write the outline
    int16_t useCharMetrics;
};

// Modes of kern_computeTable and CharWriteRequest::kerningMode.
enum : int32_t {
    FNT_KERNING_NONE = 0,
    FNT_KERNING_CHARACTER = 1,  // only the pairs with the character, first or second
    FNT_KERNING_ALL = 2,
};

// Results of the operations on font files.
enum : int {
    FNT_FILE_E_OPEN = -1,         // no slot for the character; no such font, or one whose header,
                                  // tables or points do not fit in it
    FNT_FILE_E_MOVE_MEMORY = -3,  // no buffer for moving points
    FNT_FILE_E_NO_SIZE = -4,      // a character box without height or a size that scales to
                                  // nothing
    FNT_FILE_E_TOO_MANY_POINTS = -5,  // the points would lie beyond place 32767
    FNT_FILE_E_WRITE = -6,            // the changed font could not be written: the old one stays
    FNT_FILE_E_LOOPS = -7,            // no point-edited object, or its loops cannot be read
    FNT_FILE_E_NO_PATH = -10,         // no path for the font
    FNT_FILE_E_CREATE = -20,          // the file cannot be created
    FNT_KERN_DECLINED = 1,            // the user did not want the table computed
};

// Opens the font for reading, or for reading and writing in place (its copy in the font cache is
// dropped first, so that later opens read the changed file): its path in the font list, in the
// directory of that display name (the first one for null, empty or unknown names), ".FNT" added
// where the name has no extension. The header's three table offsets go to the pointers given. The
// descriptor, positioned behind the header, for the caller to close; FNT_FILE_E_OPEN also for an
// empty name and for a file too short for its header or its tables.
int fnt_openForUpdate(const char* fontName, const char* dirName, int* charTableOffset,
                      int* kerningOffset, int* pointOffset, int16_t readOnly);
// Creates the font (or empties the one there): the header, 145 empty character records and a
// zero kerning table, 25484 bytes; then the font joins its directory's file list. 0;
// FNT_FILE_E_NO_PATH; FNT_FILE_E_CREATE.
int fnt_createFile(const char* fontName, const char* dirName);
// Replaces the request's character by the point-edited object's loops, scaled into 16-bit font
// units, with the request's box and spacings (the blank: box and spacings only). The points of
// the characters behind it move down to close the gap. 0, or an FNT_FILE_E_* code with the font
// unchanged.
int fnt_writeCharacter(const CharWriteRequest* request);
// After asking the user, fills the kerning table from the spacings: each pair gets (right
// spacing x scale of the first + left spacing x scale of the second) / 40, within -128 .. 127.
// 0; FNT_KERN_DECLINED; FNT_FILE_E_OPEN; FNT_FILE_E_WRITE.
int kern_computeTable(const char* fontName, const char* dirName, int mode, uint8_t character);
// Replaces the font's kerning table by the one given; the rest of the file (a character written
// meanwhile among it) stays as it is. 0; FNT_FILE_E_OPEN; FNT_FILE_E_WRITE.
int fnt_writeKerningTable(const char* fontName, const char* dirName, const FntKerningTable& table);
