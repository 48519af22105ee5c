// The RIP's setup dialog: the printer driver and the densitometer, with the driver's own
// settings, the output channel's interface and the densitometer's serial line.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/drivers/driver.h"
#include "rip/rip.h"
#include "rip/rip_channel.h"
#include "rip/rip_densitometer.h"

namespace {

// Runs the dialog in which the user picks a printer driver and a densitometer, and puts the choice
// into the job when OK is pressed. The create event allocates a state that later events find
// through the module holder, fills both lists and shows the job's present devices. A new selection
// goes through showDriver or showDensitometer, which save the outgoing device's settings before
// loading those of the incoming one. OK stores two indices and ends the dialog with 1;
// rip_setupCommand then turns these indices into records and sets up the plot window again.
enum : int32_t {
    DLG_SETUP = 1,
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_INTERFACE = 4,
    ID_DRIVER_SETUP = 5,
    ID_DRIVERS = 6,
    ID_DRIVER_NAME = 7,
    ID_DENS_INTERFACE = 8,
    ID_DENSITOMETERS = 1078,
};

// A working copy of the choice, so the job keeps its indices until OK. The loaded indices name the
// device whose settings are in use and are -1 until the first show; either record can be null.
struct SetupState {
    int32_t driver, loadedDriver;
    int32_t dens, loadedDens;
    DriverRecord* record;
    DensitometerRecord* densRecord;
};

struct SetupModule {
    SetupState* state = nullptr;
};

// The callback receives just the window and the event, so the state has to be reached from here.
SetupModule& mod() {
    static SetupModule m;
    return m;
}

// The driver shown: the one whose settings were loaded saves them first, the chosen one loads
// its own (at the dialog's start nothing is saved or loaded).
void showDriver(WINDOW dlg, SetupState* s) {
    if (s->loadedDriver != -1)
        if (DriverRecord* old = drv_handOut(s->loadedDriver)) {
            if (old->saveSettings) old->saveSettings();
            chan_saveSettings(old->name);
        }
    s->record = drv_handOut(s->driver);
    if (WINDOW name = pf_toolkit()->getCtl(dlg, ID_DRIVER_NAME))
        pf_toolkit()->setTitle(name, s->record && s->record->name ? s->record->name : "");
    pf_enableItem(dlg, ID_DRIVER_SETUP, s->record && s->record->setupDialog ? 1 : 0);
    // loadedDriver still holds the previous row here, so -1 means the first show. Starting with
    // driver 3 saves and loads nothing; choosing 5 then saves 3 and loads 5.
    if (s->loadedDriver != -1 && s->record) {
        if (s->record->loadSettings) s->record->loadSettings();
        chan_loadSettings(s->record->name);
    }
    s->loadedDriver = s->driver;
}

// Follows the same order as showDriver. After the interface dialog it runs with an unchanged
// index, so the same record is saved and then loaded again.
void showDensitometer(WINDOW dlg, SetupState* s) {
    if (s->loadedDens != -1)
        if (DensitometerRecord* old = dens_record(s->loadedDens))
            if (old->saveSettings) old->saveSettings(old->name, old);
    s->densRecord = dens_record(s->dens);
    pf_enableItem(dlg, ID_DENS_INTERFACE, s->densRecord && s->densRecord->interfaceHook ? 1 : 0);
    if (s->loadedDens != -1 && s->densRecord && s->densRecord->loadSettings)
        s->densRecord->loadSettings(s->densRecord->name, s->densRecord);
    s->loadedDens = s->dens;
}

void fillLists(WINDOW dlg, SetupState* s) {
    const PlugToolkit* tk = pf_toolkit();
    if (WINDOW list = tk->getCtl(dlg, ID_DRIVERS)) {
        std::vector<std::string> names;
        for (int32_t row = 0; row < drv_countRows(); ++row)
            if (const DriverRecord* d = drv_handOut(row); d && d->name) names.push_back(d->name);
        // Sorting separates list positions from driver rows, so a selection has to be turned back
        // into a row by its name.
        std::sort(names.begin(), names.end());
        const DriverRecord* current = drv_handOut(s->driver);
        for (size_t i = 0; i < names.size(); ++i) {
            tk->listAdd(list, -1, names[i].c_str());
            if (current && current->name && names[i] == current->name)
                tk->listSetSel(list, int32_t(i), true);
        }
    }
    if (WINDOW combo = tk->getCtl(dlg, ID_DENSITOMETERS)) {
        for (int32_t row = 0; row < dens_countRows(); ++row) {
            const DensitometerRecord* d = dens_record(row);
            // An unnamed record still takes a line, which keeps each position in this list equal
            // to the densitometer's row; the selection is used directly as the index.
            tk->listAdd(combo, -1, d && d->name ? d->name : "");
        }
        if (s->dens >= 0 && s->dens < dens_countRows()) tk->listSetSel(combo, s->dens, true);
    }
}

// Gives the first row whose name matches exactly, or -1; of two drivers with the same name the
// lower row is taken.
int32_t driverByName(const char* name) {
    for (int32_t row = 0; row < drv_countRows(); ++row)
        if (const DriverRecord* d = drv_handOut(row);
            d && d->name && std::strcmp(d->name, name) == 0)
            return row;
    return -1;
}

void closeDialog(WINDOW dlg, int32_t answer) {
    // The state is freed and cleared before the dialog ends, so an event delivered while it closes
    // finds null and is ignored.
    pf_free(mod().state);
    mod().state = nullptr;
    pf_toolkit()->dialogEnd(dlg, answer);
}

long setup_dlg_cb(WINDOW dlg, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    SetupState* s = mod().state;
    if (ep->type == E_CREATE) {
        JobContext* job = rip_job();
        s = static_cast<SetupState*>(pf_alloc(sizeof(SetupState)));
        // Without memory or a job the dialog ends with 0, and no state is stored for later events.
        if (!s || !job) {
            pf_free(s);
            tk->dialogEnd(dlg, 0);
            return 0;
        }
        *s = SetupState{job->driverIndex, -1, job->densitometerIndex, -1, nullptr, nullptr};
        mod().state = s;
        fillLists(dlg, s);
        showDriver(dlg, s);
        showDensitometer(dlg, s);
        return 0;
    }
    if (ep->type == E_CLOSE && s) {
        closeDialog(dlg, 0);
        return 0;
    }
    if (ep->type != E_CONTROL || !s) return 0;
    switch (ep->v.ctl.id) {
        case ID_DRIVERS: {
            WINDOW list = tk->getCtl(dlg, ID_DRIVERS);
            const int32_t sel = list ? tk->listGetSelIndex(list) : -1;
            char name[128] = {};
            // The position in the sorted list says nothing about the row, so the text is read
            // back; an unreadable or unknown name leaves the present driver in place.
            if (sel < 0 || !tk->listGetElt(list, sel, name, int32_t(sizeof name))) return 0;
            const int32_t row = driverByName(name);
            if (row < 0) return 0;
            s->driver = row;
            showDriver(dlg, s);
            return 0;
        }
        case ID_DENSITOMETERS: {
            WINDOW combo = tk->getCtl(dlg, ID_DENSITOMETERS);
            const int32_t sel = combo ? tk->listGetSelIndex(combo) : -1;
            if (sel < 0) return 0;
            s->dens = sel;
            showDensitometer(dlg, s);
            return 0;
        }
        case ID_DRIVER_SETUP:
            if (s->record && s->record->setupDialog) s->record->setupDialog(dlg, 1);
            return 0;
        case ID_INTERFACE:
            chan_interfaceDialog(dlg);
            return 0;
        case ID_DENS_INTERFACE:
            if (dens_interfaceDialog(s->dens) != 0) showDensitometer(dlg, s);
            return 0;
        case ID_OK: {
            JobContext* job = rip_job();
            // Both indices must be copied before closeDialog, which frees the state they are read
            // from.
            job->driverIndex = s->driver;
            job->densitometerIndex = s->dens;
            closeDialog(dlg, 1);
            return 0;
        }
        case ID_CANCEL:
            closeDialog(dlg, 0);
            return 0;
        default:
            return 0;
    }
}

}  // namespace

int32_t rip_setupCommand(WINDOW parent) {
    // An answer other than 1 leaves the job's records and caption as they were.
    if (pf_dialogBox(parent, DLG_SETUP, setup_dlg_cb, 0) != 1) return 0;
    JobContext* job = rip_job();
    job->driverRecord = drv_handOut(job->driverIndex);
    job->densitometerRecord = dens_record(job->densitometerIndex);
    pf_host(SVC_PLOT_DEVICE_CHANGED, 0, 0);
    // The caption is replaced only when the index gave a driver record; otherwise the old text
    // stays.
    if (job->driverRecord) {
        const std::string caption = rip_deviceName(job->driverRecord);
        text_copy(job->caption, sizeof job->caption, caption);
    }
    rip_setupPlotWindow();
    return 0;
}
