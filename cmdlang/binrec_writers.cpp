#include "cmdlang/binrec_writers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/hpgl_writers.h"
#include "output/device.h"
#include "output/job_runner.h"
#include "output/output_report.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/segment_tiling.h"

namespace {

constexpr char MOVE = '>';
constexpr char DRAW = '=';
// The status exchange between segments may take two minutes (tenths of a second).
constexpr int32_t STATUS_TIMEOUT = 1200;
constexpr int32_t FEED_CRS = 50;
// An answer line carries its two numbers in bytes 2 to 9.
constexpr size_t ANSWER_MIN = 10;

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

double resolution() {
    return device() ? device()->resolution : 0;
}

PortSettings* plotterPort() {
    return &dev_module().plotterSettings.port;
}

// Whole device units, truncated toward zero; far beyond a record's values they stay finite.
int64_t units(double v) {
    return int64_t(std::clamp(std::trunc(v), -1e15, 1e15));
}

// Row A's values: X along, Y across.
void valuesA(const double p[2], int64_t& first, int64_t& second) {
    first = units(p[1] * resolution());
    second = units(p[0] * resolution());
}

// Row B's values: the across value flipped inside HEIGHT first, then X.
void valuesB(const double p[2], int64_t& first, int64_t& second) {
    const double height = device() ? device()->height : 0;
    first = units(height * resolution() - double(units(p[0] * resolution())));
    second = units(p[1] * resolution());
}

// Row A mirrors inside the device window when the device transports by itself and the user's
// first value is 0.
bool mirrorsA() {
    const PlotterSettings& s = dev_module().plotterSettings;
    return (s.options & DEV_OPT_AUTO_TRANSPORT) && s.rint[0] == 0 && plot_module().started;
}

void mirrorA(double p[2]) {
    const double* r = plot_module().deviceWindow;
    p[1] = r[3] - p[1] + r[1];
    p[0] = r[0] - p[0] + r[2];
}

void sendRecord(char type, int64_t first, int64_t second) {
    uint8_t record[6];
    brec_record(type, first, second, record);
    cmdl_sendBytes(record, sizeof record);
}

void pointA(const double given[2], char type) {
    double p[2] = {given[0], given[1]};
    if (mirrorsA()) mirrorA(p);
    int64_t first, second;
    valuesA(p, first, second);
    sendRecord(type, first, second);
    output_writerState().penIsDown = type == DRAW ? 1 : 0;
}

void pointB(const double p[2], char type) {
    int64_t first, second;
    valuesB(p, first, second);
    sendRecord(type, first, second);
    output_writerState().penIsDown = type == DRAW ? 1 : 0;
}

void purge(PortSettings* port) {
    if (output_writers().portPurge) output_writers().portPurge(port);
}

// Sends a question and reads the answer line into line. True when a line came.
bool ask(PortSettings* port, const char* question, char* line, int32_t size) {
    purge(port);
    cmdl_sendText(question);
    line[0] = 0;
    return output_writers().portReadLine &&
           output_writers().portReadLine(port, line, size) != PORT_READ_NONE;
}

bool askNumbers(PortSettings* port, const char* question, int32_t* p, int32_t* q) {
    char line[128];
    return ask(port, question, line, sizeof line) && brec_decodeAnswer(line, p, q);
}

// The window's two corners as the device answers them: lower left after "<3", upper right after
// "<4". False, after the message, when either answer did not come.
bool askCorners(int32_t lowerLeft[2], int32_t upperRight[2]) {
    PortSettings* port = plotterPort();
    port->flags &= ~PORT_F_NO_TIMEOUT_QUESTION;
    if (output_writers().portOpen) output_writers().portOpen(port, 20, 450);
    if (askNumbers(port, "<3\r", &lowerLeft[0], &lowerLeft[1]) &&
        askNumbers(port, "<4\r", &upperRight[0], &upperRight[1]))
        return true;
    hpgl_reportNoAnswer();
    return false;
}

bool inRange(int64_t v) {
    return v >= 0 && v <= BREC_VALUE_MAX;
}

// Every corner of the reach gives values a record carries.
bool jobFits() {
    double along[2], across[2];
    if (!plot_jobReach(along, across)) return true;
    const bool rowA = device() && device()->cmdLanguage == 9;
    for (double a : along) {
        for (double c : across) {
            double p[2] = {c, a};
            int64_t first, second;
            if (rowA) {
                if (mirrorsA()) mirrorA(p);
                valuesA(p, first, second);
            } else {
                if (units(c * resolution()) < 0) return false;
                valuesB(p, first, second);
            }
            if (!inRange(first) || !inRange(second)) return false;
        }
    }
    return true;
}

// The window query of both rows; row B turns the answers into its frame (the across values
// flipped inside HEIGHT) and keeps no value below 0. 1.
int16_t queryWindow(double rect[4], bool rowB) {
    const double res = resolution();
    if (!(res > 0)) return dev_queryWindowDefault(rect);
    int32_t lowerLeft[2], upperRight[2];
    if (!askCorners(lowerLeft, upperRight)) {
        // Row B too keeps the user's window as it is: it is already in the plot window's frame,
        // and turning it like an answer would put its left edge beyond its right one.
        dev_queryWindowDefault(rect);
    } else if (rowB) {
        const double height = device()->height;
        rect[1] = lowerLeft[1] / res;
        rect[0] = height - lowerLeft[0] / res;
        rect[3] = upperRight[1] / res;
        rect[2] = height - upperRight[0] / res;
    } else {
        rect[1] = lowerLeft[0] / res;
        rect[2] = lowerLeft[1] / res;
        rect[3] = upperRight[0] / res;
        rect[0] = upperRight[1] / res;
        cmdl_checkWindowAnswer(rect);
    }
    if (output_writers().portClose) output_writers().portClose(plotterPort());
    if (rowB)
        for (int i = 0; i < 4; ++i)
            rect[i] = std::max(rect[i], 0.0);
    return 1;
}

}  // namespace

void brec_record(char type, int64_t first, int64_t second, uint8_t out[6]) {
    // Within the tolerance of the segment's edge a point may lie a little outside what the job
    // check allowed: it goes to the edge of the values rather than wrapping to the far side.
    const auto value = [](int64_t v) {
        return uint16_t(std::clamp<int64_t>(v, 0, BREC_VALUE_MAX));
    };
    const uint16_t a = value(first), b = value(second);
    out[0] = uint8_t(type);
    out[1] = uint8_t(a >> 8);
    out[2] = uint8_t(a & 0xFF);
    out[3] = uint8_t(b >> 8);
    out[4] = uint8_t(b & 0xFF);
    out[5] = '\r';
}

bool brec_decodeAnswer(const char* line, int32_t* p, int32_t* q) {
    if (!line || std::strcspn(line, "\r\n") < ANSWER_MIN) return false;
    const auto number = [&](size_t at) {
        int32_t v = 0;
        for (size_t i = at; i < at + 4; ++i)
            v = v * 16 + (int32_t(uint8_t(line[i])) - 0x40);
        return v;
    };
    *p = number(2);
    *q = number(6);
    return true;
}

int16_t brec_jobHook(Document*, int32_t phase) {
    if (phase != CMDL_HOOK_JOB_START || jobFits()) return 1;
    outrep_keep(BREC_STR_OUT_OF_RANGE);
    return 0;
}

int32_t brec_segmentStart(Document*, int32_t, int32_t, double feed) {
    OutputWriters& w = output_writers();
    PortSettings* port = plotterPort();
    if (w.toolUpDown) w.toolUpDown(1);
    if (w.portSetTimeout) w.portSetTimeout(port, STATUS_TIMEOUT);
    // The status answers are not examined: a device that stays silent costs the time-out.
    char line[128];
    ask(port, "<1\r", line, sizeof line);
    purge(port);
    cmdl_sendText(std::string(FEED_CRS, '\r'));
    cmdl_sendCommand("]%04ld\r\r", long(units(feed)));
    ask(port, "<1\r", line, sizeof line);
    if (w.portSetTimeout) w.portSetTimeout(port, device() ? device()->timeout : 0);
    return 1;
}

void brec_moveToA(Document*, const double p[2]) {
    pointA(p, MOVE);
}

void brec_drawToA(Document*, const double p[2]) {
    pointA(p, DRAW);
}

int16_t brec_queryWindowA(double rect[4]) {
    return queryWindow(rect, false);
}

void brec_moveToB(Document*, const double p[2]) {
    pointB(p, MOVE);
}

void brec_drawToB(Document*, const double p[2]) {
    pointB(p, DRAW);
}

int16_t brec_queryWindowB(double rect[4]) {
    return queryWindow(rect, true);
}
