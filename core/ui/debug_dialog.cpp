/*
 * Runs the dialog that edits the four debug switches. The boxes hold the values while the dialog
 * is open: creation copies the switches into them, clicks change the boxes alone, and OK copies
 * them back. Cancel and closing the window destroy the dialog without touching the switches.
 */
#include "core/ui/debug_dialog.h"

#include <cstdint>

#include "core/debug_trace.h"

namespace {

// The four boxes have consecutive ids, 4 to 7, so box i is kFirstFlag + i; the test buttons follow
// directly at 8.
enum : int { kOk = 1, kCancel = 2, kFirstFlag = 4, kTest1 = 8, kTest2 = 9 };

// Captions of the four boxes: none, so the boxes show no text.
const char* const kFlagTitles[4] = {"", "", "", ""};

// Member pointers let the loops reach the switches by index; the order must match the order of the
// box ids.
int16_t DebugSwitches::*const kFlags[4] = {&DebugSwitches::debugFlag1, &DebugSwitches::debugFlag2,
                                           &DebugSwitches::debugFlag3, &DebugSwitches::debugFlag4};

}  // namespace

WINDOW dbg_showDebugWindow() {
    return xvt_dlg_create_res(WD_MODELESS, RES_DLG_DEBUG, EM_ALL, debug_dlg_cb, 0);
}

long debug_dlg_cb(WINDOW win, EVENT* ep) {
    switch (ep->type) {
        case E_CREATE:
            for (int i = 0; i < 4; ++i) {
                WINDOW box = xvt_win_get_ctl(win, kFirstFlag + i);
                xvt_ctl_set_checked(box, dbg_switches().*kFlags[i] != 0);
                xvt_vobj_set_title(box, kFlagTitles[i]);
            }
            break;
        case E_CONTROL: {
            int id = ep->v.ctl.id;
            if (id >= kFirstFlag && id < kFirstFlag + 4) {
                // The boxes hold the values being edited until OK.
                WINDOW box = xvt_win_get_ctl(win, id);
                // The handler flips the check mark itself on each click.
                xvt_ctl_set_checked(box, !xvt_ctl_is_checked(box));
            } else if (id == kOk) {
                for (int i = 0; i < 4; ++i) {
                    int16_t& flag = dbg_switches().*kFlags[i];
                    const bool on = xvt_ctl_is_checked(xvt_win_get_ctl(win, kFirstFlag + i));
                    // Written only when on and off really change: a switch holding 5 keeps its 5
                    // if its box is still checked, instead of becoming 1.
                    if (on != (flag != 0)) flag = int16_t(on);
                }
                xvt_vobj_destroy(win);
            } else if (id == kCancel) {
                xvt_vobj_destroy(win);
            }
            break;  // test1 and test2 do nothing
        }
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}
