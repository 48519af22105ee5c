// The printers' setup dialogs on the host's toolkit table.
#include "rip/ui/driver_dialogs.h"

#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/ui/rip_dialog_items.h"

namespace {

// Runs three modal dialogs through one callback, dialog_cb(). Each drvdlg_ function packs a
// pointer to its values and a fill and a store lambda into a DialogRun, and runDialog() passes its
// address to the window as init data. The fill runs at creation and the store on OK; Cancel and
// closing end the dialog without a store, so the caller's values stay as they were. A store that
// checks its input does so before writing anything.
enum : int32_t {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_FIRING_RATE = 1075,
    ID_DRY_TIME = 1076,
    ID_CHECK = 1139,  // "&Expandet Printarea" or "&Bidirectional", hidden unless shown
    ID_FIRING_LENGTH = 1142,
    ID_FIRING_WIDTH = 1143,
    ID_DJ_WIDTH = 1145,
    ID_DJ_LENGTH = 1146,
    ID_DJ_SPEED = 1147,
};

// A dialog's values and how it runs: fill at creation, check and store on OK (false keeps the
// dialog open).
struct DialogRun {
    // Untyped, so that one callback serves every dialog. Both lambdas of a run must cast it back
    // to the very type that was put in.
    void* values;
    void (*fill)(WINDOW dlg, void* values);
    bool (*store)(WINDOW dlg, void* values);
};

// Finds its run in the dialog's init data and does nothing without it. The result is 0 for every
// event; the outcome travels through dialogEnd() instead, as 1 for stored and 0 for given up.
long dialog_cb(WINDOW dlg, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    auto* run = tk ? reinterpret_cast<DialogRun*>(tk->dialogInit(dlg)) : nullptr;
    if (!run) return 0;
    if (ep->type == E_CREATE) {
        run->fill(dlg, run->values);
    } else if (ep->type == E_CLOSE) {
        tk->dialogEnd(dlg, 0);
    } else if (ep->type == E_CONTROL) {
        switch (ep->v.ctl.id) {
            case ID_OK:
                if (run->store(dlg, run->values)) tk->dialogEnd(dlg, 1);
                break;
            case ID_CANCEL:
                tk->dialogEnd(dlg, 0);
                break;
            case ID_CHECK:
                // The click changes just the box on screen; the value is read from it when OK runs
                // the store.
                rdlg_toggle(dlg, ID_CHECK);
                break;
            default:
                break;
        }
    }
    return 0;
}

// The window gets the address of the parameter itself, which holds because the dialog is modal:
// run lives until pf_dialogBox() returns. Any result other than 1, an error code included, counts
// as not stored.
int32_t runDialog(WINDOW parent, int32_t dialog, DialogRun run) {
    if (!pf_toolkit()) return 0;
    return pf_dialogBox(parent, dialog, dialog_cb, reinterpret_cast<intptr_t>(&run)) == 1 ? 1 : 0;
}

// A whole number typed into the edit, or nullopt-like false when outside the bounds: then the edit
// is refused.
bool wholeIn(WINDOW dlg, int32_t id, int32_t low, int32_t high, int32_t* value) {
    // Read as a double and cut to a whole number only after the test, hence the upper bound of
    // high + 1: with 0 to 3600, 3600.9 is accepted as 3600 and 3601 is refused, as is -0.5. Adding
    // 1.0 in double cannot overflow for a large high, and the negated test refuses a NaN.
    const double typed = pf_getItemDouble(dlg, id);
    if (!(typed >= low && typed < double(high) + 1.0)) {
        rdlg_refuseEdit(dlg, id);
        return false;
    }
    *value = int32_t(typed);
    return true;
}

// Joins the dialog's layout and the driver's record, because the lambdas capture nothing and
// receive a single pointer.
struct SizeValues {
    const DrvSizeDialog* kind;
    DriverRecord* record;
};

}  // namespace

// One function for several dialogs: kind supplies the dialog number and the item ids, and an id of
// 0 skips that item. v and kind are held by address and must outlive the modal call, which they
// do.
int32_t drvdlg_size(WINDOW parent, const DrvSizeDialog& kind, DriverRecord* record) {
    SizeValues v{&kind, record};
    DialogRun run{&v,
                  [](WINDOW dlg, void* p) {
                      auto* s = static_cast<SizeValues*>(p);
                      if (s->kind->nameStatic)
                          rdlg_setText(dlg, s->kind->nameStatic, s->record->name);
                      pf_setItemDouble(dlg, s->kind->widthEdit, s->record->widthMm);
                      pf_setItemDouble(dlg, s->kind->lengthEdit, s->record->heightMm);
                      // The box starts hidden, so it is shown before its state is set. With
                      // directionCheck 0 the direction bit is neither shown nor changed on OK.
                      if (const int32_t check = s->kind->directionCheck) {
                          pf_showItem(dlg, check, 1);
                          rdlg_setChecked(dlg, check, s->record->flags & DRV_FLAG_BIDIRECTIONAL);
                      }
                  },
                  [](WINDOW dlg, void* p) {
                      auto* s = static_cast<SizeValues*>(p);
                      s->record->widthMm = pf_getItemDouble(dlg, s->kind->widthEdit);
                      s->record->heightMm = pf_getItemDouble(dlg, s->kind->lengthEdit);
                      if (const int32_t check = s->kind->directionCheck) {
                          // Cleared first and set again only for a checked box, so that unchecking
                          // takes effect and the other flags survive.
                          s->record->flags &= ~uint32_t(DRV_FLAG_BIDIRECTIONAL);
                          if (rdlg_isChecked(dlg, check))
                              s->record->flags |= DRV_FLAG_BIDIRECTIONAL;
                      }
                      return true;
                  }};
    return runDialog(parent, kind.dialog, run);
}

// Edits the caller's struct in place. maxRate and showExpanded are inputs that steer the dialog
// and are not written.
int32_t drvdlg_firing(WINDOW parent, DrvFiringValues* values) {
    DialogRun run{values,
                  [](WINDOW dlg, void* p) {
                      auto* v = static_cast<DrvFiringValues*>(p);
                      pf_setItemDouble(dlg, ID_FIRING_WIDTH, v->width);
                      pf_setItemDouble(dlg, ID_FIRING_LENGTH, v->length);
                      pf_setItemDouble(dlg, ID_FIRING_RATE, v->firingRate);
                      if (v->showExpanded) {
                          pf_showItem(dlg, ID_CHECK, 1);
                          rdlg_setChecked(dlg, ID_CHECK, v->expanded);
                      }
                  },
                  [](WINDOW dlg, void* p) {
                      auto* v = static_cast<DrvFiringValues*>(p);
                      int32_t rate = 0;
                      // Checked ahead of the three assignments: a refused rate leaves the struct
                      // unchanged and the dialog open.
                      if (!wholeIn(dlg, ID_FIRING_RATE, 3000, v->maxRate, &rate)) return false;
                      v->width = pf_getItemDouble(dlg, ID_FIRING_WIDTH);
                      v->length = pf_getItemDouble(dlg, ID_FIRING_LENGTH);
                      v->firingRate = rate;
                      // Without the box on show, expanded keeps the value the caller gave it.
                      if (v->showExpanded) v->expanded = rdlg_isChecked(dlg, ID_CHECK);
                      return true;
                  }};
    return runDialog(parent, 18, run);
}

// Same scheme as the firing dialog, but with two bounded numbers.
int32_t drvdlg_designJet(WINDOW parent, DrvDesignJetValues* values) {
    DialogRun run{values,
                  [](WINDOW dlg, void* p) {
                      auto* v = static_cast<DrvDesignJetValues*>(p);
                      pf_setItemDouble(dlg, ID_DJ_WIDTH, v->width);
                      pf_setItemDouble(dlg, ID_DJ_LENGTH, v->length);
                      pf_setItemLong(dlg, ID_DJ_SPEED, v->speed);
                      pf_setItemLong(dlg, ID_DRY_TIME, v->dryTime);
                      rdlg_setChecked(dlg, ID_CHECK, v->bidirectional);
                  },
                  [](WINDOW dlg, void* p) {
                      auto* v = static_cast<DrvDesignJetValues*>(p);
                      int32_t speed = 0, dry = 0;
                      // Both numbers go into locals first, so a good speed is not stored beside a
                      // refused dry time. The first refusal ends the check: with speed 27 and dry
                      // time 4000 just the speed edit is refused. A speed of 26.5 is taken as 26.
                      if (!wholeIn(dlg, ID_DJ_SPEED, 3, 26, &speed)) return false;
                      if (!wholeIn(dlg, ID_DRY_TIME, 0, 3600, &dry)) return false;
                      v->width = pf_getItemDouble(dlg, ID_DJ_WIDTH);
                      v->length = pf_getItemDouble(dlg, ID_DJ_LENGTH);
                      v->speed = speed;
                      v->dryTime = dry;
                      v->bidirectional = rdlg_isChecked(dlg, ID_CHECK);
                      return true;
                  }};
    return runDialog(parent, 19, run);
}
