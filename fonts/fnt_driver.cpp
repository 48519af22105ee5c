/*
 * Serves fonts kept in .FNT files as one driver among the font manager's listeners. fnt_listener
 * unpacks a driver message and passes it to the matching function. fnt_open checks and loads the
 * header, character table and kerning table, and keeps the file open; metrics and kerning are then
 * answered from memory, while outline points are read from the file on request. The listener
 * handle in gModule links registration, unregistration and the answer to an open message.
 */
#include "fonts/fnt_driver.h"

#include <fcntl.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/services_record.h"
#include "fonts/font_manager.h"
#include "fonts/font_services.h"

namespace {

FntDriverModule gModule{};

constexpr int32_t kPriority = 9001;
constexpr char kFilterItem[] = "*.FNT,0x000F";
// The point buffer grows to the points asked for and this many more.
constexpr int32_t kBufferSlack = 100;

const char* textAt(intptr_t slot) {
    return reinterpret_cast<const char*>(slot);
}

uint8_t slotOf(const char* character) {
    // Only the first byte counts. The cast matters where char is signed: byte 0xE9 would otherwise
    // index the map at -23 instead of 233.
    return character ? FntCharMap[static_cast<unsigned char>(*character)] : FNT_NO_SLOT;
}

// The record of the character's slot; null for no font or no slot.
const FntCharRecord* recordOf(const FntFont* font, const char* character) {
    uint8_t slot = slotOf(character);
    return !font || slot == FNT_NO_SLOT ? nullptr : &font->charTable[slot];
}

// The file offset of the character's point `index`, when its points index .. index + count - 1
// are its own and lie in the file; -1 otherwise.
int64_t pointsAt(const FntFont& font, const FntCharRecord& r, int64_t index, int64_t count) {
    // With 10 points, index 8 and count 3 are refused because 11 exceeds 10. firstPoint counts
    // from 1, so 0 cannot name a stored point.
    if (index < 0 || count < 0 || index + count > r.pointCount || r.firstPoint < 1) return -1;
    // Worked in 64 bits so that large values from the file cannot overflow. With firstPoint 5 and
    // index 2, the offset is 6 points past pointOffset.
    int64_t at =
        int64_t(font.pointOffset) + (int64_t(r.firstPoint) - 1 + index) * int64_t(FNT_POINT_SIZE);
    return fio_fits(at, count, FNT_POINT_SIZE, font.fileSize) ? at : -1;
}

}  // namespace

FntDriverModule& fnt_driverModule() {
    return gModule;
}

int fnt_registerDriver() {
    return font_registerDriverListener(&gModule.listener, fnt_listener, kPriority);
}

int fnt_unregisterDriver() {
    return font_unregisterDriverListener(&gModule.listener);
}

// The meaning of the arg fields depends on the code, and so does that of the result: some cases
// return a status, others put their answer into the message and return 0.
int32_t fnt_listener(uint32_t code, intptr_t data, void* /*userData*/) {
    auto* m = reinterpret_cast<FontDriverMessage*>(data);
    if (!m) return 0;
    auto* font = reinterpret_cast<FntFont*>(m->arg20);
    switch (code) {
        case FONT_DRV_OPEN:
            return font_answerOpen(m, fnt_open(textAt(m->arg16)), gModule.listener);
        case FONT_DRV_CLOSE:
            fnt_close(font);
            return 0;
        case FONT_DRV_INFO:
            // arg24 carries the kind of information in and the result code out, and the font comes
            // from arg28 rather than arg20.
            m->arg24 = fnt_getInfo(int16_t(m->arg24), reinterpret_cast<FntFont*>(m->arg28),
                                   reinterpret_cast<float*>(m->arg32));
            return 0;
        case FONT_DRV_GLYPH_METRICS:
            return int16_t(fnt_getGlyphMetrics(font, textAt(m->arg16),
                                               reinterpret_cast<GlyphMetrics*>(m->arg24)));
        case FONT_DRV_KERNING:
            return int16_t(fnt_getKerning(font, textAt(m->arg16), textAt(m->arg24),
                                          reinterpret_cast<double*>(m->arg28), int16_t(m->arg32)));
        case FONT_DRV_POINTS:
            return int16_t(fnt_readGlyphPoints(font, textAt(m->arg16),
                                               reinterpret_cast<GlyphPoint*>(m->arg24),
                                               int32_t(m->arg28), int32_t(m->arg32)));
        case FONT_DRV_FILE_FILTER:
            if (m->arg24 && m->arg28 == FONT_LIST_FONTS)
                font_appendItem(reinterpret_cast<char*>(m->arg24), FONT_FILTER_SIZE, kFilterItem);
            return 0;
        case FONT_DRV_COPY: {
            long copied = fnt_copyFile(textAt(m->arg16), textAt(m->arg24));
            // A copy of zero bytes is answered like a failed one, with arg32 left as it was.
            if (copied <= 0) return 0;
            m->arg32 = copied;
            return 1;
        }
        case FONT_DRV_DELETE: {
            int32_t rc = fnt_deleteFile(textAt(m->arg16), textAt(m->arg24), int32_t(m->arg28));
            return rc < 0 ? rc : 0;
        }
        default:
            return 0;
    }
}

FntFont* fnt_open(const char* path) {
    if (!path || !*path) return nullptr;
    // Held by a unique_ptr until the end, so each early return below frees the half-built font. On
    // success the caller owns it and gives it back through fnt_close.
    std::unique_ptr<FntFont> font(new (std::nothrow) FntFont{});
    if (!font) return nullptr;
    std::string full = fnt_completePath(path, ".FNT");
    font->file.reset(::open(full.c_str(), O_RDONLY | O_CLOEXEC));
    if (!font->file.valid()) return nullptr;
    const int fd = font->file.get();
    font->fileSize = fio_size(fd);
    // One buffer serves twice: first for the header, then for the character table. The decoded
    // header lives in h, so the second read may overwrite the bytes.
    uint8_t raw[FNT_CHAR_TABLE_SIZE];
    if (!fio_fits(0, 1, FNT_HEADER_SIZE, font->fileSize) ||
        !fio_readAt(fd, 0, raw, FNT_HEADER_SIZE))
        return nullptr;
    const FntHeader h = fnt_decodeHeader(raw);
    // The offsets come from the file itself, so both tables must be shown to fit before either is
    // read.
    if (!fio_fits(h.charTableOffset, 1, FNT_CHAR_TABLE_SIZE, font->fileSize) ||
        !fio_fits(h.kerningOffset, 1, FNT_KERNING_SIZE, font->fileSize) ||
        !fio_readAt(fd, h.charTableOffset, raw, FNT_CHAR_TABLE_SIZE) ||
        !fio_readAt(fd, h.kerningOffset, font->kerning.pairs, FNT_KERNING_SIZE)) {
        dbg_trace("fnt_open : %s : tables outside the file", full.c_str());
        return nullptr;
    }
    fnt_decodeCharTable(raw, &font->charTable);
    // A new font has never written its blank: it counts with scale 1.
    if (font->charTable[0].scale == 0.0f) font->charTable[0].scale = 1.0f;
    font->pointOffset = h.pointOffset;
    return font.release();
}

int fnt_close(FntFont* font) {
    delete font;
    return 0;
}

int32_t fnt_getGlyphMetrics(FntFont* font, const char* character, GlyphMetrics* out) {
    const FntCharRecord* r = recordOf(font, character);
    if (!r || !out) return FNT_E_NO_SLOT;
    // An empty slot is an error for an ordinary character, but the blank passes, since it still
    // has an advance.
    if (r->pointCount == 0 && static_cast<unsigned char>(*character) != FNT_BLANK)
        return FNT_E_NO_OUTLINE;
    // Layout divides by the units and reads every point the count promises.
    if (r->scale == 0.0f || !std::isfinite(r->scale) ||
        (r->pointCount != 0 && pointsAt(*font, *r, 0, r->pointCount) < 0))
        return FNT_E_DAMAGED;
    out->pointCount = r->pointCount;
    // The scale is folded into the units: a scale of 2 halves them, which makes the character
    // twice as large at the same text height.
    out->units = FNT_UNITS / r->scale;
    out->advance = float(r->advance);
    out->xMin = float(r->xMin);
    out->xMax = float(r->xMax);
    out->yMin = float(r->yMin);
    out->yMax = float(r->yMax);
    out->leftSpacing = float(r->leftSpacing);
    out->rightSpacing = float(r->rightSpacing);
    return 0;
}

int32_t fnt_readGlyphPoints(FntFont* font, const char* character, GlyphPoint* out, int32_t first,
                            int32_t count) {
    const FntCharRecord* r = recordOf(font, character);
    if (!r) return FNT_E_NO_SLOT;
    // Asking for no points succeeds before first and out are looked at, so out may be null here.
    if (count == 0) return 0;
    const int64_t at = pointsAt(*font, *r, first, count);
    if (at < 0 || !out) return FNT_E_DAMAGED;
    // The buffer stays with the font between calls and is replaced only when too small; a request
    // for 250 points allocates 350. After a failed allocation the capacity is 0, so the next call
    // tries again.
    if (font->pointCapacity < count) {
        const int32_t capacity = count + kBufferSlack;
        font->pointBuffer.reset(new (std::nothrow) uint8_t[size_t(capacity) * FNT_POINT_SIZE]());
        font->pointCapacity = font->pointBuffer ? capacity : 0;
        if (!font->pointBuffer) return FNT_E_NO_MEMORY;
    }
    // Taken after the growth step, which may have replaced the buffer.
    const uint8_t* raw = font->pointBuffer.get();
    if (!fio_readAt(font->file.get(), at, font->pointBuffer.get(), size_t(count) * FNT_POINT_SIZE))
        return FNT_E_DAMAGED;
    for (int32_t i = 0; i < count; ++i, raw += FNT_POINT_SIZE) {
        const FntPoint p = fnt_decodePoint(raw);
        out[i] = GlyphPoint{p.state, float(p.x), float(p.y)};
    }
    // Whatever the file holds, a character's outline starts a loop.
    if (first == 0) out[0].code = PT_START;
    return 0;
}

int32_t fnt_getKerning(FntFont* font, const char* first, const char* second, double* out,
                       int16_t /*mode*/) {
    // Cleared first, so a caller that ignores the error code still gets no kerning.
    if (out) *out = 0.0;
    const uint8_t a = slotOf(first), b = slotOf(second);
    // The two characters fail differently: a first one without a slot gives FNT_E_NO_SLOT, a
    // second one FNT_E_NO_OUTLINE. A null string counts as having no slot.
    if (!font || a == FNT_NO_SLOT) return FNT_E_NO_SLOT;
    if (b == FNT_NO_SLOT) return FNT_E_NO_OUTLINE;
    if (out) *out = font->kerning.pairs[a][b] * FNT_KERNING_UNIT;
    return 0;
}

int32_t fnt_getInfo(int16_t kind, FntFont* font, float* out) {
    if (kind != FONT_INFO_UNITS || !font) return FNT_E_NO_INFO;
    // This is the font-wide value, without any character's scale; fnt_getGlyphMetrics gives the
    // scaled one.
    if (out) *out = FNT_UNITS;
    return 0;
}

long fnt_copyFile(const char* source, const char* dest) {
    if (!source || !dest) return FNT_E_NOT_COPIED;
    long copied =
        file_copy(fnt_completePath(source, ".FNT").c_str(), fnt_completePath(dest, ".FNT").c_str());
    // Negative results become the driver's own code, while zero passes through for the listener to
    // judge.
    return copied < 0 ? long(FNT_E_NOT_COPIED) : copied;
}

int32_t fnt_deleteFile(const char* name, const char* dirName, int32_t list) {
    if (!name || !*name) return FNT_E_NO_NAME;
    FontDirEntry dir;
    std::string path;
    // A driver's own source holds no files of ours: nothing there may be taken for one.
    if (font_getDirEntry(list, dirName, &dir, 1) != 0 || (dir.flags & FONT_DIR_PSEUDO) ||
        font_resolvePath(list, name, dirName, &path) != 0)
        return FNT_E_NOT_DELETED;
    // The logo list shares this function, so the extension follows the list.
    path = fnt_completePath(path, list == FONT_LIST_LOGOS ? ".LGO" : ".FNT");
    // Deletion goes through an installed service that uses the recycle bin. Without that service
    // the file stays and the call fails; nothing is unlinked directly.
    auto trash = font_services().deleteToRecycleBin;
    if (!trash) {
        core_traceMissingService("deleteToRecycleBin");
        return FNT_E_NOT_DELETED;
    }
    return trash(path.c_str()) == 0 ? 0 : FNT_E_NOT_DELETED;
}
