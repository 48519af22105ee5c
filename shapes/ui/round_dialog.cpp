/*
 * Lets the user edit the rounding settings on a working copy. onCreate fills the statics from the
 * module's settings, the controls change the statics alone, and confirm writes them back and sets
 * the result; closing without OK drops them. The dialog kit's dispatch routes the window's events
 * to these handlers.
 */
#include "shapes/ui/round_dialog.h"

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "document/document.h"
#include "shapes/corner_round.h"

namespace {

constexpr double kToDegrees = 57.2957795131;
constexpr double kToRadians = 0.017453292519;

int unitOf(const RoundDialogCall& call) {
    return call.document ? call.document->unit : 0;
}

void showChecks(WINDOW win, const RoundDialogStatics& st) {
    xvt_ctl_set_checked(xvt_win_get_ctl(win, ROUND_INNER_CHECK), st.inner != 0);
    xvt_ctl_set_checked(xvt_win_get_ctl(win, ROUND_OUTER_CHECK), st.outer != 0);
}

void onCreate(WINDOW win, RoundDialogCall& call) {
    call.result = 0;
    RoundDialogStatics& st = *call.statics;
    const RoundSettings* s = round_module().settings;
    // Without settings there is nothing to edit: the window goes at once and the result stays 0.
    if (!s) {
        xvt_vobj_destroy(win);
        return;
    }
    st.radius = s->radius;
    st.limit = s->limitAngle;
    st.inner = int16_t((s->mode & ROUND_INNER) != 0);
    st.outer = int16_t((s->mode & ROUND_OUTER) != 0);
    dlgkit::setLength(win, ROUND_RADIUS, st.radius, unitOf(call));
    ui_setDoubleField(win, ROUND_LIMIT, st.limit * kToDegrees);
    showChecks(win, st);
}

void onTimer(WINDOW, RoundDialogCall&) {}

void onControl(WINDOW win, RoundDialogCall& call, const EVENT* ep) {
    RoundDialogStatics& st = *call.statics;
    const int id = ep->v.ctl.id;
    switch (id) {
        case ROUND_RADIUS:
            if (ui_isFieldLeaveEvent(ep, id)) st.radius = dlgkit::getLength(win, id, unitOf(call));
            return;
        case ROUND_LIMIT:
            // The field shows degrees while the statics hold radians: 90 typed is stored as about
            // 1.5708.
            if (ui_isFieldLeaveEvent(ep, id)) st.limit = ui_getDoubleField(win, id) * kToRadians;
            return;
        case ROUND_INNER_CHECK:
        case ROUND_OUTER_CHECK: {
            // With inner on and outer off, a click on inner turns it off and outer on, so a click
            // cannot leave both off.
            int16_t& toggled = id == ROUND_INNER_CHECK ? st.inner : st.outer;
            int16_t& other = id == ROUND_INNER_CHECK ? st.outer : st.inner;
            toggled = int16_t(!toggled);
            if (!toggled) other = 1;  // one kind of corner stays on
            return showChecks(win, st);
        }
        default:
            return;
    }
}

// The OK flag is not needed here, since onCreate has cleared the result and confirm sets it before
// calling.
void close(WINDOW win, RoundDialogCall&, bool) {
    xvt_vobj_destroy(win);
}

void confirm(WINDOW win, RoundDialogCall& call) {
    const RoundDialogStatics& st = *call.statics;
    if (RoundSettings* s = round_module().settings) {
        s->radius = st.radius;
        s->limitAngle = st.limit;
        s->mode = (st.inner ? ROUND_INNER : 0) | (st.outer ? ROUND_OUTER : 0);
    }
    call.result = 1;
    close(win, call, true);
}

}  // namespace

long round_dlg_cb(WINDOW win, EVENT* ep) {
    static constexpr dlgkit::Handlers<RoundDialogCall> handlers{"round_dlg_cb", onCreate, onTimer,
                                                                onControl,      confirm,  close};
    return dlgkit::dispatch(win, ep, handlers);
}

int round_runDialog(Document* doc) {
    // The statics start null, yet onCreate dereferences them, so the kit has to supply them before
    // it runs.
    RoundDialogCall call{doc, 0, nullptr};
    dlgkit::runCall(doc, RES_DLG_ROUND, round_dlg_cb, call);
    return call.result;
}
