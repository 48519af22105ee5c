/*
 * Connects the document model to the shell: one start-up call fills six tables of function
 * pointers and hands each to its doc_install function, so that the model reaches dialogs, drawing,
 * menus and item bars through them. Functions whose signatures fit are entered directly; small
 * functions and captureless lambdas adapt the others by converting types or supplying fixed
 * arguments. The tables are value-initialised, so an entry that is not assigned stays null.
 */
#include "shell/ui/doc_provider.h"

#include "core/core_services.h"
#include "core/debug_trace.h"
#include "document/doc_services.h"
#include "document/ui/documents.h"
#include "exchange/ui/file_dialog.h"
#include "shell/ui/doc_window_events.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/menus.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"
#include "shell/ui/tools.h"
#include "shell/ui/value_dialogs.h"
#include "shell/ui/view.h"
#include "shell/ui/view_outline.h"

namespace {

// The documents' open and save dialogs. A document's picture in the open dialog is the preview
// stored in its file.
// A preview is a look at a file while the user chooses: a file that cannot be read shows the
// empty pane, never a message that would take the user's typing away.
BitmapHandle* documentPreview(const char* path, WINDOW) {
    // Copied by value, so the saved set stays intact while the quiet one is installed. The quiet
    // set differs in showMessage alone.
    const CoreServices saved = core_services();
    CoreServices quiet = saved;
    // The lambda captures nothing and so converts to a plain function pointer. A null text is
    // traced as an empty one.
    quiet.showMessage = [](const char* text) { dbg_trace("preview: %s", text ? text : ""); };
    core_installServices(&quiet);
    void* preview = doc_previewHook(path, 0);
    // The full services must be back before the function returns, or later messages of the program
    // would go to the trace only.
    core_installServices(&saved);
    return static_cast<BitmapHandle*>(preview);
}
// The last parameter, a preview callback, has no name and is not used: documentPreview takes its
// place.
int openDocumentDialog(FileSpec* spec, int titleId, int filterId, int32_t* filterIndex,
                       int32_t* options, void* (*)(const char*, long)) {
    // The model holds the options as signed and the dialog takes them unsigned. The bits go in
    // through this copy and are written back whatever the result, also when no file was chosen.
    uint32_t flags = uint32_t(*options);
    // The two FDLG_NO_TEXT and the null stand where an extra option's label, items and selection
    // would go.
    const int r = fdlg_openDialog(spec, titleId, filterId, filterIndex, FDLG_NO_TEXT, FDLG_NO_TEXT,
                                  nullptr, &flags, documentPreview);
    *options = int32_t(flags);
    return r;
}
int saveDocumentDialog(FileSpec* spec, int titleId, int filterId, int32_t* filterIndex,
                       int32_t* options) {
    // The same round trip of the option bits as in openDocumentDialog; saving takes no preview.
    uint32_t flags = uint32_t(*options);
    const int r = fdlg_saveDialog(spec, titleId, filterId, filterIndex, FDLG_NO_TEXT, FDLG_NO_TEXT,
                                  nullptr, &flags);
    *options = int32_t(flags);
    return r;
}

// An item of a document window's bar, as the document model describes it.
void setDocumentBarItem(ItemBar* bar, int32_t index, const DocBarItem* d) {
    // An index outside the bar leaves it unchanged: a bar with a count of 5 accepts 0 to 4.
    if (!bar || !d || index < 0 || index >= bar->count) return;
    BarItem& item = bar->items[index];
    item.id = d->id;
    item.kind = d->kind;
    item.flags = d->flags;
    item.width = d->width;
    item.gap = d->gap;
    item.tooltip = d->tooltip;
    item.value.i = d->picture;
}

}  // namespace

void view_installDocServices() {
    DocDialogServices dialog{};
    dialog.objectGeometryDialog = app_objectGeometryService;
    dialog.openFileDialog = openDocumentDialog;
    dialog.saveFileDialog = saveDocumentDialog;
    // The filter arrives as text, hence fdlg_text. The filter index starts at 0 on each call and
    // is dropped afterwards, and the dialog's result is narrowed to 1 for a chosen file and 0 for
    // anything else.
    dialog.chooseFile = [](FileSpec* spec, int titleId, const char* filter) {
        int32_t index = 0;
        return fdlg_openDialog(spec, titleId, fdlg_text(filter), &index, FDLG_NO_TEXT, FDLG_NO_TEXT,
                               nullptr, nullptr, nullptr) == FDLG_CHOSEN
                   ? 1
                   : 0;
    };
    doc_installDialogServices(&dialog);

    DocCacheServices cache{};
    cache.allocObjectCache = view_allocObjectCache;
    cache.freeObjectCache = [](Document* doc, DocObject* obj) { view_freeObjectCache(doc, obj); };
    cache.invalidateObjectCache = [](Document* doc, DocObject* obj) {
        view_invalidateObjectCache(doc, obj);
    };
    cache.beginDocumentDraw = view_beginDocumentDraw;
    cache.endDocumentDraw = [](Document* doc) { view_endDocumentDraw(doc); };
    cache.drawCachedObject = view_drawCachedObject;
    // The snapshot passes through the model as an untyped pointer. restoreCacheRecords casts it
    // back to CacheSnapshot, so it must be given only what this entry returned.
    cache.saveCacheRecords = [](Document* doc) -> void* { return view_saveCacheRecords(doc); };
    cache.restoreCacheRecords = [](Document* doc, void* saved) {
        view_restoreCacheRecords(doc, static_cast<CacheSnapshot*>(saved));
    };
    doc_installCacheServices(&cache);

    DocScreenServices screen{};
    screen.beginObjectDraw = [](Document* doc, DocObject* obj) { view_beginObjectDraw(doc, obj); };
    screen.endObjectDraw = [](Document* doc, DocObject* obj) { view_endObjectDraw(doc, obj); };
    screen.beginFill = [](Document* doc, DocObject* obj) { view_beginFill(doc, obj); };
    screen.endFill = view_endFill;
    screen.screenSelectPen = view_screenSelectPen;
    screen.polyMoveTo = view_polyMoveTo;
    screen.polyLineTo = view_polyLineTo;
    screen.imageTarget = [](Document*, Rect16* rect) -> XvtWinHandle* {
        return view_getDrawDc(rect);
    };
    doc_installScreenServices(&screen);

    DocOutlineServices outline{};
    outline.outlineBegin = view_outlineBegin;
    outline.outlineEnd = view_outlineEnd;
    // The model passes bare world points while the view takes contour points. The point type tells
    // the steps apart: PT_START here, PT_LINE in screenLineTo.
    outline.screenMoveTo = [](Document* doc, WorldPoint p) {
        const ContourPoint c{PT_START, p.x, p.y};
        view_screenMoveTo(doc, &c);
    };
    outline.screenLineTo = [](Document* doc, WorldPoint p) {
        const ContourPoint c{PT_LINE, p.x, p.y};
        view_screenLineTo(doc, &c);
    };
    outline.drawOutlineLabel = view_drawOutlineLabel;
    outline.setHandleCursor = view_setHandleCursor;
    outline.setToolCursor = tool_setCursor;
    doc_installOutlineServices(&outline);

    DocViewServices view{};
    view.updateMenus = menu_updateDocumentMenus;
    view.updateStatusLine = view_updateStatusLine;
    view.documentWindowHandler = app_document_win_cb;
    view.setDocumentMenus = menu_setDocumentMenus;
    view.recomputeView = [](Document* doc, int16_t invalidate) {
        view_recomputeView(doc, invalidate);
    };
    view.showWholePage = [](Document* doc, const Box* box) { view_showWholePage(doc, box); };
    view.drawRulers = view_drawRulers;
    // A command sent by the model has no key state, so Shift and Control are passed as not
    // pressed.
    view.dispatchCommand = [](WINDOW win, int32_t command) {
        menu_dispatchCommand(win, command, false, false);
    };
    view.rescaleText = tool_rescaleTextObject;
    doc_installViewServices(&view);

    DocBarServices bars{};
    bars.newItemBar = bar_new;
    bars.setItemBarItem = setDocumentBarItem;
    bars.freeItemBar = [](ItemBar* bar) { bar_free(bar); };
    // The flag changes before the drawing so that bar_draw meets the new state. A hidden bar gets
    // the call with 0 only, a shown one the call with 0 and then the one with 1.
    bars.showItemBar = [](ItemBar* bar, int16_t shown) {
        if (!bar) return;
        if (shown)
            bar->flags &= ~BAR_F_HIDDEN;
        else
            bar->flags |= BAR_F_HIDDEN;
        bar_draw(bar, 0);
        if (shown) bar_draw(bar, 1);
    };
    bars.setItemBarText = bar_setItemText;
    doc_installBarServices(&bars);
}
