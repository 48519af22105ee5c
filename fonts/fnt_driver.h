// The driver of the program's own font files (*.FNT, fonts/fnt_file.h): a listener of the font
// driver protocol (fonts/font_driver.h) that opens fonts for the font manager and answers their
// metrics, outline points and kerning from the tables it keeps in memory. It also copies font
// files into the font cache and deletes font and symbol files (into the desktop's trash).
//
// Nothing read from a file is trusted: a table or a character whose points lie outside the file,
// and a character scale that is zero, fail the request instead of being read.
#pragma once

#include <cstdint>
#include <memory>

#include "core/list.h"
#include "fonts/fnt_file.h"
#include "fonts/font_driver.h"
#include "platform/unique_fd.h"

// Results of the driver's functions.
enum : int32_t {
    FNT_E_NO_SLOT = -10,      // the character has no slot; the first of a pair has none
    FNT_E_NO_OUTLINE = -20,   // the slot has no points; the second of a pair has no slot
    FNT_E_DAMAGED = -30,      // the character's points lie outside the file, or its scale is 0
    FNT_E_NO_MEMORY = -40,    // the point buffer cannot grow to the points asked for
    FNT_E_NO_INFO = -1,       // an info kind other than the units, or no font
    FNT_E_NO_NAME = -10,      // delete: no name
    FNT_E_NOT_DELETED = -20,  // delete: no path for the name, or the file stayed
    FNT_E_NOT_COPIED = -1,    // copy: the source cannot be read or the copy written
};

// One open font, from FONT_DRV_OPEN to FONT_DRV_CLOSE: its tables in memory, its file open.
struct FntFont {
    UniqueFd file;
    FntCharTable charTable;  // a 0 scale of the blank read as 1.0
    FntKerningTable kerning;
    uint32_t pointOffset;
    int64_t fileSize;                        // what the points are checked against
    std::unique_ptr<uint8_t[]> pointBuffer;  // 6-byte file points of one read; only grows
    int32_t pointCapacity;
};

// The driver's record: its listener while it is registered.
struct FntDriverModule {
    ListNode* listener;
};
FntDriverModule& fnt_driverModule();

// Registers fnt_listener in FONT_DRV_GROUP with priority 9001. 0, also when registered already.
int fnt_registerDriver();
// 0, also when not registered.
int fnt_unregisterDriver();
// The listener of the font driver protocol.
int32_t fnt_listener(uint32_t code, intptr_t data, void* userData);

// The font at the path (".FNT" added to a file name without extension); null when it cannot be
// opened or its header and tables do not fit in it. Magic and version are not looked at.
FntFont* fnt_open(const char* path);
// Closes the file and frees the font. 0; null is accepted.
int fnt_close(FntFont* font);
// Metrics of the character: point count, design units (9600 / its scale) and the box,
// advance and spacings in font units. 0; FNT_E_NO_SLOT; FNT_E_NO_OUTLINE (the blank always has
// one); FNT_E_DAMAGED.
int32_t fnt_getGlyphMetrics(FntFont* font, const char* character, GlyphMetrics* out);
// Points first .. first + count - 1 of the character; the first point of a character always
// starts a loop. 0; FNT_E_NO_SLOT; FNT_E_DAMAGED for points beyond the character's or the file's;
// FNT_E_NO_MEMORY.
int32_t fnt_readGlyphPoints(FntFont* font, const char* character, GlyphPoint* out, int32_t first,
                            int32_t count);
// The pair's kerning byte x 40 (0.0 first). 0; FNT_E_NO_SLOT for the first, FNT_E_NO_OUTLINE for
// the second character without a slot.
int32_t fnt_getKerning(FntFont* font, const char* first, const char* second, double* out,
                       int16_t mode);
// Kind 4 with a font: 9600.0 written to out (when given), 0. Else FNT_E_NO_INFO.
int32_t fnt_getInfo(int16_t kind, FntFont* font, float* out);
// Copies a font file (".FNT" added to file names without extension): the bytes copied, or
// FNT_E_NOT_COPIED. The copy appears only complete.
long fnt_copyFile(const char* source, const char* dest);
// Deletes the font (FONT_LIST_FONTS, ".FNT") or symbol library (FONT_LIST_LOGOS, ".LGO") of that
// name in the directory of that display name by moving it to the desktop's trash. 0;
// FNT_E_NO_NAME; FNT_E_NOT_DELETED.
int32_t fnt_deleteFile(const char* name, const char* dirName, int32_t list);
