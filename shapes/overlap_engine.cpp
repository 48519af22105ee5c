/*
 * Combines two sets of contour loops into result loops by cutting them where their segments meet
 * and following the pieces whose inside flag is wanted. ovl_buildInfos must first split each point
 * list into loops; ovl_findCrossings then writes two sorted record lists, one per file, whose
 * partners share a serial. ovl_classify needs that order and sets the inside flags of loops and
 * records, so it has to run for both files before ovl_trace. The trace changes from one list to
 * the other through partner records and marks them used, so a pair of lists serves one trace.
 * Resulting points pass through ovl_writePoint and ovl_appendRaw into a PassOutput, which can be
 * wound back to an earlier mark.
 */
#include "shapes/overlap_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "shapes/box_tree.h"

// --- Crossing records -------------------------------------------------------------------------

CrossingRecord ovl_makeRecord(const ContourPoint& point, const ContourPoint& reference,
                              const ContourPoint& next, int32_t segment, int32_t otherLoop,
                              bool atVertex, bool touch) {
    // Value initialisation leaves distance at 0 for vertex records and clears used, inside and
    // serial. Later steps read distance 0.0 as "on the segment's start point", so the field must
    // not be filled in for a vertex.
    CrossingRecord r{};
    r.segment = segment;
    if (!atVertex) {
        double dx = point.x - reference.x, dy = point.y - reference.y;
        r.distance = std::sqrt(dx * dx + dy * dy);
    }
    r.x = point.x;
    r.y = point.y;
    r.nextX = next.x;
    r.nextY = next.y;
    r.otherLoop = otherLoop;
    r.touch = touch ? 1 : 0;
    return r;
}

namespace {

constexpr double kEps = 1e-8;

// The tolerance is inclusive and applies to one coordinate; callers test x and y separately, so
// two points match within a small square, not a circle.
bool near(double a, double b) {
    return std::fabs(a - b) <= kEps;
}

// Inclusive index: for a closed loop this is the closing point, which repeats the first one.
int32_t lastOf(const LoopInfo& l) {
    return l.firstIndex + l.pointCount - 1;
}

// The loop of a set that holds point index (loops in file order).
int32_t loopHolding(const std::vector<LoopInfo>& loops, int32_t index) {
    // Finds the first loop that starts behind index and steps back one. With loops starting at 0,
    // 5 and 9, index 7 finds loop 2 and answers 1. An index before the first loop would give -1.
    auto it = std::upper_bound(loops.begin(), loops.end(), index,
                               [](int32_t v, const LoopInfo& l) { return v < l.firstIndex; });
    return int32_t(it - loops.begin()) - 1;
}

// --- Segment trees ----------------------------------------------------------------------------

struct SegBox {
    double minX, minY, maxX, maxY;
    int32_t seg;    // start point
    int32_t end;    // end point as crossings are attributed (the loop's first for its last)
    int32_t after;  // the point after end, formed the same way
    int32_t loop;
};

using Node = BoxNode<double>;

struct SegTree {
    std::vector<SegBox> segs;
    BoxTree<double> boxes;
    // Refers into this object's own tree. A copied SegTree would still refer to the nodes of the
    // original, so the struct is to be used in place.
    std::vector<Node>& nodes = boxes.nodes;

    // The lo and hi of a leaf index segs as it stands after this call, so segs must not be changed
    // or reordered afterwards.
    void build() { boxes.build(segs); }
};

template <typename A, typename B>
bool disjoint(const A& a, const B& b) {
    // Strict comparisons: boxes that merely share an edge or corner are not disjoint, so segments
    // touching at one point still reach the intersection test.
    return a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY;
}

// The segments of the closed loops in range, as the crossing search walks them; for file A only
// those its edge flags let through.
void collectSegments(const LoopSet& set, int32_t loop, bool edgeFlags, SegTree& tree) {
    // A negative loop stands for all loops of the set, otherwise the range is that one loop.
    int32_t lo = loop < 0 ? 0 : loop, hi = loop < 0 ? int32_t(set.loops.size()) : loop + 1;
    for (int32_t l = lo; l < hi; ++l) {
        const LoopInfo& info = set.loops[size_t(l)];
        // Open loops and single points give no segments and therefore get no crossings; ovl_trace
        // later treats them as whole loops.
        if (!info.closed || info.pointCount < 2) continue;
        int32_t first = info.firstIndex, last = lastOf(info);
        for (int32_t s = first; s < last; ++s) {
            const ContourPoint& p = set.pts[size_t(s)];
            const ContourPoint& q = set.pts[size_t(s) + 1];
            // A start flag on p lets the segment through whatever the end flags say; without it,
            // an end flag on either point drops the segment.
            if (edgeFlags && !(p.code & OVL_EDGE_START) &&
                ((p.code & OVL_EDGE_END) || (q.code & OVL_EDGE_END)))
                continue;
            // The closing point is replaced by the loop's first. In a loop of points 0 to 4,
            // segment 2 gets end 3 and after 0, and segment 3 gets end 0 and after 1.
            int32_t end = s + 1 == last ? first : s + 1;
            int32_t after = end + 1 == last ? first : end + 1;
            tree.segs.push_back(SegBox{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                                       std::max(p.y, q.y), s, end, after, l});
        }
    }
    tree.build();
}

// One crossing before sorting: the order in which a pairwise walk over loops and segments would
// have met it (loop of A, loop of B, segment of A, segment of B, then within the pair).
struct Pending {
    int32_t aLoop, bLoop, aSeg, bSeg, sub;
    CrossingRecord ra, rb;
};

// The segment pair and sub together are unique, so the result does not depend on the order in
// which the trees were searched. Serials are handed out in this order and break ties in listOrder,
// which makes the whole output repeatable.
bool productionOrder(const Pending& p, const Pending& q) {
    return std::tie(p.aLoop, p.bLoop, p.aSeg, p.bSeg, p.sub) <
           std::tie(q.aLoop, q.bLoop, q.aSeg, q.bSeg, q.sub);
}

// The records of one pair of segments.
void pairCrossings(const LoopSet& a, const SegBox& sa, const LoopSet& b, const SegBox& sb,
                   std::vector<Pending>& out) {
    const ContourPoint& p1 = a.pts[size_t(sa.seg)];
    const ContourPoint& p2 = a.pts[size_t(sa.seg) + 1];
    const ContourPoint& p3 = b.pts[size_t(sb.seg)];
    const ContourPoint& p4 = b.pts[size_t(sb.seg) + 1];
    // Numbers the records of this pair as they are emitted, so the sequence of the emit calls
    // below is part of the sort key.
    int32_t sub = 0;
    auto emit = [&](const CrossingRecord& ra, const CrossingRecord& rb) {
        out.push_back(Pending{sa.loop, sb.loop, sa.seg, sb.seg, sub++, ra, rb});
    };
    const ContourPoint& aAfter = a.pts[size_t(sa.after)];
    const ContourPoint& bAfter = b.pts[size_t(sb.after)];

    // Points are compared exactly here, without tolerance, and before the box test. If p2 also
    // carries the end flag, this coincidence is all the segment can contribute; otherwise the
    // normal intersection follows.
    if (p1.code & OVL_EDGE_START) {
        if (p1.x == p3.x && p1.y == p3.y)
            emit(ovl_makeRecord(p1, p1, p2, sa.seg, sb.loop, true, true),
                 ovl_makeRecord(p1, p3, p4, sb.seg, sa.loop, true, true));
        if (p2.code & OVL_EDGE_END) return;
    }
    if (disjoint(sa, sb)) return;

    ContourPoint x{};
    int r = overlap_intersectSegments(p1, p2, p3, p4, &x);
    if (r == OVL_X_CROSSING) {
        // A crossing within kEps of p2 is moved to the start of the following segment as a vertex
        // record, so the same corner is not described as the far end of one segment. On segment 3
        // of points 0 to 4 it is recorded on segment 0 with point 1 as next. The B side does the
        // same on its own, so one record can be a vertex and its partner not.
        CrossingRecord ra = std::fabs(x.x - p2.x) > kEps || std::fabs(x.y - p2.y) > kEps
                                ? ovl_makeRecord(x, p1, p2, sa.seg, sb.loop, false, false)
                                : ovl_makeRecord(x, x, aAfter, sa.end, sb.loop, true, false);
        CrossingRecord rb = std::fabs(x.x - p4.x) > kEps || std::fabs(x.y - p4.y) > kEps
                                ? ovl_makeRecord(x, p3, p4, sb.seg, sa.loop, false, false)
                                : ovl_makeRecord(x, x, bAfter, sb.end, sa.loop, true, false);
        emit(ra, rb);
        return;
    }
    // From 4 upwards the result is read as a set of bits; lower values other than a crossing give
    // no record.
    if (r < 4) return;

    // Collinear overlap: a touch pair at every end point that lies within the other segment.
    // The record on the other segment is a vertex record where the end points coincide.
    auto onB = [&](const ContourPoint& at, int isP3, int isP4) {
        if (r & isP3) return ovl_makeRecord(at, at, p4, sb.seg, sa.loop, true, true);
        if (r & isP4) return ovl_makeRecord(at, at, bAfter, sb.end, sa.loop, true, true);
        return ovl_makeRecord(at, p3, p4, sb.seg, sa.loop, false, true);
    };
    auto onA = [&](const ContourPoint& at, int isP1, int isP2) {
        if (r & isP1) return ovl_makeRecord(at, at, p2, sa.seg, sb.loop, true, true);
        if (r & isP2) return ovl_makeRecord(at, at, aAfter, sa.end, sb.loop, true, true);
        return ovl_makeRecord(at, p1, p2, sa.seg, sb.loop, false, true);
    };
    // The four tests are independent, so one overlap can emit several pairs, and coinciding end
    // points may give the same place twice. ovl_findCrossings thins out such repeats afterwards.
    if (r & OVL_X_P1_IN_B)
        emit(ovl_makeRecord(p1, p1, p2, sa.seg, sb.loop, true, true),
             onB(p1, OVL_X_P1_IS_P3, OVL_X_P1_IS_P4));
    if (r & OVL_X_P2_IN_B)
        emit(ovl_makeRecord(p2, p2, aAfter, sa.end, sb.loop, true, true),
             onB(p2, OVL_X_P2_IS_P3, OVL_X_P2_IS_P4));
    if (r & OVL_X_P3_IN_A)
        emit(onA(p3, OVL_X_P1_IS_P3, OVL_X_P2_IS_P3),
             ovl_makeRecord(p3, p3, p4, sb.seg, sa.loop, true, true));
    if (r & OVL_X_P4_IN_A)
        emit(onA(p4, OVL_X_P1_IS_P4, OVL_X_P2_IS_P4),
             ovl_makeRecord(p4, p4, bAfter, sb.end, sa.loop, true, true));
}

bool listOrder(const CrossingRecord& r1, const CrossingRecord& r2) {
    // The serial decides between records that compare equal; std::sort alone would leave their
    // order open.
    int c = overlap_compareCrossings(&r1, &r2);
    return c != 0 ? c < 0 : r1.serial < r2.serial;
}

// --- Classification ---------------------------------------------------------------------------

// Whether the segment prev -> cur toggles the inside state of the test point (tx, ty): it lies
// partly above, straddles tx, is not vertical, and passes above the point at tx.
bool rayCounts(const ContourPoint& prev, const ContourPoint& cur, double tx, double ty) {
    if (!(prev.y > ty || cur.y > ty)) return false;
    if (!((prev.x >= tx && cur.x < tx) || (cur.x >= tx && prev.x < tx))) return false;
    // Also keeps the division below away from a near-zero width.
    if (!(std::fabs(cur.x - prev.x) > kEps)) return false;
    // Height of the segment at tx. From (0,0) to (4,8) at tx = 1 this is 0 + 1 * 8 / 4 = 2, so a
    // test point at ty = 1 is toggled and one at ty = 3 is not.
    return prev.y + (tx - prev.x) * (cur.y - prev.y) / (cur.x - prev.x) > ty;
}

// The other file's segments in columns of x: an upward ray from a test point meets only
// segments of its own column.
struct RayColumns {
    struct Seg {
        ContourPoint a, b;
        double maxY;
    };
    std::vector<Seg> segs;
    // The entries of column c are index[start[c]] up to but not including index[start[c + 1]].
    std::vector<int32_t> start;  // per column, into index; one more at the end
    std::vector<int32_t> index;
    double x0 = 0, width = 1;
    int32_t columns = 0;

    int32_t column(double x) const {
        // With x0 = 0, width = 2 and 5 columns, x = 7 gives column 3, while x = 10 gives 5 and is
        // clamped to 4. Positions outside the extent land in an edge column, where the straddle
        // test rejects them.
        double c = std::floor((x - x0) / width);
        // Coordinates near the limit of a double make the division overflow: NaN goes to the
        // first column, never through an integer conversion.
        if (!(c >= 0)) return 0;
        // The comparison is made in double before the cast, so a huge quotient is not converted to
        // an integer.
        return c >= columns ? columns - 1 : int32_t(c);
    }
    void build() {
        // Leaves start empty and columns at 0; parity tests for empty segs before it uses either.
        if (segs.empty()) return;
        double lo = 1e300, hi = -1e300;
        for (const Seg& s : segs) {
            lo = std::min({lo, s.a.x, s.b.x});
            hi = std::max({hi, s.a.x, s.b.x});
        }
        // Narrower columns until the segments would take more than eight entries each.
        int64_t n = int64_t(segs.size());
        double spans = 0;
        for (const Seg& s : segs)
            spans += std::fabs(s.b.x - s.a.x);
        // Begins with half as many columns as segments, between 1 and 65536, and halves. For 100
        // segments each 40 wide in an extent of 100, 50 columns would need about 2200 entries and
        // 25 about 1200; 12 need about 680, within the limit of 800. One column is accepted
        // whatever the estimate.
        for (columns = int32_t(std::clamp<int64_t>(n / 2, 1, 1 << 16));; columns /= 2) {
            x0 = lo;
            // An extent of zero gets width 1 so that column does not divide by zero.
            width = hi > lo ? (hi - lo) / columns : 1;
            // Each segment takes about its span in columns, and one more.
            if (spans / width + 2 * double(n) <= 8.0 * double(n) || columns == 1) break;
        }
        // Counts are kept one place further on, so that the running sum turns them into start
        // offsets: counts 2, 0, 3 become 0, 2, 2, 5.
        start.assign(size_t(columns) + 1, 0);
        for (const Seg& s : segs)
            for (int32_t c = column(std::min(s.a.x, s.b.x)), e = column(std::max(s.a.x, s.b.x));
                 c <= e; ++c)
                ++start[size_t(c) + 1];
        for (int32_t c = 0; c < columns; ++c)
            start[size_t(c) + 1] += start[size_t(c)];
        index.resize(size_t(start.back()));
        // Write cursors, one per column; start itself must stay unchanged because parity reads it.
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (int32_t i = 0; i < int32_t(segs.size()); ++i) {
            const Seg& s = segs[size_t(i)];
            // Must yield the same column range as the counting pass above, or entries would spill
            // into the next column.
            for (int32_t c = column(std::min(s.a.x, s.b.x)), e = column(std::max(s.a.x, s.b.x));
                 c <= e; ++c)
                index[size_t(fill[size_t(c)]++)] = i;
        }
    }
    // Parity of the segments above (tx, ty) that toggle it.
    int parity(double tx, double ty) const {
        if (segs.empty()) return 0;
        // column does not decrease as x grows, so a segment straddling tx is listed in this
        // column, and only once within it. One column therefore gives the full count without
        // duplicates.
        int32_t c = column(tx);
        int hits = 0;
        for (int32_t k = start[size_t(c)]; k < start[size_t(c) + 1]; ++k) {
            const Seg& s = segs[size_t(index[size_t(k)])];
            // maxY rejects segments wholly below the point before the costlier test.
            if (s.maxY > ty && rayCounts(s.a, s.b, tx, ty)) ++hits;
        }
        return hits & 1;
    }
};

// --- Tracing ----------------------------------------------------------------------------------

struct Side {
    // One file as the trace sees it. The list and position table belong to the caller's
    // CrossingLists, so used marks set through a Side are seen by both sides and by the scan in
    // ovl_trace.
    const LoopSet* set;
    int32_t loopRange;  // -1 all
    std::vector<CrossingRecord>* list;
    std::vector<int32_t>* pos;          // by serial
    std::vector<int32_t> recLo, recHi;  // per loop: positions of its records
    // The inside value a piece of this file must have to go into the result.
    int keep;

    // Takes a position in this list and gives the position of the partner in the other one. It
    // relies on both lists holding the same serials and on index having run since the last change
    // of order.
    int32_t partnerIn(const Side& other, int32_t at) const {
        return (*other.pos)[size_t((*list)[size_t(at)].serial)];
    }
    int32_t loopOf(int32_t segment) const {
        return loopRange >= 0 ? loopRange : loopHolding(set->loops, segment);
    }
};

// Needs the list sorted by segment, so that the records of a loop form one run. Loops without
// records keep the empty range 0 to 0.
void recordRanges(Side& s) {
    size_t n = s.set->loops.size();
    s.recLo.assign(n, 0);
    s.recHi.assign(n, 0);
    const auto& list = *s.list;
    for (size_t i = 0; i < list.size();) {
        int32_t l = s.loopOf(list[i].segment);
        size_t j = i;
        int32_t last = lastOf(s.set->loops[size_t(l)]);
        while (j < list.size() && list[j].segment <= last)
            ++j;
        s.recLo[size_t(l)] = int32_t(i);
        s.recHi[size_t(l)] = int32_t(j);
        i = j;
    }
}

// State of one result loop while it is followed. Walks on both lists share the step counter and
// the start, since a loop may begin on one file and close on it after passing over the other.
struct Trace {
    Side* sides[2];  // 0 = A, 1 = B
    PassOutput* out;
    LoopWriter writer;
    int32_t limit;
    int32_t steps = 0;
    // True until the first piece has been written; a trace that ends with it still set has
    // produced no output.
    bool starting = true;
    int startList = 0;
    int32_t startRec = 0;
    bool abandoned = false;
    // Held back until the trace is known to succeed, so that pieces of an abandoned loop do not
    // count as delivered.
    std::vector<std::pair<int, int32_t>> taken;  // pieces written by this trace

    bool closedAt(int x, int32_t cur) const {
        // The starting test is needed because the trace sets out from startRec itself and would
        // otherwise count as closed before taking a piece.
        return !starting && startList == x && cur == startRec;
    }

    // Whether, on a touch pair m -> n of list x, both files go on along the same edge, and
    // whether the edge is shared with opposite directions.
    void contact(int x, int32_t m, int32_t n, bool* sameWay, bool* shared) const {
        const Side& s = *sides[x];
        const Side& o = *sides[1 - x];
        const auto& L = *s.list;
        const auto& O = *o.list;
        *sameWay = *shared = false;
        // Both ends must be touches and the next record still free; in other cases both answers
        // stay false and walk decides by the inside flag.
        if (!(L[size_t(m)].touch && L[size_t(n)].touch && !L[size_t(n)].used)) return;
        int32_t e = s.partnerIn(o, m), d = s.partnerIn(o, n);
        const CrossingRecord& rm = L[size_t(m)];
        if (near(rm.nextX, O[size_t(e)].nextX) && near(rm.nextY, O[size_t(e)].nextY)) {
            *sameWay = true;
            return;
        }
        // An edge can only be shared here if the piece from m runs straight to n with no contour
        // point between them.
        if (!(near(rm.nextX, L[size_t(n)].x) && near(rm.nextY, L[size_t(n)].y))) return;
        // Which of the two partners comes first along the other loop; positions count from the
        // loop's first record, and a record on the loop's start point stands behind its last
        // one when the two are the loop's first and last records.
        int32_t loop = o.loopOf(O[size_t(e)].segment);
        const LoopInfo& info = o.set->loops[size_t(loop)];
        int32_t base = o.recLo[size_t(loop)];
        int32_t pe = e - base, pd = d - base;
        // spare is the number of records on the loop, so this holds when the two are its first and
        // last. With spare 6, pe = 0 on the start point and pd = 5, pe becomes 6 and counts as
        // behind d. If instead e is at 5 and d at 0, pd becomes 6.
        if (info.spare == std::abs(pe - pd) + 1) {
            const CrossingRecord& re = O[size_t(e)];
            if (re.segment == info.firstIndex && re.distance == 0.0)
                pe = info.spare - pe;
            else
                pd = info.spare - pd;
        }
        const CrossingRecord& first = pe < pd ? O[size_t(e)] : O[size_t(d)];
        const CrossingRecord& second = pe < pd ? O[size_t(d)] : O[size_t(e)];
        *shared = near(first.nextX, second.x) && near(first.nextY, second.y);
    }

    // Walks list x from record cur; answers where it stopped.
    int32_t walk(int x, int32_t cur) {
        Side& s = *sides[x];
        Side& o = *sides[1 - x];
        auto& L = *s.list;
        auto& O = *o.list;
        while (!closedAt(x, cur)) {
            // Counts also when no piece is taken, so two sides that keep refusing in turn run into
            // the limit instead of looping on.
            if (++steps > limit) {
                abandoned = true;
                return cur;
            }
            int32_t loop = s.loopOf(L[size_t(cur)].segment);
            int32_t n = cur + 1;
            bool wrapped = false;
            // Records of a loop are cyclic. If the loop has a single record, n is cur again and
            // the piece is the whole loop round.
            if (n >= s.recHi[size_t(loop)]) {
                n = s.recLo[size_t(loop)];
                wrapped = true;
            }
            bool sameWay, shared;
            contact(x, cur, n, &sameWay, &shared);
            // An edge that both files follow in the same direction is taken without regard to the
            // inside flag; a shared opposite edge is refused. Otherwise the piece must have the
            // wanted flag and lead to a record not yet used.
            bool take =
                sameWay || (!shared && L[size_t(cur)].inside == s.keep && !L[size_t(n)].used);
            if (!take) return cur;
            const CrossingRecord& rm = L[size_t(cur)];
            taken.push_back({x, cur});
            // The start record is left unmarked here, because the take test above must still find
            // it free when the loop comes back to it. ovl_trace marks it once the trace is over.
            if (!starting) {
                L[size_t(cur)].used = 1;
                O[size_t(s.partnerIn(o, cur))].used = 1;
            } else {
                ++out->loopCount;
                starting = false;
                startList = x;
                startRec = cur;
                ovl_writePoint(*out, PT_START, rm.x, rm.y, writer);
            }
            const LoopInfo& info = s.set->loops[size_t(loop)];
            const CrossingRecord& rn = L[size_t(n)];
            // Goes to the closing point and then on from the second point, so the repeated first
            // point is copied once. In a loop of points 10 to 14, from segment 13 to segment 11,
            // points 14 and 11 are copied.
            if (wrapped) {
                ovl_copyPoints(*out, s.set->pts, rm.segment + 1, lastOf(info), writer);
                ovl_copyPoints(*out, s.set->pts, info.firstIndex + 1, rn.segment, writer);
            } else {
                // Two records on one segment give from = to + 1, and nothing is copied between
                // them.
                ovl_copyPoints(*out, s.set->pts, rm.segment + 1, rn.segment, writer);
            }
            ovl_writePoint(*out, PT_LINE, rn.x, rn.y, writer);
            cur = n;
        }
        return cur;
    }
};

// The counters, last point and extents that writing changes. Used marks on the records are not
// part of it and survive a rollback.
struct OutputMark {
    int32_t pointCount, loopCount, lastCode;
    double lastX, lastY;
    int16_t haveLast;
    double minX, minY, maxX, maxY;
};

OutputMark markOutput(const PassOutput& o) {
    return OutputMark{o.pointCount, o.loopCount, o.lastCode, o.lastX, o.lastY,
                      o.haveLast,   o.minX,      o.minY,     o.maxX,  o.maxY};
}

void rollBack(PassOutput& o, const OutputMark& m) {
    o.pointCount = m.pointCount;
    o.loopCount = m.loopCount;
    o.lastCode = m.lastCode;
    o.lastX = m.lastX;
    o.lastY = m.lastY;
    o.haveLast = m.haveLast;
    o.minX = m.minX;
    o.minY = m.minY;
    o.maxX = m.maxX;
    o.maxY = m.maxY;
    // A traced loop opens with PT_START, which does not replace an earlier point, so cutting the
    // buffer to the old length restores it. If the buffer begins behind the mark, none of its
    // points belong to the earlier output and it is emptied.
    if (m.pointCount >= o.bufferBase) {
        o.buffer.resize(size_t(m.pointCount - o.bufferBase));
    } else {
        o.buffer.clear();
        o.bufferBase = m.pointCount;
    }
}

// Where three loops meet at one vertex, only one crossing of them survives, and a trace can run
// out along a shared edge and straight back. Such a spike has no area and would be cut as a slit:
// the points out and back are taken out of the loop just written (from mark on); a loop with
// nothing left is taken back whole.
void dropSpikes(PassOutput& out, const OutputMark& mark) {
    // May wrap around when the mark lies before the buffer; the value is used only after the next
    // line has excluded that. Fewer than four points cannot be a triangle with its closing point.
    size_t from = size_t(mark.pointCount - out.bufferBase);
    if (out.pointCount - mark.pointCount < 4 || mark.pointCount < out.bufferBase) return;
    std::vector<ContourPoint>& buf = out.buffer;
    auto same = [](const ContourPoint& p, const ContourPoint& q) {
        return near(p.x, q.x) && near(p.y, q.y);
    };
    // The loop without its closing point, as a ring.
    std::vector<ContourPoint> ring(buf.begin() + long(from), buf.end() - 1);
    std::vector<ContourPoint> kept;
    for (const ContourPoint& p : ring) {
        // A point equal to the one before the last makes the last a spike tip: A B C B D becomes A
        // B D. Longer spikes unwind step by step, so A B C D C B E ends as A B E.
        if (kept.size() >= 2 && same(kept[kept.size() - 2], p)) {
            kept.pop_back();
            continue;
        }
        kept.push_back(p);
    }
    // Spikes across the start.
    for (;;) {
        // Here the start is itself the tip: S B C D B becomes B C D. It repeats, since removing
        // one tip can expose the next.
        if (kept.size() >= 3 && same(kept[1], kept.back())) {
            kept.erase(kept.begin());
            kept.pop_back();
        } else if (kept.size() >= 3 && same(kept[kept.size() - 2], kept.front())) {
            kept.pop_back();
        } else {
            break;
        }
    }
    if (kept.size() == ring.size()) return;
    if (kept.size() < 3) {
        // Also takes back the loop count raised when the trace began.
        rollBack(out, mark);
        return;
    }
    // The old start may have been removed, so the new first point has to carry the start code and
    // the closing point is formed again from it.
    kept.front().code = PT_START;
    ContourPoint close{PT_LINE, kept.front().x, kept.front().y};
    buf.resize(from);
    out.pointCount = mark.pointCount;
    // Appended raw: the codes are already final, and ovl_writePoint would filter them against the
    // last point written.
    for (const ContourPoint& p : kept)
        ovl_appendRaw(out, p);
    ovl_appendRaw(out, close);
}

}  // namespace

// --- Loop tables ------------------------------------------------------------------------------

void ovl_buildInfos(LoopSet& set, double tolerance) {
    // Rebuilds the table from the points alone. The first point opens a loop even without a start
    // code, so loops.back() below is valid.
    set.loops.clear();
    auto& pts = set.pts;
    int32_t n = int32_t(pts.size());
    for (int32_t i = 0; i < n; ++i) {
        const ContourPoint& p = pts[size_t(i)];
        if (i == 0 || (p.code & 0xF) == PT_START) {
            LoopInfo l{};
            l.firstIndex = i;
            l.firstX = p.x;
            l.firstY = p.y;
            // Inverted extents, so that the loop's first point sets all four.
            l.minX = l.minY = 1e300;
            l.maxX = l.maxY = -1e300;
            // Holds the area bit only until ovl_classify overwrites the field with the inside
            // flag.
            l.positive = int16_t(p.code & PT_POSITIVE_AREA);
            set.loops.push_back(l);
        }
        LoopInfo& l = set.loops.back();
        l.minX = std::min(l.minX, p.x);
        l.maxX = std::max(l.maxX, p.x);
        l.minY = std::min(l.minY, p.y);
        l.maxY = std::max(l.maxY, p.y);
    }
    for (size_t k = 0; k < set.loops.size(); ++k) {
        LoopInfo& l = set.loops[k];
        int32_t end = k + 1 < set.loops.size() ? set.loops[k + 1].firstIndex : n;
        l.pointCount = end - l.firstIndex;
        ContourPoint& last = pts[size_t(end - 1)];
        // A single point would otherwise match itself and pass as closed.
        if (l.pointCount > 1 && std::fabs(l.firstX - last.x) < tolerance &&
            std::fabs(l.firstY - last.y) < tolerance) {
            l.closed = 1;
            // Snaps the closing point exactly onto the first and drops its flags, so that code
            // which takes one for the other sees the same coordinates.
            last = ContourPoint{PT_LINE, l.firstX, l.firstY};
        }
    }
}

// --- Crossings --------------------------------------------------------------------------------

void CrossingLists::index() {
    size_t serials = 0;
    for (const auto& r : a)
        serials = std::max(serials, size_t(r.serial) + 1);
    for (const auto& r : b)
        serials = std::max(serials, size_t(r.serial) + 1);
    // -1 marks serials whose records have been erased; the tables are sized by the highest serial,
    // not by the number of records.
    posA.assign(serials, -1);
    posB.assign(serials, -1);
    for (size_t i = 0; i < a.size(); ++i)
        posA[size_t(a[i].serial)] = int32_t(i);
    for (size_t i = 0; i < b.size(); ++i)
        posB[size_t(b[i].serial)] = int32_t(i);
}

void ovl_findCrossings(LoopSet& a, int32_t loopA, LoopSet& b, int32_t loopB, CrossingLists& out) {
    SegTree ta, tb;
    collectSegments(a, loopA, true, ta);
    collectSegments(b, loopB, false, tb);

    std::vector<Pending> found;
    if (!ta.nodes.empty() && !tb.nodes.empty()) {
        std::vector<std::pair<int32_t, int32_t>> stack;
        stack.reserve(128);
        // Descends both trees together, starting from the two roots; a pair of nodes whose boxes
        // are apart drops all segment pairs below it.
        stack.push_back({0, 0});
        while (!stack.empty()) {
            auto [ia, ib] = stack.back();
            stack.pop_back();
            const Node& na = ta.nodes[size_t(ia)];
            const Node& nb = tb.nodes[size_t(ib)];
            if (disjoint(na, nb)) continue;
            if (na.left < 0 && nb.left < 0) {
                for (int32_t i = na.lo; i < na.hi; ++i) {
                    const SegBox& sa = ta.segs[size_t(i)];
                    if (disjoint(sa, nb)) continue;
                    for (int32_t j = nb.lo; j < nb.hi; ++j) {
                        const SegBox& sb = tb.segs[size_t(j)];
                        // Pairs of loops whose extents are apart are never looked at.
                        const LoopInfo& la = a.loops[size_t(sa.loop)];
                        const LoopInfo& lb = b.loops[size_t(sb.loop)];
                        if (lb.minX > la.maxX || la.minX > lb.maxX || lb.minY > la.maxY ||
                            la.minY > lb.maxY)
                            continue;
                        pairCrossings(a, sa, b, sb, found);
                    }
                }
            } else if (nb.left < 0 ||
                       (na.left >= 0 && (na.maxX - na.minX) + (na.maxY - na.minY) >=
                                            (nb.maxX - nb.minX) + (nb.maxY - nb.minY))) {
                stack.push_back({na.left, ib});
                stack.push_back({na.right, ib});
            } else {
                stack.push_back({ia, nb.left});
                stack.push_back({ia, nb.right});
            }
        }
    }
    std::sort(found.begin(), found.end(), productionOrder);

    out.a.clear();
    out.b.clear();
    out.a.reserve(found.size());
    out.b.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        // Both records of a crossing get the same serial, the only link between them once the
        // lists are sorted separately.
        found[i].ra.serial = found[i].rb.serial = int32_t(i);
        out.a.push_back(found[i].ra);
        out.b.push_back(found[i].rb);
    }
    std::vector<Pending>().swap(found);
    std::sort(out.a.begin(), out.a.end(), listOrder);
    std::sort(out.b.begin(), out.b.end(), listOrder);
    // Needed already here, as the merging below looks up partners in B.
    out.index();

    // Records of A at one point: the first goes with its partner; a touch mark passes on.
    if (!out.a.empty()) {
        size_t ref = 0;
        for (size_t i = 1; i < out.a.size(); ++i) {
            CrossingRecord& r = out.a[i];
            CrossingRecord& rr = out.a[ref];
            if (std::fabs(r.x - rr.x) >= kEps || std::fabs(r.y - rr.y) >= kEps) {
                ref = i;
                continue;
            }
            // used serves as an erase mark at this stage. In a run of three touch records the
            // first marks the second as touch and goes, the second does the same to the third, and
            // only the third stays.
            rr.used = 1;
            out.b[size_t(out.posB[size_t(rr.serial)])].used = 1;
            if (rr.touch) {
                r.touch = 1;
                out.b[size_t(out.posB[size_t(r.serial)])].touch = 1;
                ref = i;
            }
        }
    }
    // Answers true for records marked used, which are the ones to erase. Partners were marked
    // together, so both lists lose the same serials, and the survivors enter the trace with used
    // at 0.
    auto unused = [](const CrossingRecord& r) { return r.used != 0; };
    out.a.erase(std::remove_if(out.a.begin(), out.a.end(), unused), out.a.end());
    out.b.erase(std::remove_if(out.b.begin(), out.b.end(), unused), out.b.end());
    // Erasing has shifted the positions, so the tables must be built again.
    out.index();

    for (LoopSet* s : {&a, &b})
        for (LoopInfo& l : s->loops)
            l.spare = 0;
    // spare becomes the number of surviving records per loop, which contact and the whole-loop
    // test in ovl_trace rely on. It must therefore be counted after the erasing.
    auto countOn = [](LoopSet& s, int32_t range, std::vector<CrossingRecord>& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            int32_t l = range >= 0 ? range : loopHolding(s.loops, list[i].segment);
            ++s.loops[size_t(l)].spare;
            // The piece from a record ends at the next crossing, not at the segment's end. With
            // crossings at 2 and 6 on a segment from 0 to 10, the first gets next 6 and is later
            // tested at 4, the second keeps 10 and is tested at 8.
            if (i + 1 < list.size() && list[i + 1].segment == list[i].segment) {
                list[i].nextX = list[i + 1].x;
                list[i].nextY = list[i + 1].y;
            }
        }
    };
    countOn(a, loopA, out.a);
    countOn(b, loopB, out.b);
}

// --- Classification ---------------------------------------------------------------------------

void ovl_classify(LoopSet& set, int32_t loop, std::vector<CrossingRecord>& records,
                  const LoopSet& other, int32_t otherLoop, int nudge) {
    int32_t lo = loop < 0 ? 0 : loop, hi = loop < 0 ? int32_t(set.loops.size()) : loop + 1;
    for (int32_t l = lo; l < hi; ++l)
        set.loops[size_t(l)].positive = 0;

    // Test points: halfway from a loop's start to its first crossing away from the start on the
    // first segment, else to its second point.
    std::vector<double> tx(set.loops.size()), ty(set.loops.size());
    for (size_t l = 0; l < set.loops.size(); ++l) {
        const LoopInfo& info = set.loops[l];
        const ContourPoint& p0 = set.pts[size_t(info.firstIndex)];
        double fx = p0.x, fy = p0.y;
        bool found = false;
        // The binary search needs the records sorted by segment, as ovl_findCrossings leaves them.
        auto it =
            std::lower_bound(records.begin(), records.end(), info.firstIndex,
                             [](const CrossingRecord& r, int32_t seg) { return r.segment < seg; });
        for (; it != records.end() && it->segment == info.firstIndex; ++it)
            if (it->distance != 0.0) {
                fx = it->x;
                fy = it->y;
                found = true;
                break;
            }
        if (!found && info.pointCount > 1) {
            fx = set.pts[size_t(info.firstIndex) + 1].x;
            fy = set.pts[size_t(info.firstIndex) + 1].y;
        }
        // For a loop starting at (0,0) towards (10,0) with its first crossing at (4,0), the test
        // point is (2,0); without a crossing it is (5,0). A loop of one point is tested at that
        // point.
        tx[l] = (p0.x + fx) / 2;
        ty[l] = (p0.y + fy) / 2;
    }

    int32_t oFirst = 0, oEnd = int32_t(other.pts.size());
    if (otherLoop >= 0) {
        oFirst = other.loops[size_t(otherLoop)].firstIndex;
        oEnd = oFirst + other.loops[size_t(otherLoop)].pointCount;
    }
    if (nudge) {
        // Off every vertex of the other file by steps of 2e-8 in x. A few test points look at
        // every vertex; many look them up sorted.
        auto blocked = [](double x, double v) { return std::fabs(x - v) < kEps; };
        if (hi - lo <= 16) {
            for (int32_t l = lo; l < hi; ++l) {
                double& x = tx[size_t(l)];
                // Repeats until a full pass moves nothing, because a step away from one vertex can
                // land near another already passed. The step is twice kEps, enough to clear the
                // vertex that caused it.
                for (bool moved = true; moved;) {
                    moved = false;
                    for (int32_t i = oFirst; i < oEnd; ++i)
                        if (blocked(x, other.pts[size_t(i)].x)) {
                            x += 2e-8;
                            moved = true;
                        }
                }
            }
        } else {
            std::vector<double> vx;
            vx.reserve(size_t(oEnd - oFirst));
            for (int32_t i = oFirst; i < oEnd; ++i)
                vx.push_back(other.pts[size_t(i)].x);
            std::sort(vx.begin(), vx.end());
            for (int32_t l = lo; l < hi; ++l) {
                double& x = tx[size_t(l)];
                for (;;) {
                    // The first vertex beyond x - kEps is the only one that needs a look: if it
                    // does not block x, the later ones lie further right.
                    auto it = std::upper_bound(vx.begin(), vx.end(), x - kEps);
                    if (it == vx.end() || !blocked(x, *it)) break;
                    x += 2e-8;
                }
            }
        }
    }

    RayColumns rays;
    for (int32_t i = oFirst + 1; i < oEnd; ++i) {
        const ContourPoint& p = other.pts[size_t(i) - 1];
        const ContourPoint& q = other.pts[size_t(i)];
        // Without this the last point of one loop would be joined to the first of the next. Open
        // loops and edge flags are not filtered here, unlike in collectSegments.
        if ((q.code & 0xF) == PT_START) continue;
        rays.segs.push_back({p, q, std::max(p.y, q.y)});
    }
    rays.build();
    // From here on positive is 1 for a loop whose test point lies inside the other file and 0
    // otherwise.
    for (int32_t l = lo; l < hi; ++l)
        set.loops[size_t(l)].positive = int16_t(rays.parity(tx[size_t(l)], ty[size_t(l)]));
    // Tests the middle of the piece that leaves the record, so the flag describes that piece and
    // not the crossing point. These points are not nudged.
    for (CrossingRecord& r : records)
        r.inside = int16_t(rays.parity((r.x + r.nextX) / 2, (r.y + r.nextY) / 2));
}

// --- Tracing ----------------------------------------------------------------------------------

int32_t ovl_trace(const LoopSet& a, int32_t loopA, const LoopSet& b, int32_t loopB,
                  CrossingLists& lists, int keepA, int keepB, int keepFillers, PassOutput& out) {
    Side sa{&a, loopA, &lists.a, &lists.posA, {}, {}, keepA};
    Side sb{&b, loopB, &lists.b, &lists.posB, {}, {}, keepB};
    recordRanges(sa);
    recordRanges(sb);
    LoopWriter writer{0, 1, int16_t(keepFillers ? 1 : 0), 0, 0.0, 0.0, 0};
    int32_t count = int32_t(lists.a.size());
    int32_t abandoned = 0;
    std::vector<char> tookA(lists.a.size()), tookB(lists.b.size());

    size_t scan = 0;
    for (;;) {
        // The start crossing is marked used at the end of each round, whatever came of the trace,
        // so the scan moves forward and ends.
        while (scan < lists.a.size() && lists.a[scan].used)
            ++scan;
        if (scan == lists.a.size()) break;
        // The limit is five steps per crossing over both lists: with 4 crossings the 21st step
        // abandons the trace.
        Trace t{{&sa, &sb}, &out, writer, 5 * count, 0, true, 0, 0, false, {}};
        t.startRec = int32_t(scan);
        OutputMark mark = markOutput(out);
        int32_t curA = int32_t(scan);
        for (;;) {
            // B is tried first from the partner of the start record, then A from wherever B
            // stopped. Each stop changes to the other file at the same crossing.
            int32_t curB = t.walk(1, sa.partnerIn(sb, curA));
            if (t.abandoned || t.closedAt(1, curB)) break;
            curA = t.walk(0, sb.partnerIn(sa, curB));
            if (t.abandoned || t.closedAt(0, curA)) break;
            // Neither file offers a piece from this crossing, so it yields no loop.
            if (t.starting) break;
        }
        if (t.abandoned) {
            // Removes the points written so far, but the crossings the trace marked stay used and
            // are not tried again as a start.
            rollBack(out, mark);
            ++abandoned;
        } else {
            for (auto [x, at] : t.taken)
                (x == 0 ? tookA : tookB)[size_t(at)] = 1;
            if (!t.starting) dropSpikes(out, mark);
        }
        auto& startList = t.startList == 0 ? lists.a : lists.b;
        const Side& from = t.startList == 0 ? sa : sb;
        const Side& to = t.startList == 0 ? sb : sa;
        startList[size_t(t.startRec)].used = 1;
        (*to.list)[size_t(from.partnerIn(to, t.startRec))].used = 1;
    }

    // Loops without crossings stay or go whole by their inside flag. So do loops that only touch
    // the other file at points and gave no piece to any result loop: a trace from such a contact
    // closes on the other file alone and would lose them.
    for (int side = 0; side < 2; ++side) {
        const Side& s = side == 0 ? sa : sb;
        // When only one loop of a set was asked for, no whole loops are copied from that set.
        if (s.loopRange >= 0) continue;
        const std::vector<char>& took = side == 0 ? tookA : tookB;
        for (size_t k = 0; k < s.set->loops.size(); ++k) {
            const LoopInfo& l = s.set->loops[k];
            bool whole = l.spare == 0;
            if (!whole) {
                whole = true;
                // One real crossing, or one piece already delivered, is enough to rule the loop
                // out.
                for (int32_t i = s.recLo[k]; i < s.recHi[k] && whole; ++i)
                    whole = (*s.list)[size_t(i)].touch && !took[size_t(i)];
            }
            if (whole && l.positive == s.keep) {
                ovl_copyPoints(out, s.set->pts, l.firstIndex, lastOf(l), writer);
                ++out.loopCount;
            }
        }
    }
    return abandoned;
}

// --- Output -----------------------------------------------------------------------------------

void ovl_resetOutput(PassOutput& out, int fd) {
    out.fd = fd;
    out.pointCount = 0;
    out.loopCount = 0;
    out.lastCode = 0;
    out.lastX = out.lastY = 0.0;
    // Without this the first point of a new output could be dropped as a repeat of the last point
    // of the previous one.
    out.haveLast = 0;
    out.minX = out.minY = OVL_EXTENT_MIN_START;
    out.maxX = out.maxY = OVL_EXTENT_MAX_START;
    out.bufferBase = 0;
    out.buffer.clear();
    out.failed = 0;
}

void ovl_appendRaw(PassOutput& out, const ContourPoint& p) {
    int32_t at = out.pointCount;
    // The write position has been moved back before the buffer's first point, so nothing in it is
    // valid any more and it starts again at that position.
    if (at < out.bufferBase) {
        out.buffer.clear();
        out.bufferBase = at;
    }
    size_t slot = size_t(at - out.bufferBase);
    // Overwriting cuts off what lies behind. After ovl_writePoint has stepped back from 7 to 6
    // points, slot 6 is replaced and the count returns to 7.
    if (slot < out.buffer.size()) {
        out.buffer[slot] = p;
        out.buffer.resize(slot + 1);
    } else {
        out.buffer.push_back(p);
    }
    ++out.pointCount;
    // The extents only widen here, so a rollback has to restore them from its mark.
    out.minX = std::min(out.minX, p.x);
    out.minY = std::min(out.minY, p.y);
    out.maxX = std::max(out.maxX, p.x);
    out.maxY = std::max(out.maxY, p.y);
}

void ovl_writePoint(PassOutput& out, int32_t code, double x, double y, const LoopWriter& w) {
    if (code == PT_FILLER && !w.keepFillers) return;
    if (code == PT_SPLINE_CLOSED && w.splineToPoint) code = PT_SPLINE;
    if (w.shift) {
        x += w.dx;
        y += w.dy;
    }
    // Drops a point that repeats the last one, compared after the shift. A start point is exempt,
    // since a new loop may begin where the previous one ended.
    if (code != PT_START && out.haveLast && near(x, out.lastX) && near(y, out.lastY)) {
        // If a spline point is followed by another kind at the same place, the later one takes its
        // slot; in the other combinations the earlier one stays.
        if (out.lastCode != PT_SPLINE || code == PT_SPLINE) return;
        --out.pointCount;  // replaces the spline point it lands on
    }
    // Stored before codeAdd is applied, so the spline comparison above works on plain codes.
    out.lastCode = code;
    out.lastX = x;
    out.lastY = y;
    out.haveLast = 1;
    ovl_appendRaw(out, ContourPoint{code + w.codeAdd, x, y});
}

void ovl_copyPoints(PassOutput& out, const std::vector<ContourPoint>& pts, int32_t from, int32_t to,
                    const LoopWriter& w) {
    // A range that leaves the point list is skipped as a whole, not clipped; an empty range with
    // from above to writes nothing.
    if (from < 0 || to >= int32_t(pts.size())) return;
    if (w.reverse) {
        for (int32_t i = to; i >= from; --i) {
            const ContourPoint& p = pts[size_t(i)];
            ovl_writePoint(out, p.code, p.x, p.y, w);
        }
    } else {
        for (int32_t i = from; i <= to; ++i) {
            const ContourPoint& p = pts[size_t(i)];
            ovl_writePoint(out, p.code & 0xF, p.x, p.y, w);
        }
    }
}

const std::vector<ContourPoint>& ovl_memoryPoints(const PassOutput& out) {
    // Refers to the live buffer, whose contents change with the next write, rollback or reset.
    // Entry 0 is point number bufferBase of the output.
    return out.buffer;
}
