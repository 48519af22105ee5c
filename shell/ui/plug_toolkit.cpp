#include "shell/ui/plug_toolkit.h"

#include <algorithm>
#include <vector>

#include "resources/res_set.h"
#include "shell/ui/owner_combo.h"

namespace {

// One dialog of a plug-in while its window lives: the plug-in's handler, its init value and, for
// a modal one, the end value it gets.
struct PlugDialogRun {
    EVENT_HANDLER eh;
    intptr_t init;
    bool modal;
    int32_t endValue = 0;
    WINDOW window = NULL_WIN;
};

// The plug-in dialogs whose windows live.
struct PlugToolkitModule {
    std::vector<PlugDialogRun*> runs;
};

PlugToolkitModule& module() {
    static PlugToolkitModule m;
    return m;
}

PlugDialogRun* runOf(WINDOW win) {
    for (PlugDialogRun* r : module().runs)
        if (r->window == win && win) return r;
    return nullptr;
}

void forget(PlugDialogRun* run) {
    auto& runs = module().runs;
    runs.erase(std::remove(runs.begin(), runs.end(), run), runs.end());
}

// Every event of a plug-in dialog passes here on its way to the plug-in's handler. The run is
// not touched after the handler returns unless the event was the window's last.
long plugDialog_cb(WINDOW win, EVENT* ep) {
    auto* run = reinterpret_cast<PlugDialogRun*>(xvt_vobj_get_data(win));
    if (!run) return 0;
    run->window = win;
    const bool last = ep->type == E_DESTROY;
    const bool owned = !run->modal;
    long answer = run->eh ? run->eh(win, ep) : 0;
    if (last) {
        forget(run);
        if (owned) delete run;
    }
    return answer;
}

int32_t dialogModal(WINDOW, const ResSet* set, int32_t id, EVENT_HANDLER eh, intptr_t init) {
    const ResDialog* res = res_findDialogIn(set, id);
    if (!res) return -1;
    PlugDialogRun run{eh, init, true};
    module().runs.push_back(&run);
    xvt_dlg_create_def(WD_MODAL, res, EM_ALL, plugDialog_cb, reinterpret_cast<long>(&run));
    forget(&run);
    return run.endValue;
}

WINDOW dialogModeless(WINDOW, const ResSet* set, int32_t id, EVENT_HANDLER eh, intptr_t init) {
    const ResDialog* res = res_findDialogIn(set, id);
    if (!res) return NULL_WIN;
    auto* run = new PlugDialogRun{eh, init, false};
    module().runs.push_back(run);
    // A dialog that its handler ends while it is made has freed its run already.
    return xvt_dlg_create_def(WD_MODELESS, res, EM_ALL, plugDialog_cb, reinterpret_cast<long>(run));
}

void dialogEnd(WINDOW dlg, int32_t value) {
    PlugDialogRun* run = runOf(dlg);
    if (!run) return;
    run->endValue = value;
    xvt_vobj_destroy(dlg);
}

intptr_t dialogInit(WINDOW dlg) {
    PlugDialogRun* run = runOf(dlg);
    return run ? run->init : 0;
}

WINDOW pictCreate(const ResSet* set, int32_t id) {
    return xvt_pict_create_def(res_findPictureIn(set, id));
}

bool listIsSel(WINDOW ctl, int32_t index) {
    return xvt_list_is_sel(ctl, index);
}

// A plug-in's arrays are its own: the list never frees them.
OwnerCombo* ownerListNew(WINDOW dlg, int32_t id, uint32_t style) {
    if (!xvt_win_get_ctl(dlg, id)) return nullptr;
    return ctl_newOwnerCombo(dlg, id, 0, 0, 0, style | CTL_STYLE_LIST | CTL_STYLE_CALLER_ITEMS);
}

int32_t ownerSetItems(OwnerCombo* list, ComboItem* items, int32_t count) {
    return ctl_setComboItems(list, items, count);
}

int32_t ownerGetSelection(OwnerCombo* list) {
    return ctl_getComboSelection(list);
}

int32_t ownerSetSelection(OwnerCombo* list, int32_t index) {
    return ctl_setComboSelection(list, index);
}

void ownerSetComparison(OwnerCombo* list, int16_t on, uint32_t colour) {
    if (!list) return;
    if (on)
        list->style |= CTL_STYLE_COMPARE;
    else
        list->style &= ~uint32_t(CTL_STYLE_COMPARE);
    list->comparison = colour & 0xFFFFFF;
}

int32_t ownerInvalidate(OwnerCombo* list) {
    return ctl_invalidateOwnerCombo(list);
}

const PlugToolkit kToolkit = {
    PLUG_TOOLKIT_VERSION,
    int32_t(sizeof(PlugToolkit)),
    dialogModal,
    dialogModeless,
    dialogEnd,
    dialogInit,
    xvt_win_get_ctl,
    xvt_vobj_get_title,
    xvt_vobj_set_title,
    xvt_vobj_set_enabled,
    xvt_vobj_is_enabled,
    xvt_vobj_set_visible,
    xvt_vobj_is_visible,
    xvt_ctl_set_checked,
    xvt_ctl_is_checked,
    xvt_vobj_destroy,
    xvt_list_add,
    xvt_list_clear,
    xvt_list_count_all,
    xvt_list_get_elt,
    xvt_list_set_sel,
    xvt_list_get_sel_index,
    xvt_timer_create,
    xvt_timer_destroy,
    xvt_vobj_get_client_rect,
    xvt_vobj_get_outer_rect,
    xvt_dwin_get_draw_ctools,
    xvt_dwin_set_draw_ctools,
    xvt_dwin_set_cpen,
    xvt_dwin_set_cbrush,
    xvt_dwin_set_draw_mode,
    xvt_dwin_set_fore_color,
    xvt_dwin_set_back_color,
    xvt_dwin_draw_rect,
    xvt_dwin_draw_set_pos,
    xvt_dwin_draw_line,
    xvt_dwin_draw_polygon,
    xvt_dwin_draw_text,
    xvt_dwin_invalidate_rect,
    pictCreate,
    xvt_dwin_draw_pict,
    listIsSel,
    ownerListNew,
    ctl_freeOwnerCombo,
    ownerSetItems,
    ownerGetSelection,
    ownerSetSelection,
    ownerSetComparison,
    ownerInvalidate,
    xvt_app_open_document,
};

}  // namespace

const PlugToolkit* plug_toolkit() {
    return &kToolkit;
}
