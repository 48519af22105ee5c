#include "cmdlang/stepcode_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "output/device.h"
#include "output/output_geometry.h"
#include "output/output_writers.h"

namespace {

constexpr char STX = 0x02, ETX = 0x03, OFFSET = 0x20;
constexpr int32_t BASE = 95;

// Command bytes by digit counts: row gY + 3, column gX + 3. The centre (no step) is never sent.
constexpr uint8_t COMMANDS[7][7] = {
    {19, 43, 47, 31, 46, 42, 18},  {51, 23, 59, 35, 58, 22, 50}, {55, 63, 27, 39, 26, 62, 54},
    {29, 33, 37, 127, 38, 34, 30}, {53, 61, 25, 36, 24, 60, 52}, {49, 21, 57, 32, 56, 20, 48},
    {17, 41, 45, 28, 44, 40, 16},
};

// The base-95 digits of |v|, most significant first, and their count, negative for v < 0.
int32_t digits(int32_t v, std::string& out) {
    const int32_t a = std::abs(v);
    const int32_t d[3] = {a / (BASE * BASE), a / BASE % BASE, a % BASE};
    const int32_t count = d[0] ? 3 : d[1] ? 2 : d[2] ? 1 : 0;
    for (int32_t i = 3 - count; i < 3; ++i)
        out += char(d[i]);
    return v < 0 ? -count : count;
}

void sendRecord(const std::string& data) {
    cmdl_sendText(step_record(data));
}

void tool(int16_t up) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(up);
}

// The step of (dX, dY) device units, in chunks that the records carry.
void step(double dx, double dy) {
    const double x = std::floor(dx + 0.5), y = std::floor(dy + 0.5);
    const double m = std::max(std::fabs(x), std::fabs(y));
    const double chunks = std::trunc(m / STEP_PART_MAX + 1);
    const int32_t cx = int32_t(std::trunc(x / chunks)), cy = int32_t(std::trunc(y / chunks));
    const std::string data = step_stepData(cx, cy);
    if (data.empty()) return;
    const std::string record = step_record(data);
    for (double k = 0; k < chunks; ++k)
        cmdl_sendText(record);
    // The device went chunks x the chunk: what the division left is carried into the next step.
    const double sent[2] = {chunks * cy, chunks * cx};
    plot_advanceDevicePos(sent);
}

void stepTo(const double p[2]) {
    double d[2];
    if (plot_toDeviceDelta(p, d)) step(d[1], d[0]);
}

}  // namespace

std::string step_record(const std::string& data) {
    std::string record{STX, OFFSET};
    for (char c : data)
        record += char(c + OFFSET);
    record += ETX;
    return record;
}

std::string step_stepData(int32_t x, int32_t y) {
    std::string xs, ys;
    const int32_t gx = digits(x, xs), gy = digits(y, ys);
    if (gx == 0 && gy == 0) return {};
    return char(COMMANDS[gy + 3][gx + 3]) + xs + ys;
}

int16_t step_begin(Document*) {
    output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
    sendRecord({0x07, 0x5E});
    sendRecord({0x04, 0x01});
    dev_sendJobInitFile();
    return 1;
}

int16_t step_end(Document* doc) {
    cmdl_returnMove(doc);
    sendRecord({0x0F});
    return 1;
}

void step_toolUpDown(int16_t up) {
    sendRecord({char(up ? 0x03 : 0x02)});
    output_writerState().penIsDown = up ? 0 : 1;
}

void step_moveTo(Document*, const double p[2]) {
    tool(1);
    stepTo(p);
}

void step_drawTo(Document*, const double p[2]) {
    if (!output_writerState().penIsDown) tool(0);
    stepTo(p);
}

int32_t step_segmentStart(Document* doc, int32_t, int32_t, double feed) {
    return cmdl_feedAlong(doc, feed, step_moveTo);
}
