/*
 * Asks for the parameters of a shadow and applies them to one object. shadow_cmd refuses
 * unsuitable objects, runs the dialog on the shadow module's parameters and calls shadow_apply
 * after OK. The dialog works on a copy in its statics, which confirm checks before writing it
 * back, so a cancelled or refused entry leaves the module's values alone.
 */
#include "shapes/ui/shadow_dialog.h"

#include <new>

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/doc_calls.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/selection.h"
#include "platform/xvt/xvt.h"
#include "shapes/ui/shape_reports.h"

namespace {

constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;
constexpr int kBitmaps[] = {207, 208, 209};

using dlgkit::control;

int unitOf(const ShadowParams& p) {
    return p.document ? p.document->unit : 0;
}

// The choice serves as index into the radios, so it must be 0 or 1; the distance field's label
// follows it, since both kinds share that field.
void showChoice(WINDOW win, int16_t choice) {
    const WINDOW radios[] = {control(win, SHADOW_BLOCK_RADIO), control(win, SHADOW_OUTLINE_RADIO)};
    xvt_ctl_check_radio_button(radios[choice], radios, 2);
    char label[64];
    xvt_res_get_str(choice ? STR_SHADOW_CONTOUR : STR_SHADOW_DISTANCE, label, sizeof label);
    xvt_vobj_set_title(control(win, SHADOW_DISTANCE_LABEL), label);
}

void onCreate(WINDOW win, ShadowDialogCall& call) {
    ShadowDialogStatics* st = call.statics;
    st->params = *call.params;
    // A stored mode other than block is shown as outline.
    st->choice = int16_t(st->params.mode == SHADOW_BLOCK ? 0 : 1);
    showChoice(win, st->choice);
    const int unit = unitOf(st->params);
    dlgkit::setLength(win, SHADOW_OFFSET_X, st->params.offsetX, unit);
    dlgkit::setLength(win, SHADOW_OFFSET_Y, st->params.offsetY, unit);
    dlgkit::setLength(win, SHADOW_DISTANCE, st->params.distance, unit);
    // The pictures are drawn once the dialog stands.
    st->timer = sys_startTimer(win);
}

void close(WINDOW win, ShadowDialogCall& call, bool ok) {
    call.result = ok;
    xvt_vobj_destroy(win);
}

// OK: refused parameters are named and the dialog stays open.
void confirm(WINDOW win, ShadowDialogCall& call) {
    // This is the working copy: its mode is derived from the radio choice just before the check,
    // and the caller's parameters stay untouched until the check has passed.
    ShadowParams& p = call.statics->params;
    p.mode = call.statics->choice ? SHADOW_OUTLINE : SHADOW_BLOCK;
    if (int32_t refusal = shadow_checkParams(p)) return ui_messageId(refusal);
    call.params->mode = p.mode;
    call.params->offsetX = p.offsetX;
    call.params->offsetY = p.offsetY;
    call.params->distance = p.distance;
    close(win, call, true);
}

void onControl(WINDOW win, ShadowDialogCall& call, const EVENT* ep) {
    ShadowDialogStatics& st = *call.statics;
    const int id = ep->v.ctl.id;
    // The order must match the consecutive control ids: SHADOW_DISTANCE is 8, and 8 - 6 picks the
    // third entry.
    double* fields[] = {&st.params.offsetX, &st.params.offsetY, &st.params.distance};
    switch (id) {
        case SHADOW_OFFSET_X:
        case SHADOW_OFFSET_Y:
        case SHADOW_DISTANCE:
            if (ui_isFieldLeaveEvent(ep, id))
                *fields[id - SHADOW_OFFSET_X] = dlgkit::getLength(win, id, unitOf(st.params));
            return;
        case SHADOW_BLOCK_RADIO:
        case SHADOW_OUTLINE_RADIO:
            st.choice = int16_t(id - SHADOW_BLOCK_RADIO);
            return showChoice(win, st.choice);
        default:
            return;
    }
}

void onTimer(WINDOW win, ShadowDialogCall&) {
    for (int i = 0; i < 3; ++i)
        ui_drawItemBitmap(win, SHADOW_PICTURE_1 + i, kBitmaps[i], 0);
    ui_focusItem(win, SHADOW_OFFSET_X);
    xvt_ctl_set_text_sel(control(win, SHADOW_OFFSET_X), 0, -1);
}

}  // namespace

long shaddow_dlg_cb(WINDOW win, EVENT* ep) {
    static constexpr dlgkit::Handlers<ShadowDialogCall> handlers{
        "shaddow_dlg_cb", onCreate, onTimer, onControl, confirm, close};
    return dlgkit::dispatch(win, ep, handlers);
}

int shadow_cmd(Document* doc, DocObject* obj) {
    // Declared ahead of the tests so that its destructor runs after shadow_apply and shows what
    // that left to tell.
    ShapeReportsShown shown;
    if (!doc || !obj || (obj->flags & kHoldsText) || sel_hasRestriction(doc, obj, OBJ_NO_SHADOW)) {
        sys_beep();
        return 0;
    }
    // A reference to the module's own parameters, so accepted values come up again the next time
    // the dialog opens.
    ShadowParams& params = shadow_module().params;
    params.document = doc;
    ShadowDialogCall call{&params, 0, nullptr};
    dlgkit::runCall(doc, RES_DLG_SHADOW, shaddow_dlg_cb, call);
    if (call.result != 1) return 0;

    sys_beginWait();
    const int done = shadow_apply(doc, obj);
    // The wait state ends before the outcome is tested, so a failure ends it too.
    sys_endWait();
    if (!done) return 0;
    obj_invalidate(doc, doc->selection, 1);
    doc_setModified(doc, 1);
    return 1;
}
