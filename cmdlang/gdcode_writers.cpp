/*
 * Scales points by the device's resolution and sends them as comma-separated G/D commands, or as
 * binary records while an object is open. Index 1 of a point becomes X and index 0 becomes Y in
 * both forms. The module state holds one pending point: gd_objectBegin arms it, gd_curveMoveTo and
 * gd_curveKnots pass points through gd_pointSink, and gd_objectEnd flushes the last one, so the
 * calls must come in that order. gd_jobHook swaps the device's start strings while the plot window
 * is open, so a plot start in between sends the user's values.
 */
#include "cmdlang/gdcode_writers.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <string>

#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/machine_tool.h"
#include "core/spline.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace {

GdModule gModule;

constexpr double MERGE_DISTANCE = 0.025;  // x RESOLUTION

DeviceRecord* device() {
    return dev_module().deviceRecord;
}

double resolution() {
    return device() ? device()->resolution : 0;
}

void absoluteXY(const double p[2], long& x, long& y) {
    // The cast cuts toward zero instead of rounding: at resolution 40, 1.99 gives 79.6 and is sent
    // as 79. Without a device the resolution is 0, so both coordinates become 0.
    x = long(p[1] * resolution());
    y = long(p[0] * resolution());
}

void sendMove(const double p[2]) {
    long x, y;
    absoluteXY(p, x, y);
    cmdl_sendCommand("G0X%ldY%ldD0,", x, y);
    output_writerState().penIsDown = 0;
}

// The single's bytes, least significant first, in F_floating order: the exponent is two more.
void vaxFloat(double v, uint8_t out[4]) {
    uint8_t b[4];
    bytes::putF32le(b, float(v));
    // Zero must stay four zero bytes, because raising its exponent would turn it into a small
    // nonzero number. Values so tiny that the upper half of the single is empty go the same way.
    if (b[2] == 0 && b[3] == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // The two 16-bit halves change places while the bytes inside each keep their order: 1.0 is 00
    // 00 80 3F in b and leaves as 80 40 00 00. The lowest bit of b[3] counts two in the exponent,
    // so adding 1 there is enough.
    out[0] = b[2];
    out[1] = uint8_t(b[3] + 1);
    out[2] = b[0];
    out[3] = b[1];
}

// A start string with the user's value (0: the device's) in both of its number places, cut to
// its field.
void startString(const char* device, int32_t user, int32_t fallback, char* out, size_t size) {
    // A user value of 0 means "not set": user 0 with a device value of 30 puts 30 in both places.
    const int32_t value = user != 0 ? user : fallback;
    text_copy(out, size, cmdl_formatDeviceString(device, value, value).c_str());
}

int16_t begin(bool curves) {
    const PlotModule& m = plot_module();
    if (!m.moveToOriginOnly)
        output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
    const DeviceRecord* d = device();
    if (d) {
        cmdl_sendText(d->strInit);
        // Only the curve language sends a quality, and it is 0 until the plot has started.
        if (curves) cmdl_sendCommand("D74Q%d,", m.started ? int(m.plotQuality) : 0);
        cmdl_sendText(dev_module().plotterSettings.cut ? d->strInitCut : d->strInitDraw);
    }
    const double res = resolution();
    const double* window = m.deviceWindow;
    cmdl_sendCommand("D81I0J0,D82I%ldJ%ld,D80I1,", window ? long(window[3] * res) : 0L,
                     window ? long(window[0] * res) : 0L);
    dev_sendJobInitFile();
    return 1;
}

}  // namespace

GdModule& gd_module() {
    return gModule;
}

void gd_resetModule() {
    gModule = GdModule{};
}

void gd_pointRecord(int32_t code, double x, double y, uint8_t out[GD_RECORD_SIZE]) {
    out[0] = uint8_t(code & 0xFF);
    out[1] = 0;
    vaxFloat(x, out + 2);
    vaxFloat(y, out + 6);
}

void gd_pointSink(int32_t code, double x, double y) {
    GdModule& g = gModule;
    // Nothing can be sent yet, since a record's code may still change when the next point arrives.
    if (g.firstPoint) {
        g.firstPoint = 0;
        g.pendingCode = code;
        g.pendingX = x;
        g.pendingY = y;
        return;
    }
    const bool send = !(code == GD_CODE_MOVE && g.pendingCode == GD_CODE_MOVE);
    // At resolution 40 this is one device unit. The test is made on each axis separately, so a
    // diagonal neighbour one unit off in both directions still merges.
    const double near = MERGE_DISTANCE * resolution();
    if (std::fabs(x - g.pendingX) <= near && std::fabs(y - g.pendingY) <= near) {
        // The new point is dropped, but an open knot takes over its code, so a closed knot or a
        // move at the same place is not lost.
        if (g.pendingCode == GD_CODE_KNOT_OPEN) g.pendingCode = code;
        return;
    }
    if (send) {
        uint8_t record[GD_RECORD_SIZE];
        gd_pointRecord(g.pendingCode, g.pendingX, g.pendingY, record);
        cmdl_sendBytes(record, GD_RECORD_SIZE);
    }
    g.pendingCode = code;
    g.pendingX = x;
    g.pendingY = y;
}

int16_t gd_begin(Document*) {
    return begin(false);
}

int16_t gd_beginCurve(Document*) {
    return begin(true);
}

void gd_moveTo(Document*, const double p[2]) {
    sendMove(p);
}

void gd_drawTo(Document*, const double p[2]) {
    long x, y;
    absoluteXY(p, x, y);
    cmdl_sendCommand("G0X%ldY%ldD1,", x, y);
    output_writerState().penIsDown = 0;
}

void gd_arcTo(Document* doc, const Arc* given) {
    cmdl_runArc(doc, given, gd_moveTo, [](Document* d, const CmdlArcPiece& a) {
        const double end[2] = {a.piece.endY, a.piece.endX};
        if (std::fabs(a.sweepDegrees) < plot_module().plotState.arcMinAngle) {
            gd_drawTo(d, end);
            return;
        }
        long i, j, x, y;
        absoluteXY(a.centre, i, j);
        absoluteXY(end, x, y);
        cmdl_sendCommand("%sI%ldJ%ldX%ldY%ldD1,", a.clockwise ? "G2" : "G3", i, j, x, y);
    });
}

int32_t gd_segmentStart(Document*, int32_t, int32_t, double feed) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
    cmdl_sendCommand("D95I%ldJ-1,", long(resolution() * feed));
    return 1;
}

int16_t gd_jobHook(Document*, int32_t phase) {
    PlotState* s = plot_state();
    DeviceRecord* d = device();
    if (phase == CMDL_HOOK_WINDOW_OPEN) {
        if (!s || !d) return 0;
        auto* strings = new (std::nothrow) GdStartStrings{};
        if (!strings) return 0;
        s->dialectData = strings;
        // The originals are saved and used as formats before the device's pointers are turned to
        // the buffers of this record.
        strings->savedCutString = d->strInitCut;
        strings->savedDrawString = d->strInitDraw;
        const PlotterSettings& user = dev_module().plotterSettings;
        startString(d->strInitCut, user.rint[0], d->rint[0], strings->cutString,
                    sizeof strings->cutString);
        startString(d->strInitDraw, user.rint[1], d->rint[1], strings->drawString,
                    sizeof strings->drawString);
        d->strInitCut = strings->cutString;
        d->strInitDraw = strings->drawString;
        return 1;
    }
    if (phase == CMDL_HOOK_WINDOW_CLOSE) {
        auto* strings = s ? static_cast<GdStartStrings*>(s->dialectData) : nullptr;
        if (!strings) return 0;
        // The device must get its own strings back before the record is deleted, as its pointers
        // lead into the record's buffers.
        if (d) {
            d->strInitCut = strings->savedCutString;
            d->strInitDraw = strings->savedDrawString;
        }
        delete strings;
        s->dialectData = nullptr;
        return 1;
    }
    return 1;
}

void gd_curveMoveTo(Document*, const double p[2]) {
    if (!gModule.insideObject) {
        sendMove(p);
        return;
    }
    const PlotState* s = plot_state();
    const double res = resolution();
    // Inside an object the replay's loop state serves directly as the record code.
    gd_pointSink(s ? s->replayLoopState : 0, p[1] * res, p[0] * res);
}

void gd_objectBegin(Document*, DocObject*) {
    gModule.firstPoint = 1;
    cmdl_sendText("D74M");
    gModule.insideObject = 1;
}

void gd_objectEnd(Document*, DocObject*) {
    // The last real point is still pending, so it is relabelled as the object's end. The far-away
    // dummy point then cannot merge with it and pushes it out. An object without points sends no
    // record, because firstPoint swallows the dummy.
    gModule.pendingCode = GD_CODE_OBJECT_END;
    gd_pointSink(GD_CODE_OBJECT_END, DBL_MAX, DBL_MAX);
    gModule.insideObject = 0;
}

void gd_curveKnots(Document*, int32_t first, int32_t last, int32_t closed, int32_t) {
    const PlotModule& m = plot_module();
    const SplineModule& sm = spline_module();
    // Both ends of the range are included, so last must lie below the number of spline entries.
    if (!spline_workReady() || first < 0 || last >= sm.splineWork.entries) return;
    const PlotState& s = m.plotState;
    const double res = resolution();
    const double along = (m.segOffsetAlong + m.copyOffsetAlong - m.segRect.left) * res;
    const double across = (m.segOffsetAcross + m.copyOffsetAcross - m.segRect.bottom) * res;
    const int32_t code = closed ? GD_CODE_KNOT_CLOSED : GD_CODE_KNOT_OPEN;
    for (int32_t k = first; k <= last; ++k) {
        double x = sm.splineWork.knotX[k];
        const double y = sm.splineWork.knotY[k];
        // Mirroring and rotating cancel each other here: with a job length of 100, a knot at 30
        // goes to 70 under either one alone and stays at 30 under both.
        if ((m.optMirror != 0) != (m.optRotate != 0)) x = s.jobLength - x;
        if (m.optRotate)
            gd_pointSink(code, along + y * res, x * res + across);
        else
            gd_pointSink(code, along + x * res, y * res + across);
    }
}
