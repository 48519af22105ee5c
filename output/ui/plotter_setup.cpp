/*
 * Runs the modal dialogs that choose the current device and edit its plot settings, and hands its
 * port settings to a dialog supplied as a service. Choosing a device in the list takes effect at
 * once on the shared device module, while the plot settings are edited in a heap copy that reaches
 * the module only through OK. The document, that copy and the device to go back to sit in one
 * module record, since the event handlers get no context of their own. All dialogs run through
 * runModal report through the same ui_dialogResult(), so a handler that opens another dialog must
 * reset it afterwards.
 */
#include "output/ui/plotter_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/program_settings.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/document.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "output/ui/output_reports.h"

namespace {

SetupModule gModule;

// Bits of the device record's flags. They decide which controls of dialog 138 are shown, and the
// last one clears the legend level when a device is picked.
constexpr int32_t kPlotterWindow = 0x10, kPenSelectKind = 0x200, kSecondKind = 0x400;
constexpr int32_t kNoDimensions = 0x2000;
constexpr int kHeightLabels[] = {23, 24, 25};

DeviceModule& dev() {
    return dev_module();
}

// Without a device record no flag counts as set, so the controls that depend on a flag stay
// hidden.
int32_t deviceFlags() {
    return dev().deviceRecord ? dev().deviceRecord->flags : 0;
}

// An index outside the list, such as -1 while no device is current, gives an empty name, so
// callers need not check first.
const char* deviceName(int32_t index) {
    if (index < 0 || index >= dev().plotterCount || !dev().plotterList) return "";
    return dev().plotterList[index].name;
}

using dlgkit::control;

// An index out of range changes nothing. Otherwise index and id are set together, before the
// settings are loaded by that id.
void makeCurrent(WINDOW dlg, int32_t index) {
    if (index < 0 || index >= dev().plotterCount) return;
    dev().currentDeviceIndex = index;
    dev().currentDeviceId = dev().plotterList[index].id;
    if (WINDOW name = control(dlg, SETUP_CTL_NAME)) xvt_vobj_set_title(name, deviceName(index));
    cfg_loadSettings(dev().currentDeviceId);
}

// Dialog 138's values from the settings.
void loadWork(PlotSettingsWork& w) {
    // Takes only what the dialog edits; the port stays out. The Standard button calls this a
    // second time to fetch the defaults.
    const PlotterSettings& s = dev().plotterSettings;
    w.width = s.width;
    w.height = s.height;
    w.xOffset = s.xOffset;
    w.yOffset = s.yOffset;
    w.yStripeDist = s.yStripeDist;
    w.usePlotterWindow = s.usePlotterWindow;
    w.speed = s.speed;
    w.accel = s.accel;
    // OK copies back with the size of the other array, so both arrays must keep the same length.
    std::memcpy(w.rint, s.rint, sizeof w.rint);
}

struct LengthField {
    int id;
    double PlotSettingsWork::*value;
};
// Ties each length control to its member, so that showing and reading the five fields share one
// loop. A further length field needs a row here and its lines in loadWork and in the OK branch.
constexpr LengthField kLengths[] = {
    {PSET_CTL_HEIGHT, &PlotSettingsWork::height},
    {PSET_CTL_WIDTH, &PlotSettingsWork::width},
    {PSET_CTL_XOFFSET, &PlotSettingsWork::xOffset},
    {PSET_CTL_YOFFSET, &PlotSettingsWork::yOffset},
    {PSET_CTL_STRIPE, &PlotSettingsWork::yStripeDist},
};

// The draw and cut tools as shown: those of the second kind win when both kinds are set.
void showTools(WINDOW dlg, const PlotSettingsWork& w) {
    // The two kinds keep the tools in opposite order: draw is entry 1 and cut entry 0 here, but
    // draw is 4 and cut 5 for the second kind.
    if (w.penSelectKind) {
        ui_setIntField(dlg, PSET_CTL_DRAW_TOOL, w.rint[1]);
        ui_setIntField(dlg, PSET_CTL_CUT_TOOL, w.rint[0]);
    }
    if (w.secondKind) {
        ui_setIntField(dlg, PSET_CTL_DRAW_TOOL, w.rint[4]);
        ui_setIntField(dlg, PSET_CTL_CUT_TOOL, w.rint[5]);
    }
}

void showWindowState(WINDOW dlg, const PlotSettingsWork& w) {
    xvt_ctl_set_checked(control(dlg, PSET_CTL_WINDOW), w.usePlotterWindow != 0);
    xvt_vobj_set_enabled(control(dlg, PSET_CTL_HEIGHT), !w.usePlotterWindow);
    xvt_vobj_set_enabled(control(dlg, PSET_CTL_WIDTH), !w.usePlotterWindow);
}

void showAll(WINDOW dlg, const PlotSettingsWork& w) {
    for (const LengthField& f : kLengths)
        dlgkit::setLength(dlg, f.id, w.*f.value, w.unit);
    showTools(dlg, w);
    showWindowState(dlg, w);
    // A stored value outside 0..3 only shows as the nearest button. A speed of 7 marks the fourth
    // button, yet w.speed stays 7 and goes back unchanged on OK unless a button is clicked.
    xvt_ctl_check_radio_button(w.speedGroup[std::clamp(w.speed, 0, 3)], w.speedGroup, 4);
    xvt_ctl_check_radio_button(w.accelGroup[std::clamp(w.accel, 0, 3)], w.accelGroup, 4);
}

void createSettings(WINDOW dlg) {
    ui_dialogResult() = 0;
    // Zeroed memory is enough because the record holds plain values only. It is released with free
    // when the dialog gets E_DESTROY.
    auto* w = static_cast<PlotSettingsWork*>(std::calloc(1, sizeof(PlotSettingsWork)));
    gModule.work = w;
    const int32_t flags = deviceFlags();
    xvt_vobj_set_title(control(dlg, PSET_CTL_NAME), deviceName(dev().currentDeviceIndex));
    const DeviceRecord* d = dev().deviceRecord;
    if (!d || !(d->options & DEV_OPT_AUTO_TRANSPORT))
        xvt_vobj_set_enabled(control(dlg, PSET_CTL_STRIPE), false);
    if (!(flags & kPlotterWindow))
        for (int id : {PSET_CTL_WINDOW, PSET_CTL_WINDOW_LABEL})
            xvt_vobj_set_visible(control(dlg, id), false);
    // The labels go whenever the first kind is missing, but the two tool fields go only when both
    // kinds are missing.
    if (!(flags & kPenSelectKind)) {
        for (int id : kHeightLabels)
            xvt_vobj_set_visible(control(dlg, id), false);
        if (!(flags & kSecondKind))
            for (int id : {PSET_CTL_DRAW_TOOL, PSET_CTL_CUT_TOOL})
                xvt_vobj_set_visible(control(dlg, id), false);
    }
    // Without memory the dialog still stands, but empty; its handler then reacts only to OK and
    // Cancel, by closing.
    if (!w) return;
    w->penSelectKind = flags & kPenSelectKind;
    w->secondKind = flags & kSecondKind;
    // The unit must be set before showAll, which formats the lengths with it.
    w->unit = gModule.doc ? gModule.doc->unit : UNIT_MM;
    for (int i = 0; i < 4; ++i) {
        w->speedGroup[i] = control(dlg, PSET_CTL_SPEED + i);
        w->accelGroup[i] = control(dlg, PSET_CTL_ACCEL + i);
    }
    loadWork(*w);
    showAll(dlg, *w);
}

void settingsControl(WINDOW dlg, EVENT* ep, PlotSettingsWork& w) {
    const int id = ep->v.ctl.id;
    for (const LengthField& f : kLengths) {
        if (id != f.id) continue;
        // The value follows every event of the field, but the text is rewritten in its standard
        // form only on leaving, so that typing is not disturbed.
        w.*f.value = dlgkit::getLength(dlg, id, w.unit);
        if (ui_isFieldLeaveEvent(ep, id)) dlgkit::setLength(dlg, id, w.*f.value, w.unit);
        return;
    }
    if (id == PSET_CTL_DRAW_TOOL || id == PSET_CTL_CUT_TOOL) {
        const int32_t n = ui_getIntField(dlg, id);
        const bool draw = id == PSET_CTL_DRAW_TOOL;
        // With both kinds set the number goes into both entries. Typing 3 as the draw tool sets
        // entries 1 and 4, so the two kinds agree on that tool from then on.
        if (w.penSelectKind) w.rint[draw ? 1 : 0] = n;
        if (w.secondKind) w.rint[draw ? 4 : 5] = n;
        if (ui_isFieldLeaveEvent(ep, id)) showTools(dlg, w);
    } else if (id == PSET_CTL_WINDOW) {
        w.usePlotterWindow = !w.usePlotterWindow;
        showWindowState(dlg, w);
        // Height is disabled while the plotter's window is used, so the selection moves to the
        // first field that can still be edited.
        const int select = w.usePlotterWindow ? PSET_CTL_XOFFSET : PSET_CTL_HEIGHT;
        xvt_ctl_set_text_sel(control(dlg, select), 0, -1);
    } else if (id >= PSET_CTL_SPEED && id < PSET_CTL_SPEED + 4) {
        // The button's offset in its group is the value: id 11 gives speed 2.
        w.speed = id - PSET_CTL_SPEED;
        xvt_ctl_check_radio_button(w.speedGroup[w.speed], w.speedGroup, 4);
    } else if (id >= PSET_CTL_ACCEL && id < PSET_CTL_ACCEL + 4) {
        w.accel = id - PSET_CTL_ACCEL;
        xvt_ctl_check_radio_button(w.accelGroup[w.accel], w.accelGroup, 4);
    } else if (id == PSET_CTL_STANDARD) {
        // The defaults reach the settings only through OK.
        const PlotterSettings kept = dev().plotterSettings;
        const int32_t index = dev().currentDeviceIndex;
        // This call overwrites the live settings, so they are saved before it and put back after
        // loadWork has copied the defaults into w. The device index is restored as well.
        dev_selectDevice(dev().currentDeviceId, 0, 1);
        loadWork(w);
        dev().plotterSettings = kept;
        dev().currentDeviceIndex = index;
        showAll(dlg, w);
    } else if (id == 1) {
        ui_dialogResult() = 1;
        // Fields the dialog does not edit, such as the port, keep their values. Saving must follow
        // the copying.
        PlotterSettings& s = dev().plotterSettings;
        s.width = w.width;
        s.height = w.height;
        s.xOffset = w.xOffset;
        s.yOffset = w.yOffset;
        s.usePlotterWindow = w.usePlotterWindow;
        s.yStripeDist = w.yStripeDist;
        s.speed = w.speed;
        s.accel = w.accel;
        std::memcpy(s.rint, w.rint, sizeof s.rint);
        cfg_saveSettings();
        // Must stay the last step: E_DESTROY frees the record behind w.
        xvt_vobj_destroy(dlg);
    } else if (id == 2) {
        xvt_vobj_destroy(dlg);
    }
}

// Between the program's hooks around modal dialogs, without a redraw.
int16_t runModal(Document* doc, int rid, EVENT_HANDLER handler) {
    // Set before the dialog is created, because E_CREATE of dialog 138 already reads the
    // document's unit.
    gModule.doc = doc;
    const int hook = ui_beforeModal(rid, 0, 0);
    xvt_dlg_create_res(WD_MODAL, rid, EM_ALL, handler, 0);
    ui_afterModal(doc, hook, 0);
    return ui_dialogResult();
}

}  // namespace

SetupModule& setup_module() {
    return gModule;
}

int16_t plot_plotterSetupDlg(Document* doc) {
    return runModal(doc, PLOT_DLG_SETUP, plot_plotterList_dlg_cb);
}

long plot_plotterList_dlg_cb(WINDOW win, EVENT* ep) {
    // Events that arrive while another is being handled are dropped, for example those raised by
    // filling the list. Every way out below must therefore pass the line that clears the flag.
    if (gModule.inHandler) return 0;
    OutputReportShown shown;
    gModule.inHandler = true;
    switch (ep->type) {
        case E_CREATE: {
            ui_dialogResult() = 0;
            WINDOW list = control(win, SETUP_CTL_LIST);
            // Rows are appended in list order, so a row number is also the device index that
            // makeCurrent expects.
            for (int32_t i = 0; i < dev().plotterCount; ++i)
                xvt_list_add(list, -1, deviceName(i));
            gModule.openedIndex = dev().currentDeviceIndex;
            if (gModule.openedIndex >= 0) xvt_list_set_sel(list, gModule.openedIndex, true);
            xvt_vobj_set_title(control(win, SETUP_CTL_NAME), deviceName(gModule.openedIndex));
            break;
        }
        case E_CONTROL: {
            const int id = ep->v.ctl.id;
            if (id == SETUP_CTL_LIST) {
                const int index = xvt_list_get_sel_index(control(win, SETUP_CTL_LIST));
                if (index >= 0) {
                    makeCurrent(win, index);
                    if (ep->v.ctl.ci.v.lbox.dbl_click) ui_dialogResult() = 1;
                    if ((deviceFlags() & kNoDimensions) && plot_state())
                        plot_state()->legendLevel = 0;
                }
            } else if (id == SETUP_CTL_PLOTTER) {
                plot_plotterSettingsDlg(gModule.doc);
                // The inner dialog leaves its own result in the shared value. Without the reset,
                // its OK would count as OK of this dialog if the user then closed the window by
                // its box.
                ui_dialogResult() = 0;
            } else if (id == SETUP_CTL_PORT) {
                plot_portSettingsDlg(gModule.doc);
                ui_dialogResult() = 0;
            } else if (id == 1) {
                ui_dialogResult() = 1;
                cfg_saveSettings();
                xvt_vobj_destroy(win);
            } else if (id == 2) {
                // Loads the settings of the device current at opening again. When there was none
                // the index is -1 and makeCurrent leaves the present choice standing.
                makeCurrent(win, gModule.openedIndex);
                cfg_saveSettings();
                xvt_vobj_destroy(win);
            }
            break;
        }
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    gModule.inHandler = false;
    return 0;
}

int16_t plot_plotterSettingsDlg(Document* doc) {
    return runModal(doc, PLOT_DLG_PLOT_SETTINGS, plot_plotterSettings_dlg_cb);
}

long plot_plotterSettings_dlg_cb(WINDOW win, EVENT* ep) {
    OutputReportShown shown;
    switch (ep->type) {
        case E_CREATE:
            createSettings(win);
            break;
        case E_CONTROL:
            if (gModule.work)
                settingsControl(win, ep, *gModule.work);
            else if (ep->v.ctl.id == 1 || ep->v.ctl.id == 2)
                xvt_vobj_destroy(win);
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        case E_DESTROY:
            std::free(gModule.work);
            // Cleared so that a later event finds no record instead of freed memory.
            gModule.work = nullptr;
            break;
        default:
            break;
    }
    return 0;
}

int16_t plot_portSettingsDlg(Document*) {
    // Returns 0 when no port dialog is provided. Otherwise the dialog gets the address of the
    // current port settings, not a copy, and plot_portDefaults as its way to fetch the defaults.
    const auto dialog = output_services().portSettingsDialog;
    if (!dialog) return 0;
    return int16_t(dialog(&dev().plotterSettings.port, deviceName(dev().currentDeviceIndex),
                          plot_portDefaults));
}

void plot_portDefaults() {
    // The arguments 1, 0 ask for the port values; the Standard button passes 0, 1 for the plot
    // settings.
    dev_selectDevice(dev().currentDeviceId, 1, 0);
}
