/*
 * Breaks a chain of points into straight pieces and writes their joints as contour points, each
 * marked smooth or corner. fitChain loads points_, fitRange splits ranges where findSplit says
 * they stray from their chord, and emitSegment outputs the pieces. A joint can be judged only once
 * the piece after it is known, so previous_ carries the last piece over and pieces must arrive in
 * chain order.
 */
#include "plugins/traciel/fit_core.h"

#include <cmath>
#include <cstdlib>

#include "core/contour.h"

namespace {
constexpr int32_t kStrength[FIT_CHOICES] = {350, 150, 70, 50, 35};
// Scaled by 65536, since it is compared with the product of two normals about 256 long.
constexpr int64_t kSmoothCosine = 46333;  // directions within 45 degrees, either way round
}  // namespace

int64_t fit_length(int64_t dx, int64_t dy) {
    int64_t ax = std::llabs(dx);
    int64_t ay = std::llabs(dy);
    int64_t hi = ax > ay ? ax : ay;
    int64_t lo = ax > ay ? ay : ax;
    // Approximates the length without a square root: 768 by 1024 gives 1290, where the exact value
    // is 1280.
    return (246 * hi + 102 * lo) >> 8;
}

int32_t fit_tolerance(int32_t curveFit) {
    if (curveFit < 0 || curveFit >= FIT_CHOICES) {
        curveFit = 2;
    }
    // One chain step is 65536 in findSplit's distances, 256 from the points times 256 from the
    // normal. Choice 2 gives 91750, or 1.4 steps.
    return 2 * kStrength[curveFit] * 65536 / 100;
}

int32_t fit_contourCode(int32_t type) {
    switch (type) {
        case FIT_TYPE_START:
            return PT_START;
        case 2:
            return PT_BREAK;
        case 5:
            return PT_SPLINE_CLOSED;
        case FIT_TYPE_SMOOTH:
            return PT_SPLINE;
        default:  // corners and the chain's last point
            return PT_LINE;
    }
}

void ChainFitter::setChain(const std::vector<ChainPoint>& chain) {
    points_.resize(chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        points_[i] = FitPoint{int32_t(chain[i].x) * 256, int32_t(chain[i].y) * 256};
    }
}

// q is exclusive. The result is FIT_NONE or an index strictly between p and q, so both parts of a
// split are shorter than the range and the splitting ends.
int32_t ChainFitter::findSplit(int32_t p, int32_t q, int64_t tolerance) const {
    if (q == p + 1) {
        return FIT_NONE;
    }
    const FitPoint& a = points_[size_t(p)];
    // q may be one past the last point; the chord then ends at the last point.
    const FitPoint& b = points_[size_t(q < int32_t(points_.size()) ? q : q - 1)];
    int64_t dx = int64_t(b.x) - a.x;
    int64_t dy = int64_t(b.y) - a.y;
    int64_t length = fit_length(dx, dy);
    if (length < 255) {
        return p + (q - p) / 2;  // under a pixel: halfway by steps
    }
    int64_t nx = -dy * 256 / length;
    int64_t ny = dx * 256 / length;
    // 64 bits: the sum over a long run passes the 32-bit range.
    int64_t sum = 0;
    int64_t count = 1;
    int64_t worst = -1;
    int32_t at = FIT_NONE;
    for (int32_t r = p + 1; r < q; ++r) {
        const FitPoint& c = points_[size_t(r)];
        int64_t d = ny * (int64_t(c.y) - a.y) + nx * (int64_t(c.x) - a.x);
        sum += d;
        ++count;
        if (std::llabs(d) > worst) {
            worst = std::llabs(d);
            at = r;
        }
    }
    // The second test catches many small deviations to one side. Fifteen inner points at half the
    // tolerance sum to 7.5 tolerances, over the limit of sqrt(16) = 4, though none fails alone.
    if (worst > tolerance ||
        double(std::llabs(sum)) > std::sqrt(double(count)) * double(tolerance)) {
        return at;
    }
    return FIT_NONE;
}

FitSegment ChainFitter::makeSegment(int32_t p, int32_t end) const {
    const FitPoint& a = points_[size_t(p)];
    const FitPoint& b = points_[size_t(end)];
    FitSegment s;
    s.start = p;
    s.end = end;
    int64_t dx = int64_t(b.x) - a.x;
    int64_t dy = int64_t(b.y) - a.y;
    s.length = fit_length(dx, dy);
    s.nx = s.length != 0 ? -dy * 256 / s.length : -dy;
    s.ny = s.length != 0 ? dx * 256 / s.length : dx;
    return s;
}

void ChainFitter::addPoint(int32_t index, int32_t type, std::vector<ContourPoint>* loop) const {
    const FitPoint& p = points_[size_t(index)];
    loop->push_back(ContourPoint{fit_contourCode(type), p.x * scale_, p.y * scale_});
}

void ChainFitter::emitSegment(const FitSegment& segment, uint32_t flags,
                              std::vector<ContourPoint>* loop) {
    if ((flags & FIT_FIRST_PIECE) != 0) {
        addPoint(segment.start, FIT_TYPE_START, loop);
    } else {
        const FitSegment& prev = previous_;
        // Smooth needs lengths within a factor of three, similar directions, and both pieces
        // together staying near one chord at eight times the tolerance.
        bool smooth = 3 * prev.length > segment.length && 3 * segment.length > prev.length &&
                      std::llabs(prev.nx * segment.nx + prev.ny * segment.ny) > kSmoothCosine &&
                      findSplit(prev.start, segment.end, 8 * int64_t(tolerance_)) == FIT_NONE;
        addPoint(prev.end, smooth ? FIT_TYPE_SMOOTH : FIT_TYPE_CORNER, loop);
    }
    previous_ = segment;
    if ((flags & FIT_LAST_PIECE) != 0) {
        addPoint(segment.end, FIT_TYPE_LAST, loop);
    }
}

void ChainFitter::fitRange(int32_t p, int32_t q, std::vector<ContourPoint>* loop) {
    // An explicit stack in place of one level per split: the same pieces in the same order.
    stack_.clear();
    // The end is pushed before the start, so the start is popped first.
    stack_.push_back(q);
    stack_.push_back(p);
    int32_t marker = int32_t(points_.size());
    while (!stack_.empty()) {
        int32_t from = stack_.back();
        stack_.pop_back();
        int32_t to = stack_.back();
        stack_.pop_back();
        int32_t split = findSplit(from, to, tolerance_);
        if (split == FIT_NONE) {
            uint32_t flags =
                (from == 0 ? FIT_FIRST_PIECE : 0) | (to == marker ? FIT_LAST_PIECE : 0);
            emitSegment(makeSegment(from, to - 1), flags, loop);
        } else {
            // The right part goes in first so that the left is handled before it, keeping the
            // chain order that emitSegment relies on.
            stack_.push_back(to);
            stack_.push_back(split);
            stack_.push_back(split);
            stack_.push_back(from);
        }
    }
}

void ChainFitter::fitChain(const std::vector<ChainPoint>& chain, std::vector<ContourPoint>* loop) {
    loop->clear();
    // Without this return findSplit would index an empty points_.
    if (chain.empty()) {
        return;
    }
    setChain(chain);
    fitRange(0, int32_t(points_.size()), loop);
}
