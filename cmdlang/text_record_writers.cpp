/*
 * Turns moves, draws and arcs into short text records for several record languages. The relative
 * writers convert the target point into a step from the tracked device position, send it and then
 * advance that position, so the next step starts where the last one was counted to end. The
 * absolute writers scale the point by the device resolution and leave the position alone. Points
 * arrive with Y at index 0 and X at index 1, and the helpers swap the pair before a record is
 * written. The position and the command buffer are shared output state; only the speed answer is
 * kept here.
 */
#include "cmdlang/text_record_writers.h"

#include <cmath>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/machine_tool.h"
#include "core/services_record.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/numtext.h"

namespace {

TrecModule gModule;

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

// Without a device record this is 0, so absolute coordinates and feeds come out as 0 instead of
// reading through a null pointer.
double resolution() {
    return device() ? device()->resolution : 0;
}

// Passes 1 to lift and 0 to lower. The hook is optional, and without it the call does nothing.
void tool(int16_t up) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(up);
}

// Whole device units of a point without plot offsets: X along, Y across.
void absoluteXY(const double p[2], long& x, long& y) {
    // The cast cuts toward zero: at a resolution of 40, a coordinate of 1.99 gives 79.6 and is
    // sent as 79.
    x = long(p[1] * resolution());
    y = long(p[0] * resolution());
}

// The relative step to the point in the row's device unit as (dX, dY); false when it is zero.
bool relativeStep(const double p[2], double& dx, double& dy) {
    double d[2];
    const bool moved = plot_toDeviceDelta(p, d) != 0;
    dx = d[1];
    dy = d[0];
    return moved;
}

// Takes X first like the record texts and swaps back to the Y-first order of the device position.
void advance(double dx, double dy) {
    const double step[2] = {dy, dx};
    plot_advanceDevicePos(step);
}

// A step part of CMDL_M69_XYR: its number, empty below one device unit, and what the device
// position counts for it.
void m69Part(double d, char* text, size_t size, double& counted) {
    text[0] = 0;
    counted = 0;
    // The early return leaves the text empty and the count 0, so a part of 0.4 is not lost but
    // stays in the next step. A part of 2500 gives "2.500" and counts 2500.
    if (std::fabs(d) < 1.0) return;
    num_snprintf(text, size, "%.3lf", d * 0.001);
    counted = std::floor(d);
}

// Sends an M69 step: lead, X number, "Y", Y number, tail.
void m69Send(const char* lead, double dx, double dy, const char* tail) {
    char x[64], y[64];
    double countedX, countedY;
    m69Part(dx, x, sizeof x, countedX);
    m69Part(dy, y, sizeof y, countedY);
    // The letters go out even when a number is empty: a move of 0.4 along X and 2500 along Y reads
    // "M69XY2.500R".
    cmdl_sendText(lead);
    cmdl_sendText(x);
    cmdl_sendText("Y");
    cmdl_sendText(y);
    cmdl_sendText(tail);
    advance(countedX, countedY);
}

// A relative record in whole device units: a draw lowers the tool first, a move lifts it once
// there is a step.
void wholeStepRecord(const double p[2], bool draw, const char* letter) {
    if (draw) tool(0);
    double dx, dy;
    if (!relativeStep(p, dx, dy)) return;
    if (!draw) tool(1);
    cmdl_sendCommand("%s%ld,%ld\r", letter, long(dx), long(dy));
    // Truncated just like the numbers sent, so the fraction carries over: a step of 10.7 sends 10,
    // counts 10 and leaves 0.7 for the next record.
    advance(std::trunc(dx), std::trunc(dy));
}

}  // namespace

TrecModule& trec_module() {
    return gModule;
}

void trec_resetModule() {
    gModule = TrecModule{};
}

void trec_sxyMoveTo(Document*, const double p[2]) {
    double dx, dy;
    if (!relativeStep(p, dx, dy)) return;
    tool(1);
    cmdl_sendCommand("SX%.2fY%.2f\r", dx, dy);
    advance(dx, dy);
}

void trec_sxyDrawTo(Document*, const double p[2]) {
    // Lowered before the step is tested, so a draw without length still puts the tool down, though
    // no record follows.
    tool(0);
    double dx, dy;
    if (!relativeStep(p, dx, dy)) return;
    cmdl_sendCommand("SX%.2fY%.2f\r", dx, dy);
    advance(dx, dy);
}

void trec_sxyArcTo(Document* doc, const Arc* given) {
    cmdl_runArc(doc, given, trec_sxyMoveTo, [](Document* d, const CmdlArcPiece& a) {
        double centre[2], end[2];
        const double endPoint[2] = {a.piece.endY, a.piece.endX};
        // Centre and end are both taken relative to the start of the piece, so both must be
        // converted before the position advances.
        plot_toDeviceDelta(a.centre, centre);
        plot_toDeviceDelta(endPoint, end);
        // A piece ending within half a device unit of its start goes out as a straight draw
        // instead of an arc record.
        if (std::hypot(end[0], end[1]) > 0.5) {
            cmdl_sendCommand("CCX%.2fY%.2f\r", centre[1], centre[0]);
            cmdl_sendCommand("%sX%.2fY%.2f\r", a.clockwise ? "CR" : "CL", end[1], end[0]);
            plot_advanceDevicePos(end);
        } else {
            trec_sxyDrawTo(d, endPoint);
        }
    });
}

int32_t trec_sxySegmentStart(Document* doc, int32_t, int32_t, double feed) {
    return cmdl_feedAlong(doc, feed, trec_sxyMoveTo);
}

int16_t trec_sxyEnd(Document* doc) {
    cmdl_returnMove(doc);
    if (device()) cmdl_sendText(device()->strEnd);
    // Cleared last, after the return move and the end text, so that later relative records are
    // measured from 0,0.
    output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
    return 1;
}

void trec_riMoveTo(Document*, const double p[2]) {
    wholeStepRecord(p, false, "R");
}

void trec_riDrawTo(Document*, const double p[2]) {
    wholeStepRecord(p, true, "I");
}

int32_t trec_riSegmentStart(Document* doc, int32_t, int32_t, double feed) {
    return cmdl_feedAlong(doc, feed, trec_riMoveTo);
}

int16_t trec_m69Begin(Document*) {
    output_writerState().commandBuffer[0] = 0;
    auto ask = output_services().askText;
    if (!ask) core_traceMissingService("askText");
    bool entered = false;
    // Asks again until the answer is a number above 0 or the prompt is cancelled. Without the
    // prompt service the loop is skipped and the job is refused with 0.
    while (ask && ask(TREC_STR_SPEED, gModule.speedAnswer, sizeof gModule.speedAnswer)) {
        if (num_strtod(gModule.speedAnswer, nullptr) > 0) {
            entered = true;
            break;
        }
    }
    if (entered && device())
        cmdl_sendText(cmdl_formatDeviceString(device()->strInit, gModule.speedAnswer));
    dev_sendJobInitFile();
    return entered ? 1 : 0;
}

void trec_m69MoveTo(Document*, const double p[2]) {
    double dx, dy;
    if (!relativeStep(p, dx, dy)) return;
    tool(1);
    m69Send("M69X", dx, dy, "R\r");
}

void trec_m69DrawTo(Document*, const double p[2]) {
    double dx, dy;
    // Here the step is tested before the tool is lowered, so a draw without length changes
    // nothing.
    if (!relativeStep(p, dx, dy)) return;
    tool(0);
    m69Send("X", dx, dy, "\r");
}

void trec_mdMoveTo(Document*, const double p[2]) {
    tool(1);
    long x, y;
    absoluteXY(p, x, y);
    cmdl_sendCommand("M%ld,%ld\x03", x, y);
}

void trec_mdDrawTo(Document*, const double p[2]) {
    tool(0);
    long x, y;
    absoluteXY(p, x, y);
    cmdl_sendCommand("D%ld,%ld\x03", x, y);
}

int32_t trec_mdSegmentStart(Document*, int32_t, int32_t, double feed) {
    tool(1);
    // The feed is scaled to device units: a resolution of 40 and a feed of 10.5 give F420.
    cmdl_sendCommand("F%ld\x03", long(resolution() * feed));
    return 1;
}

void trec_uxyMoveTo(Document*, const double p[2]) {
    wholeStepRecord(p, false, "U");
}

void trec_uxyDrawTo(Document*, const double p[2]) {
    const PlotState* s = plot_state();
    const char* prefix = "D";
    // The condition groups as (last step or clipped) ? "F" : "P". Outside a curve run a clipped
    // draw keeps "D".
    if (s && s->curveRunActive) prefix = s->curveRunLastStep || s->drawEndsClipped ? "F" : "P";
    wholeStepRecord(p, true, prefix);
}

void trec_at0mMoveTo(Document*, const double p[2]) {
    long x, y;
    absoluteXY(p, x, y);
    // The same device value follows both coordinates: 100,200 with a value of 5 becomes
    // @0M100,5,200,5.
    const long r = device() ? long(device()->rint[0]) : 0;
    cmdl_sendCommand("@0M%ld,%ld,%ld,%ld\r\n", x, r, y, r);
}

void trec_udMoveTo(Document*, const double p[2]) {
    // The letter U or D carries the tool state in this language, so neither writer calls the tool
    // hook.
    long x, y;
    absoluteXY(p, x, y);
    cmdl_sendCommand("U%ld\n%ld\n", x, y);
}

void trec_udDrawTo(Document*, const double p[2]) {
    long x, y;
    absoluteXY(p, x, y);
    cmdl_sendCommand("D%ld\n%ld\n", x, y);
}
