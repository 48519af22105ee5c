/*
 * Asks for distance, rounding, radius and colour of an outer contour and has it computed for the
 * selection. The settings belong to the outer contour module and the dialog edits them in place: a
 * colour choice takes effect at once, while the other values are read from the controls in
 * confirm. The command therefore keeps a copy beforehand and puts it back unless the result is 1.
 */
#include "shapes/ui/outer_contour_dialog.h"

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "document/doc_calls.h"
#include "document/document.h"
#include "shapes/ui/shape_reports.h"

namespace {

// Keeps the fill off the control's border: a swatch from 100 to 120 is painted from 102 to 118.
constexpr short kSwatchInset = 2;

using dlgkit::control;

void paintSwatch(WINDOW win, const OuterContourSettings& s) {
    // The name is updated even if there is no swatch to paint.
    xvt_vobj_set_title(control(win, OUTER_COLOUR_NAME), s.colour.name);
    WINDOW swatch = control(win, OUTER_SWATCH);
    if (!swatch) return;
    RCT r;
    xvt_vobj_get_outer_rect(swatch, &r);
    r.left = short(r.left + kSwatchInset);
    r.top = short(r.top + kSwatchInset);
    r.right = short(r.right - kSwatchInset);
    r.bottom = short(r.bottom - kSwatchInset);
    DRAW_CTOOLS saved;
    // Pen and brush both get the colour, so the rectangle has no visible outline; the window's
    // tools are restored afterwards.
    xvt_dwin_get_draw_ctools(win, &saved);
    const COLOR colour = xvt_color_rgb(COLOR(s.colourValue));
    const CPEN pen{1, PAT_SOLID, L_SOLID, colour};
    const CBRUSH brush{PAT_SOLID, colour};
    xvt_dwin_set_cpen(win, &pen);
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_draw_rect(win, &r);
    xvt_dwin_set_draw_ctools(win, &saved);
}

void onCreate(WINDOW win, OuterContourDialogCall& call) {
    // Closing leaves the result alone, so it stays 0 unless confirm sets it.
    call.result = 0;
    const OuterContourSettings& s = *call.settings;
    const bool round = s.flags & OUTER_F_ROUND;
    xvt_ctl_set_checked(control(win, OUTER_ROUND_CHECK), round);
    // The radius can be typed only while rounding is on; its value is kept either way.
    xvt_vobj_set_enabled(control(win, OUTER_RADIUS), round);
    ui_setDoubleField(win, OUTER_DISTANCE, s.distance);
    ui_setDoubleField(win, OUTER_RADIUS, s.radius);
    xvt_vobj_set_title(control(win, OUTER_COLOUR_NAME), s.colour.name);
    call.statics->timer = sys_startTimer(win);
}

void onTimer(WINDOW win, OuterContourDialogCall& call) {
    paintSwatch(win, *call.settings);
}

void onControl(WINDOW win, OuterContourDialogCall& call, const EVENT* ep) {
    OuterContourSettings& s = *call.settings;
    switch (ep->v.ctl.id) {
        case OUTER_ROUND_CHECK: {
            // The control does not flip by itself: the new state is the opposite of the shown one.
            // The flag in the settings follows in confirm.
            const bool on = !xvt_ctl_is_checked(control(win, OUTER_ROUND_CHECK));
            xvt_ctl_set_checked(control(win, OUTER_ROUND_CHECK), on);
            xvt_vobj_set_enabled(control(win, OUTER_RADIUS), on);
            return;
        }
        case OUTER_SET_COLOUR: {
            // The chooser works on a local value, stored only if it reports a choice. Without an
            // installed chooser the swatch is just painted again.
            uint32_t colour = uint32_t(s.colourValue);
            auto choose = ui_services().chooseColour;
            if (choose && choose(s.document, &colour, &s.colour)) s.colourValue = int32_t(colour);
            return paintSwatch(win, s);
        }
        default:
            return;
    }
}

void close(WINDOW win, OuterContourDialogCall&, bool) {
    xvt_vobj_destroy(win);
}

void confirm(WINDOW win, OuterContourDialogCall& call) {
    OuterContourSettings& s = *call.settings;
    s.distance = ui_getDoubleField(win, OUTER_DISTANCE);
    s.radius = ui_getDoubleField(win, OUTER_RADIUS);
    // Touches just this bit; other flags in the settings survive.
    if (xvt_ctl_is_checked(control(win, OUTER_ROUND_CHECK)))
        s.flags |= OUTER_F_ROUND;
    else
        s.flags &= ~OUTER_F_ROUND;
    call.result = 1;
    close(win, call, true);
}

}  // namespace

long outercontour_dlg_cb(WINDOW win, EVENT* ep) {
    static constexpr dlgkit::Handlers<OuterContourDialogCall> handlers{
        "outercontour_dlg_cb", onCreate, onTimer, onControl, confirm, close};
    return dlgkit::dispatch(win, ep, handlers);
}

int contour_outerContourCmd(Document* doc) {
    ShapeReportsShown shown;
    if (!doc || !doc->selection) return OUTER_E_NO_SELECTION;
    // Creates the settings if there are none yet; they must exist before the reference below is
    // taken.
    if (!contour_outerModule().settings && contour_initOuterSettings() != 0)
        return OUTER_E_NO_SELECTION;
    OuterContourSettings& s = *contour_outerModule().settings;
    // Copied before the document is set, so a cancel also restores the previous document pointer.
    const OuterContourSettings kept = s;
    s.document = doc;
    OuterContourDialogCall call{&s, 0, nullptr};
    dlgkit::runCall(doc, RES_DLG_OUTER_CONTOUR, outercontour_dlg_cb, call);
    if (call.result != 1) {
        s = kept;
        return OUTER_E_CANCELLED;
    }
    sys_beginWait();
    const int rc = contour_computeOuter(doc);
    sys_endWait();
    // A computation that did not finish leaves the document's modified state alone, though the
    // command still returns OUTER_DONE.
    if (rc == OUTER_DONE) doc_setModified(doc, 1);
    return OUTER_DONE;
}
