#include "shell/startup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
#include "core/ui/progress.h"
#include "core/ui/ui_identity.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "document/doc_host_services.h"
#include "document/doc_provider.h"
#include "document/ui/doc_provider.h"
#include "document/ui/doc_recent.h"
#include "document/ui/doc_window.h"
#include "document/ui/documents.h"
#include "exchange/bitmap.h"
#include "exchange/colour.h"
#include "exchange/doc_provider.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/import_objects.h"
#include "exchange/ui/bitmap_picture.h"
#include "exchange/ui/colour_choice.h"
#include "exchange/ui/contour_picture.h"
#include "exchange/ui/doc_provider.h"
#include "exchange/ui/export_command.h"
#include "exchange/ui/file_dialog.h"
#include "exchange/ui/import_command.h"
#include "fonts/doc_provider.h"
#include "fonts/font_manager.h"
#include "fonts/font_services.h"
#include "fonts/ui/doc_provider.h"
#include "fonts/ui/text_dialogs.h"
#include "nodeedit/doc_provider.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/ui/doc_provider.h"
#include "output/device_settings.h"
#include "output/doc_provider.h"
#include "output/output_services.h"
#include "output/print.h"
#include "output/print_sink.h"
#include "output/spline_output.h"
#include "output/ui/doc_provider.h"
#include "output/ui/output_reports.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"
#include "output/ui/print_dialogs.h"
#include "platform/text.h"
#include "resources/res_set.h"
#include "shapes/distortion.h"
#include "shapes/doc_provider.h"
#include "shapes/ui/doc_provider.h"
#include "shell/doc_provider.h"
#include "shell/plug_host.h"
#include "shell/ui/delete_files.h"
#include "shell/ui/doc_provider.h"
#include "shell/ui/fatal_error.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/job_button.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/menus.h"
#include "shell/ui/owner_combo.h"
#include "shell/ui/port_dialogs.h"
#include "shell/ui/tools.h"
#include "shell/ui/value_dialogs.h"

// Entries left empty have no provider yet: the node editor's tool history and undo steps, the
// import of files, bitmap objects and their printing; the start-up test names each entry's owner.
namespace {

// The save dialog of an output file (a spool file, a tool table): the file's type gives the
// filter and the extension when the caller names no filter.
int saveOutputDialog(FileSpec* file, int titleId, int filterId, const char* extension) {
    // Has to come before the dialog call, which receives the same record. With a null extension
    // the type the caller already put in the record stays as it is.
    if (extension) text_copy(file->type, sizeof file->type, extension);
    int32_t filterIndex = 0;
    uint32_t flags = FDLG_SAVE_TEXTS;
    // A filterId of 0 stands for no filter text. The filter index and the flags are locals, so
    // whatever the dialog writes into them is dropped, and the caller learns only the result and
    // what has changed in the file record.
    return fdlg_saveDialog(file, titleId, filterId ? FdlgText(filterId) : FDLG_NO_TEXT,
                           &filterIndex, FDLG_NO_TEXT, FDLG_NO_TEXT, nullptr, &flags);
}

// The empty braces clear the record first, so an entry that gets no assignment below is null and
// not a stray address. Version and size come from the headers this file is compiled with; the
// other four tables are built in the same way.
void installCoreServices() {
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
    // The names cross over here: the set entry goes to the load function and the get entry to the
    // save function. Swapping the two to make the names match would reverse the direction of the
    // data.
    core.setRecentFiles = doc_loadRecentSetting;
    core.getRecentFiles = doc_saveRecentSetting;
    core.setRecentTables = col_setRecentTables;
    core.getRecentTables = col_getRecentTables;
    core_installServices(&core);
}

void installUiServices() {
    CoreUiServices ui{};
    ui.version = UI_SERVICES_VERSION;
    ui.size = sizeof ui;
    // Bitmap resources as pictures, copied into the item.
    ui.bitmapLoad = [](int bitmapId, int) -> void* { return bmp_loadPicture(bitmapId, nullptr); };
    // The picture handle is a WINDOW carried in a void pointer, and its size is that of its client
    // rectangle: left 0 and right 24 give a width of 24. The rectangle starts out cleared, and
    // either result pointer may be null when the caller wants only one measure.
    ui.bitmapSize = [](void* bitmap, int* width, int* height) {
        RCT r{};
        xvt_vobj_get_client_rect(static_cast<WINDOW>(bitmap), &r);
        if (width) *width = r.right - r.left;
        if (height) *height = r.bottom - r.top;
    };
    // The unnamed integer is accepted for the table's signature but has no effect. The state is
    // narrowed to 16 bits, and colour and mode are fixed to black and plain copy.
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
        // The anchor is set only after bar_new returns, so code that runs inside bar_new can't see
        // it yet. Only the pointer is stored: the rectangle must stay alive for as long as the bar
        // may read it. When no bar is made, null goes back to the caller.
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
    // The result points into the bar itself, so it follows later changes of the rectangle and must
    // not be used once the bar is freed. No bar gives null.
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
    // An id of 0 means that nothing was inserted, so there is nothing to enable. An item whose id
    // is a known command is enabled at once; another keeps the state it was inserted with. The id
    // is returned in each case.
    ui.menuAppendItem = [](WINDOW win, int32_t popupTag, const char* text) {
        const int32_t id = menu_insertItem(win, popupTag, text, 0);
        if (id && menu_isKnownCommand(id)) xvt_menu_set_item_enabled(win, id, true);
        return id;
    };
    ui.askNumber = app_askNumberDialog;
    // The count is written without a test, so its pointer must not be null, while the combo may
    // be: it then gives a count of 0 and no items. The array returned is the combo's own, not a
    // copy.
    ui.comboItems = [](OwnerCombo* combo, int32_t* count) -> const ComboItem* {
        *count = combo ? combo->itemCount : 0;
        return combo ? combo->items : nullptr;
    };
    ui.comboSetTextItems = ctl_setComboTextItems;
    ui.menuCopyItem = menu_copyItem;
    // A list is an owner combo with the list style added to the caller's style bits, which is why
    // the combo entries for items, selection and freeing serve it too.
    ui.listAttach = [](WINDOW dlg, int32_t id, uint32_t style) {
        return ctl_newOwnerCombo(dlg, id, 0, 0, 0, style | CTL_STYLE_LIST);
    };
    ui.comboSelection = ctl_getComboSelection;
    ui.comboFree = [](OwnerCombo* combo) { ctl_freeOwnerCombo(combo); };
    ui.afterModalRedraw = docwin_redrawSelectionHead;
    ui.windowUnit = docwin_windowUnit;
    ui_installServices(&ui);
}

void installFontServices() {
    FontServices fonts{};
    fonts.version = FONT_SERVICES_VERSION;
    fonts.size = sizeof fonts;
    fonts.beginWait = sys_beginWait;
    fonts.endWait = docwin_endWait;
    // The wait box is a WINDOW that travels as a void pointer, so the font library needs no window
    // type. closeWaitBox casts it back and must be given only what openWaitBox returned.
    fonts.openWaitBox = [](int textId) -> void* { return ui_openWaitBox(textId); };
    fonts.closeWaitBox = [](void* box) { ui_closeWaitBox(static_cast<WINDOW>(box)); };
    fonts.segmentAngle = imp_segmentAngle;
    fonts.nodeGetExtent = node_getExtent;
    fonts.askYesNo = docwin_askYesNoText;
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
}

// An image on the page of the running print job (a drawing printer) in device pixels {left, top,
// right, bottom}; a reversed side mirrors it, and only its part on the page is converted.
int drawBitmapOnPrinter(const void* bitmap, const int16_t rect[4]) {
    void* context = nullptr;
    int32_t device = 0;
    // The tests run from left to right, so the print state is asked for only when there is a
    // bitmap and a rectangle. Without a running job, or with a job that has no context, the result
    // is BMP_E_NULL.
    if (!bitmap || !rect || !prn_printState(&context, nullptr, &device) || !context)
        return BMP_E_NULL;
    // The context carries no type, so this cast relies on the running job having been started with
    // a PrintSink.
    auto* sink = static_cast<PrintSink*>(context);
    const PrintPage& page = sink->page();
    const int32_t corners[4] = {rect[0], rect[1], rect[2], rect[3]};
    int32_t dest[4];
    // The page size is turned from millimetres into pixels and cut to whole numbers: 210 mm at 600
    // dpi is 210 / 25.4 * 600 = 4960.6, passed as 4960. Each axis uses its own resolution. The
    // call also fills dest, which later tells the sink where the part goes.
    void* part = bmp_surfacePart(static_cast<const BitmapHandle*>(bitmap), corners,
                                 int32_t(page.widthMm / 25.4 * page.dpiX),
                                 int32_t(page.heightMm / 25.4 * page.dpiY), dest);
    // No part counts as nothing to draw and returns 0, the same value as a drawn image, so a
    // caller can't tell the two apart.
    if (!part) return 0;
    // A handle on the stack that only borrows the part, so that bmp_getInfo can read its width and
    // height. It must not be used after the part is freed below.
    BitmapHandle view{0, {}, part, nullptr};
    BitmapInfo info;
    const std::vector<uint32_t> rgb = bmp_rgbRows(part);
    // The sink is called only once the size is known and there are pixels, and only a result of 1
    // counts as drawn. A failure at any of the three steps ends in BMP_E_NO_DIB.
    const bool drawn = bmp_getInfo(&view, &info) == 0 && !rgb.empty() &&
                       sink->drawImage(rgb.data(), info.width, info.height, dest) == 1;
    // The part belongs to this function once bmp_surfacePart returns it. Success and failure both
    // pass through here, so a return added between the null test and this line would leak it.
    std::free(part);
    return drawn ? 0 : BMP_E_NO_DIB;
}

void installOutputServices() {
    OutputServices output{};
    output.version = OUTPUT_SERVICES_VERSION;
    output.size = sizeof output;
    output.processEvents = xvt_app_process_pending_events;
    output.askStop = [] { return ui_askStop(); };
    output.askSegment = dev_askSegment;
    output.bindWriters = cmdl_bindWriters;
    // The resource text is passed as an argument to "%s" and not as the format, so a percent sign
    // in it is shown as it stands.
    output.askYesNo = [](int textId, int defaultYes) {
        char text[512];
        return ui_askYesNo(defaultYes, "%s", res_getString(textId, text, sizeof text));
    };
    output.saveFileDialog = saveOutputDialog;
    // The prompt returns a pointer, null when the user cancels, which becomes 1 or 0 here. The
    // answer goes into the caller's buffer of the given size.
    output.askText = [](int textId, char* text, int size) {
        char message[256];
        return xvt_dm_post_string_prompt(res_getString(textId, message, sizeof message), text, size)
                   ? 1
                   : 0;
    };
    output.askMillingDepths = gcode_millingDialog;
    output.askMillingParameters = hpgl_millingDialog;
    output.askLetterMilling = ltr_parameterDialog;
    // Each text has its own buffer because all three are in use at the same call. The null leaves
    // out the third button. Result 0 stays 0 for the first button, and any other result becomes 1,
    // so it counts as the second.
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
    // The punch dialog works on its own record and ignores the document; the laser dialog receives
    // it. An id that is neither opens nothing and returns 0.
    output.jobDialog = [](int32_t dialogId, Document* doc) {
        if (dialogId == PUNCH_DIALOG) return punch_jobDialog(punch_record());
        return dialogId == LASER_DIALOG ? laser_jobDialog(doc) : 0;
    };
    // The old hook is read before the new one is set and is returned, so a caller can restore it
    // by calling this entry again with that value. NULL_WIN makes the attribute one of the whole
    // application, not of a single window.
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
    // Tests for a font by opening it and closing it again at once. A null name is looked up as an
    // empty one. font_close is reached with null when nothing was found, so it has to go on
    // accepting null; afterwards the pointer is only compared, never followed.
    output.fontFound = [](const char* name, const char* dirName) {
        char copy[256];
        text_copy(copy, sizeof copy, name ? name : "");
        FontHandle* font = font_open(FONT_LIST_FONTS, copy, dirName, 0);
        font_close(font);
        return font ? 1 : 0;
    };
    // The result is filled only on success; otherwise the caller's record is left untouched and
    // the error code is passed on. The values are matched by position, so a change in the field
    // order of PrintBitmapInfo must be repeated here.
    output.bitmapInfo = [](const void* bitmap, PrintBitmapInfo* out) {
        BitmapInfo info;
        const int result = bmp_getInfo(static_cast<const BitmapHandle*>(bitmap), &info);
        if (result == 0)
            *out = PrintBitmapInfo{info.width, info.height, info.bits, info.flags, info.colours};
        return result;
    };
    // A negative size is raised to 0 before the conversion, since -1 as a size_t would become the
    // largest possible value and pass for a huge buffer.
    output.bitmapRow = [](const void* bitmap, int32_t row, uint8_t* buffer, int32_t size) {
        return bmp_getRow(static_cast<const BitmapHandle*>(bitmap), row, buffer,
                          size_t(std::max(size, 0)));
    };
    output.bitmapPalette = [](const void* bitmap, uint8_t* rgb, int32_t entries) {
        return bmp_getPalette(static_cast<const BitmapHandle*>(bitmap), rgb, entries);
    };
    output.bitmapDraw = drawBitmapOnPrinter;
    output.showProgress = plot_showProgress;
    output_installServices(&output);
}

// The symbol's file in its library: the name the writer gives it (".LGO" after a name without
// one).
std::string symbolFileName(const char* name) {
    // "STAR" becomes "STAR.LGO", while "STAR.X" stays as it is: a dot anywhere in the name counts
    // as an extension. The name must not be null, because a std::string can't be built from null.
    std::string file = name;
    if (file.find('.') == std::string::npos) file += ".LGO";
    return file;
}

void installImportServices() {
    ImportServices import{};
    import.version = IMP_SERVICES_VERSION;
    import.size = sizeof import;
    import.askSymbolName = [](char* name, char* library, const char* prompt) {
        return app_askNameDialog(NAME_MODE_SYMBOL, name, library, -1, prompt);
};
import.resolveSymbolPath = [](const char* name, const char* library, char* out, size_t size) {
    std::string path;
// A result of 0 from font_resolvePath means success here. The path must be shorter than the buffer
// to leave room for the closing zero: a size of 260 takes at most 259 characters. On failure the
// caller's buffer is not written.
if (font_resolvePath(FONT_LIST_LOGOS, symbolFileName(name).c_str(), library, &path) != 0 ||
    path.size() >= size)
    return 0;
// The extra byte copies the closing zero along with the text; the length test above guarantees
// that it fits.
std::memcpy(out, path.c_str(), path.size() + 1);
return 1;
};  // namespace
import.registerSymbolFile = [](const char* name, const char* library) {
    // Goes through the same name rule as resolveSymbolPath, so a symbol registered without an
    // extension is found again under the same file name.
    return font_registerFile(FONT_LIST_LOGOS, symbolFileName(name).c_str(), library, 3);
}
;
import.writeSymbolPreview = [](const char* path, int width, int height) {
    return bmp_writeLogoPreview(path, width, height, 0);
}
;
import.progress = ui_updateProgress;
imp_installServices(&import);
}

}  // namespace

// The service tables go in before the document services and commands, so these can rely on them
// when they register. In the list below, a library's user interface call must stay after its plain
// one.
void app_installServices() {
    installCoreServices();
    installUiServices();
    installFontServices();
    installImportServices();
    installOutputServices();
    // The document model's services, each record from the library that provides it; a kind's
    // dialogs are added to what its library registered.
    doc_registerOwnKinds();
    docwin_installDocServices();
    font_installDocServices();
    font_installDocUiServices();
    shape_installDocServices();
    shape_installDocUiServices();
    plot_installDocServices();
    plot_installDocUiServices();
    col_installDocServices();
    bmp_installDocUiServices();
    col_installDocUiServices();
    node_installDocServices();
    node_installDocUiServices();
    plug_installDocServices();
    view_installDocServices();
    app_registerCommands();
}

// Runs as the last step of app_installServices, when the service tables and document services are
// in place.
void app_registerCommands() {
    // Each library carries out its own commands; the shell's come last.
    doc_registerCommands();
    plot_registerCommands();
    shape_registerCommands();
    font_registerCommands();
    node_registerCharCommands();
    col_registerCommands();
    exp_registerCommands();
    imp_registerCommands();
    menu_registerCommands();
}
