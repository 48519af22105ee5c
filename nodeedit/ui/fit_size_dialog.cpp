#include "nodeedit/ui/fit_size_dialog.h"

#include <climits>

#include "core/ui/ui_screen.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_edit.h"
#include "platform/xvt/xvt.h"

namespace {

FitSizeModule gModule;

struct FitRun {
    int answer = NODE_FIT_CANCELLED;
};

constexpr int kEdgeIds[4] = {FITDLG_LEFT, FITDLG_BOTTOM, FITDLG_RIGHT, FITDLG_TOP};

long fit_dlg_cb(WINDOW win, EVENT* ep) {
    auto* run = reinterpret_cast<FitRun*>(xvt_vobj_get_data(win));
    switch (ep->type) {
        case E_CREATE:
            for (int i = 0; i < 4; ++i)
                if (WINDOW c = xvt_win_get_ctl(win, kEdgeIds[i]))
                    xvt_ctl_set_checked(c, gModule.edges[i] != 0);
            break;
        case E_CONTROL:
            switch (ep->v.ctl.id) {
                case FITDLG_FIT:
                case FITDLG_KEEP:
                    for (int i = 0; i < 4; ++i)
                        if (WINDOW c = xvt_win_get_ctl(win, kEdgeIds[i]))
                            gModule.edges[i] = xvt_ctl_is_checked(c) ? 1 : 0;
                    run->answer = ep->v.ctl.id == FITDLG_FIT ? NODE_FIT_DONE : NODE_FIT_KEPT;
                    xvt_vobj_destroy(win);
                    break;
                case FITDLG_CANCEL:
                    xvt_vobj_destroy(win);
                    break;
                default:
                    if (WINDOW c = xvt_win_get_ctl(win, ep->v.ctl.id);
                        c && xvt_vobj_get_type(c) == WC_CHECKBOX)
                        xvt_ctl_set_checked(c, !xvt_ctl_is_checked(c));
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

// Undo step 61: the box of before (slot 0) or of after (slot 1) back into the object.
int16_t fitSizeUndo(Document* doc, UndoEntry*, int32_t direction) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj) return 1;
    double box[6];
    if (undo_seek(doc, direction == UNDO_DIR_UNDO ? 0 : 1) && undo_read(doc, box, sizeof box)) {
        for (int i = 0; i < 4; ++i)
            obj->kindData.pointData.nodeRefBox[i] = box[i];
        obj->kindData.pointData.nodeBoxExtra[0] = box[4];
        obj->kindData.pointData.nodeBoxExtra[1] = box[5];
    }
    if (doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
    return 1;
}

void writeBox(Document* doc, const DocObject* obj) {
    double box[6];
    for (int i = 0; i < 4; ++i)
        box[i] = obj->kindData.pointData.nodeRefBox[i];
    box[4] = obj->kindData.pointData.nodeBoxExtra[0];
    box[5] = obj->kindData.pointData.nodeBoxExtra[1];
    undo_write(doc, box, sizeof box);
}

}  // namespace

FitSizeModule& node_fitSizeModule() {
    return gModule;
}

int node_fitSizeDialog(Document* doc, int) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj) return NODE_FIT_CANCELLED;
    FitRun run;
    const int hook = ui_beforeModal(RES_DLG_FIT_SIZE, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_FIT_SIZE, EM_ALL, fit_dlg_cb,
                       reinterpret_cast<long>(&run));
    ui_afterModal(nullptr, hook, 0);
    if (run.answer != NODE_FIT_DONE) return run.answer;

    int32_t x0, x1, y0, y1;
    node_getExtent(doc, &x0, &x1, &y0, &y1);
    if (x0 > x1 || y0 > y1) return NODE_FIT_DONE;  // no loops: nothing to fit to
    const bool recorded = undo_push(doc, UNDO_FIT_SIZE, fitSizeUndo) != 0;
    if (recorded) writeBox(doc, obj);
    double* box = obj->kindData.pointData.nodeRefBox;  // min y, min x, max y, max x
    if (gModule.edges[0]) box[1] = x0 / 1000.0;
    if (gModule.edges[1]) box[0] = y0 / 1000.0;
    if (gModule.edges[2]) box[3] = x1 / 1000.0;
    if (gModule.edges[3]) box[2] = y1 / 1000.0;
    if (recorded) {
        undo_tell(doc, 1);
        writeBox(doc, obj);
    }
    if (doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
    return NODE_FIT_DONE;
}
