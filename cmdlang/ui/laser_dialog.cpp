/*
 * Edits the laser job record and the plot state in place while a modal dialog is open, with a
 * snapshot in the session for undoing. Changing the thickness, lens or type file reads the job
 * files again through reload. After each control event the callback compares the init-file flag
 * with the state last shown and refreshes the controls when they differ. OK simply keeps the
 * edits, while Cancel and closing the window copy the snapshot back.
 */
#include "cmdlang/ui/laser_dialog.h"

#include <algorithm>

#include "cmdlang/laser_writers.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/doc_services.h"
#include "output/plot_state.h"
#include "platform/text.h"

namespace {

// Both ends count: ids 5 to 11 make 7 fields.
constexpr int VALUE_FIELDS = LASERDLG_LAST_VALUE - LASERDLG_FIRST_VALUE + 1;

struct Session {
    Document* doc;
    LaserJobRecord* record;
    // What Cancel puts back.
    int16_t initFileOn;
    FileSpec initFile;
    // Copies of the record's values and lens, untouched by editing; the controls write straight
    // into the record.
    double values[LASER_VALUE_COUNT];
    int32_t focalChoice;
    // The init-file state the fields show, and the thickness of the last reading of the files.
    int16_t shownValid;
    // Compared with the current thickness to decide whether an edit really calls for another
    // reading.
    double loadedThickness;
    bool thicknessEdited;
    int answer;
};

// Dereferenced without a test because laser_jobDialog does not open the dialog when there is no
// plot state.
PlotState& plotState() {
    return *plot_state();
}

bool valid() {
    return plotState().initFileOn != 0;
}

void showAll(WINDOW win, Session& s) {
    const bool on = valid();
    for (int i = 0; i < VALUE_FIELDS; ++i) {
        ui_setDoubleField(win, LASERDLG_FIRST_VALUE + i, s.record->values[i]);
        xvt_vobj_set_enabled(xvt_win_get_ctl(win, LASERDLG_FIRST_VALUE + i), on);
    }
    // The radio call needs the whole group, so the handles are collected before one button is
    // checked.
    WINDOW lenses[LASER_FOCAL_COUNT];
    for (int i = 0; i < LASER_FOCAL_COUNT; ++i) {
        lenses[i] = xvt_win_get_ctl(win, LASERDLG_FIRST_LENS + i);
        xvt_vobj_set_enabled(lenses[i], on);
    }
    const int32_t focal = s.record->focalChoice;
    // A lens choice outside the group is skipped, since it would index past the array.
    if (focal >= 0 && focal < LASER_FOCAL_COUNT)
        xvt_ctl_check_radio_button(lenses[focal], lenses, LASER_FOCAL_COUNT);
    xvt_vobj_set_title(xvt_win_get_ctl(win, LASERDLG_FILE_NAME),
                       on ? plotState().initFile.name : "");
    // Remembers which state the controls now show; the callback relies on it to notice a change.
    s.shownValid = on ? 1 : 0;
}

// The variables file and the material table for the thickness and lens now set.
void reload(Session& s) {
    laser_loadJobFiles(s.doc, LASER_PART_MATERIAL);
    // Taken after the load, so it matches the record as the load left it.
    s.loadedThickness = s.record->values[0];
}

void restore(Session& s) {
    PlotState& p = plotState();
    p.initFileOn = s.initFileOn;
    p.initFile = s.initFile;
    std::copy(std::begin(s.values), std::end(s.values), s.record->values);
    s.record->focalChoice = s.focalChoice;
}

void chooseTypeFile(WINDOW win, Session& s) {
    PlotState& p = plotState();
    text_copy(p.initFile.type, sizeof p.initFile.type, "TYP");
    auto open = doc_dialogServices().openFileDialog;
    if (!open) return;
    int32_t filterIndex = 0, options = 0;
    // The open dialog works on a copy, so backing out of it keeps the chosen file. Only a result
    // of 2 accepts the new one.
    FileSpec file = p.initFile;
    if (open(&file, LASERDLG_STR_TITLE, LASERDLG_STR_ALL_FILES, &filterIndex, &options, nullptr) !=
        2)
        return;
    p.initFile = file;
    // A file that fails the check is still kept, but with the flag at 0, which disables the fields
    // and blocks OK.
    p.initFileOn = laser_checkTypeFile(&p.initFile) == LASER_OK ? 1 : 0;
    reload(s);
    // Another type file shows its name even when the state stays.
    showAll(win, s);
}

void onControl(WINDOW win, Session& s, const EVENT* ep) {
    const int id = ep->v.ctl.id;
    // A new thickness takes effect when the operator goes on to another control.
    if (s.thicknessEdited && id != LASERDLG_FIRST_VALUE) {
        // This runs before the control itself is handled. With 3 loaded and 5 typed, pressing OK
        // first reads the files for 5 and only then tests validity. Typing 5 and then 3 again
        // reads nothing.
        s.thicknessEdited = false;
        if (s.record->values[0] != s.loadedThickness) reload(s);
    }
    if (id >= LASERDLG_FIRST_VALUE && id <= LASERDLG_LAST_VALUE) {
        // The id gives the slot directly: control 7 edits value 2.
        double& value = s.record->values[id - LASERDLG_FIRST_VALUE];
        if (ui_isFieldLeaveEvent(ep, id)) {
            // On leaving, the stored number is written back, so the field shows what the record
            // holds rather than the raw typing.
            ui_setDoubleField(win, id, value);
        } else if (!ep->v.ctl.ci.v.edit.focus_change) {
            // Stored at each edit and not on leaving, so the record is already current when a
            // button is pressed.
            value = ui_getDoubleField(win, id);
            if (id == LASERDLG_FIRST_VALUE) s.thicknessEdited = true;
        }
        return;
    }
    if (id >= LASERDLG_FIRST_LENS && id < LASERDLG_FIRST_LENS + LASER_FOCAL_COUNT) {
        WINDOW lenses[LASER_FOCAL_COUNT];
        for (int i = 0; i < LASER_FOCAL_COUNT; ++i)
            lenses[i] = xvt_win_get_ctl(win, LASERDLG_FIRST_LENS + i);
        xvt_ctl_check_radio_button(lenses[id - LASERDLG_FIRST_LENS], lenses, LASER_FOCAL_COUNT);
        // Clicking the lens that is already chosen does not read the files again.
        if (s.record->focalChoice != id - LASERDLG_FIRST_LENS) {
            s.record->focalChoice = id - LASERDLG_FIRST_LENS;
            reload(s);
        }
        return;
    }
    switch (id) {
        case LASERDLG_SET_FILE:
            chooseTypeFile(win, s);
            break;
        case LASERDLG_OK:
            // Without a valid type file OK only beeps and the dialog stays open, leaving the
            // operator to set another file or cancel.
            if (!valid()) {
                xvt_scr_beep();
                break;
            }
            s.answer = 1;
            xvt_vobj_destroy(win);
            break;
        case LASERDLG_CANCEL:
            restore(s);
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
}

}  // namespace

long laser_dlg_cb(WINDOW win, EVENT* ep) {
    auto* s = reinterpret_cast<Session*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE:
            showAll(win, *s);
            break;
        case E_CONTROL:
            // OK and Cancel destroy the window in here, so the refresh below must first make sure
            // it still exists. Cancel leaves the answer at 0, which is why testing the answer
            // alone would not be enough.
            onControl(win, *s, ep);
            // The fields follow whenever the init file turns valid or invalid.
            if (s->answer == 0 && xvt_vobj_is_valid(win) && valid() != (s->shownValid != 0))
                showAll(win, *s);
            break;
        // Closing the window undoes the edits just as Cancel does.
        case E_CLOSE:
            restore(*s);
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

int laser_jobDialog(Document* doc) {
    LaserJobRecord* r = laser_record();
    PlotState* p = plot_state();
    if (!r || !p) return 0;
    Session s{};
    s.doc = doc;
    s.record = r;
    // The snapshot is taken before the type file is checked again below, so Cancel also brings
    // back a flag which that check has cleared.
    s.initFileOn = p->initFileOn;
    s.initFile = p->initFile;
    std::copy(std::begin(r->values), std::end(r->values), s.values);
    s.focalChoice = r->focalChoice;
    s.loadedThickness = r->values[0];
    // A file marked valid earlier may no longer pass; the dialog then opens with its fields
    // disabled.
    if (p->initFileOn) p->initFileOn = laser_checkTypeFile(&p->initFile) == LASER_OK ? 1 : 0;
    const int hook = ui_beforeModal(LASER_DIALOG, 0, 0);
    // The session is a local variable; the modal call does not return until the dialog is gone, so
    // the callback can use its address throughout.
    xvt_dlg_create_res(WD_MODAL, LASER_DIALOG, EM_ALL, laser_dlg_cb, reinterpret_cast<long>(&s));
    ui_afterModal(nullptr, hook, 0);
    return s.answer;
}
