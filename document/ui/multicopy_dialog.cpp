/*
 * Asks for the number of copies in x and y and the gaps between them. The caller's values fill the
 * fields when the dialog opens and are overwritten only on OK, so cancelling or closing leaves
 * them untouched. The session on the caller's stack carries the values, the unit and the answer,
 * and is valid for as long as the modal dialog runs.
 */
#include "document/ui/multicopy_dialog.h"

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "document/document.h"

namespace {

enum : int { kOk = 1, kCancel = 2 };

struct Session {
    MultipleCopyValues* values;
    int unit;  // the document's, for the gaps
    int confirmed;
};

// The product decides, not each count: 3 by 1 enables OK, 1 by 1 does not.
void offerOk(WINDOW win) {
    const long copies =
        long(ui_getIntField(win, MULTICOPY_COUNT_X)) * ui_getIntField(win, MULTICOPY_COUNT_Y);
    xvt_vobj_set_enabled(xvt_win_get_ctl(win, kOk), copies > 1);
}

}  // namespace

long multicopy_dlg_cb(WINDOW win, EVENT* ep) {
    auto* s = reinterpret_cast<Session*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE:
            ui_setIntField(win, MULTICOPY_COUNT_X, s->values->countX);
            ui_setIntField(win, MULTICOPY_COUNT_Y, s->values->countY);
            dlgkit::setLength(win, MULTICOPY_GAP_X, s->values->gapX, s->unit);
            dlgkit::setLength(win, MULTICOPY_GAP_Y, s->values->gapY, s->unit);
            // Comes after the counts are set, because it reads them from the fields.
            offerOk(win);
            break;
        case E_CONTROL:
            switch (ep->v.ctl.id) {
                case MULTICOPY_COUNT_X:
                case MULTICOPY_COUNT_Y:
                    offerOk(win);
                    break;
                case kOk:
                    s->values->countX = ui_getIntField(win, MULTICOPY_COUNT_X);
                    s->values->countY = ui_getIntField(win, MULTICOPY_COUNT_Y);
                    s->values->gapX = dlgkit::getLength(win, MULTICOPY_GAP_X, s->unit);
                    s->values->gapY = dlgkit::getLength(win, MULTICOPY_GAP_Y, s->unit);
                    s->confirmed = 1;
                    xvt_vobj_destroy(win);
                    break;
                case kCancel:
                    xvt_vobj_destroy(win);
                    break;
                default:
                    break;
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

int obj_multipleCopyDialog(Document* doc, MultipleCopyValues* values) {
    if (!values) return 0;
    // Without a document the gaps are shown and read in unit 0.
    Session s{values, doc ? int(doc->unit) : 0, 0};
    xvt_dlg_create_res(WD_MODAL, RES_DLG_MULTICOPY, EM_ALL, multicopy_dlg_cb,
                       reinterpret_cast<long>(&s));
    return s.confirmed;
}
