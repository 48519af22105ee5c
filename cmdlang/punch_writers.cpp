/*
 * Writes a job as binary records: a header, then one record for each line or arc piece, with a
 * running counter and positions in 16-bit device units. The job's parameters, last position and
 * counter live in one PunchJobRecord held by gModule, made when the plot window opens or else by
 * punch_begin. At job start punch_jobHook checks the reach, fills the record from the user values,
 * runs the dialog and stores the result. punch_moveTo sends no cut; it sets where the next one
 * starts and lets a pending stop go out.
 */
#include "cmdlang/punch_writers.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "cmdlang/device_text.h"
#include "cmdlang/machine_tool.h"
#include "core/program_settings.h"
#include "core/services_record.h"
#include "output/device.h"
#include "output/job_runner.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/bytes.h"

namespace {

PunchModule gModule;

constexpr int32_t RINT1 = 0, RINT2 = 1, RINT3 = 2, RINT4 = 3, RINT5 = 4;

// Record bytes.
constexpr uint8_t JOB_MARK = 0x01;
constexpr uint8_t RECORD_START = 0x02;
constexpr uint8_t DATA_MARK = 0x06;
constexpr uint8_t RECORD_END_1 = 0x07;
constexpr uint8_t RECORD_END_2 = 0x03;
constexpr uint8_t KIND_HEADER = 0x1B;
constexpr uint8_t KIND_LINE = 0x10;
constexpr uint8_t KIND_ARC = 0x13;
constexpr uint8_t KIND_STOP = 0x15;
constexpr uint16_t NO_POSITION = 0x7FFF;
// The lengths cover the whole record, from RECORD_START to both end bytes. A stop is 6 bytes of
// head, 4 of position, 2 of marks and 2 of tail, 14 in all; a line adds 4 for its end, and an arc
// 8 more for centre, radius and direction. A change to the fields has to change these too.
constexpr uint16_t HEADER_LENGTH = 21;
constexpr uint16_t STOP_LENGTH = 14;
constexpr uint16_t LINE_LENGTH = 18;
constexpr uint16_t ARC_LENGTH = 26;

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

double resolution() {
    return device() ? device()->resolution : 0;
}

bool fits(double units) {
    return units >= PUNCH_COORD_MIN && units <= PUNCH_COORD_MAX;
}

// Device units truncated toward zero; false for a value beyond what a record carries.
bool toUnits(double mm, int32_t* out) {
    const double units = std::trunc(mm * resolution());
    // Tested before the conversion to an integer. A NaN fails both comparisons and is refused as
    // well, and out is left as it was.
    if (!fits(units)) return false;
    *out = int32_t(units);
    return true;
}

// Every corner that the job can reach fits the records.
bool jobFits() {
    double along[2], across[2];
    // With no reach to check the job is let through; placePoint still tests each point as it
    // comes.
    if (!plot_jobReach(along, across)) return true;
    int32_t unused;
    for (double v : {along[0], along[1], across[0], across[1]})
        if (!toUnits(v, &unused)) return false;
    return true;
}

// A point that a record cannot carry stops the job rather than go out wrapped.
bool placePoint(const double point[2], int32_t* x, int32_t* y) {
    // Points come as across, along, so x is taken from the second value.
    if (toUnits(point[1], x) && toUnits(point[0], y)) return true;
    plot_module().abortRequested = 1;
    return false;
}

// A record's head: start, counter, length and compensation byte.
void head(bytes::Writer& w, int32_t counter, uint16_t length, int32_t compensation) {
    w.u8(RECORD_START);
    // Only the low 16 bits go out, so a counter of 65536 is sent as 0.
    w.u16le(uint16_t(counter));
    w.u16le(length);
    w.u8(uint8_t(compensation));
}

void tail(bytes::Writer& w) {
    w.u8(RECORD_END_1);
    w.u8(RECORD_END_2);
}

void send(const bytes::Writer& w) {
    cmdl_sendBytes(w.data().data(), int32_t(w.size()));
}

void sendStop(PunchJobRecord& r) {
    bytes::Writer w;
    head(w, ++r.counter, STOP_LENGTH, 0);
    // A stop belongs to no place, so both position fields carry the filler value that the header
    // uses too.
    w.u16le(NO_POSITION);
    w.u16le(NO_POSITION);
    w.u8(DATA_MARK);
    w.u8(KIND_STOP);
    tail(w);
    send(w);
}

// The head of a cut from the last position to (x, y), which becomes the last position.
void cutHead(bytes::Writer& w, PunchJobRecord& r, uint16_t length, uint8_t kind, int32_t x,
             int32_t y) {
    head(w, ++r.counter, length, r.compensation);
    w.i16le(int16_t(r.x));
    w.i16le(int16_t(r.y));
    w.u8(DATA_MARK);
    w.u8(kind);
    w.i16le(int16_t(x));
    w.i16le(int16_t(y));
    // The end becomes the next start, so consecutive cuts join without a move between them.
    r.x = x;
    r.y = y;
}

// Speed and tool size in tenths, truncated: for the settings, and held within the header's 16
// bits.
int32_t tenths(double v) {
    const double t = std::trunc(v * 10);
    // Conversion outside the integer range is undefined, so such values give 0. 2.57 gives 25.
    return t >= INT32_MIN && t <= INT32_MAX ? int32_t(t) : 0;
}
uint16_t headerTenths(double v) {
    // 7000.0 gives 70000 tenths and is held at 65535; a negative value goes as 0.
    return uint16_t(std::clamp(tenths(v), 0, 0xFFFF));
}

int32_t divisor() {
    const DeviceRecord* d = device();
    // This is the device's own value, not the user's. A zero falls back to the constant, which
    // keeps the division in arcPiece from dividing by zero.
    return d && d->rint[RINT1] != 0 ? d->rint[RINT1] : PUNCH_ARC_DIVISOR;
}

// A piece longer than the tool and than the radius / the device's divisor goes out as an arc
// record; others, and one whose centre or radius a record cannot carry, as a line.
void arcPiece(Document* doc, const CmdlArcPiece& a) {
    PunchJobRecord* r = punch_record();
    const Arc& p = a.piece;
    const double end[2] = {p.endY, p.endX};
    const double chord = std::hypot(p.endX - p.startX, p.endY - p.startY);
    int32_t centreX, centreY, radius;
    // With radius 50, divisor 100 and tool size 2 the chord has to exceed both 0.5 and 2: a chord
    // of 1.5 goes as a line, one of 3 as an arc. The conversions come last and only fill the
    // centre and radius used below.
    if (!r || !(chord > p.radius / divisor() && chord > r->toolSize) ||
        !toUnits(a.centre[1], &centreX) || !toUnits(a.centre[0], &centreY) ||
        !toUnits(p.radius, &radius)) {
        punch_drawTo(doc, end);
        return;
    }
    int32_t x, y;
    if (!placePoint(end, &x, &y)) return;
    bytes::Writer w;
    cutHead(w, *r, ARC_LENGTH, KIND_ARC, x, y);
    w.i16le(int16_t(centreX));
    w.i16le(int16_t(centreY));
    w.i16le(int16_t(radius));
    const uint8_t direction = a.clockwise ? 0 : 1;
    w.u8(direction);
    w.u8(direction);
    tail(w);
    send(w);
}

}  // namespace

PunchModule& punch_module() {
    return gModule;
}

void punch_resetModule() {
    cmdl_freeRowRecord(gModule.record);
}

PunchJobRecord* punch_record() {
    return cmdl_liveRowRecord(gModule.record);
}

void punch_fromSettings(PunchJobRecord* r) {
    if (!r) return;
    const int32_t* rint = dev_module().plotterSettings.rint;
    r->speed = rint[RINT1] * 0.1;
    r->toolSize = rint[RINT2] * 0.1;
    r->toolKind = rint[RINT3];
    // Two values share one setting, the low byte and the rest: 515 = 2 * 256 + 3 gives
    // compensation 3 and scrap removal 2. RINT5 is packed the same way.
    r->compensation = rint[RINT4] & 255;
    r->scrapRemoval = rint[RINT4] >> 8;
    r->strokeRate = rint[RINT5] & 255;
    r->lubrication = rint[RINT5] >> 8;
}

void punch_toSettings(const PunchJobRecord* r) {
    if (!r) return;
    int32_t* rint = dev_module().plotterSettings.rint;
    rint[RINT1] = tenths(r->speed);
    rint[RINT2] = tenths(r->toolSize);
    rint[RINT3] = r->toolKind;
    // The reverse of punch_fromSettings. Compensation has to stay within 0 to 255, or it would
    // spill into the scrap removal part.
    rint[RINT4] = r->scrapRemoval * 256 + r->compensation;
    rint[RINT5] = r->lubrication * 256 + r->strokeRate;
}

int16_t punch_begin(Document*) {
    // A job that no plot window prepared makes its record here.
    PunchJobRecord* r = punch_record();
    if (!r && (r = cmdl_newRowRecord(gModule.record))) punch_fromSettings(r);
    cmdl_sendBytes(&JOB_MARK, 1);
    bytes::Writer w;
    head(w, 1, HEADER_LENGTH, 0);
    w.u16le(NO_POSITION);
    w.u16le(NO_POSITION);
    w.u8(DATA_MARK);
    w.u8(KIND_HEADER);
    // Without a record the job still gets a complete header, with its parameters as 0.
    w.u16le(r ? headerTenths(r->speed) : 0);
    w.u16le(r ? headerTenths(r->toolSize) : 0);
    w.u8(uint8_t(r ? r->toolKind : 0));
    w.u8(uint8_t(r ? r->strokeRate : 0));
    w.u8(uint8_t(r ? r->lubrication : 0));
    tail(w);
    send(w);
    if (r) {
        // The header went out as number 1, so the next record counts up to 2. Clearing stopPending
        // keeps a stop left over from an earlier job out of this one.
        r->counter = 1;
        r->stopPending = 0;
    }
    return 1;
}

int16_t punch_end(Document*) {
    cmdl_sendBytes(&JOB_MARK, 1);
    return 1;
}

// Nothing to send: each cut record carries its own start and end, so the tool has no separate up
// or down command.
void punch_toolUpDown(int16_t) {}

int16_t punch_jobHook(Document* doc, int32_t phase) {
    switch (phase) {
        case CMDL_HOOK_WINDOW_OPEN:
            return cmdl_newRowRecord(gModule.record) ? 1 : 0;
        case CMDL_HOOK_WINDOW_CLOSE:
            punch_resetModule();
            return 1;
        case CMDL_HOOK_JOB_START:
            break;
        default:
            return 1;
    }
    PunchJobRecord* r = punch_record();
    if (!r) return 0;
    // The records have no wider form: a job reaching beyond them is refused before anything goes.
    if (!jobFits()) {
        outrep_keep(PUNCH_STR_OUT_OF_RANGE);
        return 0;
    }
    // Read before the dialog and written back only after it is confirmed, so a cancelled job
    // leaves the user values as they were.
    punch_fromSettings(r);
    auto dialog = output_services().jobDialog;
    if (!dialog) {
        core_traceMissingService("jobDialog");
        return 0;
    }
    if (!dialog(PUNCH_DIALOG, doc)) return 0;
    punch_toSettings(r);
    cfg_saveSettings();
    return 1;
}

void punch_moveTo(Document*, const double point[2]) {
    PunchJobRecord* r = punch_record();
    // The position is stored before any stop goes out; a point that does not fit ends the move
    // here, with the job stopped.
    if (!r || !placePoint(point, &r->x, &r->y)) return;
    if (r->stopPending) {
        r->stopPending = 0;
        sendStop(*r);
    }
    // Set after the check above, so the first move only arms the stop and the second sends it. The
    // stop thus falls between two loops, and the last loop gets none unless another move follows.
    if (r->scrapRemoval == PUNCH_SCRAP_LOOP) r->stopPending = 1;
}

void punch_drawTo(Document*, const double point[2]) {
    PunchJobRecord* r = punch_record();
    int32_t x, y;
    if (!r || !placePoint(point, &x, &y)) return;
    bytes::Writer w;
    cutHead(w, *r, LINE_LENGTH, KIND_LINE, x, y);
    tail(w);
    send(w);
}

void punch_objectEnd(Document*, DocObject*) {
    PunchJobRecord* r = punch_record();
    // Only marks the stop; it goes out with the next move, ahead of the next object's first cut.
    if (r && r->scrapRemoval == PUNCH_SCRAP_OBJECT) r->stopPending = 1;
}

void punch_arcTo(Document* doc, const Arc* arc) {
    // cmdl_runArc gets the two callbacks: punch_moveTo for moves, and arcPiece to choose between
    // arc and line for each piece.
    cmdl_runArc(doc, arc, punch_moveTo, arcPiece);
}
