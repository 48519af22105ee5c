/*
 * Keeps images as packed DIBs (a 40-byte header, the colour table, then rows padded to 4 bytes)
 * and measures, reads, writes, converts and cuts them. Files of other formats are loaded by import
 * modules reached through the message bus, one request at a time under the module's import lock.
 * bmp_dibSize is the gate: the code that walks pixels goes through it first, directly or by way of
 * viewOf or bmp_getInfo, and takes the sizes it accepted as given. A BitmapHandle owns its
 * malloc'ed DIB until bmp_free, while the functions that return a bare DIB leave it to the caller
 * to free.
 */
#include "exchange/bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "codecs/contour_codec.h"
#include "core/message_bus.h"
#include "platform/bytes.h"

namespace {

// The size of a BITMAPINFOHEADER. DIBs with any other header size are refused, so the fixed field
// offsets used below hold: 4 width, 8 height, 14 bits, 16 compression, 24 and 28 resolution, 32
// colour count.
constexpr size_t kDibHeader = 40;
// In pixels per metre, the unit of the header's resolution fields.
constexpr uint32_t kDefaultResolution = 2953;
// No image of the program comes near this; a header beyond it is a broken one.
constexpr int64_t kMostDibBytes = int64_t(1) << 31;

// Wipes the whole record before stamping it, so path, pluginId and flags are lost. A caller that
// wants to keep them must set them again afterwards.
void clearInfo(BitmapInfo* info) {
    std::memset(info, 0, sizeof *info);
    info->header = 1;
    info->size = int32_t(sizeof *info);
}

// The request only borrows info, which therefore has to outlive the message. The DIB fields start
// null, so whatever stands in them after the send was put there by the module that answered.
void fillRequest(BitmapRequest& r, BitmapInfo* info, int32_t flags) {
    std::memset(&r, 0, sizeof r);
    r.header.tag = BUSREC_IMAGE;
    r.header.size = int32_t(sizeof r);
    r.flags = flags;
    r.info = info;
}

// The entries of a DIB's colour table (the header's count when it gives one).
int32_t tableEntries(const uint8_t* p) {
    // A count of 0 in the header means a full table: 8 bits with count 0 gives 256 entries, with
    // count 16 it gives 16. Depths above 8 have no table here.
    const int bits = bytes::getU16le(p + 14);
    const uint32_t used = bytes::getU32le(p + 32);
    return bits <= 8 ? (used ? int32_t(used) : 1 << bits) : 0;
}

}  // namespace

// Built on the first call and shared by all later ones, so every import takes the same lock and
// sees the same preview limit.
BitmapModule& bmp_module() {
    static BitmapModule module;
    return module;
}

// Returns the byte size of header, table and rows, or 0 for anything but an uncompressed DIB of 1,
// 4, 8, 24 or 32 bits. It sees only the header, so the caller must know that 40 bytes can be read
// and, before touching pixels, that the returned size is really there.
size_t bmp_dibSize(const void* dib) {
    if (!dib) return 0;
    const auto* p = static_cast<const uint8_t*>(dib);
    if (bytes::getU32le(p) != kDibHeader) return 0;
    // Width and height are widened to 64 bits so that negating the height and multiplying the
    // sides cannot overflow.
    int64_t width = int32_t(bytes::getU32le(p + 4));
    int64_t height = int32_t(bytes::getU32le(p + 8));
    int bits = bytes::getU16le(p + 14);
    uint32_t compression = bytes::getU32le(p + 16);
    uint32_t used = bytes::getU32le(p + 32);
    if (width <= 0 || height == 0 || compression != 0) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
    if (height < 0) height = -height;
    int64_t table = bits <= 8 ? (used ? used : (int64_t(1) << bits)) : 0;
    // A table longer than the depth can index is refused, for instance 17 entries at 4 bits.
    if (table > (int64_t(1) << bits) && bits <= 8) return 0;
    // Rows are rounded up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) /
    // 32 = 8 words, 32 bytes. Five such rows with the header come to 200 bytes.
    int64_t row = (bits * width + 31) / 32 * 4;
    // Checked before multiplying: the sides of a broken header overflow 64 bits together.
    if (height > (kMostDibBytes - int64_t(kDibHeader) - table * 4) / row) return 0;
    int64_t total = int64_t(kDibHeader) + table * 4 + row * height;
    return total > kMostDibBytes ? 0 : size_t(total);
}

int32_t bmp_paletteCount(const void* dib) {
    if (!dib) return 0;
    const auto* p = static_cast<const uint8_t*>(dib);
    if (bytes::getU32le(p) != kDibHeader) return 0;
    const int32_t entries = tableEntries(p);
    return entries > 256 ? 0 : entries;
}

// The copy is exactly bmp_dibSize bytes long and belongs to the caller, who releases it with free.
// Null means either a DIB that cannot be measured or no memory.
void* bmp_copyGlobal(const void* dib) {
    const size_t size = bmp_dibSize(dib);
    if (!size) return nullptr;
    void* copy = std::malloc(size);
    if (copy) std::memcpy(copy, dib, size);
    return copy;
}

// Builds a handle from the bytes of a BMP file, which are copied, so data may go away afterwards.
// The size check comes first because bmp_dibSize reads the 40 header bytes without knowing where
// the data ends.
BitmapHandle* bmp_readBmp(const uint8_t* data, size_t size, bool lock) {
    constexpr size_t kFileHeader = 14;
    if (!data || size < kFileHeader + kDibHeader || data[0] != 'B' || data[1] != 'M')
        return nullptr;
    const uint8_t* info = data + kFileHeader;
    const size_t total = bmp_dibSize(info);
    if (total == 0) return nullptr;
    // Header and table are handled apart from the pixels because the file may leave a gap between
    // them, while a packed DIB may not.
    const size_t head = kDibHeader + size_t(tableEntries(info)) * 4;
    const size_t pixels = total - head;
    if (head > size - kFileHeader) return nullptr;
    // The pixels lie at the file header's offset, or right after the table when it gives none.
    const uint32_t offset = bytes::getU32le(data + 10);
    const size_t at = offset ? size_t(offset) : kFileHeader + head;
    // The offset is compared with the size first, since size - at would wrap around for an offset
    // beyond the end.
    if (at > size || pixels > size - at) return nullptr;
    auto* bmp = new (std::nothrow) BitmapHandle{};
    if (!bmp) return nullptr;
    bmp->dib = std::malloc(total);
    if (!bmp->dib) {
        delete bmp;
        return nullptr;
    }
    auto* p = static_cast<uint8_t*>(bmp->dib);
    std::memcpy(p, info, head);
    std::memcpy(p + head, data + at, pixels);
    // The table length is written out, so a file that gave 0 for a full table now states it, for
    // instance 256 at 8 bits.
    bytes::putU32le(p + 32, uint32_t(tableEntries(info)));
    bmp_getInfo(bmp, &bmp->description);
    if (lock) bmp_lock(bmp);
    return bmp;
}

// Writes the 14-byte file header and then the DIB as it lies in memory. A DIB that bmp_dibSize
// refuses is answered like a null one, and the file stays open for the caller.
int bmp_writeBmp(std::FILE* file, const void* dib) {
    const size_t size = bmp_dibSize(dib);
    if (!size) return BMP_E_NULL;
    if (!file) return BMP_E_NO_FILE;
    uint8_t header[14] = {'B', 'M'};
    bytes::putU32le(header + 2, uint32_t(size + sizeof header));
    // The pixel offset counts from the start of the file: 14 + 40 + 4 * 256 = 1078 for a full
    // 8-bit table.
    bytes::putU32le(header + 10,
                    uint32_t(sizeof header + kDibHeader +
                             4 * size_t(tableEntries(static_cast<const uint8_t*>(dib)))));
    if (!bytes::writeAll(file, header, sizeof header) || !bytes::writeAll(file, dib, size))
        return BMP_E_SHORT_WRITE;
    return 0;
}

// Asks the import modules to describe the file. Only a negative answer is an error; 0 is returned
// as success too, so a caller who needs to know whether a module took the file has to look at
// info, as bmp_loadWhole does with pluginId.
int bmp_probeFile(const FileSpec* file, BitmapInfo* info, int32_t* flags) {
    if (!file || !info) return BMP_E_NULL;
    clearInfo(info);
    // A path that cannot be joined is left empty and the probe is still sent.
    if (fsys_joinPath(file, info->path, sizeof info->path) != 0) info->path[0] = 0;
    BitmapRequest r;
    fillRequest(r, info, flags ? *flags : 0);
    std::lock_guard<std::mutex> hold(bmp_module().importLock);
    int32_t answer =
        message_send(MSG_IMPORT_PROBE, reinterpret_cast<intptr_t>(&r), MSG_SEND_STOP_AT_POSITIVE);
    return answer < 0 ? answer : 0;
}

// Without info it probes first and works on its own record. On success *flags receives the flags
// as the module left them, which is how bmp_loadWhole learns of the last band; on failure of the
// load they keep what the caller passed.
BitmapHandle* bmp_load(const FileSpec* file, BitmapInfo* info, int32_t* flags) {
    if (!file || !flags) return nullptr;
    BitmapInfo own;
    if (!info) {
        if (bmp_probeFile(file, &own, flags) != 0) return nullptr;
        info = &own;
    }
    BitmapRequest r;
    fillRequest(r, info, *flags);
    if (*flags & BMPREQ_PREVIEW) r.previewLimit = bmp_module().previewLimit;
    int32_t answer;
    {
        // Taken only now because bmp_probeFile locks the same mutex, and a std::mutex must not be
        // locked twice by one thread. The block releases it as soon as the module has answered.
        std::lock_guard<std::mutex> hold(bmp_module().importLock);
        answer = message_send(MSG_IMPORT_LOAD, reinterpret_cast<intptr_t>(&r),
                              MSG_SEND_STOP_AT_POSITIVE);
    }
    // Unlike in the probe, 0 is a failure here, as no module delivered an image. A DIB left in the
    // request all the same is released.
    if (answer <= 0) {
        std::free(r.dib);
        return nullptr;
    }
    *flags = r.flags;
    // The DIB is ours now: kept in the handle, or freed.
    auto* bmp = new (std::nothrow) BitmapHandle{};
    if (!bmp || !r.dib) {
        std::free(r.dib);
        delete bmp;
        return nullptr;
    }
    bmp->dib = r.dib;
    bmp->lockedDib = r.lockedDib;
    bmp->flags = r.lockedDib ? BMPHANDLE_LOCKED : 0;
    // The description is the one the import filled in, not one measured from the DIB, so path and
    // pluginId survive.
    bmp->description = *info;
    return bmp;
}

// Releases pixels and handle together, whether locked or not. A handle without a DIB is refused
// and not deleted.
int bmp_free(BitmapHandle* bmp) {
    if (!bmp) return BMP_E_NULL;
    if (!bmp->dib) return BMP_E_NO_DIB;
    std::free(bmp->dib);
    delete bmp;
    return 0;
}

// Locks are not counted: a second lock fails with BMP_E_LOCKED, and one bmp_unlock ends the first.
// Unlocking an unlocked handle gives the same code.
int bmp_lock(BitmapHandle* bmp) {
    if (!bmp) return BMP_E_NULL;
    if (!bmp->dib || (bmp->flags & BMPHANDLE_LOCKED)) return BMP_E_LOCKED;
    bmp->lockedDib = bmp->dib;
    bmp->flags |= BMPHANDLE_LOCKED;
    return 0;
}

int bmp_unlock(BitmapHandle* bmp) {
    if (!bmp) return BMP_E_NULL;
    if (!(bmp->flags & BMPHANDLE_LOCKED)) return BMP_E_LOCKED;
    bmp->lockedDib = nullptr;
    bmp->flags &= ~BMPHANDLE_LOCKED;
    return 0;
}

// Measures the DIB itself instead of trusting the stored description. The record is cleared before
// the DIB is checked, so it holds no old values even when BMP_E_NO_DIB comes back.
int bmp_getInfo(const BitmapHandle* bmp, BitmapInfo* info) {
    if (!bmp || !info) return BMP_E_NULL;
    clearInfo(info);
    if (!bmp_dibSize(bmp->dib)) return BMP_E_NO_DIB;
    const auto* p = static_cast<const uint8_t*>(bmp->dib);
    int32_t height = int32_t(bytes::getU32le(p + 8));
    info->width = int32_t(bytes::getU32le(p + 4));
    // The negation cannot overflow: bmp_dibSize limits the total size, which keeps the lowest
    // int32 value out.
    info->height = height < 0 ? -height : height;
    info->bits = bytes::getU16le(p + 14);
    info->rowBytes = int32_t((int64_t(info->bits) * info->width + 31) / 32 * 4);
    // The number of colours the depth allows, not the length of the table: an 8-bit image with 16
    // entries still reports 256.
    info->colours = info->bits <= 8 ? 1 << info->bits : 0;
    info->resolution = int32_t(bytes::getU32le(p + 24));
    info->flags = bmp->description.flags;
    return 0;
}

// Row 0 is the bottom row of the picture whichever way the DIB is stored. The whole padded row is
// copied, so the buffer needs rowBytes bytes; a shorter one, or a row out of range, gives
// BMP_E_NO_DIB.
int bmp_getRow(const BitmapHandle* bmp, int32_t row, uint8_t* buffer, size_t size) {
    BitmapInfo info;
    if (!bmp || !buffer) return BMP_E_NULL;
    if (bmp_getInfo(bmp, &info) != 0) return BMP_E_NO_DIB;
    if (row < 0 || row >= info.height || size < size_t(info.rowBytes)) return BMP_E_NO_DIB;
    const auto* p = static_cast<const uint8_t*>(bmp->dib);
    // Rows are stored bottom first unless the height is negative.
    const bool topDown = int32_t(bytes::getU32le(p + 8)) < 0;
    // In a top-down DIB of 10 rows, row 0 lies last in memory, at 10 - 1 - 0 = 9.
    const int32_t stored = topDown ? info.height - 1 - row : row;
    const size_t at = 40 + size_t(tableEntries(p)) * 4 + size_t(stored) * size_t(info.rowBytes);
    std::memcpy(buffer, p + at, size_t(info.rowBytes));
    return 0;
}

// Copies at most the given number of entries and leaves the rest of rgb untouched. An image
// without a table succeeds and writes nothing.
int bmp_getPalette(const BitmapHandle* bmp, uint8_t* rgb, int32_t entries) {
    BitmapInfo info;
    if (!bmp || !rgb) return BMP_E_NULL;
    if (bmp_getInfo(bmp, &info) != 0) return BMP_E_NO_DIB;
    const auto* p = static_cast<const uint8_t*>(bmp->dib);
    const uint8_t* table = p + 40;
    for (int32_t i = 0; i < std::min(entries, tableEntries(p)); ++i) {
        // Table entries are blue, green, red and a spare byte; the caller gets red, green, blue.
        rgb[3 * i] = table[4 * i + 2];
        rgb[3 * i + 1] = table[4 * i + 1];
        rgb[3 * i + 2] = table[4 * i];
    }
    return 0;
}

// The buffer is emptied first, so it is a valid string even if nobody answers. Its length is not
// passed on, so the caller must make it large enough for what the import modules write.
int bmp_getFilterText(char* buffer) {
    if (!buffer) return 0;
    buffer[0] = 0;
    return message_send(MSG_IMPORT_FILTER_TEXT, reinterpret_cast<intptr_t>(buffer), 0);
}

namespace {

// A decoded look into a DIB that it does not own; the pointers are valid only while that DIB
// lives. It lets the operations below address rows from the bottom without caring how they are
// stored.
struct DibView {
    uint8_t* header;
    int32_t width, height, bits, rowBytes, tableEntries;
    bool topDown;
    uint8_t* table() const { return header + kDibHeader; }
    uint8_t* rows() const { return table() + size_t(tableEntries) * 4; }
    // Row r counted from the bottom.
    uint8_t* row(int32_t r) const {
        return rows() + size_t(topDown ? height - 1 - r : r) * size_t(rowBytes);
    }
};

// Fills the view only when bmp_dibSize accepts the DIB. That check also bounds the values, so the
// row size fits an int32 and the height can be negated.
bool viewOf(const BitmapHandle* bmp, DibView* v) {
    if (!bmp || !bmp_dibSize(bmp->dib)) return false;
    auto* p = static_cast<uint8_t*>(bmp->dib);
    int32_t height = int32_t(bytes::getU32le(p + 8));
    v->header = p;
    v->width = int32_t(bytes::getU32le(p + 4));
    v->height = height < 0 ? -height : height;
    v->topDown = height < 0;
    v->bits = bytes::getU16le(p + 14);
    v->rowBytes = int32_t((int64_t(v->bits) * v->width + 31) / 32 * 4);
    uint32_t used = bytes::getU32le(p + 32);
    v->tableEntries = v->bits <= 8 ? (used ? int32_t(used) : 1 << v->bits) : 0;
    return true;
}

// A new image of the size and depth with a cleared colour table of the given entries.
BitmapHandle* newImage(const DibView& like, int32_t width, int32_t height, int32_t bits,
                       int32_t entries) {
    // Only the resolution is taken from the image in like. The result is bottom-up, as callers
    // pass a positive height, and calloc leaves pixels, row padding and the compression field at
    // 0.
    int64_t row = (int64_t(bits) * width + 31) / 32 * 4;
    int64_t total = int64_t(kDibHeader) + int64_t(entries) * 4 + row * height;
    if (total > kMostDibBytes) return nullptr;
    auto* bmp = new (std::nothrow) BitmapHandle{};
    if (!bmp) return nullptr;
    bmp->dib = std::calloc(1, size_t(total));
    if (!bmp->dib) {
        delete bmp;
        return nullptr;
    }
    auto* p = static_cast<uint8_t*>(bmp->dib);
    bytes::putU32le(p, uint32_t(kDibHeader));
    bytes::putU32le(p + 4, uint32_t(width));
    bytes::putU32le(p + 8, uint32_t(height));
    bytes::putU16le(p + 12, 1);
    bytes::putU16le(p + 14, uint16_t(bits));
    bytes::putU32le(p + 20, uint32_t(row * height));
    std::memcpy(p + 24, like.header + 24, 8);  // the resolution stays the source's
    bytes::putU32le(p + 32, uint32_t(entries));
    return bmp;
}

// The pixel at column x of a row as its bytes (1 to 4 bytes) or its index in the table.
uint32_t pixelAt(const uint8_t* row, int32_t x, int32_t bits) {
    // The leftmost pixel sits in the highest bits: at 1 bit, x = 10 is bit 5 of byte 1; at 4 bits,
    // an even x is the upper half of its byte.
    switch (bits) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        case 8:
            return row[x];
        default: {
            uint32_t v = 0;
            std::memcpy(&v, row + size_t(x) * size_t(bits / 8), size_t(bits / 8));
            return v;
        }
    }
}

void setPixel(uint8_t* row, int32_t x, int32_t bits, uint32_t v) {
    // The counterpart of pixelAt. Below 8 bits only the pixel's own bits are replaced, so its
    // neighbours in the byte keep their values.
    switch (bits) {
        case 1:
            row[x / 8] = uint8_t((row[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8)));
            break;
        case 4: {
            int shift = x % 2 ? 0 : 4;
            row[x / 2] = uint8_t((row[x / 2] & ~(0xF << shift)) | ((v & 0xF) << shift));
            break;
        }
        case 8:
            row[x] = uint8_t(v);
            break;
        default:
            std::memcpy(row + size_t(x) * size_t(bits / 8), &v, size_t(bits / 8));
            break;
    }
}

}  // namespace

void* bmp_getDibHandle(const BitmapHandle* bmp) {
    return bmp ? bmp->dib : nullptr;
}

namespace {

// The new image of an operation as its flags want it; the source freed with BMPOP_FREE.
BitmapHandle* finish(BitmapHandle* made, BitmapHandle* source, int32_t flags) {
    // The source is freed last and only here, so an operation that fails earlier leaves it with
    // the caller even when BMPOP_FREE is set.
    bmp_getInfo(made, &made->description);
    if (flags & BMPOP_LOCK) bmp_lock(made);
    if (flags & BMPOP_FREE) bmp_free(source);
    return made;
}

uint8_t greyOf(const uint8_t* bgr) {
    // The weights add up to 256, so white stays 255 and no result exceeds a byte: pure red gives
    // 77 * 255 >> 8 = 76.
    return uint8_t((77 * bgr[2] + 151 * bgr[1] + 28 * bgr[0]) >> 8);
}

}  // namespace

// A 24-bit image becomes an 8-bit one whose pixels index a grey ramp. An image with a table keeps
// its depth and its pixels, and only the table turns grey, so a 4-bit source stays at 4 bits.
// 32-bit images are refused.
BitmapHandle* bmp_toGrey8(BitmapHandle* bmp, int32_t flags, int32_t fade) {
    DibView v{};
    if (!viewOf(bmp, &v) || v.bits == 32) return nullptr;
    BitmapHandle* grey = nullptr;
    DibView g{};
    if (v.bits == 24) {
        grey = newImage(v, v.width, v.height, 8, 256);
        if (!grey) return nullptr;
        viewOf(grey, &g);
        // Replaces the resolution that newImage copied from the source; images with a table keep
        // theirs.
        bytes::putU32le(g.header + 24, kDefaultResolution);
        bytes::putU32le(g.header + 28, kDefaultResolution);
        for (int32_t i = 0; i < 256; ++i)
            std::memset(g.table() + size_t(i) * 4, i, 3);
        for (int32_t y = 0; y < v.height; ++y) {
            const uint8_t* in = v.row(y);
            uint8_t* out = g.row(y);
            for (int32_t x = 0; x < v.width; ++x)
                out[x] = greyOf(in + size_t(x) * 3);
        }
    } else {
        grey = new (std::nothrow) BitmapHandle{};
        if (!grey) return nullptr;
        grey->dib = bmp_copyGlobal(bmp->dib);
        if (!grey->dib) {
            delete grey;
            return nullptr;
        }
        viewOf(grey, &g);
        for (int32_t i = 0; i < g.tableEntries; ++i) {
            uint8_t* entry = g.table() + size_t(i) * 4;
            // greyOf has read all three colours before memset overwrites them, so the entry can be
            // changed in place.
            std::memset(entry, greyOf(entry), 3);
        }
    }
    // Fading touches only the table, which suits both branches because their pixels are indexes.
    // fade is a percentage from 0 to 100: 100 changes nothing, 0 gives white, and 50 turns 55 into
    // 255 - 200 * 50 / 100 = 155.
    if (flags & BMPOP_FADE)
        for (int32_t i = 0; i < g.tableEntries; ++i)
            for (int k = 0; k < 3; ++k) {
                uint8_t& value = g.table()[size_t(i) * 4 + size_t(k)];
                value = uint8_t(255 + (int32_t(value) - 255) * fade / 100);
            }
    return finish(grey, bmp, flags);
}

// Only an angle of exactly 90.0 is taken. failure always holds the reason for the step about to be
// tried, so a null turned image can report it whichever step stopped.
BitmapHandle* bmp_rotate90(BitmapHandle* bmp, int32_t flags, double angle, int* error) {
    int failure = BMP_E_NO_DIB;
    BitmapHandle* turned = nullptr;
    DibView v{};
    if (angle != 90.0)
        failure = BMP_E_ANGLE;
    else if (viewOf(bmp, &v)) {
        failure = BMP_E_NO_MEMORY;
        // The sides change places, while depth and table length stay, so pixel values can be
        // carried over as they are.
        turned = newImage(v, v.height, v.width, v.bits, v.tableEntries);
    }
    if (!turned) {
        if (error) *error = failure;
        return nullptr;
    }
    DibView t{};
    viewOf(turned, &t);
    std::memcpy(t.table(), v.table(), size_t(v.tableEntries) * 4);
    // Transposed: row r of the new image is column r of the source, both counted from the bottom.
    if (v.bits != 32)
        for (int32_t r = 0; r < t.height; ++r)
            for (int32_t c = 0; c < t.width; ++c)
                setPixel(t.row(r), c, v.bits, pixelAt(v.row(c), r, v.bits));
    if (error) *error = 0;
    return finish(turned, bmp, flags);
}

// Cuts a rectangle out of the picture as it is shown: left and top count from the upper left
// corner after mirroring. A rectangle that reaches outside is refused, not clipped;
// bmp_surfacePart clips beforehand.
void* bmp_visiblePart(const void* dib, int32_t left, int32_t top, int32_t width, int32_t height,
                      bool mirrorX, bool mirrorY) {
    DibView v{};
    // A temporary handle that only borrows the DIB so that viewOf can be used. The const_cast is
    // harmless to the caller's data, as the source is only read.
    BitmapHandle source{0, {}, const_cast<void*>(dib), nullptr};
    if (!viewOf(&source, &v) || left < 0 || top < 0 || width <= 0 || height <= 0 ||
        width > v.width - left || height > v.height - top)
        return nullptr;
    BitmapHandle* part = newImage(v, width, height, v.bits, v.tableEntries);
    if (!part) return nullptr;
    DibView p{};
    viewOf(part, &p);
    std::memcpy(p.table(), v.table(), size_t(v.tableEntries) * 4);
    for (int32_t b = 0; b < height; ++b) {
        // With mirrorY, row 10 from the top of a 100-row image is taken from row 100 - 1 - 10 =
        // 89. The next line turns the count from the top into the count from the bottom that row()
        // expects.
        const int32_t fromTop = mirrorY ? v.height - 1 - (top + b) : top + b;
        const uint8_t* in = v.row(v.height - 1 - fromTop);
        uint8_t* out = p.row(height - 1 - b);
        for (int32_t a = 0; a < width; ++a) {
            const int32_t x = mirrorX ? v.width - 1 - (left + a) : left + a;
            setPixel(out, a, v.bits, pixelAt(in, x, v.bits));
        }
    }
    // Only the handle is deleted; its DIB passes to the caller, who releases it with free.
    void* bytes = part->dib;
    delete part;
    return bytes;
}

namespace {

// The first shown pixel of n drawn over d0 to d1 on a surface from 0 to limit, and the end
// after the last shown one.
struct Span {
    int32_t first, end;
};
// Needs d1 > d0, since it divides by their distance. 100 pixels drawn from -50 to 150 on a surface
// of 100 give first = 50 * 100 / 200 = 25 and end = 100 - 100 * 50 / 200 = 75. Both divisions
// round outwards, so a partly visible pixel is kept. Drawn wholly outside, end does not exceed
// first.
Span visibleSpan(int32_t n, int32_t d0, int32_t d1, int32_t limit) {
    const int64_t extent = int64_t(d1) - d0;
    Span s{0, n};
    if (d0 < 0) s.first = int32_t(-int64_t(d0) * n / extent);
    if (d1 > limit) s.end = int32_t(n + int64_t(n) * (limit - d1) / extent);
    return s;
}

// Where the source position a of n lands between d0 and d1.
int32_t destAt(int32_t a, int32_t n, int32_t d0, int32_t d1) {
    // Position n gives exactly d1. In the example of visibleSpan, 25 lands on -50 + 200 * 25 / 100
    // = 0 and 75 on 100.
    return int32_t(d0 + (int64_t(d1) - d0) * a / n);
}

}  // namespace

// Returns just the pixels that show when the image is stretched to rect, and in dest the place
// where they belong. This keeps a strongly enlarged image from being copied whole. The DIB is the
// caller's to free; null also means that nothing is visible.
void* bmp_surfacePart(const BitmapHandle* bmp, const int32_t rect[4], int32_t width, int32_t height,
                      int32_t dest[4]) {
    DibView v{};
    if (!rect || !dest || !viewOf(bmp, &v)) return nullptr;
    // A rect with swapped sides asks for mirroring. The sides are then put in order, and dest
    // stays in that order because the mirroring is already done in the returned pixels.
    const bool mirrorX = rect[2] < rect[0], mirrorY = rect[3] < rect[1];
    const int32_t left = std::min(rect[0], rect[2]), right = std::max(rect[0], rect[2]);
    const int32_t top = std::min(rect[1], rect[3]), bottom = std::max(rect[1], rect[3]);
    if (left == right || top == bottom) return nullptr;
    const Span cols = visibleSpan(v.width, left, right, width);
    const Span rows = visibleSpan(v.height, top, bottom, height);
    if (cols.end <= cols.first || rows.end <= rows.first) return nullptr;
    // dest is computed back from whole source pixels, so it can reach slightly over the surface's
    // edge where a pixel is cut; the scale stays that of the full image.
    dest[0] = destAt(cols.first, v.width, left, right);
    dest[1] = destAt(rows.first, v.height, top, bottom);
    dest[2] = destAt(cols.end, v.width, left, right);
    dest[3] = destAt(rows.end, v.height, top, bottom);
    return bmp_visiblePart(bmp->dib, cols.first, rows.first, cols.end - cols.first,
                           rows.end - rows.first, mirrorX, mirrorY);
}

// Gives one value per pixel, top row first and without row padding, with blue in the lowest byte
// on a little-endian machine. A DIB that cannot be viewed gives an empty vector.
std::vector<uint32_t> bmp_rgbRows(const void* dib) {
    DibView v{};
    BitmapHandle view{0, {}, const_cast<void*>(dib), nullptr};
    if (!viewOf(&view, &v)) return {};
    std::vector<uint32_t> out(size_t(v.width) * size_t(v.height));
    for (int32_t y = 0; y < v.height; ++y) {
        const uint8_t* row = v.row(v.height - 1 - y);
        for (int32_t x = 0; x < v.width; ++x) {
            uint32_t px = pixelAt(row, x, v.bits);
            if (v.bits <= 8) {
                // An index beyond a short table takes the last entry: index 200 with 16 entries
                // reads entry 15.
                const uint8_t* e =
                    v.table() + 4 * size_t(std::min<int64_t>(px, v.tableEntries - 1));
                px = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
            }
            // The mask drops the fourth byte of 32-bit pixels.
            out[size_t(y) * size_t(v.width) + size_t(x)] = px & 0xFFFFFF;
        }
    }
    return out;
}

// With count 0 a fixed palette of 256 colours is made and dib is not looked at. Otherwise the
// first count entries of the DIB are taken, and asking for more than it has fails.
bool bmp_createDibPalette(const void* dib, int32_t count, DibPalette* out) {
    if (!out || count < 0 || count > 256) return false;
    std::memset(out, 0, sizeof *out);
    out->version = 0x300;
    if (count == 0) {
        out->count = 256;
        for (int i = 0; i < 256; ++i) {
            // Red changes fastest, then green, then blue: entry 75 is red 32 * 3 = 96, green 32 *
            // 1 = 32, blue 64 * 1 = 64.
            out->entries[i][0] = uint8_t(32 * (i % 8));
            out->entries[i][1] = uint8_t(32 * ((i / 8) % 8));
            out->entries[i][2] = uint8_t(64 * (i / 64));
        }
        return true;
    }
    // This also covers a null DIB, whose palette count is 0, before the table is read.
    if (count > bmp_paletteCount(dib)) return false;
    const uint8_t* table = static_cast<const uint8_t*>(dib) + kDibHeader;
    out->count = uint16_t(count);
    for (int32_t i = 0; i < count; ++i) {
        out->entries[i][0] = table[4 * i + 2];
        out->entries[i][1] = table[4 * i + 1];
        out->entries[i][2] = table[4 * i];
    }
    return true;
}

// Gives the bottom row at which the next band goes. For 100 rows in bands of 40, 40 and 20,
// top-down bands start at 60, 20 and 0, the others at 0, 40 and 80. done advances only when the
// band fits, so a refused band leaves the state unchanged.
int bmp_placeBand(BitmapBands* bands, int32_t flags, int32_t rows, int32_t* bottomRow) {
    if (!bands || !bottomRow) return BMP_E_NULL;
    if (rows <= 0 || bands->done < 0 || rows > bands->height - bands->done) return BMP_E_BAND;
    *bottomRow = flags & BMPREQ_TOP_DOWN ? bands->height - bands->done - rows : bands->done;
    bands->done += rows;
    return 0;
}

// Puts an image together from the bands that repeated loads deliver, until one comes back with
// BMPREQ_LAST. A preview is one plain load. Any band that fails or does not match drops the whole
// image.
BitmapHandle* bmp_loadWhole(const FileSpec* file, int32_t* flags) {
    if (!file || !flags) return nullptr;
    BitmapInfo info;
    if (bmp_probeFile(file, &info, flags) != 0 || info.pluginId == 0) return nullptr;
    const int32_t asked = *flags;
    if (asked & BMPREQ_PREVIEW) return bmp_load(file, &info, flags);
    BitmapBands bands{info.height, 0};
    // Each load gets info and may change it, so the size, depth, path and id of the probe are kept
    // apart to check the bands against.
    const BitmapInfo probed = info;
    BitmapHandle* whole = nullptr;
    DibView w{};
    int32_t got = 0;
    do {
        // Set anew for each band, because bmp_load overwrites it with the flags the module
        // returned.
        got = asked;
        BitmapHandle* band = bmp_load(file, &info, &got);
        DibView b{};
        int32_t bottom = 0;
        // Equal width and depth mean equal row sizes, which the row copy below relies on. The loop
        // also ends without BMPREQ_LAST: every band has at least one row, and bmp_placeBand
        // refuses the first one that no longer fits.
        bool placed = band && viewOf(band, &b) && b.width == probed.width &&
                      b.bits == probed.bits && bmp_placeBand(&bands, got, b.height, &bottom) == 0;
        if (placed && !whole) {
            // The first band supplies the colour table and the resolution; the tables of later
            // bands are not used.
            whole = newImage(b, probed.width, probed.height, b.bits, b.tableEntries);
            placed = whole && viewOf(whole, &w);
            if (placed) std::memcpy(w.table(), b.table(), size_t(b.tableEntries) * 4);
        }
        if (placed)
            for (int32_t i = 0; i < b.height; ++i)
                std::memcpy(w.row(bottom + i), b.row(i), size_t(b.rowBytes));
        if (band) bmp_free(band);
        if (!placed) {
            if (whole) bmp_free(whole);
            *flags = got;
            return nullptr;
        }
    } while (!(got & BMPREQ_LAST));
    *flags = got;
    // The last band may come before all rows have arrived; such an incomplete image is not
    // returned.
    if (bands.done != bands.height) {
        bmp_free(whole);
        return nullptr;
    }
    bmp_getInfo(whole, &whole->description);
    // bmp_getInfo has cleared the description, so flags, id and path are put back after it.
    whole->description.flags = info.flags;
    whole->description.pluginId = probed.pluginId;
    std::memcpy(whole->description.path, probed.path, sizeof probed.path);
    if (asked & BMPREQ_LOCKED) bmp_lock(whole);
    return whole;
}

namespace {

constexpr size_t kMonoHead = 14 + kDibHeader + 8;  // file header, info header, two entries
// Sides beyond this are no preview of the program.
constexpr int32_t kMostPreviewSide = 32767;

int32_t monoRowBytes(int32_t width) {
    // 32 pixels need 4 bytes, 33 pixels (33 + 31) / 32 * 4 = 8.
    return (width + 31) / 32 * 4;
}

}  // namespace

// Makes a complete 1-bit BMP file from one byte per pixel, where any value but 0 is white. The
// rows go out in the order given, although the height is positive; bmp_readMonoPreview turns them
// round when it reads them.
std::vector<uint8_t> bmp_monoPreviewBmp(const uint8_t* white, int32_t width, int32_t height) {
    if (!white || width <= 0 || height <= 0 || width > kMostPreviewSide ||
        height > kMostPreviewSide)
        return {};
    const size_t row = size_t(monoRowBytes(width));
    std::vector<uint8_t> out(kMonoHead + row * size_t(height), 0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    bytes::putU32le(p + 2, uint32_t(out.size()));
    bytes::putU32le(p + 10, uint32_t(kMonoHead));
    bytes::putU32le(p + 14, uint32_t(kDibHeader));
    bytes::putU32le(p + 18, uint32_t(width));
    bytes::putU32le(p + 22, uint32_t(height));
    bytes::putU16le(p + 26, 1);
    bytes::putU16le(p + 28, 1);
    bytes::putU32le(p + 34, uint32_t(row * size_t(height)));
    // Offsets here count from the file's start, 14 more than in the DIB: 46 is the colour count at
    // 32.
    bytes::putU32le(p + 46, 2);
    bytes::putU32le(p + 50, 2);
    std::memset(p + 58, 0xFF, 3);  // black, then white
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (white[size_t(y) * size_t(width) + size_t(x)])
                p[kMonoHead + size_t(y) * row + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return out;
}

// Finds where the preview begins in the data: at 0 for a plain one, otherwise at a place that
// depends on the file's version. Returns -1 for another version or for a start outside the data.
int64_t bmp_logoPreviewStart(const uint8_t* data, size_t size, bool logo) {
    if (!data) return -1;
    if (!logo) return 0;
    if (size < CFILE_HEADER_SIZE) return -1;
    const int16_t version = int16_t(bytes::getU16le(data + 4));
    int64_t start = -1;
    if (version == CFILE_VERSION_COMPACT)
        start = int32_t(bytes::getU32le(data + 32));
    else if (version == CFILE_VERSION_768)
        start = CFILE_LEGACY768_DATA +
                int64_t(CFILE_LEGACY_POINT_SIZE) * int32_t(bytes::getU32le(data + 6));
    return start >= 0 && uint64_t(start) < size ? start : -1;
}

// Returns a bottom-up DIB for the caller to free. Only 1-bit, uncompressed images with a positive
// height are taken, since the rows are always turned round below.
void* bmp_readMonoPreview(const uint8_t* data, size_t size) {
    if (!data || size < kMonoHead || data[0] != 'B' || data[1] != 'M') return nullptr;
    const uint8_t* info = data + 14;
    const int32_t width = int32_t(bytes::getU32le(info + 4));
    const int32_t height = int32_t(bytes::getU32le(info + 8));
    if (bytes::getU32le(info) != kDibHeader || bytes::getU16le(info + 12) != 1 ||
        bytes::getU16le(info + 14) != 1 || bytes::getU32le(info + 16) != 0 || width <= 0 ||
        height <= 0 || width > kMostPreviewSide || height > kMostPreviewSide)
        return nullptr;
    // The rows must lie whole inside the image the file header gives, and that inside the bytes.
    const uint64_t fileSize = bytes::getU32le(data + 2);
    // Kept in 64 bits so that the offset plus all rows cannot wrap; the side limit keeps the
    // product small.
    const uint64_t offset = bytes::getU32le(data + 10);
    const uint64_t row = uint64_t(monoRowBytes(width));
    if (fileSize > size || offset < kMonoHead || offset + row * uint64_t(height) > fileSize)
        return nullptr;
    const size_t table = kDibHeader + 8;
    auto* dib = static_cast<uint8_t*>(std::malloc(table + row * size_t(height)));
    if (!dib) return nullptr;
    std::memcpy(dib, info, table);
    // Exactly two entries were copied, so the count is set to match whatever the file said;
    // bmp_dibSize and the row addresses depend on it.
    bytes::putU32le(dib + 32, 2);
    for (int32_t y = 0; y < height; ++y)  // the file's top row becomes the DIB's last
        std::memcpy(dib + table + size_t(height - 1 - y) * row, data + offset + size_t(y) * row,
                    row);
    return dib;
}
