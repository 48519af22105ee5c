/*
 * Finds how often closed point runs wind round a spot by casting a ray along an axis and adding up
 * the signed segments it crosses. build must run first: it lists the segments and sorts larger
 * sets into strips, where at looks them up for leftOf. The points are held by pointer, so moving
 * them after build leaves the strips out of date. ofs_settleCrossings works apart from this, on
 * keep flags alone.
 */
#include "shapes/offset_winding.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kIndexFrom = 64;  // segments; fewer are scanned whole
constexpr size_t kMaxStrips = 1 << 16;

}  // namespace

// Values below min, and a NaN, land in strip 0, and the top end is clamped to the last strip. With
// min 0, width 2.5 and 4 strips, v = 10 gives 4 and is cut to 3.
size_t OffsetWinding::Axis::stripOf(double v) const {
    double s = (v - min) / width;
    if (!(s > 0)) return 0;
    return std::min(size_t(s), start.size() - 2);
}

void OffsetWinding::fill(Axis& axis, bool alongX) {
    const std::vector<ContourPoint>& p = *pts_;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (uint32_t k : all_) {
        double a = alongX ? p[k].x : p[k].y, b = alongX ? p[k + 1].x : p[k + 1].y;
        lo = std::min(lo, std::min(a, b));
        hi = std::max(hi, std::max(a, b));
    }
    size_t strips = std::clamp(all_.size() / 4, size_t(1), kMaxStrips);
    axis.min = lo;
    // Segments that all share one coordinate have no extent; width 1 then keeps stripOf from
    // dividing by zero.
    axis.width = hi > lo ? (hi - lo) / double(strips) : 1;
    axis.start.assign(strips + 1, 0);
    auto range = [&](uint32_t k, size_t* from, size_t* to) {
        double a = alongX ? p[k].x : p[k].y, b = alongX ? p[k + 1].x : p[k + 1].y;
        *from = axis.stripOf(std::min(a, b));
        *to = axis.stripOf(std::max(a, b));
    };
    // Counted, then placed: each segment in every strip its extent touches.
    for (uint32_t k : all_) {
        size_t from, to;
        range(k, &from, &to);
        for (size_t s = from; s <= to; ++s)
            ++axis.start[s + 1];
    }
    for (size_t s = 0; s < strips; ++s)
        axis.start[s + 1] += axis.start[s];
    axis.segs.resize(axis.start[strips]);
    std::vector<uint32_t> at(axis.start.begin(), axis.start.end() - 1);
    for (uint32_t k : all_) {
        size_t from, to;
        range(k, &from, &to);
        for (size_t s = from; s <= to; ++s)
            axis.segs[at[s]++] = k;
    }
}

void OffsetWinding::build(const std::vector<ContourPoint>& pts,
                          const std::vector<std::pair<size_t, size_t>>& runs) {
    pts_ = &pts;
    all_.clear();
    // Segment k also reads point k + 1, so end itself must be a valid index into pts.
    for (auto [first, end] : runs)
        for (size_t k = first; k < end; ++k)
            all_.push_back(uint32_t(k));
    indexed_ = all_.size() >= kIndexFrom;
    if (indexed_) {
        fill(x_, true);
        fill(y_, false);
    }
}

int OffsetWinding::at(double x, double y, size_t skip, bool upward) const {
    const std::vector<ContourPoint>& p = *pts_;
    const std::vector<uint32_t>* segs = &all_;
    size_t from = 0, to = all_.size();
    if (indexed_) {
        const Axis& axis = upward ? x_ : y_;
        size_t s = axis.stripOf(upward ? x : y);
        segs = &axis.segs;
        from = axis.start[s];
        to = axis.start[s + 1];
    }
    int w = 0;
    for (size_t i = from; i < to; ++i) {
        size_t k = (*segs)[i];
        if (k == skip) continue;
        const ContourPoint& a = p[k];
        const ContourPoint& b = p[k + 1];
        if (upward) {
            // The half-open test counts a corner lying exactly on the ray once where the run
            // passes through, and drops vertical segments before the division by b.x - a.x.
            if ((a.x <= x) == (b.x <= x)) continue;
            double at = a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
            if (at > y || (at == y && k < skip)) w += b.x < a.x ? 1 : -1;
        } else {
            if ((a.y <= y) == (b.y <= y)) continue;
            double at = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
            if (at > x || (at == x && k < skip)) w += b.y > a.y ? 1 : -1;
        }
    }
    return w;
}

int OffsetWinding::leftOf(size_t k) const {
    const ContourPoint& a = (*pts_)[k];
    const ContourPoint& b = (*pts_)[k + 1];
    double dx = b.x - a.x, dy = b.y - a.y;
    // The ray leaves across the segment; the side it leaves from is the one it counts.
    bool upward = std::fabs(dx) >= std::fabs(dy);
    int w = at((a.x + b.x) / 2, (a.y + b.y) / 2, k, upward);
    // Heading right, left is the side the ray leaves on, so w stands; heading left, the skipped
    // segment lies between and adds 1. The top edge of a counter-clockwise square sees 0 above it
    // and gives 1.
    return upward ? (dx > 0 ? w : w + 1) : (dy > 0 ? w + 1 : w);
}

void ofs_settleCrossings(std::vector<uint8_t>& keep, const std::vector<uint8_t>& sized,
                         const std::vector<std::array<size_t, 4>>& halves) {
    // Changing a half can upset another crossing that shares it, hence the repeats; the cap
    // guarantees an end.
    for (size_t pass = 0; pass <= halves.size(); ++pass) {
        bool changed = false;
        for (const std::array<size_t, 4>& around : halves) {
            int kept = 0;
            bool all = true;
            for (size_t h : around) {
                kept += keep[h];
                all = all && sized[h];
            }
            if (!all || (kept != 1 && kept != 3)) continue;
            for (size_t h : around)
                if (keep[h] == (kept == 1)) {
                    // Flags 1 0 0 0 lose the first, flags 1 1 0 1 gain the third; one change makes
                    // the count even.
                    keep[h] = kept == 3;
                    break;
                }
            changed = true;
        }
        if (!changed) return;
    }
}
