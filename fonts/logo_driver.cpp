/*
 * Serves symbol libraries to the font manager and draws the symbol objects of a document. Font
 * manager messages arrive in lgo_listener, which hands them to the lgo_ functions. On opening,
 * readLayout reduces five file layouts to one description of metrics, point offset, record size
 * and origin, and lgo_readGlyphPoints and decodePoint rely on that description alone. A library
 * holds a single symbol, so the character arguments are ignored. Drawing goes the other way:
 * font_drawLogoObject asks the font manager for the font, its metrics and a glyph, then runs an
 * outline pass over it.
 */
#include "fonts/logo_driver.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/contour_file.h"
#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "document/contour_object.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/outline_pass.h"
#include "fonts/fnt_file.h"
#include "fonts/font_manager.h"
#include "platform/bytes.h"
#include "platform/text.h"

using namespace bytes;

namespace {

LgoDriverModule gModule{};

constexpr int32_t kPriority = 9001;
constexpr char kFilterItem[] = "*.LGO,0x0003";
constexpr int32_t kBufferRecords = 1000;
constexpr int64_t kHeader768 = 46;
constexpr int64_t kHeaderOther = 18;
constexpr int64_t kHeaderOld = 10;
constexpr float kUnits = 9600.0f;

const char* textAt(intptr_t slot) {
    return reinterpret_cast<const char*>(slot);
}

// Reads four bytes, which the caller must have. The expected magic comes from contour_initHeader,
// so it is not repeated here.
bool hasMagic(const uint8_t* p) {
    ContourFileHeader h;
    contour_initHeader(&h);
    return std::memcmp(p, h.magic, 4) == 0;
}

int16_t i16(const uint8_t* p) {
    return int16_t(getU16le(p));
}

// Fills the library's layout and metrics from the first bytes of its file (have of them read).
// False for a header the file is too short for.
bool readLayout(const uint8_t* head, int64_t have, LgoLibrary* lib) {
    GlyphMetrics& m = lib->metrics;
    // Six bytes cover the magic and the version behind it. Each branch then checks have against
    // its own header size, because bytes past the end of a short file are only the zeros of the
    // caller's buffer.
    if (have >= 6 && hasMagic(head)) {
        const int16_t version = i16(head + 4);
        if (version == CFILE_VERSION_COMPACT) {
            if (have < int64_t(CFILE_HEADER_SIZE)) return false;
            ContourFileHeader h = cfile_decodeHeader(head);
            m.pointCount = h.pointCount;
            m.units = h.refHeight;
            m.advance = h.refWidth;
            m.xMin = h.minX, m.yMin = h.minY, m.xMax = h.maxX, m.yMax = h.maxY;
            lib->pointOffset = int64_t(CFILE_HEADER_SIZE);
            lib->recordSize = int32_t(CFILE_COMPACT_POINT_SIZE);
            lib->compactPoints = 1;
        } else if (version == CFILE_VERSION_RAW) {
            if (have < int64_t(CFILE_STREAM_HEADER_SIZE)) return false;
            PointStreamHeader h = cfile_decodeStreamHeader(head);
            // Here the box is moved to the origin: with minX 1000 and maxX 5000, xMax and advance
            // become 4000, xMin is left alone, and decodePoint takes 1000 off each x.
            m.pointCount = h.pointCount;
            m.xMax = m.advance = float(h.maxX - h.minX);
            m.yMax = m.units = float(h.maxY - h.minY);
            // The points are delivered relative to the stored minimum, like the other layouts.
            lib->originX = h.minX, lib->originY = h.minY;
            lib->pointOffset = int64_t(CFILE_STREAM_HEADER_SIZE);
            lib->recordSize = int32_t(CFILE_RAW_POINT_SIZE);
        } else if (version == CFILE_VERSION_768) {
            if (have < kHeader768) return false;
            m.pointCount = int32_t(getU32le(head + 6));
            // The stored minimum becomes the origin that decodePoint subtracts, and the next two
            // fields serve directly as the width and height of the box.
            lib->originX = i16(head + 10), lib->originY = i16(head + 12);
            m.xMax = m.advance = i16(head + 14);
            m.yMax = m.units = i16(head + 16);
            lib->pointOffset = kHeader768;
            lib->recordSize = int32_t(CFILE_LEGACY_POINT_SIZE);
        } else {
            if (have < kHeaderOther) return false;
            m.pointCount = int32_t(getU32le(head + 6));
            // Unlike the layout above, the minimum goes into the metrics and the origin is not
            // set, so the points are delivered with their stored coordinates.
            m.xMin = i16(head + 10), m.yMin = i16(head + 12);
            m.xMax = m.advance = i16(head + 14);
            m.yMax = m.units = i16(head + 16);
            lib->pointOffset = kHeaderOther;
            lib->recordSize = int32_t(CFILE_LEGACY_POINT_SIZE);
        }
        return true;
    }
    // Older libraries: the numbers of the first and the end point, counted from 1.
    if (have < kHeaderOld) return false;
    // The end number is one past the last point: first 3 and end 53 give 50 points that begin two
    // records into the file. An end below first gives a negative count, which lgo_openLibrary
    // rejects.
    const int32_t first = getU16le(head + 1), end = getU16le(head + 3);
    if (first < 1) return false;
    m.pointCount = end - first;
    m.xMax = m.advance = i16(head + 6);
    m.yMax = m.units = i16(head + 8);
    lib->pointOffset = int64_t(first - 1) * int64_t(CFILE_LEGACY_POINT_SIZE);
    lib->recordSize = int32_t(CFILE_LEGACY_POINT_SIZE);
    return true;
}

// The compact flag is tested first; after that the record size alone tells raw points from legacy
// ones, so readLayout must set both to match the file. Compact points are returned as decoded,
// without an origin shift.
GlyphPoint decodePoint(const LgoLibrary& lib, const uint8_t* raw) {
    if (lib.compactPoints) return cfile_decodeCompactPoint(raw);
    if (lib.recordSize == int32_t(CFILE_RAW_POINT_SIZE)) {
        ContourPoint p = cfile_decodeRawPoint(raw);
        return GlyphPoint{int16_t(p.code), float(p.x - lib.originX), float(p.y - lib.originY)};
    }
    LegacyPoint p = cfile_decodeLegacyPoint(raw);
    return GlyphPoint{p.code, float(p.x - lib.originX), float(p.y - lib.originY)};
}

// Zero, infinity and NaN are refused because these values become divisors of the drawing scale.
// Negative sizes pass.
bool usable(float v) {
    return v != 0.0f && std::isfinite(v);
}

}  // namespace

LgoDriverModule& lgo_driverModule() {
    return gModule;
}

int lgo_registerDriver() {
    return font_registerDriverListener(&gModule.listener, lgo_listener, kPriority);
}

int lgo_unregisterDriver() {
    return font_unregisterDriverListener(&gModule.listener);
}

// Data points to a FontDriverMessage whose argument slots carry pointers or numbers, depending on
// the code. The library comes in arg20, except for the info query.
int32_t lgo_listener(uint32_t code, intptr_t data, void* /*userData*/) {
    auto* m = reinterpret_cast<FontDriverMessage*>(data);
    if (!m) return 0;
    auto* library = reinterpret_cast<LgoLibrary*>(m->arg20);
    switch (code) {
        case FONT_DRV_OPEN:
            return font_answerOpen(m, lgo_openLibrary(textAt(m->arg16)), gModule.listener);
        case FONT_DRV_CLOSE:
            lgo_closeLibrary(library);
            return 0;
        case FONT_DRV_INFO:
            // arg24 carries the kind in and the result code out, and the library comes in arg28.
            // The value itself goes through the pointer in arg32.
            m->arg24 = lgo_queryInfo(int32_t(m->arg24), reinterpret_cast<LgoLibrary*>(m->arg28),
                                     reinterpret_cast<float*>(m->arg32));
            return 0;
        case FONT_DRV_GLYPH_METRICS:
            return lgo_getGlyphMetrics(library, textAt(m->arg16),
                                       reinterpret_cast<GlyphMetrics*>(m->arg24));
        case FONT_DRV_POINTS:
            return lgo_readGlyphPoints(library, textAt(m->arg16),
                                       reinterpret_cast<GlyphPoint*>(m->arg24), int32_t(m->arg28),
                                       int32_t(m->arg32));
        case FONT_DRV_FILE_FILTER:
            if (m->arg24 && m->arg28 == FONT_LIST_LOGOS)
                font_appendItem(reinterpret_cast<char*>(m->arg24), FONT_FILTER_SIZE, kFilterItem);
            return 0;
        case FONT_DRV_PROBE: {
            int32_t kind = lgo_probeFile(textAt(m->arg16));
            // A file that cannot be opened leaves arg24 untouched, and the 0 says that this driver
            // does not claim it.
            if (kind <= 0) return 0;
            m->arg24 = kind;
            return 1;
        }
        default:  // kerning among them: a symbol has no pairs
            return 0;
    }
}

// The unique_ptr owns the library until the release at the end, so each earlier return also closes
// the file and frees the memory.
LgoLibrary* lgo_openLibrary(const char* path) {
    if (!path || !*path) return nullptr;
    std::unique_ptr<LgoLibrary> lib(new (std::nothrow) LgoLibrary{});
    if (!lib) return nullptr;
    std::string full = fnt_completePath(path, ".LGO");
    lib->file.reset(::open(full.c_str(), O_RDONLY | O_CLOEXEC));
    if (!lib->file.valid()) return nullptr;
    const int64_t size = fio_size(lib->file.get());
    uint8_t head[CFILE_HEADER_SIZE] = {};
    // At most one compact header is read. A shorter file gives its own length, and a negative size
    // counts as 0.
    const int64_t have = std::clamp<int64_t>(size, 0, int64_t(sizeof head));
    // The order matters: the layout is read from bytes known to be loaded, and the fit test uses
    // the offset, count and record size that readLayout has just set. Later reads depend on the
    // points lying within the file.
    if (!fio_readAt(lib->file.get(), 0, head, size_t(have)) || !readLayout(head, have, lib.get()) ||
        lib->metrics.pointCount < 0 ||
        !fio_fits(lib->pointOffset, lib->metrics.pointCount, lib->recordSize, size)) {
        dbg_trace("lgo_openLibrary : %s : not a symbol library that fits its file", full.c_str());
        return nullptr;
    }
    // When memory is short the buffer is halved, 1000, 500, 250 and on down to 1 record, and
    // opening fails only when that cannot be had either. The capacity reached sets the chunk size
    // in lgo_readGlyphPoints.
    for (int32_t capacity = kBufferRecords; capacity > 0 && !lib->readBuffer; capacity /= 2) {
        lib->readBuffer.reset(new (std::nothrow)
                                  uint8_t[size_t(capacity) * size_t(lib->recordSize)]);
        lib->bufferCapacity = lib->readBuffer ? capacity : 0;
    }
    return lib->readBuffer ? lib.release() : nullptr;
}

int lgo_closeLibrary(LgoLibrary* library) {
    delete library;
    return 0;
}

int32_t lgo_getGlyphMetrics(LgoLibrary* library, const char* /*character*/, GlyphMetrics* out) {
    if (!library || !out) return LGO_E_NO_LIBRARY;
    // Whoever draws the symbol divides by both.
    if (!usable(library->metrics.units) || !usable(library->metrics.advance)) return LGO_E_NO_SIZE;
    *out = library->metrics;
    return 0;
}

int32_t lgo_readGlyphPoints(LgoLibrary* library, const char* /*character*/, GlyphPoint* buffer,
                            int32_t first, int32_t count) {
    if (!library || !buffer) return LGO_E_NO_LIBRARY;
    // Added in 64 bits, since first + count could overflow int32 and slip under the point count.
    if (first < 0 || count < 0 || int64_t(first) + count > library->metrics.pointCount)
        return LGO_E_RANGE;
    const size_t size = size_t(library->recordSize);
    int64_t at = library->pointOffset + int64_t(first) * int64_t(size);
    // 2500 points with a capacity of 1000 are read as 1000, 1000 and 500. The raw records pass
    // through the library's own buffer, so reads of one library must not overlap. When a later
    // chunk fails, the points before it are already in the caller's buffer.
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(library->bufferCapacity, count - done);
        uint8_t* raw = library->readBuffer.get();
        if (!fio_readAt(library->file.get(), at, raw, size_t(n) * size)) return LGO_E_RANGE;
        for (int32_t i = 0; i < n; ++i, raw += size)
            buffer[done + i] = decodePoint(*library, raw);
        done += n;
        at += int64_t(n) * int64_t(size);
    }
    return 0;
}

// The units are the same for each library, which only has to be there. A null out merely asks
// whether the value is available.
int32_t lgo_queryInfo(int32_t kind, LgoLibrary* library, float* out) {
    if (kind != FONT_INFO_UNITS || !library) return LGO_E_NO_INFO;
    if (out) *out = kUnits;
    return 0;
}

// Tests only whether the file opens; its layout is not examined until lgo_openLibrary.
int32_t lgo_probeFile(const char* path) {
    if (!path || !*path) return 0;
    UniqueFd fd(::open(fnt_completePath(path, ".LGO").c_str(), O_RDONLY | O_CLOEXEC));
    return fd.valid() ? LGO_PROBE_KIND : 0;
}

// False leaves the pass untouched, so the caller must not run it then. The scales map design units
// to the object's size: a width of 4800 with factor 1 and an advance of 9600 gives 0.5.
bool font_setUpLogoPass(const Document* doc, const DocObject* obj, const GlyphMetrics& metrics,
                        OutlinePass* pass) {
    if (!doc || !obj || !pass || !usable(metrics.advance) || !usable(metrics.units)) return false;
    pass->flags = OUTLINE_F_GLYPH | OUTLINE_F_POINTS10;
    pass->pointCount = metrics.pointCount;
    if (obj->extraContours && (doc->viewFlags & VIEW_F_EXTRA_CONTOURS)) {
        pass->flags |= OUTLINE_F_CONTOUR_DRAW;
        // The contour is collected only when it has to be rebuilt or the document is being output;
        // otherwise the pass carries just the draw flag and no capacity.
        if (obj->needsRebuild || (doc->flags & DOC_F_OUTPUT)) {
            pass->flags |= OUTLINE_F_CONTOUR;
            pass->contourCapacity = metrics.pointCount + 1;
        }
    }
    pass->mirrorWidth = obj->rawBounds.right - obj->rawBounds.left;
    pass->mirrorHeight = obj->rawBounds.top - obj->rawBounds.bottom;
    pass->slantFactor = 0;
    pass->scaleX = obj->width * obj->widthFactor / metrics.advance;
    pass->scaleY = obj->height / metrics.units;
    // A mirrored symbol is moved by twice its scaled left edge: scale 0.5 and xMin 100 give -100.
    // With xMin 0 nothing moves, and y works the same way with yMin.
    pass->offsetX = obj->mirrorX ? -2 * pass->scaleX * metrics.xMin : 0;
    pass->offsetY = obj->mirrorY ? -2 * pass->scaleY * metrics.yMin : 0;
    return true;
}

void font_drawLogoObject(Document* doc, DocObject* obj) {
    if (!doc || !obj) return;
    // Put back on both ways out after font_open, so changes made to the mode during the drawing do
    // not outlast it.
    const int32_t mode = doc->screenCacheMode;
    // font_open cuts the extension off the name it is given: the object keeps its own.
    char name[sizeof obj->name];
    text_copy(name, sizeof name, obj->name);
    FontHandle* font = font_open(FONT_LIST_LOGOS, name, obj->dirName, 1);
    if (!font) {
        font_reports().keep(FONT_REPORT_NOT_FOUND, 0, obj->name);
        doc->screenCacheMode = mode;
        return;
    }
    // The item of a library is named by the first character of the item name.
    const char* item = obj->kindData.symbol.symbolFile;
    GlyphMetrics metrics;
    OutlinePass pass{};
    // The metrics are set only when the first call returns 0, so the pass must be set up second.
    if (font_getGlyphMetrics(font, item, &metrics) == 0 &&
        font_setUpLogoPass(doc, obj, metrics, &pass)) {
        // The glyph is owned here. It is freed after the pass has ended, since the pass points to
        // it, and before the font it came from is closed.
        pass.glyph = font_newGlyph(font, item);
        if (pass.glyph) {
            contour_beginOutlinePass(&pass, doc, obj);
            contour_runOutlinePass(&pass);
            contour_endOutlinePass(&pass);
            font_freeGlyph(pass.glyph);
        }
    }
    font_close(font);
    doc->screenCacheMode = mode;
}
