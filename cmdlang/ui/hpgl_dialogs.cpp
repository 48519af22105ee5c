/*
 * Runs one modal parameter dialog in several layouts, each described by a table of fields with
 * their storage place and range. hpgl_millingDialog picks the table and hands a session on its own
 * stack to the event callback, which fills the controls on creation and reacts to the buttons. OK
 * checks the fields into a copy and writes the caller's values only once they have all passed. The
 * session also carries the measured surface and the answer back out.
 */
#include "cmdlang/ui/hpgl_dialogs.h"

#include <cmath>
#include <limits>
#include <span>

#include "cmdlang/hpgl_variants.h"
#include "cmdlang/numrec_writers.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "output/output_services.h"

namespace {

// How a field shows its value: a double, an integer, or an integer in hundredths shown as a
// decimal.
enum class Kind { DOUBLE, INT, HUNDREDTHS };

// The limits are inclusive and apply to the number as shown, not as stored: a HUNDREDTHS field
// with a low of 0.1 accepts 0.1 and stores 10.
struct Field {
    int id;
    Kind kind;
    int index;  // into dblVal (DOUBLE) or rint
    double low, high;
    bool plunge;  // only with a plunge axis (RINT1 not 0)
};

constexpr double ANY = std::numeric_limits<double>::infinity();
// The material thickness may not exceed the measured surface.
constexpr double UP_TO_SURFACE = -1;

// Fields in the order OK tests them.
constexpr Field kPenTable[] = {
    {PENTAB_SPEED, Kind::DOUBLE, 0, 1, 500, false},
    {PENTAB_BEFORE_UP, Kind::INT, 2, 1, 10000, false},
    {PENTAB_AFTER_UP, Kind::INT, 3, 1, 10000, false},
    {PENTAB_BEFORE_DOWN, Kind::INT, 4, 1, 10000, false},
    {PENTAB_AFTER_DOWN, Kind::INT, 5, 1, 10000, false},
    {PENTAB_DEPTH, Kind::DOUBLE, 1, 0, 50, true},
    {PENTAB_PLUNGE_SPEED, Kind::INT, 1, 1, 50, true},
};
// Integer slot 3 has no entry because it holds the measured surface, which confirm stores
// separately.
constexpr Field kMilling[] = {
    {MILL_DEPTH, Kind::HUNDREDTHS, 4, 0.1, 150, false},
    {MILL_THICKNESS, Kind::HUNDREDTHS, 5, 0.1, UP_TO_SURFACE, false},
    {MILL_SPEED, Kind::HUNDREDTHS, 0, 0.1, 1000, false},
    {MILL_Z_DOWN, Kind::HUNDREDTHS, 2, 0.1, 80, false},
    {MILL_Z_UP, Kind::HUNDREDTHS, 1, 1, 80, false},
};
constexpr Field kEngrave[] = {
    {ENGRAVE_SPEED, Kind::HUNDREDTHS, 0, 0.2, 320, false},
    {ENGRAVE_DEPTH, Kind::HUNDREDTHS, 1, -ANY, ANY, false},
};

constexpr Field kNumeric[] = {
    {NUMREC_SPEED, Kind::INT, 0, NUMREC_SPEED_MIN, NUMREC_SPEED_MAX, false},
    {NUMREC_AFTER_DOWN, Kind::INT, 2, 0, NUMREC_WAIT_MAX, false},
    {NUMREC_BEFORE_UP, Kind::INT, 1, 0, NUMREC_WAIT_MAX, false},
};

// Lives on the stack of hpgl_millingDialog while the dialog is open. The values belong to the
// caller, and the answer stays 0 unless OK succeeds.
struct Session {
    int32_t dialogId;
    MillingParameters* values;
    std::span<const Field> fields;
    double surface;  // mm, dialog 192
    int answer;
};

// Hundredths of a typed value: a decimal such as 1.15 must not lose its last hundredth to the
// binary fraction, and a value beyond the integers is held at their ends.
int32_t hundredths(double mm) {
    // 1.15 * 100 comes out just below 115 in binary and would be cut to 114; the small push away
    // from zero makes it 115, and -1.15 likewise -115. Further digits are still cut, so 1.159 also
    // gives 115.
    const double v = std::trunc(mm * 100 + std::copysign(1e-6, mm));
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    // Limited before the cast, because converting a double outside the integer range is undefined.
    return int32_t(v < lo ? lo : v > hi ? hi : v);
}

// Only the pen-table dialog can lack the plunge axis. Its table has no field for integer slot 0,
// so the result cannot change while the dialog is open.
bool hasPlunge(const Session& s) {
    return s.dialogId != HPGL_DLG_PEN_TABLE || s.values->rint[0] != 0;
}

void show(WINDOW win, const Session& s) {
    const MillingParameters& p = *s.values;
    for (const Field& f : s.fields) {
        if (f.kind == Kind::DOUBLE)
            ui_setDoubleField(win, f.id, p.dblVal[f.index]);
        else if (f.kind == Kind::INT)
            ui_setIntField(win, f.id, p.rint[f.index]);
        else
            ui_setDoubleField(win, f.id, p.rint[f.index] / 100.0);
    }
    if (s.dialogId == HPGL_DLG_MILLING) ui_setDoubleField(win, MILL_SURFACE, s.surface);
    // Without a plunge axis both fields and their labels are greyed out, though the stored values
    // remain visible.
    if (!hasPlunge(s)) {
        const int ids[] = {PENTAB_PLUNGE_SPEED,      PENTAB_DEPTH,
                           PENTAB_PLUNGE_LABELS,     PENTAB_PLUNGE_LABELS + 1,
                           PENTAB_PLUNGE_LABELS + 2, PENTAB_PLUNGE_LABELS + 3};
        for (int id : ids)
            if (WINDOW ctl = xvt_win_get_ctl(win, id)) xvt_vobj_set_enabled(ctl, false);
    }
}

void finish(WINDOW win, Session& s, int answer) {
    // Set before the window is destroyed, since hpgl_millingDialog returns it as soon as the modal
    // call ends.
    s.answer = answer;
    xvt_vobj_destroy(win);
}

// OK: the first value outside its range is refused; else all are stored.
void confirm(WINDOW win, Session& s) {
    // Works on a copy, so a refusal halfway through the table leaves the caller's values
    // untouched.
    MillingParameters p = *s.values;
    for (const Field& f : s.fields) {
        // Disabled fields keep their old values, and one that is out of range cannot block OK.
        if (f.plunge && !hasPlunge(s)) continue;
        const double v =
            f.kind == Kind::INT ? ui_getIntField(win, f.id) : ui_getDoubleField(win, f.id);
        // With a surface of 20 a thickness of 20.5 is refused. With a surface of 0 no thickness
        // passes, because the low limit is 0.1.
        const double high = f.high == UP_TO_SURFACE ? s.surface : f.high;
        // Written as a negated test so that a NaN, which fails both comparisons, is refused as
        // well.
        if (!(v >= f.low && v <= high)) {
            sys_beep();
            ui_focusItem(win, f.id);
            if (WINDOW ctl = xvt_win_get_ctl(win, f.id)) xvt_ctl_set_text_sel(ctl, 0, -1);
            return;
        }
        if (f.kind == Kind::DOUBLE)
            p.dblVal[f.index] = v;
        else if (f.kind == Kind::INT)
            p.rint[f.index] = int32_t(v);
        else
            p.rint[f.index] = hundredths(v);
    }
    if (s.dialogId == HPGL_DLG_MILLING) p.rint[3] = hundredths(s.surface);
    *s.values = p;
    finish(win, s, 1);
}

void measure(WINDOW win, Session& s) {
    sys_beginWait();
    // Starts at 0, so a measurement that delivers nothing replaces the earlier surface with 0, and
    // OK then refuses the thickness.
    double mm = 0;
    hpgl_measureSurface(&mm);
    sys_endWait();
    s.surface = mm;
    ui_setDoubleField(win, MILL_SURFACE, mm);
}

}  // namespace

long hpgl_milling_dlg_cb(WINDOW win, EVENT* ep) {
    auto* s = reinterpret_cast<Session*>(xvt_vobj_get_data(win));
    if (!s) return 0;
    switch (ep->type) {
        case E_CREATE:
            show(win, *s);
            break;
        case E_CONTROL:
            // Control ids repeat between the layouts: 7 is the measure button in dialog 192 but a
            // wait field in 197, hence the extra test of the dialog id.
            if (ep->v.ctl.id == MILL_OK)
                confirm(win, *s);
            else if (ep->v.ctl.id == MILL_CANCEL)
                finish(win, *s, 0);
            else if (ep->v.ctl.id == MILL_MEASURE && s->dialogId == HPGL_DLG_MILLING)
                measure(win, *s);
            break;
        case E_CLOSE:
            finish(win, *s, 0);
            break;
        default:
            break;
    }
    return 0;
}

int hpgl_millingDialog(int32_t dialogId, MillingParameters* values) {
    if (!values) return 0;
    // The surface starts from the stored hundredths, so 1250 shows as 12.5 until it is measured
    // again.
    Session s{dialogId, values, {}, values->rint[3] / 100.0, 0};
    if (dialogId == HPGL_DLG_PEN_TABLE)
        s.fields = kPenTable;
    else if (dialogId == HPGL_DLG_MILLING)
        s.fields = kMilling;
    else if (dialogId == HPGL_DLG_ENGRAVE)
        s.fields = kEngrave;
    else if (dialogId == NUMREC_DLG_PARAMETERS)
        s.fields = kNumeric;
    else
        return 0;
    int hook = ui_beforeModal(dialogId, 0, 0);
    // The modal call returns only after the dialog has closed, which keeps the address of the
    // local session valid for the callback.
    xvt_dlg_create_res(WD_MODAL, dialogId, EM_ALL, hpgl_milling_dlg_cb, reinterpret_cast<long>(&s));
    ui_afterModal(nullptr, hook, 0);
    return s.answer;
}
