/*
 * Draws runs of spline knots for a device as arcs, lines or a curve in device units. The three
 * curve slots share one path: runFits checks the run, spline_solve fills the coefficients in the
 * shared spline work area, and the pieces go out through the document's line slot or the output
 * writers. The coefficients belong to the knots as they stood when solved, so a slot that changes
 * knots has to do so before solving. The small job functions read or set the plot state on behalf
 * of the spline code.
 */
#include "output/spline_output.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/spline.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

// Without the plot module no job runs: the curve steps are those of no job.
double spline_jobOutputScale() {
    const PlotState* s = plot_state();
    return s ? s->scale : 1.0;
}

double spline_jobPlotStep() {
    // plotStep is read only once the module has started; until then 1.0 leaves the minimum length
    // in spline_emitAsArcs to the scale alone.
    const PlotModule& m = plot_module();
    return m.started ? m.plotStep : 1.0;
}

void spline_jobSetCurveRun(int16_t active, int16_t lastStep) {
    PlotState* s = plot_state();
    if (!s) return;
    s->curveRunActive = active;
    s->curveRunLastStep = lastStep;
}

void spline_jobHook(Document* doc, int32_t phase) {
    if (output_writers().jobHook) output_writers().jobHook(doc, phase);
}

namespace {

// The bound on last is strict because the emitters read the knot at index last itself. A run of a
// single knot, first equal to last, passes.
bool runFits(const Document* doc, int32_t first, int32_t last) {
    return doc && doc->drawSlots.lineTo && spline_workReady() && first >= 0 && last >= first &&
           last < spline_module().splineWork.entries;
}

void lineToKnot(Document* doc, int32_t k) {
    const SplineWork& w = spline_module().splineWork;
    ContourPoint p{PT_LINE, w.knotX[k], w.knotY[k]};
    doc->drawSlots.lineTo(doc, &p);
}

}  // namespace

// The polynomial of a segment runs over t from 0 to its chord length. It is sampled at the
// quarters, and the five points give two arcs, 0-1-2 and 2-3-4, which share point 2 and so join
// without a gap.
void spline_emitAsArcs(Document* doc, int32_t first, int32_t last, int32_t closed, int32_t) {
    if (!runFits(doc, first, last)) return;
    SplineModule& m = spline_module();
    const SplineWork& w = m.splineWork;
    // w is a reference, so it sees the coefficients solved here. The loop ends at the returned
    // index, not at last.
    const int32_t end = spline_solve(first, last, closed ? 1 : 0);
    // With scale 2 and step 0.025 the minimum is 0.05, and a segment with a chord of 0.04 becomes
    // one line.
    const double minimum = spline_jobOutputScale() * spline_jobPlotStep();
    const bool output = doc->mode == DOC_MODE_OUTPUT_COPY;
    if (output) {
        spline_jobHook(doc, CMDL_HOOK_CURVE_BEGIN);
        spline_jobSetCurveRun(1, 0);
    }
    for (int32_t k = first; k < end; ++k) {
        const double length = w.chord[k];
        if (length < minimum) {
            lineToKnot(doc, k + 1);
            continue;
        }
        ContourPoint p[5];
        // Both end points are the knots themselves, not evaluated values, so neighbouring segments
        // meet exactly.
        p[0] = ContourPoint{PT_LINE, w.knotX[k], w.knotY[k]};
        for (int32_t j = 1; j < 4; ++j) {
            // For a chord of 8 the inner points lie at t = 2, 4 and 6.
            double t = j * length / 4;
            p[j] = ContourPoint{PT_LINE, w.knotX[k] + t * (w.bx[k] + t * (w.cx[k] + t * w.dx[k])),
                                w.knotY[k] + t * (w.by[k] + t * (w.cy[k] + t * w.dy[k]))};
        }
        p[4] = ContourPoint{PT_LINE, w.knotX[k + 1], w.knotY[k + 1]};
        ++m.splineSegmentCount;
        for (int32_t a = 0; a < 2; ++a) {
            const ContourPoint* q = p + 2 * a;
            // Raised before the closing arc is written, so that a writer can already see it during
            // that call.
            if (output && a == 1 && k + 1 == end) spline_jobSetCurveRun(1, 1);
            Arc arc;
            if (geo_arcFromThreePoints(q[0], q[1], q[2], &arc) < 0) {
                doc->drawSlots.lineTo(doc, &q[2]);  // no circle through them: a line to the end
            } else if (output_writers().arcTo) {
                output_writers().arcTo(doc, &arc);
            } else {
                // without an arc writer the arc's points are joined by lines
                doc->drawSlots.lineTo(doc, &q[1]);
                doc->drawSlots.lineTo(doc, &q[2]);
            }
        }
    }
    if (output) {
        // The flags are still set while the end hook runs; they are cleared after it.
        spline_jobHook(doc, CMDL_HOOK_CURVE_END);
        spline_jobSetCurveRun(0, 0);
    }
}

// The knots are overwritten, so the work area holds device units afterwards, and a second call on
// the same knots would convert them twice. Every way out that draws lines lies before the
// conversion, because the line slot takes the unconverted knots.
void spline_emitDeviceUnits(Document* doc, int32_t first, int32_t last, int32_t closed, int32_t) {
    if (!runFits(doc, first, last)) return;
    if (last - first < 2) {
        lineToKnot(doc, last);
        return;
    }
    const DeviceRecord* device = dev_module().deviceRecord;
    const double resolution = device ? device->resolution : 0;
    const PlotModule& m = plot_module();
    // Written as a negation so that a NaN resolution is turned away along with zero and negative
    // ones, before anything divides by it.
    if (!output_writers().curveNative || !(resolution > 0)) {
        // nothing can take the run in device units: its knots as line points
        for (int32_t k = first + 1; k <= last; ++k)
            lineToKnot(doc, k);
        return;
    }
    double* x = spline_module().splineWork.knotX;
    double* y = spline_module().splineWork.knotY;
    const PlotState& s = m.plotState;
    const bool documentCoords = (s.flags & PLOT_F_DOCUMENT_COORDS) != 0;
    // Knots are divided by this. At resolution 40 and output scale 2, document coordinates give 2
    // / 40 = 0.05, so x = 10 becomes 200; otherwise 1 / 40 = 0.025 makes it 400.
    const double scale = documentCoords ? s.scale / resolution : 1 / resolution;
    const double xOffset = (m.copyOffsetAlong - m.segRect.left + m.segOffsetAlong) * resolution;
    const double yOffset = (m.copyOffsetAcross - m.segRect.bottom + m.segOffsetAcross) * resolution;
    const bool optRotate = m.optRotate != 0;
    // Swapping the axes is itself a reflection. Combined with a mirror it becomes a true quarter
    // turn, so rotation alone needs the mirror on and rotation with mirroring needs it off.
    const bool mirror = optRotate ? !m.optMirror : m.optMirror != 0;
    // Already in device units: a length of 100 at scale 0.05 gives 2000, and a knot at 200 is
    // mirrored to 1800.
    const double mirrorWidth = (documentCoords ? s.naturalLength : s.jobLength) / scale;
    for (int32_t k = first; k <= last; ++k) {
        double xd = x[k] / scale;
        if (mirror) xd = mirrorWidth - xd;
        double yd = y[k] / scale;
        // Only the knot's coordinates change places; the offsets stay with the device axes.
        if (optRotate) {
            x[k] = xOffset + yd;
            y[k] = xd + yOffset;
        } else {
            x[k] = xOffset + xd;
            y[k] = yd + yOffset;
        }
    }
    // Solved after the conversion, so that coefficients and chords are in device units too.
    const int32_t end = spline_solve(first, last, closed ? 1 : 0);
    output_writers().curveNative(doc, first, end, closed ? 1 : 0);
}

namespace {

// A pair of steps whose middle lies this close to its chord is drawn straight (mm).
constexpr double kStraightPair = 0.001;

ContourPoint pointAt(const SplineWork& w, int32_t k, double t) {
    return ContourPoint{PT_LINE, w.knotX[k] + t * (w.bx[k] + t * (w.cx[k] + t * w.dx[k])),
                        w.knotY[k] + t * (w.by[k] + t * (w.cy[k] + t * w.dy[k]))};
}

// The cross product divided by the chord length is the height over the chord: for (0,0), (10,0)
// and a middle of (5, 0.0005) it is 0.0005. If both ends coincide there is no chord, and the
// distance to that point counts.
double distanceFromChord(const ContourPoint& a, const ContourPoint& m, const ContourPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0) return std::hypot(m.x - a.x, m.y - a.y);
    return std::abs((m.x - a.x) * dy - (m.y - a.y) * dx) / length;
}

}  // namespace

void spline_emitByCurvature(Document* doc, int32_t first, int32_t last, int32_t closed, int32_t) {
    if (!runFits(doc, first, last)) return;
    SplineModule& m = spline_module();
    const SplineWork& w = m.splineWork;
    m.splineRunFirst = first;
    m.splineRunLast = last;
    if (last - first < 2) {
        lineToKnot(doc, last);
        return;
    }
    const int32_t end = spline_solve(first, last, closed ? 1 : 0);
    auto arcTo = output_writers().arcTo;
    for (int32_t k = first; k < end; ++k) {
        const double length = w.chord[k];
        // The added 1 keeps each step shorter than the wanted length, and n is then made even so
        // that steps pair up. A length of 10 with step 2.5 gives 5, raised to 6.
        int32_t n = int32_t(std::max(2.0, std::trunc(length / spline_stepLength(k, first)) + 1));
        n += n % 2;
        const double h = length / n;
        ContourPoint from = pointAt(w, k, 0);
        for (int32_t j = 0; j < n; j += 2) {
            const ContourPoint middle = pointAt(w, k, (j + 1) * h);
            // The last pair ends on the knot itself, so rounding in t cannot open a gap to the
            // next segment.
            const ContourPoint to = j + 2 == n
                                        ? ContourPoint{PT_LINE, w.knotX[k + 1], w.knotY[k + 1]}
                                        : pointAt(w, k, (j + 2) * h);
            Arc arc;
            if (arcTo && distanceFromChord(from, middle, to) >= kStraightPair &&
                geo_arcFromThreePoints(from, middle, to, &arc) == 0) {
                arcTo(doc, &arc);
            } else {
                doc->drawSlots.lineTo(doc, &middle);
                doc->drawSlots.lineTo(doc, &to);
            }
            from = to;
        }
        ++m.splineSegmentCount;
    }
}
