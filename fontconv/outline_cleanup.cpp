/*
 * Cleans outlines, fits splines to them and writes the result as font or logo points. Points
 * gathered by conv_outlineAddPoint lie in one array, and each loop names its stretch of it; the
 * cleaning steps work on both in place. They mark the spline runs, turn font loops to a set
 * direction by nesting, and solve for the tangents, after which the writers follow each loop and
 * add points on the fitted curves. The steps depend on each other's results, so their order in the
 * two clean functions matters. Separate helpers write compact contour points and assemble the font
 * file.
 */
#include "fontconv/outline_cleanup.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTiny = 1e-24;  // squared-length product below which a step has no angle
constexpr double kShort = 1e-6;  // a chord shorter than this has no segment
constexpr int kClosedRun = 41;   // ends closer than this (|dx| + |dy|) close a loop
constexpr int kLongRun = 180;    // longer spline runs are broken ...
constexpr int kRunPiece = 175;   // ... into pieces of at most this many steps
constexpr int kWriterRun = 170;  // added points of a closed spline break their run after this
// Being twice the end gap, this bound keeps the point near a line end closer to that end than the
// nearest evenly spaced point.
constexpr double kEndStep = 40;  // a segment step above this gets points near its line ends
constexpr double kEndGap = 20;
// A quarter turn gives floor(2.75) = 2 added points, and a half turn, the largest angle measured,
// gives 5.
constexpr double kTurnSteps = 11;  // added points per full turn of the tangent

bool isSpline(int32_t state) {
    return state == OUTL_CLOSED || state == OUTL_SPLINE;
}

// The signed angle from (ax, ay) to (bx, by); 0 for a step too short to have one.
bool stepAngle(double ax, double ay, double bx, double by, double* angle) {
    const double la = ax * ax + ay * ay, lb = bx * bx + by * by;
    // Returns before the angle is set, so the result has to be tested. Both callers skip such a
    // step and keep their previous direction.
    if (la * lb < kTiny) return false;
    // Rounding can push the quotient slightly past 1, where acos gives a NaN.
    const double c = std::clamp((ax * bx + ay * by) / std::sqrt(la * lb), -1.0, 1.0);
    double a = std::acos(c);
    // The cross product gives the sign: a turn from the x axis toward the y axis is positive.
    if (ax * by - ay * bx < 0) a = -a;
    *angle = a;
    return true;
}

void unitVector(double dx, double dy, double* ux, double* uy) {
    // A vector of length 0 stays 0 instead of dividing by zero.
    const double l = std::hypot(dx, dy);
    *ux = l > 0 ? dx / l : 0;
    *uy = l > 0 ? dy / l : 0;
}

double finiteOr0(double v) {
    return std::isfinite(v) ? v : 0;
}

// Whole units toward zero, within the 16-bit range.
int16_t toUnit(double v) {
    // The cast below is defined for finite values within range only, hence this test and the
    // clamp.
    if (!std::isfinite(v)) return 0;
    return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// Where the writers put points; the glyph's sink keeps whole 16-bit units, the logo's doubles.
class PointSink {
  public:
    virtual ~PointSink() = default;
    // The point as the sink would write it equals the last one written.
    virtual bool sameAsLast(double x, double y) const = 0;
    // Needs a point in the sink, as setLastState does. writeLoop asks after sameAsLast has said
    // yes, which implies one.
    virtual int32_t lastState() const = 0;
    virtual void put(int32_t state, double x, double y) = 0;
    virtual void setLastState(int32_t state) = 0;
    virtual bool empty() const = 0;
};

class GlyphSink : public PointSink {
  public:
    GlyphSink(std::vector<FntPoint>* out, size_t start) : out_(out), start_(start) {}
    bool sameAsLast(double x, double y) const override {
        // Compares what would be stored: 10.9 is the same as a stored 10.
        return !empty() && out_->back().x == toUnit(x) && out_->back().y == toUnit(y);
    }
    int32_t lastState() const override { return out_->back().state; }
    void put(int32_t state, double x, double y) override {
        out_->push_back(FntPoint{int16_t(state), toUnit(x), toUnit(y)});
    }
    void setLastState(int32_t state) override { out_->back().state = int16_t(state); }
    // Points before start_ belong to earlier glyphs. Treating the sink as empty there keeps this
    // glyph from merging with them or changing their states.
    bool empty() const override { return out_->size() <= start_; }

  private:
    std::vector<FntPoint>* out_;
    size_t start_;
};

// The last point and the count live in the caller's stream, not in the sink, so several outlines
// can be written to one stream in turn and merging works across them.
class StreamSink : public PointSink {
  public:
    explicit StreamSink(ConvPointStream* s) : s_(s) {}
    bool sameAsLast(double x, double y) const override {
        // Coordinates are compared exactly, since the logo keeps them unrounded.
        return !empty() && s_->last.x == x && s_->last.y == y;
    }
    int32_t lastState() const override { return s_->last.code; }
    void put(int32_t state, double x, double y) override {
        s_->last = ContourPoint{state, x, y};
        // The count is also the index of the next record, so it moves on after a complete write
        // only.
        if (write(s_->count)) ++s_->count;
    }
    void setLastState(int32_t state) override {
        s_->last.code = state;
        write(s_->count - 1);  // the place goes back one point
    }
    bool empty() const override { return s_->count == 0; }

  private:
    bool write(int64_t index) {
        // After one failure nothing more is written; the flag stays set for the caller to find.
        if (s_->failed) return false;
        uint8_t rec[CFILE_RAW_POINT_SIZE];
        cfile_encodeRawPoint(s_->last, rec);
        // A short write counts as a failure too.
        if (::pwrite(s_->fd, rec, sizeof rec, off_t(index) * off_t(sizeof rec)) !=
            ssize_t(sizeof rec))
            s_->failed = true;
        return !s_->failed;
    }
    ConvPointStream* s_;
};

// Writes one loop as both writers do.
void writeLoop(const OutlineSet& set, const OutlineLoop& loop, PointSink* sink) {
    // Dropped loops are still listed, with a count of 0.
    if (loop.count <= 0) return;
    const SplinePoint* pts = set.points.data() + loop.first;
    // A closed state on the second point marks a smooth loop. It decides which state added points
    // get and whether evenly spaced ones are added at all.
    const int32_t kind = loop.count > 1 && pts[1].state == OUTL_CLOSED ? OUTL_CLOSED : OUTL_SPLINE;
    // Spline points written in a row, counting both the loop's own and the added ones; any other
    // state sets it back to 0.
    int run = 0;
    auto point = [&](int32_t state, double x, double y) {
        if (isSpline(state) && sink->sameAsLast(x, y)) {
            // Replaces the repeated point, which keeps its state unless it was a plain spline.
            if (sink->lastState() == OUTL_SPLINE) sink->setLastState(state);
            return;
        }
        sink->put(state, x, y);
        run = isSpline(state) ? run + 1 : 0;
    };
    // Unlike the loop's own points, an added one that repeats the last place is dropped without
    // touching its state.
    auto added = [&](int32_t state, double x, double y) {
        if (sink->sameAsLast(x, y)) return;
        sink->put(state, x, y);
        run = isSpline(state) ? run + 1 : 0;
    };
    for (int32_t i = 0; i < loop.count; ++i) {
        const SplinePoint& p = pts[i];
        point(p.state, p.x, p.y);
        if (i + 1 >= loop.count) break;
        const SplinePoint& q = pts[i + 1];
        // Both ends must belong to a solved run. Points outside have chord -1, which the line
        // after a run meets at q. The run's own first point gets no chord from the setup, so p is
        // tested for >= 0 and not for > 0.
        if (!(p.chord >= 0 && q.chord > 0)) continue;
        const double l = q.chord;
        double turn = 0;
        const double lp = std::hypot(p.tangentX, p.tangentY),
                     lq = std::hypot(q.tangentX, q.tangentY);
        // The angle between the end tangents decides how many points are added. A tangent of
        // length 0 has no direction and counts as no turn.
        if (lp > 0 && lq > 0)
            turn = std::acos(std::clamp(
                (p.tangentX * q.tangentX + p.tangentY * q.tangentY) / (lp * lq), -1.0, 1.0));
        const int n = int(std::floor(turn * kTurnSteps / (2 * M_PI)));
        // The n points divide the chord into n + 1 equal steps. With a chord of 150 and a quarter
        // turn, n is 2 and the step 50; a closed loop with joints at both ends then gets points at
        // 20, 50, 100 and 130.
        const double step = l / (n + 1);
        double x, y;
        // The glyph's sink keeps whole units toward zero; the logo's the point as it is.
        auto at = [&](double s) { conv_splinePoint(p, q, s, &x, &y); };
        if ((p.state == OUTL_START || p.state == OUTL_CORNER || p.state == OUTL_JOINT) &&
            step > kEndStep) {
            at(kEndGap);
            added(kind, x, y);
        }
        if (kind == OUTL_CLOSED)
            for (int k = 1; k <= n; ++k) {
                at(k * step);
                int32_t state = OUTL_CLOSED;
                // After more than 170 spline points in a row the added point becomes a joint, and
                // the count starts again.
                if (run > kWriterRun) state = OUTL_JOINT;
                if (!sink->sameAsLast(x, y)) {
                    sink->put(state, x, y);
                    run = state == OUTL_JOINT ? 0 : run + 1;
                }
            }
        if ((q.state == OUTL_CORNER || q.state == OUTL_JOINT) && step > kEndStep) {
            at(l - kEndGap);
            added(kind, x, y);
        }
    }
}

}  // namespace

void conv_outlineAddPoint(OutlineSet* set, int32_t state, int32_t x, int32_t y) {
    // The first point of a set opens a loop whatever its state, so the loop list is not empty when
    // the count is raised below.
    if (set->points.empty()) state = OUTL_START;
    if (state != OUTL_START && !set->points.empty()) {
        SplinePoint& last = set->points.back();
        if (last.x == x && last.y == y) {
            // On a repeated place the stronger state stays: a corner replaces a joint or a spline,
            // a joint replaces a spline, and a start is kept. A spline followed by a joint on the
            // same place becomes one joint.
            if (last.state != OUTL_START &&
                (state == OUTL_CORNER || (state == OUTL_JOINT && last.state != OUTL_CORNER)))
                last.state = state;
            return;
        }
    }
    if (state == OUTL_START)
        set->loops.push_back(OutlineLoop{int32_t(set->points.size()), 0, 0, 0});
    SplinePoint p;
    p.state = state;
    p.x = x;
    p.y = y;
    set->points.push_back(p);
    ++set->loops.back().count;
}

void conv_dropShortLoops(OutlineSet* set) {
    for (OutlineLoop& l : set->loops)
        if (l.count < 3) l.count = 0;
}

void conv_findTurn(OutlineSet* set) {
    for (OutlineLoop& l : set->loops) {
        l.turn = 0;
        if (l.count <= 2) continue;
        const SplinePoint* p = set->points.data() + l.first;
        const int32_t n = l.count;
        // Loops whose ends lie apart keep turn 0, which conv_orientLoops leaves alone.
        if (std::abs(double(p[n - 1].x) - p[0].x) + std::abs(double(p[n - 1].y) - p[0].y) >=
            kClosedRun)
            continue;
        // Starting with the last step takes in the corner at the start point. The square (0,0),
        // (100,0), (100,100), (0,100), (0,0) then sums to four times +90 degrees and gets turn 1.
        double px = double(p[n - 1].x) - p[n - 2].x, py = double(p[n - 1].y) - p[n - 2].y;
        double sum = 0;
        for (int32_t i = 0; i + 1 < n; ++i) {
            const double cx = double(p[i + 1].x) - p[i].x, cy = double(p[i + 1].y) - p[i].y;
            double a;
            // A step without length is passed over, and the next is measured against the last
            // usable direction.
            if (!stepAngle(px, py, cx, cy, &a)) continue;
            sum += a;
            px = cx;
            py = cy;
        }
        l.turn = sum > 0 ? 1 : -1;
    }
}

void conv_findDepth(OutlineSet* set) {
    for (OutlineLoop& a : set->loops) {
        a.depth = 0;
        if (a.count <= 0) continue;
        // One point stands for the whole loop: the nesting is judged by its first point alone.
        const SplinePoint& o = set->points[size_t(a.first)];
        for (const OutlineLoop& b : set->loops) {
            if (&b == &a || b.count <= 2) continue;
            const SplinePoint* p = set->points.data() + b.first;
            double winding = 0;
            double px = double(p[0].x) - o.x, py = double(p[0].y) - o.y;
            for (int32_t i = 1; i < b.count; ++i) {
                const double cx = double(p[i].x) - o.x, cy = double(p[i].y) - o.y;
                double angle;
                if (!stepAngle(px, py, cx, cy, &angle)) continue;
                winding += angle;
                px = cx;
                py = cy;
            }
            // A loop around the point winds by about 6.28, one beside it by about 0; the bound
            // lies just under half a turn. For a ring with a separate shape in its hole, the outer
            // edge gets depth 0, the hole 1 and the shape 2.
            if (std::fabs(winding) > 3.1) ++a.depth;
        }
    }
}

void conv_markSplineRuns(OutlineSet* set) {
    for (const OutlineLoop& l : set->loops) {
        SplinePoint* p = set->points.data() + l.first;
        const int32_t n = l.count;
        for (int32_t j = 0; j < n;) {
            if (!isSpline(p[j].state)) {
                ++j;
                continue;
            }
            // The run is measured from the point before it, where its first segment begins.
            const int32_t start = j - 1;
            int32_t i = j;
            while (i < n && isSpline(p[i].state))
                ++i;
            const int32_t steps = i - start;
            if (steps > kLongRun) {
                // For 200 steps, 200 / 175 + 1 = 2 pieces of 100 steps, with a joint at the 100th.
                // Rounding down keeps the pieces at 175 steps or fewer.
                const int32_t s = steps / (steps / kRunPiece + 1);
                for (int32_t k = start + s; k < i; k += s)
                    if (k >= 0) p[k].state = OUTL_JOINT;
            }
            j = i;
        }
        // Counted after the breaking, which makes joints and not corners, and before the last
        // point is forced to a corner; otherwise no loop could count as smooth.
        int corners = 0;
        for (int32_t j = 0; j < n; ++j)
            corners += p[j].state == OUTL_CORNER;
        if (n > 1 && p[n - 1].state == OUTL_JOINT && p[1].state == OUTL_CLOSED)
            p[1].state = OUTL_JOINT;
        // A loop without corners that begins with a spline is marked closed at its second point,
        // where the setup and the writers look for the mark.
        if (corners == 0 && n > 1 && p[1].state == OUTL_SPLINE) p[1].state = OUTL_CLOSED;
        if (n > 1) p[n - 1].state = OUTL_CORNER;
    }
}

void conv_orientLoops(OutlineSet* set) {
    for (const OutlineLoop& l : set->loops) {
        if (l.count <= 2) continue;
        // Uses turn and depth as found earlier. Outermost loops end up with turn -1 and nested
        // ones with turn 1, at whatever depth they lie. The stored turn is not updated.
        if (!((l.turn == 1 && l.depth == 0) || (l.turn == -1 && l.depth > 0))) continue;
        SplinePoint* p = set->points.data() + l.first;
        // The first and the last point stay, as they close the loop; those between change order.
        std::reverse(p + 1, p + l.count - 1);
        // The closed mark has moved to the far end with its point and is brought back to the
        // second place.
        if (p[l.count - 2].state == OUTL_CLOSED) {
            p[1].state = OUTL_CLOSED;
            p[l.count - 2].state = OUTL_SPLINE;
        }
    }
}

// Writes one row of the tangent equations into each point of the run from p0 to pm, ready for
// conv_splineSolve with the same first and m. Tangents are derivatives by chord length, so on a
// straight line they have length 1.
void conv_splineSetup(OutlineSet* set, const OutlineLoop& loop, int32_t first, int32_t m) {
    SplinePoint* p = set->points.data() + first;
    const SplinePoint* lp = set->points.data() + loop.first;
    const int32_t at = first - loop.first;  // p0's place in the loop
    for (int32_t i = 1; i <= m; ++i)
        p[i].chord = std::hypot(double(p[i].x) - p[i - 1].x, double(p[i].y) - p[i - 1].y);
    auto set3 = [](SplinePoint& q, double a, double b, double c, double rx, double ry) {
        q.sub = a;
        q.diag = b;
        q.super = c;
        q.rhsX = rx;
        q.rhsY = ry;
    };
    const double c1 = p[1].chord;
    const bool cyclic = p[1].state == OUTL_CLOSED && m >= 2;
    if (cyclic) {
        const double l = p[m].chord, r = l / c1;
        // An interior row divided by c1, with the run's last step taken as the one before p0. Its
        // sub entry refers to the last unknown and not to a row above.
        set3(p[0], 1, 2 * (r + 1), r,
             3 * l / (c1 * c1) * (p[1].x - p[0].x) + 3 / l * (p[m].x - p[m - 1].x),
             3 * l / (c1 * c1) * (p[1].y - p[0].y) + 3 / l * (p[m].y - p[m - 1].y));
    } else if (p[0].state == OUTL_JOINT && at > 0) {
        // A run that starts at a joint does not solve for its first tangent: the row fixes it to
        // the direction from the point before, which exists because p0 is not the loop's first.
        double ux, uy;
        unitVector(double(p[0].x) - p[-1].x, double(p[0].y) - p[-1].y, &ux, &uy);
        set3(p[0], 0, 1, 0, ux, uy);
    } else {
        // A free end with no curvature. Together with the last row, a single step of 100 along x
        // gives t0 + 0.5 t1 = 1.5 and 2 t0 + 4 t1 = 6, so both tangents are 1.
        set3(p[0], 0, 1, 0.5, 1.5 * (p[1].x - p[0].x) / c1, 1.5 * (p[1].y - p[0].y) / c1);
    }
    for (int32_t i = 1; i < m; ++i) {
        const double a = p[i].chord, b = p[i + 1].chord, f = 3 / (a * b);
        // Makes the second derivatives of the two neighbouring cubics agree at this point. The
        // diagonal is twice the sum of the other two entries, which the elimination without
        // pivoting relies on.
        set3(p[i], b, 2 * (a + b), a,
             f * (b * b * (p[i].x - p[i - 1].x) + a * a * (p[i + 1].x - p[i].x)),
             f * (b * b * (p[i].y - p[i - 1].y) + a * a * (p[i + 1].y - p[i].y)));
    }
    // In a cyclic run pm is p0 again, so it has no row of its own.
    if (cyclic) return;
    if (p[m].state == OUTL_JOINT) {
        // The point that follows pm; the loop's last point repeats its first.
        const int32_t next = at + m + 1 < loop.count ? at + m + 1 : 1;
        double ux = 0, uy = 0;
        if (next < loop.count)
            unitVector(double(lp[next].x) - p[m].x, double(lp[next].y) - p[m].y, &ux, &uy);
        set3(p[m], 0, 1, 0, ux, uy);
    } else {
        set3(p[m], 2, 4, 0, 6 * (p[m].x - p[m - 1].x) / p[m].chord,
             6 * (p[m].y - p[m - 1].y) / p[m].chord);
    }
}

namespace {

// Thomas elimination without pivoting; a, b, c, r of n rows, the solution into r.
void solveTridiagonal(std::vector<double>& a, std::vector<double>& b, const std::vector<double>& c,
                      std::vector<double>& r) {
    const size_t n = b.size();
    for (size_t i = 1; i < n; ++i) {
        const double w = a[i] / b[i - 1];
        // Overwrites the diagonal and the right side, so a second solve needs fresh copies. At
        // least one row is required.
        b[i] -= w * c[i - 1];
        r[i] -= w * r[i - 1];
    }
    r[n - 1] /= b[n - 1];
    // Counts down with an unsigned index: the test comes before the decrement, so row 0 is still
    // handled.
    for (size_t i = n - 1; i-- > 0;)
        r[i] = (r[i] - c[i] * r[i + 1]) / b[i];
}

// The run's system for one coordinate; cyclic: row 0's sub and row n-1's super wrap around.
std::vector<double> solveRun(const SplinePoint* p, int32_t n, bool cyclic, bool yAxis) {
    const size_t rows = size_t(n);
    // Works on copies, because the rows in the points are needed again for the other axis.
    std::vector<double> a(rows), b(rows), c(rows), r(rows);
    for (int32_t i = 0; i < n; ++i) {
        a[size_t(i)] = p[i].sub;
        b[size_t(i)] = p[i].diag;
        c[size_t(i)] = p[i].super;
        r[size_t(i)] = yAxis ? p[i].rhsY : p[i].rhsX;
    }
    if (!cyclic) {
        a[0] = 0;
        c[size_t(n - 1)] = 0;
        solveTridiagonal(a, b, c, r);
        return r;
    }
    if (n == 2) {  // both corners fall on the neighbour
        // With two unknowns the previous and the next neighbour are the same one, so their factors
        // add up.
        c[0] += a[0];
        a[1] += c[1];
        a[0] = c[1] = 0;
        solveTridiagonal(a, b, c, r);
        return r;
    }
    // Sherman-Morrison: the corners taken out as a rank-one change.
    const double alpha = c[size_t(n - 1)], beta = a[0], gamma = -b[0];
    b[0] -= gamma;
    // Choosing gamma as -b[0] doubles the first diagonal entry instead of cancelling it.
    b[size_t(n - 1)] -= alpha * beta / gamma;
    a[0] = c[size_t(n - 1)] = 0;
    // Copied before the first solve changes the diagonal; the second solve needs the same matrix.
    std::vector<double> a2 = a, b2 = b;
    solveTridiagonal(a, b, c, r);
    std::vector<double> z(size_t(n), 0.0);
    z[0] = gamma;
    z[size_t(n - 1)] = alpha;
    solveTridiagonal(a2, b2, c, z);
    // Subtracting this multiple of the second solution puts back the effect of the two corner
    // entries.
    const double fact =
        (r[0] + beta * r[size_t(n - 1)] / gamma) / (1 + z[0] + beta * z[size_t(n - 1)] / gamma);
    for (int32_t i = 0; i < n; ++i)
        r[size_t(i)] -= fact * z[size_t(i)];
    return r;
}

}  // namespace

// Expects the rows from conv_splineSetup, and cyclic has to follow the same rule as there: closed
// second point and at least two steps.
void conv_splineSolve(OutlineSet* set, int32_t first, int32_t m, bool cyclic) {
    SplinePoint* p = set->points.data() + first;
    const int32_t n = cyclic ? m : m + 1;
    const std::vector<double> tx = solveRun(p, n, cyclic, false);
    const std::vector<double> ty = solveRun(p, n, cyclic, true);
    for (int32_t i = 0; i < n; ++i) {
        // A chord of 0 in the rows divides by zero; such a tangent becomes 0, which the writers
        // take as no direction.
        p[i].tangentX = finiteOr0(tx[size_t(i)]);
        p[i].tangentY = finiteOr0(ty[size_t(i)]);
    }
    if (cyclic) {
        p[m].tangentX = p[0].tangentX;
        p[m].tangentY = p[0].tangentY;
    }
}

void conv_fixOutlines(OutlineSet* set) {
    for (const OutlineLoop& l : set->loops) {
        SplinePoint* p = set->points.data() + l.first;
        bool solvedEnd = false;  // the point is the end of the run just solved
        for (int32_t j = 0; j < l.count;) {
            if (j + 1 < l.count && isSpline(p[j + 1].state)) {
                // The run starts at the point before its first spline point and ends at the next
                // point that is none. With start, spline, spline, corner, corner it goes from 0 to
                // 3, so m is 3.
                int32_t e = j + 1;
                while (e < l.count && isSpline(p[e].state))
                    ++e;
                if (e == l.count) e = l.count - 1;  // a run up to the loop's end ends there
                const int32_t m = e - j;
                const bool cyclic = p[j + 1].state == OUTL_CLOSED && m >= 2;
                conv_splineSetup(set, l, l.first + j, m);
                conv_splineSolve(set, l.first + j, m, cyclic);
                // Not e + 1: the end of one run can be the start of the next, as at a joint.
                j = e;
                solvedEnd = true;
                continue;
            }
            // The end of a run keeps its chord, which the last segment needs; points outside any
            // run are marked -1.
            if (!solvedEnd) p[j].chord = -1;
            solvedEnd = false;
            ++j;
        }
    }
}

// Marking comes before orienting, which has to move the closed mark, and turn and depth are needed
// there too. The fit comes last, since chords and tangents refer to neighbours whose order
// orienting can change.
void conv_cleanFontOutline(OutlineSet* set) {
    conv_dropShortLoops(set);
    conv_findTurn(set);
    conv_findDepth(set);
    conv_markSplineRuns(set);
    conv_orientLoops(set);
    conv_fixOutlines(set);
}

// Logos keep the direction and order of their loops, so turn and depth are not worked out.
void conv_cleanLogoOutline(OutlineSet* set) {
    conv_dropShortLoops(set);
    conv_markSplineRuns(set);
    conv_fixOutlines(set);
}

void conv_hermitePoint(const SplinePoint& p0, const SplinePoint& p1, double s, double* x,
                       double* y) {
    // The position s runs from 0 to the chord length, not to 1. For 0 to 100 over a chord of 100
    // with both tangents 1, the cubic and square factors vanish and s = 40 gives 40.
    const double l = p1.chord;
    // Written as a negation so that a NaN chord ends here too.
    if (!(l >= kShort)) {
        *x = p0.x;
        *y = p0.y;
        return;
    }
    auto axis = [&](double a0, double a1, double t0, double t1) {
        const double a = (t0 + t1) / (l * l) + 2 * (a0 - a1) / (l * l * l);
        const double b = 3 * (a1 - a0) / (l * l) - (2 * t0 + t1) / l;
        return ((a * s + b) * s + t0) * s + a0;
    };
    *x = axis(p0.x, p1.x, p0.tangentX, p1.tangentX);
    *y = axis(p0.y, p1.y, p0.tangentY, p1.tangentY);
}

void conv_splinePoint(const SplinePoint& p0, const SplinePoint& p1, double s, double* x,
                      double* y) {
    const double l = p1.chord;
    if (!(l >= kShort)) {
        *x = p0.x;
        *y = p0.y;
        return;
    }
    const double t = s / l;
    // Close to the end the end point itself is returned, so that no rounding keeps it from
    // matching.
    if (1 - t < kShort) {
        *x = p1.x;
        *y = p1.y;
        return;
    }
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
    const double t0x = p0.tangentX, t0y = p0.tangentY, t1x = p1.tangentX, t1y = p1.tangentY;
    const double k = t1x * t0y - t1y * t0x;
    const double side0 = t0x * dy - t0y * dx, side1 = t1x * dy - t1y * dx;
    // Tangents that are nearly parallel have no usable meeting point, and a chord that lies on the
    // same side of both means an S shape, which one conic cannot follow; the cubic takes over.
    if (std::fabs(k) < kShort || side0 * side1 > 0) {
        conv_hermitePoint(p0, p1, s, x, y);
        return;
    }
    // A rational quadratic through the point where the tangent lines meet.
    const double lambda = side1 / k;
    // For (100,0) with tangent (0,1) and (0,100) with tangent (-1,0), k is -1, side1 is -100 and
    // lambda is 100, so the lines meet at (100,100).
    const double qx = p0.x + lambda * t0x, qy = p0.y + lambda * t0y;
    const double d = std::hypot(dx, dy), l0 = std::hypot(t0x, t0y), l1 = std::hypot(t1x, t1y);
    const double cos0 = l0 > 0 ? (t0x * dx + t0y * dy) / (l0 * d) : 0;
    const double cos1 = l1 > 0 ? (t1x * dx + t1y * dy) / (l1 * d) : 0;
    // The mean cosine between chord and tangents is the weight that gives a true circle for equal
    // angles. In that quarter circle it is 0.7071, and halfway the point is (70.71, 70.71).
    const double w = (cos0 + cos1) / 2;
    const double u = 1 - t, b0 = u * u, b1 = 2 * w * t * u, b2 = t * t, sum = b0 + b1 + b2;
    *x = (b0 * p0.x + b1 * qx + b2 * p1.x) / sum;
    *y = (b0 * p0.y + b1 * qy + b2 * p1.y) / sum;
}

void conv_writeGlyph(OutlineSet* set, FntCharRecord* record, std::vector<FntPoint>* points) {
    const size_t start = points->size();
    record->pointCount = 0;
    // Font points are numbered from 1.
    record->firstPoint = int16_t(std::min<size_t>(start + 1, size_t(FNT_MAX_POINTS)));
    set->pointTotal = int32_t(start);
    GlyphSink sink(points, start);
    int32_t deepest = 0;
    for (const OutlineLoop& l : set->loops)
        deepest = std::max(deepest, l.depth);
    // Writes the innermost loops first and the outermost last; loops of one depth keep their order
    // in the set.
    for (int32_t d = deepest; d >= 0; --d)
        for (const OutlineLoop& l : set->loops)
            if (l.depth == d) writeLoop(*set, l, &sink);
    const size_t written = points->size() - start;
    // An empty glyph or one that overfills the font is taken out again, with first point and count
    // 0, so the list is as it was before the call and the next glyph can still be tried.
    if (written == 0 || points->size() > size_t(FNT_MAX_POINTS)) {
        points->resize(start);  // no room for them in the font
        record->firstPoint = 0;
        return;
    }
    record->pointCount = int16_t(written);
    set->pointTotal = int32_t(points->size());
}

// Returns no result: the caller has to look at the stream's failed flag.
void conv_writeLogoPoints(OutlineSet* set, ConvPointStream* stream) {
    StreamSink sink(stream);
    for (const OutlineLoop& l : set->loops)
        writeLoop(*set, l, &sink);
}

// Points begin behind the header, which this class leaves to the caller.
ConvCompactWriter::ConvCompactWriter(int fd) : out_(fd, int64_t(CFILE_HEADER_SIZE)) {}

void ConvCompactWriter::add(const CompactPoint& p) {
    if (has_) {
        // A start held back when another one comes opened a loop without points, and is replaced.
        if (p.code == OUTL_START && last_.code == OUTL_START) {
            last_ = p;
            return;
        }
        if (p.x == last_.x && p.y == last_.y) {
            // A line point on the place of a spline point replaces it; a spline point on the place
            // of a line point is dropped. A held start keeps its code.
            if (p.code != OUTL_SPLINE && last_.code != OUTL_START) last_ = p;
            return;
        }
        put();
    }
    last_ = p;
    has_ = true;
}

bool ConvCompactWriter::finish() {
    // The last point is still held back until this call, so the count is final only afterwards.
    if (has_) put();
    has_ = false;
    return out_.flush();
}

void ConvCompactWriter::put() {
    if (uint8_t* dst = out_.reserve(CFILE_COMPACT_POINT_SIZE)) {
        cfile_encodeCompactPoint(last_, dst);
        ++count_;
    }
}

int conv_kerningShift(int minimum, int maximum) {
    int shift = 0;
    // A range of -10 to 150 is shifted by -23 to -33 to 127.
    if (maximum > 127) shift = 127 - maximum;
    // A range of -200 to 50 is shifted by 72 to -128 to 122. This test comes second, so for a span
    // too wide for a byte the lower end decides.
    if (minimum + shift < -128) shift = -128 - minimum;
    return shift;
}

FntHeader conv_foreignFontHeader() {
    FntHeader h{};
    std::memcpy(h.magic, FNT_MAGIC, 4);
    h.pointEnd = 0;  // these converters leave the point end to the program
    std::memset(h.sourceText, ' ', FNT_NAME_SIZE);
    // Sets 11 characters of the name to spaces; what follows keeps the zeros of the
    // initialisation.
    std::memset(h.name, ' ', 11);
    return h;
}

std::vector<uint8_t> conv_fontFileBytes(FntHeader h, const FntCharTable& records,
                                        const FntKerningTable& kerning,
                                        const std::vector<FntPoint>& points) {
    std::vector<uint8_t> file(FNT_HEADER_SIZE + FNT_CHAR_TABLE_SIZE + FNT_KERNING_SIZE +
                              points.size() * FNT_POINT_SIZE);
    // Version, slot count and offsets are set here on a copy of the header, so callers fill in the
    // texts and the point end only.
    h.version = FNT_VERSION;
    h.slotCount = FNT_SLOT_COUNT;
    h.charTableOffset = uint32_t(FNT_HEADER_SIZE);
    h.kerningOffset = uint32_t(FNT_HEADER_SIZE + FNT_CHAR_TABLE_SIZE);
    h.pointOffset = uint32_t(h.kerningOffset + FNT_KERNING_SIZE);
    fnt_encodeHeader(h, file.data());
    fnt_encodeCharTable(records, file.data() + FNT_HEADER_SIZE);
    // The kerning table goes in as it lies in memory, while header, records and points pass
    // through their encoders.
    std::memcpy(file.data() + h.kerningOffset, &kerning, FNT_KERNING_SIZE);
    uint8_t* out = file.data() + h.pointOffset;
    for (const FntPoint& p : points) {
        fnt_encodePoint(p, out);
        out += FNT_POINT_SIZE;
    }
    return file;
}
