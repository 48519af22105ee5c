// The Boolean operation and the merge as an overlay: every segment is snapped onto an integer
// grid (snap rounding: a segment is routed through the centre of every grid cell it passes that
// holds a vertex or a crossing), so that afterwards segments meet only at their ends or lie on
// each other. Shared edges then are one edge with a count per file, each edge learns which
// regions lie on its two sides from an exact ray count, and the edges between kept and dropped
// regions are traced into loops. All decisions are exact integer tests; no tolerance decides
// whether two edges touch.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "shapes/box_tree.h"
#include "shapes/overlap_engine.h"

namespace {

__extension__ typedef __int128 Wide;
using Int = int64_t;

struct GP {
    Int x, y;
};
bool operator<(const GP& a, const GP& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}
bool operator==(const GP& a, const GP& b) {
    return a.x == b.x && a.y == b.y;
}

Wide cross(Int ax, Int ay, Int bx, Int by) {
    return Wide(ax) * by - Wide(ay) * bx;
}
Wide orient(const GP& a, const GP& b, const GP& c) {
    return cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
}
int sign(Wide v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}
// The sign of orient(a, b, c): in doubles when their rounding cannot change it, else exact.
int orientSign(const GP& a, const GP& b, const GP& c) {
    double l = double(b.x - a.x) * double(c.y - a.y), r = double(b.y - a.y) * double(c.x - a.x);
    double det = l - r, bound = 1e-14 * (std::fabs(l) + std::fabs(r));
    if (det > bound) return 1;
    if (det < -bound) return -1;
    return sign(orient(a, b, c));
}

// The grid: a power of two per millimetre, at most 2^26 (a step of 1.5e-8, just above the
// 1e-8 at which the writer takes two points as one), coarser when the coordinates need it, so
// that every coordinate stays below 2^46 and every product fits the wide integers.
struct Grid {
    double scale = 1;
    explicit Grid(double maxAbs) {
        int e = 0;
        std::frexp(std::max(maxAbs, 1.0), &e);
        scale = std::ldexp(1.0, std::min(26, 46 - e));
    }
    // Rounded half away from zero, as llround does (v times the scale stays below 2^53, so the
    // fraction is exact).
    Int to(double v) const {
        const double w = v * scale;
        Int t = Int(w);
        const double f = w - double(t);
        return f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t;
    }
    double back(Int v) const { return double(v) / scale; }
};

// A segment; its box is kept apart (SegBox, same index), densely packed for the pair search.
struct Seg {
    GP a, b;
    int32_t va, vb;  // their vertices
    int32_t loop;    // loop number over both inputs
    int8_t ch;       // channel: file A 0, file B 1 (the merge: 0)
    int8_t dir;      // +1, or -1 where the merge turns the loop round
};

struct SegBox {
    Int minX, minY, maxX, maxY;
};

using Node = BoxNode<Int>;

struct Tree {
    BoxTree<Int> boxes;
    std::vector<Node>& nodes = boxes.nodes;
    explicit Tree(const std::vector<SegBox>& b) { boxes.build(b); }
};

template <typename A, typename B>
bool apart(const A& a, const B& b) {
    return a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY;
}

// Whether the segment passes through the closed cell of side 1 around h (doubled coordinates
// keep the cell's corners whole).
bool throughCell(const Seg& s, const SegBox& box, const GP& h) {
    if (h.x < box.minX || h.x > box.maxX || h.y < box.minY || h.y > box.maxY) return false;
    // Far from the line (beyond the cell's half diagonal, with room to spare) it passes by.
    double dx = double(s.b.x - s.a.x), dy = double(s.b.y - s.a.y);
    double off = dx * double(h.y - s.a.y) - dy * double(h.x - s.a.x);
    if (off * off > 2 * (dx * dx + dy * dy)) return false;
    GP a{2 * s.a.x, 2 * s.a.y}, b{2 * s.b.x, 2 * s.b.y};
    int pos = 0, neg = 0;
    for (int cx = -1; cx <= 1; cx += 2)
        for (int cy = -1; cy <= 1; cy += 2) {
            int o = orientSign(a, b, GP{2 * h.x + cx, 2 * h.y + cy});
            pos += o > 0;
            neg += o < 0;
        }
    return pos < 4 && neg < 4;
}

// The side of the segment c lies on, in doubles where their rounding cannot change it (the same
// test as orientSign), and whether c lies far enough off its line for the segment to pass c's
// cell by (the same test as in throughCell); dx, dy the segment's run, len2 twice its square.
struct Side {
    int sign;
    bool far;
};
// Inline: the pair search calls it four times per pair.
inline Side sideOf(const Seg& s, double dx, double dy, double len2, const GP& c) {
    double l = dx * double(c.y - s.a.y), r = dy * double(c.x - s.a.x);
    double det = l - r, bound = 1e-14 * (std::fabs(l) + std::fabs(r));
    int sg = det > bound ? 1 : det < -bound ? -1 : sign(orient(s.a, s.b, c));
    return {sg, det * det > len2};
}

struct SubEdge {
    GP u, v;         // u < v
    int32_t vu, vv;  // the input vertex or crossing at each end, -1 for none
    int32_t ch;
    int32_t s;  // +1 when the loop runs from u to v
};

struct Edge {
    GP u, v;
    int32_t vu, vv;
    int32_t count[2];
    int32_t sum[2];
};

// Exact ray counts: upwards from below for edges that are not vertical, to the right for
// vertical ones, each through columns (or rows) of the edges.
struct Rays {
    const std::vector<Edge>* edges;
    bool winding;
    int channels;
    struct Index {
        std::vector<int32_t> start, items;
        Int lo = 0, width = 1;
        double perCell = 1;  // 1 / width
        int32_t cells = 1;
        // By a product rather than a division: monotonic all the same, and the same function
        // places the edges and looks them up.
        int32_t cell(Int v) const {
            double c = double(v - lo) * perCell;
            return c <= 0 ? 0 : c >= double(cells - 1) ? cells - 1 : int32_t(c);
        }
    } cols, rows;

    static void build(Index& ix, const std::vector<Edge>& edges, bool byX) {
        std::vector<int32_t> which;
        Int lo = INT64_MAX, hi = INT64_MIN;
        for (int32_t i = 0; i < int32_t(edges.size()); ++i) {
            const Edge& e = edges[size_t(i)];
            Int a = byX ? e.u.x : std::min(e.u.y, e.v.y), b = byX ? e.v.x : std::max(e.u.y, e.v.y);
            if (a == b) continue;
            which.push_back(i);
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
        ix.lo = which.empty() ? 0 : lo;
        int64_t n = int64_t(which.size());
        ix.cells = int32_t(std::clamp<int64_t>(n / 2, 1, 1 << 18));
        Int span = which.empty() ? 1 : hi - lo + 1;
        for (;; ix.cells = std::max(1, ix.cells / 2)) {
            ix.width = std::max<Int>(1, span / ix.cells + 1);
            ix.perCell = 1.0 / double(ix.width);
            double entries = 0;
            for (int32_t i : which) {
                const Edge& e = edges[size_t(i)];
                Int a = byX ? e.u.x : std::min(e.u.y, e.v.y);
                Int b = byX ? e.v.x : std::max(e.u.y, e.v.y);
                entries += double(ix.cell(b) - ix.cell(a) + 1);
            }
            if (entries <= 8.0 * double(n) + 16 || ix.cells == 1) break;
        }
        ix.start.assign(size_t(ix.cells) + 1, 0);
        for (int32_t i : which) {
            const Edge& e = edges[size_t(i)];
            Int a = byX ? e.u.x : std::min(e.u.y, e.v.y), b = byX ? e.v.x : std::max(e.u.y, e.v.y);
            for (int32_t c = ix.cell(a), z = ix.cell(b); c <= z; ++c)
                ++ix.start[size_t(c) + 1];
        }
        for (int32_t c = 0; c < ix.cells; ++c)
            ix.start[size_t(c) + 1] += ix.start[size_t(c)];
        ix.items.resize(size_t(ix.start.back()));
        std::vector<int32_t> fill(ix.start.begin(), ix.start.end() - 1);
        for (int32_t i : which) {
            const Edge& e = edges[size_t(i)];
            Int a = byX ? e.u.x : std::min(e.u.y, e.v.y), b = byX ? e.v.x : std::max(e.u.y, e.v.y);
            for (int32_t c = ix.cell(a), z = ix.cell(b); c <= z; ++c)
                ix.items[size_t(fill[size_t(c)]++)] = i;
        }
    }

    // The first few counts go over all edges; the columns and rows are built for more.
    static constexpr int32_t kScans = 8;
    int32_t queries = 0;
    bool colsBuilt = false, rowsBuilt = false;

    Rays(const std::vector<Edge>& e, bool w, int ch) : edges(&e), winding(w), channels(ch) {}

    // Calls f with every edge that may hold v in its range (x for columns, y for rows).
    template <typename F>
    void candidates(bool byX, Int v, F f) {
        const int32_t n = int32_t(edges->size());
        if (++queries <= kScans) {
            for (int32_t i = 0; i < n; ++i)
                f(i);
            return;
        }
        bool& built = byX ? colsBuilt : rowsBuilt;
        Index& ix = byX ? cols : rows;
        if (!built) build(ix, *edges, byX);
        built = true;
        int32_t c = ix.cell(v);
        for (int32_t k = ix.start[size_t(c)]; k < ix.start[size_t(c) + 1]; ++k)
            f(ix.items[size_t(k)]);
    }

    int32_t weight(const Edge& f, int c, int32_t orientation) const {
        return winding ? orientation * f.sum[c] : (f.count[c] & 1);
    }

    // The values of the channels on the left and the right of edge e (as it runs from u to v).
    void sides(int32_t ei, int32_t left[2], int32_t right[2]) {
        const Edge& e = (*edges)[size_t(ei)];
        GP m{e.u.x + e.v.x, e.u.y + e.v.y};  // doubled
        int32_t acc[2] = {0, 0};
        if (e.u.x != e.v.x) {
            // Upwards: the edges above m whose x range holds m half-open; the values above.
            candidates(true, m.x / 2, [&](int32_t fi) {
                if (fi == ei) return;
                const Edge& f = (*edges)[size_t(fi)];
                if (!(2 * f.u.x <= m.x && m.x < 2 * f.v.x)) return;
                if (orient(GP{2 * f.u.x, 2 * f.u.y}, GP{2 * f.v.x, 2 * f.v.y}, m) >= 0) return;
                for (int ch = 0; ch < channels; ++ch)
                    acc[ch] += weight(f, ch, -1);
            });
            for (int ch = 0; ch < channels; ++ch) {
                left[ch] = winding ? acc[ch] : acc[ch] & 1;
                right[ch] = winding ? acc[ch] - e.sum[ch] : (acc[ch] ^ e.count[ch]) & 1;
            }
        } else {
            // To the right: the edges right of m whose y range holds m half-open.
            candidates(false, m.y / 2, [&](int32_t fi) {
                if (fi == ei) return;
                const Edge& f = (*edges)[size_t(fi)];
                bool up = f.u.y < f.v.y;
                GP p = up ? f.u : f.v, q = up ? f.v : f.u;
                if (!(2 * p.y <= m.y && m.y < 2 * q.y)) return;
                if (orient(GP{2 * p.x, 2 * p.y}, GP{2 * q.x, 2 * q.y}, m) <= 0) return;
                for (int ch = 0; ch < channels; ++ch)
                    acc[ch] += weight(f, ch, up ? 1 : -1);
            });
            for (int ch = 0; ch < channels; ++ch) {
                right[ch] = winding ? acc[ch] : acc[ch] & 1;
                left[ch] = winding ? acc[ch] + e.sum[ch] : (acc[ch] ^ e.count[ch]) & 1;
            }
        }
    }
};

// Whether b comes before c turning counter-clockwise from r (none of them zero; r itself last).
bool ccwBefore(const GP& r, const GP& b, const GP& c) {
    auto half = [&](const GP& d) {
        Wide cr = cross(r.x, r.y, d.x, d.y);
        if (cr > 0) return 0;
        if (cr < 0) return 1;
        Wide dot = Wide(r.x) * d.x + Wide(r.y) * d.y;
        return dot < 0 ? 1 : 2;
    };
    int hb = half(b), hc = half(c);
    if (hb != hc) return hb < hc;
    return cross(b.x, b.y, c.x, c.y) > 0;
}

struct Vertex {
    GP g;
    double x, y;
    int32_t code;
};

struct LoopRef {
    int set;
    int32_t index;
};

// Where a segment is routed through a hot cell: its place along the segment and the vertex there.
struct Stop {
    int32_t seg;
    Wide at;
    GP cell;
    int32_t vertex;
};

double extentOf(const LoopSet* const sets[2], int nsets) {
    double maxAbs = 0;
    for (int k = 0; k < nsets; ++k)
        for (const ContourPoint& p : sets[k]->pts)
            if (std::isfinite(p.x) && std::isfinite(p.y))
                maxAbs = std::max({maxAbs, std::fabs(p.x), std::fabs(p.y)});
    return maxAbs;
}

// The overlay's working state, handed from one step to the next.
struct Overlay {
    const OvlOptions& opt;
    const bool merge, winding;
    const LoopSet* sets[2];
    const int nsets;
    const Grid grid;
    std::vector<LoopRef> loops;
    std::vector<Seg> segs;
    std::vector<SegBox> box;
    // The input vertices as they were; the crossings follow from firstCrossing on.
    std::vector<Vertex> verts;
    std::vector<Vertex> crossings;
    int32_t firstCrossing = 0;
    std::vector<Stop> stops;
    std::vector<char> involved;  // per loop: it meets another loop
    // Per segment: its pieces may lie on pieces of other segments (stopped somewhere, or lying
    // on another segment).
    std::vector<char> shared;
    std::vector<Edge> edges;
    // The nodes: the edge ends grouped by point, each group in counter-clockwise order of the
    // edges' directions from it (end 2 e at u, 2 e + 1 at v).
    std::vector<GP> nodes;
    std::vector<int32_t> ends, nodeOfEnd, placeOfEnd;
    std::vector<int32_t> nodeStart;  // per node, its first place in ends
    // Per edge the channels' values on its left and on its right.
    std::vector<std::array<int32_t, 4>> sides;

    Overlay(const LoopSet& a, const LoopSet* b, const OvlOptions& o)
        : opt(o),
          merge(o.rule == OvlRule::Merge),
          winding(o.rule != OvlRule::Boolean),
          sets{&a, b},
          nsets(b && o.rule == OvlRule::Boolean ? 2 : 1),
          grid(extentOf(sets, nsets)) {}
};

// The loops in the order of a curve through the plane (their extents' centres interleaved bit by
// bit), so that the tree over their segments holds loops that lie close together.
std::vector<std::pair<uint64_t, int32_t>> curveOrder(const Overlay& ov) {
    std::vector<std::pair<uint64_t, int32_t>> order;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const LoopRef& r : ov.loops) {
        const LoopInfo& l = ov.sets[r.set]->loops[size_t(r.index)];
        x0 = std::min(x0, l.minX), y0 = std::min(y0, l.minY);
        x1 = std::max(x1, l.maxX), y1 = std::max(y1, l.maxY);
    }
    auto spread = [](double v, double lo, double hi) {
        double f = hi > lo ? (v - lo) / (hi - lo) : 0;
        uint64_t c = f > 0 ? uint64_t(std::min(f, 1.0) * 1048575.0) : 0, out = 0;
        for (int bit = 0; bit < 20; ++bit)
            out |= ((c >> bit) & 1u) << (2 * bit);
        return out;
    };
    for (int32_t id = 0; id < int32_t(ov.loops.size()); ++id) {
        const LoopRef& r = ov.loops[size_t(id)];
        const LoopInfo& l = ov.sets[r.set]->loops[size_t(r.index)];
        uint64_t key = spread((l.minX + l.maxX) / 2, x0, x1) | spread((l.minY + l.maxY) / 2, y0, y1)
                                                                   << 1;
        order.push_back({key, id});
    }
    std::sort(order.begin(), order.end());
    return order;
}

// Segments of every loop of three points or more, snapped onto the grid and closed by their
// first point.
void snapSegments(Overlay& ov) {
    size_t points = 0;
    for (int k = 0; k < ov.nsets; ++k) {
        for (int32_t li = 0; li < int32_t(ov.sets[k]->loops.size()); ++li)
            ov.loops.push_back({k, li});
        points += ov.sets[k]->pts.size();
    }
    ov.segs.reserve(points);
    ov.box.reserve(points);
    // Room for a few crossings, which join the vertices later.
    ov.verts.reserve(points + points / 8 + 16);
    const std::vector<std::pair<uint64_t, int32_t>> order = curveOrder(ov);
    std::vector<GP> snapped;
    std::vector<size_t> snappedVert;
    for (const auto& [key, id] : order) {
        const int k = ov.loops[size_t(id)].set;
        const LoopSet& s = *ov.sets[k];
        const LoopInfo& l = s.loops[size_t(ov.loops[size_t(id)].index)];
        snapped.clear();
        snappedVert.clear();
        double area = 0;
        for (int32_t i = l.firstIndex; i < l.firstIndex + l.pointCount; ++i) {
            const ContourPoint& p = s.pts[size_t(i)];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            GP g{ov.grid.to(p.x), ov.grid.to(p.y)};
            if (!snapped.empty() && snapped.back() == g) continue;
            snapped.push_back(g);
            snappedVert.push_back(ov.verts.size());
            ov.verts.push_back(Vertex{g, p.x, p.y, p.code});
        }
        while (snapped.size() > 1 && snapped.back() == snapped.front()) {
            snapped.pop_back();
            snappedVert.pop_back();
        }
        if (snapped.size() < 3) continue;
        for (size_t i = 0; i < snapped.size(); ++i) {
            const GP& p = snapped[i];
            const GP& q = snapped[(i + 1) % snapped.size()];
            area += double(cross(p.x, p.y, q.x, q.y));
        }
        int32_t dir = ov.merge && area < 0 ? -1 : 1;
        for (size_t i = 0; i < snapped.size(); ++i) {
            const GP& p = snapped[i];
            const GP& q = snapped[(i + 1) % snapped.size()];
            ov.segs.push_back(Seg{p, q, int32_t(snappedVert[i]),
                                  int32_t(snappedVert[(i + 1) % snapped.size()]), id, int8_t(k),
                                  int8_t(dir)});
            ov.box.push_back(SegBox{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                                    std::max(p.y, q.y)});
        }
    }
}

void stopAt(Overlay& ov, int32_t i, const GP& c, int32_t vertex) {
    ov.shared[size_t(i)] = 1;
    const Seg& s = ov.segs[size_t(i)];
    Int dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    Wide len = Wide(dx) * dx + Wide(dy) * dy;
    Wide at = std::clamp<Wide>(Wide(c.x - s.a.x) * dx + Wide(c.y - s.a.y) * dy, 0, len);
    ov.stops.push_back(Stop{i, at, c, vertex});
}

// Calls f(i, j) with every pair of segments whose boxes come within slack of each other, among
// the pairs of nodes that skip leaves.
template <typename Skip, typename F>
void eachNearPair(const Tree& tree, const std::vector<SegBox>& box, Int slack, Skip&& skip, F&& f) {
    // Without branches: the outcome is hard to guess.
    auto close = [slack](const auto& a, const auto& b) {
        return (a.maxX + slack >= b.minX) & (b.maxX + slack >= a.minX) &
               (a.maxY + slack >= b.minY) & (b.maxY + slack >= a.minY);
    };
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
    while (!stack.empty()) {
        auto [p, q] = stack.back();
        stack.pop_back();
        const Node& np = tree.nodes[size_t(p)];
        const Node& nq = tree.nodes[size_t(q)];
        if (!close(np, nq) || skip(p, q)) continue;
        if (np.left < 0 && nq.left < 0) {
            for (int32_t i = np.lo; i < np.hi; ++i) {
                // A segment away from the other leaf's box meets none of its segments.
                const SegBox bi = box[size_t(i)];
                if (p != q && !close(bi, nq)) continue;
                for (int32_t j = p == q ? i + 1 : nq.lo; j < nq.hi; ++j)
                    if (close(bi, box[size_t(j)])) f(i, j);
            }
        } else if (p == q) {
            stack.push_back({np.left, np.left});
            stack.push_back({np.right, np.right});
            stack.push_back({np.left, np.right});
        } else if (nq.left < 0 || (np.left >= 0 && (np.maxX - np.minX) + (np.maxY - np.minY) >=
                                                       (nq.maxX - nq.minX) + (nq.maxY - nq.minY))) {
            stack.push_back({np.left, q});
            stack.push_back({np.right, q});
        } else {
            stack.push_back({p, nq.left});
            stack.push_back({p, nq.right});
        }
    }
}

// Two segments that come within a cell of each other: the ends of one in a cell the other
// passes stop it, and their crossing is found with s (its host, noted in hostOf).
void testPair(Overlay& ov, std::vector<int32_t>& hostOf, int32_t i, int32_t j) {
    const Seg& s = ov.segs[size_t(i)];
    const Seg& t = ov.segs[size_t(j)];
    bool other = s.loop != t.loop;
    const double sdx = double(s.b.x - s.a.x), sdy = double(s.b.y - s.a.y);
    const double tdx = double(t.b.x - t.a.x), tdy = double(t.b.y - t.a.y);
    const double sl = 2 * (sdx * sdx + sdy * sdy), tl = 2 * (tdx * tdx + tdy * tdy);
    // An end that is an end of the other segment lies on its line (sign 0) and is no stop of
    // it: the neighbours along a loop need two sides of four.
    const Side on{0, false};
    const bool after = s.b == t.a, before = t.b == s.a;
    const Side ta = after ? on : sideOf(s, sdx, sdy, sl, t.a);
    const Side tb = before ? on : sideOf(s, sdx, sdy, sl, t.b);
    const Side sa = before ? on : sideOf(t, tdx, tdy, tl, s.a);
    const Side sb = after ? on : sideOf(t, tdx, tdy, tl, s.b);
    // Ends of one in a cell the other passes.
    auto endIn = [&](int32_t k, const Seg& g, const GP& v, int32_t vi) {
        if (v == g.a || v == g.b || !throughCell(g, ov.box[size_t(k)], v)) return;
        stopAt(ov, k, v, vi);
        if (other) ov.involved[size_t(s.loop)] = ov.involved[size_t(t.loop)] = 1;
    };
    if (!ta.far) endIn(i, s, t.a, t.va);
    if (!tb.far) endIn(i, s, t.b, t.vb);
    if (!sa.far) endIn(j, t, s.a, s.va);
    if (!sb.far) endIn(j, t, s.b, s.vb);
    if (apart(ov.box[size_t(i)], ov.box[size_t(j)])) return;
    int s1 = ta.sign, s2 = tb.sign;
    if (s1 * s2 > 0) return;
    int s3 = sa.sign, s4 = sb.sign;
    if (s3 * s4 > 0) return;
    if (other) ov.involved[size_t(s.loop)] = ov.involved[size_t(t.loop)] = 1;
    if (s1 == 0 && s2 == 0) ov.shared[size_t(i)] = ov.shared[size_t(j)] = 1;
    if (s1 == 0 || s2 == 0 || s3 == 0 || s4 == 0) return;  // at an end, or collinear
    Wide o1 = orient(s.a, s.b, t.a), o2 = orient(s.a, s.b, t.b);
    long double r = (long double)o1 / (long double)(o1 - o2);
    long double x = (long double)t.a.x + (long double)(t.b.x - t.a.x) * r;
    long double y = (long double)t.a.y + (long double)(t.b.y - t.a.y) * r;
    GP cell{Int(std::llroundl(x)), Int(std::llroundl(y))};
    // The point itself from the segments as they were, for the result.
    const Vertex &sa0 = ov.verts[size_t(s.va)], &sb0 = ov.verts[size_t(s.vb)];
    const Vertex &ta0 = ov.verts[size_t(t.va)], &tb0 = ov.verts[size_t(t.vb)];
    double rx = sb0.x - sa0.x, ry = sb0.y - sa0.y, qx = tb0.x - ta0.x, qy = tb0.y - ta0.y;
    double den = rx * qy - ry * qx;
    double f = den != 0 ? ((ta0.x - sa0.x) * qy - (ta0.y - sa0.y) * qx) / den : 0.5;
    f = std::clamp(f, 0.0, 1.0);
    ov.crossings.push_back(Vertex{cell, sa0.x + f * rx, sa0.y + f * ry, PT_LINE});
    hostOf.push_back(i);
}

// The crossings by their host segment: per host ordered along its longer axis, with that
// coordinate as the key.
struct Hosts {
    std::vector<int32_t> hostOf;  // per crossing
    std::vector<int32_t> hostStart, hosted;
    std::vector<Int> hostedKey;
};

bool alongX(const Overlay& ov, int32_t h) {
    const SegBox& b = ov.box[size_t(h)];
    return b.maxX - b.minX >= b.maxY - b.minY;
}

void indexHosts(const Overlay& ov, Hosts& hs) {
    const size_t ns = ov.segs.size();
    hs.hostStart.assign(ns + 1, 0);
    hs.hosted.resize(ov.crossings.size());
    hs.hostedKey.resize(ov.crossings.size());
    for (int32_t h : hs.hostOf)
        ++hs.hostStart[size_t(h) + 1];
    for (size_t i = 0; i < ns; ++i)
        hs.hostStart[i + 1] += hs.hostStart[i];
    {
        std::vector<int32_t> fill(hs.hostStart.begin(), hs.hostStart.end() - 1);
        for (int32_t ci = 0; ci < int32_t(hs.hostOf.size()); ++ci)
            hs.hosted[size_t(fill[size_t(hs.hostOf[size_t(ci)])]++)] = ci;
    }
    for (size_t h = 0; h < ns; ++h) {
        const int32_t lo = hs.hostStart[h], hi = hs.hostStart[h + 1];
        if (lo == hi) continue;
        const bool x = alongX(ov, int32_t(h));
        auto key = [&](int32_t ci) {
            const GP& g = ov.crossings[size_t(ci)].g;
            return x ? g.x : g.y;
        };
        if (hi - lo > 1)
            std::sort(hs.hosted.begin() + lo, hs.hosted.begin() + hi, [&](int32_t p, int32_t q) {
                return key(p) < key(q) || (key(p) == key(q) && p < q);
            });
        for (int32_t k = lo; k < hi; ++k)
            hs.hostedKey[size_t(k)] = key(hs.hosted[size_t(k)]);
    }
}

void stopThrough(Overlay& ov, int32_t u, int32_t ci) {
    const Seg& sg = ov.segs[size_t(u)];
    const GP& g = ov.crossings[size_t(ci)].g;
    if (!(g == sg.a) && !(g == sg.b) && throughCell(sg, ov.box[size_t(u)], g))
        stopAt(ov, u, g, ov.firstCrossing + ci);
}

// The crossings of host h in the box of segment u and near u's line: along h's longer axis,
// where h runs within two cells of u's line (in doubles, with room for their rounding; the exact
// test decides).
void probe(Overlay& ov, const Hosts& hs, int32_t h, int32_t u) {
    const SegBox& bu = ov.box[size_t(u)];
    const Seg& sh = ov.segs[size_t(h)];
    const Seg& su = ov.segs[size_t(u)];
    const bool x = alongX(ov, h);
    double lo = double(x ? bu.minX : bu.minY), hi = double(x ? bu.maxX : bu.maxY);
    {
        // u's length times the distance from u's line of h's point at key v is f0 + c (v - a0).
        const double ux = double(su.b.x - su.a.x), uy = double(su.b.y - su.a.y);
        const double hx = double(sh.b.x - sh.a.x), hy = double(sh.b.y - sh.a.y);
        const double a0 = double(x ? sh.a.x : sh.a.y), run = x ? hx : hy;
        const double f0 = ux * double(sh.a.y - su.a.y) - uy * double(sh.a.x - su.a.x);
        const double c = (ux * hy - uy * hx) / run;
        const double r = 2 * std::sqrt(ux * ux + uy * uy);
        if (std::fabs(c) * (hi - lo) > r) {
            double v0 = a0 + (-r - f0) / c, v1 = a0 + (r - f0) / c;
            if (v0 > v1) std::swap(v0, v1);
            const double room = 2 + 1e-9 * (std::fabs(v0) + std::fabs(v1) + std::fabs(a0));
            lo = std::max(lo, std::floor(v0 - room));
            hi = std::min(hi, std::ceil(v1 + room));
            if (lo > hi) return;
        }
    }
    auto from = hs.hostedKey.begin() + hs.hostStart[size_t(h)];
    auto to = hs.hostedKey.begin() + hs.hostStart[size_t(h) + 1];
    for (auto k = std::lower_bound(from, to, Int(lo)); k != to && *k <= Int(hi); ++k) {
        const int32_t ci = hs.hosted[size_t(k - hs.hostedKey.begin())];
        const GP& g = ov.crossings[size_t(ci)].g;
        if (x ? (g.y < bu.minY || g.y > bu.maxY) : (g.x < bu.minX || g.x > bu.maxX)) continue;
        stopThrough(ov, u, ci);
    }
}

// Hot cells: every vertex and every crossing. A segment is routed through the hot cells it
// passes besides its own ends (its stops); they are found among the pairs of segments that come
// within a cell of each other, and for the crossings, whose cells may be passed by a third
// segment, in the tree. Loops that meet another loop are marked.
void findStops(Overlay& ov) {
    ov.involved.assign(ov.loops.size(), 0);
    ov.shared.assign(ov.segs.size(), 0);
    ov.firstCrossing = int32_t(ov.verts.size());
    Tree tree(ov.box);
    if (tree.nodes.empty()) return;
    Hosts hs;
    // The pairs are kept for the crossings' third segments below, up to a bound.
    std::vector<std::pair<int32_t, int32_t>> nearPairs;
    nearPairs.reserve(2 * ov.segs.size());
    const size_t pairBound = 8 * ov.segs.size() + (size_t(1) << 20);
    bool allPairs = true;
    eachNearPair(
        tree, ov.box, 1, [](int32_t, int32_t) { return false; },
        [&](int32_t i, int32_t j) {
            testPair(ov, hs.hostOf, i, j);
            if (nearPairs.size() < pairBound)
                nearPairs.push_back({i, j});
            else
                allPairs = false;
        });
    // Every segment through a crossing's cell stops there. Such a segment passes within half a
    // cell of the cell's centre, which lies within half a cell (and the long doubles' tiny error)
    // of the crossing on its host: their integer boxes come within one cell, so it is among the
    // host's near pairs. Per host its crossings are ordered along its longer axis and looked up
    // by the other segment's box.
    indexHosts(ov, hs);
    for (int32_t ci = 0; ci < int32_t(hs.hostOf.size()); ++ci)
        stopThrough(ov, hs.hostOf[size_t(ci)], ci);
    if (hs.hostOf.empty()) return;
    // Nodes holding a host: children come after their parent.
    std::vector<char> holds(tree.nodes.size(), 0);
    for (size_t n = tree.nodes.size(); n-- > 0;) {
        const Node& nd = tree.nodes[n];
        holds[n] = nd.left >= 0 ? char(holds[size_t(nd.left)] | holds[size_t(nd.right)])
                                : char(hs.hostStart[size_t(nd.hi)] > hs.hostStart[size_t(nd.lo)]);
    }
    auto both = [&](int32_t i, int32_t j) {
        if (hs.hostStart[size_t(i) + 1] > hs.hostStart[size_t(i)]) probe(ov, hs, i, j);
        if (hs.hostStart[size_t(j) + 1] > hs.hostStart[size_t(j)]) probe(ov, hs, j, i);
    };
    if (allPairs) {
        for (auto [i, j] : nearPairs)
            both(i, j);
    } else {
        eachNearPair(
            tree, ov.box, 1,
            [&](int32_t p, int32_t q) { return !holds[size_t(p)] && !holds[size_t(q)]; }, both);
    }
}

// The crossings join the vertices; every segment's stops in order along it.
void sortStops(Overlay& ov) {
    ov.verts.insert(ov.verts.end(), ov.crossings.begin(), ov.crossings.end());
    std::vector<Vertex>().swap(ov.crossings);
    std::sort(ov.stops.begin(), ov.stops.end(), [](const Stop& p, const Stop& q) {
        if (p.seg != q.seg) return p.seg < q.seg;
        if (p.at != q.at) return p.at < q.at;
        if (!(p.cell == q.cell)) return p.cell < q.cell;
        return p.vertex < q.vertex;
    });
    if (ov.opt.ignoreContacts) std::fill(ov.involved.begin(), ov.involved.end(), 0);
}

// Whether the edge lies between two different regions of a channel.
bool bounds(const Edge& e, bool winding) {
    bool b = false;
    for (int ch = 0; ch < 2; ++ch)
        b = b || (winding ? e.sum[ch] != 0 : (e.count[ch] & 1) != 0);
    return b;
}

// The pieces of every segment between its ends and stops. Those of segments that lie apart from
// all others are edges of their own; the others are sorted so that pieces on top of each other
// become one edge, with each channel's count and sum. Edges that bound nothing go.
void buildEdges(Overlay& ov) {
    std::vector<SubEdge> subs;
    ov.edges.reserve(ov.segs.size() + ov.stops.size());
    size_t k = 0;
    for (int32_t i = 0; i < int32_t(ov.segs.size()); ++i) {
        const Seg& s = ov.segs[size_t(i)];
        GP from = s.a;
        int32_t fromVertex = s.va;
        const bool use = !ov.merge || ov.involved[size_t(s.loop)];
        auto piece = [&](const GP& to, int32_t toVertex) {
            if (from == to) return;
            if (use) {
                SubEdge e{from, to, fromVertex, toVertex, s.ch, s.dir};
                if (to < from) {
                    std::swap(e.u, e.v);
                    std::swap(e.vu, e.vv);
                    e.s = -e.s;
                }
                if (ov.shared[size_t(i)]) {
                    subs.push_back(e);
                } else {
                    Edge one{e.u, e.v, e.vu, e.vv, {0, 0}, {0, 0}};
                    one.count[e.ch] = 1;
                    one.sum[e.ch] = e.s;
                    if (bounds(one, ov.winding)) ov.edges.push_back(one);
                }
            }
            from = to;
            fromVertex = toVertex;
        };
        for (; k < ov.stops.size() && ov.stops[k].seg == i; ++k)
            piece(ov.stops[k].cell, ov.stops[k].vertex);
        piece(s.b, s.vb);
    }
    std::vector<Stop>().swap(ov.stops);
    std::sort(subs.begin(), subs.end(), [](const SubEdge& p, const SubEdge& q) {
        return p.u < q.u || (p.u == q.u && p.v < q.v);
    });
    for (size_t i = 0; i < subs.size();) {
        Edge e{subs[i].u, subs[i].v, subs[i].vu, subs[i].vv, {0, 0}, {0, 0}};
        size_t j = i;
        for (; j < subs.size() && subs[j].u == e.u && subs[j].v == e.v; ++j) {
            ++e.count[subs[j].ch];
            e.sum[subs[j].ch] += subs[j].s;
        }
        i = j;
        if (bounds(e, ov.winding)) ov.edges.push_back(e);
    }
}

const GP& endPoint(const Overlay& ov, int32_t end) {
    const Edge& e = ov.edges[size_t(end / 2)];
    return end & 1 ? e.v : e.u;
}

GP endDirection(const Overlay& ov, int32_t end) {
    const Edge& e = ov.edges[size_t(end / 2)];
    return end & 1 ? GP{e.u.x - e.v.x, e.u.y - e.v.y} : GP{e.v.x - e.u.x, e.v.y - e.u.y};
}

// The nodes of the edges' ends, and their ends in counter-clockwise order.
void buildNodes(Overlay& ov) {
    const int32_t ne = int32_t(ov.edges.size());
    ov.ends.resize(size_t(ne) * 2);
    ov.nodeOfEnd.resize(ov.ends.size());
    ov.placeOfEnd.resize(ov.ends.size());
    {
        // Points to nodes through an open hash table.
        size_t cap = 16;
        while (cap < 2 * ov.ends.size())
            cap <<= 1;
        std::vector<int32_t> slot(cap, -1);
        for (int32_t end = 0; end < 2 * ne; ++end) {
            const GP& g = endPoint(ov, end);
            uint64_t h =
                uint64_t(g.x) * 0x9E3779B97F4A7C15ull ^ uint64_t(g.y) * 0xC2B2AE3D27D4EB4Full;
            size_t k = size_t(h ^ (h >> 29)) & (cap - 1);
            while (slot[k] >= 0 && !(ov.nodes[size_t(slot[k])] == g))
                k = (k + 1) & (cap - 1);
            if (slot[k] < 0) {
                slot[k] = int32_t(ov.nodes.size());
                ov.nodes.push_back(g);
            }
            ov.nodeOfEnd[size_t(end)] = slot[k];
        }
    }
    ov.nodeStart.assign(ov.nodes.size() + 1, 0);
    for (int32_t end = 0; end < 2 * ne; ++end)
        ++ov.nodeStart[size_t(ov.nodeOfEnd[size_t(end)]) + 1];
    for (size_t n = 0; n < ov.nodes.size(); ++n)
        ov.nodeStart[n + 1] += ov.nodeStart[n];
    {
        std::vector<int32_t> fill(ov.nodeStart.begin(), ov.nodeStart.end() - 1);
        for (int32_t end = 0; end < 2 * ne; ++end)
            ov.ends[size_t(fill[size_t(ov.nodeOfEnd[size_t(end)])]++)] = end;
    }
    const GP reference{-1, 0};
    for (size_t n = 0; n < ov.nodes.size(); ++n) {
        const int32_t i = ov.nodeStart[n], j = ov.nodeStart[n + 1];
        if (j - i > 2)
            std::sort(ov.ends.begin() + i, ov.ends.begin() + j, [&](int32_t p, int32_t q) {
                return ccwBefore(reference, endDirection(ov, p), endDirection(ov, q));
            });
        for (int32_t k = i; k < j; ++k)
            ov.placeOfEnd[size_t(ov.ends[size_t(k)])] = k;
    }
}

// The regions on both sides of every edge (left and right as it runs from u to v, per channel):
// one ray count for each connected set of edges, and from there round every node, crossing one
// edge after the other.
void labelSides(Overlay& ov) {
    const int channels = ov.nsets;
    const int32_t ne = int32_t(ov.edges.size());
    Rays rays(ov.edges, ov.winding, channels);
    ov.sides.resize(size_t(ne));
    std::vector<char> labelled(static_cast<size_t>(ne), 0), nodeDone(ov.nodes.size(), 0);
    // Left minus right of an edge leaving its node through end; by parity for even-odd.
    auto across = [&](int32_t end, const std::array<int32_t, 2>& right) {
        const Edge& e = ov.edges[size_t(end / 2)];
        std::array<int32_t, 2> left{0, 0};
        for (int ch = 0; ch < channels; ++ch)
            left[size_t(ch)] = ov.winding ? right[size_t(ch)] + (end & 1 ? -e.sum[ch] : e.sum[ch])
                                          : (right[size_t(ch)] ^ e.count[ch]) & 1;
        return left;
    };
    std::vector<int32_t> pending;
    for (int32_t i0 = 0; i0 < ne; ++i0) {
        if (labelled[size_t(i0)]) continue;
        int32_t l[2] = {0, 0}, r[2] = {0, 0};
        rays.sides(i0, l, r);
        ov.sides[size_t(i0)] = {l[0], l[1], r[0], r[1]};
        labelled[size_t(i0)] = 1;
        pending.assign(1, i0);
        while (!pending.empty()) {
            int32_t i = pending.back();
            pending.pop_back();
            for (int32_t end : {2 * i, 2 * i + 1}) {
                int32_t node = ov.nodeOfEnd[size_t(end)];
                if (nodeDone[size_t(node)]) continue;
                nodeDone[size_t(node)] = 1;
                const std::array<int32_t, 4>& s = ov.sides[size_t(i)];
                // The wedge after this edge counter-clockwise lies on its left as it leaves.
                std::array<int32_t, 2> wedge = end & 1 ? std::array<int32_t, 2>{s[2], s[3]}
                                                       : std::array<int32_t, 2>{s[0], s[1]};
                const int32_t lo = ov.nodeStart[size_t(node)];
                const int32_t hi = ov.nodeStart[size_t(node) + 1];
                const int32_t at = ov.placeOfEnd[size_t(end)];
                for (int32_t k = at + 1 == hi ? lo : at + 1; k != at;
                     k = k + 1 == hi ? lo : k + 1) {
                    const int32_t f = ov.ends[size_t(k)];
                    std::array<int32_t, 2> left = across(f, wedge);
                    if (!labelled[size_t(f / 2)]) {
                        ov.sides[size_t(f / 2)] =
                            f & 1 ? std::array<int32_t, 4>{wedge[0], wedge[1], left[0], left[1]}
                                  : std::array<int32_t, 4>{left[0], left[1], wedge[0], wedge[1]};
                        labelled[size_t(f / 2)] = 1;
                        pending.push_back(f / 2);
                    }
                    wedge = left;
                }
            }
        }
    }
}

bool kept(const Overlay& ov, const int32_t v[2]) {
    const OvlOptions& opt = ov.opt;
    if (ov.merge) return v[0] > 0;
    if (ov.winding) return v[0] < 0;
    bool inA = v[0] != 0, inB = v[1] != 0;
    if (!opt.keepA && !opt.keepB) return inA || inB;
    if (opt.keepA && opt.keepB) return inA && inB;
    return opt.keepB ? inA && !inB : inB && !inA;
}

struct Out {
    GP from, to;
    int32_t vf;  // the vertex at from, -1 for none
};

// The result edges, each from its node to its node; nodes with their outgoing edges.
struct Result {
    std::vector<Out> edges;
    std::vector<int32_t> fromNode, toNode;
    std::vector<int32_t> first, outEdges;  // per node its outgoing edges
    std::vector<const Vertex*> at;         // per node its vertex, or none
};

// Each edge that separates a kept region from a dropped one, the kept one on its right.
void keptEdges(Overlay& ov, Result& rs) {
    const int32_t ne = int32_t(ov.edges.size());
    rs.edges.reserve(size_t(ne));
    rs.fromNode.reserve(size_t(ne));
    rs.toNode.reserve(size_t(ne));
    for (int32_t i = 0; i < ne; ++i) {
        const std::array<int32_t, 4>& sd = ov.sides[size_t(i)];
        int32_t l[2] = {sd[0], sd[1]}, r[2] = {sd[2], sd[3]};
        bool kl = kept(ov, l), kr = kept(ov, r);
        if (kl == kr) continue;
        const Edge& e = ov.edges[size_t(i)];
        rs.edges.push_back(kr ? Out{e.u, e.v, e.vu} : Out{e.v, e.u, e.vv});
        rs.fromNode.push_back(ov.nodeOfEnd[size_t(kr ? 2 * i : 2 * i + 1)]);
        rs.toNode.push_back(ov.nodeOfEnd[size_t(kr ? 2 * i + 1 : 2 * i)]);
    }
    std::vector<Edge>().swap(ov.edges);
    const size_t nn = ov.nodes.size();
    rs.first.assign(nn + 1, 0);
    rs.outEdges.resize(rs.edges.size());
    for (size_t i = 0; i < rs.edges.size(); ++i)
        ++rs.first[size_t(rs.fromNode[i]) + 1];
    for (size_t n = 0; n < nn; ++n)
        rs.first[n + 1] += rs.first[n];
    {
        std::vector<int32_t> fill(rs.first.begin(), rs.first.end() - 1);
        for (size_t i = 0; i < rs.edges.size(); ++i)
            rs.outEdges[size_t(fill[size_t(rs.fromNode[i])]++)] = int32_t(i);
    }
    // Point of every node: the input vertex there as it was, else the crossing there, else the
    // grid point.
    std::vector<int32_t> atVertex(nn, -1);
    for (size_t i = 0; i < rs.edges.size(); ++i) {
        int32_t& v = atVertex[size_t(rs.fromNode[i])];
        if (rs.edges[i].vf >= 0 && (v < 0 || rs.edges[i].vf < v)) v = rs.edges[i].vf;
    }
    rs.at.assign(nn, nullptr);
    for (size_t n = 0; n < nn; ++n)
        if (atVertex[n] >= 0) rs.at[n] = &ov.verts[size_t(atVertex[n])];
}

// The nodes of the loop that starts with result edge e0, turning as far clockwise as possible
// at every node; false where the loop does not close.
bool traceRing(const Overlay& ov, const Result& rs, std::vector<char>& used, size_t e0,
               std::vector<int32_t>& ring) {
    ring.clear();
    int32_t cur = int32_t(e0);
    used[e0] = 1;
    int32_t start = rs.fromNode[e0];
    for (;;) {
        ring.push_back(rs.fromNode[size_t(cur)]);
        int32_t v = rs.toNode[size_t(cur)];
        if (v < 0) return false;
        const GP& here = ov.nodes[size_t(v)];
        const GP& back = ov.nodes[size_t(rs.fromNode[size_t(cur)])];
        GP r{back.x - here.x, back.y - here.y};
        int32_t best = -1;
        for (int32_t k = rs.first[size_t(v)]; k < rs.first[size_t(v) + 1]; ++k) {
            int32_t c = rs.outEdges[size_t(k)];
            if (used[size_t(c)] && !(c == int32_t(e0) && v == start)) continue;
            if (best >= 0) {
                const GP& tb = rs.edges[size_t(best)].to;
                const GP& tc = rs.edges[size_t(c)].to;
                if (!ccwBefore(r, GP{tc.x - here.x, tc.y - here.y},
                               GP{tb.x - here.x, tb.y - here.y}))
                    continue;
            }
            best = c;
        }
        if (best < 0) return false;
        if (best == int32_t(e0)) return true;
        used[size_t(best)] = 1;
        cur = best;
    }
}

void writeRing(const Overlay& ov, const Result& rs, std::vector<int32_t>& ring, PassOutput& out,
               const LoopWriter& writer) {
    if (ov.opt.reverse) std::reverse(ring.begin(), ring.end());
    // Start where no spline run goes through, when there is such a point.
    size_t s0 = 0;
    for (size_t k = 0; k < ring.size(); ++k) {
        const Vertex* v = rs.at[size_t(ring[k])];
        int32_t c = v ? v->code & 0xF : PT_LINE;
        if (c != PT_SPLINE && c != PT_SPLINE_CLOSED && c != PT_FILLER) {
            s0 = k;
            break;
        }
    }
    std::rotate(ring.begin(), ring.begin() + std::ptrdiff_t(s0), ring.end());
    auto point = [&](int32_t n, double* x, double* y) {
        const Vertex* v = rs.at[size_t(n)];
        *x = v ? v->x : ov.grid.back(ov.nodes[size_t(n)].x);
        *y = v ? v->y : ov.grid.back(ov.nodes[size_t(n)].y);
        return v ? v->code & 0xF : PT_LINE;
    };
    double x0, y0, x, y;
    point(ring[0], &x0, &y0);
    ovl_writePoint(out, PT_START, x0, y0, writer);
    for (size_t k = 1; k < ring.size(); ++k) {
        int32_t c = point(ring[k], &x, &y);
        ovl_writePoint(out, c == PT_START ? PT_LINE : c, x, y, writer);
    }
    ovl_writePoint(out, PT_LINE, x0, y0, writer);
    ++out.loopCount;
}

// The result edges traced into loops and written; false where one does not close.
bool traceLoops(Overlay& ov, PassOutput& out, const LoopWriter& writer) {
    Result rs;
    keptEdges(ov, rs);
    std::vector<char> used(rs.edges.size(), 0);
    if (out.fd < 0) out.buffer.reserve(out.buffer.size() + rs.edges.size() + 16);
    std::vector<int32_t> ring;
    for (size_t e0 = 0; e0 < rs.edges.size(); ++e0) {
        if (used[e0]) continue;
        if (!traceRing(ov, rs, used, e0, ring)) return false;
        writeRing(ov, rs, ring, out, writer);
    }
    return true;
}

// The merge keeps loops that meet no other loop as they are.
void copyUntouched(const Overlay& ov, PassOutput& out, const LoopWriter& writer) {
    for (size_t id = 0; id < ov.loops.size(); ++id) {
        if (ov.involved[id]) continue;
        const LoopSet& s = *ov.sets[ov.loops[id].set];
        const LoopInfo& l = s.loops[size_t(ov.loops[id].index)];
        if (l.pointCount <= 0) continue;
        ovl_copyPoints(out, s.pts, l.firstIndex, l.firstIndex + l.pointCount - 1, writer);
        ++out.loopCount;
    }
}

}  // namespace

int ovl_overlay(const LoopSet& a, const LoopSet* b, const OvlOptions& opt, PassOutput& out) {
    Overlay ov(a, b, opt);
    snapSegments(ov);
    findStops(ov);
    sortStops(ov);
    buildEdges(ov);
    buildNodes(ov);
    labelSides(ov);
    LoopWriter writer{
        0, int16_t(opt.splineToPoint ? 1 : 0), int16_t(opt.keepFillers ? 1 : 0), 0, 0.0, 0.0, 0};
    const bool broken = !traceLoops(ov, out, writer);
    if (ov.merge) copyUntouched(ov, out, writer);
    return broken ? OVL_E_DAMAGED : OVL_OK;
}
