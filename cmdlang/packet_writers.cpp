/*
 * Turns moves, draws and solved spline runs into eight-byte records and delivers them as
 * checksummed packets. The command functions fill a record through pkt_integerPair or
 * pkt_scaledPair and hand it to cmdl_sendBytes; pkt_portWrite is the port end, which adds the
 * checksum and counts a packet as delivered only when the device stays silent after each of its
 * nine bytes. gModule holds the last delivered packet for readAnswers to repeat on request. A stop
 * by the user goes through the plot module's abort flag, which the send loops test.
 */
#include "cmdlang/packet_writers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "core/services_record.h"
#include "core/spline.h"
#include "output/device.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"

namespace {

PktModule gModule;

constexpr int32_t DATA_SIZE = 8;
constexpr int32_t REPEAT_ZEROS = 18;
constexpr int32_t PUMP_EVERY = 10;

double resolution() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d ? d->resolution : 0;
}

bool aborted() {
    const PlotModule& m = plot_module();
    return m.abortRequested;
}

void tool(int16_t up) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(up);
}

// The value is clamped while still a double, because converting one outside the integer range is
// undefined. -3.7 gives -3, and 1e12 gives 2147483647.
int64_t truncated(double v) {
    return int64_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

void send(const uint8_t data[DATA_SIZE]) {
    cmdl_sendBytes(data, DATA_SIZE);
}

void sendIntegerPair(char letter, double first, double second) {
    uint8_t data[DATA_SIZE];
    pkt_integerPair(letter, first, second, data);
    send(data);
}

void sendScaledPair(char letter, double first, double second) {
    uint8_t data[DATA_SIZE];
    pkt_scaledPair(letter, first, second, data);
    send(data);
}

// The answer 0xCA: the previous packet twice, each after 18 zero bytes.
void repeatPrevious(PortSettings* port) {
    static constexpr char zeros[REPEAT_ZEROS] = {};
    for (int i = 0; i < 2; ++i) {
        if (output_writers().portPurge) output_writers().portPurge(port);
        outrep_keep(0, {}, OUTREP_SOUND);
        // Written straight to the port, so no answers are read between the bytes; the loop in
        // readAnswers picks them up afterwards. Until a packet has been delivered, previous holds
        // nine zero bytes.
        port_write(port, zeros, REPEAT_ZEROS);
        port_write(port, gModule.previous, PKT_SIZE);
    }
}

// The device refused one packet too often, or answers without end: 1 when the user stops, which
// ends the job as a port failure.
bool userStops() {
    auto ask = output_services().askStop;
    if (!ask) core_traceMissingService("askStop");
    // Only an explicit no carries on. Without the question service the job stops, so a job that
    // can ask nobody does not resend for ever.
    if (ask && !ask()) return false;
    {
        PlotModule& m = plot_module();
        m.abortRequested = 1;
        m.plotState.portError = 1;
    }
    return true;
}

// Reads what the device answers after a byte. True when it answered anything. The window events
// run after every answer, and a device that keeps answering is asked about after the port's
// time-out as a silent one would be.
bool readAnswers(PortSettings* port) {
    bool answered = false;
    uint8_t answer;
    uint64_t since = port_tickCount();
    while (!aborted() && output_writers().portReadByte &&
           output_writers().portReadByte(port, &answer)) {
        answered = true;
        if (answer == PKT_ANSWER_REPEAT) repeatPrevious(port);
        if (auto process = output_services().processEvents) process();
        // A timeout of zero or less counts as 0, so the question comes as soon as the tick count
        // has moved on. Ports with PORT_F_NO_TIMEOUT_QUESTION are not asked about here.
        const uint64_t limit = port->timeout > 0 ? uint64_t(port->timeout) : 0;
        if (!(port->flags & PORT_F_NO_TIMEOUT_QUESTION) && port_tickCount() - since > limit) {
            if (userStops()) break;
            // The user chose to go on, so a full time-out passes before the next question.
            since = port_tickCount();
        }
    }
    return answered;
}

}  // namespace

PktModule& pkt_module() {
    return gModule;
}

void pkt_resetModule() {
    gModule = PktModule{};
}

uint8_t pkt_checksum(const uint8_t bytes[8]) {
    int32_t sum = 0;
    for (int i = 0; i < DATA_SIZE; ++i)
        sum += bytes[i];
    // With the setting on, a sum of 200 goes as 56 and a sum of 300 (low byte 44) as 212, so that
    // sum and checksum add up to 0 in the low byte. A sum of 100 stays 100.
    if (dev_module().plotterSettings.rint[4] != 0 && sum > 127) sum = -(sum & 0xFF);
    return uint8_t(sum & 0xFF);
}

void pkt_scaledValue(double v, int16_t* mantissa, int8_t* exponent) {
    // Scales by two until the size fits the mantissa, counting the steps in the exponent. 1000
    // doubles five times to 32000 and gives exponent -5; -100000 halves twice and gives -25000
    // with exponent 2.
    const double sign = v > 0 ? 1 : v < 0 ? -1 : 0;
    double c = std::fabs(v);
    int32_t n = 0;
    if (c < 32767) {
        // The bound of 127 ends the loop for 0, which doubling cannot raise, and keeps the
        // exponent within its signed byte.
        for (; n < 127 && c < 16383; ++n)
            c *= 2;
        *exponent = int8_t(-n);
    } else {
        for (; n < 127 && c > 32767; ++n)
            c /= 2;
        *exponent = int8_t(n);
    }
    // Beyond 2^127 x 32767 the mantissa stays at its largest.
    *mantissa = int16_t(std::clamp(std::floor(c + 0.5), 0.0, 32767.0) * sign);
}

void pkt_integerPair(char letter, double first, double second, uint8_t out[8]) {
    // Unsigned copies make the shifts below give two's complement bytes: -3 as the second value
    // goes as FD FF FF, and 1000 as the first as E8 03 00 00.
    const uint32_t a = uint32_t(truncated(first)), b = uint32_t(truncated(second));
    out[0] = uint8_t(letter);
    for (int i = 0; i < 4; ++i)
        out[1 + i] = uint8_t(a >> (8 * i));
    for (int i = 0; i < 3; ++i)
        out[5 + i] = uint8_t(b >> (8 * i));
}

void pkt_scaledPair(char letter, double first, double second, uint8_t out[8]) {
    int16_t m1, m2;
    int8_t e1, e2;
    pkt_scaledValue(first, &m1, &e1);
    pkt_scaledValue(second, &m2, &e2);
    out[0] = uint8_t(letter);
    out[1] = uint8_t(uint16_t(m1) & 0xFF);
    out[2] = uint8_t(uint16_t(m1) >> 8);
    out[3] = uint8_t(e1);
    out[4] = 0;
    out[5] = uint8_t(uint16_t(m2) & 0xFF);
    out[6] = uint8_t(uint16_t(m2) >> 8);
    out[7] = uint8_t(e2);
}

int16_t pkt_begin(Document* doc) {
    // The init file goes once, after the two start packets, not also inside the plot start.
    PlotState* s = plot_state();
    const int16_t initFileOn = s ? s->initFileOn : 0;
    if (s) s->initFileOn = 0;
    dev_beginPlot(doc);
    // Put back before dev_sendJobInitFile below, which has to find the user's own setting.
    if (s) s->initFileOn = initFileOn;
    sendIntegerPair('T', 0, dev_module().plotterSettings.height * resolution());
    sendIntegerPair('U', std::numeric_limits<int32_t>::max(), 0);
    dev_sendJobInitFile();
    return 1;
}

int16_t pkt_end(Document* doc) {
    cmdl_returnMove(doc);
    return 1;
}

void pkt_moveTo(Document*, const double p[2]) {
    // Moves and draws share the letter 'G', so only the tool state tells them apart; the tool has
    // to be up before the position goes out.
    tool(1);
    output_writerState().penIsDown = 0;
    // Points come as across, along, and the packet takes along first. The across value therefore
    // gets the three-byte field.
    sendIntegerPair('G', p[1] * resolution(), p[0] * resolution());
}

void pkt_drawTo(Document*, const double p[2]) {
    if (!output_writerState().penIsDown) tool(0);
    sendIntegerPair('G', p[1] * resolution(), p[0] * resolution());
}

int32_t pkt_segmentStart(Document* doc, int32_t, int32_t, double feed) {
    // The feed is an ordinary move to across 0 and along feed, so the tool is already up when the
    // 'S' packet follows.
    const double to[2] = {0, feed};
    pkt_moveTo(doc, to);
    static constexpr uint8_t stop[DATA_SIZE] = {'S', 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    send(stop);
    return 1;
}

void pkt_curveNative(Document*, int32_t first, int32_t last, int16_t) {
    PlotModule& m = plot_module();
    SplineModule& sm = spline_module();
    if (first < 0 || last <= first || last >= sm.splineWork.entries) return;
    // After a pump the next ten runs pass without one and the eleventh pumps again, unless other
    // code changes the count. It happens before the tool goes down, so a run cancelled here sends
    // nothing.
    if (m.pumpCountdown-- <= 0) {
        m.pumpCountdown = PUMP_EVERY;
        if (auto process = output_services().processEvents) process();
        if (m.abortRequested) return;
    }
    const SplineWork& w = sm.splineWork;
    tool(0);
    sendScaledPair('J', w.bx[first], w.by[first]);
    // A run from knot 0 to knot 3 goes as J0, K1 L1, K2 L2, K3 L3. The values are in device units
    // already and are not scaled by the resolution.
    for (int32_t k = first + 1; k < last; ++k) {
        ++sm.splineSegmentCount;
        sendIntegerPair('K', w.knotX[k], w.knotY[k]);
        sendScaledPair('L', w.bx[k], w.by[k]);
    }
    sendIntegerPair('K', w.knotX[last], w.knotY[last]);
    // Coefficients belong to the start of an interval, so the tangent at the last knot is the
    // derivative of the last cubic at its full length t. With b = 1, c = 2, d = 1 and t = 2 it is
    // 12 + 8 + 1 = 21.
    const int32_t i = last - 1;
    const double t = w.chord[i];
    sendScaledPair('L', 3 * w.dx[i] * t * t + 2 * w.cx[i] * t + w.bx[i],
                   3 * w.dy[i] * t * t + 2 * w.cy[i] * t + w.by[i]);
}

int32_t pkt_portWrite(PortSettings* port, const void* data, int32_t length) {
    const char* bytes = static_cast<const char*>(data);
    // Data that begins with a zero byte counts as empty even when a length is given, so a record
    // needs a non-zero first byte.
    if (!bytes || !bytes[0] || aborted()) return 0;
    uint8_t packet[PKT_SIZE] = {};
    const size_t size =
        length > 0 ? std::min<size_t>(size_t(length), DATA_SIZE) : strnlen(bytes, DATA_SIZE);
    std::memcpy(packet, bytes, size);
    // The text "AB" becomes 65, 66 and six zero bytes with checksum 131, or 125 when the setting
    // in pkt_checksum is on.
    packet[DATA_SIZE] = pkt_checksum(packet);
    int32_t resends = 0;
    for (int32_t pos = 0; pos < PKT_SIZE; ++pos) {
        if (aborted()) return 0;
        port_writeByte(port, char(packet[pos]));
        if (!readAnswers(port)) continue;
        // Any answer: the packet goes again from its first byte.
        pos = -1;
        // Ten resends pass without a question and the eleventh answered attempt asks. If the user
        // goes on, the count starts afresh.
        if (++resends > PKT_RESENDS_MAX) {
            if (userStops()) return 0;
            resends = 0;
        }
    }
    // Replaced only after full delivery, so a repeat request in the middle of a packet gets the
    // one before it.
    std::memcpy(gModule.previous, packet, PKT_SIZE);
    return 1;
}
