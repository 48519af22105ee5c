// The RIP's event dispatch: which host message goes to which part of the plug-in, and the
// orientation of the host's cut contours on the printer's page.
#include <cstring>
#include <vector>

#include "core/colour_entry.h"
#include "core/contour.h"
#include "core/messages.h"
#include "core/path.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_log.h"
#include "rip/rip_queue.h"

namespace {

// Option-bar items of the host's plot window.
enum : int32_t {
    // barItem acts on these three only when the job has a driver record, since they change the
    // driver's flags.
    ITEM_AUTO_FEED = 23,
    ITEM_END_FEED = 24,
    ITEM_CUT_OFF = 25,
};

constexpr const char* kCutColour = "CutColor";

// Both arguments must have the same type for Bits to be deduced, which is why callers cast the
// flag constants to uint32_t.
template <typename Bits>
void setBit(Bits& word, Bits bit, int16_t on) {
    word = on ? word | bit : word & ~bit;
}

// The answer travels through the memory data points at; the return value is 0 whether the device
// was claimed or not.
int32_t claimDevice(intptr_t data) {
    if (rip_job()->active && data) *reinterpret_cast<int32_t*>(data) = PLUGIN_ID_COLOUR_RIP;
    return 0;
}

// 1 marks an object in the cut colour, which is left out of the print. An inactive plug-in, a
// missing object or a failed colour lookup gives 0, so the object prints as usual.
int32_t objectColour(intptr_t data) {
    auto* rec = reinterpret_cast<const BusRecordHeader*>(data);
    if (!rip_job()->active || !rec || !rec->object) return 0;
    ColourEntry colour{};
    if (pf_host(SVC_ATTR_GET_COLOUR, reinterpret_cast<intptr_t>(rec->object),
                reinterpret_cast<intptr_t>(&colour)) != 0)
        return 0;
    // Only the exact name: the cut contours are not printed, look-alikes are.
    return std::strncmp(colour.name, kCutColour, sizeof colour.name) == 0 ? 1 : 0;
}

// While a port is open the answer is -1 instead of 0, and the queue window comes up to show why.
int32_t queryQuit() {
    JobContext* job = rip_job();
    if (!job->portOpen) return 0;
    pf_host(SVC_WIN_BEEP, 0, 0);
    spool_showWindow(nullptr);
    return -1;
}

int32_t menuCommand(intptr_t data) {
    auto* rec = reinterpret_cast<const BusMenuRecord*>(data);
    JobContext* job = rip_job();
    // Command 0 is turned away first, so the comparison with menuIds[0] cannot match an id that is
    // still 0.
    if (!rec || rec->command == 0) return 0;
    if (rec->command == job->menuIds[0]) return rip_openOutputWindow(rec->header.document);
    if (rip_settingsCommand(rec->command, reinterpret_cast<WINDOW>(rec->window))) return 1;
    if (job->menuIds[6] && rec->command == job->menuIds[6]) {
        rip_setupCommand(reinterpret_cast<WINDOW>(rec->window));
        return 1;
    }
    if (job->menuIds[8] && rec->command == job->menuIds[8]) {
        joblog_show();
        return 1;
    }
    if (job->menuIds[7] && rec->command == job->menuIds[7]) {
        spool_showWindow(reinterpret_cast<WINDOW>(rec->window));
        return 1;
    }
    // A command that carries one of the plug-in's other ids is reported as handled although
    // nothing is done for it here.
    for (int i = 1; i < int(std::size(job->menuIds)); ++i)
        if (job->menuIds[i] && rec->command == job->menuIds[i]) return 1;
    return 0;
}

// The bar decides the meaning of an item: on the first option bar it switches driver or job flags,
// on the second it is ignored, and on a document's bar it opens the output window, but only while
// the plug-in is not active.
void barItem(intptr_t data) {
    auto* rec = reinterpret_cast<const BusBarRecord*>(data);
    JobContext* job = rip_job();
    if (!rec) return;
    const ItemBar* bar = rec->bar;
    if (job->optionBar && bar == job->optionBar) {
        DriverRecord* d = job->driverRecord;
        const int16_t on = rec->value == 1;
        if (d && rec->itemId == ITEM_CUT_OFF) setBit(d->flags, uint32_t(DRV_FLAG_CUT_OFF), on);
        if (d && rec->itemId == ITEM_AUTO_FEED) {
            setBit(d->flags, uint32_t(DRV_FLAG_AUTO_FEED), on);
            // The host has to ask again, because rip_answerPlotSetup derives both its flags and
            // the sheet height from the automatic feed flag.
            pf_host(SVC_PLOT_DEVICE_CHANGED, 0, 0);
        }
        if (d && rec->itemId == ITEM_END_FEED) setBit(d->flags, uint32_t(DRV_FLAG_END_FEED), on);
        if (rec->itemId == job->printFileItem.id)
            setBit(job->flags, uint32_t(JOB_FLAG_PRINT_FILE), on);
        if (d && rec->itemId == job->extraOptionItem) {
            setBit(d->flags, uint32_t(DRV_FLAG_EXTRA_OPTION), on);
            if (d->optionChanged) d->optionChanged(1);
        }
        if (rec->itemId == job->jobInfoItem.id) {
            setBit(job->flags, uint32_t(JOB_FLAG_JOB_INFO), on);
            pf_host(SVC_PLOT_DEVICE_CHANGED, 0, 0);
        }
        if (rec->itemId == job->markersItem.id) {
            setBit(job->flags, uint32_t(JOB_FLAG_MARKERS), on);
            // The option click edits the marks in the host's dialog.
            if (rec->control) rip_askMarkers(MARKER_F_READ);
        }
        return;
    }
    if (job->optionBar2 && bar == job->optionBar2) return;
    if (job->active) return;
    for (const BarButtonEntry& e : rip_module().documentBars) {
        if (e.bar == rec->bar && e.item == rec->itemId) {
            // The loop must end here: MSG_BAR_DESTROY erases from documentBars, so going on after
            // the call could use an iterator that is no longer valid.
            rip_openOutputWindow(rec->header.document);
            return;
        }
    }
}

int32_t segmentWindow(intptr_t data) {
    auto* rec = reinterpret_cast<const SegmentWindowRecord*>(data);
    JobContext* job = rip_job();
    if (!job->active || !rec) return 0;
    job->copyColumns = rec->copiesAlong;
    job->copyRows = rec->copiesAcross;
    job->copyStepX = rec->pitchAlong;
    job->copyStepY = rec->pitchAcross;
    return 0;
}

// Takes a pointer to a hook member, so one function serves several messages. A driver that leaves
// the hook null gives 0, the same as an inactive plug-in.
int32_t driverHook(int32_t (*DriverRecord::*hook)(intptr_t), intptr_t data) {
    JobContext* job = rip_job();
    if (!job->active || !job->driverRecord || !(job->driverRecord->*hook)) return 0;
    return (job->driverRecord->*hook)(data);
}

// The host's cut contours are turned onto the printer's page for the replay: the output clip
// record, window and origins are saved and mirrored into the page frame, and every loop of the
// captured path is moved.
void cutJobBegin(const PlotJobRecord* rec) {
    JobContext* job = rip_job();
    int16_t rotated = 0, mirrored = 0;
    pf_host(SVC_JOB_ORIENTATION, intptr_t(&rotated), intptr_t(&mirrored));
    rotated = rotated ? 1 : 0;
    mirrored = mirrored ? 1 : 0;
    pf_host(SVC_JOB_PAGE_SIZE, intptr_t(&job->cutPageWidth), intptr_t(&job->cutPageHeight));
    pf_host(SVC_OUT_GET_OFFSET, intptr_t(&job->cutOffsetX), intptr_t(&job->cutOffsetY));
    // Clip window, output window and origins are read into the job before any of them is set,
    // since cutJobEnd restores them from there.
    pf_host(SVC_OUT_GET_CLIP_WINDOW, intptr_t(job->savedClipWindow), 0);
    pf_host(SVC_OUT_GET_WINDOW, intptr_t(job->savedOutputWindow), intptr_t(job->savedSecondOffset));
    const double P = mirrored ? job->cutPageWidth : job->cutPageHeight;
    const double* r = job->savedClipWindow;
    // Swaps the axes and mirrors one of them, so a pair (x, y) becomes (y, P - x). With P = 300,
    // {10, 20, 110, 220} turns into {220, 290, 20, 190}.
    double clip[4] = {r[3], P - r[0], r[1], P - r[2]};
    pf_host(SVC_OUT_SET_CLIP_WINDOW, intptr_t(clip), 0);
    const double* w = job->savedOutputWindow;
    double window[4] = {w[3], P - w[0], w[1], P - w[2]};
    double origins[2] = {job->savedSecondOffset[1], job->savedSecondOffset[0]};
    pf_host(SVC_OUT_SET_WINDOW, intptr_t(window), intptr_t(origins));
    auto* path = static_cast<Path*>(rec ? rec->path : nullptr);
    // The windows are already changed at this point, so cutJobEnd is needed even for a job without
    // a path.
    if (!path) return;
    const int32_t loops = path_query(path, PATH_Q_LOOPS, nullptr);
    for (int32_t i = 0; i < loops; ++i) {
        Contour* loop = nullptr;
        if (path_getLoop(path, i, &loop) == 0) rip_orientCutPath(loop, rotated, mirrored);
    }
}

// Puts back the windows and origins only; the loops keep their turned points.
void cutJobEnd() {
    JobContext* job = rip_job();
    pf_host(SVC_OUT_SET_CLIP_WINDOW, intptr_t(job->savedClipWindow), 0);
    pf_host(SVC_OUT_SET_WINDOW, intptr_t(job->savedOutputWindow), intptr_t(job->savedSecondOffset));
}

// Tested at both the begin and the end of a replay, so active and the cut job flag must not change
// in between, or the windows would not be restored.
bool cutJobRuns() {
    const JobContext* job = rip_job();
    return job->active && (job->flags & JOB_FLAG_CUT_JOB);
}

}  // namespace

// active is set before the host is called because the handlers for the messages about the new
// window test it. It stays set until MSG_JOB_WINDOW_CLOSE.
int32_t rip_openOutputWindow(Document* document) {
    JobContext* job = rip_job();
    job->active = 1;
    pf_host(SVC_PLOT_OPEN, reinterpret_cast<intptr_t>(document), 1);
    return 1;
}

// Uses the page size and offsets that cutJobBegin stores in the job, so those must be current. The
// points are changed in place, and a second call would turn them again.
void rip_orientCutPoints(ContourPoint* points, int32_t count, int16_t rotated, int16_t mirrored) {
    const JobContext* job = rip_job();
    if (!points || !job) return;
    const double W = job->cutPageWidth, H = job->cutPageHeight;
    const double ox = job->cutOffsetX, oy = job->cutOffsetY;
    for (int32_t i = 0; i < count; ++i) {
        ContourPoint* p = points + i;
        // The quarter turn common to all four cases, kept in locals because each new coordinate
        // needs the other's old value. With H = 300 and both offsets 10, the point (30, 40) gives
        // x = 250 and y = 40, stored as (240, 30) when neither flag is set.
        double x = H - (oy + p->y), y = ox + p->x;
        if (rotated && !mirrored) {
            y = W - y + 2 * ox;
            x = W - x + 2 * ox;
        } else if (mirrored && !rotated) {
            // The height cancels out here: x becomes W + oy - p->y.
            x = x + 2 * oy - (H - W);
            y = y - 2 * ox;
        } else if (rotated && mirrored) {
            // This comes to H - x, which is oy + p->y again. With W = 200 the point (30, 40) from
            // above gives x = 50 and y = 160, stored as (40, 150).
            x = (H - W) + (W - x);
            y = W - y;
        }
        p->x = x - ox;
        p->y = y - oy;
    }
}

void rip_orientCutPath(Contour* contour, int16_t rotated, int16_t mirrored) {
    if (!contour) return;
    const int32_t count = contour_query(contour, CONTOUR_Q_COUNT, nullptr);
    rip_orientCutPoints(contour_getPointData(contour), count, rotated, mirrored);
    // The points moved without the contour's own functions, so its bounds have to be marked as out
    // of date.
    contour->flags |= CONTOUR_F_BOUNDS_DIRTY | CONTOUR_F_CHANGED;
}

// The code decides which record data points to, so each case must cast to the type its message
// carries. The job is checked here because helpers such as claimDevice use it without a test.
int32_t rip_handleEvent(int32_t code, intptr_t data) {
    JobContext* job = rip_job();
    if (!job) return 0;
    switch (uint32_t(code)) {
        case MSG_PLOT_DRIVER_QUERY:
        case MSG_PRINT_DRIVER_QUERY:
            return claimDevice(data);
        case MSG_PLOT_DRIVER_PORTS:
            return rip_answerPlotPorts(reinterpret_cast<BusPlotPortsRecord*>(data));
        case MSG_PLOT_DRIVER_SETUP:
            return rip_answerPlotSetup(reinterpret_cast<BusPlotSetupRecord*>(data));
        case MSG_PRINT_DRIVER_HOOKS:
            return rip_answerPrintHooks(reinterpret_cast<BusPrintHooksRecord*>(data));
        case MSG_PRINT_DRIVER_SETUP: {
            // The answer comes before the device is selected because it also stores the current
            // driver record in the job.
            const int32_t r = rip_answerPrintSetup(reinterpret_cast<BusPrintSetupRecord*>(data));
            rip_selectDevice(reinterpret_cast<void*>(data));
            return r;
        }
        case MSG_APP_QUERY_QUIT:
            return queryQuit();
        case MSG_DRAW_PRINT_OBJECT_BEGIN:
            return objectColour(data);
        case MSG_BAR_ITEM_EVENT:
            barItem(data);
            return 0;
        case MSG_BAR_DESTROY:
            // barItem compares bar pointers, so entries of a destroyed bar must go before a new
            // bar can get the same address.
            if (auto* rec = reinterpret_cast<const BusBarRecord*>(data)) {
                auto& bars = rip_module().documentBars;
                std::erase_if(bars, [&](const BarButtonEntry& e) { return e.bar == rec->bar; });
            }
            return 0;
        case MSG_MENU_COMMAND:
            return menuCommand(data);
        case MSG_MENU_BUILD:
            return rip_menuBuild();
        case MSG_MENU_UPDATE:
            return rip_menuUpdate(reinterpret_cast<const BusMenuRecord*>(data));
        case MSG_JOB_WINDOW_OPEN:
            job->plotWindowOpen = 1;
            if (job->active) {
                rip_addPlotMenus(reinterpret_cast<const BusRecordHeader*>(data));
                rip_setupPlotWindow();
            }
            return 0;
        case MSG_JOB_WINDOW_CLOSE:
            // The choices are read before active is cleared; from then on claimDevice, the driver
            // hooks and the cut job do nothing.
            if (job->active) rip_readPlotChoices();
            job->plotWindowOpen = 0;
            job->active = 0;
            return 0;
        case MSG_JOB_OPTION_BAR:
        case MSG_JOB_OPTION_BAR2:
            if (job->active)
                if (auto* rec = reinterpret_cast<const BusBarRecord*>(data))
                    (uint32_t(code) == MSG_JOB_OPTION_BAR ? job->optionBar : job->optionBar2) =
                        rec->bar;
            return 0;
        case MSG_JOB_REPLAY_BEGIN:
            if (cutJobRuns()) cutJobBegin(reinterpret_cast<const PlotJobRecord*>(data));
            return 0;
        case MSG_JOB_REPLAY_END:
            if (cutJobRuns()) cutJobEnd();
            return 0;
        case MSG_JOB_SEGMENT_WINDOW:
            return segmentWindow(data);
        // The hook's result is dropped for this message and the next, while the two print messages
        // after them pass it on to the host.
        case MSG_JOB_PLOTWIN_15:
            driverHook(&DriverRecord::onPlotWin15, data);
            return 0;
        case MSG_JOB_PLOTWIN_16:
            driverHook(&DriverRecord::onPlotWin16, data);
            return 0;
        case MSG_JOB_PRINT_17:
            return driverHook(&DriverRecord::isSpotColour, data);
        case MSG_JOB_PRINT_18:
            return driverHook(&DriverRecord::onPrint18, data);
        default:
            return rip_handleJobEvent(uint32_t(code), data);
    }
}
