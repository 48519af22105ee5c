/*
 * Holds the single static record the output code shares: starting it sets working defaults,
 * cleanup frees what hangs from it, and the stop question only raises a flag in it.
 */
#include "output/plot_state.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "core/program_settings.h"
#include "output/band_fill.h"
#include "output/output_services.h"
#include "output/path_cache.h"
#include "output/plot_legend.h"
#include "output/segment_pages.h"

namespace {

PlotModule gModule{};

}  // namespace

PlotModule& plot_module() {
    return gModule;
}

PlotState* plot_state() {
    return gModule.started ? &gModule.plotState : nullptr;
}

int16_t plot_initModule() {
    if (gModule.started) return 1;
    // Reports collected before the start must outlive the reset below, so they are moved out and
    // back.
    UserReports report = std::move(gModule.report);
    gModule = PlotModule{};
    gModule.report = std::move(report);
    gModule.started = true;
    PlotState& s = gModule.plotState;
    s.scale = 1.0;
    s.fillDistance = 0.25;
    s.arcMinAngle = 0.1;
    return 1;
}

int16_t plot_askStopJob(Document*) {
    PlotModule& m = gModule;
    if (!m.jobRunning && !m.sendActive) return 1;
    // Without a question service the result is 0, as if the user had chosen to go on.
    auto ask = output_services().askTwoButtons;
    // "Weitermachen" first: the question's default keeps the output going.
    if (!ask || ask(RES_STR_PLOT_STOP, RES_STR_PLOT_GO_ON, RES_STR_PLOT_INTERRUPT) == 0) return 0;
    m.abortRequested = 1;
    return 1;
}

int plot_cleanupModule() {
    if (gModule.started) {
        band_end(nullptr);
        legend_resetModule();
        plot_closePathCache();
        plot_freeSegmentPages(nullptr);
        // Unbinding and freeing come before the final reset, which would overwrite the raw
        // pointers and leak their memory.
        cfg_unbindRange(&gModule, sizeof gModule);
        std::free(gModule.plotState.segmentRects);
        std::free(gModule.segmentEnable);
    }
    gModule = PlotModule{};
    return 1;
}
