// The event handling shared by the shape commands' dialogs: the application data is the
// command's call record, whose statics (allocated before the create handler runs, freed with the
// dialog) hold the timer of the first refresh. Buttons 1 and 2 are OK and Cancel.
#pragma once

#include <new>
#include <type_traits>

#include "core/ui/ui_screen.h"
#include "document/document.h"
#include "platform/xvt/xvt.h"

template <typename Call>
struct DialogHandlers {
    const char* name;  // the handler's name in the report of a memory shortfall
    void (*create)(WINDOW, Call&);
    void (*firstTimer)(WINDOW, Call&);  // the timer already stopped
    void (*control)(WINDOW, Call&, const EVENT*);
    void (*confirm)(WINDOW, Call&);
    void (*close)(WINDOW, Call&, bool ok);
};

template <typename Call>
long dialog_dispatch(WINDOW win, EVENT* ep, const DialogHandlers<Call>& h) {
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
            if (ep->v.ctl.id == 1)
                h.confirm(win, *call);
            else if (ep->v.ctl.id == 2)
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

// Runs dialog rid modally for the document with the call record as its application data. With
// redraw, its answer after the dialog tells whether the selection head is drawn again.
template <typename Call>
void dialog_runModal(Document* doc, int rid, EVENT_HANDLER handler, Call& call,
                     int (*redraw)(Document*, const Call&) = nullptr) {
    const int hook = ui_beforeModal(rid, 0, 0);
    xvt_dlg_create_res(WD_MODAL, rid, EM_ALL, handler, reinterpret_cast<long>(&call));
    ui_afterModal(doc, hook, redraw ? redraw(doc, call) : 0);
}
