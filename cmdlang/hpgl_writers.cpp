#include "cmdlang/hpgl_writers.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "cmdlang/binder.h"
#include "cmdlang/default_writers.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/machine_tool.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/numtext.h"

namespace {

int32_t deviceFlags() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d ? d->flags : 0;
}

// Device units of a point (across, along): X along, Y across.
void deviceXY(const double p[2], double& x, double& y) {
    const DeviceRecord* d = dev_module().deviceRecord;
    if (!d) {
        x = y = 0;
        return;
    }
    x = (p[1] + d->plotOffsetX) * d->resolution;
    y = (p[0] + d->plotOffsetY) * d->resolution;
}

// A prefix and a pair of whole device units, "<prefix><x>,<y><suffix>": the commonest command of a
// job, written without the general formatter.
void sendWholePair(const char* prefix, long x, long y, const char* suffix) {
    OutputWriters& w = output_writers();
    char buf[96];
    char* p = buf;
    char* const end = buf + sizeof buf;
    for (const char* c = prefix; *c && p < end; ++c)
        *p++ = *c;
    p = std::to_chars(p, end, x).ptr;
    if (p < end) *p++ = ',';
    p = std::to_chars(p, end, y).ptr;
    for (const char* c = suffix; *c && p < end; ++c)
        *p++ = *c;
    if (w.portWrite) w.portWrite(&dev_module().plotterSettings.port, buf, int32_t(p - buf));
}

// Opens the coordinate list with the pen-down command when the pen is up or an arc went out.
// True when this call opened it.
bool openList(const char* command) {
    WriterState& ws = output_writerState();
    if (ws.penIsDown && !ws.arcSent) return false;
    ws.arcSent = 0;
    ws.penIsDown = 1;
    hpgl_send("%s", command);
    return true;
}

void sendPair(bool opened, bool decimal, double x, double y) {
    const char* prefix = opened ? "" : ",";
    if (deviceFlags() & HPGL_F_POINT_COMMANDS) {
        if (decimal)
            hpgl_send(";PD%.2lf,%.2lf,", x, y);
        else
            sendWholePair(";PD", long(x), long(y), "");
    } else if (decimal) {
        hpgl_send("%s%.2lf,%.2lf", prefix, x, y);
    } else {
        sendWholePair(prefix, long(x), long(y), "");
    }
}

// Four numbers separated by commas, read in the "C" locale.
bool readFour(const char* line, double* a, double* b, double* c, double* d) {
    double* out[4] = {a, b, c, d};
    const char* p = line;
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        *out[i] = num_strtod(p, &end);
        if (end == p) return false;
        p = end;
        if (i < 3) {
            while (*p == ' ')
                ++p;
            if (*p != ',') return false;
            ++p;
        }
    }
    return true;
}

}  // namespace

void hpgl_send(const char* format, ...) {
    OutputWriters& w = output_writers();
    WriterState& ws = output_writerState();
    va_list ap;
    va_start(ap, format);
    num_vsnprintf(ws.commandBuffer, sizeof ws.commandBuffer, format, ap);
    va_end(ap);
    if (w.portWrite) w.portWrite(&dev_module().plotterSettings.port, ws.commandBuffer, 0);
}

void hpgl_moveTo(Document*, const double point[2]) {
    WriterState& ws = output_writerState();
    double x, y;
    deviceXY(point, x, y);
    // The device stands where the whole numbers sent put it: the next relative step starts
    // there, or every step of the loop is off by what the move dropped.
    const bool decimal = deviceFlags() & HPGL_F_DECIMALS;
    ws.devicePos[0] = decimal ? y : double(long(y));
    ws.devicePos[1] = decimal ? x : double(long(x));
    ws.penIsDown = 0;
    ws.arcSent = 0;
    if (decimal)
        hpgl_send(";PU;PA%.2lf,%.2lf,", x, y);
    else
        sendWholePair(";PU;PA", long(x), long(y), ";\r\n");
}

void hpgl_drawTo(Document*, const double point[2]) {
    const int32_t flags = deviceFlags();
    const bool decimal = flags & HPGL_F_DECIMALS;
    if (flags & HPGL_F_ABSOLUTE) {
        const bool opened = openList("PD");
        double x, y;
        deviceXY(point, x, y);
        sendPair(opened, decimal, x, y);
        return;
    }
    double d[2];
    const bool pending = !output_writerState().penIsDown || output_writerState().arcSent;
    if (!plot_toDeviceDelta(point, d)) return;
    double step[2];
    if (decimal) {
        step[0] = std::floor(d[0] * 100) * 0.01;
        step[1] = std::floor(d[1] * 100) * 0.01;
    } else {
        step[0] = std::trunc(d[0]);
        step[1] = std::trunc(d[1]);
        if (step[0] == 0 && step[1] == 0) return;
    }
    const bool opened = pending && openList("PD;PR");
    sendPair(opened, decimal, decimal ? d[1] : step[1], decimal ? d[0] : step[0]);
    plot_advanceDevicePos(step);
}

void hpgl_drawToAbsolute(Document*, const double point[2]) {
    WriterState& ws = output_writerState();
    const bool opened = openList("PD;PA");
    double x, y;
    deviceXY(point, x, y);
    ws.devicePos[0] = y;
    ws.devicePos[1] = x;
    if (deviceFlags() & HPGL_F_POINT_COMMANDS)
        hpgl_send(";PD%ld,%ld", long(x), long(y));
    else
        hpgl_send("%s%ld,%ld", opened ? "" : ",", long(x), long(y));
}

namespace {

// The arc's tool calls. The device's pen strings go out as for any tool change, but HP-GL's pen
// goes down only with PD and a coordinate list is open only after a draw opened it, so the pen
// state stays what these writers really sent.
void arcMove(Document* doc, const double point[2]) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
    hpgl_moveTo(doc, point);
}

// A piece at or above the arc minimum angle goes out as the native arc around the centre.
void arcPiece(Document* doc, const CmdlArcPiece& a) {
    OutputWriters& w = output_writers();
    WriterState& ws = output_writerState();
    const bool penDown = ws.penIsDown != 0;
    if (w.toolUpDown) w.toolUpDown(0);
    ws.penIsDown = penDown ? 1 : 0;
    if (std::fabs(a.sweepDegrees) >= plot_module().plotState.arcMinAngle) {
        double cx, cy;
        deviceXY(a.centre, cx, cy);
        if (!penDown) hpgl_send("PD");
        if (deviceFlags() & HPGL_F_DECIMALS)
            hpgl_send(";AA%.2lf,%.2lf,%.2lf", cx, cy, a.sweepDegrees);
        else
            hpgl_send(";AA%ld,%ld,%.2lf", long(cx), long(cy), a.sweepDegrees);
        ws.penIsDown = 1;
        ws.arcSent = 1;
    } else {
        const double end[2] = {a.piece.endY, a.piece.endX};
        hpgl_drawTo(doc, end);
    }
}

}  // namespace

void hpgl_arcTo(Document* doc, const Arc* given) {
    if (!cmdl_runArc(doc, given, arcMove, arcPiece, false)) return;
    WriterState& ws = output_writerState();
    if (!ws.arcSent) return;
    // After a native arc the device stands at the arc's end.
    const PlotModule& m = plot_module();
    const double end[2] = {m.lastOutPoint[0] - m.segRect.bottom + m.segOffsetAcross,
                           m.lastOutPoint[1] - m.segRect.left + m.segOffsetAlong};
    double x, y;
    deviceXY(end, x, y);
    ws.devicePos[0] = y;
    ws.devicePos[1] = x;
}

int16_t hpgl_askWindow(const char* request, double answer[4]) {
    OutputWriters& w = output_writers();
    PortSettings* port = &dev_module().plotterSettings.port;
    port->flags &= ~PORT_F_NO_TIMEOUT_QUESTION;
    if (w.portOpen) w.portOpen(port, 20, 450);
    if (w.portWrite) w.portWrite(port, request, 0);
    char line[128] = {};
    return w.portReadLine && w.portReadLine(port, line, sizeof line) == 1 &&
                   readFour(line, &answer[0], &answer[1], &answer[2], &answer[3])
               ? 1
               : 0;
}

void hpgl_reportNoAnswer() {
    outrep_keep(HPGL_STR_NO_TRANSFER);
    // The message box will cover the document's window.
    if (const PlotState* st = plot_state(); st && st->sourceDocument)
        st->sourceDocument->repaintAll = 1;
}

int16_t hpgl_queryWindow(double rect[4]) {
    const DeviceRecord* d = dev_module().deviceRecord;
    if (!d) return dev_queryWindowDefault(rect);
    if (d->flags & CMDL_F_QUERY_WINDOW) {
        rect[0] = d->height / 2;
        rect[1] = -d->width / 2;
        rect[2] = -d->height / 2;
        rect[3] = d->width / 2;
        return 1;
    }
    double a[4];  // left, bottom, right, top
    if (hpgl_askWindow("OH;", a) && d->resolution > 0) {
        rect[0] = a[3] / d->resolution;
        rect[1] = a[0] / d->resolution;
        rect[2] = a[1] / d->resolution;
        rect[3] = a[2] / d->resolution;
        cmdl_checkWindowAnswer(rect);
    } else {
        hpgl_reportNoAnswer();
        dev_queryWindowDefault(rect);
    }
    if (output_writers().portClose) output_writers().portClose(&dev_module().plotterSettings.port);
    return 1;
}
