/*
 * Runs a modal dialog over a Session on the caller's stack, whose address travels as the window's
 * data and comes back in each callback. Creation fills the fields from ltr_dialogOpen. A click on
 * an arrow, a box, Start or Save first copies the fields into Session::values and then works on
 * that copy. Start, Save, Cancel and closing the window all end in close(). One index, 0 to 2,
 * picks a height's value, field, scroll bar and check box alike.
 */
#include "cmdlang/ui/letter_dialog.h"

#include "cmdlang/letter_writers.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/document.h"

namespace {

constexpr int HEIGHTS = 3;
// A click on a height's arrows changes it by this much (mm).
constexpr double SCROLL_STEP = 0.1;

struct Session {
    Document* doc;
    LtrParameters values;
    int answer;
};

// The order here must match the control ids in the header and LtrHeight, because moveTo casts the
// same index. The index is not checked, so callers keep it within 0 to HEIGHTS - 1.
double* height(LtrParameters& v, int which) {
    double* h[HEIGHTS] = {&v.surface, &v.depth, &v.travel};
    return h[which];
}

// Without a document the lengths are shown and read in unit 0, the same in both directions.
int unitOf(const Session& s) {
    return s.doc ? s.doc->unit : 0;
}

void showHeight(WINDOW win, Session& s, int which) {
    dlgkit::setLength(win, LTRDLG_SURFACE + which, *height(s.values, which), unitOf(s));
}

// Leaving a field does not copy its text, so a handler calls this before it uses or changes the
// values; otherwise a typed number would be lost.
void readFields(WINDOW win, Session& s) {
    s.values.speed = ui_getIntField(win, LTRDLG_SPEED);
    for (int i = 0; i < HEIGHTS; ++i)
        *height(s.values, i) = dlgkit::getLength(win, LTRDLG_SURFACE + i, unitOf(s));
}

void check(WINDOW win, int which, bool on) {
    if (WINDOW c = xvt_win_get_ctl(win, LTRDLG_SURFACE_CHECK + which)) xvt_ctl_set_checked(c, on);
}

bool checked(WINDOW win, int which) {
    WINDOW c = xvt_win_get_ctl(win, LTRDLG_SURFACE_CHECK + which);
    return c && xvt_ctl_is_checked(c);
}

// Leaves at most one box checked, since the axis can stand at only one height.
void uncheckOthers(WINDOW win, int which) {
    for (int i = 0; i < HEIGHTS; ++i)
        if (i != which) check(win, i, false);
}

// Moves the Z axis to the height; the arrows rest while it runs.
void moveTo(WINDOW win, Session& s, int which) {
    for (int i = 0; i < HEIGHTS; ++i)
        if (WINDOW c = xvt_win_get_ctl(win, LTRDLG_SURFACE_SCROLL + i))
            xvt_vobj_set_enabled(c, false);
    // The heights come from the values, not from the fields, so readFields must have run before.
    ltr_dialogMoveZ(s.doc, ltr_dialogHeight(s.values, LtrHeight(which)));
    for (int i = 0; i < HEIGHTS; ++i)
        if (WINDOW c = xvt_win_get_ctl(win, LTRDLG_SURFACE_SCROLL + i))
            xvt_vobj_set_enabled(c, true);
}

// One arrow click is one step: a surface of 2.0 mm becomes 2.1 with line up and 1.9 with line
// down. Other scroll actions change nothing.
void scroll(WINDOW win, Session& s, int which, SCROLL_CONTROL what) {
    if (what != SC_LINE_UP && what != SC_LINE_DOWN) return;
    readFields(win, s);
    *height(s.values, which) += what == SC_LINE_UP ? SCROLL_STEP : -SCROLL_STEP;
    showHeight(win, s, which);
    // The bar is only a pair of arrows: its position goes back to the middle of -1 to 1, which
    // leaves room on both sides for the next click.
    if (WINDOW c = xvt_win_get_ctl(win, LTRDLG_SURFACE_SCROLL + which)) xvt_sbar_set_pos(c, 0);
    uncheckOthers(win, which);
    // The axis follows the step only when this height's own box is checked.
    if (checked(win, which)) moveTo(win, s, which);
}

void toggle(WINDOW win, Session& s, int which) {
    readFields(win, s);
    uncheckOthers(win, which);
    // The new state is the opposite of what the box shows now and is set by hand. Clearing a box
    // leaves the axis where it is.
    const bool on = !checked(win, which);
    check(win, which, on);
    if (on) moveTo(win, s, which);
}

void close(WINDOW win, Session& s, int answer) {
    // The answer is stored before the window goes, because ltr_parameterDialog reads it once the
    // modal call returns.
    s.answer = answer;
    ltr_dialogClose(s.doc, int16_t(answer));
    xvt_vobj_destroy(win);
}

void onCreate(WINDOW win, Session& s) {
    ltr_dialogOpen(&s.values);
    ui_setIntField(win, LTRDLG_SPEED, int(s.values.speed));
    for (int i = 0; i < HEIGHTS; ++i) {
        showHeight(win, s, i);
        if (WINDOW c = xvt_win_get_ctl(win, LTRDLG_SURFACE_SCROLL + i)) {
            xvt_sbar_set_range(c, -1, 1);
            xvt_sbar_set_pos(c, 0);
        }
    }
}

void onControl(WINDOW win, Session& s, const EVENT* ep) {
    const int id = ep->v.ctl.id;
    // Ids run in blocks of three: fields 5 to 7, scroll bars 8 to 10, boxes 11 to 13. Id 9, for
    // example, is 9 - 8 = 1, the depth's scroll bar.
    if (id >= LTRDLG_SURFACE && id < LTRDLG_SURFACE + HEIGHTS) {
        // An edited height leaves the axis where it is.
        if (ui_isFieldLeaveEvent(ep, id))
            for (int i = 0; i < HEIGHTS; ++i)
                check(win, i, false);
        return;
    }
    if (id >= LTRDLG_SURFACE_SCROLL && id < LTRDLG_SURFACE_SCROLL + HEIGHTS)
        return scroll(win, s, id - LTRDLG_SURFACE_SCROLL, ep->v.ctl.ci.v.scroll.what);
    if (id >= LTRDLG_SURFACE_CHECK && id < LTRDLG_SURFACE_CHECK + HEIGHTS)
        return toggle(win, s, id - LTRDLG_SURFACE_CHECK);
    switch (id) {
        case LTRDLG_START:
            readFields(win, s);
            ltr_dialogStore(s.values);
            return close(win, s, 1);
        case LTRDLG_SAVE:
            // Save ends with 0 like Cancel, so the caller does not take it for Start.
            readFields(win, s);
            ltr_dialogSave(s.values);
            return close(win, s, 0);
        case LTRDLG_CANCEL:
            return close(win, s, 0);
        default:
            return;
    }
}

}  // namespace

long ltrdlg_cb(WINDOW win, EVENT* ep) {
    auto* s = reinterpret_cast<Session*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE:
            onCreate(win, *s);
            break;
        case E_CONTROL:
            onControl(win, *s, ep);
            break;
        case E_CLOSE:
            close(win, *s, 0);
            break;
        default:
            break;
    }
    return 0;
}

int ltr_parameterDialog(Document* doc) {
    Session s{doc, {}, 0};
    int hook = ui_beforeModal(RES_DLG_LETTER_MILLING, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_LETTER_MILLING, EM_ALL, ltrdlg_cb,
                       reinterpret_cast<long>(&s));
    ui_afterModal(nullptr, hook, 0);
    return s.answer;
}
