#include "core/spline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/core_services.h"
#include "core/services_record.h"

namespace {

SplineModule g_module{};

double* SplineWork::*const kArrays[] = {
    &SplineWork::knotX, &SplineWork::knotY,   &SplineWork::chord, &SplineWork::bx,
    &SplineWork::cx,    &SplineWork::dx,      &SplineWork::by,    &SplineWork::cy,
    &SplineWork::dy,    &SplineWork::diagInv, &SplineWork::ratio, &SplineWork::rhs,
};

double chordAt(const SplineWork& w, int32_t k) {
    const double* x = w.knotX;
    const double* y = w.knotY;
    return std::sqrt((y[k + 1] - y[k]) * (y[k + 1] - y[k]) + (x[k + 1] - x[k]) * (x[k + 1] - x[k]));
}

// Forward elimination of one axis: the right-hand side for the rows first + 1 .. last - 1. With
// `rows` the diagonal and ratio rows are computed too (they depend on the chords only).
void eliminate(SplineWork& w, const double* v, int32_t first, int32_t last, bool rows) {
    const double* h = w.chord;
    double* diagInv = w.diagInv;
    double* ratio = w.ratio;
    double* rhs = w.rhs;
    int32_t k = first + 1;
    if (k >= last) return;
    if (rows) {
        diagInv[k] = 0.5 / (h[k] + h[k - 1]);
        ratio[k] = diagInv[k] * h[k];
    }
    rhs[k] = 3 * diagInv[k] * ((v[k + 1] - v[k]) / h[k] - (v[k] - v[k - 1]) / h[k - 1]);
    for (k = first + 2; k < last; ++k) {
        if (rows) {
            diagInv[k] = 0.5 / (h[k - 1] + h[k] - h[k - 1] * ratio[k - 1]);
            ratio[k] = h[k] * diagInv[k];
        }
        rhs[k] = (3 * ((v[k + 1] - v[k]) / h[k] - (v[k] - v[k - 1]) / h[k - 1]) -
                  h[k - 1] * rhs[k - 1]) *
                 diagInv[k];
    }
}

// Back substitution and the per-segment coefficients of one axis.
void coefficients(const SplineWork& w, const double* v, double* b, double* c, double* d,
                  int32_t first, int32_t last) {
    const double* h = w.chord;
    c[last] = 0;
    for (int32_t k = last - 1; k >= first + 1; --k)
        c[k] = w.rhs[k] - c[k + 1] * w.ratio[k];
    for (int32_t k = first; k < last; ++k) {
        b[k] = (v[k + 1] - v[k]) / h[k] - h[k] * (2 * c[k] + c[k + 1]) / 3;
        d[k] = (c[k + 1] - c[k]) / (3 * h[k]);
    }
}

}  // namespace

SplineModule& spline_module() {
    return g_module;
}

int16_t spline_allocWork(int32_t entries) {
    if (g_module.refCount > 0) {
        ++g_module.refCount;
        return spline_workReady();
    }
    g_module = SplineModule{};
    g_module.refCount = 1;
    if (entries <= 0) return 0;
    SplineWork& w = g_module.splineWork;
    for (auto member : kArrays) {
        w.*member = static_cast<double*>(std::calloc(size_t(entries), sizeof(double)));
        if (!(w.*member)) return 0;
    }
    w.entries = entries;
    return 1;
}

void spline_freeWork() {
    if (g_module.refCount <= 0 || --g_module.refCount > 0) return;
    for (auto member : kArrays)
        std::free(g_module.splineWork.*member);
    g_module = SplineModule{};
}

int16_t spline_workReady() {
    if (g_module.refCount <= 0 || g_module.splineWork.entries <= 0) return 0;
    for (auto member : kArrays)
        if (!(g_module.splineWork.*member)) return 0;
    return 1;
}

int32_t spline_solve(int32_t first, int32_t last, int16_t closed) {
    if (!spline_workReady()) return first;
    SplineWork& w = g_module.splineWork;
    const int32_t entries = w.entries;
    first = std::max(first, 0);
    last = std::min(last, entries - 1);
    if (last <= first) return first;
    double* x = w.knotX;
    double* y = w.knotY;
    double* h = w.chord;

    // Chords; a knot that repeats its predecessor goes, so that no chord is zero. This comes
    // before the closed-run wrap: the run keeps its first index and the wrap copies no repeat.
    for (int32_t k = first; k < last;) {
        h[k] = chordAt(w, k);
        if (h[k] != 0) {
            ++k;
            continue;
        }
        std::copy(x + k + 2, x + last + 1, x + k + 1);
        std::copy(y + k + 2, y + last + 1, y + k + 1);
        --last;
    }
    const int32_t end = last;

    // A closed run continues over its closure: two knots are copied around each end. A run that
    // does not come back to its first knot can meet a copy equal to its neighbour there; it is
    // solved as an open one.
    if (closed && last - first >= 2 && first >= 2 && last + 2 < entries) {
        x[first - 1] = x[last - 1];
        y[first - 1] = y[last - 1];
        x[first - 2] = x[last - 2];
        y[first - 2] = y[last - 2];
        x[last + 1] = x[first + 1];
        y[last + 1] = y[first + 1];
        x[last + 2] = x[first + 2];
        y[last + 2] = y[first + 2];
        for (int32_t k : {first - 2, first - 1, last, last + 1})
            h[k] = chordAt(w, k);
        if (h[first - 1] != 0 && h[last] != 0) {
            first -= 2;
            last += 2;
        }
    }

    // The first two rows start from zero.
    for (int32_t k = first; k <= first + 1 && k < entries; ++k) {
        w.bx[k] = w.cx[k] = w.dx[k] = 0;
        w.by[k] = w.cy[k] = w.dy[k] = 0;
        w.ratio[k] = w.rhs[k] = 0;
    }

    // One elimination per axis; the rows depend on the chords only and are shared.
    eliminate(w, x, first, last, true);
    coefficients(w, x, w.bx, w.cx, w.dx, first, last);
    eliminate(w, y, first, last, false);
    coefficients(w, y, w.by, w.cy, w.dy, first, last);

    // The wrapped knots are not the caller's.
    return end;
}

double spline_outputScale() {
    if (auto scale = core_services().outputScale) return scale();
    core_traceMissingService("outputScale");
    return 1.0;
}

double spline_plotStep() {
    if (auto step = core_services().plotStep) return step();
    core_traceMissingService("plotStep");
    return 1.0;
}

double spline_stepLength(int32_t k, int32_t first, double* radius) {
    SplineModule& m = g_module;
    const SplineWork& w = m.splineWork;
    double s = spline_outputScale();
    double p = spline_plotStep();
    // the curvature where segment k ends
    double g = w.bx[k + 1] * w.cy[k + 1] - w.by[k + 1] * w.cx[k + 1];
    double h = std::pow(w.by[k + 1] * w.by[k + 1] + w.bx[k + 1] * w.bx[k + 1], 1.5) * s;
    double step;
    double r = std::numeric_limits<double>::max();
    if (k == first) {
        step = g == 0 ? w.chord[k] / 4 : std::sqrt(std::abs(h / g)) * p;
        m.lastStep = step;
    } else {
        if (g != 0) r = std::abs(0.5 * h / g);
        double candidate = g == 0 ? w.chord[k] / 4 : std::sqrt(r) * p;
        step = std::min(candidate, m.lastStep);
        m.lastStep = candidate;
    }
    if (radius) *radius = r;
    step *= m.curveStepFactor;
    return step < 0.1 ? 0.1 : step;
}
