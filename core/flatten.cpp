#include "core/flatten.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/spline.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

int lowCode(int32_t code) {
    return code & 0xF;
}

// Steps per full turn of an arc of radius r for the tolerance, within 2 .. 10000.
int32_t flat_arcStepCount(double r, double tolerance) {
    double m = std::trunc(kTwoPi / (std::sqrt(1 / r) * tolerance));
    if (!(m < 10000)) return 10000;  // also for a zero tolerance or radius
    return m < 2 ? 2 : int32_t(m);
}

// One flattening: the request, the contour being built and whether adding to it failed.
class Flattener {
  public:
    Flattener(const FlattenRequest& rq, Contour* out, const SplineWork& work)
        : rq_(rq), out_(out), w_(work) {}
    bool failed() const { return failed_; }

    void add(int32_t code, double x, double y) {
        if (failed_) return;
        ContourPoint p{code, x, y};
        if (contour_addPoint(out_, &p) < 0) failed_ = true;
    }
    void add(const ContourPoint& p) { add(p.code, p.x, p.y); }

    // A spline run of the work arrays, knots first .. last (solved), ended by a point of code
    // endCode.
    void flat_splineRun(int32_t first, int32_t last, int32_t endCode, bool closed) {
        if (!(rq_.flags & FLAT_SPLINES)) {
            flat_copyKnots(first, last, endCode, closed);
            return;
        }
        const SplineWork& w = w_;
        const int32_t knotCode = closed ? PT_SPLINE_CLOSED : PT_SPLINE;
        const int32_t s = rq_.splineSteps > 0 ? rq_.splineSteps : 5;
        for (int32_t k = first; k < last; ++k) {
            const double length = w.chord[k];
            double h;
            if (rq_.flags & FLAT_SPLINE_ARCS) {
                h = length / (3 * s - 2);
            } else if (rq_.flags & FLAT_SPLINE_FIXED) {
                h = length / s;
            } else {
                double m = std::max(2.0, std::trunc(length / flat_splineStep(k, first)) + 1);
                h = length / m;
            }
            bool arcPoint = true;
            for (int32_t j = 1;; ++j) {
                double t = j * h;
                if (!(t < 0.96 * length)) break;
                int32_t code = rq_.splineCode;
                if (rq_.flags & FLAT_SPLINE_ARCS) {
                    code = arcPoint ? PT_ARC : PT_BREAK;
                    arcPoint = !arcPoint;
                }
                add(code, w.knotX[k] + t * (w.bx[k] + t * (w.cx[k] + t * w.dx[k])),
                    w.knotY[k] + t * (w.by[k] + t * (w.cy[k] + t * w.dy[k])));
            }
            int32_t code = k + 1 == last                   ? endCode
                           : (rq_.flags & FLAT_KEEP_KNOTS) ? knotCode
                                                           : rq_.splineCode;
            add(code, w.knotX[k + 1], w.knotY[k + 1]);
        }
    }

    // Three-point arc p0, p1 (code 7), p2; p0 is in the result already.
    void flat_arc(const ContourPoint& p0, const ContourPoint& p1, const ContourPoint& p2) {
        if (!(rq_.flags & FLAT_ARCS)) {
            add(p1);
            add(p2);
            return;
        }
        Arc a;
        if (geo_arcFromThreePoints(p0, p1, p2, &a) < 0) {
            add(p2);  // no circle through the points: a line to the end
            return;
        }
        if (rq_.flags & FLAT_RADIUS_LIMITS) {
            bool outside = (rq_.radiusBelow > 0 && a.radius < rq_.radiusBelow) ||
                           (rq_.radiusAbove > 0 && a.radius > rq_.radiusAbove);
            if (!outside) {
                add(p1);
                add(p2);
                return;
            }
        }
        double delta = (rq_.flags & FLAT_ARC_FIXED)
                           ? kTwoPi / (rq_.arcSteps > 0 ? rq_.arcSteps : 24)
                           : flat_arcStep(a.radius, rq_.arcTolerance);
        double start = a.startAngle, end = a.endAngle;
        if (a.clockwise) {
            if (start < end) end -= kTwoPi;
            delta = -delta;
        } else if (start > end) {
            end += kTwoPi;
        }
        const double limit = end - 0.1 * delta;
        for (int32_t j = 0;; ++j) {
            double angle = start + (0.1 + j) * delta;
            if (delta > 0 ? !(angle < limit) : !(angle > limit)) break;
            add(rq_.arcCode, a.centreX + a.radius * std::cos(angle),
                a.centreY + a.radius * std::sin(angle));
        }
        double angle = end - 0.0909 * delta;
        add(rq_.arcCode, a.centreX + a.radius * std::cos(angle),
            a.centreY + a.radius * std::sin(angle));
        add(p2);
    }

    // Circle element: start s (in the result already), centre m (code 10), n (|x| radius, y >= 0
    // clockwise), closing point `closing` of the source (null when the source ends before it).
    void flat_circle(const ContourPoint& s, const ContourPoint& m, const ContourPoint& n,
                     const ContourPoint* closing) {
        if (!(rq_.flags & FLAT_CIRCLES)) {
            add(m);
            add(n);
            if (closing)
                add(*closing);
            else
                add(PT_LINE, s.x, s.y);
            return;
        }
        Arc a;
        geo_circleFromPoints(s, m, n, &a);
        // By tolerance one step more than an arc takes per turn; counted in whole steps, as
        // 2 pi / (2 pi / m) is not always m again.
        const int32_t count = (rq_.flags & FLAT_CIRCLE_FIXED)
                                  ? (rq_.circleSteps > 0 ? rq_.circleSteps : 16)
                                  : flat_arcStepCount(a.radius, rq_.circleTolerance) + 1;
        double delta = kTwoPi / count;
        if (a.clockwise) delta = -delta;
        for (int32_t j = 1; j < count; ++j) {
            double angle = a.startAngle + j * delta;
            add(rq_.circleCode, a.centreX + a.radius * std::cos(angle),
                a.centreY + a.radius * std::sin(angle));
        }
        add(PT_LINE, s.x, s.y);
    }

    // Code-9 element p0, p1, p2; p0 is in the result already.
    void flat_tripleAsLines(const ContourPoint& p1, const ContourPoint& p2) {
        if (rq_.flags & FLAT_POINTS9_AS_LINES) {
            add(PT_LINE, p1.x, p1.y);
            add(PT_LINE, p2.x, p2.y);
        } else {
            add(p1);
            add(p2);
        }
    }

  private:
    void flat_copyKnots(int32_t first, int32_t last, int32_t endCode, bool closed) {
        const int32_t knotCode = closed ? PT_SPLINE_CLOSED : PT_SPLINE;
        for (int32_t k = first + 1; k <= last; ++k)
            add(k == last ? endCode : knotCode, w_.knotX[k], w_.knotY[k]);
    }

    // Step along segment k from the curvature where it ends, scaled by the tolerance.
    double flat_splineStep(int32_t k, int32_t first) {
        const SplineWork& w = w_;
        double bx = w.bx[k + 1], by = w.by[k + 1], cx = w.cx[k + 1], cy = w.cy[k + 1];
        double q = std::pow(bx * bx + by * by, 1.5);
        double z = bx * cy - by * cx;
        double h;
        if (k == first) {
            h = z == 0 ? w.chord[k] * 0.25 : std::sqrt(std::abs(q / z)) * rq_.splineTolerance;
            lastStep_ = h;
        } else {
            double candidate =
                z == 0 ? w.chord[k] * 0.25 : std::sqrt(std::abs(0.5 * q / z)) * rq_.splineTolerance;
            h = std::min(candidate, lastStep_);
            lastStep_ = candidate;
        }
        return h < 0.1 ? 0.1 : h;
    }

    const FlattenRequest& rq_;
    Contour* out_;
    const SplineWork& w_;
    bool failed_ = false;
    double lastStep_ = 0;  // the curvature step of the previous segment of the run
};

bool hasSelectedKinds(Contour* c, uint32_t flags) {
    return ((flags & FLAT_SPLINES) && contour_query(c, CONTOUR_Q_HAS_SPLINE, nullptr) > 0) ||
           ((flags & FLAT_ARCS) && contour_query(c, CONTOUR_Q_HAS_ARC, nullptr) > 0) ||
           ((flags & FLAT_CIRCLES) && contour_query(c, CONTOUR_Q_HAS_CIRCLE, nullptr) > 0) ||
           ((flags & FLAT_POINTS9_AS_LINES) &&
            contour_query(c, CONTOUR_Q_HAS_POINTS89, nullptr) > 0);
}

// The walk over the source; false when the result could not take every point.
bool flattenPoints(const FlattenRequest& rq, Contour* source, Contour* out,
                   const SplineWork& work) {
    const int32_t n = arr_query(source->points, ARR_Q_COUNT);
    if (n <= 0) return true;
    const ContourPoint* src = contour_getPointData(source);
    // The last point always ends the outline as a line point.
    auto at = [&](int32_t j) {
        ContourPoint p = src[j];
        if (j == n - 1) p.code = PT_LINE;
        return p;
    };
    // A knot written at `maxLast` fills the arrays up to the closed-run wrap behind it.
    const int32_t maxLast = work.entries - 3;
    double* knotX = work.knotX;
    double* knotY = work.knotY;

    Flattener f(rq, out, work);
    ContourPoint prev = at(0);  // the previously handled point
    bool inRun = false, closed = false;
    int32_t last = 0;
    auto appendKnot = [&](const ContourPoint& p) {
        ++last;
        knotX[last] = p.x;
        knotY[last] = p.y;
    };

    for (int32_t i = 0; i < n && !f.failed(); ++i) {
        ContourPoint cur = at(i);
        bool runEnds = false;
        int32_t endCode = 0;
        switch (lowCode(cur.code)) {
            case 14:
            case 15:
                continue;
            case PT_START:
                if (inRun) {
                    // The run's last knot ends the loop; the loop start is handled again after
                    // the run, so it starts the next loop exactly once.
                    runEnds = true;
                    endCode = PT_LINE;
                    --i;
                    cur = prev;
                } else {
                    f.add(cur);
                }
                break;
            case PT_SPLINE_CLOSED:
            case PT_SPLINE:
                if (!inRun) {
                    inRun = true;
                    closed = lowCode(cur.code) == PT_SPLINE_CLOSED;
                    last = SPLINE_FIRST_KNOT - 1;
                    appendKnot(prev);
                }
                appendKnot(cur);
                if (last >= maxLast) {
                    // The arrays are full: the run breaks here and goes on from this knot.
                    runEnds = true;
                    endCode = PT_BREAK;
                    closed = false;
                }
                break;
            case PT_ARC:
                f.flat_arc(prev, cur, at(i + 1));
                cur = at(++i);
                break;
            case 9:
                f.flat_tripleAsLines(cur, at(i + 1));
                cur = at(++i);
                break;
            case PT_CIRCLE: {
                ContourPoint closing;
                bool hasClosing = i + 2 < n;
                if (hasClosing) closing = at(i + 2);
                f.flat_circle(prev, cur, at(i + 1), hasClosing ? &closing : nullptr);
                i += 2;
                if (hasClosing) cur = closing;
                break;
            }
            default:
                if (inRun) {
                    appendKnot(cur);
                    runEnds = true;
                    endCode = cur.code;
                } else {
                    f.add(cur);
                }
                break;
        }
        if (inRun && !runEnds && i >= n - 1) {
            runEnds = true;
            endCode = PT_LINE;
        }
        if (runEnds) {
            int32_t end = spline_solve(SPLINE_FIRST_KNOT, last, closed ? 1 : 0);
            f.flat_splineRun(SPLINE_FIRST_KNOT, end, endCode, closed);
            inRun = false;
        }
        prev = cur;
    }
    return !f.failed();
}

}  // namespace

double flat_arcStep(double r, double tolerance) {
    return kTwoPi / flat_arcStepCount(r, tolerance);
}

Contour* contour_flatten(FlattenRequest* request) {
    if (!request) return nullptr;
    request->result = nullptr;
    Contour* source = request->source;
    if (!source) return nullptr;
    const uint32_t flags = request->flags;
    if ((flags & FLAT_CONSUME) && !hasSelectedKinds(source, flags)) {
        request->result = source;
        return source;
    }

    const int32_t n = arr_query(source->points, ARR_Q_COUNT);
    const int32_t capacity = n > 500 ? n + 100 : 3 * n;
    Contour* result = contour_create(capacity);
    if (!result) return nullptr;
    // Room for a run of three knots with the closed-run wrap around it.
    bool ok = spline_allocWork(SPLINE_WORK_ENTRIES) && spline_module().splineWork.entries >= 8 &&
              flattenPoints(*request, source, result, spline_module().splineWork);
    spline_freeWork();
    if (!ok) {
        contour_destroy(result);
        return nullptr;
    }

    // Arcs made of spline runs get their own pass against the radius limits.
    if (!(flags & FLAT_SECOND_PASS) && (flags & FLAT_RADIUS_LIMITS) &&
        (request->radiusAbove > 0 || request->radiusBelow > 0) &&
        contour_query(result, CONTOUR_Q_HAS_ARC, nullptr) > 0) {
        FlattenRequest second = *request;
        second.flags = FLAT_SECOND_PASS | FLAT_RADIUS_LIMITS | FLAT_ARCS | FLAT_CONSUME;
        second.source = result;
        if (Contour* again = contour_flatten(&second)) result = again;
    }

    if (flags & FLAT_CONSUME) {
        contour_destroy(source);
        request->source = nullptr;
    }
    request->result = result;
    return result;
}

Contour* contour_dropMarkers(Contour* contour, uint32_t flags) {
    if (!contour) return nullptr;
    const int32_t n = arr_query(contour->points, ARR_Q_COUNT);
    Contour* out = contour_create(std::max(n, 0));
    if (!out) return nullptr;
    const ContourPoint* src = contour_getPointData(contour);
    bool failed = false;
    auto add = [&](ContourPoint p) {
        if (!failed && contour_addPoint(out, &p) < 0) failed = true;
    };
    // The point as it goes out: with forced ends a start code first, a line code at the end and
    // in place of inner loop starts and loop ends.
    auto codeOf = [&](int32_t i) {
        int32_t code = src[i].code;
        if (flags & DROP_MARKERS_FORCE_ENDS) {
            int d = lowCode(code);
            if (i == 0)
                code = PT_START;
            else if (i == n - 1 || d == PT_START || d == 6)
                code = PT_LINE;
        }
        return code;
    };
    int32_t runStart = -2;  // the point before the open arc run; -2 while none is open
    auto closeRun = [&](int32_t e) {
        int32_t mid = std::max(runStart + (e - runStart) / 2, 0);
        add(ContourPoint{PT_ARC, src[mid].x, src[mid].y});
        int32_t code = codeOf(e);
        int d = lowCode(code);
        add(ContourPoint{d == PT_LINE || d == PT_BREAK ? code : PT_BREAK, src[e].x, src[e].y});
        runStart = -2;
    };
    for (int32_t i = 0; i < n; ++i) {
        int d = lowCode(src[i].code);
        if (d == 14) {
            if (runStart == -2) runStart = i - 1;
        } else if (runStart != -2) {
            closeRun(i);
        } else if (d != 15) {
            add(ContourPoint{codeOf(i), src[i].x, src[i].y});
        }
    }
    if (runStart != -2 && n > 0) closeRun(n - 1);
    if (failed) {
        contour_destroy(out);
        return nullptr;
    }
    if (flags & DROP_MARKERS_CONSUME) contour_destroy(contour);
    return out;
}
