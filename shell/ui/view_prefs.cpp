/*
 * Runs the modal dialog for a document's grid, snapping and curve display settings. The values are
 * copied into a Session on the stack of view_preferencesCmd, the dialog callback edits that copy,
 * and only confirming writes it back to the document. A table of number fields drives showing,
 * reading and checking, so a new number needs an id, a Prefs member, its value in prefsOf and a
 * table row. Lengths are held in millimetres and converted on the way to and from the fields.
 */
#include <cmath>

#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/document.h"
#include "shell/ui/view.h"

namespace {

enum : int {
    kOk = 1,
    kCancel = 2,
    kOriginX = 4,
    kOriginY = 5,
    kGridX = 6,
    kGridY = 7,
    kSnapX = 8,
    kSnapY = 9,
    kAngleSnap = 10,
    kSlantSnap = 11,
    kSmooth = 12,
    kUnitName = 13,
    kExtraContours = 30,
    kFill = 32,
};
constexpr int kDialog = 129;

// The values the dialog works on until "Ok" copies them into the document.
struct Prefs {
    double originX, originY;
    double gridX, gridY;
    double snapX, snapY;
    double angleSnap, slantSnap;
    uint32_t viewFlags;
    int32_t fillMode;
};

struct Session {
    Document* doc;
    Prefs prefs;
    double factor;  // millimetres to the document's unit
    // 1 when confirmed values alter what the window shows; it stays 0 on cancel.
    int16_t changed;
};

struct Field {
    int id;
    double Prefs::*value;
    // A length is converted by Session::factor, while an angle passes unchanged.
    bool length;
    bool positive;  // a step: zero or less is refused
};
constexpr Field kFields[] = {
    {kOriginX, &Prefs::originX, true, false},      {kOriginY, &Prefs::originY, true, false},
    {kGridX, &Prefs::gridX, true, true},           {kGridY, &Prefs::gridY, true, true},
    {kSnapX, &Prefs::snapX, true, true},           {kSnapY, &Prefs::snapY, true, true},
    {kAngleSnap, &Prefs::angleSnap, false, false}, {kSlantSnap, &Prefs::slantSnap, false, false},
};

// The order must match the members of Prefs, since they are filled by position.
Prefs prefsOf(const Document* doc) {
    return Prefs{doc->gridOriginX, doc->gridOriginY,    doc->gridStepX, doc->gridStepY,
                 doc->snapStepX,   doc->snapStepY,      doc->angleSnap, doc->slantSnap,
                 doc->viewFlags,   doc->screenCacheMode};
}

void showField(WINDOW win, const Session& s, const Field& f) {
    const double v = s.prefs.*f.value;
    ui_setDoubleField(win, f.id, f.length ? v * s.factor : v);
}

// Takes the field's text into the working copy: false (the field shows the copy again) for a step
// that is not above zero, which would leave the grid and snapping without a step.
bool readField(WINDOW win, Session& s, const Field& f) {
    // With inches as the unit, a typed 2 is stored as 50.8 mm.
    double v = ui_getDoubleField(win, f.id);
    if (f.length) v /= s.factor;
    if (!std::isfinite(v) || (f.positive && !(v > 0))) {
        sys_beep();
        showField(win, s, f);
        return false;
    }
    s.prefs.*f.value = v;
    showField(win, s, f);
    return true;
}

void toggle(WINDOW win, int id, bool on) {
    xvt_ctl_set_checked(xvt_win_get_ctl(win, id), on);
}

void confirm(WINDOW win, Session& s) {
    // All fields are read before the document is touched: one refused value leaves the dialog open
    // and the document as it was.
    for (const Field& f : kFields)
        if (!readField(win, s, f)) return;
    Document* doc = s.doc;
    const Prefs& p = s.prefs;
    const bool grid = doc->viewFlags & VIEW_F_GRID;
    const uint32_t shown = VIEW_F_SMOOTH_CURVES | VIEW_F_EXTRA_CONTOURS;
    // Grid values count only while the grid is shown, and snap steps and angles do not count at
    // all. The exclusive or finds the flags that differ, limited to the two this dialog edits.
    s.changed = (grid && (p.originX != doc->gridOriginX || p.originY != doc->gridOriginY ||
                          p.gridX != doc->gridStepX || p.gridY != doc->gridStepY)) ||
                        ((p.viewFlags ^ doc->viewFlags) & shown) ||
                        p.fillMode != doc->screenCacheMode
                    ? 1
                    : 0;
    doc->gridOriginX = p.originX;
    doc->gridOriginY = p.originY;
    doc->gridStepX = p.gridX;
    doc->gridStepY = p.gridY;
    doc->snapStepX = p.snapX;
    doc->snapStepY = p.snapY;
    doc->angleSnap = p.angleSnap;
    doc->slantSnap = p.slantSnap;
    // Just the two edited bits are replaced; the other view flags keep the document's current
    // values.
    doc->viewFlags = (doc->viewFlags & ~shown) | (p.viewFlags & shown);
    doc->screenCacheMode = p.fillMode;
    xvt_vobj_destroy(win);
}

long prefs_dlg_cb(WINDOW win, EVENT* ep) {
    auto* s = reinterpret_cast<Session*>(xvt_vobj_get_data(win));
    if (!s) return 0;
    if (ep->type == E_CREATE) {
        for (const Field& f : kFields)
            showField(win, *s, f);
        toggle(win, kSmooth, s->prefs.viewFlags & VIEW_F_SMOOTH_CURVES);
        toggle(win, kExtraContours, s->prefs.viewFlags & VIEW_F_EXTRA_CONTOURS);
        toggle(win, kFill, s->prefs.fillMode == 1);
        static const char* const kNames[3] = {" mm", "\"", " pt"};
        // An unknown unit number is labelled as millimetres.
        const int32_t unit = s->doc->unit;
        xvt_vobj_set_title(xvt_win_get_ctl(win, kUnitName),
                           kNames[unit >= 0 && unit < 3 ? unit : 0]);
        return 0;
    }
    if (ep->type == E_CLOSE) {
        xvt_vobj_destroy(win);
        return 0;
    }
    if (ep->type != E_CONTROL) return 0;
    // Leaving a field checks it at once, so a bad step is refused before the dialog is confirmed.
    for (const Field& f : kFields)
        if (ui_isFieldLeaveEvent(ep, f.id)) readField(win, *s, f);
    switch (ep->v.ctl.id) {
        case kSmooth:
            s->prefs.viewFlags ^= VIEW_F_SMOOTH_CURVES;
            toggle(win, kSmooth, s->prefs.viewFlags & VIEW_F_SMOOTH_CURVES);
            break;
        case kExtraContours:
            s->prefs.viewFlags ^= VIEW_F_EXTRA_CONTOURS;
            toggle(win, kExtraContours, s->prefs.viewFlags & VIEW_F_EXTRA_CONTOURS);
            break;
        case kFill:
            // Any mode other than 1 counts as off, so a click then selects 1.
            s->prefs.fillMode = s->prefs.fillMode == 1 ? 0 : 1;
            toggle(win, kFill, s->prefs.fillMode == 1);
            break;
        case kOk:
            confirm(win, *s);
            break;
        case kCancel:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

int16_t view_preferencesCmd(Document* doc) {
    if (!doc) return 0;
    Session s{doc, prefsOf(doc), ui_unitFactor(doc->unit), 0};
    const int hook = ui_beforeModal(kDialog, 0, 0);
    xvt_dlg_create_res(WD_MODAL, kDialog, EM_ALL, prefs_dlg_cb, reinterpret_cast<long>(&s));
    ui_afterModal(doc, hook, 0);
    doc->viewChanged = 1;
    // The modal call has returned by now, so confirm has already stored its verdict here.
    return s.changed;
}
