/*
 * Turns fonts and logos stored high byte first into the system's own files, and tests whether a
 * file is such a source. The header is copied and turned first, then decoded with the system's own
 * codecs; records and points are read straight from the source bytes. A font is built whole in
 * memory and written in one go, while a logo goes to the destination step by step: header, points,
 * loop table, then some header bytes of the source. The two convert functions load the source, run
 * the matching build and turn a failed allocation into an error code.
 */
#include "fontconv/swapped.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "codecs/contour_codec.h"
#include "codecs/fnt_codec.h"
#include "core/contour_file.h"
#include "core/file_io.h"
#include "fontconv/conv_queue.h"
#include "fontconv/outline_cleanup.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"

namespace {

constexpr size_t kFontMax = 16u << 20;  // 16-bit first points address far less
constexpr size_t kLogoMax = 64u << 20;

// The widths by which a logo header's numbers are turned; bytes 60 to 127 have no byte order.
constexpr std::pair<size_t, size_t> kLogoFields[] = {
    {0, 4},  {4, 2},  {6, 2},  {8, 4},  {12, 4}, {16, 2}, {18, 4}, {22, 2}, {24, 4},
    {28, 2}, {32, 4}, {36, 4}, {40, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 4},
};
// Header bytes the system's own writer leaves 0 and the converted logo takes from its source.
constexpr std::pair<size_t, size_t> kLogoKept[] = {{6, 2}, {22, 6}, {60, 68}};

int16_t be16(const uint8_t* p) {
    return int16_t(bytes::getU16be(p));
}

// Copies the bits into the float instead of casting the pointer, so p needs no alignment; the
// callers read at offsets such as 10 and 2.
float beFloat(const uint8_t* p) {
    const uint32_t u = bytes::getU32be(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The font header turned into the system's byte order.
void turnFontHeader(uint8_t* h) {
    // The magic is turned along with the numbers, so fontMagic expects a header that has been
    // through here. Bytes from 24 on stay as they are.
    for (size_t at : {0, 8, 12, 16, 20})
        conv_swap32(h + at);
    conv_swap16(h + 4);
    conv_swap16(h + 6);
}

bool fontMagic(const uint8_t* h) {
    return std::memcmp(h, FNT_MAGIC, 4) == 0 || std::memcmp(h, FNT_MAGIC_TYPE1, 4) == 0;
}

int convertFont(ConvJob* job) {
    std::vector<uint8_t> data;
    if (int rc = conv_readSource(job->sourcePath, kFontMax, &data)) return rc;
    conv_reportProgress(job, 5);
    const std::vector<uint8_t> file = conv_swappedFontBuild(data.data(), data.size(), job);
    // An empty result means the source was refused; the destination has not been touched by then.
    if (file.empty()) return CONV_ERR_FAILED;
    if (!fd_writeAll(job->destinationFd, file.data(), file.size())) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 100);
    return CONV_OK;
}

}  // namespace

// Works in place and byte by byte; a second call restores the old value.
void conv_swap32(uint8_t* p) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

void conv_swap16(uint8_t* p) {
    std::swap(p[0], p[1]);
}

std::vector<uint8_t> conv_swappedFontBuild(const uint8_t* data, size_t size, ConvJob* job) {
    if (!data || size < FNT_HEADER_SIZE) return {};
    uint8_t head[FNT_HEADER_SIZE];
    std::memcpy(head, data, sizeof head);
    turnFontHeader(head);
    const FntHeader h = fnt_decodeHeader(head);
    // Held in 64 bits so that adding the table sizes is not done in the width of the header's
    // fields.
    const uint64_t records = h.charTableOffset, kerningAt = h.kerningOffset;
    if (records + FNT_SLOT_COUNT * SWAPPED_RECORD_SIZE > size ||
        kerningAt + FNT_KERNING_SIZE > size)
        return {};

    FntCharTable table{};
    // Kept unsigned beside the table, because the record's own fields are signed 16-bit and a
    // source value above 32767 would turn negative there.
    uint16_t first[FNT_SLOT_COUNT] = {};
    uint16_t count[FNT_SLOT_COUNT] = {};
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        const uint8_t* p = data + records + size_t(slot) * SWAPPED_RECORD_SIZE;
        FntCharRecord& r = table[size_t(slot)];
        r = FntCharRecord{};
        r.slot = p[0];
        r.leftSpacing = be16(p + 2);
        r.rightSpacing = be16(p + 4);
        r.advance = be16(p + 6);
        first[slot] = bytes::getU16be(p + 8);
        r.scale = beFloat(p + 10);
        r.xMin = be16(p + 14);
        r.yMin = be16(p + 16);
        r.xMax = be16(p + 18);
        r.yMax = be16(p + 20);
        count[slot] = bytes::getU16be(p + 22);
        bytes::putU16le(r.reserved, bytes::getU16be(p + 24));
    }
    conv_reportProgress(job, 15);
    auto kerning = std::make_unique<FntKerningTable>();
    // Copied as it stands, with no bytes turned.
    std::memcpy(kerning.get(), data + kerningAt, FNT_KERNING_SIZE);
    conv_reportProgress(job, 40);

    // The points in slot order, each glyph's first point where its points land.
    std::vector<FntPoint> points;
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        FntCharRecord& r = table[size_t(slot)];
        const uint64_t n = count[slot];
        // Source first points count from 1, so 3 lies two points behind h.pointOffset. A first
        // point of 0 wraps around here, but the test below refuses it before the result is used.
        const uint64_t at = uint64_t(h.pointOffset) + (uint64_t(first[slot]) - 1) * FNT_POINT_SIZE;
        // A glyph is taken whole or not at all: one that runs past the source's end or over the
        // point limit keeps its record but gets no points. Slots that share source points each get
        // their own copy.
        const bool fits = n == 0 || (first[slot] > 0 && at + n * FNT_POINT_SIZE <= size &&
                                     points.size() + n <= size_t(FNT_MAX_POINTS));
        // Set for empty glyphs too: glyphs of 10, 0 and 4 points get first points 1, 11 and 11.
        r.firstPoint = int16_t(uint16_t(points.size() + 1));
        r.pointCount = fits ? int16_t(n) : int16_t(0);
        for (uint64_t k = 0; fits && k < n; ++k) {
            const uint8_t* p = data + at + k * FNT_POINT_SIZE;
            points.push_back(FntPoint{be16(p), be16(p + 2), be16(p + 4)});
        }
        // Ends at 98 at most; 100 is reported once the file is written.
        conv_reportProgress(job, 40 + slot * 59 / FNT_SLOT_COUNT);
    }
    std::vector<uint8_t> file = conv_fontFileBytes(h, table, *kerning, points);
    // Magic, version, slot count and texts as the source has them.
    std::memcpy(file.data(), head, 8);
    // Bytes 8 to 23 stay as conv_fontFileBytes made them, since offsets must fit the new layout
    // and not the source's.
    std::memcpy(file.data() + 24, head + 24, FNT_HEADER_SIZE - 24);
    return file;
}

int conv_swappedLogoBuild(const uint8_t* data, size_t size, int destFd, ConvJob* job) {
    if (!data || size < CFILE_HEADER_SIZE) return CONV_ERR_FAILED;
    uint8_t head[CFILE_HEADER_SIZE];
    std::memcpy(head, data, sizeof head);
    for (const auto& [at, width] : kLogoFields)
        width == 4 ? conv_swap32(head + at) : conv_swap16(head + at);
    ContourFileHeader h = cfile_decodeHeader(head);
    const int32_t n = h.pointCount;
    if (n < 0 || h.pointOffset < 0 ||
        !fio_fits(h.pointOffset, n, int64_t(CFILE_COMPACT_POINT_SIZE), int64_t(size)))
        return CONV_ERR_FAILED;
    // Taken before h.pointOffset is set to the new file's place below.
    const uint8_t* points = data + h.pointOffset;
    // What is written is a compact file whatever the source claims; the source's preview is not
    // taken over: the new file gets its own.
    std::memcpy(h.magic, "ssZZ", 4);
    h.version = CFILE_VERSION_COMPACT;
    h.previewSize = h.previewOffset = 0;
    h.pointOffset = int32_t(CFILE_HEADER_SIZE);
    uint8_t raw[CFILE_HEADER_SIZE];
    cfile_encodeHeader(h, raw);
    if (!fio_writeAt(destFd, 0, raw, sizeof raw)) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 10);

    FioWriter out(destFd, int64_t(CFILE_HEADER_SIZE));
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = points + size_t(i) * CFILE_COMPACT_POINT_SIZE;
        uint8_t* dst = out.reserve(CFILE_COMPACT_POINT_SIZE);
        if (!dst) return CONV_ERR_DESTINATION;
        cfile_encodeCompactPoint(CompactPoint{be16(p), beFloat(p + 2), beFloat(p + 6)}, dst);
        // An empty logo does not enter the loop, so n is not 0 here. The product is made in 64
        // bits because i * 59 outgrows 32 bits beyond some 36 million points.
        if (i % 50 == 0) conv_reportProgress(job, 10 + int(int64_t(i) * 59 / n));
    }
    // The points must have left the buffer before contour_writeLoopTable works on the same file.
    if (!out.flush()) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 70);
    const int rc = contour_writeLoopTable(destFd, &h, 0);
    if (rc == CFILE_E_LIMIT) return CONV_ERR_FAILED;
    if (rc != 0) return CONV_ERR_DESTINATION;
    // Written straight over the finished header. The bytes come from the turned copy, so the
    // numbers among them already have the system's order.
    for (const auto& [at, width] : kLogoKept)
        if (!fio_writeAt(destFd, int64_t(at), head + at, width)) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 90);
    return CONV_OK;
}

int16_t conv_swappedFontDetect(const char* path) {
    uint8_t head[FNT_HEADER_SIZE];
    if (conv_readAt(path, 0, head, sizeof head) != sizeof head) return 0;
    turnFontHeader(head);
    const FntHeader h = fnt_decodeHeader(head);
    if (!fontMagic(head) && !(h.version == FNT_VERSION && h.slotCount == FNT_SLOT_COUNT)) return 0;
    // As a signed number, an offset of 2^31 or more is refused as well.
    if (int32_t(h.pointOffset) <= 0) return 0;
    // The first points' codes: their high bytes are small.
    uint8_t first[5 * FNT_POINT_SIZE];
    // Fewer than five points will do, but a point cut off by the file's end is not counted.
    const size_t got = conv_readAt(path, long(h.pointOffset), first, sizeof first) / FNT_POINT_SIZE;
    if (got == 0) return 0;
    // The high byte comes first in a turned file, so 11 passes and 12 does not. Bytes from 128 up
    // count as negative and pass, which lets negative codes through.
    for (size_t k = 0; k < got; ++k)
        if (int8_t(first[k * FNT_POINT_SIZE]) > 11) return 0;
    return 1;
}

int16_t conv_swappedLogoDetect(const char* path) {
    uint8_t head[CFILE_HEADER_SIZE];
    if (conv_readAt(path, 0, head, sizeof head) != sizeof head) return 0;
    // Only the first four bytes are turned, so the source must start with "ZZss"; the number
    // behind them is read high byte first instead.
    conv_swap32(head);
    return std::memcmp(head, "ssZZ", 4) == 0 && bytes::getU16be(head + 4) == 1024 ? 1 : 0;
}

int conv_swappedFontConvert(ConvJob* job) {
    conv_reportProgress(job, 0);
    try {
        return convertFont(job);
    } catch (const std::bad_alloc&) {
        return CONV_ERR_MEMORY;
    }
}

int conv_swappedLogoConvert(ConvJob* job) {
    try {
        std::vector<uint8_t> data;
        if (int rc = conv_readSource(job->sourcePath, kLogoMax, &data)) return rc;
        return conv_swappedLogoBuild(data.data(), data.size(), job->destinationFd, job);
    } catch (const std::bad_alloc&) {
        return CONV_ERR_MEMORY;
    }
}
