/*
 * Fills the table of functions through which plug-ins use the GUI, owner-drawn lists and the
 * printer. Dialogs from a plug-in's resources run through plugDialog_cb, which finds the
 * PlugDialogRun in the window's data word and passes the event to the plug-in's handler. The runs
 * are also kept in a module list, so that dialogEnd and dialogInit can find one by its window. A
 * print job is begun by printBegin, used for pages and text, and must be finished by printEnd,
 * which frees it.
 */
#include "shell/ui/plug_toolkit.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "output/print.h"
#include "output/print_sink.h"
#include "resources/res_set.h"
#include "shell/ui/owner_combo.h"

namespace {

// One dialog of a plug-in while its window lives: the plug-in's handler, its init value and, for
// a modal one, the end value it gets.
struct PlugDialogRun {
    EVENT_HANDLER eh;
    intptr_t init;
    bool modal;
    // What dialogModal returns when the window goes away without a call of dialogEnd.
    int32_t endValue = 0;
    // Null until the first event arrives; plugDialog_cb then fills it in.
    WINDOW window = NULL_WIN;
};

// The plug-in dialogs whose windows live.
struct PlugToolkitModule {
    // The list does not own its entries: a modal run lives on the stack of dialogModal, a modeless
    // one on the heap until its E_DESTROY.
    std::vector<PlugDialogRun*> runs;
};

PlugToolkitModule& module() {
    static PlugToolkitModule m;
    return m;
}

PlugDialogRun* runOf(WINDOW win) {
    // The test of win keeps a null window from matching a run that has had no event yet and still
    // holds NULL_WIN.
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
    // Set before the handler runs, so that the handler can call dialogInit or dialogEnd from its
    // very first event.
    run->window = win;
    // Both flags are read before the handler is called. A handler that ends its dialog can cause a
    // nested E_DESTROY, and that inner call deletes a modeless run, so reading run->modal
    // afterwards would touch freed memory.
    const bool last = ep->type == E_DESTROY;
    const bool owned = !run->modal;
    long answer = run->eh ? run->eh(win, ep) : 0;
    if (last) {
        forget(run);
        // A modal run is a local variable of dialogModal and must not be deleted here.
        if (owned) delete run;
    }
    return answer;
}

int32_t dialogModal(WINDOW, const ResSet* set, int32_t id, EVENT_HANDLER eh, intptr_t init) {
    const ResDialog* res = res_findDialogIn(set, id);
    // A missing resource gives -1, which a plug-in can tell from a real answer only if it does not
    // end its dialogs with -1.
    if (!res) return -1;
    PlugDialogRun run{eh, init, true};
    module().runs.push_back(&run);
    xvt_dlg_create_def(WD_MODAL, res, EM_ALL, plugDialog_cb, reinterpret_cast<long>(&run));
    // Normally E_DESTROY has removed the run already and this finds nothing to erase. It matters
    // when no window came up, since the list would otherwise keep a pointer into a finished stack
    // frame.
    forget(&run);
    return run.endValue;
}

WINDOW dialogModeless(WINDOW, const ResSet* set, int32_t id, EVENT_HANDLER eh, intptr_t init) {
    const ResDialog* res = res_findDialogIn(set, id);
    if (!res) return NULL_WIN;
    // From here the run belongs to the window: plugDialog_cb deletes it at E_DESTROY, so nothing
    // here may use it after the create call.
    auto* run = new PlugDialogRun{eh, init, false};
    module().runs.push_back(run);
    // A dialog that its handler ends while it is made has freed its run already.
    return xvt_dlg_create_def(WD_MODELESS, res, EM_ALL, plugDialog_cb, reinterpret_cast<long>(run));
}

void dialogEnd(WINDOW dlg, int32_t value) {
    PlugDialogRun* run = runOf(dlg);
    if (!run) return;
    // The value is stored first, because destroying the window can free a modeless run. For a
    // modeless dialog the value is not read by anything here.
    run->endValue = value;
    xvt_vobj_destroy(dlg);
}

intptr_t dialogInit(WINDOW dlg) {
    PlugDialogRun* run = runOf(dlg);
    return run ? run->init : 0;
}

void setTextSel(WINDOW ctl, int32_t first, int32_t last) {
    xvt_ctl_set_text_sel(ctl, first, last);
}

WINDOW pictCreate(const ResSet* set, int32_t id) {
    return xvt_pict_create_def(res_findPictureIn(set, id));
}

// The plug-ins' names of the owner-drawn lists' bits are the shell's.
static_assert(uint32_t(PLUG_LIST_SWATCH) == CTL_STYLE_SWATCH &&
              uint32_t(PLUG_LIST_MARK) == CTL_STYLE_MARK &&
              uint32_t(PLUG_LIST_WIDE_SWATCH) == CTL_STYLE_WIDE_SWATCH &&
              uint32_t(PLUG_LIST_COMPARE) == CTL_STYLE_COMPARE &&
              int32_t(PLUG_ITEM_SWATCH) == CTL_ITEM_SWATCH && int32_t(PLUG_ITEM_MARK) == CTL_ITEM_MARK);

bool listIsSel(WINDOW ctl, int32_t index) {
    return xvt_list_is_sel(ctl, index);
}

// A plug-in's arrays are its own: the list never frees them.
OwnerCombo* ownerListNew(WINDOW dlg, int32_t id, uint32_t style) {
    // ctl_newOwnerCombo would return a control without a native one for an unknown id; this check
    // turns that case into null.
    if (!xvt_win_get_ctl(dlg, id)) return nullptr;
    // With CTL_STYLE_LIST the x argument carries the item id, and the position and sizes are left
    // at 0.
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
    // Keeps the 0x00RRGGBB form: 0xFF102030 is stored as 0x102030. The colour is stored even when
    // the comparison is off, and nothing is redrawn here.
    list->comparison = colour & 0xFFFFFF;
}

int32_t ownerInvalidate(OwnerCombo* list) {
    return ctl_invalidateOwnerCombo(list);
}

}  // namespace

// A plug-in's print job: the drawing job on the printer and where its last text ended.
struct PlugPrintJob {
    // Owned by the job, so deleting the job also destroys the sink.
    std::unique_ptr<PrintSink> sink;
    int32_t fontHeight = 0;
    int32_t penX = 0;
};

namespace {

PlugPrintJob* printBegin(WINDOW, const char* title) {
    // The page setup comes first; an answer other than 0 ends the attempt before a job is
    // allocated.
    if (prn_pageSetup(nullptr) != 0) return nullptr;
    auto* job = new (std::nothrow) PlugPrintJob;
    if (!job) return nullptr;
    job->sink = prn_openDrawingJob();
    if (!job->sink || !job->sink->startDoc(title ? title : "")) {
        delete job;
        return nullptr;
    }
    return job;
}

void printInfo(PlugPrintJob* job, PlugPrintInfo* out) {
    if (!job || !out) return;
    const PrintPage& page = job->sink->page();
    *out = PlugPrintInfo{page.dpiX, page.dpiY, page.widthMm, page.heightMm};
}

int32_t printPageBegin(PlugPrintJob* job) {
    return job ? job->sink->startPage() : 0;
}

int32_t printPageEnd(PlugPrintJob* job) {
    return job ? job->sink->endPage() : 0;
}

int32_t printEnd(PlugPrintJob* job, int16_t abort) {
    if (!job) return 0;
    int32_t done = 0;
    // An aborted job answers 0, the same as a null job. In both branches the job is deleted below,
    // so the plug-in's pointer is invalid after this call.
    if (abort)
        job->sink->abortDoc();
    else
        done = job->sink->endDoc();
    delete job;
    return done;
}

void printFont(PlugPrintJob* job, int32_t height) {
    if (job) job->fontHeight = height;
}

int32_t printText(PlugPrintJob* job, int32_t x, int32_t y, const char* text, int32_t align) {
    if (!job || !text) return -1;
    // A continued text ignores the caller's x: after a left-aligned text that ended at 340, it
    // starts at 340. y still comes from the caller, and the text is drawn left-aligned.
    if (align == PLUG_TEXT_CONTINUE) x = job->penX;
    const int32_t end = job->sink->drawText(
        x, y, text, job->fontHeight, align == PLUG_TEXT_RIGHT ? PRINT_TEXT_RIGHT : PRINT_TEXT_LEFT);
    // A failed or right-aligned text leaves the pen where it was, so a later continued text
    // follows the last one drawn from the left.
    if (end >= 0 && align != PLUG_TEXT_RIGHT) job->penX = end;
    return end;
}

void setFont(WINDOW ctl, const char* family, int32_t points) {
    XVT_FNTID font = xvt_font_create();
    if (!font) return;
    xvt_font_set_family(font, family ? family : "");
    xvt_font_set_size(font, points);
    xvt_ctl_set_font(ctl, font);
    xvt_font_destroy(font);
}

void listSetTabs(WINDOW ctl, const int32_t* stops, int32_t count) {
    xvt_list_set_tabs(ctl, stops, count);
}

void sbarSetRange(WINDOW ctl, int min, int max) {
    xvt_sbar_set_range(ctl, min, max);
}

void sbarSetPos(WINDOW ctl, int pos) {
    xvt_sbar_set_pos(ctl, pos);
}

// The initialisers go by position, so each must stand in the place of its field in PlugToolkit.
// Neighbours with the same signature, such as the calls that enable and show an object, would
// still compile if exchanged. The version and the size in bytes come first, for the plug-in to
// check.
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
    printBegin,
    printInfo,
    printPageBegin,
    printPageEnd,
    printEnd,
    printFont,
    printText,
    setFont,
    listSetTabs,
    xvt_scr_set_focus_vobj,
    setTextSel,
    xvt_app_open_document,
    xvt_dwin_draw_polypolygon,
    xvt_dwin_set_clip,
    xvt_dwin_get_clip,
    xvt_dwin_set_std_cpen,
    sbarSetRange,
    sbarSetPos,
    xvt_timer_create_proc,
    xvt_app_watch_input,
    xvt_app_unwatch_input,
};

}  // namespace

const PlugToolkit* plug_toolkit() {
    return &kToolkit;
}
