/*
 * Fits the character box to the extent of the edited loops. A modal dialog lets the user choose
 * which of the four sides to move; the choice travels in a FitCall and is kept in the module after
 * a fit. The box is then changed between two undo records, one before and one after, and
 * node_undoReadBox picks one by direction.
 */
#include "nodeedit/ui/fit_size_dialog.h"

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_screen.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/node_loop_file.h"
#include "document/undo.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/node_undo.h"
#include "platform/xvt/xvt.h"

namespace {

FitSizeModule gModule;

// While the dialog is open: the boxes' states and what they show.
struct FitState {
    // In both arrays 0 is zero x, 1 zero y, 2 the top and 3 the right side, the order of the
    // controls from FITDLG_X on.
    int16_t checked[4] = {};
    int16_t shown[4] = {};
};

struct FitCall {
    int16_t checked[4];
    int16_t hideUnchanged;
    // Closing the window sets no answer and so counts as a cancel.
    int answer = NODE_FIT_CANCELLED;
    FitState* state = nullptr;
};

// Touches just the boxes whose state differs from what is shown, and allows the fit only with at
// least one box ticked.
void showStates(WINDOW win, FitState& s) {
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        if (s.checked[i] != s.shown[i]) {
            if (WINDOW c = dlgkit::control(win, FITDLG_X + i)) xvt_ctl_set_checked(c, s.checked[i]);
            s.shown[i] = s.checked[i];
        }
        any = any || s.checked[i];
    }
    dlgkit::enable(win, FITDLG_FIT, any);
}

void onControl(WINDOW win, int id, FitCall& call, FitState& s) {
    switch (id) {
        case FITDLG_FIT:
            for (int i = 0; i < 4; ++i)
                call.checked[i] = s.checked[i];
            call.answer = NODE_FIT_DONE;
            ui_dialogResult() = 1;
            xvt_vobj_destroy(win);
            return;
        case FITDLG_KEEP:
            call.answer = NODE_FIT_KEPT;
            xvt_vobj_destroy(win);
            return;
        case FITDLG_CANCEL:
            xvt_vobj_destroy(win);
            return;
        case FITDLG_ZERO_PAIR:
        case FITDLG_SIZE_PAIR: {
            const int first = id == FITDLG_ZERO_PAIR ? 0 : 2;
            // Clears the pair when both are ticked, otherwise ticks both: 1, 0 becomes 1, 1, and
            // the next press gives 0, 0.
            const int16_t both = s.checked[first] && s.checked[first + 1] ? 0 : 1;
            s.checked[first] = s.checked[first + 1] = both;
            break;
        }
        default:
            if (id >= FITDLG_X && id <= FITDLG_WIDTH)
                s.checked[id - FITDLG_X] = s.checked[id - FITDLG_X] ? 0 : 1;
            break;
    }
    showStates(win, s);
}

long fitsize_dlg_cb(WINDOW win, EVENT* ep) {
    auto* call = reinterpret_cast<FitCall*>(xvt_vobj_get_data(win));
    if (!call) return 0;
    return dlgkit::handleWithState(
        win, ep, call->state,
        [&](FitState* s) {
            for (int i = 0; i < 4; ++i) {
                s->checked[i] = call->checked[i] ? 1 : 0;
                s->shown[i] = s->checked[i] ? 0 : 1;  // every box is set once
            }
            if (call->hideUnchanged) dlgkit::show(win, FITDLG_KEEP, false);
            showStates(win, *s);
            return true;
        },
        [&](FitState* s) {
            if (ep->type == E_CONTROL)
                onControl(win, ep->v.ctl.id, *call, *s);
            else if (ep->type == E_CLOSE)
                xvt_vobj_destroy(win);
        });
}

}  // namespace

FitSizeModule& node_fitSizeModule() {
    return gModule;
}

int node_undoWriteBox(Document* doc, int16_t after) {
    // The call before the change pushes the step and writes section 1; the call after it writes
    // section 2 of the same step. On 0 nothing was pushed, and the caller must leave out the
    // second call.
    if (!after && !undo_push(doc, UNDO_FIT_SIZE, node_undoReadBox)) return 0;
    undo_tell(doc, after ? 2 : 1);
    node_undoWriteFrame(doc);
    return 1;
}

int16_t node_undoReadBox(Document* doc, UndoEntry*, int32_t direction) {
    if (undo_seek(doc, direction == UNDO_DIR_UNDO ? 1 : 2)) node_undoReadFrame(doc);
    if (doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
    return 1;
}

int node_fitSizeDialog(Document* doc, int16_t hideUnchanged) {
    DocObject* obj = cfile_editedObject(doc);
    if (!obj) return NODE_FIT_CANCELLED;
    FitCall call{{}, hideUnchanged};
    for (int i = 0; i < 4; ++i)
        call.checked[i] = gModule.checked[i];
    dlgkit::runModal(RES_DLG_FIT_SIZE, fitsize_dlg_cb, &call);
    if (call.answer != NODE_FIT_DONE) return call.answer;
    // Kept for the next opening, after a fit only.
    for (int i = 0; i < 4; ++i)
        gModule.checked[i] = call.checked[i];

    int32_t x0, x1, y0, y1;
    node_getExtent(doc, &x0, &x1, &y0, &y1);
    if (x0 > x1 || y0 > y1) return NODE_FIT_DONE;  // no loops: nothing to fit to
    const bool recorded = node_undoWriteBox(doc, 0) != 0;
    // The frame's order differs from that of the boxes, hence the crossed indices. The extent is
    // in thousandths: x0 = 25000 gives 25.0.
    double* frame = obj->kindData.pointData.nodeRefBox;  // zero y, zero x, top, right
    if (call.checked[0]) frame[1] = x0 / 1000.0;
    if (call.checked[1]) frame[0] = y0 / 1000.0;
    if (call.checked[2]) frame[2] = y1 / 1000.0;
    if (call.checked[3]) frame[3] = x1 / 1000.0;
    if (recorded) node_undoWriteBox(doc, 1);
    if (doc->window) xvt_dwin_invalidate_rect(doc->window, nullptr);
    doc_setModified(doc, 1);
    return NODE_FIT_DONE;
}
