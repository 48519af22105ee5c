/*
 * Edits two depths in a modal dialog, shown in millimetres and kept in tenths behind the caller's
 * pointers. OK converts both fields into locals and writes them back only when both are in range;
 * a refused field keeps the dialog open. Cancel and closing the window leave the caller's values
 * alone and the answer at 0.
 */
#include "cmdlang/ui/milling_dialog.h"

#include <cmath>

#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"

namespace {

struct Session {
    int32_t* top;
    int32_t* bottom;
    int answer;
};

// The field's millimetres in tenths, truncated; nothing for a value out of range.
bool tenths(WINDOW win, int id, int32_t low, int32_t* out) {
    // An entry of 2.57 gives 25.7 and is cut to 25. An entry of 0.05 gives 0, which is too low for
    // the top but allowed for the bottom. The negated range test below also refuses a NaN.
    const double value = std::trunc(ui_getDoubleField(win, id) * 10);
    // Checked as a double: a huge entry must not reach the conversion.
    if (!(value >= low && value <= MILLING_DEPTH_MAX)) return false;
    *out = int32_t(value);
    return true;
}

}  // namespace

void cmdl_refuseField(WINDOW win, int id) {
    xvt_scr_beep();
    if (WINDOW ctl = xvt_win_get_ctl(win, id)) {
        xvt_scr_set_focus_vobj(ctl);
        xvt_ctl_set_text_sel(ctl, 0, -1);
    }
}

long milling_dlg_cb(WINDOW win, EVENT* ep) {
    auto* s = reinterpret_cast<Session*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE:
            ui_setDoubleField(win, MILLING_TOP, *s->top / 10.0);
            ui_setDoubleField(win, MILLING_BOTTOM, *s->bottom / 10.0);
            break;
        case E_CONTROL:
            if (ep->v.ctl.id == MILLING_OK) {
                int32_t top = 0, bottom = 0;
                // The top is tested first, so with two bad entries only the top is marked; the
                // bottom's turn comes at the next OK.
                if (!tenths(win, MILLING_TOP, MILLING_TOP_MIN, &top)) {
                    cmdl_refuseField(win, MILLING_TOP);
                } else if (!tenths(win, MILLING_BOTTOM, MILLING_BOTTOM_MIN, &bottom)) {
                    cmdl_refuseField(win, MILLING_BOTTOM);
                } else {
                    *s->top = top;
                    *s->bottom = bottom;
                    // Set before the window goes, as gcode_millingDialog returns it after the
                    // modal call.
                    s->answer = 1;
                    xvt_vobj_destroy(win);
                }
            } else if (ep->v.ctl.id == MILLING_CANCEL) {
                xvt_vobj_destroy(win);
            }
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

int gcode_millingDialog(int32_t* top, int32_t* bottom) {
    // A missing pointer counts as cancelled, and no dialog is opened.
    if (!top || !bottom) return 0;
    Session s{top, bottom, 0};
    int hook = ui_beforeModal(RES_DLG_MILLING, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_MILLING, EM_ALL, milling_dlg_cb,
                       reinterpret_cast<long>(&s));
    ui_afterModal(nullptr, hook, 0);
    return s.answer;
}
