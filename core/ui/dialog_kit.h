// The one kit of the program's dialogs: their controls, length fields in a document's unit, the
// events of a dialog with a working state of its own, and the modal run. Buttons 1 and 2 are OK
// and Cancel.
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "platform/xvt/xvt.h"

struct Document;

namespace dlgkit {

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

// Length fields: lengths are kept in millimetres and shown and typed in a measuring unit (0
// millimetre, 1 inch, 2 point; "%7.3f", commas taken as points).
void setLength(WINDOW win, int id, double mm, int unit);
double getLength(WINDOW win, int id, int unit);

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

// The handlers of a dialog whose application data is the command's call record, whose statics
// (allocated before the create handler runs, freed with the dialog) hold the timer of the first
// refresh.
template <typename Call>
struct Handlers {
    const char* name;  // the handler's name in the report of a memory shortfall
    void (*create)(WINDOW, Call&);
    void (*firstTimer)(WINDOW, Call&);  // the timer already stopped
    void (*control)(WINDOW, Call&, const EVENT*);
    void (*confirm)(WINDOW, Call&);
    void (*close)(WINDOW, Call&, bool ok);
};

template <typename Call>
long dispatch(WINDOW win, EVENT* ep, const Handlers<Call>& h) {
    auto* call = reinterpret_cast<Call*>(xvt_vobj_get_data(win));
    if (!call) return 0;
    switch (ep->type) {
        case E_CREATE:
            call->statics = new (std::nothrow) std::remove_pointer_t<decltype(call->statics)>{};
            if (!call->statics) {
                xvt_dm_post_fatal_exit("%s: no memory for statics !", h.name);
                xvt_vobj_destroy(win);
                break;
            }
            h.create(win, *call);
            break;
        case E_TIMER:
            if (call->statics && ep->v.timer.id == call->statics->timer) {
                xvt_timer_destroy(call->statics->timer);
                call->statics->timer = 0;
                h.firstTimer(win, *call);
            }
            break;
        case E_CONTROL:
            if (!call->statics) break;
            if (ep->v.ctl.id == OK)
                h.confirm(win, *call);
            else if (ep->v.ctl.id == CANCEL)
                h.close(win, *call, false);
            else
                h.control(win, *call, ep);
            break;
        case E_CLOSE:
            h.close(win, *call, false);
            break;
        case E_DESTROY:
            if (call->statics && call->statics->timer) xvt_timer_destroy(call->statics->timer);
            delete call->statics;
            call->statics = nullptr;
            break;
        default:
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

// Runs dialog rid modally for the document with the call record as its application data. With
// redraw, its answer after the dialog tells whether the selection head is drawn again.
template <typename Call>
void runCall(Document* doc, int rid, EVENT_HANDLER handler, Call& call,
             int (*redraw)(Document*, const Call&) = nullptr) {
    const int hook = ui_beforeModal(rid, 0, 0);
    xvt_dlg_create_res(WD_MODAL, rid, EM_ALL, handler, reinterpret_cast<long>(&call));
    ui_afterModal(doc, hook, redraw ? redraw(doc, call) : 0);
}

}  // namespace dlgkit
