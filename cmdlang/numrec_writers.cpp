/*
 * Writes plots as numbered text records, each ended by a carriage return, with x before y although
 * points arrive y first. Ordinary moves and draws send absolute positions; between the curve hooks
 * the draw writer is swapped for one that sends relative steps. Both keep the shared device
 * position up to date, since the steps are measured from it. The speed and waits are asked for at
 * the job start and sent by numrec_begin.
 */
#include "cmdlang/numrec_writers.h"

#include <cmath>
#include <new>

#include "cmdlang/device_text.h"
#include "core/program_settings.h"
#include "core/services_record.h"
#include "core/spline.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

namespace {

NumrecModule gModule;

// An absolute position record; the device position becomes its integers.
void sendPosition(const double p[2]) {
    const int32_t x = cmdl_whole(p[1] * cmdl_resolution()),
                  y = cmdl_whole(p[0] * cmdl_resolution());
    cmdl_sendCommand("1 %ld %ld\r", long(x), long(y));
    // Storing the whole numbers sent, not the exact point, makes a following relative step start
    // where the device was told to go.
    output_writerState().devicePos[0] = y;
    output_writerState().devicePos[1] = x;
}

NumrecParams current() {
    if (gModule.params) return *gModule.params;
    const int32_t* rint = dev_module().plotterSettings.rint;
    // The order follows the members, not the settings: the two waits come first and the speed,
    // rint[0], last.
    return NumrecParams{rint[1], rint[2], rint[0]};
}

// Asks for the parameters (dialog 191); on OK they go into RINT1 to RINT3, which are saved.
int16_t askParameters() {
    NumrecParams* p = gModule.params.get();
    if (!p) return 0;
    int32_t* rint = dev_module().plotterSettings.rint;
    *p = NumrecParams{rint[1], rint[2], rint[0]};
    auto ask = output_services().askMillingParameters;
    if (!ask) {
        core_traceMissingService("askMillingParameters");
        return 0;
    }
    MillingParameters values{};
    values.rint[0] = p->speed;
    values.rint[1] = p->waitBeforeUp;
    values.rint[2] = p->waitAfterDown;
    // Cancelling returns 0 before the settings are touched, so the stored values survive.
    if (ask(NUMREC_DLG_PARAMETERS, &values) != 1) return 0;
    *p = NumrecParams{values.rint[1], values.rint[2], values.rint[0]};
    rint[0] = p->speed;
    rint[1] = p->waitBeforeUp;
    rint[2] = p->waitAfterDown;
    cfg_saveSettings();
    return 1;
}

void beginCurveRun() {
    output_writers().drawTo = numrec_drawStep;
    const SplineModule& m = spline_module();
    const PlotState* s = plot_state();
    // Without usable spline data the largest radius is announced.
    const double radius =
        spline_workReady()
            ? numrec_smallestRadius(m.splineRunFirst, m.splineRunLast, s ? s->scale : 1.0)
            : NUMREC_RADIUS_MAX;
    cmdl_sendCommand("3 %ld 0\r", long(cmdl_whole(radius * cmdl_resolution())));
}

void endCurveRun() {
    // devicePos is already in device units, so sendPosition, which would multiply by the
    // resolution again, is not used.
    const double* pos = output_writerState().devicePos;
    cmdl_sendCommand("1 %ld %ld\r", long(cmdl_whole(pos[1])), long(cmdl_whole(pos[0])));
    output_writers().drawTo = numrec_drawTo;
}

}  // namespace

NumrecModule& numrec_module() {
    return gModule;
}

void numrec_resetModule() {
    // The plot state's pointer to the parameters is dropped before they are freed.
    if (PlotState* s = plot_state(); s && s->dialectData == gModule.params.get())
        s->dialectData = nullptr;
    gModule = NumrecModule{};
}

int16_t numrec_begin(Document*) {
    const NumrecParams p = current();
    cmdl_sendCommand("9 %ld 0\r", long(p.speed));
    // The waits are divided as integers, so 255 is sent as 25 and values below 10 as 0.
    cmdl_sendCommand("11 %ld %ld\r", long(p.waitAfterDown / 10), long(p.waitBeforeUp / 10));
    return 1;
}

void numrec_moveTo(Document*, const double point[2]) {
    cmdl_tool(1);
    sendPosition(point);
}

void numrec_drawTo(Document*, const double point[2]) {
    cmdl_tool(0);
    sendPosition(point);
}

void numrec_drawStep(Document*, const double point[2]) {
    double d[2];
    // If there is no step to make, neither the tool nor the device position changes.
    if (!plot_toDeviceDelta(point, d)) return;
    cmdl_tool(0);
    cmdl_sendCommand("2 %ld %ld\r", long(cmdl_whole(d[1])), long(cmdl_whole(d[0])));
    plot_advanceDevicePos(d);
}

int16_t numrec_jobHook(Document*, int32_t phase) {
    switch (phase) {
        case CMDL_HOOK_WINDOW_OPEN:
            // The new block holds zeros until the job start fills it from the settings, so that
            // hook has to run before numrec_begin.
            if (!gModule.params) gModule.params.reset(new (std::nothrow) NumrecParams{});
            if (!gModule.params) return 0;
            if (PlotState* s = plot_state()) s->dialectData = gModule.params.get();
            return 1;
        case CMDL_HOOK_WINDOW_CLOSE:
            numrec_resetModule();
            return 1;
        case CMDL_HOOK_JOB_START:
            return askParameters();
        case CMDL_HOOK_CURVE_BEGIN:
            beginCurveRun();
            return 1;
        case CMDL_HOOK_CURVE_END:
            endCurveRun();
            return 1;
        default:
            return 1;
    }
}

double numrec_smallestRadius(int32_t first, int32_t last, double scale) {
    const SplineModule& m = spline_module();
    double a = NUMREC_RADIUS_MAX;
    if (first < 0 || last > m.splineWork.entries) return a;
    const SplineWork& w = m.splineWork;
    for (int32_t i = first + 1; i < last; ++i) {
        // The radius of curvature from the spline coefficients: b is the first derivative and 2c
        // the second, which gives the factor 0.5. With b = (2, 0), c = (0, 1) and scale 1, n is 8,
        // d is 2 and the radius is 2. Where d is 0 the curve is straight there and sets no limit.
        const double n = std::pow(w.bx[i] * w.bx[i] + w.by[i] * w.by[i], 1.5) * scale;
        const double d = w.bx[i] * w.cy[i] - w.by[i] * w.cx[i];
        if (d != 0) a = std::fmin(a, std::fabs(0.5 * n / d));
    }
    return a;
}
