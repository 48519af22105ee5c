// The TrueType driver: every installed TrueType face (as fontconfig lists them) is an outline font
// of the program, named by its full name in the pseudo directory "TrueType-Fonts" ("TrueType" in
// the font list). Outlines, metrics and kerning come from FreeType in design units and are scaled
// so that 9600 font units are the cap height of "H", else the ascent, else the em size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/list.h"
#include "fonts/font_driver.h"

// Results of the driver's functions.
enum : int32_t {
    TT_E_NO_METRICS = -1,    // carriage return and line feed have no glyph metrics
    TT_E_UNKNOWN_INFO = -1,  // an info kind other than the units, or no font
    TT_E_NO_MEMORY = -10,    // the font engine could not start
    TT_E_NO_GLYPH = -11,     // the face has no glyph for the character
};

// The pseudo directory's path, claimed by exactly this text, and its display name.
inline constexpr const char* TT_PSEUDO_PATH = "TrueType-Fonts";
inline constexpr const char* TT_DISPLAY_NAME = "TrueType";
// Font units of the reference height.
inline constexpr double TT_UNITS = 9600.0;

// An open font: one per open request, from FONT_DRV_OPEN to FONT_DRV_CLOSE.
struct TtFont;

// The native outline of a glyph, which tt_convertOutline reads: polygons one after the other,
// little-endian, coordinates 16.16 fixed values in design units.
//   polygon header (16 bytes): uint32 byte size of the polygon with its header and curves,
//                              uint32 type TT_POLYGON_TYPE, int32 x and y of the start point
//   curve record:              uint16 type (TT_PRIM_LINE or TT_PRIM_QSPLINE), uint16 point
//                              count, then that many points (int32 x, int32 y)
// A quadratic record's points are control points and its last point the end point; between two
// control points the curve passes through their midpoint. A polygon ends at its start point: a
// last line back to it is left out, a last curve leads to it.
enum : uint32_t {
    TT_POLYGON_TYPE = 24,
    TT_PRIM_LINE = 1,
    TT_PRIM_QSPLINE = 2,
};
constexpr size_t TT_POLYGON_HEADER_SIZE = 16;
constexpr size_t TT_CURVE_HEADER_SIZE = 4;
constexpr size_t TT_POINT_SIZE = 8;

// Starts the font engine and registers tt_listener in FONT_DRV_GROUP with priority 9000; the
// faces come from the fontconfig configuration current at this call (FONTCONFIG_FILE). 0, also
// when already registered; TT_E_NO_MEMORY.
int tt_registerDriver();
// Unregisters the listener and frees the faces and the engine. Fonts still open must be closed
// first. 0, also when not registered.
int tt_unregisterDriver();
// The listener of the font driver protocol (fonts/font_driver.h).
int32_t tt_listener(uint32_t code, intptr_t data, void* userData);
// The name list of the TrueType faces, "name;" for each. With buffer null the faces are listed
// anew and the list's size is answered; otherwise the last listing is written into buffer, which
// holds that size, and 0 is answered. 0 while the driver is not registered.
int32_t tt_enumFonts(char* buffer);

// The font with that full name (the part of the path after its last separator); null when no
// TrueType face has exactly that name or its file cannot be read.
TtFont* tt_openFont(const char* path);
// Frees the font record (the face stays with the driver for the next open). 0; null is ignored.
int tt_closeFont(TtFont* font);
// Kind 4 with a font: 0, and 9600.0 written to out when out is not null. Else TT_E_UNKNOWN_INFO.
int32_t tt_queryInfo(int32_t kind, TtFont* font, void* out);
// Metrics of the character (an OEM byte) in font units: 0; TT_E_NO_METRICS for carriage return
// and line feed; TT_E_NO_GLYPH. The advance is the glyph's box width; its spacing comes with
// the kerning.
int32_t tt_getGlyphMetrics(TtFont* font, const char* character, GlyphMetrics* out);
// The distance between the boxes of the two characters: the first one's right side bearing, the
// second one's left side bearing and the pair's kerning, in font units; 0.0 when one of them has
// no glyph. The mode is not used. 0.
int32_t tt_getKerning(TtFont* font, const char* first, const char* second, double* out,
                      int16_t mode);
// Points first .. first + count - 1 of the character's outline (as many as there are); the
// number written goes to count. x runs from 0 at the glyph's left edge, y up from the baseline;
// every loop is closed by a copy of its first point. 0; TT_E_NO_GLYPH.
int32_t tt_readGlyphPoints(TtFont* font, const char* character, GlyphPoint* buffer, int32_t first,
                           int32_t* count);
// Converts the native outline of size bytes into points (x * scale + xOffset, y * scale +
// yOffset): loops start with code 1; quadratic segments become three curve points (code 5) and
// their end; ends where the outline turns by more than 12 degrees, line points and loop ends get
// code 2. The number of points; they are written to points when it is not null. A polygon or
// curve record that runs past its size ends the conversion.
int32_t tt_convertOutline(const uint8_t* outline, size_t size, std::vector<GlyphPoint>* points,
                          double scale, double xOffset, double yOffset);
// The conversion without deciding the curve ends: each segment's end keeps code 15.
int32_t tt_convertSegments(const uint8_t* outline, size_t size, std::vector<GlyphPoint>* points,
                           double scale, double xOffset, double yOffset);
