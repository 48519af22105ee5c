// What the lettering dialogs share: their controls, their working state from creation to
// destruction, and the modal run.
#pragma once

#include <cstring>
#include <new>
#include <string>

#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "platform/xvt/xvt.h"

namespace fontdlg {

enum : int { OK = 1, CANCEL = 2, RES_STR_OUT_OF_MEMORY = 2001 };

inline WINDOW control(WINDOW win, int id) {
    return xvt_win_get_ctl(win, id);
}

inline void enable(WINDOW win, int id, bool on) {
    if (WINDOW c = control(win, id)) xvt_vobj_set_enabled(c, on);
}

inline void show(WINDOW win, int id, bool on) {
    if (WINDOW c = control(win, id)) xvt_vobj_set_visible(c, on);
}

// A fixed-size text field up to its NUL.
inline std::string fieldText(const char* text, size_t size) {
    return {text, strnlen(text, size)};
}

// The field with its whole text selected and the focus: where the user corrects an input.
inline void selectField(WINDOW win, int id) {
    if (WINDOW c = control(win, id)) {
        xvt_scr_set_focus_vobj(c);
        xvt_ctl_set_text_sel(c, 0, -1);
    }
}

// Checks button first + chosen of count radio buttons with consecutive ids (at most 4).
inline void checkRadio(WINDOW win, int first, int count, int chosen) {
    WINDOW group[4];
    count = count > 4 ? 4 : count;
    for (int i = 0; i < count; ++i)
        group[i] = control(win, first + i);
    chosen = chosen < 0 ? 0 : chosen >= count ? count - 1 : chosen;
    xvt_ctl_check_radio_button(group[chosen], group, count);
}

// The events of a dialog with a working state of its own (one at a time, in slot): made at the
// creation, where start fills it (false: it cannot run), freed at the destruction. A state that
// cannot be had abandons the dialog with a message; the program goes on. Every other event goes
// to handle while the state lives.
template <class State, class Start, class Handle>
long handleWithState(WINDOW win, EVENT* ep, State*& slot, Start start, Handle handle) {
    switch (ep->type) {
        case E_CREATE:
            slot = new (std::nothrow) State;
            if (!slot || !start(slot)) {
                delete slot;
                slot = nullptr;
                ui_messageId(RES_STR_OUT_OF_MEMORY);
                xvt_vobj_destroy(win);
            }
            break;
        case E_DESTROY:
            delete slot;
            slot = nullptr;
            break;
        default:
            if (slot)
                handle(slot);
            else if (ep->type == E_CLOSE)
                xvt_vobj_destroy(win);
            break;
    }
    return 0;
}

// Runs dialog rid modally inside the program's modal hooks, which redraw the document's
// selection head after a confirmed dialog when redraw is set. The shared dialog result, which
// starts at 0.
template <class Data>
int runModal(int rid, EVENT_HANDLER handler, Data* data, Document* doc = nullptr,
             bool redraw = false) {
    ui_dialogResult() = 0;
    const int hook = ui_beforeModal(rid, 0, 0);
    xvt_dlg_create_res(WD_MODAL, rid, EM_ALL, handler, reinterpret_cast<long>(data));
    ui_afterModal(doc, hook, redraw && ui_dialogResult());
    return ui_dialogResult();
}

}  // namespace fontdlg
