/*
 * Buffers a contour as elements, then writes it as G-code once it is complete, because the feed
 * and smoothness of an element depend on its neighbours. mill_begin creates the buffer, the move,
 * draw and arc writers fill it, and mill_flushContour empties it at the next move and at the job's
 * end. The job record holds the buffer, the parameter texts and the speed factors. Lowering the
 * tool goes through mill_waitReady, which the serial port or a typed key can satisfy. Points are
 * stored y first and written X first.
 */
#include "cmdlang/mill_writers.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/machine_tool.h"
#include "core/program_settings.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "platform/numtext.h"

namespace {

MillModule gModule;

constexpr double PI = 3.14159265359;
constexpr double HALF_PI = 1.5707963268;
constexpr double SMOOTH_CORNER = 2.96705972823;  // 170 degrees
constexpr double FIRST_LENGTH = 1000000.0;
constexpr double MAX_ARC_RADIUS = 6000.0;
constexpr int32_t WAIT_SLICE = 1;  // tenths of a second per read while waiting
constexpr int32_t NUMBER_SIZE = 32;

// Device values of the parameter file.
enum : int { DBL_SPEED = 0, DBL_ARC_RADIUS = 1, DBL_ARC_FEED = 2, DBL_LINE_FEED = 3 };

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

double resolution() {
    return device() ? device()->resolution : 0;
}

PortSettings* port() {
    return &dev_module().plotterSettings.port;
}

// Marks the confirmation when the key 1 is typed while a job waits.
void charHook(long message, long ch) {
    // This leaves just a flag; the loop in mill_waitReady picks it up on its next pass.
    if (message != OUTPUT_MSG_CHAR || ch != '1') return;
    if (MillJobRecord* r = mill_record()) r->confirmed = 1;
}

// Puts back the character hook that was there before the job.
void restoreHook(MillJobRecord& r) {
    // Clearing hookSet makes a second call harmless, as when mill_end has already restored the
    // hook before the window closes.
    if (!r.hookSet) return;
    if (auto swap = output_services().swapCharHook) swap(r.savedHook);
    r.hookSet = 0;
}

void add(int32_t kind, const double point[2], const double* centre = nullptr,
         int16_t clockwise = 0) {
    MillJobRecord* r = mill_record();
    // The buffer exists from mill_begin to mill_end, so points that arrive outside a job are
    // dropped.
    if (!r || !r->points) return;
    MillElement e{};
    e.kind = kind;
    e.point[0] = point[0];
    e.point[1] = point[1];
    if (centre) {
        e.centre[0] = centre[0];
        e.centre[1] = centre[1];
    }
    e.clockwise = clockwise;
    e.arcRunning = r->arcRunning;
    r->points->push_back(e);
}

// A coordinate in device units, formatted.
std::string number(double mm) {
    char text[NUMBER_SIZE];
    mill_formatNumber(text, mm * resolution());
    return text;
}

void lift() {
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
}

void arcPiece(Document*, const CmdlArcPiece& a) {
    MillJobRecord* r = mill_record();
    const PlotModule& m = plot_module();
    if (!r) return;
    const Arc& p = a.piece;
    const double end[2] = {p.endY, p.endX};
    const double chord = std::hypot(p.endX - p.startX, p.endY - p.startY);
    // An arc piece is written as a straight cut when it is too short, too flat, too tight or too
    // small in sweep. The first test matches the feed rule in mill_flushContour: it holds when the
    // chord would bring the feed below half the speed. With a factor of 2 and a speed of 100,
    // chords under 1 mm become cuts.
    const bool cut = r->arcFeedFactor * r->speed * 0.5 > 100 * chord || p.radius > MAX_ARC_RADIUS ||
                     p.radius * 100 < r->arcRadiusFactor * r->speed ||
                     std::fabs(a.sweepDegrees) < m.plotState.arcMinAngle;
    if (cut)
        add(MILL_CUT, end);
    else
        add(MILL_ARC, end, a.centre, a.clockwise);
}

}  // namespace

MillModule& mill_module() {
    return gModule;
}

void mill_resetModule() {
    // The saved hook is kept in the record, so it must be put back before the record is freed.
    if (gModule.record) restoreHook(*gModule.record);
    cmdl_freeRowRecord(gModule.record);
}

MillJobRecord* mill_record() {
    return cmdl_liveRowRecord(gModule.record);
}

void mill_formatNumber(char* text, double value) {
    if (!text) return;
    num_snprintf(text, NUMBER_SIZE, "%.2lf", value);
    size_t n = std::strlen(text);
    // Zeros are stripped only behind a decimal point, so 100.00 becomes 100 and keeps its own
    // zeros, while 12.50 becomes 12.5.
    if (std::strchr(text, '.')) {
        while (n > 0 && text[n - 1] == '0')
            --n;
        if (n > 0 && text[n - 1] == '.') --n;
    }
    text[n] = 0;
    if (n == 0) std::snprintf(text, NUMBER_SIZE, "0");
}

void mill_readParamFile() {
    MillJobRecord* r = mill_record();
    if (!r) return;
    std::FILE* file = cmdl_openInitFile();
    // If the file cannot be opened, the texts and the speed values in the record both stay as they
    // were.
    if (!file) return;
    // The order must match the MILL_TEXT_ values, which index the same texts.
    static const char* const keywords[MILL_TEXT_COUNT] = {"I", "E", "U", "D"};
    for (int32_t k = 0; k < MILL_TEXT_COUNT; ++k)
        cmdl_readParamSection(file, keywords[k], r->texts[k], MILL_TEXT_SIZE);
    std::fclose(file);
    r->speed = dev_getDblValue(DBL_SPEED);
    r->arcRadiusFactor = dev_getDblValue(DBL_ARC_RADIUS);
    r->arcFeedFactor = dev_getDblValue(DBL_ARC_FEED);
    r->lineFeedFactor = dev_getDblValue(DBL_LINE_FEED);
}

void mill_flushContour() {
    MillJobRecord* r = mill_record();
    if (!r || !r->points || r->points->empty()) return;
    std::vector<MillElement>& e = *r->points;
    const size_t n = e.size();
    for (size_t i = 0; i < n; ++i) {
        // The first element has no predecessor; its very large length keeps it from being slowed
        // as a short segment.
        e[i].length = i > 0 ? 100 * std::hypot(e[i].point[0] - e[i - 1].point[0],
                                               e[i].point[1] - e[i - 1].point[1])
                            : FIRST_LENGTH;
        e[i].corner = HALF_PI;
        const double f = e[i].kind == MILL_ARC ? r->arcFeedFactor : r->lineFeedFactor;
        // Short segments are slowed in proportion to their length. With f = 2 and a speed of 100
        // the limit is 200, which is 2 mm; a 1 mm segment has length 100 and gets feed 50. A
        // factor of 0 never reaches the division, since 0 is not greater than a length.
        e[i].feed = f * r->speed > e[i].length ? e[i].length / f : r->speed;
        if (i < 2) continue;
        // A corner can be judged only when the next point is known, so each pass sets the one
        // before it. Joints inside an arc count as straight without measuring, because chords meet
        // at an angle even where the curve is smooth: two 30 degree pieces meet at 150 degrees,
        // below the 170 degree limit.
        if (e[i - 1].arcRunning && e[i - 2].arcRunning) {
            e[i - 1].corner = PI;
        } else {
            const WorldPoint a{e[i].point[0], e[i].point[1]};
            const WorldPoint p{e[i - 1].point[0], e[i - 1].point[1]};
            const WorldPoint q{e[i - 2].point[0], e[i - 2].point[1]};
            geo_cornerAngle(a, p, q, &e[i - 1].corner);
        }
    }

    // A feed beyond a long's range is not a feed the machine can take: it counts as 0.
    auto whole = [](double v) { return v >= LONG_MIN && v <= LONG_MAX ? long(v) : 0L; };
    long feed = whole(r->speed);
    bool smooth = false;
    for (size_t i = 0; i < n; ++i) {
        if (i == 0) lift();
        // The first element is travelled with the tool up; it goes down before the second, and the
        // feed is stated afresh there. A buffer holding a lone move therefore never lowers the
        // tool.
        if (i == 1) {
            if (output_writers().toolUpDown) output_writers().toolUpDown(0);
            feed = whole(r->speed);
            cmdl_sendText(num_format("F%ld\r\n", feed));
        }
        const MillElement& el = e[i];
        std::string line;
        if (el.kind == MILL_ARC) {
            const MillElement& prev = e[i - 1];
            line = std::string(el.clockwise ? "G2" : "G3") + "X" + number(el.point[1]) + "Y" +
                   number(el.point[0]) + "I" + number(el.centre[1] - prev.point[1]) + "J" +
                   number(el.centre[0] - prev.point[0]);
        } else {
            line = "X" + number(el.point[1]) + "Y" + number(el.point[0]);
        }
        if (whole(el.feed) != feed) {
            feed = whole(el.feed);
            line += num_format("F%ld", feed);
        }
        // G9 goes in front of the first smooth element and G0 behind the first one that is not.
        // The last element keeps its corner of 90 degrees, so a smooth run is closed before the
        // contour ends.
        const bool nowSmooth = el.corner >= SMOOTH_CORNER;
        if (nowSmooth != smooth) {
            if (nowSmooth)
                line = "G9" + line;
            else
                line += "G0";
            smooth = nowSmooth;
        }
        cmdl_sendText(line + "\r\n");
    }
    lift();
    e.clear();
}

void mill_waitReady() {
    MillJobRecord* r = mill_record();
    PlotModule& m = plot_module();
    OutputWriters& w = output_writers();
    PortSettings* p = port();
    if (r) r->confirmed = 0;
    const bool wait = !m.outputToFile && port_isSerial(p) && p->handle >= 0;
    // Input left from before is thrown away before the request goes out, so an old 1 cannot
    // confirm this contour.
    if (wait && w.portPurge) w.portPurge(p);
    cmdl_sendText("JN9999\r\n");
    if (!wait || !r) return;
    // Short reads, so that the key 1 counts at once and not only after the port's time-out.
    const int32_t savedTimeout = p->timeout;
    if (w.portSetTimeout) w.portSetTimeout(p, WAIT_SLICE);
    uint64_t deadline = port_tickCount() + MILL_WAIT_MAX;
    uint8_t byte = 0;
    while (byte != '1') {
        byte = 0;
        if (!w.portReadByte || !w.portReadByte(p, &byte)) byte = 0;
        if (port_tickCount() > deadline) {
            // After 1000000 ms, about 17 minutes, the user is asked. Stopping, or having no
            // service to ask, closes the port and aborts the job; carrying on starts a new period.
            auto ask = output_services().askStop;
            if (!ask || ask()) {
                if (w.portClose) w.portClose(p);
                m.abortRequested = 1;
                r->confirmed = 0;
                return;
            }
            deadline = port_tickCount() + MILL_WAIT_MAX;
        }
        if (auto process = output_services().processEvents) process();
        // The cancel button of the job ends the wait as well.
        if (m.abortRequested) break;
        if (r->confirmed) byte = '1';
    }
    // The setter takes tenths of a second, hence the division: a saved 3000 goes back as 30. The
    // handle is tested again because the port may have been closed while events were processed.
    if (w.portSetTimeout && p->handle >= 0) w.portSetTimeout(p, int32_t(savedTimeout / 100));
    r->confirmed = 0;
}

int16_t mill_begin(Document*) {
    // A job that no plot window prepared makes its record here.
    MillJobRecord* r = mill_record();
    if (!r && (r = cmdl_newRowRecord(gModule.record))) mill_readParamFile();
    if (!r) return 1;
    if (auto swap = output_services().swapCharHook) {
        r->savedHook = swap(reinterpret_cast<long>(&charHook));
        r->hookSet = 1;
    }
    r->firstLowering = 1;
    r->stopped = 0;
    cmdl_sendText(r->texts[MILL_TEXT_BEGIN]);
    r->points = std::make_unique<std::vector<MillElement>>();
    r->points->reserve(MILL_BUFFER_START);
    return 1;
}

int16_t mill_end(Document* doc) {
    MillJobRecord* r = mill_record();
    if (!r) return 1;
    if (!r->stopped && r->points) {
        // The order matters: the last contour goes out before the end text, and the second flush
        // writes what the return move put in the buffer. A stopped job skips all this and just
        // drops the buffer and restores the hook.
        mill_flushContour();
        cmdl_sendText(r->texts[MILL_TEXT_END]);
        cmdl_returnMove(doc);
        mill_flushContour();
        mill_waitReady();
    }
    r->points.reset();
    restoreHook(*r);
    return 1;
}

int16_t mill_abort(Document* doc) {
    if (MillJobRecord* r = mill_record()) r->stopped = 1;
    return mill_end(doc);
}

void mill_toolUpDown(int16_t up) {
    WriterState& ws = output_writerState();
    // A request for the position the tool already has sends nothing, so mill_flushContour can lift
    // at both ends of a contour without repeating the text.
    if ((up != 0) == (ws.penIsDown == 0)) return;
    MillJobRecord* r = mill_record();
    if (up) {
        if (r) cmdl_sendText(r->texts[MILL_TEXT_UP]);
    } else {
        // Nothing has been cut before the first lowering, so there is no contour to wait for.
        if (r && r->firstLowering)
            r->firstLowering = 0;
        else
            mill_waitReady();
        if (r) cmdl_sendText(r->texts[MILL_TEXT_DOWN]);
    }
    ws.penIsDown = up ? 0 : 1;
}

int16_t mill_jobHook(Document*, int32_t phase) {
    switch (phase) {
        case CMDL_HOOK_WINDOW_OPEN:
            mill_resetModule();
            if (!cmdl_newRowRecord(gModule.record)) return 0;
            mill_readParamFile();
            return 1;
        case CMDL_HOOK_WINDOW_CLOSE:
            mill_resetModule();
            return 1;
        case CMDL_HOOK_INIT_FILE:
            mill_readParamFile();
            return 1;
        case CMDL_HOOK_JOB_START:
            break;
        default:
            return 1;
    }
    MillJobRecord* r = mill_record();
    if (!r) return 0;
    for (;;) {
        // The dialog takes whole numbers, so a stored 12.7 is offered as 12. The question repeats
        // until it is cancelled or gets a number from 1 to 999, which is then saved as the
        // device's speed.
        const double whole = std::trunc(r->speed);
        int32_t speed = whole >= INT32_MIN && whole <= INT32_MAX ? int32_t(whole) : 0;
        const int answer = cmdl_askSpeed(&speed);
        if (answer == CMDL_ASK_CANCELLED) return 0;
        if (answer == CMDL_ASK_NUMBER && speed >= MILL_SPEED_MIN && speed <= MILL_SPEED_MAX) {
            r->speed = speed;
            dev_setDblValue(DBL_SPEED, speed);
            cfg_saveSettings();
            return 1;
        }
    }
}

void mill_moveTo(Document*, const double point[2]) {
    // Flushing first makes the move the first element of its contour, as mill_flushContour
    // expects.
    mill_flushContour();
    add(MILL_MOVE, point);
}

void mill_drawTo(Document*, const double point[2]) {
    add(MILL_CUT, point);
}

void mill_arcTo(Document* doc, const Arc* arc) {
    MillJobRecord* r = mill_record();
    if (!r) return;
    // A stop during the arc's event pump adds nothing.
    r->arcRunning = 1;
    cmdl_runArc(doc, arc, mill_moveTo, arcPiece, false);
    r->arcRunning = 0;
}
