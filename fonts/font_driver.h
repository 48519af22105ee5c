// The font driver protocol and the glyph access. Fonts and symbols reach the program through font
// drivers: listeners of the message bus in the class FONT_DRV_GROUP, plug-ins included. The font
// manager talks to them only through FontDriverMessage requests; lettering reads an open font's
// metrics, kerning and outline points through the glyph functions below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/contour.h"
#include "core/list.h"
#include "core/message_bus.h"
#include "core/messages.h"

// Results of the font manager's functions; each function says which of them it answers.
enum : int32_t {
    FONT_ALREADY_KNOWN = 10,       // the name is in the file list already
    FONT_E_BAD_NAME = -5,          // an empty name, or one that is not a plain file name
    FONT_E_ARGUMENT = -10,         // a bad list index, a null handle, glyph or buffer; no memory
    FONT_E_NOT_FOUND = -10,        // no such directory, file, cached copy, list file or item list
    FONT_E_NO_GLYPH = -20,         // the character has no glyph, or the driver failed to read it
    FONT_E_NO_LIST = -20,          // no directory list to replace
    FONT_E_EMPTY_NAME = -20,       // an empty name to look for
    FONT_E_NO_PATH = -20,          // no path could be built for the name
    FONT_E_DAMAGED = -20,          // not a cache list, or one shorter than its count
    FONT_E_NO_MEMORY = -20,        // the item list of a font could not be held
    FONT_E_NO_SECOND_GLYPH = -30,  // the second character of a pair has no glyph
    FONT_E_SEND = -30,             // a driver answered the broadcast negatively
    FONT_E_NO_FREE_NAME = -30,     // no free name for a cached copy
    FONT_E_EMPTY_LIST = -30,       // the font's item list is empty
    FONT_E_NO_DRIVER_FONT = -40,   // no driver opened the font
    FONT_E_NO_DIR = -50,           // no directory has exactly that display name
    FONT_E_NOT_DELETED = -60,      // the drivers refused a deletion (message 2363)
    FONT_E_NOT_LISTED = -70,       // a deleted file was not in its directory's list ("Fehler!")
    FONT_E_NO_FONT_NAME = -110,    // font_open without a name
};

// One request to the drivers. The sender zeroes it, fills what the code uses and sends its
// address as the message data; pointers in it are valid during the send only. The argument slots
// are named after their offsets in the 32-bit form of the record. Codes (core/messages.h), how
// they are sent ("first": to the class until one answers positively; "all": to the whole class;
// "owner": to the listener that opened the font) and their slots:
//   OPEN           first  +16 path; out: +20 driver font, +24 the driver's listener   1 opened
//   CLOSE          owner  +20 driver font
//   INFO           owner  +24 in kind, out result; +28 driver font; +32 out pointer
//   GLYPH_METRICS  owner  +16 character; +20 driver font; +24 GlyphMetrics*        0, <0 no glyph
//   KERNING        owner  +16 first character; +20 driver font; +24 second character;
//                         +28 double* (out); +32 mode                                 0 ok
//   POINTS         owner  +16 character; +20 driver font; +24 GlyphPoint buffer; +28 index of
//                         the first point; +32 in: count wanted, out: count delivered  <0 failed
//   FILE_FILTER    all    +24 filter text (256 bytes); +28 list
//   PROBE          first  +16 path; out: +24 kind                                    >0 known
//   COPY           first  +16 source path; +24 destination without extension;
//                         out: +32 bytes copied                                      >0 copied
//   DELETE         all    +16 name; +24 directory display name; +28 list; +32 kind  <0 failed
//   CLAIM_PATH     all    +16 pseudo directory path; out: +24 the claiming listener
//   LIST_SOURCES   all    +24 text (65536 bytes); +28 list
//   LIST_SIZE      to the claimant: out +24 size of the name list in bytes
//   LIST           to the claimant: +24 buffer of that size, filled with the names
// Drivers answer 0 for what is not theirs. Texts: a filter is "pattern,0x000F" items, sources
// "path,display name" items, name lists names; items and names are separated by ";".
struct FontDriverMessage {
    BusRecordHeader header;  // BUSREC_FONT_DRV, sizeof(FontDriverMessage)
    intptr_t arg16;
    intptr_t arg20;
    intptr_t arg24;
    intptr_t arg28;
    intptr_t arg32;
};
static_assert(sizeof(FontDriverMessage) == sizeof(BusRecordHeader) + 5 * sizeof(intptr_t),
              "one layout for host and plug-ins");

// Bytes of the FILE_FILTER text.
constexpr size_t FONT_FILTER_SIZE = 256;
// How a driver adds its item to a filter or sources text of size bytes: after a ";" unless the
// text is empty. An item that does not fit whole is left out (false).
bool font_appendItem(char* text, size_t size, std::string_view item);

// A driver's listener on the bus: registered in FONT_DRV_GROUP once (*listener set), and taken
// off again (*listener null). 0.
int font_registerDriverListener(ListNode** listener, MessageCallback callback, int32_t priority);
int font_unregisterDriverListener(ListNode** listener);
// A driver's answer to FONT_DRV_OPEN: its font record and its listener put into the request and
// 1; 0 with the request untouched when it opened nothing.
int32_t font_answerOpen(FontDriverMessage* request, void* font, ListNode* listener);

// Kinds of FONT_DRV_INFO.
enum : int32_t {
    FONT_INFO_ITEM_LIST_SIZE = 2,  // bytes of the font's item-name list
    FONT_INFO_ITEM_LIST = 3,       // the item names, each NUL-terminated; answers their number
    FONT_INFO_UNITS = 4,           // the design units as a float (9600 for every font here)
};

// What a driver tells of one glyph; font units, y upwards.
struct GlyphMetrics {
    int32_t pointCount;
    float units;  // reference height in font units
    float advance;
    float xMin;
    float xMax;
    float yMin;
    float yMax;
    float leftSpacing;
    float rightSpacing;
};
static_assert(sizeof(GlyphMetrics) == 36, "one layout for host and plug-ins");

// An outline point as drivers deliver it: the compact point of contour and logo files. A code
// (low 4 bits) of 1 starts a loop.
using GlyphPoint = CompactPoint;

// An open font, from font_open to font_close.
struct FontHandle {
    intptr_t driverFont;   // the driver's own record
    std::string fontName;  // as opened: without extension in ordinary directories
    std::string dirName;   // the directory display name given to font_open
    ListNode* driver;      // the listener that opened the font and serves every request on it
    std::unique_ptr<GlyphPoint[]> points;  // shared by all glyphs of the font; only grows
    int32_t pointCapacity;
};

// One character of an open font, read with font_readGlyphPoints; it does not own the font.
struct Glyph {
    FontHandle* font;
    GlyphMetrics metrics;
    int32_t pointsRead;
    const char* character;  // the caller's character; valid while the glyph is used
};

// The driver's answer for kinds 2 to 4 (the item list's size, the number of items, 0 for the
// units) or the negative result of the send; any other kind is answered with itself without
// asking. FONT_E_ARGUMENT for a null handle.
int32_t font_queryInfo(int32_t kind, FontHandle* font, void* out);
// Metrics of a character (zeroed first). FONT_E_ARGUMENT for a null handle, FONT_E_NO_GLYPH for
// the characters 174 and 175, which have no glyph in any font; otherwise the driver's answer.
// A glyph with more points than the font's buffer holds grows the buffer to its point count +
// 100, so that its points come in one piece.
int16_t font_getGlyphMetrics(FontHandle* font, const char* character, GlyphMetrics* out);
// Null for a null handle, without memory, or when the character has no glyph.
Glyph* font_newGlyph(FontHandle* font, const char* character);
// 0; null is ignored.
int font_freeGlyph(Glyph* glyph);
// The next chunk of the glyph's points, in the font's point buffer (valid until the next request
// on that font): its number of points, 0 when all were read, FONT_E_ARGUMENT for a null glyph,
// FONT_E_NO_GLYPH for the characters 174 and 175 and when the driver fails.
int32_t font_readGlyphPoints(Glyph* glyph, GlyphPoint** points);
// The whole distance between the boxes of two glyphs in font units (0.0 first): 0 or the
// driver's answer; FONT_E_ARGUMENT, FONT_E_NO_GLYPH for a first and FONT_E_NO_SECOND_GLYPH for
// a second character 174 or 175.
int16_t font_getKerning(FontHandle* font, const char* first, const char* second, double* out,
                        int16_t mode);
// The name's length when an item of the font's item list begins with it, 0 when none does;
// FONT_E_NOT_FOUND when the font has no item list, FONT_E_NO_MEMORY, FONT_E_EMPTY_LIST.
int32_t font_findItem(FontHandle* font, const char* name);
// Moves the character code by step (within 32 .. 255) and on in the step's direction (a step of
// 0 counts as +1) past codes without a visible glyph. 0; FONT_E_ARGUMENT; FONT_E_NO_GLYPH when
// the code reached has no visible glyph.
int16_t font_stepToGlyph(FontHandle* font, int32_t step, int32_t* code);

// A zeroed request of that kind (the header filled).
FontDriverMessage font_newRequest();
