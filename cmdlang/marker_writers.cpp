/*
 * Lets a plot be cut relative to printed marks: it sends the mark set-up to the device, asks
 * whether the marks were found, and shifts or mirrors points before handing them to the plain
 * DM/PL or HP-GL writers. One MarkerState, made by the window-open hook and freed by the close
 * hook, ties this together. Bus messages change its markerMode and mirrorActive, which the plot
 * starts and point writers then read. Points hold the across value first and the along value
 * second.
 */
#include "cmdlang/marker_writers.h"

#include <new>

#include "cmdlang/device_text.h"
#include "cmdlang/dmpl_writers.h"
#include "cmdlang/generic_writers.h"
#include "cmdlang/hpgl_writers.h"
#include "core/message_bus.h"
#include "core/services_record.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

MarkerModule gModule;

const char kPicture[] = "#698";

MarkerState* state() {
    return gModule.state.get();
}

// A value out of range falls back to its default, not to the nearer limit: a markerX of 1500
// becomes 540, not 1300. The negated test on the doubles also catches NaN, which fails both
// comparisons.
void clampSettings(MarkerState& s) {
    if (s.markerCount < MARKER_COUNT_MIN || s.markerCount > MARKER_COUNT_MAX)
        s.markerCount = MARKER_COUNT_DEFAULT;
    if (!(s.markerX >= MARKER_X_MIN && s.markerX <= MARKER_X_MAX)) s.markerX = MARKER_X_DEFAULT;
    if (!(s.markerY >= MARKER_Y_MIN && s.markerY <= MARKER_Y_MAX)) s.markerY = MARKER_Y_DEFAULT;
}

void addControls(MarkerState& s) {
    auto add = output_services().addJobButton;
    if (!add) {
        core_traceMissingService("addJobButton");
        return;
    }
    // The label is read into the state, so b.label points at storage that outlives this call.
    res_getString(MARKER_STR_LABEL, s.label, sizeof s.label);
    JobButton b{};
    b.menuTextId = MARKER_STR_MENU;
    b.popupTag = MARKER_POPUP;
    b.picture = kPicture;
    b.style = MARKER_BUTTON_STYLE;
    b.label = s.label;
    b.pressed = s.markerMode;
    // Without a button, menuCommand stays 0 and bar stays null, and marker_listen then matches
    // neither.
    if (add(&b) != 1) return;
    s.menuCommand = b.menuCommand;
    s.bar = b.bar;
    s.barItem = b.item;
}

int16_t open() {
    if (!gModule.state) gModule.state.reset(new (std::nothrow) MarkerState{});
    MarkerState* s = state();
    if (!s) return 0;
    // A window opened again without closing keeps one listener.
    message_unregister(s->listener);
    *s = MarkerState{};
    // The defaults go in first, so they stand if the settings service is missing.
    s->markerX = MARKER_X_DEFAULT;
    s->markerY = MARKER_Y_DEFAULT;
    s->markerCount = MARKER_COUNT_DEFAULT;
    if (auto read = output_services().markerSettings)
        read(0, &s->markerX, &s->markerY, &s->markerCount);
    else
        core_traceMissingService("markerSettings");
    clampSettings(*s);
    s->markerMode = dev_module().plotterSettings.rint[3] ? 1 : 0;
    s->markerMargin = MARKER_MARGIN;
    PlotModule& m = plot_module();
    m.plotState.dialectData = s;
    if (!m.jobRunning) addControls(*s);
    s->listener =
        message_register(marker_listen, MARKER_LISTEN_CLASSES, MARKER_LISTEN_PRIORITY, nullptr);
    return 1;
}

int16_t close() {
    MarkerState* s = state();
    if (!s) return 0;
    // The listener handle lives in the state, so it has to be unregistered before the state is
    // freed.
    message_unregister(s->listener);
    marker_resetModule();
    return 1;
}

void send(const char* text) {
    cmdl_sendText(text);
}

// The set-up block and the question; false when the marks were not found.
bool setUpMarks() {
    const MarkerState* s = state();
    if (!s) return false;
    const PlotModule& m = plot_module();
    // A 5 mm mark gives 200. Until the plot module is started the size counts as 0.
    const long size = cmdl_whole((m.started ? m.markerSize : 0) * MARKER_UNITS_PER_MM);
    OutputWriters& w = output_writers();
    PortSettings* port = &dev_module().plotterSettings.port;
    const char esc = 0x1B;
    cmdl_sendBytes(&esc, 1);
    send(";@:\r\n");
    // The axes swap here: the X distance comes from markerY and the Y distance from markerX. The
    // defaults 60 and 540 go out as 2400 and 21600.
    cmdl_sendCommand("SET MARKER_X_DIS=%ld\r\n",
                     long(cmdl_whole(s->markerY * MARKER_UNITS_PER_MM)));
    cmdl_sendCommand("SET MARKER_Y_DIS=%ld\r\n",
                     long(cmdl_whole(s->markerX * MARKER_UNITS_PER_MM)));
    cmdl_sendCommand("SET MARKER_X_SIZE=%ld\r\n", size);
    cmdl_sendCommand("SET MARKER_Y_SIZE=%ld\r\n", size);
    cmdl_sendCommand("SET MARKER_X_N=%ld\r\n", long(s->markerCount));
    send("LOAD_MARKERS\r\n");
    if (w.portExtra) w.portExtra(port);
    // With a spool file the question is skipped. A missing question service counts as a yes; an
    // answer other than 1 leaves before END. is sent, and the plot start then returns 0.
    if (!m.optSpoolFile) {
        auto ask = output_services().askYesNo;
        if (!ask) core_traceMissingService("askYesNo");
        if (ask && ask(MARKER_STR_FOUND, 1) != 1) return false;
    }
    send("END.\r\n");
    return true;
}

// Points of the HP-GL language lie the margin lower across while the marks are in use.
void lowered(const double point[2], double out[2]) {
    const MarkerState* s = state();
    const PlotState* st = plot_state();
    const bool marks = s && (s->markerMode || (st && (st->flags & MARKER_PLOT_F_FORCE)));
    out[0] = point[0] - (marks ? s->markerMargin : 0);
    out[1] = point[1];
}

// The DM/PL point, mirrored inside the current copy during a mirrored segment.
void dmplPoint(const double point[2], double out[2]) {
    // Both axes are mirrored, which turns the copy by 180 degrees about its own origin (a along, b
    // across). With a = 100 and pieceLength = 50, an along value of 110 becomes 140. With b = 0,
    // pieceWidth = 30 and a margin of 10, an across value of 5 becomes 15. Outside a mirrored
    // segment the point passes unchanged, without the margin.
    const MarkerState* s = state();
    const PlotModule& m = plot_module();
    out[0] = point[0];
    out[1] = point[1];
    if (!s || !s->mirrorActive) return;
    const double a = m.segRect.left + m.segOffsetAlong + m.copyOffsetAlong;
    const double b = m.segRect.bottom + m.segOffsetAcross + m.copyOffsetAcross;
    out[1] = a + m.plotState.pieceLength - (point[1] - a);
    out[0] = b + m.plotState.pieceWidth - s->markerMargin - (point[0] - b);
}

}  // namespace

MarkerModule& marker_module() {
    return gModule;
}

void marker_resetModule() {
    // The plot state may still point at the block about to be freed, so that pointer is cleared
    // first, but not if it belongs to another language.
    if (PlotState* s = plot_state(); s && s->dialectData == gModule.state.get())
        s->dialectData = nullptr;
    gModule = MarkerModule{};
}

int16_t marker_jobHook(Document*, int32_t phase) {
    if (phase == CMDL_HOOK_WINDOW_OPEN) return open();
    if (phase == CMDL_HOOK_WINDOW_CLOSE) return close();
    return 1;
}

int32_t marker_openSettings() {
    MarkerState* s = state();
    if (!s) return 1;
    // The dialog works on copies, so cancelling leaves the state as it was.
    double x = s->markerX, y = s->markerY;
    int32_t count = s->markerCount;
    auto ask = output_services().markerSettings;
    if (!ask) core_traceMissingService("markerSettings");
    if (ask && ask(1, &x, &y, &count) == 1) {
        s->markerX = x;
        s->markerY = y;
        s->markerCount = count;
    }
    return 1;
}

int32_t marker_listen(uint32_t code, intptr_t data, void*) {
    MarkerState* s = state();
    if (!s) return -1;
    switch (code) {
        case MSG_MENU_COMMAND: {
            const auto* r = reinterpret_cast<const BusMenuRecord*>(data);
            if (r && s->menuCommand != 0 && r->command == s->menuCommand)
                return marker_openSettings();
            return 0;
        }
        case MSG_BAR_ITEM_EVENT: {
            const auto* r = reinterpret_cast<const BusBarRecord*>(data);
            if (!r || !s->bar || r->bar != s->bar || r->itemId != s->barItem) return 0;
            if (r->control) {
                s->markerMode = s->markerMode ? 0 : 1;
                return marker_openSettings();
            }
            s->markerMode = r->value ? 1 : 0;
            return 1;
        }
        case MSG_JOB_RUN_BEGIN:
        case MSG_JOB_RUN_END:
        case MSG_JOB_SEGMENT_END:
            s->mirrorActive = 0;
            return 0;
        case MSG_JOB_SEGMENT_BEGIN: {
            const PlotModule& m = plot_module();
            // Decided once as the segment begins, so switching the button during a segment does
            // not turn its remaining points around.
            s->mirrorActive = s->markerMode && m.optRotate ? 1 : 0;
            return 0;
        }
        default:
            return 0;
    }
}

int16_t marker_beginDmpl(Document* doc) {
    const MarkerState* s = state();
    if (s && s->markerMode && !setUpMarks()) return 0;
    return dev_beginPlot(doc);
}

int16_t marker_beginHpgl(Document* doc) {
    const MarkerState* s = state();
    const PlotState* st = plot_state();
    // The plot state can force the marks with the button off. A forced plot still needs the state,
    // because setUpMarks returns false without one and the plot does not start.
    const bool forced = st && (st->flags & MARKER_PLOT_F_FORCE);
    if (((s && s->markerMode) || forced) && !setUpMarks()) return 0;
    return dev_beginPlotSpeed(doc);
}

void marker_moveToDmpl(Document* doc, const double point[2]) {
    double p[2];
    dmplPoint(point, p);
    dmpl_moveTo(doc, p);
}

void marker_drawToDmpl(Document* doc, const double point[2]) {
    double p[2];
    dmplPoint(point, p);
    dmpl_drawTo(doc, p);
}

void marker_moveToHpgl(Document* doc, const double point[2]) {
    double p[2];
    lowered(point, p);
    hpgl_moveTo(doc, p);
}

void marker_drawToHpgl(Document* doc, const double point[2]) {
    double p[2];
    lowered(point, p);
    hpgl_drawTo(doc, p);
}
