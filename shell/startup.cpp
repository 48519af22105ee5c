#include "shell/startup.h"

#include <algorithm>
#include <new>
#include <string>

#include <unistd.h>

#include "cmdlang/binder.h"
#include "cmdlang/laser_writers.h"
#include "cmdlang/punch_writers.h"
#include "cmdlang/ui/hpgl_dialogs.h"
#include "cmdlang/ui/laser_dialog.h"
#include "cmdlang/ui/letter_dialog.h"
#include "cmdlang/ui/milling_dialog.h"
#include "cmdlang/ui/punch_dialog.h"
#include "cmdlang/ui/segment_dialog.h"
#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/ui/progress.h"
#include "core/ui/ui_identity.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/object_dialogs.h"
#include "document/placed_doc.h"
#include "document/plugin_object.h"
#include "document/ui/doc_preview.h"
#include "document/ui/doc_recent.h"
#include "document/ui/doc_registry.h"
#include "document/ui/doc_window.h"
#include "document/ui/documents.h"
#include "document/ui/multicopy_dialog.h"
#include "document/ui/placed_docs.h"
#include "exchange/bitmap.h"
#include "exchange/colour.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/ui/bitmap_picture.h"
#include "exchange/ui/colour_choice.h"
#include "exchange/ui/contour_picture.h"
#include "exchange/ui/dib_convert.h"
#include "fonts/font_driver.h"
#include "fonts/font_manager.h"
#include "fonts/font_services.h"
#include "fonts/logo_driver.h"
#include "fonts/text_layout.h"
#include "fonts/text_object.h"
#include "fonts/text_path.h"
#include "fonts/text_shape.h"
#include "fonts/ui/symbol_dialog.h"
#include "fonts/ui/text_dialog.h"
#include "fonts/ui/text_dialogs.h"
#include "fonts/ui/text_edit_draw.h"
#include "fonts/ui/text_editor.h"
#include "nodeedit/node_capture.h"
#include "nodeedit/node_edit.h"
#include "output/device_settings.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "output/segment_pages.h"
#include "output/spline_output.h"
#include "output/ui/output_reports.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_preview.h"
#include "output/ui/plot_window.h"
#include "output/ui/print_dialogs.h"
#include "platform/text.h"
#include "resources/res_set.h"
#include "shapes/distortion.h"
#include "shapes/frame.h"
#include "shapes/offset.h"
#include "shapes/ui/distortion_dialog.h"
#include "shapes/ui/frame_dialog.h"
#include "shapes/ui/shape_reports.h"
#include "shell/plug_data.h"
#include "shell/plug_host.h"
#include "shell/ui/delete_files.h"
#include "shell/ui/doc_window_events.h"
#include "shell/ui/fatal_error.h"
#include "shell/ui/file_dialog.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/job_button.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/menus.h"
#include "shell/ui/owner_combo.h"
#include "shell/ui/port_dialogs.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/screen_draw.h"
#include "shell/ui/screen_fill.h"
#include "shell/ui/tools.h"
#include "shell/ui/value_dialogs.h"
#include "shell/ui/view.h"
#include "shell/ui/view_outline.h"

// Entries left empty have no provider yet: the node editor's point editing (its extent, tool
// history, selection and undo steps), the import of files, colour-table files, bitmap objects and
// their printing; the start-up test names each entry's owner.
namespace {

// Adapters shared by several records: a question whose text is shown as it stands, never as a
// format, and the end of the wait cursor without its result.
int askYesNoText(int defaultYes, const char* text) {
    return ui_askYesNo(defaultYes, "%s", text);
}
void endWait() {
    sys_endWait();
}

// The documents' open and save dialogs. A document's picture in the open dialog is the preview
// stored in its file.
// A preview is a look at a file while the user chooses: a file that cannot be read shows the
// empty pane, never a message that would take the user's typing away.
BitmapHandle* documentPreview(const char* path, WINDOW) {
    const CoreServices saved = core_services();
    CoreServices quiet = saved;
    quiet.showMessage = [](const char* text) { dbg_trace("preview: %s", text ? text : ""); };
    core_installServices(&quiet);
    void* preview = doc_previewHook(path, 0);
    core_installServices(&saved);
    return static_cast<BitmapHandle*>(preview);
}
int openDocumentDialog(FileSpec* spec, int titleId, int filterId, int32_t* filterIndex,
                       int32_t* options, void* (*)(const char*, long)) {
    uint32_t flags = uint32_t(*options);
    const int r = fdlg_openDialog(spec, titleId, filterId, filterIndex, FDLG_NO_TEXT, FDLG_NO_TEXT,
                                  nullptr, &flags, documentPreview);
    *options = int32_t(flags);
    return r;
}
int saveDocumentDialog(FileSpec* spec, int titleId, int filterId, int32_t* filterIndex,
                       int32_t* options) {
    uint32_t flags = uint32_t(*options);
    const int r = fdlg_saveDialog(spec, titleId, filterId, filterIndex, FDLG_NO_TEXT, FDLG_NO_TEXT,
                                  nullptr, &flags);
    *options = int32_t(flags);
    return r;
}

// The save dialog of an output file (a spool file, a tool table): the file's type gives the
// filter and the extension when the caller names no filter.
int saveOutputDialog(FileSpec* file, int titleId, int filterId, const char* extension) {
    if (extension) text_copy(file->type, sizeof file->type, extension);
    int32_t filterIndex = 0;
    uint32_t flags = FDLG_SAVE_TEXTS;
    return fdlg_saveDialog(file, titleId, filterId ? FdlgText(filterId) : FDLG_NO_TEXT,
                           &filterIndex, FDLG_NO_TEXT, FDLG_NO_TEXT, nullptr, &flags);
}

// The document model's progress window: the box is the window's, freed when it closes.
ProgressBox* openProgress(const char* title, const char* subtext) {
    auto* box = new (std::nothrow) ProgressBox{};
    if (!box) return nullptr;
    text_copy(box->title, sizeof box->title, title ? title : "");
    text_copy(box->subtext, sizeof box->subtext, subtext ? subtext : "");
    ui_openProgress(box, 1);
    return box;
}
void closeProgress(ProgressBox* box) {
    if (!box) return;
    ui_closeProgress(box);
    delete box;
}

// An item of a document window's bar, as the document model describes it.
void setDocumentBarItem(ItemBar* bar, int32_t index, const DocBarItem* d) {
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

void app_installServices() {
    CoreServices core{};
    core.version = CORE_SERVICES_VERSION;
    core.size = sizeof core;
    core.showMessage = ui_messageText;
    core.reportFatalError = app_reportFatalError;
    core.identityString = ui_resourceIdentityString;
    core.resolveLibraryPath = font_resolveLibraryPath;
    core.progressStep = ui_progressStep;
    core.perspectiveMap = persp_mapPoint;
    core.sphereMap = sphere_mapPoint;
    core.outputScale = spline_jobOutputScale;
    core.plotStep = spline_jobPlotStep;
    core.loadDevice = dev_loadSettings;
    core.saveDevice = dev_saveSettings;
    core.showNote = ui_noteText;
    core.setRecentFiles = doc_loadRecentSetting;
    core.getRecentFiles = doc_saveRecentSetting;
    core.setRecentTables = col_setRecentTables;
    core.getRecentTables = col_getRecentTables;
    core_installServices(&core);

    CoreUiServices ui{};
    ui.version = UI_SERVICES_VERSION;
    ui.size = sizeof ui;
    // Bitmap resources as pictures, copied into the item.
    ui.bitmapLoad = [](int bitmapId, int) -> void* { return bmp_loadPicture(bitmapId, nullptr); };
    ui.bitmapSize = [](void* bitmap, int* width, int* height) {
        RCT r{};
        xvt_vobj_get_client_rect(static_cast<WINDOW>(bitmap), &r);
        if (width) *width = r.right - r.left;
        if (height) *height = r.bottom - r.top;
    };
    ui.bitmapDraw = [](void* bitmap, int state, int, WINDOW win, const RCT* dest) {
        bmp_drawResourceBitmap(win, 0, static_cast<WINDOW>(bitmap), nullptr, dest, COLOR_BLACK,
                               int16_t(state), BMP_MODE_COPY);
    };
    ui.bitmapFree = [](void* bitmap) { bmp_destroyPicture(static_cast<WINDOW>(bitmap)); };
    ui.chooseColour = col_choose;
    ui.renderContourFile = bmp_renderContourFile;
    ui.fillOutline = bmp_fillOutline;
    ui.barNew = [](WINDOW win, int32_t count, int32_t flags, UiBarCallback callback,
                   const RCT* anchor) {
        ItemBar* bar = bar_new(win, count, flags, callback);
        if (bar) bar->anchor = anchor;
        return bar;
    };
    ui.barFree = [](ItemBar* bar) { bar_free(bar); };
    ui.barDraw = [](ItemBar* bar, int32_t mode) { bar_draw(bar, mode); };
    ui.barItem = bar_item;
    ui.barCreateCombo = bar_createCombo;
    ui.barCreateEdit = bar_createEdit;
    ui.barSetEnabled = [](ItemBar* bar, int32_t id, int16_t on) { bar_setEnabled(bar, id, on); };
    ui.barSetHidden = [](ItemBar* bar, int32_t id, int16_t on) { bar_setHidden(bar, id, on); };
    ui.barSetHidden2 = [](ItemBar* bar, int32_t id, int16_t on) { bar_setHidden2(bar, id, on); };
    ui.barSetPressed = [](ItemBar* bar, int32_t id, int16_t on) { bar_setPressed(bar, id, on); };
    ui.barMarkChanged = bar_markChanged;
    ui.barSetItemDouble = bar_setItemDouble;
    ui.barSetItemInt = bar_setItemInt;
    ui.barGetItemDouble = bar_getItemDouble;
    ui.barGetItemInt = bar_getItemInt;
    ui.barRect = [](ItemBar* bar) -> const RCT* { return bar ? &bar->rect : nullptr; };
    ui.barHandleEvent = bar_handleEvent;
    ui.comboSetItems = [](OwnerCombo* combo, ComboItem* items, int32_t count) {
        ctl_setComboItems(combo, items, count);
    };
    ui.comboSetSelection = [](OwnerCombo* combo, int32_t index) {
        ctl_setComboSelection(combo, index);
    };
    ui.dispatchCommand = menu_dispatchCommand;
    ui.barAddItem = bar_addItem;
    ui.menuAppendItem = [](WINDOW win, int32_t popupTag, const char* text) {
        const int32_t id = menu_insertItem(win, popupTag, text, 0);
        if (id && menu_isKnownCommand(id)) xvt_menu_set_item_enabled(win, id, true);
        return id;
    };
    ui.askNumber = app_askNumberDialog;
    ui.comboItems = [](OwnerCombo* combo, int32_t* count) -> const ComboItem* {
        *count = combo ? combo->itemCount : 0;
        return combo ? combo->items : nullptr;
    };
    ui.comboSetTextItems = ctl_setComboTextItems;
    ui.menuCopyItem = menu_copyItem;
    ui.afterModalRedraw = docwin_redrawSelectionHead;
    ui.windowUnit = docwin_windowUnit;
    ui_installServices(&ui);

    DocumentServices doc{};
    doc.version = DOC_SERVICES_VERSION;
    doc.size = sizeof doc;
    doc.setCurveRun = spline_jobSetCurveRun;
    doc.jobHook = spline_jobHook;
    doc.rgbToCmyk = col_rgbToCmyk;
    doc.beginPerspective = persp_beginTransform;
    doc.endPerspective = persp_endTransform;
    doc.beginSphere = sphere_beginTransform;
    doc.endSphere = sphere_endTransform;
    doc.invalidateRect = docwin_invalidateRect;
    doc.isUpdateNeeded = docwin_isUpdateNeeded;
    doc.updateWindow = docwin_update;
    doc.drawHandleMark = docwin_drawHandleMark;
    doc.handleHalfSize = docwin_handleHalfSize;
    doc.setHandleCursor = view_setHandleCursor;
    doc.outlineBegin = view_outlineBegin;
    doc.outlineEnd = view_outlineEnd;
    doc.drawOutlineLabel = view_drawOutlineLabel;
    doc.locateName = [](int32_t list, const char* name, char* dirName, int16_t searchAll) {
        return font_locateName(list, name, dirName, searchAll);
    };
    doc.rescaleText = tool_rescaleTextObject;
    doc.nextOutputObject = plot_nextObject;
    doc.plotGroupMember = plot_plotGroupMember;
    doc.printState = prn_printState;
    doc.markPrintedObject = prn_markPrintedObject;
    doc.deviceName = prn_deviceName;
    doc.plugObjectJobBox = plot_plugObjectBox;
    doc.multipleCopyDialog = obj_multipleCopyDialog;
    doc.objectGeometryDialog = app_objectGeometryService;
    doc.textRefV = [] { return text_module().textRefV; };
    doc.nodeAddPoint = node_addPoint;
    doc.nodeAddCurveRun = node_addCurveRun;
    doc.nodeFinishLoop = node_finishLoop;
    doc.plotAbortFlag = []() -> const int16_t* {
        PlotModule& plot = plot_module();
        return &plot.abortRequested;
    };
    doc.plotDrawsLegend = [] {
        PlotState* state = plot_state();
        return state && (state->flags & PLOT_F_LEGEND) ? 1 : 0;
    };
    doc.plotSegmentsElements = [] {
        PlotState* state = plot_state();
        return state && state->segmentBetweenElements ? 1 : 0;
    };
    doc.plotProgressStep = plot_progressStep;
    doc.skipObjectInSegment = plot_skipObjectInSegment;
    doc.recordObjectExtent = plot_recordObjectExtent;
    doc.readGlyphPoints = font_readGlyphPoints;
    doc.attachToShape = text_attachToShape;
    doc.attachToPath = text_attachToPath;
    doc.detachFromShape = text_detachFromShapeCmd;
    doc.detachFromPath = text_detachFromPathCmd;
    doc.freeTextRuns = [](Document*, DocObject* text) { text_freeRunArrays(text); };
    doc.countTextLines = text_countLines;
    doc.updateTextLineCount = text_updateLineCount;
    doc.computeTextWidth = text_computeWidth;
    doc.mapPointIntoShape = text_mapPointIntoShape;
    doc.mapPointOnArc = text_mapPointOnArc;
    doc.loadShapeBoundary = text_loadShapeBoundary;
    doc.kinds[OBJ_KIND_TEXT].draw = [](Document* d, DocObject* obj, int16_t) {
        text_buildOutline(d, obj);
    };
    doc.kinds[OBJ_KIND_TEXT].rebuild = [](DocObject* obj) {
        text_layoutText(obj);
        return 1;
    };
    doc.kinds[OBJ_KIND_TEXT].edit = [](Document* d, DocObject*) { return tool_editTextObject(d); };
    doc.textDialog = text_textDialogService;
    doc.textEditSelection = text_editSelectionOf;
    doc.textEditInsertText = text_editInsertText;
    doc.textEditStore = text_editSyncObject;
    doc.textEditEnd = text_editEnd;
    doc.textEditExtent = text_editExtentOf;
    // Of the editors' marks and edited objects, the text editor's are built.
    doc.hideEditorMarks = [](Document* d) {
        if (d && (d->mode & DOC_MODE_TEXT_EDIT)) text_editHideMarks(d);
    };
    doc.drawEditedObject = [](Document* d, DocObject* obj, int16_t full) {
        if (d && (d->mode & DOC_MODE_TEXT_EDIT)) text_editDrawEdited(d, obj, full);
    };
    doc.showItemBar = [](ItemBar* bar, int16_t shown) {
        if (!bar) return;
        if (shown)
            bar->flags &= ~BAR_F_HIDDEN;
        else
            bar->flags |= BAR_F_HIDDEN;
        bar_draw(bar, 0);
        if (shown) bar_draw(bar, 1);
    };
    doc.setItemBarText = bar_setItemText;
    // The pass asks for a fresh file on every drawing and merges nothing.
    doc.calcContour = [](DocObject* obj, ContourPoint* points, int32_t count, int32_t outputFlag) {
        calcContour(obj, points, count, int16_t(outputFlag != 0), 0);
        shapes_tellUser();
    };
    doc.kinds[OBJ_KIND_FRAME].draw = [](Document* d, DocObject* obj, int16_t) {
        frame_buildOutline(d, obj);
    };
    doc.kinds[OBJ_KIND_FRAME].edit = [](Document* d, DocObject*) { return frame_editCmd(d); };
    doc.editFrame = frame_editCmd;
    doc.removeSphereEffect = sphere_removeEffect;
    doc.kinds[OBJ_KIND_SYMBOL].draw = [](Document* d, DocObject* obj, int16_t) {
        font_drawLogoObject(d, obj);
    };
    doc.kinds[OBJ_KIND_SYMBOL].edit = [](Document* d, DocObject*) { return obj_editSymbol(d); };
    doc.updateMenus = menu_updateDocumentMenus;
    doc.updateStatusLine = view_updateStatusLine;
    doc.setToolCursor = tool_setCursor;
    doc.recomputeView = [](Document* d, int16_t invalidate) { view_recomputeView(d, invalidate); };
    doc.showWholePage = [](Document* d, const Box* box) { view_showWholePage(d, box); };
    doc.drawRulers = view_drawRulers;
    doc.setMenuItemTitle = docwin_setMenuItemTitle;
    doc.beginWait = sys_beginWait;
    doc.askYesNo = askYesNoText;
    doc.askTwo = [](const char* first, const char* second, const char* text) {
        return ui_askThree(first, second, nullptr, "%s", text) == 0 ? 0 : 1;
    };
    doc.endWait = endWait;
    doc.openProgress = openProgress;
    doc.closeProgress = closeProgress;
    doc.copyPlugData = plug_copyDataList;
    doc.freePlugData = [](PlugDataList** list) { plug_freeDataList(list); };
    doc.writePlugData = plug_writeDataList;
    doc.readPlugData = plug_readDataList;
    doc.plugDataItem = plug_dataListItem;
    doc.storePlugData = plug_storeData;
    doc.allocObjectCache = view_allocObjectCache;
    doc.freeObjectCache = [](Document* d, DocObject* obj) { view_freeObjectCache(d, obj); };
    doc.invalidateObjectCache = [](Document* d, DocObject* obj) {
        view_invalidateObjectCache(d, obj);
    };
    doc.beginDocumentDraw = view_beginDocumentDraw;
    doc.endDocumentDraw = [](Document* d) { view_endDocumentDraw(d); };
    doc.drawCachedObject = view_drawCachedObject;
    doc.beginObjectDraw = [](Document* d, DocObject* obj) { view_beginObjectDraw(d, obj); };
    doc.endObjectDraw = [](Document* d, DocObject* obj) { view_endObjectDraw(d, obj); };
    doc.beginFill = [](Document* d, DocObject* obj) { view_beginFill(d, obj); };
    doc.endFill = view_endFill;
    doc.screenMoveTo = [](Document* d, WorldPoint p) {
        const ContourPoint c{PT_START, p.x, p.y};
        view_screenMoveTo(d, &c);
    };
    doc.previewMoveTo = plot_previewMoveTo;
    doc.previewLineTo = plot_previewLineTo;
    doc.screenLineTo = [](Document* d, WorldPoint p) {
        const ContourPoint c{PT_LINE, p.x, p.y};
        view_screenLineTo(d, &c);
    };
    doc.findPluginOwner = [](int32_t plugId) -> MessageListener* {
        ListNode* node = plug_findListener(plugId);
        return node ? message_listener(node) : nullptr;
    };
    ObjectKindServices& placed = doc.kinds[OBJ_KIND_PLACED_DOC];
    placed.draw = obj_drawPlacedDocument;
    placed.edit = [](Document* d, DocObject*) { return obj_placedDocumentDialog(d); };
    placed.check = [](Document* d, DocObject* obj) {
        return obj_checkPlacedDocument(d, obj) == 0 ? 1 : 0;
    };
    placed.attachCopy = obj_attachPlacedCopy;
    placed.release = [](Document* d, DocObject* obj) { obj_releasePlacedDocument(d, obj); };
    placed.dissolve = [](Document* d, DocObject* obj) {
        return obj_dissolvePlacedDocument(d, obj) == 0 ? 1 : 0;
    };
    doc.kinds[OBJ_KIND_POINTDATA].edit = [](Document* d, DocObject*) {
        return obj_editPointData(d);
    };
    ObjectKindServices& plugin = doc.kinds[OBJ_KIND_PLUGIN];
    plugin.setDefaults = [](Document* d, DocObject* obj) { obj_setPluginDefaults(d, obj); };
    plugin.rebuild = obj_placePluginObject;
    plugin.draw = [](Document* d, DocObject* obj, int16_t) { obj_drawPluginObject(d, obj); };
    plugin.edit = [](Document* d, DocObject* obj) {
        const int edited = obj_editPluginObject(d, obj);
        if (edited != PLUGOBJ_E_NO_OWNER) return edited;
        docsvc_showMessageWith(RES_STR_PLUGIN_MISSING, obj->name);
        return 0;
    };
    plugin.check = [](Document* d, DocObject* obj) {
        return obj_checkPluginObject(d, obj) == 0 ? 1 : 0;
    };
    plugin.release = [](Document* d, DocObject* obj) { obj_deletePluginRequest(d, obj); };
    doc.chooseFile = [](FileSpec* spec, int titleId, const char* filter) {
        int32_t index = 0;
        return fdlg_openDialog(spec, titleId, fdlg_text(filter), &index, FDLG_NO_TEXT, FDLG_NO_TEXT,
                               nullptr, nullptr, nullptr) == FDLG_CHOSEN
                   ? 1
                   : 0;
    };
    doc.colourName = col_getName;
    doc.resolveFontPath = [](int32_t list, const char* name, const char* dirName, char* out,
                             int32_t size) {
        std::string path;
        if (font_resolvePath(list, name, dirName, &path) != 0 || ::access(path.c_str(), F_OK) != 0)
            return 0;
        text_copy(out, size_t(size), path);
        return 1;
    };
    doc.defaultDirName = [](int32_t list, char* out) {
        if (font_getDefaultDirName(list, out) != 0) out[0] = '\0';
    };
    doc.documentWindowHandler = app_document_win_cb;
    doc.setWindowTitle = doc_setWindowTitle;
    doc.setDocumentMenus = menu_setDocumentMenus;
    doc.openFileDialog = openDocumentDialog;
    doc.saveFileDialog = saveDocumentDialog;
    doc.screenSelectPen = view_screenSelectPen;
    doc.polyMoveTo = view_polyMoveTo;
    doc.polyLineTo = view_polyLineTo;
    doc.newItemBar = bar_new;
    doc.setItemBarItem = setDocumentBarItem;
    doc.freeItemBar = [](ItemBar* bar) { bar_free(bar); };
    doc.dispatchCommand = [](WINDOW win, int32_t command) {
        menu_dispatchCommand(win, command, false, false);
    };
    doc.plotLeavesOutSignFrame = [] {
        PlotModule& plot = plot_module();
        return plot.plotPartOnly ? 1 : 0;
    };
    doc.renderPreview = doc_renderPreview;
    doc.pictureToDib = bmp_ddbToDib;
    doc.saveCacheRecords = [](Document* d) -> void* { return view_saveCacheRecords(d); };
    doc.restoreCacheRecords = [](Document* d, void* saved) {
        view_restoreCacheRecords(d, static_cast<CacheSnapshot*>(saved));
    };
    doc.readPreview = [](const uint8_t* data, size_t size) -> void* {
        return bmp_readBmp(data, size);
    };
    doc.freePreview = [](void* image) { bmp_free(static_cast<BitmapHandle*>(image)); };
    doc.drawPreviewPlaceholder = doc_drawPreviewPlaceholder;
    doc_installServices(&doc);

    FontServices fonts{};
    fonts.version = FONT_SERVICES_VERSION;
    fonts.size = sizeof fonts;
    fonts.beginWait = sys_beginWait;
    fonts.endWait = endWait;
    fonts.openWaitBox = [](int textId) -> void* { return ui_openWaitBox(textId); };
    fonts.closeWaitBox = [](void* box) { ui_closeWaitBox(static_cast<WINDOW>(box)); };
    fonts.segmentAngle = imp_segmentAngle;
    fonts.nodeGetExtent = node_getExtent;
    fonts.askYesNo = askYesNoText;
    fonts.deleteToRecycleBin = fdlg_deleteToRecycleBin;
    fonts.pathTextDialog = text_pathTextDialog;
    fonts.shapeTextDialog = text_shapeTextDialog;
    fonts.chooseDirectory = [](DirRecord* dir, int titleId, char* path, size_t pathSize) {
        return fdlg_chooseDirectoryDialog(dir, titleId, 0, path, pathSize);
    };
    fonts.askFontName = [](char* name, char* dirName, const char* prompt) {
        return app_askNameDialog(NAME_MODE_FONT, name, dirName, -1, prompt);
    };
    font_installServices(&fonts);

    OutputServices output{};
    output.version = OUTPUT_SERVICES_VERSION;
    output.size = sizeof output;
    output.processEvents = xvt_app_process_pending_events;
    output.askStop = [] { return ui_askStop(); };
    output.askSegment = dev_askSegment;
    output.bindWriters = cmdl_bindWriters;
    output.askYesNo = [](int textId, int defaultYes) {
        char text[512];
        return ui_askYesNo(defaultYes, "%s", res_getString(textId, text, sizeof text));
    };
    output.saveFileDialog = saveOutputDialog;
    output.askText = [](int textId, char* text, int size) {
        char message[256];
        return xvt_dm_post_string_prompt(res_getString(textId, message, sizeof message), text, size)
                   ? 1
                   : 0;
    };
    output.askMillingDepths = gcode_millingDialog;
    output.askMillingParameters = hpgl_millingDialog;
    output.askLetterMilling = ltr_parameterDialog;
    output.askTwoButtons = [](int textId, int firstId, int secondId) {
        char text[512], first[64], second[64];
        res_getString(textId, text, sizeof text);
        res_getString(firstId, first, sizeof first);
        res_getString(secondId, second, sizeof second);
        return ui_askThree(first, second, nullptr, "%s", text) == 0 ? 0 : 1;
    };
    output.reportKept = output_tellAtOnce;
    output.portSettingsDialog = [](PortSettings* port, const char* title, void (*defaults)()) {
        return app_portSettingsDialog(
            port, PORT_ALLOW_SERIAL | PORT_ALLOW_PARALLEL | PORT_ALLOW_NETWORK, title, defaults);
    };
    output.writeTemplate = exp_writeTemplate;
    output.psObjectColour = exp_psObjectCmyk;
    output.findPluginListener = plug_findListener;
    output.openDrawingSink = prnui_openDrawingSink;
    output.pageSetupDialog = prnui_pageSetupDialog;
    output.openPrintProgress = prnui_openProgress;
    output.setPrintProgressText = prnui_setProgressText;
    output.closePrintProgress = prnui_closeProgress;
    output.markerSettings = app_jobMarkerSettings;
    output.addJobButton = app_addJobButton;
    output.jobDialog = [](int32_t dialogId, Document* doc) {
        if (dialogId == PUNCH_DIALOG) return punch_jobDialog(punch_record());
        return dialogId == LASER_DIALOG ? laser_jobDialog(doc) : 0;
    };
    output.swapCharHook = [](long hook) {
        const long before = xvt_vobj_get_attr(NULL_WIN, ATTR_CHAR_HOOK);
        xvt_vobj_set_attr(NULL_WIN, ATTR_CHAR_HOOK, hook);
        return before;
    };
    output.openHiddenDocument = [](const FileSpec* file) {
        return file ? doc_create(file, DOC_CREATE_HIDDEN) : nullptr;
    };
    output.destroyDocument = doc_destroy;
    output.openPlotWindow = [](Document* doc) { plotpara_start(doc); };
    output.activateFocusDocument = [] { doc_activateWindow(xvt_scr_get_focus_vobj()); };
    output.setDialogTitle = [](int32_t titleId) { ui_dialogTitleId() = titleId; };
    output.currentUnit = [] { return doc_module().settings.unit; };
    output.fontFound = [](const char* name, const char* dirName) {
        char copy[256];
        text_copy(copy, sizeof copy, name ? name : "");
        FontHandle* font = font_open(FONT_LIST_FONTS, copy, dirName, 0);
        font_close(font);
        return font ? 1 : 0;
    };
    output.bitmapInfo = [](const void* bitmap, PrintBitmapInfo* out) {
        BitmapInfo info;
        const int result = bmp_getInfo(static_cast<const BitmapHandle*>(bitmap), &info);
        if (result == 0)
            *out = PrintBitmapInfo{info.width, info.height, info.bits, info.flags, info.colours};
        return result;
    };
    output.bitmapRow = [](const void* bitmap, int32_t row, uint8_t* buffer, int32_t size) {
        return bmp_getRow(static_cast<const BitmapHandle*>(bitmap), row, buffer,
                          size_t(std::max(size, 0)));
    };
    output.bitmapPalette = [](const void* bitmap, uint8_t* rgb, int32_t entries) {
        return bmp_getPalette(static_cast<const BitmapHandle*>(bitmap), rgb, entries);
    };
    output.showProgress = plot_showProgress;
    output_installServices(&output);
    app_registerCommands();
}

void app_registerCommands() {
    // Each library carries out its own commands; the shell's come last.
    doc_registerCommands();
    plot_registerCommands();
    shape_registerCommands();
    font_registerCommands();
    node_registerCharCommands();
    col_registerCommands();
    menu_registerCommands();
}
