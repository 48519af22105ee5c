/*
 * Connects the spline module to the running job through four small functions that look up the
 * job's globals at each call, so later changes are seen.
 */
#include "cmdlang/spline_output.h"

#include "cmdlang/output_writers.h"
#include "core/spline.h"
#include "output/plot_state.h"

namespace {

double linkOutputScale() {
    return plotState ? plotState->scale : 1.0;
}

double linkPlotStep() {
    return plotStep;
}

void linkSetCurveRun(int16_t active, int16_t lastStep) {
    if (!plotState) return;
    plotState->curveRunActive = active;
    plotState->curveRunLastStep = lastStep;
}

void linkJobHook(Document* doc, int32_t phase) {
    if (outputWriters.jobHook) outputWriters.jobHook(doc, phase);
}

}  // namespace

void spline_installJobLink() {
    // Static, since its address outlives this call.
    static const SplineJobLink link = {linkOutputScale, linkPlotStep, linkSetCurveRun, linkJobHook};
    spline_setJobLink(&link);
}
