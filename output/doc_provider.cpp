/*
 * Hands the document model a table of callbacks into the running job, so that its drawing code can
 * ask about the job without calling the output library by name. Functions with a fitting signature
 * go in directly; small lambdas adapt module state to plain return values.
 */
#include "output/doc_provider.h"

#include "document/doc_job_services.h"
#include "output/job_runner.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "output/segment_pages.h"
#include "output/spline_output.h"

void plot_installDocServices() {
    // Zeroed first, so a service that is not set below is null.
    DocJobServices job{};
    job.setCurveRun = spline_jobSetCurveRun;
    job.jobHook = spline_jobHook;
    job.nextOutputObject = plot_nextObject;
    job.printState = prn_printState;
    job.markPrintedObject = prn_markPrintedObject;
    job.plotAbortFlag = []() -> const int16_t* {
        PlotModule& plot = plot_module();
        // The address, not the value: the caller can see an abort that is raised later, during
        // drawing.
        return &plot.abortRequested;
    };
    job.plotDrawsLegend = [] {
        PlotState* state = plot_state();
        return state && (state->flags & PLOT_F_LEGEND) ? 1 : 0;
    };
    job.plotSegmentsElements = [] {
        PlotState* state = plot_state();
        return state && state->segmentBetweenElements ? 1 : 0;
    };
    job.skipObjectInSegment = plot_skipObjectInSegment;
    job.recordObjectExtent = plot_recordObjectExtent;
    job.plotProgressStep = plot_progressStep;
    job.plotGroupMember = plot_plotGroupMember;
    job.plugObjectJobBox = plot_plugObjectBox;
    job.deviceName = prn_deviceName;
    job.plotLeavesOutSignFrame = [] {
        PlotModule& plot = plot_module();
        return plot.plotPartOnly ? 1 : 0;
    };
    job.printBitmap = [](BitmapHandle* image, const double placement[4]) -> int {
        // placement follows Box's member order: top, left, bottom, right.
        return prn_drawBitmap(image, Box{placement[0], placement[1], placement[2], placement[3]});
    };
    doc_installJobServices(&job);
}
