/*
 * Fits circles and arcs through points, intersects lines, measures corner angles and replaces arc
 * points in compact point arrays by points on the fitted circle. The two three-point fits share
 * one path: shift the coordinates, solve a linear system for the circle, undo the shift, then
 * derive angles and turning direction from the unshifted points. geo_expandArcRuns builds on
 * geo_fitCircleThree and edits the caller's array in place. Nothing is kept between calls.
 */
#include "core/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
constexpr double kArcStep = 0.314159265359;  // pi / 10
constexpr int32_t kScratchPoints = 25;

// Direction of a point seen from a centre, 0 <= angle < 2 pi.
double angleFrom(double cx, double cy, double px, double py) {
    // Below 0.0001 in x the direction is taken as exactly vertical; a point on the centre gets 3
    // pi / 2.
    double dx = px - cx, dy = py - cy;
    double a = std::abs(dx) >= 0.0001 ? std::atan2(dy, dx) : dy > 0 ? kPi / 2 : 3 * kPi / 2;
    if (a < 0) a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;  // -0.0000...1 + 2 pi rounds up to 2 pi
    return a;
}

// Counter-clockwise when turning counter-clockwise from the start reaches the middle before the
// end.
int16_t clockwiseOf(double start, double mid, double end) {
    // The second half covers arcs that pass angle 0: start 5.5, middle 6.0, end 0.5 has end <
    // start and mid > start, so it is counter-clockwise. A middle equal to either end counts as
    // clockwise.
    bool ccw = (start < mid && mid < end) || (end < start && (mid < end || mid > start));
    return ccw ? 0 : 1;
}

// x^2 + y^2 + D x + E y + F = 0 through three points by Gaussian elimination. Rows are
// exchanged to take the largest pivot: without that, any triangle whose first two (shifted)
// points lie on a line through the origin would fail, e.g. (0,0) (5,5) (10,0). Only (nearly)
// collinear or coinciding points fail: GEO_ERR_PIVOT or GEO_ERR_BACK_PIVOT.
int solveCircle(const double px[3], const double py[3], double pivotMin, double& d, double& e,
                double& f) {
    double m[3][4];
    for (int i = 0; i < 3; ++i) {
        m[i][0] = px[i];
        m[i][1] = py[i];
        m[i][2] = 1;
        m[i][3] = -(px[i] * px[i] + py[i] * py[i]);
    }
    for (int k = 0; k < 2; ++k) {
        int best = k;
        for (int i = k + 1; i < 3; ++i)
            if (std::abs(m[i][k]) > std::abs(m[best][k])) best = i;
        if (best != k) std::swap(m[best], m[k]);
        // Only the first two pivots are tested here; three coinciding points fail at the second
        // because their rows cancel. Distinct collinear points get through to the third pivot,
        // which back substitution tests.
        if (std::abs(m[k][k]) < pivotMin) return GEO_ERR_PIVOT;
        for (int i = k + 1; i < 3; ++i) {
            double factor = m[i][k] / m[k][k];
            for (int j = k; j < 4; ++j)
                m[i][j] -= factor * m[k][j];
        }
    }
    double x[3];
    for (int k = 2; k >= 0; --k) {
        if (std::abs(m[k][k]) < pivotMin) return GEO_ERR_BACK_PIVOT;
        double s = m[k][3];
        for (int j = k + 1; j < 3; ++j)
            s -= m[k][j] * x[j];
        x[k] = s / m[k][k];
    }
    d = x[0];
    e = x[1];
    f = x[2];
    return 0;
}

// Centre and radius from the solution, undoing the shift.
void circleFrom(double d, double e, double f, double sx, double sy, Arc* out) {
    // Completing the square gives the centre (-D/2, -E/2) and r^2 = (D^2 + E^2) / 4 - F. The shift
    // moves only the centre, so the radius needs no correction; abs avoids a NaN when rounding
    // makes the term slightly negative.
    out->radius = 0.5 * std::sqrt(std::abs(d * d + e * e - 4 * f));
    out->centreX = -d / 2 - sx;
    out->centreY = -e / 2 - sy;
}

}  // namespace

int geo_pointInBox(double x, double y, double top, double left, double bottom, double right) {
    return left <= x && x <= right && bottom <= y && y <= top ? 1 : 0;
}

int geo_lineFromPoints(Line* out, WorldPoint a, WorldPoint b) {
    if (!out) return GEO_ERR_NULL;
    double dx = a.x - b.x, dy = a.y - b.y;
    if (std::abs(dx) >= 0.001) {
        out->vertical = 0;
        out->slope = dy / dx;
        out->intercept = a.y - out->slope * a.x;
        out->angle = std::atan2(dy, dx);
    } else {
        out->vertical = 1;
        out->intercept = a.x;
        out->angle = dy > 0 ? kPi / 2 : -kPi / 2;
    }
    return 0;
}

int geo_intersectLines(const Line* l1, const Line* l2, WorldPoint* out) {
    if (!l1 || !l2 || !out) return GEO_ERR_NULL;
    if (l1->vertical && l2->vertical) return GEO_ERR_VERTICAL;
    if (l1->vertical) {
        out->x = l1->intercept;
        out->y = l2->slope * out->x + l2->intercept;
    } else if (l2->vertical) {
        out->x = l2->intercept;
        out->y = l1->slope * out->x + l1->intercept;
    } else {
        // Slopes 1 and -1 with intercepts 0 and 4 meet at x = (4 - 0) / (1 + 1) = 2, y = 2. Equal
        // slopes divide by zero here, and the return value is still 0.
        out->x = (l2->intercept - l1->intercept) / (l1->slope - l2->slope);
        out->y = l1->slope * out->x + l1->intercept;
    }
    return 0;
}

int geo_arcFromThreePoints(const ContourPoint& start, const ContourPoint& middle,
                           const ContourPoint& end, Arc* out) {
    if (!out) return GEO_ERR_NULL;
    out->startX = start.x;
    out->startY = start.y;
    out->endX = end.x;
    out->endY = end.y;
    // Working with coordinates of at least 22.2 keeps the pivots away from zero.
    double sx = 22.2 - std::min({start.x, middle.x, end.x});
    // Each axis has its own shift: x values -10, 0, 10 are moved by 32.2 to 22.2, 32.2, 42.2,
    // which makes the first pivot at least 22.2.
    double sy = 22.2 - std::min({start.y, middle.y, end.y});
    const double px[3] = {start.x + sx, middle.x + sx, end.x + sx};
    const double py[3] = {start.y + sy, middle.y + sy, end.y + sy};
    double d, e, f;
    if (int rc = solveCircle(px, py, 0.0001, d, e, f); rc < 0) return rc;
    circleFrom(d, e, f, sx, sy, out);
    out->startAngle = angleFrom(out->centreX, out->centreY, start.x, start.y);
    double mid = angleFrom(out->centreX, out->centreY, middle.x, middle.y);
    out->endAngle = angleFrom(out->centreX, out->centreY, end.x, end.y);
    out->clockwise = clockwiseOf(out->startAngle, mid, out->endAngle);
    return 0;
}

// The radius comes from n alone and is not compared with the distance from s to m.
int geo_circleFromPoints(const ContourPoint& s, const ContourPoint& m, const ContourPoint& n,
                         Arc* out) {
    if (!out) return GEO_ERR_NULL;
    out->startX = out->endX = s.x;
    out->startY = out->endY = s.y;
    out->centreX = m.x;
    out->centreY = m.y;
    out->radius = std::abs(n.x);
    out->clockwise = n.y >= 0 ? 1 : 0;
    out->startAngle = angleFrom(m.x, m.y, s.x, s.y);
    // The end lies a full turn away in the drawing direction, outside 0 .. 2 pi, so that end -
    // start keeps the sweep: a start of pi / 2 gives -3 pi / 2 clockwise.
    out->endAngle = out->clockwise ? out->startAngle - kTwoPi : out->startAngle + kTwoPi;
    return 0;
}

int geo_cornerAngle(WorldPoint a, WorldPoint p, WorldPoint r, double* out) {
    if (!out) return GEO_ERR_NULL;
    double theta =
        p.x == a.x ? (p.y - a.y > 0 ? kPi / 2 : -kPi / 2) : std::atan2(p.y - a.y, p.x - a.x);
    // The step from p to r is rotated into the frame of the direction a to p: u runs along it, w
    // across. With a (0,0), p (10,0), r (15,5) both are 5, giving pi - pi / 4 = 3 pi / 4. Left and
    // right turns give the same angle.
    double dx = r.x - p.x, dy = r.y - p.y;
    double c = std::cos(theta), s = std::sin(theta);
    double u = dx * c + dy * s;
    double w = -dx * s + dy * c;
    *out = u != 0 ? kPi - std::abs(std::atan2(w, u)) : kPi / 2;
    return 0;
}

// Three points must exist from first on, whatever last is. The second point serves as the middle
// when the direction is decided.
int geo_fitCircleThree(const CompactPoint* points, int32_t first, int32_t last, Arc* out) {
    if (!points || !out) return 0;
    const CompactPoint& p0 = points[first];
    const CompactPoint& p1 = points[first + 1];
    const CompactPoint& p2 = points[first + 2];
    const CompactPoint& pl = points[last];
    out->startX = p0.x;
    out->startY = p0.y;
    out->endX = p2.x;
    out->endY = p2.y;
    double shift = 22.2 - std::min({double(p0.x), double(p0.y), double(p1.x), double(p1.y),
                                    double(p2.x), double(p2.y)});
    const double px[3] = {p0.x + shift, p1.x + shift, p2.x + shift};
    const double py[3] = {p0.y + shift, p1.y + shift, p2.y + shift};
    double d, e, f;
    if (solveCircle(px, py, 0.001, d, e, f) < 0) return 0;
    circleFrom(d, e, f, shift, shift, out);
    out->startAngle = angleFrom(out->centreX, out->centreY, p0.x, p0.y);
    double mid = angleFrom(out->centreX, out->centreY, p1.x, p1.y);
    out->endAngle = angleFrom(out->centreX, out->centreY, pl.x, pl.y);
    out->clockwise = clockwiseOf(out->startAngle, mid, out->endAngle);
    return 1;
}

int32_t geo_expandArcRuns(CompactPoint* points, int32_t count, int32_t capacity) {
    if (!points || count <= 0) return count;
    std::unique_ptr<CompactPoint, decltype(&std::free)> scratch(
        static_cast<CompactPoint*>(std::malloc(kScratchPoints * sizeof(CompactPoint))), std::free);
    if (!scratch) return count;
    int32_t i = 0;
    while (i < count) {
        // Count changes only when a run is expanded, so once it reaches capacity - 50 the
        // remaining runs stay unexpanded. An expansion adds at most 25 points, which the margin
        // covers.
        if (points[i].code != PT_ARC || count >= capacity - 50) {
            ++i;
            continue;
        }
        int32_t r = i - 1;  // the point before the run
        int32_t e = i + 1;  // the first point after it
        while (e < count && points[e].code == PT_ARC)
            ++e;
        // A run needs a point on each side; without them it cannot be fitted and stays as it is.
        if (r < 0 || e >= count) {
            i = e;
            continue;
        }
        Arc arc;
        if (!geo_fitCircleThree(points, r, e, &arc)) {
            // the last arc point then makes an ordinary three-point arc with its neighbours
            for (int32_t k = r + 1; k <= e - 2; ++k)
                points[k].code = PT_LINE;
            i = e;
            continue;
        }
        double step = kArcStep;
        double start = arc.startAngle, end = arc.endAngle;
        // The end is moved by a full turn where needed so that it lies in the step's direction:
        // clockwise from 0.5 to 6.0 the end becomes -0.283.
        if (arc.clockwise) {
            if (start < end) end -= kTwoPi;
            step = -step;
        } else if (start > end) {
            end += kTwoPi;
        }
        auto before = [step](double a, double limit) { return step > 0 ? a < limit : a > limit; };
        int32_t n = 0;
        auto emit = [&](double a) {
            scratch.get()[n++] =
                CompactPoint{int16_t(PT_SPLINE), float(arc.radius * std::cos(a) + arc.centreX),
                             float(arc.radius * std::sin(a) + arc.centreY)};
        };
        // The neighbours of the run stay in the array, so points start 0.1 step after the first
        // and stop short of the second. From 0.5 to -0.283 this gives 0.469, 0.154 and -0.160,
        // then the closing point at -0.255. A sweep under one turn is under 20 steps, so the
        // scratch buffer suffices.
        for (int32_t k = 0; n < kScratchPoints - 1; ++k) {
            double a = start + (0.1 + k) * step;
            if (!before(a, end - 0.1 * step)) break;
            emit(a);
        }
        emit(end - 0.0909 * step);
        // the run's points r + 1 .. e - 1 make way for the n new ones
        int32_t old = e - r - 1;
        // The tail must move before the new points are copied in, or they would overwrite it when
        // n exceeds the old run length; memmove because the ranges can overlap.
        std::memmove(points + r + 1 + n, points + e, size_t(count - e) * sizeof(CompactPoint));
        std::memcpy(points + r + 1, scratch.get(), size_t(n) * sizeof(CompactPoint));
        count += n - old;
        // Continues at the point that followed the run, which can also be the leading neighbour of
        // the next run.
        i = r + 1 + n;
    }
    return count;
}
