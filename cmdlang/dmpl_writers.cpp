/*
 * Turns moves, draws and feeds into a growing list of ",X,Y" pairs, with X taken from the second
 * element of a point and Y from the first. The plain writers send a point at once. The
 * straight-run writers hold back the latest draw target and send it only when the path bends
 * enough there, or when a move or the end of the object forces it out. Their state is made when
 * the job begins, is also reachable through the plot state, and goes away at the job end or when
 * the window closes.
 */
#include "cmdlang/dmpl_writers.h"

#include <cmath>
#include <new>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/hpgl_writers.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "platform/numtext.h"

namespace {

DmplModule gModule;

// Without an angle in the definition only turns sharper than this are kept.
constexpr double DEFAULT_LIMIT_DEGREES = 179;
constexpr double RADIANS_PER_DEGREE = 0.017453292519;

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

long whole(double v) {
    return cmdl_whole(v);
}

StraightRunState* run() {
    return gModule.run.get();
}

// The held point becomes the anchor once it is sent, so the next angle is measured from the last
// point in the list.
void sendPending() {
    StraightRunState* r = run();
    if (!r || !r->hasPending) return;
    dmpl_drawTo(nullptr, r->pending);
    r->anchor[0] = r->pending[0];
    r->anchor[1] = r->pending[1];
    r->hasPending = 0;
}

// A move along to the feed, then " O ".
int32_t feedAlong(Document* doc, double feed, void (*move)(Document*, const double[2])) {
    cmdl_tool(1);
    const double to[2] = {0, feed};
    move(doc, to);
    cmdl_sendText(" O ");
    return 1;
}

}  // namespace

DmplModule& dmpl_module() {
    return gModule;
}

void dmpl_resetModule() {
    // The plot state holds a bare pointer to the run state, so it is cleared before the assignment
    // below frees that memory.
    if (PlotState* s = plot_state(); s && s->dialectData == gModule.run.get())
        s->dialectData = nullptr;
    gModule = DmplModule{};
}

void dmpl_sendPair(const double p[2]) {
    const double r = cmdl_resolution();
    // At resolution 40 the point {2.5, 10} goes out as ",400,100".
    cmdl_sendCommand(",%ld,%ld", whole(p[1] * r), whole(p[0] * r));
}

void dmpl_moveTo(Document*, const double point[2]) {
    cmdl_tool(1);
    dmpl_sendPair(point);
}

void dmpl_drawTo(Document*, const double point[2]) {
    if (!output_writerState().penIsDown) cmdl_tool(0);
    dmpl_sendPair(point);
}

int32_t dmpl_feedF(Document*, int32_t, int32_t, double feed) {
    cmdl_tool(1);
    cmdl_sendCommand(" F %ld ", whole(cmdl_resolution() * feed));
    return 1;
}

int32_t dmpl_feedO(Document* doc, int32_t, int32_t, double feed) {
    return feedAlong(doc, feed, dmpl_moveTo);
}

bool dmpl_parseWindowAnswer(const char* line, double answer[4]) {
    if (!line || !*line) return false;
    const char* p = line + 1;
    double v[8];
    for (int i = 0; i < 8; ++i) {
        if (i > 0) {
            while (*p == ' ')
                ++p;
            if (*p++ != ',') return false;
        }
        char* end = nullptr;
        v[i] = num_strtod(p, &end);
        if (end == p || !std::isfinite(v[i])) return false;
        p = end;
    }
    // Only the last four numbers are taken: "P0,0,800,600,10,20,790,580" gives 10, 20, 790, 580.
    for (int i = 0; i < 4; ++i)
        answer[i] = v[4 + i];
    return true;
}

int16_t dmpl_queryWindow(double rect[4]) {
    OutputWriters& w = output_writers();
    PortSettings* port = &dev_module().plotterSettings.port;
    port->flags &= ~PORT_F_NO_TIMEOUT_QUESTION;
    if (w.portOpen) w.portOpen(port, 20, 450);
    if (w.portWrite) w.portWrite(port, "@ ;:ER @", 0);
    char line[128] = {};
    if (!w.portReadLine || w.portReadLine(port, line, sizeof line) != 1) {
        hpgl_reportNoAnswer();
        dev_queryWindowDefault(rect);
    } else if (double a[4]; cmdl_resolution() > 0 && dmpl_parseWindowAnswer(line, a)) {
        enum { LEFT, BOTTOM, RIGHT, TOP };
        // The answer runs left, bottom, right, top, while rect holds top, left, bottom, right. At
        // resolution 40 the answer 0, 0, 4000, 2000 becomes {50, 0, 0, 100}.
        rect[0] = a[TOP] / cmdl_resolution();
        rect[1] = a[LEFT] / cmdl_resolution();
        rect[2] = a[BOTTOM] / cmdl_resolution();
        rect[3] = a[RIGHT] / cmdl_resolution();
        cmdl_checkWindowAnswer(rect);
        // Limits the length along to the set width: 10 to 110 with a width of 80 ends at 90.
        rect[3] = rect[1] + std::fmin(rect[3] - rect[1], dev_module().plotterSettings.width);
    }
    if (w.portClose) w.portClose(port);
    return 1;
}

int16_t dmpl_beginStraight(Document* doc) {
    if (!gModule.run) gModule.run.reset(new (std::nothrow) StraightRunState{});
    StraightRunState* r = run();
    if (!r) return 0;
    *r = StraightRunState{};
    const DeviceRecord* d = device();
    const double degrees =
        d && d->dblCount > 0 && d->dblValues ? d->dblValues[0] : DEFAULT_LIMIT_DEGREES;
    r->limitAngle = degrees * RADIANS_PER_DEGREE;
    if (PlotState* s = plot_state()) s->dialectData = r;
    dev_beginPlot(doc);
    return 1;
}

void dmpl_moveToStraight(Document* doc, const double point[2]) {
    // The held point belongs to the path before the move, so it must go out before the pen lifts.
    sendPending();
    if (StraightRunState* r = run()) {
        r->anchor[0] = point[0];
        r->anchor[1] = point[1];
    }
    dmpl_moveTo(doc, point);
}

void dmpl_drawToStraight(Document* doc, const double point[2]) {
    StraightRunState* r = run();
    if (!r) {
        dmpl_drawTo(doc, point);
        return;
    }
    if (r->hasPending) {
        // The angle at the pending point between the way back to the anchor and the way on.
        const double ax = r->anchor[1] - r->pending[1], ay = r->anchor[0] - r->pending[0];
        const double bx = point[1] - r->pending[1], by = point[0] - r->pending[0];
        // Straight on gives pi, a right-angled turn pi/2. With the default limit of about 3.124
        // radians, {0,0}, {0,10}, {0,20} drops the middle point, while {0,0}, {0,10}, {10,10}
        // sends it.
        const double angle = std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by));
        if (r->limitAngle > angle) sendPending();
    }
    // A held point that was not sent is overwritten here, and the anchor stays where it was.
    r->pending[0] = point[0];
    r->pending[1] = point[1];
    r->hasPending = 1;
}

int32_t dmpl_feedStraight(Document* doc, int32_t, int32_t, double feed) {
    return feedAlong(doc, feed, dmpl_moveToStraight);
}

void dmpl_objectBeginStraight(Document*, DocObject*) {
    if (StraightRunState* r = run()) r->hasPending = 0;
}

void dmpl_objectEndStraight(Document*, DocObject*) {
    // No later draw will decide about the last point of the object, so it is sent here.
    sendPending();
}

int16_t dmpl_jobHookStraight(Document*, int32_t phase) {
    const DeviceRecord* d = device();
    const size_t index = phase == CMDL_HOOK_CURVE_BEGIN ? 0 : phase == CMDL_HOOK_CURVE_END ? 1 : 2;
    if (index < 2 && d && index < d->strSpecial.size()) cmdl_sendText(d->strSpecial[index]);
    if (phase == CMDL_HOOK_JOB_END || phase == CMDL_HOOK_WINDOW_CLOSE) {
        if (PlotState* s = plot_state(); s && s->dialectData == run()) s->dialectData = nullptr;
        gModule.run.reset();
    }
    return 1;
}
