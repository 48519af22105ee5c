/*
 * Draws one run of the spline work arrays as straight steps. After checking the run against the
 * entries in use, it stores the run's ends in the spline module, has the run solved, and evaluates
 * each segment as a cubic in the distance from its first knot, sending the points to the
 * document's lineTo slot. The work arrays and the run's ends are shared module state, so a run
 * must be drawn before the next is loaded.
 */
#include "document/spline_draw.h"

#include <algorithm>
#include <cmath>

#include "core/services_record.h"
#include "core/spline.h"
#include "document/doc_services.h"
#include "document/document.h"

namespace {

void setCurveRun(int16_t active, int16_t lastStep) {
    if (auto set = doc_jobServices().setCurveRun) return set(active, lastStep);
    core_traceMissingService("setCurveRun");
}

void jobHook(Document* doc, int32_t phase) {
    if (auto hook = doc_jobServices().jobHook) return hook(doc, phase);
    core_traceMissingService("jobHook");
}

}  // namespace

void spline_emitToDevice(Document* doc, int32_t first, int32_t last, int32_t closed, int32_t) {
    if (!doc || !doc->drawSlots.lineTo || !spline_workReady()) return;
    SplineModule& m = spline_module();
    const SplineWork& w = m.splineWork;
    if (first < 0 || last < first || last >= w.entries) return;
    auto lineTo = doc->drawSlots.lineTo;
    auto emit = [&](double x, double y) {
        ContourPoint p{PT_LINE, x, y};
        lineTo(doc, &p);
    };
    m.splineRunFirst = first;
    m.splineRunLast = last;
    if (last - first < 2) {
        // The first knot is not sent here or below, so the line goes on from wherever the
        // document's drawing stands. Returning here also skips the job hook and the curve-run
        // flags.
        emit(w.knotX[last], w.knotY[last]);
        return;
    }
    const int32_t end = spline_solve(first, last, closed ? 1 : 0);

    const bool output = (doc->mode & DOC_MODE_OUTPUT_COPY) != 0;
    if (output) {
        m.splineOutputStep = spline_outputScale() * spline_plotStep();
        setCurveRun(1, 0);
        jobHook(doc, 6);
    }
    for (int32_t k = first; k < end; ++k) {
        const double length = w.chord[k];
        double step;
        if (output) {
            // At least two steps: a length of 10 with a step length of 3 gives n = 4 and steps of
            // 2.5.
            double n = std::max(2.0, std::trunc(length / spline_stepLength(k, first)) + 1);
            step = length / n;
        } else {
            step = length / 3;
            if (step * doc->pixelsPerMmX < 1.0) step = length;  // a third is below a pixel
        }
        for (int32_t j = 1;; ++j) {
            double t = j * step;
            // The segment's end is left to the exact knot sent below, so thirds give two inner
            // points. A zero length stops at once, as 0 < 0 fails.
            if (!(t < 0.96 * length)) break;
            emit(w.knotX[k] + t * (w.bx[k] + t * (w.cx[k] + t * w.dx[k])),
                 w.knotY[k] + t * (w.by[k] + t * (w.cy[k] + t * w.dy[k])));
            if (output) ++doc->outputPointCount;
        }
        ++m.splineSegmentCount;
        if (output && k + 1 == end) setCurveRun(1, 1);
        emit(w.knotX[k + 1], w.knotY[k + 1]);
    }
    if (output) {
        jobHook(doc, 7);
        setCurveRun(0, 0);
    }
}

void spline_emitToDeviceFwd(Document* doc, int32_t first, int32_t last, int32_t closed,
                            int32_t endsLoop) {
    spline_emitToDevice(doc, first, last, closed, endsLoop);
}
