/*
 * Writes lines and arcs as text commands and holds the job at each block until the device has
 * answered. pcr_begin arms the ENQ exchange and sends the job name; pcr_moveTo sends nothing and
 * only records the device position, from which the next line or arc starts. pcr_portWrite runs the
 * exchange on the first write of a job, then writes each block and waits for ACK or NAK. A refusal
 * sets the abort flag and a lost device sets portError as well; after either, later writes return
 * their length without sending.
 */
#include "cmdlang/pcr_writers.h"

#include <cmath>
#include <cstring>
#include <string>

#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/machine_tool.h"
#include "document/document.h"
#include "output/device.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

PcrModule gModule;

constexpr size_t JOB_NAME_MAX = 20;
// A byte read waits this long at most, so that the answer's deadline and the events are seen.
constexpr int32_t READ_SLICE_MS = 100;
// Pauses around the ENQ exchange, in ticks of 10 ms.
constexpr int32_t ENQ_SETTLE_TICKS = 100;
constexpr int32_t ENQ_AFTER_TICKS = 50;

enum class Answer { ACK, NAK, FAILED };

double floored(double v) {
    // Rounds down, also below zero: 1.239 gives 1.23 and -1.234 gives -1.24. The stored position
    // then has the two decimals that the commands print.
    return std::floor(v * 100) / 100;
}

// The floored device point of a point, across (Y) and along (X) as the device position keeps
// them; no plot offset.
void devicePoint(const double p[2], double out[2]) {
    const DeviceRecord* d = dev_module().deviceRecord;
    const double res = d ? d->resolution : 0;
    out[0] = floored(p[0] * res);
    out[1] = floored(p[1] * res);
}

void setPosition(const double p[2]) {
    output_writerState().devicePos[0] = p[0];
    output_writerState().devicePos[1] = p[1];
}

// The job ends as a port failure: the runner sends neither abort nor end.
void portFailure() {
    {
        PlotModule& m = plot_module();
        m.abortRequested = 1;
        m.plotState.portError = 1;
    }
}

bool aborted() {
    const PlotModule& m = plot_module();
    return m.abortRequested;
}

void refused() {
    char text[260];
    const char* pattern = res_getString(PCR_STR_TRANSFER_ABORTED, text, sizeof text);
    outrep_keep(PCR_STR_TRANSFER_ABORTED,
                pattern ? cmdl_formatDeviceString(pattern, int32_t(PCR_ERROR_REFUSED)) : "");
    // Unlike portFailure this leaves portError alone, because the device did answer.
    plot_module().abortRequested = 1;
}

bool readByte(PortSettings* port, uint8_t* byte) {
    if (!output_writers().portReadByte) return false;
    const int32_t saved = port->timeout;
    // The timeout is borrowed for one read and put back at once, since the port's other users rely
    // on their own value.
    port->timeout = READ_SLICE_MS;
    const bool got = output_writers().portReadByte(port, byte) == 1;
    port->timeout = saved;
    // Ports that cannot answer return at once: the time passes all the same.
    if (!got && !port_isSerial(port)) port_busyWait(READ_SLICE_MS / 10);
    return got;
}

// Waits for ACK or NAK; other bytes are ignored. Every PCR_ANSWER_MS without one the user is
// asked whether to stop, which closes the port.
Answer waitAnswer(PortSettings* port) {
    uint64_t deadline = port_tickCount() + PCR_ANSWER_MS;
    for (;;) {
        // Tested on each round, because the events processed below can stop the job or close the
        // port.
        if (aborted() || port->handle < 0) return Answer::FAILED;
        uint8_t byte = 0;
        if (readByte(port, &byte)) {
            if (byte == PCR_ACK) return Answer::ACK;
            if (byte == PCR_NAK) {
                refused();
                return Answer::NAK;
            }
        }
        if (port_tickCount() >= deadline) {
            auto ask = output_services().askStop;
            // A missing question service counts as a stop. When the user goes on, the device gets
            // another full PCR_ANSWER_MS.
            if (!ask || ask()) {
                if (output_writers().portClose) output_writers().portClose(port);
                return Answer::FAILED;
            }
            deadline = port_tickCount() + PCR_ANSWER_MS;
        }
        if (auto process = output_services().processEvents) process();
    }
}

void sendLine(double x0, double y0, double x1, double y1) {
    cmdl_sendCommand("L %.2f %.2f %.2f %.2f\r\n", x0, y0, x1, y1);
}

}  // namespace

PcrModule& pcr_module() {
    return gModule;
}

void pcr_resetModule() {
    gModule = PcrModule{};
}

void pcr_jobName(const char* fileName, char* out, int32_t size) {
    std::string name(fileName ? fileName : "");
    // The cut to 20 characters comes before the search for the dot. "drawing.old.cdr" gives
    // "drawing.PCR", and 25 characters without a dot give the first 20 and ".PCR", 24 in all,
    // which fits the caller's 32 bytes.
    if (name.size() > JOB_NAME_MAX) name.resize(JOB_NAME_MAX);
    if (size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    name += ".PCR";
    text_copy(out, size_t(size), name.c_str());
}

int16_t pcr_begin(Document* doc) {
    // Set before any text is sent, because the first write of the job has to make the exchange.
    gModule.firstWrite = 1;
    gModule.objectOpen = 0;
    const PlotState* s = plot_state();
    // A plot made from another document carries that document's name.
    const Document* source = s && s->sourceDocument ? s->sourceDocument : doc;
    char name[32];
    pcr_jobName(source ? source->file.name : "", name, sizeof name);
    if (const DeviceRecord* d = dev_module().deviceRecord)
        cmdl_sendText(cmdl_formatDeviceString(d->strInit, name));
    dev_sendJobInitFile();
    return 1;
}

void pcr_moveTo(Document*, const double point[2]) {
    devicePoint(point, output_writerState().devicePos);
}

void pcr_drawTo(Document*, const double point[2]) {
    double end[2];
    devicePoint(point, end);
    const double* pos = output_writerState().devicePos;
    // Floored positions are compared, so a draw from 1.231 to 1.238 (both 1.23) sends nothing. The
    // stored order is across, along; the command takes along first.
    if (end[0] != pos[0] || end[1] != pos[1]) sendLine(pos[1], pos[0], end[1], end[0]);
    setPosition(end);
}

void pcr_arcTo(Document* doc, const Arc* given) {
    cmdl_runArc(doc, given, pcr_moveTo, [](Document* d, const CmdlArcPiece& a) {
        const double endPoint[2] = {a.piece.endY, a.piece.endX};
        // A sweep below the smallest arc angle goes as a straight line to the piece's end.
        if (std::fabs(a.sweepDegrees) < plot_module().plotState.arcMinAngle) {
            pcr_drawTo(d, endPoint);
            return;
        }
        const DeviceRecord* dev = dev_module().deviceRecord;
        double centre[2], end[2];
        devicePoint(a.centre, centre);
        devicePoint(endPoint, end);
        const double* pos = output_writerState().devicePos;
        // The start is the stored position and not the piece's own, so each arc begins exactly
        // where the last command ended, free of rounding gaps.
        cmdl_sendCommand("A %.2f %.2f %.2f %.2f %.2f %.2f %.2f %c\r\n",
                         floored(a.piece.radius * (dev ? dev->resolution : 0)), centre[1],
                         centre[0], pos[1], pos[0], end[1], end[0], a.clockwise ? '1' : '0');
        setPosition(end);
    });
}

int16_t pcr_abort(Document*) {
    // An object cut off by the stop gets its closing "N" before the job's "Z".
    if (gModule.objectOpen) cmdl_sendText("N\r\n");
    cmdl_sendText("Z\r\n");
    return 1;
}

void pcr_objectBegin(Document*, DocObject*) {
    gModule.objectOpen = 1;
    cmdl_sendText("M\r\n");
}

void pcr_objectEnd(Document*, DocObject*) {
    gModule.objectOpen = 0;
    cmdl_sendText("N\r\n");
}

int32_t pcr_portWrite(PortSettings* port, const void* data, int32_t length) {
    const PlotModule& m = plot_module();
    if (!port || (m.plotState.portError)) return length;
    if (gModule.firstWrite) {
        // Cleared before the exchange, so a failed one is not tried again by the next write.
        gModule.firstWrite = 0;
        // An old byte left in the port could otherwise pass for the answer to ENQ.
        if (output_writers().portPurge) output_writers().portPurge(port);
        Answer answer = Answer::FAILED;
        if (port_writeByte(port, char(PCR_ENQ)) > 0) {
            // One second before the answer is read, and half a second after it.
            port_busyWait(ENQ_SETTLE_TICKS);
            answer = waitAnswer(port);
            port_busyWait(ENQ_AFTER_TICKS);
        }
        if (answer == Answer::FAILED) {
            portFailure();
            return length;
        }
    }
    // A length of 0 means a text up to its NUL; a negative length sends nothing.
    const size_t size = length > 0            ? size_t(length)
                        : length == 0 && data ? std::strlen(static_cast<const char*>(data))
                                              : 0;
    // A refused block or the user's stop: the rest is skipped until the runner stops the job.
    if (size == 0 || aborted()) return length;
    if (output_writers().portPurge) output_writers().portPurge(port);
    // A NAK is not a port failure: refused() has stopped the job by then, and the next write is
    // skipped on the abort flag.
    if (port_write(port, data, int32_t(size)) <= 0 || waitAnswer(port) == Answer::FAILED)
        portFailure();
    return length;
}
