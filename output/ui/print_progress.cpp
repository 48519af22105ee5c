/*
 * Shows a modeless progress dialog for a print job and turns its destruction into a cancel as long
 * as the print module still holds its handle.
 */
#include "output/print.h"
#include "output/ui/print_dialogs.h"

namespace {

enum : int { kStatus = 5 };

}  // namespace

void* prnui_openProgress(const char* title) {
    WINDOW win =
        xvt_dlg_create_res(WD_MODELESS, RES_DLG_PRINT_PROGRESS, EM_ALL, print_progress_dlg_cb, 0);
    if (win) xvt_vobj_set_title(win, title ? title : "");
    return win;
}

void prnui_setProgressText(void* dialog, const char* text) {
    if (WINDOW ctl = xvt_win_get_ctl(static_cast<WINDOW>(dialog), kStatus))
        xvt_vobj_set_title(ctl, text ? text : "");
}

// A job that ends normally must clear progressDialog in the print module first, or E_DESTROY takes
// this for the user's cancel.
void prnui_closeProgress(void* dialog) {
    xvt_vobj_destroy(static_cast<WINDOW>(dialog));
}

long print_progress_dlg_cb(WINDOW win, EVENT* ep) {
    switch (ep->type) {
        case E_CONTROL:
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        case E_DESTROY:
            // Gone while the job still shows it: the user stopped the job.
            if (prn_module().progressDialog == win) prn_cancelPrint();
            break;
        default:
            break;
    }
    return 0;
}
