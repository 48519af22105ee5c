/*
 * Supplies the plot starts, segment feeds, window questions, pen choices and job dialogs in which
 * HP-GL devices differ. Most feeds lift the tool and send one command, while the roll feeds share
 * rollCut, which consumes the job's cut list. The window questions run through query, which asks,
 * converts, checks and closes the port, with adjustments passed in as functions. The job hooks
 * write the dialog's values into the plotter settings, and the plot starts and pen choice read
 * them from there, so the hook has to run first for new values to count.
 */
#include "cmdlang/hpgl_variants.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string>

#include "cmdlang/default_writers.h"
#include "cmdlang/device_text.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/hpgl_writers.h"
#include "core/program_settings.h"
#include "core/services_record.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "platform/numtext.h"

namespace {

// The roll feeds wait up to two minutes for a cut to finish.
constexpr int32_t CUT_TIMEOUT = 1200;

const DeviceRecord* device() {
    return dev_module().deviceRecord;
}

PlotterSettings& settings() {
    return dev_module().plotterSettings;
}

PortSettings* plotterPort() {
    return &settings().port;
}

int32_t deviceFlags() {
    return device() ? device()->flags : 0;
}

double resolution() {
    return device() ? device()->resolution : 0;
}

long units(double mm) {
    return cmdl_whole(mm * resolution());
}

void lift() {
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
}

// The speed string of the plot start: with CUT the cut row's entry (SPEED + 3) when present, else
// entry SPEED.
void sendSpeed() {
    const DeviceRecord* d = device();
    const PlotterSettings& s = settings();
    if (!d || s.speed < 0 || s.speed >= 3) return;
    auto at = [&](size_t i) -> const char* {
        return i < d->speedStrings.size() ? d->speedStrings[i] : nullptr;
    };
    const char* text = s.cut ? at(size_t(s.speed) + 3) : nullptr;
    cmdl_sendText(text && *text ? text : at(size_t(s.speed)));
}

void sendInitFile() {
    const PlotState* st = plot_state();
    if (st && st->initFileOn) dev_sendInitFile(plotterPort(), st->initFile);
}

// STRINIT from the origin and the speed string, the start of most plot starts here.
void sendInitAndSpeed() {
    output_writerState().devicePos[0] = output_writerState().devicePos[1] = 0;
    if (device()) cmdl_sendText(device()->strInit);
    sendSpeed();
}

// The tool of the tool choice; multi-pen devices count their tools from 1 there.
int32_t currentTool() {
    // On a multi-pen device choice 3 is therefore tool 2, on others choice 2 is.
    const PlotModule& m = plot_module();
    return m.plotWindowData.toolChoice - ((deviceFlags() & CMDL_F_MULTI_PEN) ? 1 : 0);
}

bool penParametersInUse() {
    return currentTool() == 2 && (deviceFlags() & HPGL_F_PEN_PARAMETERS);
}

// Speed, and with a plunge axis (RINT1) the pen's up and down heights and plunge speed.
void sendPenMotion() {
    // RINT1 of 0 means there is no plunge axis, and only the speed is sent. The speed value is
    // divided by ten, so 250 goes out as 25.0.
    const int32_t* rint = settings().rint;
    hpgl_send("VS%.1lf;\r", dev_getDblValue(0) / 10);
    if (rint[0] == 0) return;
    // A lifted height below 1 is replaced by 10 and written back to the settings, so later calls
    // see the corrected value too.
    if (dev_getDblValue(2) < 1) dev_setDblValue(2, 10.0);
    hpgl_send("ZP%ld,%ld;\r", units(dev_getDblValue(2)), units(dev_getDblValue(1)));
    hpgl_send("ZS20,%ld;\r", long(rint[1]));
}

// A device string that the definition file gives as a format without arguments: only "%%"
// stands for something, the rest is sent as it is.
std::string collapsePercents(const char* text) {
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        out += *p;
        // The second percent sign of a pair is skipped, so "A%%B" becomes "A%B" and a single sign
        // stays. A null text gives an empty string.
        if (p[0] == '%' && p[1] == '%') ++p;
    }
    return out;
}

// Feeds the copies of the cut list past the knife, cutting each off, then the rest of the feed.
int32_t rollCut(int32_t column, double feed, bool baseFromDefinition) {
    // Positions in the cut list count from where the media stands now, and cutBase is added to
    // each. With base 5, cuts at 100 and 250 and a feed of 180, it feeds 105 and cuts, which
    // leaves 145 for the second cut and 75 of feed. The remaining 75 is fed last and the second
    // cut is stored as 70, ready for the next call.
    lift();
    OutputWriters& w = output_writers();
    if (w.portSetTimeout) w.portSetTimeout(plotterPort(), CUT_TIMEOUT);
    PlotState* st = plot_state();
    const DeviceRecord* d = device();
    if (st && d && st->cutList && (settings().options & DEV_OPT_CUT_OFF) && st->cutCount > 0) {
        // Unless the definition's value is forced, an offset already set, such as the one
        // readCutBase got from the device, is kept.
        if (baseFromDefinition || st->cutBase == 0) st->cutBase = d->rint[0];
        int32_t used = 0;
        for (int32_t i = 0; i < st->cutCount; ++i) {
            const double position = st->cutList[i] + st->cutBase;
            // The final call ends the job exactly on the last cut.
            if (column == INT_MAX && i == st->cutCount - 1) feed = position;
            // The list is worked through in order, so the first cut beyond this feed ends the loop
            // and it waits with all later ones for another call.
            if (feed < position) break;
            hpgl_send("FM 3\rFL %ld\rFF\rFC\r", units(position));
            // The later cuts are moved back by the length just fed, because the next feed starts
            // from here.
            for (int32_t j = i + 1; j < st->cutCount; ++j)
                st->cutList[j] -= cmdl_whole(position);
            feed -= position;
            used = i + 1;
        }
        // The uncut rest also moves the media, so the waiting cuts are shortened by it while they
        // close up to the front of the list. This applies even when no cut was made.
        const int32_t rest = cmdl_whole(feed);
        for (int32_t j = used; j < st->cutCount; ++j)
            st->cutList[j - used] = st->cutList[j] - rest;
        st->cutCount -= used;
    }
    if (feed > 0) hpgl_send("FM 3\rFL %ld\rFF\r", units(feed));
    // The long timeout holds only for the feed; the device's normal one, or 450, comes back
    // afterwards.
    if (w.portSetTimeout) w.portSetTimeout(plotterPort(), d ? d->timeout : 450);
    return 1;
}

// The page feeds: a move along the media, then the device's command.
int32_t moveAndSend(Document* doc, bool liftFirst, double along, const char* command) {
    if (liftFirst) lift();
    const double to[2] = {0, along};
    hpgl_moveTo(doc, to);
    // The command is passed as an argument, not as the format, so a percent sign in it would be
    // sent unchanged.
    hpgl_send("%s", command);
    return 1;
}

// Window answers: left, bottom, right, top in millimetres.
enum { LEFT, BOTTOM, RIGHT, TOP };
using Adjust = void (*)(double a[4]);

void toRect(const double a[4], double rect[4]) {
    rect[0] = a[TOP];
    rect[1] = a[LEFT];
    rect[2] = a[BOTTOM];
    rect[3] = a[RIGHT];
}

// Asks the device, adjusts the answer before and after the check of its size, and closes the
// port. Without an answer the message is shown and the rectangle is left to the caller.
bool query(const char* request, double rect[4], Adjust before, Adjust after) {
    // The device's answer is in its own units and in the order left, bottom, right, top. The first
    // adjustment sees it in millimetres in that order, the second sees the checked rectangle as
    // top, left, bottom, right.
    double a[4];
    const double r = resolution();
    // The resolution must be positive, as the answer is divided by it.
    const bool answered = hpgl_askWindow(request, a) && r > 0;
    if (answered) {
        for (double& v : a)
            v /= r;
        if (before) before(a);
        toRect(a, rect);
        cmdl_checkWindowAnswer(rect);
        if (after) after(rect);
    } else {
        hpgl_reportNoAnswer();
    }
    // The port is closed only after the second adjustment, which may therefore send a further
    // request, as readCutBase does.
    if (output_writers().portClose) output_writers().portClose(plotterPort());
    return answered;
}

int16_t queryOrDefault(const char* request, double rect[4], Adjust before, Adjust after) {
    // A silent device is no failure here: the user's width and height take its place and the
    // result is still 1.
    if (!query(request, rect, before, after)) dev_queryWindowDefault(rect);
    return 1;
}

// After the window: the cut-off offset the device reports (its first number).
void readCutBase(double*) {
    PlotState* st = plot_state();
    OutputWriters& w = output_writers();
    if (!st || !(settings().options & DEV_OPT_CUT_OFF) || resolution() <= 0) return;
    if (w.portWrite) w.portWrite(plotterPort(), "OW102;", 0);
    char line[128] = {};
    if (!w.portReadLine || w.portReadLine(plotterPort(), line, sizeof line) != 1) return;
    char* end = nullptr;
    // If the line holds no number, end stays at its start and the old offset is kept. The sign is
    // dropped: -400 at resolution 40 gives 10 mm.
    const double v = num_strtod(line, &end);
    if (end != line) st->cutBase = std::fabs(v / resolution());
}

void limitLength(double rect[4]) {
    // The user's width caps the length but never stretches it: a left edge of 10, a length of 900
    // and a width of 600 end at 610.
    rect[3] = rect[1] + std::min(rect[3] - rect[1], settings().width);
}

}  // namespace

int16_t hpgl_beginSetPen(Document*) {
    WriterState& ws = output_writerState();
    ws.penIsDown = 0;
    const PlotModule& m = plot_module();
    if (!m.moveToOriginOnly) ws.devicePos[0] = ws.devicePos[1] = 0;
    const DeviceRecord* d = device();
    const PlotterSettings& s = settings();
    if (d) {
        cmdl_sendText(d->strInit);
        cmdl_sendText(s.cut ? d->strInitCut : d->strInitDraw);
        // RINT1 holds the pen number for cutting and RINT2 the one for drawing.
        const int32_t pen = s.cut ? s.rint[0] : s.rint[1];
        if (d->flags & HPGL_F_SELECT_PEN) hpgl_send("SP%i;", int(pen));
        sendSpeed();
        if (s.accel >= 0 && s.accel < 3 && size_t(s.accel) < d->accelStrings.size())
            cmdl_sendText(d->accelStrings[size_t(s.accel)]);
    }
    sendInitFile();
    return 1;
}

int16_t hpgl_beginSpeedOnly(Document*) {
    sendInitAndSpeed();
    sendInitFile();
    return 1;
}

int16_t hpgl_beginFrameWidth(Document*) {
    sendInitAndSpeed();
    // The frame width comes from the user's height setting, since height is the direction across
    // the media.
    hpgl_send("FW %ld;", units(settings().height));
    sendInitFile();
    return 1;
}

int16_t hpgl_beginPenTable(Document* doc) {
    // Without pen parameters this is the ordinary plot start. With them, the first special string
    // takes the place of the init strings.
    if (!penParametersInUse()) return dev_beginPlot(doc);
    const DeviceRecord* d = device();
    if (d && !d->strSpecial.empty()) cmdl_sendText(collapsePercents(d->strSpecial[0]));
    sendPenMotion();
    const int32_t* rint = settings().rint;
    hpgl_send("PW%ld,%ld,%ld,%ld;\r", long(rint[2]), long(rint[3]), long(rint[4]), long(rint[5]));
    return 1;
}

int16_t hpgl_beginMilling(Document* doc) {
    dev_beginPlot(doc);
    const int32_t* rint = settings().rint;
    // The RINT values count hundredths. With the surface at 30, RINT4 = 500, RINT5 = 200, RINT6 =
    // 100 and the default lift of 20, the tool travels at 30 - 4 + 20 = 46 and cuts at 30 - 6 =
    // 24. Both are then scaled by the resolution.
    const double surfaceZ = device() ? device()->plotOffsetZ : 0;
    // This local value hides the function lift() for the rest of the method.
    const double lift = dev_getDblValue(0) == 0 ? 20.0 : dev_getDblValue(0);
    const double zUp = surfaceZ - (rint[3] - rint[5]) / 100.0 + lift;
    const double zDown = surfaceZ - (rint[3] - rint[5] + rint[4]) / 100.0;
    hpgl_send("VS%.1lf;\r", rint[0] / 100.0);
    hpgl_send("ZS%.1lf,%.1lf;\r", rint[1] / 10.0, rint[2] / 10.0);
    hpgl_send("ZP%.2lf,%.2lf;\r", zUp * resolution(), zDown * resolution());
    return 1;
}

int16_t hpgl_beginEngrave(Document*) {
    // A stored 0 selects the default, so neither the base nor the scale can really be 0.
    const double base = dev_getDblValue(0) == 0 ? 230.0 : dev_getDblValue(0);
    const double scale = dev_getDblValue(1) == 0 ? 80.0 : dev_getDblValue(1);
    const int32_t* rint = settings().rint;
    sendInitAndSpeed();
    hpgl_send(";VS%.1f;", rint[0] / 100.0 / 2.54);
    // The scale is a percentage: RINT2 = 50 with the defaults gives 50 * 80 / 100 + 230 = 270.
    hpgl_send("ZD%ld;", long(cmdl_whole(rint[1] * scale / 100 + base)));
    sendInitFile();
    return 1;
}

int32_t hpgl_feedRollCut(Document*, int32_t column, int32_t, double feed) {
    return rollCut(column, feed, false);
}

int32_t hpgl_feedRollCutRint(Document*, int32_t column, int32_t, double feed) {
    return rollCut(column, feed, true);
}

int32_t hpgl_feedPage0(Document* doc, int32_t, int32_t, double feed) {
    return moveAndSend(doc, true, feed, "!PG0;");
}

int32_t hpgl_feedPage(Document* doc, int32_t, int32_t, double feed) {
    return moveAndSend(doc, true, feed, "PG;");
}

int32_t hpgl_feedInit(Document* doc, int32_t, int32_t, double feed) {
    return moveAndSend(doc, false, feed, "IN;");
}

int32_t hpgl_feedPageDevice(Document* doc, int32_t, int32_t, double feed) {
    // The tool only returns to zero along the media, and the command itself carries the length.
    // The formatted string is a temporary that lives until moveAndSend has returned.
    return moveAndSend(doc, true, 0, num_format("PG%ld;", units(feed)).c_str());
}

int32_t hpgl_feedPageMm(Document* doc, int32_t, int32_t, double feed) {
    // The length goes out in whole millimetres, not in device units.
    return moveAndSend(doc, true, 0, num_format("PG%ld;", long(cmdl_whole(feed))).c_str());
}

int32_t hpgl_feedZt3(Document*, int32_t, int32_t, double feed) {
    lift();
    const PlotModule& m = plot_module();
    const double left = m.deviceWindow[1];
    // The feed is measured from the window's left edge, which need not be 0.
    hpgl_send("PU;PA%ld,0;ZT3;", units(left + feed));
    return 1;
}

int32_t hpgl_feedAbsolute(Document* doc, int32_t, int32_t, double feed) {
    lift();
    hpgl_send("PU;PA%ld,0;", units(feed));
    // Sending the start strings again also sets the tracked device position back to the origin.
    dev_beginPlotSpeed(doc);
    return 1;
}

int32_t hpgl_feedSheetOff(Document*, int32_t, int32_t, double feed) {
    lift();
    hpgl_send("PU;PA%ld,1;PD%ld,0;SO;", units(feed), units(feed));
    return 1;
}

int32_t hpgl_feedLength(Document*, int32_t, int32_t, double feed) {
    lift();
    // A feed of zero or less sends nothing, yet the segment still counts as done.
    if (feed > 0) hpgl_send("FL %ld;\rFF;\r", units(feed));
    return 1;
}

int32_t hpgl_feedFrame(Document*, int32_t, int32_t, double feed) {
    lift();
    // The length is given in thousandths of an inch: 254 mm becomes 10000.
    hpgl_send(" !FR%ld@ ", long(cmdl_whole(feed / 0.0254)));
    return 1;
}

int32_t hpgl_feedRotated(Document* doc, int32_t, int32_t, double feed) {
    lift();
    const char* advance = dev_module().currentDeviceId == HPGL_ID_PAGE_FEED ? "PG;" : "FR;";
    // Rotation is switched off and the page length set before the advance; afterwards the rotation
    // by 180 is restored and the plot start is sent again.
    hpgl_send("RO0;PS%ld;%sPS;RO180;", units(feed), advance);
    dev_beginPlotSpeed(doc);
    return 1;
}

int32_t hpgl_feedCrossCut(Document*, int32_t, int32_t, double feed) {
    lift();
    const PlotModule& m = plot_module();
    const double right = m.deviceWindow[3];
    const long w = units(right);
    hpgl_send("PU;PA%ld,0;PD;PA%ld,0;PU;", w, w);
    // Tool 4 draws from the right edge back by the feed: with the edge at 600 and a feed of 200 it
    // runs from 600 to 400. The init string that follows replaces the settings this tool change
    // left behind.
    hpgl_send("SP4;PD;PA%ld,0;PU;", units(right - feed));
    if (const DeviceRecord* d = device())
        cmdl_sendText(settings().cut ? d->strInitCut : d->strInitDraw);
    hpgl_send("PU;PA%ld,0;PD;PU;", w);
    return 1;
}

int16_t hpgl_queryWindowOH(double rect[4]) {
    return queryOrDefault("OH;", rect, nullptr, nullptr);
}

int16_t hpgl_queryWindowOP(double rect[4]) {
    return queryOrDefault("OP13\r\r", rect, nullptr, nullptr);
}

int16_t hpgl_queryWindowRotated(double rect[4]) {
    return queryOrDefault("RO0;OH;", rect, nullptr, [](double r[4]) {
        // The usable strip loses 20 mm at the bottom and at the top, so 0 to 600 becomes 20 to
        // 580.
        r[2] += 20;
        r[0] -= 20;
    });
}

int16_t hpgl_queryWindowOW(double rect[4]) {
    return queryOrDefault("OW13;", rect, nullptr, readCutBase);
}

int16_t hpgl_queryWindowLimited(double rect[4]) {
    auto noNegative = [](double a[4]) {
        // Negative edges are raised to zero before the size is checked, and the length is capped
        // only afterwards.
        if (a[LEFT] < 0) a[LEFT] = 0;
        if (a[BOTTOM] < 0) a[BOTTOM] = 0;
    };
    return queryOrDefault("OH;", rect, noNegative, limitLength);
}

int16_t hpgl_queryWindowZt3(double rect[4]) {
    auto fit = [](double r[4]) {
        const PlotterSettings& s = settings();
        if (s.usePlotterWindow) {
            limitLength(r);
        } else {
            // Without the plotter's window only the reported lower left corner is used; the size
            // comes from the settings.
            r[3] = r[1] + s.width;
            r[0] = r[2] + s.height;
        }
    };
    if (query("OH;", rect, nullptr, fit)) return 1;
    const DeviceRecord* d = device();
    const double width = d ? d->width : 0, height = d ? d->height : 0;
    // With no answer the window is centred on the origin: a device of 1000 by 600 gives -500 to
    // 500 along and -300 to 300 across. The result 0 tells the caller that this was assumed.
    rect[0] = height / 2;
    rect[1] = -width / 2;
    rect[2] = -height / 2;
    rect[3] = width / 2;
    return 0;
}

int16_t hpgl_queryWindowMargins(double rect[4]) {
    // The length is the device's own; only the width is asked.
    auto length = [](double a[4]) {
        // The reported left and right edges are overwritten before the check, which then sees the
        // device's own length.
        a[LEFT] = 0;
        a[RIGHT] = device() ? device()->width : 0;
    };
    return queryOrDefault("OH;", rect, length, [](double r[4]) {
        r[2] += 5;
        r[0] -= 12;
    });
}

void hpgl_penSpeed(int32_t, int32_t percent) {
    // The scale is linear: 0 percent gives 0.4, 50 gives 3.2 and 100 gives 6.0.
    hpgl_send(";VS%.1f;", 0.4 + percent * 5.6 * 0.01);
}

void hpgl_selectPenTable(Document* doc, DocObject* obj, int32_t pen) {
    // The default selection always happens; the speed, heights and PW values follow only when tool
    // 2 uses them.
    cmdl_selectPenDefault(doc, obj, pen);
    if (!penParametersInUse()) return;
    sendPenMotion();
    const int32_t* rint = settings().rint;
    hpgl_send("PW%ld,%ld,%ld,%ld;\r", long(rint[4]), long(rint[5]), long(rint[2]), long(rint[3]));
}

int16_t hpgl_endMilling(Document* doc) {
    hpgl_send("ZV0; ");
    cmdl_returnMove(doc);
    if (device()) cmdl_sendText(device()->strEnd);
    return 1;
}

namespace {

// The dialog's record between opening and closing the plot window.
int16_t keepRecord(int32_t phase) {
    PlotState* st = plot_state();
    // Without a plot state there is nowhere to keep the record, so opening fails while other
    // phases pass.
    if (!st) return phase == CMDL_HOOK_WINDOW_OPEN ? 0 : 1;
    if (phase == CMDL_HOOK_WINDOW_OPEN) {
        // A record that already exists is kept. A new one starts zero-filled, and the plot state
        // owns it until the window closes.
        if (!st->dialectData) st->dialectData = new (std::nothrow) MillingParameters{};
        return st->dialectData ? 1 : 0;
    }
    if (phase == CMDL_HOOK_WINDOW_CLOSE) {
        delete static_cast<MillingParameters*>(st->dialectData);
        // Clearing the pointer makes a second close harmless and lets record() report that nothing
        // is there.
        st->dialectData = nullptr;
    }
    return 1;
}

MillingParameters* record() {
    PlotState* st = plot_state();
    return st ? static_cast<MillingParameters*>(st->dialectData) : nullptr;
}

void loadParameters(MillingParameters* p) {
    p->dblVal[0] = dev_getDblValue(0);
    p->dblVal[1] = dev_getDblValue(1);
    for (int i = 0; i < 6; ++i)
        p->rint[i] = settings().rint[i];
}

// Runs the dialog; on OK the integers first..6 (RINT numbers) and, with doubles, DBLVAL 0 and 1
// go back into the settings, which are saved.
int16_t askAndStore(int32_t dialogId, MillingParameters* p, int first, bool doubles) {
    auto ask = output_services().askMillingParameters;
    if (!ask) {
        core_traceMissingService("askMillingParameters");
        return 0;
    }
    // Any result other than 1 leaves the settings untouched and returns 0 to the hook's caller.
    if (ask(dialogId, p) != 1) return 0;
    if (doubles) {
        dev_setDblValue(0, p->dblVal[0]);
        dev_setDblValue(1, p->dblVal[1]);
    }
    // The RINT numbers start at 1, so first = 2 skips index 0 and leaves RINT1 as it was.
    for (int i = first - 1; i < 6; ++i)
        settings().rint[i] = p->rint[i];
    cfg_saveSettings();
    return 1;
}

}  // namespace

int16_t hpgl_jobHookPenTable(Document*, int32_t phase) {
    if (phase != CMDL_HOOK_JOB_START) return keepRecord(phase);
    // With no pen parameters in use there is nothing to ask, and the job goes on.
    if (!penParametersInUse()) return 1;
    MillingParameters* p = record();
    if (!p) return 0;
    loadParameters(p);
    return askAndStore(HPGL_DLG_PEN_TABLE, p, 2, true);
}

int16_t hpgl_jobHookMilling(Document*, int32_t phase) {
    if (phase != CMDL_HOOK_JOB_START) return keepRecord(phase);
    MillingParameters* p = record();
    if (!p) return 0;
    loadParameters(p);
    // The dialog receives the DBLVAL values as well, but only the six integers are stored back.
    return askAndStore(HPGL_DLG_MILLING, p, 1, false);
}

int16_t hpgl_jobHookEngrave(Document*, int32_t phase) {
    if (phase != CMDL_HOOK_JOB_START) return 1;
    // This record lives only for the call, so opening and closing the window need no work here.
    MillingParameters p{};
    loadParameters(&p);
    return askAndStore(HPGL_DLG_ENGRAVE, &p, 1, false);
}

int16_t hpgl_measureSurface(double* mm) {
    OutputWriters& w = output_writers();
    PortSettings* port = plotterPort();
    const int32_t timeout = device() ? device()->timeout : 450;
    // The port is prepared for a slow reply before anything is sent, and the slow-line flag is
    // taken off again before the port closes, whether or not an answer came.
    port->flags &= ~PORT_F_NO_TIMEOUT_QUESTION;
    if (w.portOpen) w.portOpen(port, timeout, timeout);
    // The tool may take its time to find the surface.
    port->flags |= PORT_F_SLOW_FIRST_LINE;
    if (w.portWrite) {
        w.portWrite(port, "ZI\r\r", 0);
        w.portWrite(port, "OZ\r\r", 0);
    }
    char line[128] = {};
    // end starts equal to line, so a missing writer, a failed read and a line without a number all
    // count as no answer.
    char* end = line;
    double depth = 0;
    if (w.portReadLine && w.portReadLine(port, line, sizeof line) == 1)
        depth = num_strtod(line, &end);
    const bool answered = end != line && resolution() > 0;
    // The caller's value is written in both cases: 400 units at resolution 40 give 10 mm, and no
    // answer gives 0 together with the result 0.
    if (answered) {
        *mm = std::fabs(depth) / resolution();
    } else {
        hpgl_reportNoAnswer();
        *mm = 0;
    }
    port->flags &= ~PORT_F_SLOW_FIRST_LINE;
    if (w.portClose) w.portClose(port);
    return answered ? 1 : 0;
}
