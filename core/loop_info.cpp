#include "core/loop_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/contour_file.h"
#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/system.h"
#include "core/user_reports.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace {

constexpr int64_t kPoints = int64_t(CFILE_STREAM_HEADER_SIZE);
constexpr int64_t kRec = int64_t(CFILE_RAW_POINT_SIZE);
constexpr int32_t kOrientBuffer = 1638;
constexpr int32_t kCompactBuffer = 3250;

enum : int {
    ERR_ORIENT_MEMORY = 1014,
    ERR_COMPACT_MEMORY = 1020,
};

void reportFatal(int code) {
    dbg_trace("internal error %d", code);
    core_reports().keep(CORE_REPORT_INTERNAL_ERROR, code);
}

int64_t pointAt(int64_t index) {
    return kPoints + kRec * index;
}

// Reads the header of a loop file and checks that its points fit the file.
int readStreamHeader(int fd, PointStreamHeader* out, int64_t* fileSize = nullptr) {
    if (fd < 0) return CFILE_E_OPEN;
    int64_t size = fio_size(fd);
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    if (!fio_fits(0, 1, CFILE_STREAM_HEADER_SIZE, size) || !fio_readAt(fd, 0, raw, sizeof raw))
        return CFILE_E_DAMAGED;
    PointStreamHeader h = cfile_decodeStreamHeader(raw);
    if (std::memcmp(h.magic, "ssZZ", 4) != 0 || h.version != CFILE_VERSION_RAW ||
        h.pointCount < 0 || !fio_fits(kPoints, h.pointCount, kRec, size))
        return CFILE_E_DAMAGED;
    *out = h;
    if (fileSize) *fileSize = size;
    return 0;
}

bool writePoint(int fd, int64_t index, const ContourPoint& p) {
    uint8_t raw[CFILE_RAW_POINT_SIZE];
    cfile_encodeRawPoint(p, raw);
    return fio_writeAt(fd, pointAt(index), raw, sizeof raw);
}

// A point buffer of up to want points, halved while it cannot be had.
std::unique_ptr<uint8_t[]> pointBuffer(int32_t want, int32_t* got) {
    for (int32_t n = want < 1 ? 1 : want; n >= 1; n /= 2) {
        std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size_t(n) * size_t(kRec)]);
        if (buf) {
            *got = n;
            return buf;
        }
    }
    *got = 0;
    return nullptr;
}

// Whether the ray upward from (mx, my) crosses the edge a -> b.
bool crossesUp(const ContourPoint& a, const ContourPoint& b, double mx, double my) {
    if (!(my < a.y || my < b.y)) return false;
    if (!((b.x < mx && mx <= a.x) || (a.x < mx && mx <= b.x))) return false;
    double dx = b.x - a.x;
    return dx != 0.0 && my < a.y + (mx - a.x) * (b.y - a.y) / dx;
}

// Whether p lies on the edge a -> b (within 1e-9).
bool onEdge(const ContourPoint& a, const ContourPoint& b, double px, double py) {
    constexpr double kOn = 1e-9;
    if (px < std::fmin(a.x, b.x) - kOn || px > std::fmax(a.x, b.x) + kOn ||
        py < std::fmin(a.y, b.y) - kOn || py > std::fmax(a.y, b.y) + kOn)
        return false;
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::hypot(dx, dy);
    if (len == 0) return std::fabs(px - a.x) <= kOn && std::fabs(py - a.y) <= kOn;
    return std::fabs(dx * (py - a.y) - dy * (px - a.x)) <= kOn * len;
}

// The edges of one closed loop in columns of x, for the points that may lie inside it.
struct EdgeColumns {
    const ContourPoint* p = nullptr;  // the loop's points; edge k runs from p[k] to p[k + 1]
    int32_t edges = 0;
    double x0 = 0, width = 1;
    int32_t columns = 1;
    std::vector<int32_t> start, items;

    int32_t column(double x) const {
        double c = std::floor((x - x0) / width);
        if (!(c >= 0)) return 0;
        return c >= columns ? columns - 1 : int32_t(c);
    }
    void build(const ContourPoint* points, int32_t count, double minX, double maxX) {
        p = points;
        edges = count - 1;
        columns = edges > 16 ? std::min(edges / 2, 1 << 16) : 1;
        x0 = minX;
        width = maxX > minX ? (maxX - minX) / columns : 1;
        start.assign(size_t(columns) + 1, 0);
        items.clear();
        if (columns == 1) return;
        for (int32_t k = 0; k < edges; ++k)
            for (int32_t c = column(std::fmin(p[k].x, p[k + 1].x)),
                         e = column(std::fmax(p[k].x, p[k + 1].x));
                 c <= e; ++c)
                ++start[size_t(c) + 1];
        for (int32_t c = 0; c < columns; ++c)
            start[size_t(c) + 1] += start[size_t(c)];
        items.resize(size_t(start.back()));
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (int32_t k = 0; k < edges; ++k)
            for (int32_t c = column(std::fmin(p[k].x, p[k + 1].x)),
                         e = column(std::fmax(p[k].x, p[k + 1].x));
                 c <= e; ++c)
                items[size_t(fill[size_t(c)]++)] = k;
    }
    // Calls f(k) for every edge whose x range may hold x.
    template <typename F>
    void near(double x, F f) const {
        if (columns == 1) {
            for (int32_t k = 0; k < edges; ++k)
                f(k);
            return;
        }
        int32_t c = column(x);
        for (int32_t i = start[size_t(c)]; i < start[size_t(c) + 1]; ++i)
            f(items[size_t(i)]);
    }
    bool onBoundary(double x, double y) const {
        bool on = false;
        near(x, [&](int32_t k) { on = on || onEdge(p[k], p[k + 1], x, y); });
        return on;
    }
    // Whether the ray upward from (x, y) crosses the loop an odd number of times.
    bool oddCrossings(double x, double y) const {
        int32_t n = 0;
        near(x, [&](int32_t k) { n += crossesUp(p[k], p[k + 1], x, y); });
        return n & 1;
    }
};

// Depth of every closed loop: the closed loops whose edges the ray upward from its start crosses
// an odd number of times. Only loops whose extent holds the start are looked at. A start on the
// other loop's outline says nothing about inside or outside, so the loop's first point (or edge
// middle) off that outline decides instead; a loop lying wholly on it is not inside.
void nestLoops(const std::vector<ContourPoint>& pts, std::vector<LoopInfo>& loops) {
    std::vector<int32_t> byX;
    for (int32_t k = 0; k < int32_t(loops.size()); ++k)
        if (loops[size_t(k)].closed) byX.push_back(k);
    std::sort(byX.begin(), byX.end(), [&](int32_t a, int32_t b) {
        return loops[size_t(a)].firstX < loops[size_t(b)].firstX;
    });
    std::vector<double> xs;
    for (int32_t k : byX)
        xs.push_back(loops[size_t(k)].firstX);
    EdgeColumns cols;
    std::vector<int32_t> inside;
    for (int32_t li : byX) {
        const LoopInfo& l = loops[size_t(li)];
        std::vector<int32_t> candidates;
        for (auto it = std::lower_bound(xs.begin(), xs.end(), l.minX);
             it != xs.end() && *it <= l.maxX; ++it) {
            int32_t mi = byX[size_t(it - xs.begin())];
            const LoopInfo& m = loops[size_t(mi)];
            if (mi != li && m.firstY >= l.minY && m.firstY <= l.maxY) candidates.push_back(mi);
        }
        if (candidates.empty()) continue;
        cols.build(pts.data() + l.firstIndex, l.pointCount, l.minX, l.maxX);
        for (int32_t mi : candidates) {
            const LoopInfo& m = loops[size_t(mi)];
            double x = m.firstX, y = m.firstY;
            if (cols.onBoundary(x, y)) {
                bool found = false;
                const ContourPoint* q = pts.data() + m.firstIndex;
                for (int32_t j = 1; j < m.pointCount && !found; ++j)
                    if (!cols.onBoundary(q[j].x, q[j].y)) {
                        x = q[j].x;
                        y = q[j].y;
                        found = true;
                    }
                for (int32_t j = 0; j + 1 < m.pointCount && !found; ++j) {
                    double cx = (q[j].x + q[j + 1].x) / 2, cy = (q[j].y + q[j + 1].y) / 2;
                    if (!cols.onBoundary(cx, cy)) {
                        x = cx;
                        y = cy;
                        found = true;
                    }
                }
                if (!found) continue;
            }
            if (cols.oddCrossings(x, y)) ++loops[size_t(mi)].depth;
        }
    }
}

}  // namespace

// --- Orientation marks ----------------------------------------------------------------------

int loop_markOrientation(int fd, int32_t count, int32_t* loops) {
    if (loops) *loops = 0;
    if (fd < 0) return CFILE_E_OPEN;
    int64_t size = fio_size(fd);
    if (count == -1) {
        PointStreamHeader h;
        int rc = readStreamHeader(fd, &h);
        if (rc != 0) return rc;
        count = h.pointCount;
    }
    if (count < 0 || !fio_fits(kPoints, count, kRec, size)) return CFILE_E_DAMAGED;

    bool haveStart = false;
    int64_t startIndex = 0;
    ContourPoint start{}, prev{};
    double area = 0.0;
    int32_t found = 0;
    // Each edge a -> b adds (a.x - b.x) * (a.y + b.y): above 0 for a counter-clockwise loop.
    auto finish = [&]() {
        area += (prev.x - start.x) * (prev.y + start.y);
        ContourPoint mark{area > 0.0 ? PT_START | PT_POSITIVE_AREA : PT_START, start.x, start.y};
        return writePoint(fd, startIndex, mark);
    };
    FioReader in(fd, kPoints, pointAt(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* raw = in.next(CFILE_RAW_POINT_SIZE);
        if (!raw) return CFILE_E_DAMAGED;
        ContourPoint p = cfile_decodeRawPoint(raw);
        if ((p.code & 0xF) == PT_START) {
            if (haveStart && !finish()) return CFILE_E_WRITE;
            haveStart = true;
            startIndex = i;
            start = p;
            area = 0.0;
            ++found;
        } else {
            area += (prev.x - p.x) * (prev.y + p.y);
        }
        prev = p;
    }
    if (haveStart && !finish()) return CFILE_E_WRITE;
    fio_seek(fd, pointAt(count));
    if (loops) *loops = found;
    return 1;
}

// --- Loop table -----------------------------------------------------------------------------

void loop_freeInfos(LoopInfo* table) {
    std::free(table);
}

int loop_buildInfos(int fd, LoopInfo** out, int32_t expected, double tolerance, int32_t* found) {
    if (found) *found = 0;
    if (!out) return CFILE_E_OPEN;
    *out = nullptr;
    if (expected <= 0) return 0;
    if (fd < 0) {
        *out = static_cast<LoopInfo*>(std::calloc(size_t(expected), sizeof(LoopInfo)));
        return *out ? 1 : 0;
    }
    PointStreamHeader h;
    int rc = readStreamHeader(fd, &h);
    if (rc != 0) return rc;

    std::vector<LoopInfo> loops;
    try {
        loops.reserve(size_t(expected));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    ContourPoint last{};
    // The points stay for the nesting test, with every closed loop's last point on its start.
    std::vector<ContourPoint> pts;
    try {
        pts.reserve(size_t(h.pointCount));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Closes the loop before point `index`: its extent, and whether its end meets its start.
    auto finish = [&](int32_t index) {
        LoopInfo& l = loops.back();
        l.minX = minX;
        l.maxX = maxX;
        l.minY = minY;
        l.maxY = maxY;
        l.pointCount = index - l.firstIndex;
        // A loop of its start point alone is not closed: snapping would turn the start itself.
        if (l.pointCount > 1 && std::fabs(l.firstX - last.x) < tolerance &&
            std::fabs(l.firstY - last.y) < tolerance) {
            l.closed = 1;
            pts[size_t(index) - 1] = ContourPoint{PT_LINE, l.firstX, l.firstY};
            if (!writePoint(fd, index - 1, pts[size_t(index) - 1])) return false;
        } else {
            l.closed = 0;
        }
        return true;
    };
    FioReader in(fd, kPoints, pointAt(h.pointCount));
    for (int32_t i = 0; i < h.pointCount; ++i) {
        const uint8_t* raw = in.next(CFILE_RAW_POINT_SIZE);
        if (!raw) return CFILE_E_DAMAGED;
        ContourPoint p = cfile_decodeRawPoint(raw);
        if (i == 0 || (p.code & 0xF) == PT_START) {
            if (i > 0 && !finish(i)) return CFILE_E_WRITE;
            minX = minY = DBL_MAX;
            maxX = maxY = -DBL_MAX;
            LoopInfo l{};
            l.firstIndex = i;
            l.firstX = p.x;
            l.firstY = p.y;
            l.positive = int16_t(p.code & PT_POSITIVE_AREA);
            try {
                loops.push_back(l);
            } catch (const std::bad_alloc&) {
                return 0;
            }
        }
        if (p.x < minX) minX = p.x;
        if (p.x > maxX) maxX = p.x;
        if (p.y < minY) minY = p.y;
        if (p.y > maxY) maxY = p.y;
        last = p;
        pts.push_back(p);
    }
    if (!loops.empty() && !finish(h.pointCount)) return CFILE_E_WRITE;

    int32_t real = int32_t(loops.size());
    if (real > expected)
        core_reports().keep(CORE_REPORT_LOOPS_ABOVE);
    else if (real != expected)
        core_reports().keep(CORE_REPORT_LOOPS_BELOW);

    try {
        nestLoops(pts, loops);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    size_t slots = size_t(real > expected ? real : expected);
    auto* table = static_cast<LoopInfo*>(std::calloc(slots, sizeof(LoopInfo)));
    if (!table) return 0;
    std::copy(loops.begin(), loops.end(), table);
    *out = table;
    if (found) *found = real;
    return 1;
}

// --- Loop directions ------------------------------------------------------------------------

int loop_orientStream(int* fd, const char* name, LoopInfo* table, int32_t count, int16_t invert,
                      int16_t keep) {
    if (!fd || *fd < 0 || !name || !path_isPlainName(name) || count < 0 || (count > 0 && !table))
        return CFILE_E_OPEN;
    PointStreamHeader h;
    int rc = readStreamHeader(*fd, &h);
    if (rc != 0) return rc;
    int64_t total = 0;
    int32_t largest = 1;
    for (int32_t k = 0; k < count; ++k) {
        const LoopInfo& l = table[k];
        if (l.firstIndex < 0 || l.pointCount < 1 ||
            int64_t(l.firstIndex) + l.pointCount > h.pointCount)
            return CFILE_E_DAMAGED;
        total += l.pointCount;
        if (l.pointCount > largest) largest = l.pointCount;
    }
    if (total > INT32_MAX) return CFILE_E_LIMIT;

    int32_t capacity = 0;
    auto buf = pointBuffer(largest < kOrientBuffer ? largest : kOrientBuffer, &capacity);
    if (!buf) {
        reportFatal(ERR_ORIENT_MEMORY);
        return CFILE_E_MEMORY;
    }
    // The new file takes the old one's name in one step, so the loops are never lost between.
    std::string oldPath = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    AtomicFile aside;
    if (!file_openTempAside(&aside, oldPath)) return CFILE_E_OPEN;

    PointStreamHeader nh = h;
    nh.pointCount = int32_t(total);
    uint8_t raw[CFILE_STREAM_HEADER_SIZE];
    // The header goes over unchanged but for the count of the points actually copied.
    if (!fio_readAt(*fd, 0, raw, sizeof raw)) return CFILE_E_DAMAGED;
    bytes::putU32le(raw + 6, uint32_t(nh.pointCount));
    FioWriter w(aside.fd(), 0);
    w.put(raw, sizeof raw);

    for (int32_t k = 0; k < count; ++k) {
        LoopInfo& l = table[k];
        bool odd = (l.depth & 1) != 0;
        bool reverse = keep ? false : ((l.positive != 0 && !odd) || (l.positive == 0 && odd));
        if (invert) reverse = !reverse;
        int64_t first = l.firstIndex, n = l.pointCount;
        if (reverse) {
            l.positive = int16_t(l.positive ? 0 : 1);
            // Pieces from the loop's end; each piece written back to front.
            for (int64_t hi = first + n; hi > first;) {
                int64_t lo = hi - capacity > first ? hi - capacity : first;
                size_t bytesN = size_t(hi - lo) * size_t(kRec);
                if (!fio_readAt(*fd, pointAt(lo), buf.get(), bytesN)) return CFILE_E_DAMAGED;
                for (int64_t j = hi - 1; j >= lo; --j) {
                    ContourPoint p = cfile_decodeRawPoint(buf.get() + size_t(j - lo) * kRec);
                    if (j == first + n - 1)
                        p.code = PT_START;
                    else if (j == first)
                        p.code = PT_LINE;
                    uint8_t* dst = w.reserve(CFILE_RAW_POINT_SIZE);
                    if (!dst) return CFILE_E_WRITE;
                    cfile_encodeRawPoint(p, dst);
                }
                hi = lo;
            }
        } else {
            for (int64_t lo = first; lo < first + n;) {
                int64_t hi = lo + capacity < first + n ? lo + capacity : first + n;
                size_t bytesN = size_t(hi - lo) * size_t(kRec);
                if (!fio_readAt(*fd, pointAt(lo), buf.get(), bytesN)) return CFILE_E_DAMAGED;
                for (int64_t j = lo; j < hi; ++j) {
                    ContourPoint p = cfile_decodeRawPoint(buf.get() + size_t(j - lo) * kRec);
                    if (j == first) p.code = PT_START;
                    uint8_t* dst = w.reserve(CFILE_RAW_POINT_SIZE);
                    if (!dst) return CFILE_E_WRITE;
                    cfile_encodeRawPoint(p, dst);
                }
                lo = hi;
            }
        }
    }
    if (!w.flush() || !aside.commitScratch()) return CFILE_E_WRITE;
    sys_handOverTempFile(name);
    // The caller's descriptor still reads the old file: it moves to the new one.
    UniqueFd old(*fd);
    *fd = ::open(oldPath.c_str(), O_RDWR | O_CLOEXEC);
    return *fd >= 0 ? 1 : CFILE_E_OPEN;
}

// --- Filler points --------------------------------------------------------------------------

int loop_compactStream(int fd) {
    PointStreamHeader h;
    int rc = readStreamHeader(fd, &h);
    if (rc != 0) return rc;
    if (h.pointCount == 0) return 0;
    int32_t capacity = 0;
    auto buf =
        pointBuffer(h.pointCount < kCompactBuffer ? h.pointCount : kCompactBuffer, &capacity);
    if (!buf) {
        reportFatal(ERR_COMPACT_MEMORY);
        return CFILE_E_MEMORY;
    }
    // Kept points move forward in place: the write position never passes the read position.
    int64_t kept = 0;
    for (int64_t at = 0; at < h.pointCount;) {
        int64_t n = h.pointCount - at < capacity ? h.pointCount - at : capacity;
        if (!fio_readAt(fd, pointAt(at), buf.get(), size_t(n) * size_t(kRec)))
            return CFILE_E_DAMAGED;
        int64_t keep = 0;
        for (int64_t j = 0; j < n; ++j) {
            uint8_t* rec = buf.get() + size_t(j) * size_t(kRec);
            int32_t code = int32_t(bytes::getU32le(rec));
            if (code == PT_FILLER) continue;
            bytes::putU32le(rec, uint32_t(code & 0xF));
            if (keep != j) std::memmove(buf.get() + size_t(keep) * kRec, rec, size_t(kRec));
            ++keep;
        }
        if (keep > 0 && !fio_writeAt(fd, pointAt(kept), buf.get(), size_t(keep) * size_t(kRec)))
            return CFILE_E_WRITE;
        kept += keep;
        at += n;
    }
    uint8_t count[4];
    bytes::putU32le(count, uint32_t(kept));
    if (!fio_writeAt(fd, 6, count, sizeof count)) return CFILE_E_WRITE;
    return int(kept);
}
