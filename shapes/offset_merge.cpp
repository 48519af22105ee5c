// The merge of an offset result: the region that all its loops enclose together, written back as
// loops that cross nowhere.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>

#include "core/file_services.h"
#include "core/system.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "shapes/offset.h"
#include "shapes/offset_winding.h"
#include "shapes/overlap.h"
#include "shapes/overlap_files.h"

namespace {

constexpr double kLoopTolerance = 1.5;  // a loop ending this close to its start is closed
constexpr double kSamePoint = 1e-9;
constexpr size_t kNone = size_t(-1);

struct Loop {
    size_t first, end;  // points first .. end - 1; the last repeats the first
};

// One crossing as seen from one segment: point index of the segment's start, where along it.
struct Cut {
    size_t segment;
    double t;
    double x, y;
    size_t crossing;
    size_t at = 0;  // the crossing point's index after insertion
};

// Every crossing of two segments that are not neighbours in one loop. A crossing at a segment's
// start belongs to it, one at its end to the next segment, so that a crossing through a point is
// found once.
void findCuts(const std::vector<ContourPoint>& p, const std::vector<Loop>& loops,
              std::vector<size_t>& loopOf, std::vector<Cut>& cuts) {
    std::vector<size_t> segs;
    for (size_t l = 0; l < loops.size(); ++l)
        for (size_t k = loops[l].first; k + 1 < loops[l].end; ++k) {
            loopOf[k] = l;
            if (p[k].x != p[k + 1].x || p[k].y != p[k + 1].y) segs.push_back(k);
        }
    auto minX = [&](size_t k) { return std::min(p[k].x, p[k + 1].x); };
    std::sort(segs.begin(), segs.end(), [&](size_t a, size_t b) {
        return minX(a) < minX(b) || (minX(a) == minX(b) && a < b);
    });
    size_t crossings = 0;
    for (size_t u = 0; u < segs.size(); ++u) {
        const size_t s = segs[u];
        const ContourPoint &a = p[s], &b = p[s + 1];
        const double maxX = std::max(a.x, b.x);
        const double loY = std::min(a.y, b.y), hiY = std::max(a.y, b.y);
        for (size_t v = u + 1; v < segs.size() && minX(segs[v]) <= maxX; ++v) {
            const size_t q = segs[v];
            const ContourPoint &c = p[q], &d = p[q + 1];
            if (std::max(c.y, d.y) < loY || std::min(c.y, d.y) > hiY) continue;
            if (loopOf[s] == loopOf[q]) {
                const Loop& l = loops[loopOf[s]];
                size_t i = std::min(s, q), j = std::max(s, q);
                if (j == i + 1 || (i == l.first && j + 2 == l.end)) continue;
            }
            const double rx = b.x - a.x, ry = b.y - a.y, qx = d.x - c.x, qy = d.y - c.y;
            const double den = rx * qy - ry * qx;
            if (den == 0) continue;  // parallel: edges on top of each other cross nowhere
            const double ex = c.x - a.x, ey = c.y - a.y;
            const double t = (ex * qy - ey * qx) / den, w = (ex * ry - ey * rx) / den;
            if (!(t >= 0 && t < 1 && w >= 0 && w < 1)) continue;
            const double x = a.x + t * rx, y = a.y + t * ry;
            cuts.push_back({s, t, x, y, crossings});
            cuts.push_back({q, w, x, y, crossings});
            ++crossings;
        }
    }
}

// The merged loops of the points, appended to out.
void mergeLoops(const std::vector<ContourPoint>& p, const std::vector<Loop>& loops,
                std::vector<ContourPoint>& out) {
    std::vector<size_t> loopOf(p.size(), kNone);
    std::vector<Cut> cuts;
    findCuts(p, loops, loopOf, cuts);
    std::vector<size_t> order(cuts.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return cuts[a].segment < cuts[b].segment ||
               (cuts[a].segment == cuts[b].segment && cuts[a].t < cuts[b].t);
    });

    // The points with the crossings inserted, loop by loop; each loop's cuts in order.
    std::vector<ContourPoint> q;
    q.reserve(p.size() + cuts.size());
    std::vector<Loop> runs;
    std::vector<std::vector<size_t>> cutsOf(loops.size());
    size_t next = 0;
    for (size_t l = 0; l < loops.size(); ++l) {
        size_t first = q.size();
        for (size_t k = loops[l].first; k < loops[l].end; ++k) {
            q.push_back(p[k]);
            for (; next < order.size() && cuts[order[next]].segment == k; ++next) {
                Cut& c = cuts[order[next]];
                c.at = q.size();
                q.push_back({PT_LINE, c.x, c.y});
                cutsOf[l].push_back(order[next]);
            }
        }
        runs.push_back({first, q.size()});
    }

    // The pieces between the cuts, each from its cut up to the next one (past the closing point
    // of the loop, which repeats its first point); a loop without cuts is one piece.
    struct Piece {
        size_t loop, from, to;
        size_t next = kNone;
    };
    auto step = [&](const Loop& r, size_t j) { return j + 2 == r.end ? r.first : j + 1; };
    std::vector<Piece> pieces;
    std::vector<size_t> after(cuts.size()), before(cuts.size());
    for (size_t l = 0; l < runs.size(); ++l) {
        const std::vector<size_t>& cs = cutsOf[l];
        if (cs.empty()) pieces.push_back({l, runs[l].first, runs[l].first});
        for (size_t k = 0; k < cs.size(); ++k) {
            size_t following = cs[(k + 1) % cs.size()];
            after[cs[k]] = before[following] = pieces.size();
            pieces.push_back({l, cuts[cs[k]].at, cuts[following].at});
        }
    }

    // Which pieces bound the region: where the winding number is negative, as outer loops run
    // clockwise. Judged across the middle of each piece's longest segment.
    std::vector<std::pair<size_t, size_t>> segRuns;
    for (const Loop& r : runs)
        segRuns.push_back({r.first, r.end - 1});
    OffsetWinding winding;
    winding.build(q, segRuns);
    std::vector<uint8_t> keep(pieces.size()), sized(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Piece& pc = pieces[k];
        size_t best = kNone;
        double longest = 0;
        size_t j = pc.from;
        do {
            double dx = q[j + 1].x - q[j].x, dy = q[j + 1].y - q[j].y;
            if (dx * dx + dy * dy > longest) {
                longest = dx * dx + dy * dy;
                best = j;
            }
            j = step(runs[pc.loop], j);
        } while (j != pc.to);
        sized[k] = best != kNone;
        if (!sized[k]) continue;
        keep[k] = winding.leftOf(best) == 0;
    }
    // Pieces of no length carry on what arrives at them; then every crossing is made to agree.
    for (size_t l = 0; l < runs.size(); ++l) {
        const std::vector<size_t>& cs = cutsOf[l];
        for (size_t round = 0; round < 2; ++round)
            for (size_t c : cs)
                if (!sized[after[c]]) keep[after[c]] = keep[before[c]];
    }
    std::vector<std::array<size_t, 4>> halves;
    for (size_t c = 0; c + 1 < cuts.size(); c += 2)
        halves.push_back({before[c], after[c], before[c + 1], after[c + 1]});
    ofs_settleCrossings(keep, sized, halves);

    // At a crossing a kept piece goes on with the other loop's kept piece, else with its own.
    for (size_t c = 0; c + 1 < cuts.size(); c += 2)
        for (auto [self, other] : {std::pair{c, c + 1}, std::pair{c + 1, c}}) {
            size_t in = before[self];
            if (!keep[in]) continue;
            if (keep[after[other]])
                pieces[in].next = after[other];
            else if (keep[after[self]])
                pieces[in].next = after[self];
        }

    // Each chain of kept pieces is one loop, closed where it started.
    std::vector<uint8_t> used(pieces.size());
    for (size_t start = 0; start < pieces.size(); ++start) {
        if (!keep[start] || used[start]) continue;
        size_t first = out.size();
        for (size_t k = start; k != kNone && !used[k]; k = pieces[k].next) {
            used[k] = 1;
            const Piece& pc = pieces[k];
            size_t j = pc.from;
            do {
                int32_t code = q[j].code & 0xF;
                if (code == PT_START || code == 6 || code == 0) code = PT_LINE;
                // A crossing on a point of the loop comes twice, the two a hair apart.
                if (out.size() == first || std::fabs(out.back().x - q[j].x) > kSamePoint ||
                    std::fabs(out.back().y - q[j].y) > kSamePoint)
                    out.push_back({code, q[j].x, q[j].y});
                j = step(runs[pc.loop], j);
            } while (j != pc.to);
        }
        if (out.size() - first < 3) {
            out.resize(first);
            continue;
        }
        out[first].code = PT_START;
        out.push_back({PT_LINE, out[first].x, out[first].y});
    }
}

}  // namespace

int contour_mergeOffsetLoops(int fd, const char* name) {
    if (fd < 0 || !name || !path_isPlainName(name)) return -1;
    std::vector<ContourPoint> out;
    PointStreamHeader frame;
    try {
        std::vector<ContourPoint> pts;
        if (ovl_readPoints(fd, pts, &frame) != OVL_OK) return -1;
        // Closed loops (their last point laid onto the first) take part; open ones stay as they
        // are.
        std::vector<ContourPoint> closed;
        std::vector<Loop> loops;
        for (size_t i = 0; i < pts.size();) {
            size_t end = i + 1;
            while (end < pts.size() && (pts[end].code & 0xF) != PT_START)
                ++end;
            const ContourPoint &a = pts[i], &b = pts[end - 1];
            if (end - i >= 4 && std::fabs(a.x - b.x) < kLoopTolerance &&
                std::fabs(a.y - b.y) < kLoopTolerance) {
                size_t first = closed.size();
                closed.insert(closed.end(), pts.begin() + ptrdiff_t(i),
                              pts.begin() + ptrdiff_t(end));
                closed.back().x = a.x;
                closed.back().y = a.y;
                loops.push_back({first, closed.size()});
            } else {
                out.insert(out.end(), pts.begin() + ptrdiff_t(i), pts.begin() + ptrdiff_t(end));
            }
            i = end;
        }
        if (loops.empty()) return fd;
        mergeLoops(closed, loops, out);
    } catch (const std::bad_alloc&) {
        ovl_reportFatal(OVL_ERR_CROSSINGS, 1);
        return -1;
    }

    PointStreamHeader h = ovl_freshHeader(&frame);
    h.pointCount = int32_t(out.size());
    for (const ContourPoint& p : out) {
        h.minX = std::min(h.minX, p.x);
        h.minY = std::min(h.minY, p.y);
        h.maxX = std::max(h.maxX, p.x);
        h.maxY = std::max(h.maxY, p.y);
    }
    const std::string path = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    AtomicFile aside;
    if (!file_openTempAside(&aside, path)) return -1;
    if (ovl_writePoints(aside.fd(), 0, out.data(), out.size()) != OVL_OK ||
        ovl_writeHeader(aside.fd(), h) != OVL_OK || !aside.commit(false))
        return -1;
    sys_handOverTempFile(name);
    int merged = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (merged < 0) return -1;
    UniqueFd(fd).close();  // the merged file has taken the name
    return merged;
}
