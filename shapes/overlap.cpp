/*
 * Moves contour points between loop files and memory and runs the stepwise Boolean operation on
 * such files. One module record holds the crossing count of the last search, the buffered output
 * of the current pass and the pending reports, so the calls depend on their order: find the
 * crossings, classify each side's records, then trace the result into the output. The file-level
 * steps load loop sets, work on these copies and write tables and records back only after success.
 * Memory shortage is caught at this level and turned into a result code. Errors are negative and
 * OVL_OK is 1, so results must be compared with OVL_OK, not tested for zero.
 */
#include "shapes/overlap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/services_record.h"
#include "shapes/overlap_engine.h"
#include "shapes/overlap_files.h"

namespace {

constexpr double kEps = 1e-8;
// Both sizes are 64-bit so that an offset such as kHeader + kRec * index is computed in 64 bits
// even though the indices are 32-bit.
constexpr int64_t kHeader = int64_t(CFILE_STREAM_HEADER_SIZE);
constexpr int64_t kRec = int64_t(CFILE_RAW_POINT_SIZE);

OverlapModule gOverlap{0, {}, nullptr, {{}, true}};

}  // namespace

OverlapModule& overlap_module() {
    return gOverlap;
}

void overlap_resetModule() {
    gOverlap.crossingCount = 0;
    ovl_resetOutput(gOverlap.output, -1);
    gOverlap.output.header = cfile_makeStreamHeader(0, 0, 0, 0, 0);
    gOverlap.progress = nullptr;
    gOverlap.reports.pending.clear();
}

std::vector<UserReport> overlap_takeReports() {
    return gOverlap.reports.take();
}

// --- Files ------------------------------------------------------------------------------------

void ovl_reportFatal(int32_t code, int32_t value) {
    // The value only selects the message, and the code is what gets stored with it: (1013, 0)
    // keeps OVL_MSG_INTERNAL_ERROR with 1013, while any nonzero value keeps the merge message
    // instead.
    dbg_trace("internal error %d (%d)", int(code), int(value));
    gOverlap.reports.keep(value ? OVL_MSG_MERGE_INTERNAL_ERROR : OVL_MSG_INTERNAL_ERROR, code);
}

void ovl_report(int32_t report) {
    dbg_trace("shape report %d", int(report));
    gOverlap.reports.keep(report);
}

void ovl_step(int show, int32_t percent) {
    // Progress needs three things: the caller's wish, a box in the module's record and a
    // registered service. Without any one of them the step is silently skipped, so the operations
    // also run without a screen.
    if (!show || !gOverlap.progress) return;
    if (auto step = core_services().progressStep) step(gOverlap.progress, percent);
}

// Checks the header against the real file size before anyone relies on it. A count that is
// negative or needs more records than the file has room for is refused, which also bounds the
// memory that readers allocate from it. The out header is written only on success.
int ovl_readHeader(int fd, PointStreamHeader* out) {
    if (fd < 0) return OVL_E_OPEN;
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    int64_t size = fio_size(fd);
    if (size < kHeader || !fio_readAt(fd, 0, raw, sizeof raw)) return OVL_E_DAMAGED;
    PointStreamHeader h = cfile_decodeStreamHeader(raw);
    if (h.pointCount < 0 || !fio_fits(kHeader, h.pointCount, kRec, size)) return OVL_E_DAMAGED;
    *out = h;
    return OVL_OK;
}

int ovl_readPoints(int fd, std::vector<ContourPoint>& pts, PointStreamHeader* header) {
    PointStreamHeader h;
    int rc = ovl_readHeader(fd, &h);
    if (rc != OVL_OK) return rc;
    // May throw std::bad_alloc, which is left to the callers to catch. The size is already bounded
    // by the header check.
    pts.resize(size_t(h.pointCount));
    FioReader in(fd, kHeader, kHeader + kRec * h.pointCount);
    for (auto& p : pts) {
        const uint8_t* raw = in.next(CFILE_RAW_POINT_SIZE);
        // On this exit pts already has its full size but only its first part is decoded, so
        // callers must discard it on any result but OVL_OK.
        if (!raw) return OVL_E_DAMAGED;
        p = cfile_decodeRawPoint(raw);
    }
    if (header) *header = h;
    return OVL_OK;
}

int ovl_readSet(int fd, const LoopInfo* loops, int32_t count, LoopSet& set) {
    int rc = ovl_readPoints(fd, set.pts, nullptr);
    if (rc != OVL_OK) return rc;
    // The set gets its own copy of the loop table. Changes made during an operation reach the
    // caller's table only through copyBack.
    set.loops.assign(loops, loops + count);
    int32_t n = int32_t(set.pts.size());
    // Every loop must lie within the points read, because later steps index by these fields
    // unchecked. The sum is 64-bit so that a damaged table cannot overflow it. With 10 points,
    // first 6 and count 4 pass (10), but count 5 is refused (11).
    for (const LoopInfo& l : set.loops)
        if (l.firstIndex < 0 || l.pointCount < 0 || int64_t(l.firstIndex) + l.pointCount > n)
            return OVL_E_DAMAGED;
    return OVL_OK;
}

int ovl_writePoints(int fd, int64_t index, const ContourPoint* pts, size_t n) {
    // The index counts points, not bytes, and the header is left alone: a caller that extends the
    // file has to write the new count itself.
    FioWriter w(fd, kHeader + kRec * index);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* dst = w.reserve(CFILE_RAW_POINT_SIZE);
        if (!dst) return OVL_E_WRITE;
        cfile_encodeRawPoint(pts[i], dst);
    }
    // Records may still sit in the writer here, so success is known only after the flush.
    return w.flush() ? OVL_OK : OVL_E_WRITE;
}

int ovl_writeHeader(int fd, const PointStreamHeader& h) {
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    cfile_encodeStreamHeader(h, raw);
    return fio_writeAt(fd, 0, raw, sizeof raw) ? OVL_OK : OVL_E_WRITE;
}

PointStreamHeader ovl_freshHeader(const PointStreamHeader* base) {
    PointStreamHeader h = base ? *base : cfile_makeStreamHeader(0, 0, 0, 0, 0);
    std::memcpy(h.magic, "ssZZ", 4);
    h.version = CFILE_VERSION_RAW;
    h.pointCount = 0;
    // The start extent is inverted, minimum above maximum, so that the first ordinary point taken
    // in replaces both sides.
    h.minX = h.minY = OVL_EXTENT_MIN_START;
    h.maxX = h.maxY = OVL_EXTENT_MAX_START;
    return h;
}

// --- Output -----------------------------------------------------------------------------------

int overlap_startOutput(int fd, const PointStreamHeader* base) {
    PassOutput& o = gOverlap.output;
    ovl_resetOutput(o, fd);
    o.header = ovl_freshHeader(base);
    // The header goes out at once, so the file is a valid empty stream before any point is
    // written. A failure is also remembered in failed, which makes later flushes report it. With
    // fd -1 nothing is written.
    if (fd >= 0 && ovl_writeHeader(fd, o.header) != OVL_OK) {
        o.failed = 1;
        return OVL_E_WRITE;
    }
    return OVL_OK;
}

int overlap_continueOutput(int fd) {
    PassOutput& o = gOverlap.output;
    // When the output already is this file, its buffered points must be written first: the count
    // and extent are read back from the file below, and the reset would otherwise lose those
    // points.
    if (o.fd == fd && fd >= 0 && ovl_flush(o) != OVL_OK) return OVL_E_WRITE;
    PointStreamHeader h;
    int rc = ovl_readHeader(fd, &h);
    if (rc != OVL_OK) return rc;
    // The stream header read here supplies no loop count, so it is carried across the reset by
    // hand.
    int32_t loops = o.loopCount;
    ovl_resetOutput(o, fd);
    o.loopCount = loops;
    o.header = h;
    // Both start at the file's count, which means an empty buffer whose next point belongs right
    // behind the existing ones.
    o.pointCount = o.bufferBase = h.pointCount;
    o.minX = h.minX;
    o.minY = h.minY;
    o.maxX = h.maxX;
    o.maxY = h.maxY;
    return OVL_OK;
}

int ovl_flush(PassOutput& o) {
    // An output in memory keeps its buffer here, so its points stay available to the caller.
    if (o.fd < 0) return o.failed ? OVL_E_WRITE : OVL_OK;
    // The buffer holds the points from bufferBase up to pointCount. With base 100 and count 130,
    // 30 points are written at index 100, and the base then moves to 130.
    int32_t n = o.pointCount - o.bufferBase;
    if (n > 0 && ovl_writePoints(o.fd, o.bufferBase, o.buffer.data(), size_t(n)) != OVL_OK)
        o.failed = 1;
    // The buffer is emptied even when the write failed. Those points are gone, but failed stays
    // set, so this flush and later ones return OVL_E_WRITE.
    o.buffer.clear();
    o.bufferBase = o.pointCount;
    std::memcpy(o.header.magic, "ssZZ", 4);
    o.header.version = CFILE_VERSION_RAW;
    o.header.pointCount = o.pointCount;
    o.header.minX = o.minX;
    o.header.minY = o.minY;
    o.header.maxX = o.maxX;
    o.header.maxY = o.maxY;
    if (ovl_writeHeader(o.fd, o.header) != OVL_OK) o.failed = 1;
    return o.failed ? OVL_E_WRITE : OVL_OK;
}

int overlap_flushOutput() {
    return ovl_flush(gOverlap.output);
}

void overlap_writePoint(int32_t code, double x, double y, const LoopWriter* writer) {
    LoopWriter plain{};
    try {
        ovl_writePoint(gOverlap.output, code, x, y, writer ? *writer : plain);
    } catch (const std::bad_alloc&) {
        // There is no result to return, so a memory shortage is recorded as a failed output and
        // comes to light at the next flush.
        gOverlap.output.failed = 1;
    }
}

int overlap_readPoint(int fd, int32_t index, ContourPoint* out) {
    int64_t size = fio_size(fd);
    uint8_t raw[CFILE_RAW_POINT_SIZE];
    // The index is checked against the file size, not against the count in the header.
    if (!out || index < 0 || !fio_fits(kHeader + kRec * index, 1, kRec, size) ||
        !fio_readAt(fd, kHeader + kRec * index, raw, sizeof raw))
        return OVL_E_DAMAGED;
    *out = cfile_decodeRawPoint(raw);
    return OVL_OK;
}

int overlap_copyPoints(int fd, int32_t from, int32_t to, const LoopWriter* writer) {
    if (from > to) return OVL_OK;
    std::vector<ContourPoint> pts;
    LoopWriter plain{};
    try {
        PointStreamHeader h;
        int rc = ovl_readHeader(fd, &h);
        if (rc != OVL_OK) return rc;
        // The range is checked against the header in the file, so points of the current output
        // that are still buffered do not count.
        if (from < 0 || to >= h.pointCount) return OVL_E_DAMAGED;
        pts.resize(size_t(to - from + 1));
        // The end offset is exclusive while to is inclusive: from 3 to 5 gives three points, and
        // the reader spans records 3 up to the start of record 6.
        FioReader in(fd, kHeader + kRec * from, kHeader + kRec * (int64_t(to) + 1));
        for (auto& p : pts) {
            const uint8_t* raw = in.next(CFILE_RAW_POINT_SIZE);
            if (!raw) return OVL_E_DAMAGED;
            p = cfile_decodeRawPoint(raw);
        }
        ovl_copyPoints(gOverlap.output, pts, 0, int32_t(pts.size()) - 1, writer ? *writer : plain);
    } catch (const std::bad_alloc&) {
        // Only a backward copy reports the shortage to the user as well. A forward copy leaves
        // that to the caller.
        if (writer && writer->reverse) ovl_reportFatal(OVL_ERR_BACKWARD_COPY, 0);
        return OVL_E_MEMORY;
    }
    return OVL_OK;
}

int overlap_appendStream(int src, int dst, int32_t first, int32_t count, int fresh) {
    try {
        std::vector<ContourPoint> pts;
        // The source is read completely before the destination is touched, so a damaged source
        // leaves the destination unchanged.
        int rc = ovl_readPoints(src, pts, nullptr);
        if (rc != OVL_OK) return rc;
        if (count < 0) {
            first = 0;
            count = int32_t(pts.size());
        }
        if (first < 0 || int64_t(first) + count > int64_t(pts.size())) return OVL_E_DAMAGED;
        PointStreamHeader h;
        if (fresh) {
            h = ovl_freshHeader(nullptr);
        } else if ((rc = ovl_readHeader(dst, &h)) != OVL_OK) {
            return rc;
        }
        for (int32_t i = first; i < first + count; ++i) {
            const ContourPoint& p = pts[size_t(i)];
            h.minX = std::min(h.minX, p.x);
            h.minY = std::min(h.minY, p.y);
            h.maxX = std::max(h.maxX, p.x);
            h.maxY = std::max(h.maxY, p.y);
        }
        // New points go behind the existing ones: with 10 in the destination and 4 to append,
        // writing starts at index 10 and the header gets 14. The points are written before the
        // header, so if they fail the file still has its old count.
        int32_t at = h.pointCount;
        h.pointCount += count;
        if (ovl_writePoints(dst, at, pts.data() + first, size_t(count)) != OVL_OK ||
            ovl_writeHeader(dst, h) != OVL_OK)
            return OVL_E_WRITE;
        // A positive result is a number of points here, not OVL_OK, and 0 is a valid result for an
        // empty range.
        return count;
    } catch (const std::bad_alloc&) {
        return OVL_E_MEMORY;
    }
}

// --- Segments ---------------------------------------------------------------------------------

int overlap_intersectSegments(const ContourPoint& p1, const ContourPoint& p2,
                              const ContourPoint& p3, const ContourPoint& p4, ContourPoint* out) {
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const double x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
    // The cross product of the two directions, so it grows with the segment lengths as well as the
    // angle. For A (0,0)-(4,0) and B (2,-1)-(2,1) it is 8, and the formulas below give the
    // crossing (2,0).
    double d = (x4 - x3) * (y1 - y2) - (y3 - y4) * (x2 - x1);
    if (std::fabs(d) >= kEps) {
        double x = ((x2 - x1) * (x3 * y4 - x4 * y3) - (x1 * y2 - y1 * x2) * (x4 - x3)) / d;
        double y = ((y3 - y4) * (x1 * y2 - y1 * x2) - (y1 - y2) * (x3 * y4 - x4 * y3)) / d;
        if (out) {
            out->x = x;
            out->y = y;
        }
        // The smaller end belongs to the range and the larger does not, so a crossing at the joint
        // of two segments running on in the same direction counts for one of them only: 4 is
        // outside 2..4 but inside 4..6.
        auto halfOpen = [](double v, double a, double b) {
            return v >= std::min(a, b) && v < std::max(a, b);
        };
        bool in;
        if (std::fabs(x1 - x2) < kEps) {
            // Equal ends make a half-open range empty, so no crossing could be found in it.
            if (y1 == y2 || x3 == x4) return OVL_X_OUTSIDE;
            in = halfOpen(y, y1, y2) && halfOpen(x, x3, x4);
        } else if (std::fabs(x3 - x4) < kEps) {
            in = halfOpen(x, x1, x2) && halfOpen(y, y3, y4);
        } else {
            // From A's start (included) towards its end (excluded).
            bool onA = x1 < x2 ? (x >= x1 && x < x2) : (x <= x1 && x > x2);
            in = onA && halfOpen(x, x3, x4);
        }
        return in ? OVL_X_CROSSING : OVL_X_OUTSIDE;
    }

    // Parallel: collinear only when both quadrilaterals between them are flat.
    auto area4 = [](const ContourPoint& a, const ContourPoint& b, const ContourPoint& c,
                    const ContourPoint& e) {
        return 0.5 * ((a.x * b.y - b.x * a.y) + (b.x * c.y - c.x * b.y) + (c.x * e.y - e.x * c.y) +
                      (e.x * a.y - a.x * e.y));
    };
    // Both orders are needed because one of them may cross itself and cancel out. For A
    // (0,0)-(4,0) and B (0,1)-(4,1) the first area is 0 and the second is 4, so the segments are
    // parallel. With B reversed it is the first that shows the gap.
    if (std::fabs(area4(p1, p4, p3, p2)) >= 0.005 || std::fabs(area4(p1, p2, p4, p3)) >= 0.005)
        return OVL_X_PARALLEL;

    auto outside = [](double v, double a, double b) {
        return (v > a + kEps && v > b + kEps) || (v < a - kEps && v < b - kEps);
    };
    // Positions are compared along x unless the segment is vertical within the tolerance, when
    // only y tells them apart.
    bool alongXofB = std::fabs(x3 - x4) > kEps;
    bool alongXofA = std::fabs(x1 - x2) > kEps;
    // Starts as OVL_X_PARALLEL (3) with all four "within" bits set, and each end found outside
    // clears its bit. A (0,0)-(4,0) and B (2,0)-(6,0) leave 0x63: p2 in B and p3 in A. With every
    // bit cleared, the plain OVL_X_PARALLEL remains.
    int r = 0xF3;
    if (alongXofB ? outside(x1, x3, x4) : outside(y1, y3, y4)) r &= ~OVL_X_P1_IN_B;
    if (alongXofB ? outside(x2, x3, x4) : outside(y2, y3, y4)) r &= ~OVL_X_P2_IN_B;
    if (alongXofA ? outside(x3, x1, x2) : outside(y3, y1, y2)) r &= ~OVL_X_P3_IN_A;
    if (alongXofA ? outside(x4, x1, x2) : outside(y4, y1, y2)) r &= ~OVL_X_P4_IN_A;
    auto same = [](const ContourPoint& a, const ContourPoint& b) {
        return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps;
    };
    auto coincidences = [&]() {
        if (same(p1, p3)) r |= OVL_X_P1_IS_P3;
        if (same(p1, p4)) r |= OVL_X_P1_IS_P4;
        if (same(p2, p3)) r |= OVL_X_P2_IS_P3;
        if (same(p2, p4)) r |= OVL_X_P2_IS_P4;
    };
    const int aPair = OVL_X_P1_IN_B | OVL_X_P2_IN_B, bPair = OVL_X_P3_IN_A | OVL_X_P4_IN_A;
    // A lies wholly within B, so an end of B can be within A only where it meets an end of A. Its
    // bit is replaced by the coincidence flags: A 0..4 and B 0..6 on one line turn 0xE3 into
    // 0x1C3.
    if ((r & aPair) == aPair) {
        bool had = (r & bPair) != 0;
        r &= ~bPair;
        if (had) coincidences();
    }
    // The mirrored case. Identical segments do not get here, because the block above has already
    // cleared B's bits, so they are reported as A within B.
    if ((r & bPair) == bPair) {
        bool had = (r & aPair) != 0;
        r &= ~aPair;
        if (had) coincidences();
    }
    return r;
}

// --- Crossing lists ---------------------------------------------------------------------------

void overlap_addCrossing(CrossingRecord* list, const ContourPoint& point,
                         const ContourPoint& reference, const ContourPoint& next, int32_t segment,
                         int32_t otherLoop, int atVertex, int commit, int touch) {
    // Writes to the slot at crossingCount without a bounds check, so the caller must provide room
    // for one record beyond those committed.
    CrossingRecord& r = list[gOverlap.crossingCount];
    r = ovl_makeRecord(point, reference, next, segment, otherLoop, atVertex != 0, touch != 0);
    r.serial = gOverlap.crossingCount;
    if (commit) ++gOverlap.crossingCount;
}

int overlap_compareCrossings(const CrossingRecord* r1, const CrossingRecord* r2) {
    if (r1->segment != r2->segment) return r1->segment < r2->segment ? -1 : 1;
    // Distances are compared exactly. A tolerance would make the order inconsistent over several
    // close records and unfit for sorting.
    if (r1->distance != r2->distance) return r1->distance < r2->distance ? -1 : 1;
    if (r1->touch != r2->touch) return r1->touch ? -1 : 1;
    return 0;
}

int32_t overlap_findPartner(const CrossingRecord* list, const CrossingRecord* other,
                            int32_t index) {
    // The length comes from the module's record, so both lists must belong to the last search.
    int32_t n = gOverlap.crossingCount;
    for (int32_t i = 0; i < n; ++i)
        if (other[i].serial == list[index].serial) return i;
    return n;
}

int32_t overlap_nextOnLoop(int32_t index, const CrossingRecord* records, const LoopInfo* loops,
                           int32_t loop, int* wrapped) {
    const LoopInfo& l = loops[loop];
    int32_t last = l.firstIndex + l.pointCount - 1;
    if (wrapped) *wrapped = 0;
    // Relies on the sorted list, in which the records of one loop stand together. For a loop of
    // points 10 to 14 and records on segments 3, 11, 13 and 20, index 1 leads to 2, while index 2
    // wraps back to 1 because 20 lies past the loop. A single record leads to itself, wrapped.
    if (index + 1 < gOverlap.crossingCount && records[index + 1].segment <= last) return index + 1;
    if (wrapped) *wrapped = 1;
    for (int32_t i = 0; i < gOverlap.crossingCount; ++i)
        if (records[i].segment >= l.firstIndex) return i;
    return gOverlap.crossingCount;
}

// --- The operation on files -------------------------------------------------------------------

namespace {

void copyBack(const LoopSet& set, LoopInfo* loops) {
    std::copy(set.loops.begin(), set.loops.end(), loops);
}

CrossingLists listsFrom(const CrossingRecord* a, const CrossingRecord* b, int32_t count) {
    CrossingLists l;
    l.a.assign(a, a + count);
    l.b.assign(b, b + count);
    // Has to come after both lists are filled.
    l.index();
    return l;
}

}  // namespace

int overlap_findIntersections(int fdA, LoopInfo* loopsA, int32_t countA, int32_t loopA, int fdB,
                              LoopInfo* loopsB, int32_t countB, int32_t loopB,
                              CrossingRecord** recordsA, CrossingRecord** recordsB, int32_t* count,
                              int showProgress) {
    if (!recordsA || !recordsB || !count) return OVL_E_OPEN;
    *recordsA = *recordsB = nullptr;
    *count = 0;
    // Cleared before any check can fail, so an error leaves null lists and a count of 0 that agree
    // with each other.
    gOverlap.crossingCount = 0;
    // A negative loop number passes, as it stands for all loops.
    if (loopA >= countA || loopB >= countB) return OVL_E_DAMAGED;
    try {
        LoopSet a, b;
        int rc = ovl_readSet(fdA, loopsA, countA, a);
        if (rc == OVL_OK) rc = ovl_readSet(fdB, loopsB, countB, b);
        if (rc != OVL_OK) return rc;
        CrossingLists lists;
        ovl_findCrossings(a, loopA, b, loopB, lists);
        ovl_step(showProgress, 100);
        size_t n = lists.a.size();
        // Allocated with malloc because the lists leave as raw pointers that overlap_freeCrossings
        // releases with free. The extra record keeps the size above zero, so a null pointer always
        // means a shortage, even without crossings.
        auto* la = static_cast<CrossingRecord*>(std::malloc((n + 1) * sizeof(CrossingRecord)));
        auto* lb = static_cast<CrossingRecord*>(std::malloc((n + 1) * sizeof(CrossingRecord)));
        if (!la || !lb) {
            // One of the two may have succeeded. Freeing null does nothing, and the exception goes
            // to the handler below.
            std::free(la);
            std::free(lb);
            throw std::bad_alloc();
        }
        std::copy(lists.a.begin(), lists.a.end(), la);
        std::copy(lists.b.begin(), lists.b.end(), lb);
        // The callers' tables change only now that nothing can fail any more.
        copyBack(a, loopsA);
        copyBack(b, loopsB);
        *recordsA = la;
        *recordsB = lb;
        *count = gOverlap.crossingCount = int32_t(n);
        return OVL_OK;
    } catch (const std::bad_alloc&) {
        ovl_reportFatal(OVL_ERR_CROSSINGS, 0);
        return OVL_E_MEMORY;
    }
}

void overlap_freeCrossings(CrossingRecord* recordsA, CrossingRecord* recordsB) {
    std::free(recordsA);
    std::free(recordsB);
}

int overlap_classifyLoops(int fd, LoopInfo* loops, int32_t count, int32_t loop,
                          CrossingRecord* records, int otherFd, const LoopInfo* otherLoops,
                          int32_t otherLoop, ProgressBox* progress, int nudge) {
    if (loop >= count) return OVL_E_DAMAGED;
    try {
        LoopSet set, other;
        int rc = ovl_readSet(fd, loops, count, set);
        if (rc == OVL_OK) rc = ovl_readPoints(otherFd, other.pts, nullptr);
        if (rc != OVL_OK) return rc;
        if (otherLoop >= 0) {
            // Copies the table up to and including otherLoop so that the loop keeps its index:
            // loop 2 needs three entries. Only that last entry is checked against the points, as
            // only this loop is asked for.
            other.loops.assign(otherLoops, otherLoops + otherLoop + 1);
            const LoopInfo& l = other.loops.back();
            if (l.firstIndex < 0 ||
                int64_t(l.firstIndex) + l.pointCount > int64_t(other.pts.size()))
                return OVL_E_DAMAGED;
        }
        // The number of records is taken from the module's record, so this must follow the search
        // that produced them, with no other search in between.
        std::vector<CrossingRecord> list(records, records + gOverlap.crossingCount);
        ovl_classify(set, loop, list, other, otherLoop, nudge);
        std::copy(list.begin(), list.end(), records);
        copyBack(set, loops);
        if (progress)
            if (auto step = core_services().progressStep) step(progress, 100);
        return OVL_OK;
    } catch (const std::bad_alloc&) {
        ovl_reportFatal(OVL_ERR_CROSSINGS, 0);
        return OVL_E_MEMORY;
    }
}

int overlap_traceResult(int fdA, LoopInfo* loopsA, int32_t countA, int32_t loopA, int fdB,
                        LoopInfo* loopsB, int32_t countB, int32_t loopB, CrossingRecord* recordsA,
                        CrossingRecord* recordsB, int32_t count, int keepA, int keepB,
                        int keepFillers) {
    if (loopA >= countA || loopB >= countB || count < 0) return OVL_E_DAMAGED;
    PassOutput& o = gOverlap.output;
    try {
        LoopSet a, b;
        int rc = ovl_readSet(fdA, loopsA, countA, a);
        if (rc == OVL_OK) rc = ovl_readSet(fdB, loopsB, countB, b);
        // Takes up the count and extent in the output file so that the result loops are appended.
        // An output in memory just goes on.
        if (rc == OVL_OK && o.fd >= 0) rc = overlap_continueOutput(o.fd);
        if (rc != OVL_OK) return rc;
        CrossingLists lists = listsFrom(recordsA, recordsB, count);
        int32_t dropped = ovl_trace(a, loopA, b, loopB, lists, keepA, keepB, keepFillers, o);
        std::copy(lists.a.begin(), lists.a.end(), recordsA);
        std::copy(lists.b.begin(), lists.b.end(), recordsB);
        // Flushed even when loops were dropped, so those that closed reach the file. A write error
        // takes precedence over the report of a dropped loop.
        rc = ovl_flush(o);
        if (rc == OVL_OK && dropped) {
            ovl_report(OVL_MSG_LOOP_LEFT_OUT);
            return OVL_E_DAMAGED;
        }
        return rc;
    } catch (const std::bad_alloc&) {
        ovl_reportFatal(OVL_ERR_CROSSINGS, 0);
        return OVL_E_MEMORY;
    }
}
