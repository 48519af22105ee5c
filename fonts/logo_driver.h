// The logo driver: symbol libraries (*.LGO) served through the font driver protocol
// (fonts/font_driver.h) as fonts whose one glyph, whatever the character, is the whole drawing.
// It reads the compact contour file of the system and the older layouts still found in symbol
// libraries; every count and offset a file gives is checked against the file before a point is
// read. Deleting and copying symbol files is left to the *.FNT driver.
#pragma once

#include <cstdint>
#include <memory>

#include "core/list.h"
#include "fonts/font_driver.h"
#include "platform/unique_fd.h"

struct Document;
struct DocObject;
struct OutlinePass;

// Results of the driver's functions.
enum : int32_t {
    LGO_E_NO_INFO = -1,      // an info kind other than the units, or no library
    LGO_E_NO_LIBRARY = -10,  // no library or no buffer
    LGO_E_RANGE = -20,       // points beyond the symbol's or the file's, or a failed read
    LGO_E_NO_SIZE = -30,     // a symbol without width or height: nothing to scale it by
    LGO_PROBE_KIND = 3,      // what lgo_probeFile answers for a file that opens
};

// One open symbol library, from FONT_DRV_OPEN to FONT_DRV_CLOSE.
struct LgoLibrary {
    UniqueFd file;
    std::unique_ptr<uint8_t[]> readBuffer;  // bufferCapacity records of recordSize bytes
    int32_t bufferCapacity;
    int32_t recordSize;     // 10 compact points, 20 point-stream points, 6 older points
    int64_t pointOffset;    // file offset of the first point
    GlyphMetrics metrics;   // of the whole drawing
    int16_t compactPoints;  // 1: 10-byte points, delivered as they are stored
    double originX;         // subtracted from every point that is not compact
    double originY;
};

// The driver's record: its listener while it is registered.
struct LgoDriverModule {
    ListNode* listener;
};
LgoDriverModule& lgo_driverModule();

// Registers lgo_listener in FONT_DRV_GROUP with priority 9001. 0, also when registered already.
int lgo_registerDriver();
// 0, also when not registered.
int lgo_unregisterDriver();
// The listener of the font driver protocol.
int32_t lgo_listener(uint32_t code, intptr_t data, void* userData);

// The library at the path (".LGO" added to a file name without extension); null when it cannot
// be opened, its header is short, or its points do not fit in the file. Layouts: with the magic
// "ssZZ", version 1024 (compact: 128-byte header, 10-byte points), 768 (46 bytes, 6-byte points
// less an origin), 512 (90 bytes, 20-byte points less the stored minimum) and any other version
// (18 bytes, 6-byte points); without it, a 10-byte header of first and end point numbers (from
// 1) and 6-byte points from 6 x (first - 1).
LgoLibrary* lgo_openLibrary(const char* path);
// Closes the file and frees the library. 0; null is accepted.
int lgo_closeLibrary(LgoLibrary* library);
// The drawing's metrics, whatever the character. 0; LGO_E_NO_LIBRARY; LGO_E_NO_SIZE.
int32_t lgo_getGlyphMetrics(LgoLibrary* library, const char* character, GlyphMetrics* out);
// Points first .. first + count - 1 of the drawing. 0; LGO_E_NO_LIBRARY; LGO_E_RANGE.
int32_t lgo_readGlyphPoints(LgoLibrary* library, const char* character, GlyphPoint* buffer,
                            int32_t first, int32_t count);
// Kind 4 with a library: 9600.0 written to out (when given), 0. Else LGO_E_NO_INFO.
int32_t lgo_queryInfo(int32_t kind, LgoLibrary* library, float* out);
// LGO_PROBE_KIND when the file (".LGO" added as when opening) can be opened, else 0; what it
// holds is not looked at.
int32_t lgo_probeFile(const char* path);

// Sets up the outline pass of a symbol object for its drawing's metrics: the points come from the
// glyph as 10-byte records; the offset contours are drawn (and the points collected for them, with
// room for one more) as the object and its document ask; mirrored coordinates are taken from the
// extents of the object's untransformed box; font units become the object's width (times its width
// factor) over the advance and its height over the units, and a mirrored object is moved back by
// twice its scaled minimum. False, the pass untouched, when the metrics give nothing to scale by
// (no advance or no units).
bool font_setUpLogoPass(const Document* doc, const DocObject* obj, const GlyphMetrics& metrics,
                        OutlinePass* pass);
// Draws a symbol object: its symbol opened through the font manager (the font cache may take a
// copy) and streamed through an outline pass at the object's size. A symbol that does not open is
// kept as FONT_REPORT_NOT_FOUND with its name and not drawn. The document's drawing mode is what it
// was before.
void font_drawLogoObject(Document* doc, DocObject* obj);
