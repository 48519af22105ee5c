// Self-crossing removal of raw offset loops: the crossings of each loop with itself, the pieces
// between them, which of them belong to the offset (by winding number on a closed loop, by a
// running level along an open one), the trace that joins them at the crossings, and the pieces
// whose orientation says they are not part of the offset.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <utility>

#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/path.h"
#include "shapes/offset.h"
#include "shapes/offset_winding.h"
#include "shapes/overlap.h"
#include "shapes/overlap_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kVertical = 0.001;  // |dx| below this: a vertical segment
constexpr double kParallel = 0.0001;
constexpr double kWiden = 0.001;
constexpr int64_t kHeader = int64_t(CFILE_STREAM_HEADER_SIZE);
constexpr int64_t kRec = int64_t(CFILE_RAW_POINT_SIZE);

constexpr int32_t kCodeStart = 1;
constexpr int32_t kCodeEnd = 6;
constexpr int32_t kCodeRemoved = 0;

struct Segment {
    double minX, minY, maxX, maxY;
    double m, b;  // y = m x + b unless vertical
    double alpha;
    bool vertical;
};

// Buffers reused from loop to loop.
struct Workspace {
    std::vector<Segment> segs;
    std::vector<int32_t> order;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<int32_t> firstOf, fill, partners;  // the pairs by their first segment
    std::vector<OffsetCrossing> recs;
    std::vector<ContourPoint> pts;
    std::vector<int32_t> byX;
    OffsetWinding winding;
    std::vector<int8_t> side;  // of the piece after each record: boundsRegion
    std::vector<uint8_t> sized;
    std::vector<std::array<size_t, 4>> halves;
    std::vector<uint8_t> keep;
    std::vector<uint8_t> marks;
    std::vector<int32_t> along;  // the records in their order along the loop
    // Where each record went in that order; the two records of a crossing are made one after the
    // other (2 c and 2 c + 1).
    std::vector<int32_t> recordsOf;
};

// How the removal of one loop ended.
enum class Stage { Done, NoCrossingMemory, NoInsertMemory };

double normalised(double a) {
    while (a > kPi)
        a -= 2 * kPi;
    while (a < -kPi)
        a += 2 * kPi;
    return a;
}

Segment segmentOf(const ContourPoint& p, const ContourPoint& q) {
    Segment s{};
    s.minX = std::min(p.x, q.x);
    s.maxX = std::max(p.x, q.x);
    s.minY = std::min(p.y, q.y);
    s.maxY = std::max(p.y, q.y);
    // Only differences of angles are used, so the direction is taken from q back to p.
    double dx = p.x - q.x, dy = p.y - q.y;
    if (std::fabs(dx) < kVertical) {
        s.vertical = true;
        s.alpha = dy >= 0 ? kPi / 2 : -kPi / 2;
    } else {
        s.m = dy / dx;
        s.b = p.y - s.m * p.x;
        s.alpha = std::atan2(dy, dx);
    }
    return s;
}

bool accepted(const Segment& s, double x, double y) {
    return s.minX - kWiden <= x && x < s.maxX + kWiden && s.minY - kWiden <= y &&
           y < s.maxY + kWiden;
}

bool boxesMeet(const Segment& a, const Segment& b) {
    return !(a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY);
}

double distanceFrom(const ContourPoint& p, double x, double y) {
    return std::sqrt((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y));
}

// Every pair of non-adjacent segments whose boxes meet, in the order of the plain pairwise search
// (i ascending, then j), found by sweeping the boxes along x.
void candidatePairs(Workspace& w, int32_t segCount, bool closed) {
    w.pairs.clear();
    w.order.resize(size_t(segCount));
    for (int32_t k = 0; k < segCount; ++k)
        w.order[size_t(k)] = k;
    std::sort(w.order.begin(), w.order.end(), [&](int32_t a, int32_t b) {
        double ma = w.segs[size_t(a)].minX, mb = w.segs[size_t(b)].minX;
        return ma < mb || (ma == mb && a < b);
    });
    for (size_t u = 0; u < w.order.size(); ++u) {
        const Segment& a = w.segs[size_t(w.order[u])];
        for (size_t v = u + 1; v < w.order.size(); ++v) {
            const Segment& b = w.segs[size_t(w.order[v])];
            if (b.minX > a.maxX) break;
            if (a.maxY < b.minY || b.maxY < a.minY) continue;
            int32_t i = std::min(w.order[u], w.order[v]);
            int32_t j = std::max(w.order[u], w.order[v]);
            // Neighbours share a point; on a closed loop the last segment meets the first.
            if (j < i + 2 || (closed && i == 0 && j == segCount - 1)) continue;
            w.pairs.emplace_back(i, j);
        }
    }
    // Into that order: counted by i, placed, each i's partners sorted.
    w.firstOf.assign(size_t(segCount) + 1, 0);
    for (auto [i, j] : w.pairs)
        ++w.firstOf[size_t(i) + 1];
    for (size_t k = 0; k < size_t(segCount); ++k)
        w.firstOf[k + 1] += w.firstOf[k];
    w.partners.resize(w.pairs.size());
    w.fill.assign(w.firstOf.begin(), w.firstOf.end() - 1);
    for (auto [i, j] : w.pairs)
        w.partners[size_t(w.fill[size_t(i)]++)] = j;
    for (int32_t i = 0; i < segCount; ++i) {
        auto from = w.partners.begin() + w.firstOf[size_t(i)];
        auto to = w.partners.begin() + w.firstOf[size_t(i) + 1];
        std::sort(from, to);
        for (auto k = from; k != to; ++k)
            w.pairs[size_t(k - w.partners.begin())] = {i, *k};
    }
}

void addCrossing(Workspace& w, const std::vector<ContourPoint>& pts, int32_t i, int32_t j, double x,
                 double y, int16_t side) {
    const Segment& si = w.segs[size_t(i)];
    const Segment& sj = w.segs[size_t(j)];
    int16_t entering = int16_t((normalised(si.alpha - sj.alpha) < 0) != (side != 0));
    w.recs.push_back({x, y, distanceFrom(pts[size_t(i)], x, y), i, entering, 0});
    w.recs.push_back({x, y, distanceFrom(pts[size_t(j)], x, y), j, int16_t(!entering), 0});
}

void findCrossings(Workspace& w, const std::vector<ContourPoint>& pts, bool closed, int16_t side) {
    int32_t segCount = int32_t(pts.size()) - 1;
    w.segs.resize(size_t(segCount));
    for (int32_t k = 0; k < segCount; ++k)
        w.segs[size_t(k)] = segmentOf(pts[size_t(k)], pts[size_t(k + 1)]);
    candidatePairs(w, segCount, closed);
    for (auto [i, j] : w.pairs) {
        const Segment& si = w.segs[size_t(i)];
        const Segment& sj = w.segs[size_t(j)];
        if (!boxesMeet(si, sj)) continue;
        double x, y;
        if (si.vertical && sj.vertical) {
            dbg_trace("two lines are parallel 1");
            // Overlapping vertical segments: the ends of i inside j's range, lower end first.
            for (double end : {si.minY, si.maxY})
                if (sj.minY <= end && end <= sj.maxY) addCrossing(w, pts, i, j, si.minX, end, side);
            continue;
        }
        if (si.vertical) {
            x = pts[size_t(i)].x;
            y = sj.m * x + sj.b;
        } else if (sj.vertical) {
            x = pts[size_t(j)].x;
            y = si.m * x + si.b;
        } else {
            if (std::fabs(si.m - sj.m) < kParallel) continue;
            x = (sj.b - si.b) / (si.m - sj.m);
            y = sj.m * x + sj.b;
        }
        if (accepted(si, x, y) && accepted(sj, x, y)) addCrossing(w, pts, i, j, x, y, side);
    }
}

// How a piece of a closed loop from point `from` to point `to` (after the crossings were
// inserted) lies to the region its source loop encloses: 1 when it bounds it (winding 1 on its
// left for a counter-clockwise source, -1 on its right for a clockwise one), 0 when not, -1 for a
// piece of no length, which has no sides. Judged across the middle of the piece's longest segment,
// well away from the crossings at its ends.
int boundsRegion(const OffsetWinding& winding, const std::vector<ContourPoint>& pts, size_t from,
                 size_t to, int orientation) {
    const size_t n = pts.size();
    size_t best = n;
    double longest = 0;
    for (size_t j = from; j != to; j = (j + 1) % n) {
        if (j + 1 == n) continue;  // the closing point repeats point 0
        double dx = pts[j + 1].x - pts[j].x, dy = pts[j + 1].y - pts[j].y;
        if (dx * dx + dy * dy > longest) {
            longest = dx * dx + dy * dy;
            best = j;
        }
    }
    if (best == n) return -1;
    int left = winding.leftOf(best);
    return orientation > 0 ? left == 1 : left - 1 == -1;
}

// What a crossing is to the trace: where a kept piece starts or ends, a point a kept piece passes
// through, or a point inside what is cut away.
enum Mark : uint8_t { kEnter, kLeave, kPass, kDrop };

// The pieces of no length carry on what arrives at them; then every crossing is made to agree.
void settleCrossings(Workspace& w, size_t count) {
    auto before = [count](size_t k) { return (k + count - 1) % count; };
    size_t first = count;
    for (size_t k = 0; k < count && first == count; ++k)
        if (w.side[k] >= 0) first = k;
    w.sized.resize(count);
    for (size_t k = 0; k < count; ++k) {
        w.keep[k] = w.side[k] > 0;
        w.sized[k] = w.side[k] >= 0;
    }
    if (first == count) return;
    for (size_t k = 1; k < count; ++k) {
        size_t at = (first + k) % count;
        if (!w.sized[at]) w.keep[at] = w.keep[before(at)];
    }
    w.halves.resize(count / 2);
    for (size_t c = 0; c < count / 2; ++c) {
        size_t a = size_t(w.recordsOf[2 * c]), b = size_t(w.recordsOf[2 * c + 1]);
        w.halves[c] = {before(a), a, before(b), b};
    }
    ofs_settleCrossings(w.keep, w.sized, w.halves);
}

// Orders the records along the loop, inserts the crossing points, settles which pieces between
// them are kept and marks the points of the others as removed.
//
// A closed loop keeps the pieces that bound the region of its source loop, found by winding
// numbers: where the offset is wider than the curve is tight, the small reversed loops of
// neighbouring corners overlap, and a running count of crossings no longer tells them from the
// offset. An open loop encloses no region; there a running level of the crossings decides.
void cutAtCrossings(Workspace& w, const std::vector<ContourPoint>& loop,
                    const OffsetLoopInfo& info) {
    std::vector<OffsetCrossing>& recs = w.recs;
    const size_t count = recs.size();
    w.along.resize(count);
    for (size_t k = 0; k < count; ++k)
        w.along[k] = int32_t(k);
    std::stable_sort(w.along.begin(), w.along.end(), [&](int32_t a, int32_t b) {
        const OffsetCrossing &ra = recs[size_t(a)], &rb = recs[size_t(b)];
        return ra.index < rb.index || (ra.index == rb.index && ra.distance < rb.distance);
    });
    w.recordsOf.resize(count);
    std::vector<OffsetCrossing> sorted(count);
    for (size_t k = 0; k < count; ++k) {
        sorted[k] = recs[size_t(w.along[k])];
        w.recordsOf[size_t(w.along[k])] = int32_t(k);
    }
    recs.swap(sorted);

    w.pts.clear();
    w.pts.reserve(loop.size() + recs.size());
    size_t t = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        w.pts.push_back(loop[i]);
        for (; t < recs.size() && size_t(recs[t].index) == i; ++t) {
            recs[t].index = int32_t(w.pts.size());
            w.pts.push_back({kCodeRemoved, recs[t].x, recs[t].y});
        }
    }
    const size_t n = w.pts.size();
    auto nextIndex = [&](size_t k) { return size_t(recs[(k + 1) % count].index); };

    w.marks.resize(count);
    if (info.closed) {
        w.keep.resize(count);
        w.side.resize(count);
        const int orientation = info.positiveArea ? 1 : -1;
        w.winding.build(w.pts, {{0, n - 1}});
        for (size_t k = 0; k < count; ++k)
            w.side[k] = int8_t(
                boundsRegion(w.winding, w.pts, size_t(recs[k].index), nextIndex(k), orientation));
        settleCrossings(w, count);
        for (size_t k = 0; k < count; ++k) {
            bool before = w.keep[(k + count - 1) % count], after = w.keep[k];
            w.marks[k] = after ? (before ? kPass : kEnter) : (before ? kLeave : kDrop);
        }
    } else {
        int32_t level = 0, top = 0;
        for (size_t k = 0; k < count; ++k) {
            level = k == 0 ? recs[k].entering : level + (recs[k].entering ? 1 : -1);
            recs[k].level = level;
            top = k == 0 ? level : std::max(top, level);
        }
        for (size_t k = 0; k < count; ++k) {
            recs[k].level -= top - 1;
            w.marks[k] = recs[k].entering && recs[k].level % 2 != 0 ? kEnter : kLeave;
        }
    }

    static constexpr int32_t kCodeOf[] = {kCodeStart, kCodeEnd, PT_LINE, kCodeRemoved};
    for (size_t k = 0; k < count; ++k) {
        recs[k].entering = int16_t(w.marks[k] == kEnter);
        w.pts[size_t(recs[k].index)].code = kCodeOf[w.marks[k]];
        if (w.marks[k] == kEnter || w.marks[k] == kPass) continue;
        size_t to = k + 1 < count ? nextIndex(k) : nextIndex(k) + n;
        for (size_t p = size_t(recs[k].index) + 1; p < to; ++p)
            w.pts[p % n].code = kCodeRemoved;
    }
    if (w.pts[0].code == kCodeStart)
        recs.insert(recs.begin(), OffsetCrossing{w.pts[0].x, w.pts[0].y, 0, 0, 1, 0});
}

// Writes the pieces: from every crossing that starts one, along the loop; at a piece's end (or the
// loop's last point) on at the nearest still unused start within the joining tolerance.
void tracePieces(Workspace& w, const OffsetLoopInfo& info, int16_t side, double tolerance,
                 std::vector<ContourPoint>& out, std::vector<size_t>& starts) {
    const std::vector<ContourPoint>& pts = w.pts;
    std::vector<OffsetCrossing>& recs = w.recs;
    const size_t none = size_t(-1);
    size_t pieceStart = none;

    auto endPiece = [&] {
        if (pieceStart == none) return;
        double area = 0;
        size_t count = out.size() - pieceStart;
        for (size_t k = 0; k < count; ++k) {
            const ContourPoint& p = out[pieceStart + k];
            const ContourPoint& prev = out[pieceStart + (k + count - 1) % count];
            area += (p.y + prev.y) * (prev.x - p.x);
        }
        bool drop = info.closed && ((side == 0 && info.positiveArea == 0 && area > 0) ||
                                    (side != 0 && info.positiveArea != 0 && area <= 0));
        if (drop)
            out.resize(pieceStart);
        else
            starts.push_back(pieceStart);
        pieceStart = none;
    };
    auto write = [&](int32_t code, double x, double y) {
        if (code == kCodeStart || pieceStart == none) {
            endPiece();
            pieceStart = out.size();
        }
        out.push_back({code, x, y});
    };

    if (recs.empty()) {
        for (const ContourPoint& p : pts)
            write(p.code, p.x, p.y);
        endPiece();
        return;
    }

    // Unused starts by x, for the search of a join.
    w.byX.clear();
    for (size_t r = 0; r < recs.size(); ++r)
        if (recs[r].entering) w.byX.push_back(int32_t(r));
    std::sort(w.byX.begin(), w.byX.end(),
              [&](int32_t a, int32_t b) { return recs[size_t(a)].x < recs[size_t(b)].x; });
    auto partner = [&](double x, double y) -> OffsetCrossing* {
        auto from = std::upper_bound(w.byX.begin(), w.byX.end(), x - tolerance,
                                     [&](double v, int32_t r) { return v < recs[size_t(r)].x; });
        // The nearest one: two crossings may lie closer together than the tolerance.
        int32_t best = -1;
        double bestDistance = 0;
        for (auto it = from; it != w.byX.end() && recs[size_t(*it)].x < x + tolerance; ++it) {
            const OffsetCrossing& q = recs[size_t(*it)];
            double dx = std::fabs(q.x - x), dy = std::fabs(q.y - y);
            if (!q.entering || !(dx < tolerance) || !(dy < tolerance)) continue;
            double distance = dx * dx + dy * dy;
            if (best < 0 || distance < bestDistance || (distance == bestDistance && *it < best)) {
                best = *it;
                bestDistance = distance;
            }
        }
        return best < 0 ? nullptr : &recs[size_t(best)];
    };

    const size_t last = pts.size() - 1;
    for (OffsetCrossing& r : recs) {
        if (!r.entering) continue;
        r.entering = 0;
        for (size_t k = size_t(r.index); k <= last;) {
            const ContourPoint& p = pts[k];
            if (k != last && p.code != kCodeEnd) {
                write(p.code, p.x, p.y);
                ++k;
                continue;
            }
            OffsetCrossing* q = partner(p.x, p.y);
            if (!q) {
                write(p.code, p.x, p.y);
                break;
            }
            write(PT_LINE, q->x, q->y);
            q->entering = 0;
            k = size_t(q->index) + 1;
        }
    }
    endPiece();
}

Stage removeCrossings(Workspace& w, const std::vector<ContourPoint>& loop,
                      const OffsetLoopInfo& info, int16_t side, double tolerance,
                      bool dropCrossings, std::vector<ContourPoint>& out,
                      std::vector<size_t>& starts) {
    size_t n = loop.size();
    w.recs.clear();
    bool testable = info.closed ? n >= 3 : n >= 2;
    if (testable && !dropCrossings) {
        try {
            findCrossings(w, loop, info.closed != 0, side);
        } catch (const std::bad_alloc&) {
            return Stage::NoCrossingMemory;
        }
    }
    try {
        if (w.recs.empty())
            w.pts = loop;
        else
            cutAtCrossings(w, loop, info);
        tracePieces(w, info, side, tolerance, out, starts);
    } catch (const std::bad_alloc&) {
        return Stage::NoInsertMemory;
    }
    return Stage::Done;
}

void reportStage(Stage stage) {
    if (stage == Stage::NoCrossingMemory)
        ovl_report(OVL_MSG_NO_CROSSING_ARRAY);
    else if (stage == Stage::NoInsertMemory)
        ovl_report(OVL_MSG_NO_CROSSING_INSERT);
}

}  // namespace

int calc_intersect(int scratchFile, int resultFile) {
    OffsetRun& run = contour_offsetModule().run;
    int64_t pos = fio_tell(resultFile);
    int64_t size = fio_size(scratchFile);
    int32_t written = 0, pieces = 0;
    if (pos < 0 || size < 0) {
        run.loopCount = 0;
        return 0;
    }
    const bool dropCrossings = dbg_switches().debugFlag3 != 0;
    Workspace w;
    std::vector<ContourPoint> loop, out;
    std::vector<size_t> starts;
    int32_t count = std::min(run.loopCount, int32_t(run.loops.size()));
    for (int32_t l = 0; l < count; ++l) {
        const OffsetLoopInfo& info = run.loops[size_t(l)];
        int64_t n = int64_t(info.lastIndex) - info.firstIndex + 1;
        if (info.firstIndex < 0 || n <= 0) continue;
        if (!fio_fits(kHeader + kRec * info.firstIndex, n, kRec, size)) {
            dbg_trace("calc_intersect: loop %d lies beyond the scratch stream", int(l));
            break;
        }
        Stage stage = Stage::Done;
        try {
            loop.resize(size_t(n));
            out.clear();
            starts.clear();
        } catch (const std::bad_alloc&) {
            stage = Stage::NoInsertMemory;
        }
        if (stage == Stage::Done) {
            FioReader in(scratchFile, kHeader + kRec * info.firstIndex,
                         kHeader + kRec * (info.firstIndex + n));
            for (ContourPoint& p : loop) {
                const uint8_t* raw = in.next(CFILE_RAW_POINT_SIZE);
                if (!raw) break;
                p = cfile_decodeRawPoint(raw);
            }
            if (!in.ok()) break;
            stage = removeCrossings(w, loop, info, run.side, run.closingTolerance, dropCrossings,
                                    out, starts);
        }
        if (stage != Stage::Done) {
            reportStage(stage);
            break;
        }
        if (ovl_writePoints(resultFile, (pos - kHeader) / kRec, out.data(), out.size()) != OVL_OK) {
            dbg_trace("calc_intersect: the result cannot be written");
            break;
        }
        pos += kRec * int64_t(out.size());
        written += int32_t(out.size());
        pieces += int32_t(starts.size());
    }
    fio_seek(resultFile, pos);
    run.loopCount = pieces;
    return written;
}

Path* contour_removeSelfCrossings(Contour* loop, OffsetLoopInfo* info, int16_t side) {
    if (!loop || !info) return nullptr;
    int32_t n = contour_query(loop, CONTOUR_Q_COUNT, nullptr);
    Workspace w;
    std::vector<ContourPoint> pts, out;
    std::vector<size_t> starts;
    try {
        pts.resize(size_t(std::max(n, 0)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (n > 0) contour_getPoints(loop, 0, pts.data(), n);
    Stage stage = removeCrossings(w, pts, *info, side, contour_offsetModule().run.closingTolerance,
                                  false, out, starts);
    if (stage != Stage::Done) return nullptr;

    // The loop takes the crossing points.
    if (!w.recs.empty()) {
        contour_clear(loop);
        contour_setPoints(loop, 0, w.pts.data(), int32_t(w.pts.size()));
    }
    Path* path = path_create(int32_t(w.recs.size() / 2 + 1));
    if (!path) return nullptr;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : out.size();
        Contour* piece = contour_create(100);
        if (!piece ||
            contour_setPoints(piece, 0, out.data() + starts[k], int32_t(end - starts[k])) != 0 ||
            path_addLoop(path, piece) != 0) {
            if (piece) contour_destroy(piece);
            path_destroy(path);
            return nullptr;
        }
    }
    return path;
}
