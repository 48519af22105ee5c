// The runs of spline points that curves, arcs and round shapes become, and the rules that end a
// run at a corner.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "exchange/import_convert.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 57.2957795131;  // degrees per radian, as the angles are measured

struct Pt {
    double x, y;
};

double dist(Pt a, Pt b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Brought into -180 .. 180.
double inRange(double a) {
    // Values already at either end stay put, so 540 becomes 180 and -540 becomes -180.
    while (a > 180.0)
        a -= 360.0;
    while (a < -180.0)
        a += 360.0;
    return a;
}

// A cubic in power form: p0 is the start point, but c1 to c3 are the coefficients of t, t² and t³,
// not control points. at(1) gives p0 + c1 + c2 + c3, the curve's end.
struct Cubic {
    Pt p0, c1, c2, c3;
    Pt at(double t) const {
        return {((c3.x * t + c2.x) * t + c1.x) * t + p0.x,
                ((c3.y * t + c2.y) * t + c1.y) * t + p0.y};
    }
};

// The comparison is exact, without a tolerance, so only a true repeat counts.
bool atCurrent(const ImportConversion& c, Pt p) {
    return p.x == c.curX && p.y == c.curY;
}

// A spline point, unless it lies on the current point.
void spline(ImportConversion& c, Pt p) {
    if (atCurrent(c, p)) return;
    imp_writePoint(c, 5, p.x, p.y);
    imp_extendBounds(c);
}

// The operands in slots w - n .. w - 1, all finite; false otherwise.
bool operands(const ImportConversion& c, int32_t w, int32_t n, double* out) {
    if (w < n) return false;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = imp_number(c.ring.slot[w - n + i]);
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// A corner inside a run: the run ends as a finished one does and the next piece starts a new one.
void corner(ImportConversion& c) {
    eps_endCurveRun(c);
    c.smooth = false;
}

// The sample spacing at one point of the curve: twice the root of the radius of curvature over
// the first step, kept within 1 to 10 before it becomes an integer.
int32_t spacingAt(const Cubic& b, double t, double l0) {
    const double dx = 3 * b.c3.x * t * t + 2 * b.c2.x * t + b.c1.x;
    const double dy = 3 * b.c3.y * t * t + 2 * b.c2.y * t + b.c1.y;
    const double ddx = 6 * b.c3.x * t + 2 * b.c2.x;
    const double ddy = 6 * b.c3.y * t + 2 * b.c2.y;
    const double d = dx * ddy - dy * ddx;
    // A nearly straight stretch has no useful radius and gets the widest spacing. The negated test
    // also catches a NaN.
    if (!(std::fabs(d) >= 0.0001)) return 10;
    const double q = dx * dx + dy * dy;
    const double r = std::fabs(q * std::sqrt(q) / d);
    // The result counts steps of 0.02 in t: a radius of 9 with a first step of 4 gives 2 * 1.5 =
    // 3.
    const double n = 2 * std::sqrt(r / l0);
    if (std::isnan(n)) return 10;
    return int32_t(std::clamp(n, 1.0, 10.0));
}

}  // namespace

// Turns the run's end into a corner. An open run's last record is its end as a spline point (code
// 5); here that record takes the pending point just before the end, and the end follows as a line
// point (code 2). Without a distinct pending point the record is simply replaced.
void eps_endCurveRun(ImportConversion& c) {
    // Saved first, because the current point is overwritten below to carry the pending point into
    // the rewrite.
    const double sx = c.curX, sy = c.curY;
    if (c.creator != 0 && (c.pendingX != sx || c.pendingY != sy)) {
        c.curX = c.pendingX;
        c.curY = c.pendingY;
        c.lastCode = 5;
        imp_rewriteLastPoint(c);
    } else {
        imp_dropLastPoint(c);
    }
    imp_writePoint(c, 2, sx, sy);
    c.runOpen = false;
}

void eps_curveTo(ImportConversion& c, int32_t w) {
    double v[6];
    if (operands(c, w, 6, v)) imp_curveTo(c, v[0], v[1], v[2], v[3], v[4], v[5]);
}

void imp_curveTo(ImportConversion& c, double x1, double y1, double x2, double y2, double x3,
                 double y3) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) ||
        !std::isfinite(x3) || !std::isfinite(y3))
        return;
    // The loop start joins the bounds here, once something is drawn from it.
    if (c.lastCode == 1) imp_extendBoundsByStart(c);
    const Pt p0{c.curX, c.curY}, p1{x1, y1}, p2{x2, y2}, p3{x3, y3};
    double startDir = imp_segmentAngle(p0.x, p0.y, p1.x, p1.y);
    if (!c.runOpen) c.startTangent = startDir;
    if (c.creator == 0) {
        // The program's own curves keep their end points only.
        if (c.runOpen && std::fabs(inRange(startDir - c.endTangent)) > 12) {
            c.lastCode = 2;
            imp_rewriteLastPoint(c);
            c.smooth = false;
        }
        spline(c, p3);
        c.endTangent = imp_segmentAngle(p2.x, p2.y, p3.x, p3.y);
        c.runOpen = true;
        return;
    }
    Cubic b{p0,
            {3 * (p1.x - p0.x), 3 * (p1.y - p0.y)},
            {3 * (p0.x - 2 * p1.x + p2.x), 3 * (p0.y - 2 * p1.y + p2.y)},
            {p3.x - p0.x + 3 * (p1.x - p2.x), p3.y - p0.y + 3 * (p1.y - p2.y)}};
    const Pt b03 = b.at(0.03);
    // Measured along the curve's first 3 percent, as endTangent is along the last 3, so the join
    // compares the drawn directions and not the handles.
    startDir = imp_segmentAngle(p0.x, p0.y, b03.x, b03.y);
    bool afterCorner = false;
    if (c.runOpen) {
        const double handle = dist(p0, p1);
        const double ratio = c.endHandle > 0 ? handle / c.endHandle : 0;
        // A join counts as smooth only if both handles have length, neither is more than five
        // times the other and the direction holds within 12 degrees. Handles of 10 and then 60
        // give a ratio of 6 and a corner.
        if (handle < 0.001 || c.endHandle < 0.001 || ratio > 5 || ratio < 0.2 ||
            std::fabs(startDir - c.endTangent) > 12) {
            corner(c);
            afterCorner = true;
        }
    }
    // Replaced only now, since the test above needs the previous piece's handle.
    c.endHandle = dist(p2, p3);
    const bool newRun = !c.runOpen;

    // Spacings at t = 0.02, 0.04, ... 0.98, and the samples they choose.
    int32_t n[49];
    bool chosen[49] = {};
    const Pt b02 = b.at(0.02);
    const double l0 = dist(b02, p0);
    for (int32_t i = 0; i < 49; ++i)
        n[i] = spacingAt(b, 0.02 * (i + 1), l0);
    // A continued run starts with the spacing the previous piece ended with if that is tighter, so
    // the points do not thin out abruptly at the join.
    int32_t s = newRun ? n[1] : std::min(c.spacing, n[1]);
    int32_t last = 1, m0 = 1, m1 = 1;
    for (int32_t i = 2; i <= 47; ++i) {
        s = std::min(s, n[i]);
        if (i - last >= s) {
            chosen[i] = true;
            // The spacing tightens at once but widens gradually: from 3 towards 10 it goes to 6
            // first, while from 3 to 5 it goes directly.
            s = n[i] > 2 * s ? (n[i] + s) / 2 : n[i];
            last = i;
            m1 = m0;
            m0 = i;
        }
    }
    // The last chosen sample moves back so that the end is not crowded.
    s = std::min(n[48], n[47]);
    int32_t i = 47;
    // Walks back from the end until the gap fits the spacing, but not past the second last chosen
    // sample. On a straight piece all spacings are 10: samples 11, 21, 31 and 41 are chosen, i
    // stops at 38, and 41 moves to (41 + 38) / 2 = 39, which is t = 0.80.
    while (48 - i < s && i > m1) {
        --i;
        s = std::min(s, n[i]);
    }
    if (chosen[m0]) {
        // Cleared before the new one is set, because both can be the same sample.
        chosen[m0] = false;
        chosen[(m0 + i) / 2] = true;
    }
    c.spacing = s;

    // A new run gets a point close to its start, which holds the curve to its starting direction.
    if (!c.runOpen && !atCurrent(c, b03)) {
        const Pt b09 = b.at(0.09);
        spline(c, b03);
        if (afterCorner) spline(c, b09);
    }
    for (int32_t k = 0; k < 49; ++k)
        if (chosen[k]) spline(c, b.at(0.02 * (k + 1)));
    const Pt b97 = b.at(0.97);
    // Kept but not written. If the run continues smoothly the point is never needed; if it ends,
    // eps_endCurveRun puts it before the corner.
    c.pendingX = b97.x;
    c.pendingY = b97.y;
    c.endTangent = imp_segmentAngle(b97.x, b97.y, p3.x, p3.y);
    spline(c, p3);
    c.runOpen = true;
}

void imp_arcTo(ImportConversion& c, int32_t w) {
    double v[3];
    if (operands(c, w, 3, v)) imp_arcBy(c, v[0], v[1], v[2]);
}

void imp_arcBy(ImportConversion& c, double cx, double cy, double sweep) {
    // The offset counts from the same point that imp_arc takes as the arc's start.
    if (c.relative) {
        cx += c.runOpen ? c.runEndX : c.curX;
        cy += c.runOpen ? c.runEndY : c.curY;
    }
    imp_arc(c, cx, cy, sweep);
}

void imp_arc(ImportConversion& c, double cx, double cy, double sweep) {
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(sweep)) return;
    if (c.lastCode == 1) imp_extendBoundsByStart(c);
    // More than a full turn draws nothing more.
    const double a = std::clamp(sweep, -360.0, 360.0);
    const double arc = std::fabs(a) / kDeg;
    // Half a piece is a third of the arc, at most 0.3 radians. A quarter turn of 1.571 gives 1.571
    // / 0.6, rounded up to 3 pieces of 30 degrees; arcs below 0.9 radians mostly give 2.
    const double s0 = std::clamp(arc / 3, 0.0001, 0.3);
    const double pieces = std::ceil(arc / (2 * s0));
    // A zero sweep has no pieces, and the test avoids dividing by them.
    const double step = pieces > 0 ? (a < 0 ? -arc / pieces : arc / pieces) : 0;
    const Pt A = c.runOpen ? Pt{c.runEndX, c.runEndY} : Pt{c.curX, c.curY};
    const Pt C{cx, cy};
    const double r = dist(A, C);
    const double a0 = imp_segmentAngle(C.x, C.y, A.x, A.y);
    const double a1 = a0 + a;
    // The outer wrap is needed because two angles in range can still differ by up to 360: 175 and
    // -175 differ by 350, which is really 10 and no corner.
    if (c.runOpen && std::fabs(inRange(inRange(a0 + 90) - inRange(c.endTangent))) > 12) corner(c);
    double t0 = a0 / kDeg;
    const double t1 = a1 / kDeg;
    if (a > 0 && t0 >= t1) t0 -= 2 * kPi;
    if (a < 0 && t0 <= t1) t0 += 2 * kPi;
    auto at = [&](double t) { return Pt{C.x + r * std::cos(t), C.y + r * std::sin(t)}; };
    const Pt end = at(t1);
    if (std::fabs(t1 - t0) >= 0.002) {
        // For a quarter turn from 0 degrees a new run writes 6, 30, 60 and the end at 90, with 84
        // left pending. The loop stops 0.4 of a step before the end, so the step that would land
        // on it is left to the exact end point.
        if (!c.runOpen) spline(c, at(t0 + 0.2 * step));
        // A sweep too small to move the angle leaves the whole turn to the steps: they stop
        // after the pieces counted.
        for (int32_t k = 1; k <= pieces; ++k) {
            const double t = t0 + k * step;
            if (step > 0 ? !(t < t1 - 0.4 * step) : !(t > t1 - 0.4 * step)) break;
            spline(c, at(t));
        }
        const Pt pending = at(t1 - 0.2 * step);
        c.pendingX = pending.x;
        c.pendingY = pending.y;
        spline(c, end);
    } else {
        // A very short arc writes its end directly, since spline() would skip one on the current
        // point. The run thus has a spline point as its last record for eps_endCurveRun to
        // replace.
        if (c.stream.count > 0 && atCurrent(c, end)) imp_dropLastPoint(c);
        imp_writePoint(c, 5, end.x, end.y);
        imp_extendBounds(c);
        c.pendingX = end.x;
        c.pendingY = end.y;
    }
    c.runEndX = end.x;
    c.runEndY = end.y;
    c.endTangent = a1 + 90;
    c.runOpen = true;
}

void eps_splineTo(ImportConversion& c, int32_t w) {
    double v[2];
    if (operands(c, w, 2, v)) imp_splineTo(c, v[0], v[1]);
}

// Takes the point as a finished sample and leaves the state of the open run alone.
void imp_splineTo(ImportConversion& c, double x, double y) {
    if (c.lastCode == 1) imp_extendBoundsByStart(c);
    spline(c, {x, y});
}

void imp_chordArc(ImportConversion& c, double x, double y, double sweep, double tanQuarter) {
    const double dx = x - c.curX, dy = y - c.curY;
    const double chord = std::hypot(dx, dy);
    const double halfSine = std::sin(sweep * 0.0087266462595);
    // Whole turns have no circle through the chord.
    const bool wholeTurns = !(std::fabs(std::remainder(sweep, 360.0)) >= 1e-9);
    if (!(chord > 0) || wholeTurns || !std::isfinite(tanQuarter)) {
        // The run must end first, so that the line leaves from a corner.
        if (c.runOpen) eps_endCurveRun(c);
        imp_lineTo(c, x, y);
        return;
    }
    const double sagitta = std::fabs(chord * tanQuarter / 2);
    const double radius = std::fabs((chord / 2) / halfSine);
    // The signed distance from the chord's middle to the centre, positive to the left of the
    // chord. From (0, 0) to (2, 0) with a sweep of 90, the radius is 1.414 and the sagitta 0.414,
    // so h is 1 and the centre (1, 1); a sweep of -90 gives (1, -1). Beyond 180 the sagitta
    // exceeds the radius and the centre changes sides.
    const double h = sweep > 0 ? radius - sagitta : sagitta - radius;
    const double phi = std::atan2(dy, dx);
    const double cx = c.curX + chord / 2 * std::cos(phi) - h * std::sin(phi);
    const double cy = c.curY + chord / 2 * std::sin(phi) + h * std::cos(phi);
    // The centre is absolute even in relative mode, hence imp_arc and not imp_arcBy. The drawn end
    // follows from the rounded centre and the sweep, not from x and y.
    imp_arc(c, imp_sixDecimals(cx), imp_sixDecimals(cy), sweep);
}

void imp_ellipseLoop(ImportConversion& c, double cx, double cy, double rx, double ry,
                     double theta0) {
    auto at = [&](double deg) {
        const double t = (theta0 + deg) / kDeg;
        return Pt{cx + rx * std::cos(t), cy + ry * std::sin(t)};
    };
    const Pt start = at(0);
    imp_startLoop(c, start.x, start.y);
    auto put = [&](int32_t code, Pt p) {
        imp_writePoint(c, code, p.x, p.y);
        imp_extendBounds(c);
    };
    // The points 3.6 degrees either side of the start are a fifth of the 18 degree step, the same
    // share imp_arc uses, and hold the curve's direction where the loop closes.
    put(5, at(3.6));
    for (int32_t k = 1; k <= 19; ++k)
        put(5, at(18.0 * k));
    put(5, at(356.4));
    put(2, start);
}

void eps_ellipse(ImportConversion& c, int32_t w) {
    double v[4];
    if (c.creator == 7) {
        // The two operands are the size of a box with a corner at the origin: 40 and 20 give the
        // centre (20, 10), radii 20 and 10, and a start at (20, 0).
        if (operands(c, w, 2, v)) imp_ellipseLoop(c, v[0] / 2, v[1] / 2, v[0] / 2, v[1] / 2, 270);
    } else if (c.creator == 10) {
        if (operands(c, w, 4, v)) imp_ellipseLoop(c, v[0], v[1], v[2], v[3], 270);
    }
}

void eps_rectangle(ImportConversion& c, int32_t w) {
    double v[2];
    if (c.creator != 7 || !operands(c, w, 2, v)) return;
    imp_startLoop(c, 0, 0);
    // The last corner repeats the start, which closes the loop.
    const Pt corners[4] = {{v[0], 0}, {v[0], v[1]}, {0, v[1]}, {0, 0}};
    for (const Pt& p : corners) {
        imp_writePoint(c, 2, p.x, p.y);
        imp_extendBounds(c);
    }
}

void eps_streamMarker(ImportConversion& c, int32_t w, bool procedure) {
    if (c.creator == 7) {
        if (c.lastCode == 1) imp_dropLastPoint(c);
        if (w >= 1 && std::strcmp(c.ring.slot[w - 1], "WDOCM") == 0 && !procedure) {
            // Replaces the matrix outright, dropping any earlier rotation or offset.
            c.m[0] = c.m[3] = 0.0254;
            c.m[1] = c.m[2] = 0;
            c.tx = c.ty = 0;
        }
    } else if (c.creator == 10 && w >= 1) {
        // The count cannot reach beyond the pairs that stand in the ring before it.
        const double count = std::clamp(imp_number(c.ring.slot[w - 1]), 0.0, double((w - 1) / 2));
        // std::clamp lets a NaN through, and converting one to an integer is undefined.
        const int32_t n = std::isnan(count) ? 0 : int32_t(count);
        c.relative = true;
        for (int32_t k = 1; k <= n; ++k) {
            // Pairs are taken from the last one backwards: with w = 7 and a count of 3, the pairs
            // end before slots 6, 4 and 2. Each is an offset from the point the previous one
            // reached.
            const int32_t pairEnd = w - 1 - 2 * (k - 1);  // the slot after the pair
            eps_lineTo(c, pairEnd);
        }
        c.relative = false;
    }
}
