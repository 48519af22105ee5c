// The measurement window: one density per patch and ink, typed in or sent by the instrument into
// the current field, which then moves on to the next field of a checked ink.
#include <cmath>
#include <cstdint>
#include <string>

#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip_densitometer.h"
#include "rip/ui/rip_dialog_items.h"

namespace {

// Collects densities in a grid of edits whose ids run ink by ink: 1000 + ink * DENS_PATCHES +
// patch. Values come from two sides: typing arrives as events in measure_dlg_cb(), and instrument
// lines come through dens_lineToWindow(). Both share the MeasureWindowState on the stack of
// dens_runWindow(), whose current field decides where a reading lands and for which ink it is
// parsed. start() registers the window in dens_module() and its destruction takes it out again.
// The record receives densities only in confirm().
enum : int32_t {
    DLG_MEASURE = 11,
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_FIRST_FIELD = 1000,
    ID_FIRST_INK = 1124,
};
constexpr int32_t kFields = DENS_INKS * DENS_PATCHES;

struct MeasureWindowState {
    MeasureRecord* record;
    // An item id, not an index; subtract ID_FIRST_FIELD before any arithmetic on the grid.
    int32_t current = ID_FIRST_FIELD;
    // While set, measure_dlg_cb() ignores every event but E_DESTROY, so changes made by the code
    // itself are not handled as the user's.
    bool busy = false;
};

MeasureWindowState* stateOf(WINDOW win) {
    const PlugToolkit* tk = pf_toolkit();
    return tk && win ? reinterpret_cast<MeasureWindowState*>(tk->dialogInit(win)) : nullptr;
}

// Whole-number division: the first DENS_PATCHES ids belong to ink 0, the next to ink 1.
int32_t inkOf(int32_t field) {
    return (field - ID_FIRST_FIELD) / DENS_PATCHES;
}

bool inkChecked(WINDOW win, int32_t ink) {
    return rdlg_isChecked(win, ID_FIRST_INK + ink);
}

void focusCurrent(WINDOW win, const MeasureWindowState* s) {
    if (WINDOW field = rdlg_item(win, s->current)) pf_toolkit()->setFocus(field);
}

// The next field of a checked ink after the current one, round the table.
void moveOn(WINDOW win, MeasureWindowState* s) {
    // Starts one past the current field and wraps by the remainder: from the last field, step 1
    // leads to ID_FIRST_FIELD. The last step comes back to the current field itself, so the search
    // ends; with no ink checked nothing moves.
    for (int32_t step = 1; step <= kFields; ++step) {
        const int32_t field = ID_FIRST_FIELD + (s->current - ID_FIRST_FIELD + step) % kFields;
        if (inkChecked(win, inkOf(field))) {
            s->current = field;
            focusCurrent(win, s);
            return;
        }
    }
}

// OK needs at least one checked ink and some text in each field of the checked inks. Once an empty
// field is found, complete stays false and no more texts are read.
void showOk(WINDOW win) {
    bool any = false, complete = true;
    for (int32_t ink = 0; ink < DENS_INKS; ++ink) {
        if (!inkChecked(win, ink)) continue;
        any = true;
        for (int32_t k = 0; k < DENS_PATCHES && complete; ++k)
            complete = !rdlg_text(win, ID_FIRST_FIELD + ink * DENS_PATCHES + k).empty();
    }
    rdlg_enable(win, ID_OK, any && complete);
}

// The box is switched first, because moveOn() and showOk() read it. If the current field belongs
// to the ink just switched off, the position moves to a checked ink so that the next reading does
// not land in a disabled field.
void toggleInk(WINDOW win, MeasureWindowState* s, int32_t ink) {
    const bool on = rdlg_toggle(win, ID_FIRST_INK + ink);
    for (int32_t k = 0; k < DENS_PATCHES; ++k)
        rdlg_enable(win, ID_FIRST_FIELD + ink * DENS_PATCHES + k, on);
    if (!inkChecked(win, inkOf(s->current))) moveOn(win, s);
    showOk(win);
}

void confirm(WINDOW win, MeasureWindowState* s) {
    MeasureRecord* r = s->record;
    for (int32_t ink = 0; ink < DENS_INKS; ++ink) {
        r->checked[size_t(ink)] = inkChecked(win, ink) ? 1 : 0;
        // An unchecked ink keeps the densities the record already had; just its checked mark
        // becomes 0.
        if (!r->checked[size_t(ink)]) continue;
        for (int32_t k = 0; k < DENS_PATCHES; ++k)
            r->density[size_t(ink)][size_t(k)] =
                pf_getItemDouble(win, ID_FIRST_FIELD + ink * DENS_PATCHES + k);
    }
    r->flags |= MEASURE_CONFIRMED;
    pf_toolkit()->dialogEnd(win, 1);
}

// Checks all inks before showOk() counts them, and puts the position on the first field.
void start(WINDOW win, MeasureWindowState* s) {
    dens_module().window = win;
    for (int32_t ink = 0; ink < DENS_INKS; ++ink)
        rdlg_setChecked(win, ID_FIRST_INK + ink, true);
    s->current = ID_FIRST_FIELD;
    focusCurrent(win, s);
    showOk(win);
}

long measure_dlg_cb(WINDOW win, EVENT* ep) {
    MeasureWindowState* s = stateOf(win);
    if (!s) return 0;
    // Handled ahead of the busy test: a destroy that arrives during another event must still
    // remove the window, or the module would keep a stale handle. The comparison leaves another
    // window's entry alone.
    if (ep->type == E_DESTROY) {
        if (dens_module().window == win) dens_module().window = nullptr;
        return 0;
    }
    if (s->busy) return 0;
    s->busy = true;
    switch (ep->type) {
        case E_CREATE:
            start(win, s);
            break;
        case E_FOCUS:
            // Back in the window, the current field has the focus again.
            if (ep->v.active.active) focusCurrent(win, s);
            break;
        case E_CLOSE:
            s->record->flags |= MEASURE_CANCELLED;
            pf_toolkit()->dialogEnd(win, 0);
            break;
        case E_CONTROL: {
            const int32_t id = ep->v.ctl.id;
            if (id == ID_OK) {
                confirm(win, s);
            } else if (id == ID_CANCEL) {
                s->record->flags |= MEASURE_CANCELLED;
                pf_toolkit()->dialogEnd(win, 0);
            } else if (id >= ID_FIRST_INK && id < ID_FIRST_INK + DENS_INKS) {
                toggleInk(win, s, id - ID_FIRST_INK);
            } else if (id >= ID_FIRST_FIELD && id < ID_FIRST_FIELD + kFields) {
                const auto& edit = ep->v.ctl.ci.v.edit;
                // Clicking or tabbing into a field makes it the target of the next reading. An
                // edit event without a focus change may have altered the text, so OK is judged
                // again.
                if (edit.focus_change && edit.active) s->current = id;
                if (!edit.focus_change) showOk(win);
            }
            break;
        }
        default:
            break;
    }
    s->busy = false;
    return 0;
}

}  // namespace

// Returns -1 without a record, otherwise the dialog's result: 1 when confirmed, 0 when cancelled.
int32_t dens_runWindow(WINDOW parent, MeasureRecord* measure) {
    if (!measure) return -1;
    MeasureWindowState state{measure};
    return pf_dialogBox(parent, DLG_MEASURE, measure_dlg_cb, reinterpret_cast<intptr_t>(&state));
}

void dens_lineToWindow(WINDOW win, const char* line) {
    MeasureWindowState* s = stateOf(win);
    const DensitometerRecord* instrument = dens_module().instrument;
    if (!s || !line || !instrument || !instrument->parseLine) return;
    // The old value is put back at the end instead of false, so a call made while an event is
    // being handled does not end that handler's busy state early.
    const bool busy = s->busy;
    s->busy = true;
    double value = 0.0;
    if (instrument->parseLine(line, inkOf(s->current), &value)) {
        pf_host(SVC_WIN_BEEP, 0, 0);
        // The sign is dropped, so -1.25 is entered as 1.25. This must precede moveOn(), which
        // changes s->current.
        pf_setItemDouble(win, s->current, std::fabs(value));
        moveOn(win, s);
    } else {
        // A line that does not parse empties the field and stays on it, ready for a repeated
        // measurement.
        rdlg_setText(win, s->current, "");
    }
    // Called directly because the callback ignores edit events while busy is set.
    showOk(win);
    s->busy = busy;
}
