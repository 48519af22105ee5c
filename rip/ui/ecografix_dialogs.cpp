// The EcoGrafix II's dialogs: its setup (media, data-output mode, the separation question) and
// the separation it prints, asked at job begin.
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/ui/driver_dialogs.h"
#include "rip/ui/rip_dialog_items.h"

namespace {

// Runs two dialogs, each with its own callback that finds its data through dialogInit(). The setup
// works on a copy that is taken over on OK, while the separation dialog works on the caller's own
// variables through a SeparationRun. In both, radio button k has the id ID_FIRST_RADIO + k, so an
// index is the id less 3. The ids are per dialog: 6 is a check box in the setup but the radio
// button of index 3 in the separation dialog.
enum : int32_t {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_FIRST_RADIO = 3,
    ID_NO_QUESTION = 6,  // the setup's check box
    ID_ALLOW_ALL = 10,   // the separation dialog's
    ID_WIDTH = 1073,
    ID_LENGTH = 1074,
    DIALOG_SETUP = 16,
    DIALOG_SEPARATION = 17,
    OUTPUT_MODES = 3,
    SEPARATIONS = 5,
};

// The mode takes bits 0 and 1, the question bit 2: flags 0x6 mean mode 2 with the question
// switched off.
constexpr uint32_t ECO_OUTPUT_MODE = 0x3, ECO_NO_QUESTION = 0x4;

// One radio button of the group checked (none for an index outside it).
void checkRadio(WINDOW dlg, int32_t count, int32_t index) {
    // Visits the whole group, because the buttons are set one by one and the old choice has to be
    // cleared here. Two mode bits can also hold 3, which matches none of the three setup buttons.
    for (int32_t k = 0; k < count; ++k)
        rdlg_setChecked(dlg, ID_FIRST_RADIO + k, k == index);
}

// The first checked radio button of the group, -1 when none is.
int32_t checkedRadio(WINDOW dlg, int32_t count) {
    for (int32_t k = 0; k < count; ++k)
        if (rdlg_isChecked(dlg, ID_FIRST_RADIO + k)) return k;
    return -1;
}

// v is the copy made by drvdlg_ecoGrafix(), so writing to it on OK does not yet touch the caller's
// values.
long setup_dlg_cb(WINDOW dlg, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    auto* v = tk ? reinterpret_cast<DrvEcoValues*>(tk->dialogInit(dlg)) : nullptr;
    if (!v) return 0;
    if (ep->type == E_CREATE) {
        pf_setItemDouble(dlg, ID_WIDTH, v->width);
        pf_setItemDouble(dlg, ID_LENGTH, v->length);
        checkRadio(dlg, OUTPUT_MODES, int32_t(v->ecoFlags & ECO_OUTPUT_MODE));
        rdlg_setChecked(dlg, ID_NO_QUESTION, v->ecoFlags & ECO_NO_QUESTION);
        return 0;
    }
    if (ep->type == E_CLOSE) {
        tk->dialogEnd(dlg, 0);
        return 0;
    }
    if (ep->type != E_CONTROL) return 0;
    const int32_t id = ep->v.ctl.id;
    if (id >= ID_FIRST_RADIO && id < ID_FIRST_RADIO + OUTPUT_MODES) {
        checkRadio(dlg, OUTPUT_MODES, id - ID_FIRST_RADIO);
    } else if (id == ID_NO_QUESTION) {
        rdlg_toggle(dlg, ID_NO_QUESTION);
    } else if (id == ID_OK) {
        v->width = pf_getItemDouble(dlg, ID_WIDTH);
        v->length = pf_getItemDouble(dlg, ID_LENGTH);
        const int32_t mode = checkedRadio(dlg, OUTPUT_MODES);
        // Clears the three bits owned by this dialog before setting them anew; the rest stay.
        // Flags 0xD with mode 2 and the box unchecked become 0x8, then 0xA.
        v->ecoFlags &= ~(ECO_OUTPUT_MODE | ECO_NO_QUESTION);
        // No button checked gives -1, which must not reach the flags as a bit pattern, so it
        // becomes mode 0.
        v->ecoFlags |= uint32_t(mode < 0 ? 0 : mode);
        if (rdlg_isChecked(dlg, ID_NO_QUESTION)) v->ecoFlags |= ECO_NO_QUESTION;
        tk->dialogEnd(dlg, 1);
    } else if (id == ID_CANCEL) {
        tk->dialogEnd(dlg, 0);
    }
    return 0;
}

// Pointers to the caller's variables, not copies: a write through them lasts even when the dialog
// is cancelled.
struct SeparationRun {
    int32_t* mode;
    uint32_t* ecoFlags;
};

// "All" offered or not; without it a choice of all becomes black. Then the job's choice shows.
void allowAll(WINDOW dlg, const SeparationRun* run, bool allowed) {
    rdlg_setChecked(dlg, ID_ALLOW_ALL, allowed);
    rdlg_enable(dlg, ID_FIRST_RADIO, allowed);
    if (!allowed && *run->mode == 0) *run->mode = 1;
    checkRadio(dlg, SEPARATIONS, *run->mode);
}

long separation_dlg_cb(WINDOW dlg, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    auto* run = tk ? reinterpret_cast<SeparationRun*>(tk->dialogInit(dlg)) : nullptr;
    if (!run) return 0;
    if (ep->type == E_CREATE) {
        allowAll(dlg, run, *run->ecoFlags & DRVDLG_ECO_ALLOW_ALL);
        return 0;
    }
    if (ep->type == E_CLOSE) {
        tk->dialogEnd(dlg, 0);
        return 0;
    }
    if (ep->type != E_CONTROL) return 0;
    const int32_t id = ep->v.ctl.id;
    if (id >= ID_FIRST_RADIO && id < ID_FIRST_RADIO + SEPARATIONS) {
        checkRadio(dlg, SEPARATIONS, id - ID_FIRST_RADIO);
    } else if (id == ID_ALLOW_ALL) {
        // Passes the opposite of the box's present state; allowAll() then sets the box itself, so
        // there is no separate toggle.
        allowAll(dlg, run, !rdlg_isChecked(dlg, ID_ALLOW_ALL));
    } else if (id == ID_OK) {
        // With no button checked the previous mode stays.
        if (const int32_t mode = checkedRadio(dlg, SEPARATIONS); mode >= 0) *run->mode = mode;
        *run->ecoFlags &= ~DRVDLG_ECO_ALLOW_ALL;
        if (rdlg_isChecked(dlg, ID_ALLOW_ALL)) *run->ecoFlags |= DRVDLG_ECO_ALLOW_ALL;
        tk->dialogEnd(dlg, 1);
    } else if (id == ID_CANCEL) {
        tk->dialogEnd(dlg, 0);
    }
    return 0;
}

}  // namespace

// Returns 1 and overwrites *values only after OK; otherwise the copy is dropped and *values is
// unchanged.
int32_t drvdlg_ecoGrafix(WINDOW parent, DrvEcoValues* values) {
    if (!pf_toolkit()) return 0;
    DrvEcoValues copy = *values;
    if (pf_dialogBox(parent, DIALOG_SETUP, setup_dlg_cb, reinterpret_cast<intptr_t>(&copy)) != 1)
        return 0;
    *values = copy;
    return 1;
}

// run lives on this stack frame and is reached from the callback by address while the modal call
// lasts.
int32_t drvdlg_separation(WINDOW parent, int32_t* separationMode, uint32_t* ecoFlags) {
    if (!pf_toolkit()) return 0;
    SeparationRun run{separationMode, ecoFlags};
    return pf_dialogBox(parent, DIALOG_SEPARATION, separation_dlg_cb,
                        reinterpret_cast<intptr_t>(&run)) == 1
               ? 1
               : 0;
}
