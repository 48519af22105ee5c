/*
 * Converts an FDS font, which holds a kerning matrix, then a table of glyph entries and the
 * outline points, into the bytes of the program's own font file. conv_fdsFontConvert loads the
 * source, has conv_fdsFontBuild assemble the result in memory and writes it to the job's
 * descriptor. The build makes three passes over the output slots: metrics, kerning, outlines. They
 * share one record table and depend on their order, as the kerning pass corrects advances set by
 * the first pass and the outline pass uses its point counts. slotEntry links slots to source
 * entries throughout.
 */
#include "fontconv/fds_font.h"

#include <algorithm>
#include <memory>
#include <new>

#include "codecs/fnt_codec.h"
#include "fontconv/conv_queue.h"
#include "fontconv/outline_cleanup.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"

namespace {

constexpr size_t kSourceMax = 16u << 20;  // far beyond 100 characters of 16-bit points

// The decoded form of an entry, not an image of its bytes: in the file the 32-bit offsets start at
// byte 18, where a struct would be padded, so readEntry fetches each field separately.
struct FdsEntry {
    int16_t value, count, left, width, right, xMin, xMax, yMin, yMax;
    int32_t pointOffset, headerOffset;
};

FdsEntry readEntry(const uint8_t* p) {
    auto s16 = [&](size_t at) { return int16_t(bytes::getU16le(p + at)); };
    return FdsEntry{s16(0),
                    s16(2),
                    s16(4),
                    s16(6),
                    s16(8),
                    s16(10),
                    s16(12),
                    s16(14),
                    s16(16),
                    int32_t(bytes::getU32le(p + 18)),
                    int32_t(bytes::getU32le(p + 22))};
}

// Saturates instead of wrapping: a converted value of 40000 is stored as 32767.
int16_t units16(int32_t v) {
    return int16_t(std::clamp(conv_fdsUnits(v), -32768, 32767));
}

// Slots 0 to 58 and 62 to 90 take the entries of their number, the rest as listed.
int slotEntry(int slot) {
    switch (slot) {
        case 3:
            return 64;
        case 95:
            return 95;
        case 97:
            return 93;
        case 100:
            return 91;
        case 110:
            return 59;
        case 116:
            return 92;
        case 121:
            return 60;
        case 122:
            return 61;
        case 143:
            return 94;
        default:
            break;
    }
    if ((slot >= 0 && slot <= 58) || (slot >= 62 && slot <= 90)) return slot;
    return -1;
}

int convertFds(ConvJob* job) {
    std::vector<uint8_t> data;
    if (int rc = conv_readSource(job->sourcePath, kSourceMax, &data)) return rc;
    // Only the kerning matrix and the entry table are required here; conv_fdsFontBuild checks the
    // points glyph by glyph.
    if (data.size() < FDS_KERNING_SIZE + FDS_ENTRIES * FDS_ENTRY_SIZE) return CONV_ERR_FAILED;
    conv_reportProgress(job, 5);
    const std::vector<uint8_t> file = conv_fdsFontBuild(data.data(), data.size(), job);
    if (!fd_writeAll(job->destinationFd, file.data(), file.size())) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 100);
    return CONV_OK;
}

}  // namespace

int conv_fdsSlotEntry(int slot) {
    return slotEntry(slot);
}

// Shorter data is tolerated: entries beyond its end stay zero and pairs beyond it count as 0. job
// serves only for progress and may be null.
std::vector<uint8_t> conv_fdsFontBuild(const uint8_t* data, size_t size, ConvJob* job) {
    FdsEntry entries[FDS_ENTRIES] = {};
    for (int e = 0; e < FDS_ENTRIES; ++e) {
        const size_t at = FDS_KERNING_SIZE + size_t(e) * FDS_ENTRY_SIZE;
        if (at + FDS_ENTRY_SIZE <= size) entries[e] = readEntry(data + at);
    }
    // The matrix holds one row of 16-bit values for each first glyph, indexed by entry numbers and
    // not by slots.
    auto kern = [&](int first, int second) {
        const size_t at = (size_t(first) * FDS_ENTRIES + size_t(second)) * 2;
        return at + 2 <= size ? int16_t(bytes::getU16le(data + at)) : int16_t(0);
    };

    FntCharTable records{};
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        FntCharRecord& r = records[size_t(slot)];
        r = FntCharRecord{};
        r.scale = 1.0f;
        const int e = slotEntry(slot);
        // Offsets count from the end of the kerning matrix, so 0 would point at the entry table
        // itself and is taken as "no glyph". Such a slot keeps an empty record, except that slot 0
        // still gets the blank's width.
        if (e < 0 || entries[e].pointOffset == 0) {
            if (slot == 0) r.advance = units16(FDS_BLANK_WIDTH);
            continue;
        }
        const FdsEntry& en = entries[e];
        r.pointCount = std::max<int16_t>(en.count, 0);
        r.leftSpacing = units16(en.left);
        r.rightSpacing = units16(en.right);
        r.advance = units16(en.width);
        r.xMin = units16(en.xMin);
        r.yMin = units16(en.yMin);
        r.xMax = units16(en.xMax);
        r.yMax = units16(en.yMax);
    }
    conv_reportProgress(job, 10);

    auto table = std::make_unique<FntKerningTable>();
    for (int i = 0; i < FNT_SLOT_COUNT; ++i) {
        int8_t* row = table->pairs[i];
        std::fill(row, row + FNT_SLOT_COUNT, int8_t(0));
        const int ei = slotEntry(i);
        if (ei >= 0) {
            int values[FNT_SLOT_COUNT] = {};
            bool present[FNT_SLOT_COUNT] = {};
            int lo = 0, hi = 0;
            for (int j = 0; j < FNT_SLOT_COUNT; ++j) {
                const int ej = slotEntry(j);
                if (ej < 0) continue;
                values[j] = conv_kerningByte(conv_fdsUnits(kern(ei, ej)));
                present[j] = true;
                lo = std::min(lo, values[j]);
                hi = std::max(hi, values[j]);
            }
            // The row is moved as a whole by shift, and the advance gives back 40 units per step.
            // With shift 3, an advance of 1000 becomes 880 and a pair value of -5 becomes -2.
            const int shift = conv_kerningShift(lo, hi);
            if (shift) {
                FntCharRecord& r = records[size_t(i)];
                r.advance = int16_t(std::clamp(r.advance - shift * 40, -32768, 32767));
            }
            // Pairs without a source entry stay 0 and are not shifted, which is why present is
            // kept apart from a value of 0.
            for (int j = 0; j < FNT_SLOT_COUNT; ++j)
                if (present[j]) row[j] = int8_t(std::clamp(values[j] + shift, -128, 127));
        }
        // This pass reports 10 to 24 and the outline pass 25 to 99; convertFds reports 100 once
        // the file is written.
        conv_reportProgress(job, 10 + i * 15 / FNT_SLOT_COUNT);
    }

    std::vector<FntPoint> points;
    OutlineSet set;
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        FntCharRecord& r = records[size_t(slot)];
        if (r.pointCount <= 0) continue;
        // A point count above 0 was only set where slotEntry gave an entry, so the index cannot be
        // -1 here.
        const FdsEntry& en = entries[slotEntry(slot)];
        // Computed in 64 bits, so a large offset cannot overflow before the bounds check. A point
        // takes 6 bytes (code, x, y), so 10 points need 60.
        const int64_t start = int64_t(FDS_KERNING_SIZE) + en.pointOffset;
        const int64_t n = r.pointCount;
        if (start < 0 || start + n * 6 > int64_t(size)) {
            r.pointCount = 0;  // the points lie outside the file: no outline
            continue;
        }
        // The set is reused for each glyph; without this the previous outline would run into the
        // next.
        set.clear();
        for (int64_t k = 0; k < n; ++k) {
            const uint8_t* p = data + start + k * 6;
            const int16_t code = int16_t(bytes::getU16le(p));
            const int32_t x = conv_fdsUnits(int16_t(bytes::getU16le(p + 2)));
            const int32_t y = conv_fdsUnits(int16_t(bytes::getU16le(p + 4)));
            // The first point starts a contour whatever its code says; after that only code 12
            // does.
            const int32_t state = k == 0 || code == 12 ? OUTL_START
                                  : code == 13         ? OUTL_CORNER
                                  : code == 14         ? OUTL_SPLINE
                                                       : OUTL_JOINT;
            conv_outlineAddPoint(&set, state, x, y);
        }
        conv_cleanFontOutline(&set);
        conv_writeGlyph(&set, &r, &points);
        conv_reportProgress(job, 25 + slot * 75 / FNT_SLOT_COUNT);
    }
    return conv_fontFileBytes(conv_foreignFontHeader(), records, *table, points);
}

// Judges by value ranges over the whole entry table, not by a signature. An entry with value 0
// passes whatever its other fields hold, and a file too short for the table is refused.
int16_t conv_fdsFontDetect(const char* path) {
    uint8_t buf[FDS_ENTRIES * FDS_ENTRY_SIZE];
    if (conv_readAt(path, long(FDS_KERNING_SIZE), buf, sizeof buf) != sizeof buf) return 0;
    for (int e = 0; e < FDS_ENTRIES; ++e) {
        const FdsEntry en = readEntry(buf + size_t(e) * FDS_ENTRY_SIZE);
        if (en.value < 0 || en.value > 1000) return 0;
        if (en.value > 0 && (en.count < 0 || en.pointOffset < 0 || en.headerOffset < 0)) return 0;
    }
    return 1;
}

int conv_fdsFontConvert(ConvJob* job) {
    conv_reportProgress(job, 0);
    // The buffers report lack of memory by throwing. Caught here, it becomes a result code, and
    // conv_convertFile still gets to delete the job's temp files.
    try {
        return convertFds(job);
    } catch (const std::bad_alloc&) {
        return CONV_ERR_MEMORY;
    }
}
