// A plug-in built on the framework as every feature plug-in is: its state is made at init and
// freed at exit, its container modules work on the host's, its dialog is the host toolkit's.
#include "plugins/framework/tests/plugin/test_plugin.h"

#include <cstring>

#include "core/contour.h"
#include "core/path.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"

// Exercises, from inside a plug-in, what feature plug-ins need of the framework: a modal and a
// modeless dialog, and a path built with the container modules attached to the host's. Each
// message carries a pointer to the caller's record or the window itself, and the results are
// written back into that record. probe_init attaches the modules and probe_exit detaches them;
// makePath works only between the two.
extern const ResSet pf_probe_resources;

namespace {

struct ProbeState {
    int32_t attached;  // pf_attachModules succeeded
};

ProbeState* gState = nullptr;

// The request travels as the dialog's init value, from probe_message through pf_dialogBox to here;
// without one, events are ignored.
long probe_dlg_cb(WINDOW win, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    auto* request = reinterpret_cast<PftDialogRequest*>(tk->dialogInit(win));
    if (!request) return 0;
    if (ep->type == E_CREATE) pf_setItemDouble(win, PFT_EDIT, request->value);
    if (ep->type == E_CONTROL && ep->v.ctl.id == 1) {
        // The text has to be fetched before dialogEnd, while the edit still exists. Without an
        // edit the dialog ends all the same and editText stays as it was.
        if (WINDOW edit = tk->getCtl(win, PFT_EDIT))
            tk->getTitle(edit, request->editText, int32_t(sizeof request->editText));
        tk->dialogEnd(win, PFT_DIALOG_OK);
    }
    return 0;
}

long probe_modeless_cb(WINDOW, EVENT*) {
    return 0;
}

int32_t showModeless(PftModelessRequest* request) {
    request->dlg = pf_createDialog(NULL_WIN, 1, probe_modeless_cb, 0);
    if (!request->dlg) return 0;
    // The colour goes first; filled after the picture, it would cover it.
    pf_fillColourItem(request->dlg, PFT_SWATCH, request->colour);
    if (request->picture) pf_drawBitmapItem(request->dlg, PFT_SWATCH, 1500);
    return 1;
}

int32_t makePath(Path** out) {
    // Refuses with -1 unless the modules are attached, since the contour and path calls below
    // depend on them.
    if (!out || !gState || !gState->attached) return -1;
    Contour* loop = contour_create(4);
    Path* path = path_create(1);
    const ContourPoint points[3] = {
        {PT_LINE, 0.0, 0.0}, {PT_LINE, 10.0, 0.0}, {PT_LINE, 10.0, 5.0}};
    if (!loop || !path) return -1;
    for (const ContourPoint& p : points)
        contour_addPoint(loop, &p);
    path_addLoop(path, loop);
    *out = path;
    return 1;
}

int16_t probe_init(PlugHostService, PlugInitRecord* record) {
    record->id = PFT_ID;
    text_copy(record->name, sizeof record->name, "FrameworkProbe");
    record->version = 0x100;
    record->mask = PFT_MASK;
    record->priority = 5;
    gState = static_cast<ProbeState*>(pf_alloc(sizeof(ProbeState)));
    if (!gState) return 1;
    // A failed attach does not fail the init: the dialogs still work and only makePath refuses.
    gState->attached = pf_attachModules() == 0;
    return 0;
}

int32_t probe_exit(intptr_t, intptr_t) {
    if (!gState) return 0;
    // Detach only what was attached, and before the state that holds the flag is freed.
    if (gState->attached) pf_detachModules();
    pf_free(gState);
    gState = nullptr;
    return 0;
}

int32_t probe_message(int32_t code, intptr_t data) {
    switch (uint32_t(code)) {
        case PFT_MSG_DIALOG: {
            auto* request = reinterpret_cast<PftDialogRequest*>(data);
            // The caller's record stays in use until the dialog has ended, because the callback
            // reads and writes it.
            request->endValue = pf_dialogBox(NULL_WIN, 1, probe_dlg_cb, data);
            return 1;
        }
        case PFT_MSG_MAKE_PATH:
            return makePath(reinterpret_cast<Path**>(data));
        case PFT_MSG_MODELESS:
            return showModeless(reinterpret_cast<PftModelessRequest*>(data));
        case PFT_MSG_CLOSE:
            pf_toolkit()->dialogEnd(reinterpret_cast<WINDOW>(data), 0);
            return 1;
        default:
            return 0;
    }
}

int32_t probe_info(intptr_t, intptr_t) {
    return 0;
}

}  // namespace

const PfPlugin pf_plugin = {probe_init, probe_exit, probe_message, probe_info, &pf_probe_resources};
