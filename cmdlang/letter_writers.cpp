/*
 * Turns moves, draws and curves given in millimetres into the machine's byte commands, with
 * absolute positions for straight work and relative steps along curves. The writers share the
 * device position in output_writerState, held in machine units: it is where the next plunge or
 * step starts, so it has to follow what was sent. ltr_begin runs first because it sets the
 * resolution that links millimetres to that position. ltr_curveTo places and solves the knots,
 * then ltr_curveNative steps them. The dialog functions reuse ltr_begin and ltr_end around
 * relative Z moves tracked in currentZ.
 */
#include "cmdlang/letter_writers.h"

#include <algorithm>
#include <cmath>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "core/program_settings.h"
#include "core/services_record.h"
#include "core/spline.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "platform/bytes.h"

const double ltr_speedFactors[LTR_SPEED_FACTORS] = {1.0,  0.92, 0.86, 0.8, 0.74,
                                                    0.68, 0.62, 0.56, 0.5};

namespace {

LtrModule gModule;

// A curve step that reaches this share of its interval goes straight to the end. Of 30 steps,
// number 28 at 0.933 is kept and number 29 at 0.967 becomes the last, so no sliver is left.
constexpr double LAST_STEP_SHARE = 0.96;
// Radii (mm) above which a curve keeps speed factor index 0, 1, ... 7; tighter ones get 8.
constexpr double SPEED_RADII[LTR_SPEED_FACTORS - 1] = {100, 60, 45, 30, 22, 18, 14, 10};
// The dialog's port: first and normal time-out in tenths of a second.
constexpr int32_t DIALOG_FIRST_TIMEOUT = 20, DIALOG_TIMEOUT = 450;

const int32_t* rint() {
    return dev_module().plotterSettings.rint;
}

double resolution() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d ? d->resolution : 0;
}

void send(const char* text) {
    cmdl_sendText(text);
}

// Writes v as a signed 24-bit big-endian number; -2 becomes FF FF FE. Values out of range stop at
// its ends, because dropping the high byte could turn a far position into one on the other side.
void put24be(uint8_t* p, int64_t v) {
    const uint32_t u = uint32_t(int32_t(std::clamp<int64_t>(v, -8388608, 8388607)));
    p[0] = uint8_t(u >> 16);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u);
}

int64_t truncated(double v) {
    return int64_t(std::clamp(std::trunc(v), -1e15, 1e15));
}

// The device position in mm (across, along).
void currentPoint(double p[2]) {
    const double r = resolution();
    p[0] = r > 0 ? output_writerState().devicePos[0] / r : 0;
    p[1] = r > 0 ? output_writerState().devicePos[1] / r : 0;
}

// The tool reaches p: the device position follows, so that a later tool change or curve step
// starts from there.
void reach(const double p[2]) {
    output_writerState().devicePos[0] = p[0] * resolution();
    output_writerState().devicePos[1] = p[1] * resolution();
}

void tool(int16_t up) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(up);
}

// A point of the job (across, along) in the device window (mm).
void toDevice(const PlotModule& m, const double p[2], double out[2]) {
    out[0] = p[0] - m.segRect.bottom + m.segOffsetAcross;
    out[1] = p[1] - m.segRect.left + m.segOffsetAlong;
}

}  // namespace

LtrModule& ltr_module() {
    return gModule;
}

void ltr_resetModule() {
    gModule = LtrModule{};
}

double ltr_zDown() {
    return (rint()[1] + rint()[2]) / 10.0;
}

double ltr_zUp() {
    return (rint()[1] - rint()[3]) / 10.0;
}

int32_t ltr_speedIndex(double radius) {
    int32_t i = 0;
    // The negated test also moves on when the radius equals a limit or is not a number. A radius
    // of 50 fails against 100 and 60, passes 45 and gets index 2.
    while (i < LTR_SPEED_FACTORS - 1 && !(radius > SPEED_RADII[i]))
        ++i;
    return i;
}

// The along coordinate goes out before the across one, though p holds across first. With rint()[4]
// at 100, the point {10, 25.5} sends 2550 and then 1000.
void ltr_sendPosition(const double p[2], double z) {
    uint8_t c[LTR_POSITION_SIZE];
    c[0] = '0';
    put24be(c + 1, truncated(rint()[4] * p[1]));
    put24be(c + 4, truncated(rint()[4] * p[0]));
    put24be(c + 7, truncated(rint()[5] * z));
    cmdl_sendBytes(c, sizeof c);
}

void ltr_sendStep(int32_t dX, int32_t dY) {
    uint8_t c[LTR_STEP_SIZE] = {};
    // Signs travel in the command byte and magnitudes in 16-bit fields, so neither may exceed
    // 65535. The step -3, 5 becomes 2C 00 03 00 05 and two zero bytes.
    c[0] = uint8_t(0x28 | (dX < 0 ? 4 : 0) | (dY < 0 ? 2 : 0));
    bytes::putU16be(c + 1, uint16_t(std::abs(dX)));
    bytes::putU16be(c + 3, uint16_t(std::abs(dY)));
    cmdl_sendBytes(c, sizeof c);
}

void ltr_moveZ(double dz) {
    int64_t a = truncated(rint()[5] * dz);
    // A distance below one unit returns before currentZ changes, so the caller's next difference
    // still contains it.
    if (a == 0) return;
    const uint8_t direction = a > 0 ? 0x20 : 0x21;
    // A move of 70000 units goes out as 32000, 32000 and 6000.
    for (int64_t left = a > 0 ? a : -a; left > 0;) {
        const int64_t chunk = std::min<int64_t>(left, LTR_ZMOVE_CHUNK);
        uint8_t c[LTR_ZMOVE_SIZE] = {};
        c[0] = direction;
        bytes::putU16be(c + 5, uint16_t(chunk));
        cmdl_sendBytes(c, sizeof c);
        left -= chunk;
    }
    gModule.currentZ += dz;
}

void ltr_sendSpeed(int32_t index) {
    const double factor = ltr_speedFactors[std::clamp(index, 0, LTR_SPEED_FACTORS - 1)];
    // The factor 1.27 maps 100 percent to 127. Speed 50 at index 2 gives 50 * 0.86 * 1.27 = 54.6,
    // sent as 54.
    const uint8_t c[2] = {0x60, uint8_t(int32_t(std::trunc(rint()[0] * factor * 1.27)))};
    cmdl_sendBytes(c, sizeof c);
}

int16_t ltr_jobHook(Document* doc, int32_t phase) {
    if (phase != CMDL_HOOK_JOB_START) return 1;
    auto ask = output_services().askLetterMilling;
    if (!ask) {
        core_traceMissingService("askLetterMilling");
        return 0;
    }
    return int16_t(ask(doc));
}

int16_t ltr_begin(Document*) {
    if (DeviceRecord* d = dev_module().deviceRecord) d->resolution = rint()[4];
    const PlotModule& m = plot_module();
    const bool originOnly = m.moveToOriginOnly;
    send("U");
    if (!originOnly) {
        static constexpr uint8_t start[6] = {0x68, 0x00, 0x68, 0x3C, 0x68, 0x08};
        cmdl_sendBytes(start, sizeof start);
    }
    send("b*");
    ltr_sendSpeed(0);
    dev_sendJobInitFile();
    gModule.firstUp = 1;
    plot_module().lastOutPoint[0] = plot_module().lastOutPoint[1] = 0;
    output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
    return 1;
}

int16_t ltr_end(Document* doc) {
    const PlotModule& m = plot_module();
    // Origin-only mode ends with just the T command; ltr_dialogClose sets it so that its Z moves
    // are not followed by a return move.
    if (!m.moveToOriginOnly) {
        cmdl_returnMove(doc);
        static constexpr uint8_t end[6] = {0x67, 0x0C, 0x67, 0x08, 0x67, 0x00};
        cmdl_sendBytes(end, sizeof end);
    }
    send("T");
    return 1;
}

void ltr_toolUpDown(int16_t up) {
    double p[2];
    currentPoint(p);
    if (!up) {
        send("f0");
        // A position command carries all three axes, so repeating the current point makes this a
        // pure Z move.
        ltr_sendPosition(p, ltr_zDown());
        send("f2");
        output_writerState().penIsDown = 1;
        return;
    }
    output_writerState().penIsDown = 0;
    // The first tool-up after ltr_begin sends nothing, but penIsDown is already cleared, so the
    // next draw still lowers the tool.
    if (gModule.firstUp) {
        gModule.firstUp = 0;
        return;
    }
    send("f1");
    ltr_sendPosition(p, ltr_zUp());
}

void ltr_moveTo(Document*, const double p[2]) {
    const PlotModule& m = plot_module();
    const bool originOnly = m.moveToOriginOnly;
    ltr_sendSpeed(0);
    // The lift happens at the old device position, so reach may only follow at the end.
    if (originOnly)
        send("U");
    else
        tool(1);
    send("f1");
    ltr_sendPosition(p, ltr_zUp());
    reach(p);
    if (originOnly) send("T");
}

void ltr_drawTo(Document*, const double p[2]) {
    if (!output_writerState().penIsDown) tool(0);
    ltr_sendPosition(p, ltr_zDown());
    reach(p);
}

void ltr_curveTo(Document* doc, int32_t first, int32_t last, int32_t closed, int32_t) {
    PlotModule& m = plot_module();
    SplineModule& sm = spline_module();
    if (!spline_workReady() || first < 0 || last <= first || last >= sm.splineWork.entries) return;
    SplineWork& w = sm.splineWork;
    const bool rotate = m.optRotate != 0;
    // A quarter turn is an exchange of the axes plus a mirroring, so mirror and rotate together
    // cancel the subtraction. With job length 100 and rotation alone, the knot x 30, y 5 becomes x
    // 5, y 70 before the copy offsets.
    const bool mirror = (m.optMirror != 0) != rotate;
    for (int32_t k = first; k <= last; ++k) {
        double x = w.knotX[k];
        const double y = w.knotY[k];
        if (mirror) x = m.plotState.jobLength - x;
        if (rotate) {
            w.knotX[k] = y + m.copyOffsetAlong;
            w.knotY[k] = x + m.copyOffsetAcross;
        } else {
            w.knotX[k] = x + m.copyOffsetAlong;
            w.knotY[k] = y + m.copyOffsetAcross;
        }
    }
    // The knots had to be in place before solving. Stepping then runs to the index the solver
    // returns, not to last.
    const int32_t end = spline_solve(first, last, closed ? 1 : 0);
    ltr_curveNative(doc, first, end, closed ? 1 : 0);
}

void ltr_curveNative(Document* doc, int32_t first, int32_t last, int16_t) {
    PlotModule& m = plot_module();
    SplineModule& sm = spline_module();
    if (first < 0 || last <= first || last >= sm.splineWork.entries) return;
    if (!plot_pumpEvents(m)) return;
    const SplineWork& w = sm.splineWork;
    const double res = resolution();
    double* pos = output_writerState().devicePos;
    for (int32_t i = first; i < last; ++i) {
        double radius = 0;
        const double step = spline_stepLength(i, first, &radius);
        ltr_sendSpeed(ltr_speedIndex(radius));
        const double length = w.chord[i];
        // At least two steps per interval, and the clamp bounds the count when the step is tiny.
        // Length 10 with step 3 gives n = 4 and points at 2.5, 5, 7.5 and 10.
        const int32_t n = std::max<int32_t>(2, int32_t(std::clamp(length / step, 0.0, 1e6)) + 1);
        const double dt = length / n;
        for (int32_t j = 1;; ++j) {
            const bool atEnd = !(j * dt < LAST_STEP_SHARE * length);
            const double t = atEnd ? length : j * dt;
            const double point[2] = {w.knotY[i] + t * (w.by[i] + t * (w.cy[i] + t * w.dy[i])),
                                     w.knotX[i] + t * (w.bx[i] + t * (w.cx[i] + t * w.dx[i]))};
            double a[2], b[2];
            const int32_t r = plot_clipLineToSegment(point, a, b);
            // The line enters the segment at a, so the tool travels there first. The position must
            // match before the tool is lowered, since the plunge and the next step start from it.
            if (r == PLOT_CLIP_BOTH || r == PLOT_CLIP_START) {
                double to[2];
                toDevice(m, a, to);
                if (output_writers().moveTo) output_writers().moveTo(doc, to);
                pos[0] = to[0] * res;
                pos[1] = to[1] * res;
            }
            if (r != PLOT_CLIP_OUTSIDE) {
                if (!output_writerState().penIsDown) tool(0);
                double to[2];
                toDevice(m, r == PLOT_CLIP_INSIDE ? point : b, to);
                // The position advances by the whole units sent, not to the target, so fractions
                // carry over instead of adding up. Targets at 2.6 and 5.2 units send 2 and then 3.
                const int64_t dX = truncated(to[1] * res - pos[1]);
                const int64_t dY = truncated(to[0] * res - pos[0]);
                if (dX != 0 || dY != 0) {
                    pos[1] += double(dX);
                    pos[0] += double(dY);
                    ltr_sendStep(int32_t(dX), int32_t(dY));
                }
            }
            // Updated for points outside the segment too, since the next clip needs the true start
            // of its line.
            m.lastOutPoint[0] = point[0];
            m.lastOutPoint[1] = point[1];
            if (atEnd) break;
        }
        ++sm.splineSegmentCount;
    }
    ltr_sendSpeed(0);
}

void ltr_dialogOpen(LtrParameters* v) {
    v->speed = rint()[0];
    v->surface = rint()[1] / 10.0;
    v->depth = rint()[2] / 10.0;
    v->travel = rint()[3] / 10.0;
    gModule.currentZ = 0;
    gModule.dialogPortOpen = 0;
    {
        PlotModule& m = plot_module();
        // ltr_dialogClose puts these back, so it has to follow each open even if the port was not
        // used.
        gModule.savedMoveToOriginOnly = m.moveToOriginOnly;
        gModule.savedInitFileOn = m.plotState.initFileOn;
        m.moveToOriginOnly = 0;
        m.plotState.initFileOn = 0;
    }
}

double ltr_dialogHeight(const LtrParameters& v, LtrHeight which) {
    switch (which) {
        case LTR_HEIGHT_DEPTH:
            return v.surface + v.depth;
        case LTR_HEIGHT_TRAVEL:
            return v.surface - v.travel;
        default:
            return v.surface;
    }
}

int16_t ltr_dialogMoveZ(Document* doc, double z) {
    if (!gModule.dialogPortOpen) {
        PortSettings* port = &dev_module().plotterSettings.port;
        port->flags &= ~PORT_F_NO_TIMEOUT_QUESTION;
        if (port_open(port, DIALOG_FIRST_TIMEOUT, DIALOG_TIMEOUT) != PORT_OK) return 0;
        gModule.dialogPortOpen = 1;
        ltr_begin(doc);
    }
    // The target is absolute but the command relative: from currentZ 3, a target of 5 moves by 2.
    ltr_moveZ(z - gModule.currentZ);
    return 1;
}

void ltr_dialogStore(const LtrParameters& v) {
    int32_t* r = dev_module().plotterSettings.rint;
    r[0] = int32_t(std::clamp(std::trunc(v.speed), 0.0, 100.0));
    const double heights[3] = {v.surface, v.depth, v.travel};
    // Millimetres become tenths and finer digits drop: 2.37 is stored as 23.
    for (int i = 0; i < 3; ++i)
        r[1 + i] = int32_t(std::clamp(std::trunc(heights[i] * 10), -2147483648.0, 2147483647.0));
}

void ltr_dialogSave(const LtrParameters& v) {
    ltr_dialogStore(v);
    if (PlotState* s = plot_state())
        for (int i = 0; i < 4; ++i)
            s->deviceInts[i] = rint()[i];
    cfg_saveSettings();
}

void ltr_dialogClose(Document* doc, int16_t started) {
    PlotModule& m = plot_module();
    if (gModule.dialogPortOpen) {
        // ltr_zUp reads the stored settings, so edited values count here only after
        // ltr_dialogStore. The move must come before the end command and the closing of the port.
        ltr_moveZ((started ? ltr_zUp() : 0) - gModule.currentZ);
        m.moveToOriginOnly = 1;
        ltr_end(doc);
        port_close(&dev_module().plotterSettings.port);
        gModule.dialogPortOpen = 0;
    }
    m.moveToOriginOnly = gModule.savedMoveToOriginOnly;
    m.plotState.initFileOn = gModule.savedInitFileOn;
}
