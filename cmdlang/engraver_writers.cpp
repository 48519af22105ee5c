/*
 * Drives an engraver with short CR-ended codes for relative steps, relative arcs and the tool.
 * Steps and arcs are measured from the device position that the plot code keeps, and that position
 * is then advanced by the whole units really sent, so lost fractions do not add up. Moves and
 * draws first switch the tool through the writer table, then step. The job start hook stores the
 * operator's speed in the parameter record, where the begin writer finds its feed, and the same
 * record supplies the optional start, end and tool texts.
 */
#include "cmdlang/engraver_writers.h"

#include <cmath>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/machine_tool.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/output_writers.h"
#include "output/port.h"
#include "platform/numtext.h"

namespace {

// Places of the smallest and largest arc radius among the device's user integers.
constexpr int32_t RINT5 = 4, RINT6 = 5;
constexpr int32_t START_PAUSE = 50;  // 500 ms
constexpr int32_t END_PAUSE = 25;    // 250 ms
// An arc whose chord is at most this part of its radius goes out as a step.
constexpr double MIN_CHORD_PART = 0.02;

const ParamRecord* params() {
    const MachineRowData* r = mtool_rowData(ENGR_ROW);
    return r ? &r->param : nullptr;
}

char sign(double v) {
    return v < 0 ? '-' : '+';
}

long size(double v) {
    return long(std::fabs(v));
}

// The step to the point, when there is one; the device position follows what was sent.
void step(const double point[2]) {
    double d[2];
    if (!plot_toDeviceDelta(point, d)) return;
    char* buffer = output_writerState().commandBuffer;
    // The along part goes first: d = {-3.6, 12.9} is sent as "+12-3".
    num_snprintf(buffer, sizeof output_writerState().commandBuffer, "%c%ld%c%ld\r", sign(d[1]),
                 size(d[1]), sign(d[0]), size(d[0]));
    cmdl_sendText(buffer);
    // Only the whole part was sent, so the remaining -0.6 and 0.9 of that example stay in the next
    // delta.
    d[0] = std::trunc(d[0]);
    d[1] = std::trunc(d[1]);
    plot_advanceDevicePos(d);
}

// Between the smallest and largest radius, and not too flat, a piece goes out as the device's
// relative arc; else as a step.
void arcPiece(Document* doc, const CmdlArcPiece& a) {
    const DeviceRecord* dev = dev_module().deviceRecord;
    const double end[2] = {a.piece.endY, a.piece.endX};
    double centre[2], to[2];
    plot_toDeviceDelta(a.centre, centre);
    plot_toDeviceDelta(end, to);
    const double radius = a.piece.radius;
    // The deltas are in device units, so the chord is divided by the resolution before it is
    // compared with the radius. At radius 50 the chord must be longer than 1; a radius equal to
    // either limit still counts as an arc.
    const bool asArc = dev && dev->resolution > 0 && dev->rint[RINT5] <= radius &&
                       radius <= dev->rint[RINT6] &&
                       std::hypot(to[0], to[1]) / dev->resolution > MIN_CHORD_PART * radius;
    if (!asArc) {
        engr_drawTo(doc, end);
        return;
    }
    char* buffer = output_writerState().commandBuffer;
    // The end comes before the centre, both relative to the current position, and the last sign
    // gives the direction.
    num_snprintf(buffer, sizeof output_writerState().commandBuffer, "%c%ld%c%ld%c%ld%c%ld%c\r",
                 sign(to[1]), size(to[1]), sign(to[0]), size(to[0]), sign(centre[1]),
                 size(centre[1]), sign(centre[0]), size(centre[0]), a.clockwise ? '-' : '+');
    cmdl_sendText(buffer);
    to[0] = std::trunc(to[0]);
    to[1] = std::trunc(to[1]);
    plot_advanceDevicePos(to);
}

}  // namespace

int16_t engr_begin(Document* doc) {
    cmdl_startParamRecord(doc, ENGR_ROW);
    const ParamRecord* p = params();
    const DeviceRecord* dev = dev_module().deviceRecord;
    cmdl_sendText("%\r");
    port_busyWait(START_PAUSE);
    // Without a parameter record the feed is the device's first user integer, or 0 without a
    // device.
    const int32_t feed = p ? p->feed : dev ? dev->rint[0] : 0;
    cmdl_sendText(num_format("39+%d\r", int(feed)));
    if (p) cmdl_sendText(p->beginText);
    cmdl_sendText("5\r");
    return 1;
}

int16_t engr_end(Document* doc) {
    cmdl_returnMove(doc);
    if (const ParamRecord* p = params()) cmdl_sendText(p->endText);
    cmdl_sendText("0\r");
    port_busyWait(END_PAUSE);
    cmdl_sendText("/\r");
    port_busyWait(END_PAUSE);
    cmdl_sendText("/\r");
    port_busyWait(END_PAUSE);
    cmdl_sendText("!\r");
    return 1;
}

void engr_toolUpDown(int16_t up) {
    WriterState& ws = output_writerState();
    if ((up != 0) == (ws.penIsDown == 0)) return;
    const ParamRecord* p = params();
    if (up) {
        // The parameter text goes before the lift code here but after the lowering code below, so
        // both texts are sent while the tool is down.
        if (p) cmdl_sendText(p->toolUpText);
        cmdl_sendText("5\r");
        ws.penIsDown = 0;
    } else {
        cmdl_sendText("6\r");
        if (p) cmdl_sendText(p->toolDownText);
        ws.penIsDown = 1;
    }
}

int16_t engr_jobHook(Document* doc, int32_t phase) {
    switch (phase) {
        case CMDL_HOOK_WINDOW_OPEN:
            if (!mtool_allocRowData(ENGR_ROW)) return 0;
            cmdl_loadParamRecord(doc);
            return 1;
        case CMDL_HOOK_WINDOW_CLOSE:
            // The free call takes no row, so the lookup first makes sure that this language has a
            // record.
            if (mtool_rowData(ENGR_ROW)) mtool_freeRowData();
            return 1;
        case CMDL_HOOK_INIT_FILE:
            if (mtool_rowData(ENGR_ROW)) cmdl_loadParamRecord(doc);
            return 1;
        case CMDL_HOOK_JOB_START:
            break;
        default:
            return 1;
    }
    cmdl_startParamRecord(doc, ENGR_ROW);
    MachineRowData* r = mtool_rowData(ENGR_ROW);
    if (!r) return 0;
    // Asked until the answer is a speed; the answer holds for this job only.
    for (;;) {
        // Each round starts again from the stored feed, so a refused entry such as 0 or 10000 is
        // not carried over.
        int32_t speed = r->param.feed;
        const int answer = cmdl_askSpeed(&speed);
        if (answer == CMDL_ASK_CANCELLED) return 0;
        if (answer == CMDL_ASK_NUMBER && speed >= ENGR_SPEED_MIN && speed <= ENGR_SPEED_MAX) {
            r->param.feed = speed;
            return 1;
        }
    }
}

void engr_moveTo(Document*, const double point[2]) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
    step(point);
}

void engr_drawTo(Document*, const double point[2]) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(0);
    step(point);
}

void engr_arcTo(Document* doc, const Arc* arc) {
    cmdl_runArc(doc, arc, engr_moveTo, arcPiece);
}
