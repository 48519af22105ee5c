/*
 * Serves plug-in requests to the plot window through one dispatcher that takes a code and two
 * integers, which mostly carry pointers. svc_plot_dispatch first answers the codes with argument
 * forms of their own, then the choices that read or write one int32. Changes go to the shared plot
 * and device settings and then to the job bar's combos, so both show the same value. runJob is the
 * long path: it sets the printer aside, opens the plug-in output, builds a grid, runs the job and
 * restores the earlier state on each way out.
 */
#include "output/ui/plot_services.h"

#include <cstring>
#include <string>

#include "core/bar_item.h"
#include "core/combo_item.h"
#include "core/messages.h"
#include "core/ui/ui_services.h"
#include "output/device.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/plug_output.h"
#include "output/print.h"
#include "output/segment_tiling.h"
#include "output/ui/output_reports.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"

namespace {

constexpr int32_t kUnserved = -1;
constexpr int32_t kMultiPen = 0x80000;

// A zero argument becomes a null pointer, so the services test the result before they use it.
template <typename T>
T* arg(intptr_t value) {
    return reinterpret_cast<T*>(value);
}

const CoreUiServices& ui() {
    return ui_services();
}

// The tool combo starts with an extra entry on multi-pen devices.
int32_t firstIndex() {
    // On such a device a plug-in's index 0 is entry 1 of the combo, and the extra entry reads as
    // -1.
    const DeviceRecord* d = dev_module().deviceRecord;
    return d && (d->flags & kMultiPen) ? 1 : 0;
}

// The item's id is the index itself and is not checked here. The entry can be null, which the
// callers test.
OwnerCombo* combo(int32_t item) {
    return plotwin_module().combos[item];
}

void redrawJobBar() {
    if (ItemBar* bar = plot_jobBar(); bar && ui().barDraw) ui().barDraw(bar, 1);
}

// Brings the combo in line with a value that is already stored. Without the combo the value stays
// set and only the display is skipped.
void select(int32_t item, int32_t index) {
    if (OwnerCombo* c = combo(item); c && ui().comboSetSelection) ui().comboSetSelection(c, index);
    redrawJobBar();
}

// The size argument is the address of an int32 with the buffer's size, not the size itself.
int32_t comboTexts(int32_t item, int32_t first, intptr_t buffer, intptr_t size) {
    if (!buffer || !size || !combo(item)) return kUnserved;
    return plot_getComboTexts(combo(item), first, arg<char>(buffer), *arg<int32_t>(size));
}

// The plug-in's text stays as it is: the combo cuts a copy.
int32_t setComboTexts(int32_t item, intptr_t text, intptr_t separator) {
    if (!text || !combo(item) || !ui().comboSetTextItems) return kUnserved;
    std::string copy(arg<const char>(text));
    return ui().comboSetTextItems(combo(item), copy.data(), char(separator));
}

// A missing bar or button counts as not pressed, so a job can also run without the window.
bool optionPressed(int32_t id) {
    ItemBar* bar = plot_optionBar();
    const BarItem* it = bar && ui().barItem ? ui().barItem(bar, id) : nullptr;
    return it && (it->flags & BAR_ITEM_PRESSED);
}

// The job at once, on the plot document, with the rotate and mirror states of the option bar.
int32_t runJob(Document* doc) {
    PlotModule& m = plot_module();
    if (!doc) return kUnserved;
    // Taken before any step can change them, because finish puts exactly these three values back.
    const int16_t printing = m.printMode;
    const int16_t rotate = optionPressed(PLOT_OPT_ROTATE) ? 1 : 0;
    const int16_t mirror = optionPressed(PLOT_OPT_MIRROR) ? 1 : 0;
    // The printer holds the output device; it is released here so that the plug-in output can be
    // opened, and finish claims it again.
    if (printing) {
        prn_closePrintDevice();
        m.printMode = 0;
    }
    plot_setJobChoices();
    // What the job changed goes back also when it does not run.
    auto finish = [&] {
        // The plug-in output is closed before the printer is opened again, the reverse of the
        // order above. If the printer then finds no memory, print mode stays off.
        plot_closePlugOutput();
        m.printMode = printing;
        if (printing && prn_openPrintDevice() == PRN_ERR_NO_MEMORY) m.printMode = 0;
        m.optRotate = rotate;
        m.optMirror = mirror;
    };
    if (plot_openPlugOutput() != PLUGOUT_DONE) {
        finish();
        return kUnserved;
    }
    // Binding comes after the plug-in output is open and before the grid and the hook, since the
    // hook is looked up among the writers.
    if (auto bind = output_services().bindWriters) bind(doc);
    m.optRotate = rotate;
    m.optMirror = mirror;
    // The job runs on a grid of the placement as it is now; without one it would send nothing.
    if (calc_segments(doc, 1) != PLOT_SEG_DONE) {
        finish();
        return kUnserved;
    }
    // From here on each way out has to pair this with plot_setRunning(0).
    plot_setRunning(1);
    // A hook that answers 0 calls the job off before anything is run.
    if (output_writers().jobHook && !output_writers().jobHook(doc, CMDL_HOOK_WINDOW_OPEN)) {
        plot_setRunning(0);
        finish();
        return kUnserved;
    }
    plot_runJob(doc);
    plot_setRunning(0);
    // The answer is kept until finish has restored the state. A refusal here comes after the job
    // has run, so -1 does not mean that nothing was output.
    const bool refused =
        output_writers().jobHook && !output_writers().jobHook(doc, CMDL_HOOK_WINDOW_CLOSE);
    finish();
    if (refused) return kUnserved;
    // The window may not be open; then there is nothing to raise or repaint.
    if (WINDOW win = static_cast<WINDOW>(m.plotWindowData.window)) {
        xvt_scr_set_focus_vobj(win);
        xvt_vobj_raise(win);
        xvt_dwin_invalidate_rect(win, nullptr);
    }
    return 0;
}

}  // namespace

// Writes the texts back to back. A and BC take 6 bytes with the closing empty text, and the size
// test asks for at least 7. A negative first counts as 0, and a first beyond the last entry gives
// 0 texts.
int32_t plot_getComboTexts(OwnerCombo* c, int32_t first, char* buffer, int32_t size) {
    int32_t count = 0;
    const ComboItem* items = ui().comboItems ? ui().comboItems(c, &count) : nullptr;
    if (!buffer || size < 1) return -1;
    int32_t written = 0, texts = 0;
    for (int32_t i = first < 0 ? 0 : first; items && i < count; ++i) {
        // Bounded by the field's size, so a text that fills its field without a zero byte is not
        // read past its end.
        const size_t n = strnlen(items[i].text, sizeof items[i].text);
        // Texts copied before this return stay in the buffer without the closing empty one, so the
        // buffer counts only when the result is not -1.
        if (written + int32_t(n) + 2 >= size) return -1;
        std::memcpy(buffer + written, items[i].text, n);
        buffer[written + int32_t(n)] = '\0';
        written += int32_t(n) + 1;
        ++texts;
    }
    buffer[written] = '\0';
    return texts;
}

int32_t svc_plot_dispatch(int32_t code, intptr_t p1, intptr_t p2) {
    PlotModule& m = plot_module();
    if (code < SVC_PLOT_GET_DEVICE_ITEMS || code > SVC_PLOT_RUN_JOB) return kUnserved;
    OutputReportShown shown;
    PlotterSettings& settings = dev_module().plotterSettings;
    PlotWindowData& w = m.plotWindowData;
    // Only an address so far. Some codes pass a document or another type in p1, so it may be read
    // as an int32 only in the cases that mean one.
    auto* value = arg<int32_t>(p1);
    switch (code) {
        case SVC_PLOT_GET_DEVICE_ITEMS:
            return comboTexts(PLOT_JOB_TOOL, firstIndex(), p1, p2);
        case SVC_PLOT_GET_SPEED_ITEMS:
            return comboTexts(PLOT_JOB_SPEED, 0, p1, p2);
        case SVC_PLOT_GET_ACCEL_ITEMS:
            return comboTexts(PLOT_JOB_ACCEL, 0, p1, p2);
        case SVC_PLOT_GET_QUALITY_ITEMS:
            return comboTexts(PLOT_JOB_QUALITY, 0, p1, p2);
        case SVC_PLOT_SET_DEVICE_ITEMS:
            return setComboTexts(PLOT_JOB_TOOL, p1, p2);
        case SVC_PLOT_SET_SPEED_ITEMS:
            return setComboTexts(PLOT_JOB_SPEED, p1, p2);
        case SVC_PLOT_SET_ACCEL_ITEMS:
            return setComboTexts(PLOT_JOB_ACCEL, p1, p2);
        case SVC_PLOT_SET_QUALITY_ITEMS: {
            const int32_t result = setComboTexts(PLOT_JOB_QUALITY, p1, p2);
            // Set only when the combo took the texts, to record that the quality list is now the
            // plug-in's.
            if (result != kUnserved) plotwin_module().qualityReplaced = 1;
            return result;
        }
        case SVC_PLOT_OPEN: {
            auto* doc = arg<Document>(p1);
            if (!doc) return kUnserved;
            // The low 16 bits of the second argument ask for printing. Print mode has to be set
            // before plotpara_start, which opens no plug-in output while printing.
            if (int16_t(p2)) {
                m.printMode = 1;
                if (prn_openPrintDevice() == PRN_ERR_NO_MEMORY) {
                    m.printMode = 0;
                    return kUnserved;
                }
            }
            plotpara_start(doc);
            return 0;
        }
        case SVC_PLOT_CLOSE:
            plot_closeWindow();
            return 0;
        case SVC_PLOT_DEVICE_CHANGED:
            return plot_deviceChanged();
        case SVC_PLOT_SET_ITEM_HIDDEN: {
            auto* hidden = arg<int16_t>(p2);
            ItemBar* bar = plot_jobBar();
            if (!value || !hidden || !bar) return kUnserved;
            if (ui().barSetHidden) ui().barSetHidden(bar, *value, *hidden);
            return 0;
        }
        // Hands out the preview's scale in millimetres per pixel, not a window.
        case SVC_PLOT_GET_WINDOW:
            if (auto* out = arg<double>(p1)) *out = plotwin_module().mmPerPixel;
            return 0;
        // Hands out the media rectangle in pixels as top, left, bottom, right, so the caller needs
        // room for four int16 values.
        case SVC_PLOT_GET_STATE: {
            auto* out = arg<int16_t>(p1);
            if (!out) return kUnserved;
            const RCT& r = plotwin_module().mediaRect;
            out[0] = r.top;
            out[1] = r.left;
            out[2] = r.bottom;
            out[3] = r.right;
            return 0;
        }
        case SVC_PLOT_RUN_JOB:
            return runJob(arg<Document>(p1));
        default:
            break;
    }
    // The choices: each reads or writes one int32.
    if (!value) return kUnserved;
    switch (code) {
        // With the extra entry present, a stored choice of 3 reads as 2.
        case SVC_PLOT_GET_DEVICE_CHOICE:
            *value = w.toolChoice - firstIndex();
            break;
        case SVC_PLOT_SET_DEVICE_CHOICE:
            w.toolChoice = *value + firstIndex();
            select(PLOT_JOB_TOOL, w.toolChoice);
            break;
        // The list runs against the setting: index 0 stands for speed 3 and index 3 for speed 0.
        // Acceleration is turned round in the same way.
        case SVC_PLOT_GET_SPEED:
            *value = 3 - settings.speed;
            break;
        case SVC_PLOT_SET_SPEED:
            settings.speed = 3 - *value;
            // Turned back from the stored speed, which gives the index the plug-in sent.
            select(PLOT_JOB_SPEED, 3 - settings.speed);
            break;
        case SVC_PLOT_GET_ACCEL:
            *value = 3 - settings.accel;
            break;
        case SVC_PLOT_SET_ACCEL:
            settings.accel = 3 - *value;
            select(PLOT_JOB_ACCEL, 3 - settings.accel);
            break;
        // Turned round as well, but from 9: index 0 is quality 9, and index 9 is quality 0.
        case SVC_PLOT_GET_QUALITY:
            *value = 9 - m.plotQuality;
            break;
        case SVC_PLOT_SET_QUALITY: {
            m.plotQuality = 9 - *value;
            const DeviceRecord* d = dev_module().deviceRecord;
            // As the job runner does: no step from a quality of 0.
            m.plotStep = d && m.plotQuality ? d->qualFakt / m.plotQuality : 0;
            select(PLOT_JOB_QUALITY, 9 - m.plotQuality);
            break;
        }
        default:
            break;
    }
    return 0;
}
