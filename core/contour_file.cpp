/*
 * Reads outline files in several binary forms, and builds, copies and writes the compact one.
 * Readers check counts and offsets against the file size before using them, and describe older
 * forms through a compact header as well. The converter and the path writer put points down from
 * byte 128 and flush them; contour_writeLoopTable then reads those points back, appends the loop
 * records and writes the finished header last. cfile_copyStream keeps an existing table and only
 * relocates its offsets. Path output goes through a WriteTarget, so an existing file is replaced
 * only at the final commit.
 */
#include "core/contour_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/flatten.h"
#include "core/path.h"
#include "core/services_record.h"
#include "core/system.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

using namespace bytes;

namespace {

constexpr char kMagic[4] = {'s', 's', 'Z', 'Z'};
// The header stores the loop count in 16 bits, so 65535 is the largest count it can hold.
constexpr uint16_t kMaxLoops = 0xFFFF;
// Copies move points in pieces of this many bytes (2048 compact points).
constexpr size_t kCopyChunk = 20480;

// Reads four bytes without a length check; the caller must have that many in its buffer.
bool hasMagic(const uint8_t* p) {
    return std::memcmp(p, kMagic, 4) == 0;
}

// Widens a single-precision box by a point.
void widen(float& minX, float& minY, float& maxX, float& maxY, float x, float y) {
    // These are four separate tests, not else branches: a box that starts inverted must take both
    // its minimum and its maximum from the first point. A NaN coordinate fails each comparison and
    // leaves the box alone.
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
}

// Whether [offset, offset + count * size) ends at or below INT32_MAX (fields of the compact form).
bool fitsInt32(int64_t offset, int64_t count, int64_t size) {
    return fio_fits(offset, count, size, INT32_MAX);
}

// The cast through int16_t restores the sign: bytes FF FF give -1, not 65535, so extents left of
// or below zero survive.
int32_t legacyExtent(const uint8_t* p) {
    return int16_t(getU16le(p));
}

}  // namespace

int contour_initHeader(ContourFileHeader* header) {
    if (!header) return CFILE_E_OPEN;
    *header = ContourFileHeader{};
    std::memcpy(header->magic, kMagic, 4);
    header->version = CFILE_VERSION_COMPACT;
    header->pointOffset = int32_t(CFILE_HEADER_SIZE);
    return 0;
}

// --- Loop table -----------------------------------------------------------------------------

int CfileLoopTable::add(const CompactPoint& p, int64_t positionAfter) {
    // Only the low four bits of the code decide whether a point opens a loop; a start with higher
    // bits set still counts.
    if ((p.code & 0xF) == PT_START) {
        if (records.size() == kMaxLoops) return CFILE_E_LIMIT;
        // The record opens with no points and an inverted box. The start point itself is then
        // counted and widens the box below, as the later points of the loop do.
        records.push_back(
            ContourLoopRecord{0, int32_t(positionAfter), FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX});
    }
    // Points before the first loop start belong to no loop.
    if (records.empty()) return 0;
    ContourLoopRecord& current = records.back();
    ++current.pointCount;
    widen(current.minX, current.minY, current.maxX, current.maxY, p.x, p.y);
    return 0;
}

// The header's box is the union of the record boxes, so points before the first loop start do not
// affect it. Without records it stays inverted, minimum above maximum.
void CfileLoopTable::finish(ContourFileHeader* h, uint32_t flags) const {
    h->minX = h->minY = FLT_MAX;
    h->maxX = h->maxY = -FLT_MAX;
    for (const ContourLoopRecord& r : records) {
        h->minX = std::min(h->minX, r.minX);
        h->minY = std::min(h->minY, r.minY);
        h->maxX = std::max(h->maxX, r.maxX);
        h->maxY = std::max(h->maxY, r.maxY);
    }
    if (flags & CFILE_TABLE_REF_FROM_BOX) {
        // The reference size is the upper corner, not the extent: a box from x = 10 to x = 50
        // gives refWidth 50, not 40.
        h->refWidth = h->maxX;
        h->refHeight = h->maxY;
    }
    // The cast loses nothing for a table filled through add, which refuses to go beyond 65535
    // records.
    h->loopCount = uint16_t(records.size());
}

int contour_writeLoopTable(int fd, ContourFileHeader* header, uint32_t flags) {
    if (fd < 0 || !header) return CFILE_E_OPEN;
    // The work is done on a copy, so the caller's header changes only after the table and the
    // header have both been written.
    ContourFileHeader h = *header;
    int64_t size = fio_size(fd);
    if (h.pointCount < 0 || !fio_fits(h.pointOffset, h.pointCount, CFILE_COMPACT_POINT_SIZE, size))
        return CFILE_E_DAMAGED;
    // The table starts right behind the points: three points from offset 128 put it at 128 + 30 =
    // 158. Whatever the file held there is overwritten.
    int64_t tableOffset = int64_t(h.pointOffset) + int64_t(h.pointCount) * 10;
    if (tableOffset > INT32_MAX) return CFILE_E_LIMIT;

    CfileLoopTable table;
    FioReader in(fd, h.pointOffset, tableOffset);
    for (int32_t i = 0; i < h.pointCount; ++i) {
        const uint8_t* p = in.next(CFILE_COMPACT_POINT_SIZE);
        if (!p) return CFILE_E_DAMAGED;
        // The reader already stands behind the point it returned. For a start at offset 128 the
        // record gets 138, or 128 with CFILE_TABLE_START_OFFSETS.
        const int64_t at =
            in.position() -
            (flags & CFILE_TABLE_START_OFFSETS ? int64_t(CFILE_COMPACT_POINT_SIZE) : 0);
        if (table.add(cfile_decodeCompactPoint(p), at) != 0) return CFILE_E_LIMIT;
    }
    table.finish(&h, flags);
    const std::vector<ContourLoopRecord>& records = table.records;
    h.loopTableOffset = int32_t(tableOffset);

    // The table goes out before the header, so the header on disk names the new table only once
    // its records have been flushed.
    FioWriter out(fd, tableOffset);
    for (const ContourLoopRecord& r : records) {
        uint8_t* dst = out.reserve(CFILE_LOOP_RECORD_SIZE);
        if (!dst) return CFILE_E_WRITE;
        cfile_encodeLoopRecord(r, dst);
    }
    if (!out.flush()) return CFILE_E_WRITE;
    uint8_t raw[CFILE_HEADER_SIZE];
    cfile_encodeHeader(h, raw);
    if (!fio_writeAt(fd, 0, raw, sizeof raw)) return CFILE_E_WRITE;
    *header = h;
    return 0;
}

// --- Reading the header of any form ---------------------------------------------------------

int contour_readInfoFd(int fd, ContourFileInfo* out) {
    if (fd < 0 || !out) return CFILE_E_OPEN;
    *out = ContourFileInfo{};
    int64_t size = fio_size(fd);
    if (size < 0) return CFILE_E_OPEN;
    uint8_t raw[CFILE_HEADER_SIZE] = {};
    // Older forms can be shorter than a compact header, so a short file is read as far as it goes
    // and the rest of raw stays zero. Each branch below tests have against the bytes its own form
    // needs.
    size_t have = size_t(std::min<int64_t>(size, int64_t(CFILE_HEADER_SIZE)));
    if (!fio_readAt(fd, 0, raw, have)) return CFILE_E_DAMAGED;
    // The result is gathered in a local and copied out at the end; after any failure below, *out
    // holds zeros.
    ContourFileInfo info{};
    ContourFileHeader& h = info.header;

    if (have >= 6 && hasMagic(raw)) {
        int16_t version = int16_t(getU16le(raw + 4));
        if (version == CFILE_VERSION_COMPACT) {
            if (have < CFILE_HEADER_SIZE) return CFILE_E_DAMAGED;
            h = cfile_decodeHeader(raw);
            // The points are read from behind the header; the stored offsets must fit as well.
            if (h.pointCount < 0 ||
                !fio_fits(h.pointOffset, h.pointCount, CFILE_COMPACT_POINT_SIZE, size) ||
                !fio_fits(CFILE_HEADER_SIZE, h.pointCount, CFILE_COMPACT_POINT_SIZE, size) ||
                !fio_fits(h.loopTableOffset, h.loopCount, CFILE_LOOP_RECORD_SIZE, size))
                return CFILE_E_DAMAGED;
            info.originX = h.minX;
            info.originY = h.minY;
            // A stored size of zero is reported as 0.001, so width and height are never zero for
            // this form. The header copy in info keeps the stored zero.
            info.width = h.refWidth == 0.0f ? 0.001 : double(h.refWidth);
            info.height = h.refHeight == 0.0f ? 0.001 : double(h.refHeight);
            info.pointCount = h.pointCount;
            info.dataOffset = int32_t(CFILE_HEADER_SIZE);
        } else if (version == CFILE_VERSION_RAW) {
            if (have < CFILE_STREAM_HEADER_SIZE) return CFILE_E_DAMAGED;
            PointStreamHeader s = cfile_decodeStreamHeader(raw);
            if (s.pointCount < 0 ||
                !fio_fits(CFILE_STREAM_HEADER_SIZE, s.pointCount, CFILE_RAW_POINT_SIZE, size))
                return CFILE_E_DAMAGED;
            info.originX = s.minX;
            info.originY = s.minY;
            info.width = s.maxX - s.minX;
            info.height = s.maxY - s.minY;
            info.pointCount = s.pointCount;
            info.dataOffset = int32_t(CFILE_STREAM_HEADER_SIZE);
            h.version = CFILE_VERSION_RAW;
            // The header's box is given relative to the origin: the minimum stays 0 and the
            // maximum is the extent. A stream from x = 5 to x = 25 gives originX 5 and maxX 20.
            // The legacy branch below keeps absolute values instead.
            h.maxX = float(info.width);
            h.maxY = float(info.height);
        } else {
            // 768, and every other version read as 256.
            bool v768 = version == CFILE_VERSION_768;
            int32_t data = v768 ? CFILE_LEGACY768_DATA : CFILE_LEGACY256_DATA;
            if (have < size_t(CFILE_LEGACY256_DATA)) return CFILE_E_DAMAGED;
            // The count lies at byte 6, directly behind magic and version, and the four 16-bit
            // extents follow at 10, 12, 14 and 16. Extents are in 1/40 units: a stored 400 becomes
            // 10.0.
            int32_t count = int32_t(getU32le(raw + 6));
            if (count < 0 || !fio_fits(data, count, CFILE_LEGACY_POINT_SIZE, size))
                return CFILE_E_DAMAGED;
            double minX = legacyExtent(raw + 10) / 40.0, minY = legacyExtent(raw + 12) / 40.0;
            double maxX = legacyExtent(raw + 14) / 40.0, maxY = legacyExtent(raw + 16) / 40.0;
            info.originX = minX;
            info.originY = minY;
            info.width = maxX - minX;
            info.height = maxY - minY;
            info.pointCount = count;
            info.dataOffset = data;
            h.version = v768 ? CFILE_VERSION_768 : CFILE_VERSION_256;
            h.minX = float(minX);
            h.minY = float(minY);
            h.maxX = float(maxX);
            h.maxY = float(maxY);
        }
    } else {
        // No magic: the headerless form, record numbers counted from 1.
        if (have < 10) return CFILE_E_DAMAGED;
        // The end number is exclusive. With first 3 and end 8, the data start at (3 - 1) * 6 = 12
        // and hold 5 points. Equal numbers give an empty file, which is accepted. As both are
        // 16-bit values, the product cannot overflow.
        int32_t first = getU16le(raw + 1);
        int32_t end = getU16le(raw + 3);
        if (first < 1 || end < first) return CFILE_E_DAMAGED;
        int32_t data = (first - 1) * int32_t(CFILE_LEGACY_POINT_SIZE);
        int32_t count = end - first;
        if (!fio_fits(data, count, CFILE_LEGACY_POINT_SIZE, size)) return CFILE_E_DAMAGED;
        info.width = int16_t(getU16le(raw + 6));
        info.height = int16_t(getU16le(raw + 8));
        info.pointCount = count;
        info.dataOffset = data;
        h.version = CFILE_VERSION_256;
        h.maxX = float(info.width);
        h.maxY = float(info.height);
    }
    // Older forms have no loop table, so loopCount and loopTableOffset stay 0. The other fields
    // are filled in here, so that a caller can read the count, the offset and the reference size
    // from the header whatever the form.
    if (h.version != CFILE_VERSION_COMPACT) {
        h.pointCount = info.pointCount;
        h.pointOffset = info.dataOffset;
        h.refWidth = h.maxX;
        h.refHeight = h.maxY;
    }
    *out = info;
    return 0;
}

int contour_readInfo(const char* path, ContourFileInfo* out) {
    // Cleared before the other arguments are tested, so *out holds zeros even when the file cannot
    // be opened.
    if (out) *out = ContourFileInfo{};
    if (!path || !*path || !out) return CFILE_E_OPEN;
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return CFILE_E_OPEN;
    return contour_readInfoFd(fd.get(), out);
}

// --- Copying a compact file into another file -----------------------------------------------

int cfile_copyStream(int source, int dest, int64_t sourceShift) {
    int64_t at = fio_tell(source), to = fio_tell(dest);
    if (at < 0 || to < 0) return CFILE_E_OPEN;
    int64_t size = fio_size(source);
    uint8_t raw[CFILE_HEADER_SIZE];
    if (!fio_fits(at, 1, CFILE_HEADER_SIZE, size) || !fio_readAt(source, at, raw, sizeof raw))
        return CFILE_E_DAMAGED;
    ContourFileHeader h = cfile_decodeHeader(raw);
    // Stored offsets are absolute file positions. If 1000 bytes were cut off the front, a
    // pointOffset of 5128 now means byte 4128; with sourceShift 1000 the subtraction gives just
    // that. The range checks below use these corrected positions.
    const int64_t pointsFrom = int64_t(h.pointOffset) - sourceShift;
    const int64_t tableFrom = int64_t(h.loopTableOffset) - sourceShift;
    if (!hasMagic(raw) || h.version != CFILE_VERSION_COMPACT || h.pointCount < 0 ||
        !fio_fits(pointsFrom, h.pointCount, CFILE_COMPACT_POINT_SIZE, size) ||
        !fio_fits(tableFrom, h.loopCount, CFILE_LOOP_RECORD_SIZE, size))
        return CFILE_E_DAMAGED;

    // The copy is packed as header, points, table. Bytes that lay between these parts in the
    // source are not carried over.
    int64_t pointsAt = to + int64_t(CFILE_HEADER_SIZE);
    int64_t pointBytes = int64_t(h.pointCount) * int64_t(CFILE_COMPACT_POINT_SIZE);
    int64_t tableAt = pointsAt + pointBytes;
    if (!fitsInt32(tableAt, h.loopCount, CFILE_LOOP_RECORD_SIZE)) return CFILE_E_LIMIT;
    // The difference is taken modulo 2^32, so a move towards the front works too: from pointOffset
    // 5128 to 128 delta is -5000 in wrapped form, and a record offset of 5138 becomes 138. It uses
    // the stored pointOffset without sourceShift, because the record offsets are stated in the
    // same terms.
    uint32_t delta = uint32_t(pointsAt - int64_t(h.pointOffset));

    FioWriter out(dest, pointsAt);
    FioReader points(source, pointsFrom, pointsFrom + pointBytes, kCopyChunk);
    // 25000 bytes go over as 20480 and then 4520. The reader is given a buffer of the same size
    // because each piece is requested as one contiguous block.
    for (int64_t left = pointBytes; left > 0;) {
        size_t n = size_t(std::min<int64_t>(left, int64_t(kCopyChunk)));
        const uint8_t* p = points.next(n);
        if (!p) return CFILE_E_DAMAGED;
        if (!out.put(p, n)) return CFILE_E_WRITE;
        left -= int64_t(n);
    }
    int64_t tableEnd = tableFrom + int64_t(h.loopCount) * 40;
    FioReader table(source, tableFrom, tableEnd);
    for (int32_t i = 0; i < h.loopCount; ++i) {
        const uint8_t* p = table.next(CFILE_LOOP_RECORD_SIZE);
        if (!p) return CFILE_E_DAMAGED;
        // The offset is a position in the file that holds the copy; it moves with the points.
        // Everything else of the record goes over as it stands.
        uint8_t* dst = out.reserve(CFILE_LOOP_RECORD_SIZE);
        if (!dst) return CFILE_E_WRITE;
        std::memcpy(dst, p, CFILE_LOOP_RECORD_SIZE);
        putU32le(dst + 12, getU32le(p + 12) + delta);
    }
    if (!out.flush()) return CFILE_E_WRITE;
    // The header goes over as it stands but for the two offsets.
    putU32le(raw + 12, uint32_t(pointsAt));
    // Bytes 12 and 18 hold pointOffset and loopTableOffset. Patching the raw header instead of
    // encoding h again leaves its other 120 bytes exactly as read.
    putU32le(raw + 18, uint32_t(tableAt));
    if (!fio_writeAt(dest, to, raw, sizeof raw)) return CFILE_E_WRITE;
    // The positions are set only after everything has been written, so a failed copy does not
    // reach this point. The destination ends up where a next copy can begin.
    fio_seek(dest, out.position());
    fio_seek(source, tableEnd);
    return 0;
}

// --- Point stream to compact file -----------------------------------------------------------

int cfile_convertPointStream(int stream, int dest, double originX, double originY, double refWidth,
                             double refHeight, ContourFileHeader* out) {
    if (stream < 0 || dest < 0) return CFILE_E_OPEN;
    int64_t size = fio_size(stream);
    // Sized for the compact header, the larger of the two: the same buffer takes the stream header
    // first and the encoded compact header later.
    uint8_t raw[CFILE_HEADER_SIZE];
    if (!fio_fits(0, 1, CFILE_STREAM_HEADER_SIZE, size) ||
        !fio_readAt(stream, 0, raw, CFILE_STREAM_HEADER_SIZE))
        return CFILE_E_DAMAGED;
    PointStreamHeader s = cfile_decodeStreamHeader(raw);
    if (!hasMagic(raw) || s.version != CFILE_VERSION_RAW || s.pointCount < 0 ||
        !fio_fits(CFILE_STREAM_HEADER_SIZE, s.pointCount, CFILE_RAW_POINT_SIZE, size))
        return CFILE_E_DAMAGED;
    // Checking the stream's count is enough, since the conversion drops, replaces or recodes
    // points but never adds one.
    if (!fitsInt32(CFILE_HEADER_SIZE, s.pointCount, CFILE_COMPACT_POINT_SIZE)) return CFILE_E_LIMIT;

    ContourFileHeader h;
    contour_initHeader(&h);
    h.pointCount = s.pointCount;
    cfile_encodeHeader(h, raw);
    // A provisional header that fills the first 128 bytes; contour_writeLoopTable writes the final
    // one over it, once the number of points kept is known.
    if (!fio_writeAt(dest, 0, raw, CFILE_HEADER_SIZE)) return CFILE_E_WRITE;

    // The last point written is held back, so that it can still be recoded or replaced.
    FioWriter w(dest, CFILE_HEADER_SIZE);
    std::optional<CompactPoint> last;
    int32_t written = 0;
    // Writes the point held so far and holds the new one. The count includes the held point, which
    // reaches the file only after the loop.
    auto emit = [&](const CompactPoint& p) {
        if (last) {
            uint8_t* dst = w.reserve(CFILE_COMPACT_POINT_SIZE);
            if (dst) cfile_encodeCompactPoint(*last, dst);
        }
        last = p;
        ++written;
    };

    // FLT_MAX keeps the first point from looking like a repeat of one before it, and PT_LINE as
    // the previous class means that there is no open loop to end.
    float prevX = FLT_MAX, prevY = FLT_MAX;
    int32_t prevClass = PT_LINE;
    int32_t splineRun = 0;
    FioReader in(stream, CFILE_STREAM_HEADER_SIZE,
                 int64_t(CFILE_STREAM_HEADER_SIZE) + int64_t(s.pointCount) * 20);
    for (int32_t i = 0; i < s.pointCount; ++i) {
        const uint8_t* p = in.next(CFILE_RAW_POINT_SIZE);
        if (!p) return CFILE_E_DAMAGED;
        ContourPoint sp = cfile_decodeRawPoint(p);
        // Bits above the low three are not carried into the compact file.
        int32_t code = sp.code & 7;
        // The origin is subtracted in double precision before rounding. With x = 16777217.25 and
        // origin 16777216 this gives exactly 1.25; rounding x first would give 2. Repeats are
        // recognised after rounding, so points that differ only in double precision count as one
        // place.
        float x = float(sp.x - originX), y = float(sp.y - originY);
        // Both spline codes count as one class for runs and repeats, while code keeps the
        // difference for the output.
        int32_t cls = code == PT_SPLINE_CLOSED ? PT_SPLINE : code;

        // A new loop ends the one before with a line point.
        if (cls == PT_START && prevClass != PT_LINE && last) last->code = PT_LINE;
        if (cls == PT_SPLINE) {
            // Spline runs stay short enough for the flattener's work arrays.
            if (++splineRun > 180) {
                // The 181st spline point in a row gets the break code but keeps its place, so the
                // outline still passes through it. The count starts again at 0. Repeated points
                // have been counted too, as the test for them comes later.
                code = cls = PT_BREAK;
                splineRun = 0;
            }
        } else {
            splineRun = 0;
        }
        // A point at a new place is emitted. At the same place, a non-spline point takes over from
        // a spline point still held back, so the code that ends the run is not lost; written stays
        // as it is because the slot is reused. Other repeats are dropped.
        if (x != prevX || y != prevY) {
            emit(CompactPoint{int16_t(code), x, y});
        } else if (prevClass == PT_SPLINE && cls != PT_SPLINE && last) {
            *last = CompactPoint{int16_t(code), x, y};
        }
        // The previous class follows the input even when the point was dropped, so the next
        // decision rests on what the stream said last.
        prevX = x;
        prevY = y;
        prevClass = cls;
    }
    // The last loop ends with a line point as well (a lone start stays a start).
    if (last && prevClass != PT_LINE && prevClass != PT_START) last->code = PT_LINE;
    // Without this the file would lack its final point, though written counts it. An empty stream
    // holds nothing back and writes nothing here.
    if (last) {
        uint8_t* dst = w.reserve(CFILE_COMPACT_POINT_SIZE);
        if (dst) cfile_encodeCompactPoint(*last, dst);
    }
    if (!w.flush()) return CFILE_E_WRITE;

    h.pointCount = written;
    h.refWidth = float(refWidth);
    h.refHeight = float(refHeight);
    // The table is built by reading the points back from dest, hence the flush above. A refHeight
    // of 0 replaces both reference values, including a refWidth that was given.
    int rc = contour_writeLoopTable(dest, &h,
                                    refHeight == 0.0 ? uint32_t(CFILE_TABLE_REF_FROM_BOX) : 0u);
    if (rc != 0) return rc;
    if (out) *out = h;
    return 0;
}

// --- Path to compact file -------------------------------------------------------------------

namespace {

// Opens one of three targets: a new temp file when name is empty, a file aside for an existing
// temp file, or a file aside for a library. Both aside cases need a commit before the named file
// changes.
int openTarget(char* name, size_t nameSize, const char* dirName, int32_t kind, WriteTarget* t) {
    if (!name || nameSize == 0) return CFILE_E_OPEN;
    if (kind == CFILE_DEST_TEMP) {
        if (!name[0]) return t->openFresh(name, nameSize) ? 0 : CFILE_E_OPEN;
        // The search for a terminator within nameSize comes first, because the calls after it read
        // name as a C string.
        if (!memchr(name, 0, nameSize) || !path_isPlainName(name)) return CFILE_E_OPEN;
        std::string finalPath = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
        // The descriptor only proves that the file exists and can be opened for writing; it closes
        // at the end of this statement with the content untouched.
        if (UniqueFd existing(::open(finalPath.c_str(), O_RDWR | O_CLOEXEC)); !existing.valid())
            return CFILE_E_OPEN;
        return file_openTempAside(&t->aside, finalPath) ? 0 : CFILE_E_OPEN;
    }
    if (kind != CFILE_DEST_LIBRARY) return CFILE_E_OPEN;
    std::string lib;
    if (!memchr(name, 0, nameSize) || cfile_resolveLibraryPath(name, dirName, &lib) != 0)
        return CFILE_E_PATH;
    std::string dir = path_dirName(lib), base = path_baseName(lib);
    // Any dot counts as an extension: "ABC" becomes "ABC.LGO", while "A.B" stays as it is.
    if (base.find('.') == std::string::npos) base += ".LGO";
    auto existing = path_findInDirectory(dir, base);
    // A library that is replaced keeps its permissions; a new one gets what new files get.
    return t->aside.openUnique(existing ? *existing : path_join(dir, base)) ? 0 : CFILE_E_CREATE;
}

}  // namespace

int contour_writeFromPath(Path* path, char* name, size_t nameSize, const char* dirName,
                          int32_t kind, ContourFileHeader* header, ProgressBox* progress,
                          uint32_t flags) {
    if (!path) return CFILE_E_OPEN;
    // The loops are taken out of the path at once; whatever happens, each is destroyed.
    int32_t loopCount = std::max<int32_t>(path_query(path, PATH_Q_LOOPS, nullptr), 0);
    std::vector<Contour*> loops;
    for (int32_t i = 0; i < loopCount; ++i) {
        Contour* c = nullptr;
        if (path_getLoop(path, i, &c) >= 0 && c) loops.push_back(c);
    }
    // The gathered loops are used below and destroyed by dropLoops, so clearing the path has to
    // leave them alive.
    path_clear(path, 0);
    path_destroy(path);
    // The pool renumbers the contours behind one it removes: destroyed last to first, the loops
    // go in linear time.
    auto dropLoops = [&]() {
        // The test comes before the decrement: three loops are visited as 2, 1, 0, and an empty
        // list ends at once without the unsigned index being used.
        for (size_t i = loops.size(); i-- > 0;)
            contour_destroy(loops[i]);
        loops.clear();
    };

    WriteTarget target;
    int rc = openTarget(name, nameSize, dirName, kind, &target);
    if (rc != 0) {
        dropLoops();
        return rc;
    }
    // A new temp file that failed is gone: its name goes from the caller's text as well.
    auto fail = [&](int code) {
        target.discard();
        if (target.freshName[0]) name[0] = 0;
        return code;
    };

    ContourFileHeader h;
    contour_initHeader(&h);
    FioWriter out(target.fd(), 0);
    out.reserve(CFILE_HEADER_SIZE);  // zeros until the header is written
    int64_t written = 0;
    bool cancelled = false;
    int32_t total = int32_t(loops.size());
    auto step = core_services().progressStep;
    if (progress && !step) core_traceMissingService("progressStep");
    for (size_t next = 0; next < loops.size() && rc == 0; ++next) {
        // Stepped before each loop is written: four loops report 0, 25, 50 and 75. The product is
        // formed in 64 bits, since an int32_t would overflow above about 21 million loops. An
        // empty path never gets here, so total is not zero.
        if (progress && step && !step(progress, int32_t(int64_t(next) * 100 / total))) {
            cancelled = true;
            break;
        }
        // Arcs and circles become spline points; a loop without them is written as it is (what
        // a consuming flattening would hand back).
        Contour* flat = loops[next];
        bool curves = contour_query(flat, CONTOUR_Q_HAS_ARC, nullptr) > 0 ||
                      contour_query(flat, CONTOUR_Q_HAS_CIRCLE, nullptr) > 0;
        // Flattening yields a separate contour, destroyed at the end of this round; the source
        // loop stays in loops for dropLoops. Without curves flat is the source itself and must not
        // be destroyed here.
        if (curves) {
            FlattenRequest req{};
            req.flags = FLAT_ARCS | FLAT_ARC_FIXED | FLAT_CIRCLES | FLAT_CIRCLE_FIXED;
            req.source = flat;
            req.arcCode = PT_SPLINE;
            req.circleCode = PT_SPLINE_CLOSED;
            flat = contour_flatten(&req);
            if (!flat) {
                rc = CFILE_E_MEMORY;
                break;
            }
        }
        int32_t n = contour_query(flat, CONTOUR_Q_COUNT, nullptr);
        const ContourPoint* pts = n > 0 ? contour_getPointData(flat) : nullptr;
        // Checked before any point of this loop is written. Past the limit the point loop does not
        // run, but the flattened contour below is still released.
        if (!fitsInt32(CFILE_HEADER_SIZE, written + n, CFILE_COMPACT_POINT_SIZE))
            rc = CFILE_E_LIMIT;
        for (int32_t i = 0; i < n && rc == 0; ++i) {
            uint8_t* dst = out.reserve(CFILE_COMPACT_POINT_SIZE);
            // The break leaves only the point loop, so a flattened contour is still destroyed; rc
            // then ends the outer loop.
            if (!dst) {
                rc = CFILE_E_WRITE;
                break;
            }
            cfile_encodeCompactPoint(
                CompactPoint{int16_t(pts[i].code & 0xFFFF), float(pts[i].x), float(pts[i].y)}, dst);
        }
        written += n;
        if (curves) contour_destroy(flat);
    }
    dropLoops();
    h.pointCount = int32_t(written);
    // The loop table is read back through the same descriptor, so buffered points must be in the
    // file first. This also runs after a cancel, where a failed flush takes precedence over the
    // result 1.
    if (rc == 0 && !out.flush()) rc = CFILE_E_WRITE;
    if (rc != 0) return fail(rc);
    // At this point h counts the points written so far, but there is no loop table and loopCount
    // is still 0.
    if (cancelled) {
        // A named file stays as it was; a new temp file is the caller's, unfinished.
        if (header) *header = h;
        return 1;
    }

    // Both values are provisional: contour_writeLoopTable derives them again from the points and
    // refuses more than 65535 loops.
    h.loopCount = uint16_t(std::min<int32_t>(total, 0xFFFF));
    h.loopTableOffset = int32_t(CFILE_HEADER_SIZE + written * 10);
    uint32_t tableFlags = CFILE_TABLE_REF_FROM_BOX;
    // The flag works only together with a header. Clearing tableFlags matters, as finish would
    // otherwise replace the kept size with the box's maximum.
    if (header && (flags & CFILE_KEEP_REF_SIZE)) {
        h.refWidth = header->refWidth;
        h.refHeight = header->refHeight;
        tableFlags = 0;
    }
    rc = contour_writeLoopTable(target.fd(), &h, tableFlags);
    // A new temp file was written under its own name, so it has nothing aside to commit.
    if (rc == 0 && target.aside.isOpen()) {
        // A library is permanent: its new content is on disk before it takes the old one's place.
        bool library = kind == CFILE_DEST_LIBRARY;
        if (!target.aside.commit(library)) {
            // For a library, a commit that failed without a write error means that the new file
            // could not take its place, which is reported as CFILE_E_CREATE. A temp file gives
            // CFILE_E_WRITE in both cases.
            rc = library && !target.aside.writeFailed() ? CFILE_E_CREATE : CFILE_E_WRITE;
        } else if (!library) {
            // The temp file written aside now carries the old name: one counted file less.
            sys_handOverTempFile(name);
        }
    }
    if (rc != 0) return fail(rc);
    if (header) *header = h;
    return 0;
}

// --- Services of higher layers --------------------------------------------------------------

int cfile_resolveLibraryPath(const char* name, const char* dirName, std::string* pathOut) {
    if (pathOut) pathOut->clear();
    // Library names come from documents and files: they name a file, never a place.
    if (!pathOut || !name || !path_isPlainName(name)) return CFILE_E_PATH;
    auto resolve = core_services().resolveLibraryPath;
    if (!resolve) {
        core_traceMissingService("resolveLibraryPath");
        return CFILE_E_PATH;
    }
    std::string path;
    // An empty path counts as a failure even when the service reports success. The service fills a
    // local string, so the caller's string stays empty unless the whole call succeeds.
    if (resolve(name, dirName ? dirName : "", &path) != 0 || path.empty()) return CFILE_E_PATH;
    *pathOut = path;
    return 0;
}
