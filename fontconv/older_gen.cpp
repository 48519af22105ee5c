/*
 * Converts the older fonts and logos from bytes held in memory. For a font, conv_v2FontBuild reads
 * the metrics and each glyph's place from the index, copies the kerning rows, then gathers the
 * glyphs one by one through glyphPoints and conv_v2MergePoints into one point list. For a logo,
 * conv_v2LogoBuild scales the points, expands arcs in place and writes header, points and loop
 * table in that order. The detect functions look at names and a few leading bytes, and the convert
 * functions turn a failed allocation into a result code.
 */
#include "fontconv/older_gen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "codecs/contour_codec.h"
#include "codecs/fnt_codec.h"
#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/geometry.h"
#include "fontconv/conv_queue.h"
#include "fontconv/outline_cleanup.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"

namespace {

constexpr size_t kSetFileMax = 16u << 20;  // 16-bit indexes address far less
constexpr size_t kLogoMax = 64u << 20;
// A run of arc points becomes at most this many circle points.
constexpr int32_t kArcRunPoints = 25;

// Two's complement: the bytes FF FF read as -1. Reading by bytes matters, since coordinates stand
// at odd offsets behind the code byte.
int16_t s16(const uint8_t* p) {
    return int16_t(bytes::getU16le(p));
}

// Whole font units toward zero, within 16 bits.
int16_t fontUnit(float v) {
    // Must come before the clamp, which would let a NaN through to a cast with no defined result.
    if (!std::isfinite(v)) return 0;
    // The clamp precedes the cast for the same reason: 40000 becomes 32767, and -3.7 becomes -3.
    return int16_t(std::clamp(std::trunc(double(v)), -32768.0, 32767.0));
}

// The stored codes: 7 arcs, 1 to 5 as they are, every other value a line point.
int16_t pointCode(uint8_t code) {
    return code == PT_ARC || (code >= 1 && code <= 5) ? int16_t(code) : int16_t(PT_LINE);
}

// One glyph's points as written into the font, or none when the glyph is damaged or too large.
std::vector<FntPoint> glyphPoints(const uint8_t* dat, size_t datSize, uint16_t first,
                                  uint16_t count) {
    std::vector<FntPoint> out;
    // Point numbers start at 1, so a first point of 0 names no place in the file.
    if (count == 0 || first == 0 || count > V2_GLYPH_POINTS) return out;
    // First point 11 starts at byte 50. Both values have 16 bits, so the sums cannot overflow.
    const size_t start = (size_t(first) - 1) * V2_POINT_SIZE;
    if (start + size_t(count) * V2_POINT_SIZE > datSize) return out;
    std::vector<CompactPoint> buf(count);
    size_t runs = 0;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* p = dat + start + k * V2_POINT_SIZE;
        buf[k] = CompactPoint{k == 0 ? int16_t(PT_START) : pointCode(p[0]), float(s16(p + 1)),
                              float(s16(p + 3))};
        // Counts the places where an arc run begins: start, line, arc, arc, line, arc has two.
        // Point 0 is a start, so the test stops before it would read buf[-1].
        runs += buf[k].code == PT_ARC && buf[k - 1].code != PT_ARC;
    }
    int32_t n = count;
    if (runs) {
        // Room for every run expanded in full (the expansion stops 50 short of its room):
        // whether the glyph then still fits is judged after.
        buf.resize(count + runs * kArcRunPoints + 51);
        // The buffer was enlarged first because the runs are expanded in place. A glyph of 7
        // points with 2 runs has room for 7 + 50 + 51 = 108.
        n = geo_expandArcRuns(buf.data(), n, int32_t(buf.size()));
    }
    if (n > V2_GLYPH_POINTS) return out;
    return conv_v2MergePoints(buf.data(), n);
}

int convertFont(ConvJob* job) {
    const std::string dir = path_dirName(job->sourcePath), base = path_baseName(job->sourcePath);
    const std::string inxPath = conv_findSibling(dir, base, ".INX");
    const std::string datPath = conv_findSibling(dir, base, ".DAT");
    const std::string sptPath = conv_findSibling(dir, base, ".SPT");
    // The index and the point file are required; the kerning file is optional.
    if (inxPath.empty() || datPath.empty()) return CONV_ERR_SOURCE;
    std::vector<uint8_t> inx, dat, spt;
    if (int rc = conv_readSource(inxPath, kSetFileMax, &inx)) return rc;
    // Tested before the point file is read, so that a short index fails early.
    if (inx.size() < V2_INX_SIZE) return CONV_ERR_FAILED;
    if (int rc = conv_readSource(datPath, kSetFileMax, &dat)) return rc;
    // A kerning file that cannot be read is none.
    const bool haveSpt = !sptPath.empty() && conv_readSource(sptPath, kSetFileMax, &spt) == CONV_OK;
    conv_reportProgress(job, 5);
    const std::vector<uint8_t> file =
        conv_v2FontBuild(inx.data(), inx.size(), haveSpt ? spt.data() : nullptr,
                         haveSpt ? spt.size() : 0, dat.data(), dat.size(), job);
    if (file.empty()) return CONV_ERR_FAILED;
    // The font is complete in memory by now, so a failure up to here leaves the destination
    // without a single byte.
    if (!fd_writeAll(job->destinationFd, file.data(), file.size())) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 100);
    return CONV_OK;
}

}  // namespace

std::vector<FntPoint> conv_v2MergePoints(const CompactPoint* points, int32_t n) {
    std::vector<FntPoint> out;
    int16_t prevX = 0, prevY = 0;
    for (int32_t k = 0; k < n; ++k) {
        // Places are compared after the cut to whole units: x values of 10.2 and 10.9 count as the
        // same.
        const FntPoint p{points[k].code, fontUnit(points[k].x), fontUnit(points[k].y)};
        // A point on the place of the one handled before merges with the last one written; a
        // loop start neither merges nor is merged away.
        if (k > 0 && p.x == prevX && p.y == prevY && p.state != PT_START) {
            if (p.state != PT_SPLINE) {
                // There is a last point here, because the first one is written without a test. A
                // line point on top of a spline point makes it a line, and a start keeps its
                // state.
                FntPoint& last = out.back();
                last = FntPoint{last.state == PT_START ? last.state : p.state, p.x, p.y};
            }
        } else {
            out.push_back(p);
        }
        prevX = p.x;
        prevY = p.y;
    }
    return out;
}

std::vector<uint8_t> conv_v2FontBuild(const uint8_t* inx, size_t inxSize, const uint8_t* spt,
                                      size_t sptSize, const uint8_t* dat, size_t datSize,
                                      ConvJob* job) {
    if (!inx || inxSize < V2_INX_SIZE) return {};
    FntHeader h{};
    std::memcpy(h.magic, FNT_MAGIC, 4);
    // The index stores one more than the header takes: 501 becomes 500.
    h.pointEnd = uint32_t(int32_t(bytes::getU16le(inx + 7)) - 1);
    std::memcpy(h.sourceText, inx + 32, FNT_NAME_SIZE);
    std::memcpy(h.name, inx + 62, FNT_NAME_SIZE);

    FntCharTable records{};
    uint16_t first[FNT_SLOT_COUNT] = {};
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        const uint8_t* p = inx + V2_INX_HEADER + size_t(slot) * V2_INX_RECORD;
        FntCharRecord& r = records[size_t(slot)];
        r = FntCharRecord{};
        r.slot = p[0];
        r.leftSpacing = s16(p + 1);
        r.rightSpacing = s16(p + 3);
        r.advance = s16(p + 5);
        // Kept apart from the record, whose own first point is assigned anew when the glyphs are
        // packed.
        first[slot] = bytes::getU16le(p + 7);
        r.scale = file_mbfToFloat(p + 9);
        r.xMin = s16(p + 13);
        r.yMin = s16(p + 15);
        r.xMax = s16(p + 17);
        r.yMax = s16(p + 19);
        // Still the count as stored. The glyph loop reads it back as unsigned, so 40000 is seen as
        // too large and not as a negative number, and then replaces it.
        r.pointCount = s16(p + 21);
    }
    conv_reportProgress(job, 10);

    // Without a kerning file the table is all zeros; a short one gives the rows it holds.
    auto kerning = std::make_unique<FntKerningTable>();
    std::memset(kerning.get(), 0, sizeof *kerning);
    for (int row = 0; spt && row < FNT_SLOT_COUNT; ++row) {
        conv_reportProgress(job, 10 + row * 15 / FNT_SLOT_COUNT);
        // Row 0 starts at byte 3 and row 1 at byte 148.
        const size_t at = V2_SPT_SKIP + size_t(row) * FNT_SLOT_COUNT;
        // A row that is cut off stays zero as a whole.
        if (at + FNT_SLOT_COUNT <= sptSize)
            std::memcpy(kerning->pairs[row], spt + at, FNT_SLOT_COUNT);
    }

    std::vector<FntPoint> points;
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        conv_reportProgress(job, 25 + slot * 75 / FNT_SLOT_COUNT);
        FntCharRecord& r = records[size_t(slot)];
        std::vector<FntPoint> glyph =
            glyphPoints(dat, dat ? datSize : 0, first[slot], uint16_t(r.pointCount));
        // First point and count are 16-bit: a glyph that would lie beyond has no outline.
        if (points.size() + glyph.size() > size_t(FNT_MAX_POINTS)) glyph.clear();
        // First points count from 1 over the whole font. Numbers above 32767 keep their 16 bits
        // and look negative in the signed field. A glyph without outline gets the number the next
        // point would have, and a count of 0.
        r.firstPoint = int16_t(uint16_t(points.size() + 1));
        r.pointCount = int16_t(glyph.size());
        points.insert(points.end(), glyph.begin(), glyph.end());
    }
    return conv_fontFileBytes(h, records, *kerning, points);
}

int conv_v2LogoBuild(const uint8_t* data, size_t size, int destFd, ConvJob* job) {
    if (!data || size < V2_LOGO_HEADER) return CONV_ERR_FAILED;
    // The count is the difference of two stored point numbers: 1 and 101 give 100 points, which
    // need 15 + 500 bytes.
    const int32_t n = int32_t(bytes::getU16le(data + 3)) - int32_t(bytes::getU16le(data + 1));
    if (n < 1 || n > V2_LOGO_MAX || V2_LOGO_HEADER + size_t(n) * V2_POINT_SIZE > size)
        return CONV_ERR_FAILED;
    ContourFileHeader h{};
    contour_initHeader(&h);
    // The reference size is taken as stored; the 1/40 unit applies to the points alone.
    h.refWidth = float(bytes::getU16le(data + 6));
    h.refHeight = float(bytes::getU16le(data + 8));

    // Sized for the expanded logo from the start. With at most 20000 stored points, at least 5000
    // places are free for circle points.
    std::vector<CompactPoint> buf(static_cast<size_t>(V2_LOGO_POINTS));
    bool arcs = false;
    int lastPercent = -1;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = data + V2_LOGO_HEADER + size_t(i) * V2_POINT_SIZE;
        // A stored 400 becomes 10. The scaling is done before the arcs are expanded, so circle
        // points come out in logo units.
        buf[size_t(i)] = CompactPoint{pointCode(p[0]), float(s16(p + 1)) * V2_LOGO_UNIT,
                                      float(s16(p + 3)) * V2_LOGO_UNIT};
        arcs = arcs || p[0] == PT_ARC;
        const int percent = int(int64_t(i) * 50 / n);
        if (percent != lastPercent) conv_reportProgress(job, lastPercent = percent);
    }
    const int32_t count = arcs ? geo_expandArcRuns(buf.data(), n, V2_LOGO_POINTS) : n;
    h.pointCount = count;

    uint8_t raw[CFILE_HEADER_SIZE];
    cfile_encodeHeader(h, raw);
    if (!fio_writeAt(destFd, 0, raw, sizeof raw)) return CONV_ERR_DESTINATION;
    FioWriter out(destFd, int64_t(CFILE_HEADER_SIZE));
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* dst = out.reserve(CFILE_COMPACT_POINT_SIZE);
        if (!dst) return CONV_ERR_DESTINATION;
        cfile_encodeCompactPoint(buf[size_t(i)], dst);
        const int percent = int(50 + int64_t(i) * 50 / count);
        if (percent != lastPercent) conv_reportProgress(job, lastPercent = percent);
    }
    // The points have to reach the file before the loop table is made from it.
    if (!out.flush()) return CONV_ERR_DESTINATION;
    const int rc = contour_writeLoopTable(destFd, &h, CFILE_TABLE_START_OFFSETS);
    // A limit exceeded is laid to the logo, other failures to the destination.
    if (rc == CFILE_E_LIMIT) return CONV_ERR_FAILED;
    if (rc != 0) return CONV_ERR_DESTINATION;
    conv_reportProgress(job, 100);
    return CONV_OK;
}

int16_t conv_v2FontDetect(const char* path) {
    if (!path) return 0;
    const std::string name = path_baseName(path);
    // The base ends at the first dot, so A.B.DAT is refused: its base A would require the name
    // A.DAT.
    const std::string base = name.substr(0, name.find('.'));
    // Only the DAT file of a set, by its exact name; its siblings in any letter case.
    if (name != base + ".DAT") return 0;
    uint8_t head[6 * V2_POINT_SIZE] = {};
    // Up to six whole points are looked at; the division drops a cut-off one.
    const size_t records = conv_readAt(path, 0, head, sizeof head) / V2_POINT_SIZE;
    if (records == 0) return 0;
    for (size_t k = 0; k < records; ++k)
        if (int8_t(head[k * V2_POINT_SIZE]) > 7) return 0;
    return conv_findSibling(path_dirName(path), name, ".INX").empty() ? 0 : 1;
}

int16_t conv_v2LogoDetect(const char* path) {
    uint8_t head[V2_LOGO_HEADER + 20 * V2_POINT_SIZE] = {};
    const size_t got = conv_readAt(path, 0, head, sizeof head);
    // The low byte of the first point number must be 4.
    if (got < V2_LOGO_HEADER || head[1] != 4) return 0;
    const int32_t n = int32_t(bytes::getU16le(head + 3)) - int32_t(bytes::getU16le(head + 1));
    if (n < 1 || n > V2_LOGO_MAX) return 0;
    // Looks at up to 20 points, and a smaller logo must hold all of its own.
    const size_t want = size_t(std::min(n, 20));
    if (got < V2_LOGO_HEADER + want * V2_POINT_SIZE) return 0;
    for (size_t k = 0; k < want; ++k) {
        const uint8_t code = head[V2_LOGO_HEADER + k * V2_POINT_SIZE];
        // The first point must be a start; the others may have codes 0 to 7 or 9.
        if (k == 0 ? code != PT_START : code > 7 && code != 9) return 0;
    }
    return 1;
}

int conv_v2FontConvert(ConvJob* job) {
    conv_reportProgress(job, 0);
    try {
        return convertFont(job);
    } catch (const std::bad_alloc&) {
        return CONV_ERR_MEMORY;
    }
}

int conv_v2LogoConvert(ConvJob* job) {
    try {
        std::vector<uint8_t> data;
        if (int rc = conv_readSource(job->sourcePath, kLogoMax, &data)) return rc;
        return conv_v2LogoBuild(data.data(), data.size(), job->destinationFd, job);
    } catch (const std::bad_alloc&) {
        return CONV_ERR_MEMORY;
    }
}
