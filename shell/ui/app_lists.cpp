// The start-up and shutdown lists: every module of the program comes up and goes down in one
// fixed order. Entries without a function belong to modules that are not built yet; their owners
// fill them in place.

#include <cstdlib>
#include <new>

#include "core/app_identity.h"
#include "core/array.h"
#include "core/contour.h"
#include "core/debug_trace.h"
#include "core/list.h"
#include "core/message_bus.h"
#include "core/mru.h"
#include "core/node_store.h"
#include "core/path.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/info_export.h"
#include "document/ui/doc_recent.h"
#include "document/ui/doc_registry.h"
#include "document/ui/documents.h"
#include "document/ui/layout_dialog.h"
#include "exchange/colour.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/preview_cache.h"
#include "fonts/char_io.h"
#include "fonts/font_manager.h"
#include "fonts/text_object.h"
#include "nodeedit/tablet.h"
#include "nodeedit/ui/node_mode.h"
#include "output/device.h"
#include "output/device_settings.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/print.h"
#include "output/quick_plot.h"
#include "output/ui/output_reports.h"
#include "platform/text.h"
#include "shapes/corner_round.h"
#include "shapes/outer_contour.h"
#include "shapes/tool_comp.h"
#include "shapes/ui/plot_options.h"
#include "shell/ui/app.h"
#include "shell/ui/app_reports.h"
#include "shell/ui/colour_bar.h"
#include "shell/ui/fatal_error.h"
#include "exchange/ui/file_dialog.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/language.h"
#include "shell/ui/menus.h"
#include "shell/ui/screen_draw.h"

namespace {

// The picture of the item bars' icons; the second value is passed on and not used.
constexpr int32_t kBarIconsPicture = 600;
constexpr int32_t kBarSecondValue = 91;

// The capacity counts characters without the ending zero, so out must hold capacity + 1 bytes: 25
// goes with untitled[26]. A text that cannot be loaded becomes an empty string.
void loadText(int id, char* out, int capacity) {
    if (!xvt_res_get_str(id, out, capacity + 1)) out[0] = 0;
}

// Deletes an earlier block first, so the list can run again without leaking it. If the allocation
// fails the step still returns 0 and globals stays null, which is why the steps below that fill it
// test the pointer.
int allocateGlobals() {
    AppState& app = app_state();
    delete app.globals;
    app.globals = new (std::nothrow) AppGlobals{};
    return 0;
}

// Fills the standing texts and the name table that points into them. The AppGlobals step must have
// run; without its block nothing is loaded.
int loadTexts() {
    AppGlobals* g = app_state().globals;
    if (!g) return 0;
    AppTexts& t = g->texts;
    loadText(2107, t.untitled, 25);
    loadText(2104, t.save, 15);
    loadText(2105, t.discard, 15);
    loadText(2106, t.cancel, 15);
    // Each pair is a string id and its capacity, and the row number is the object kind. No
    // capacity may exceed 30, because kindName rows hold 31 bytes.
    const int kinds[7][2] = {{2113, 10}, {2114, 10}, {2115, 10}, {2313, 20},
                             {2162, 10}, {2163, 10}, {2312, 30}};
    for (int k = 0; k < 7; ++k)
        loadText(kinds[k][0], t.kindName[k], kinds[k][1]);
    loadText(2127, t.objects, 32);
    g->unitKindNames[0] = " mm";
    g->unitKindNames[1] = "\"";
    g->unitKindNames[2] = " pt";
    // The null entry stands for no unit, so a reader of the table has to test for it.
    g->unitKindNames[3] = nullptr;
    // Kind k lands at index 4 + k, so kind 2 is found at 6 and kind 6 at 10, the last entry. These
    // are pointers into the same AppGlobals block, not copies: they end with it, and a copied
    // block would still point into the old one.
    for (int k = 0; k < 7; ++k)
        g->unitKindNames[4 + k] = t.kindName[k];
    return 0;
}

int copyDocumentExtension() {
    if (AppGlobals* g = app_state().globals)
        text_copy(g->documentExtension, sizeof g->documentExtension, cfg_documentExtension());
    return 0;
}

// Has to run before ui_initHandleSize, which takes the handle size from screen.right: a width of
// 1024 gives a half size of 4, a width of 800 gives 3.
int readScreen() {
    if (AppGlobals* g = app_state().globals) g->screen = sys_screenSize();
    return 0;
}

// The settings that modules keep in their records are bound before they are read.
int loadSettings() {
    // A module with settings of its own adds its bind call to this group, ahead of
    // cfg_loadSettings. The bindings are dropped together in closeSettings.
    doc_bindSettings();
    dev_bindSettings();
    dc_bindSettings();
    digi_bindSettings();
    node_bindSettings();
    imp_bindSettings();
    exp_bindSettings();
    text_bindSettings();
    cfg_loadSettings(-1);
    // What the device's definition said of its record.
    output_tellReport();
    return 0;
}

// The device list, and why it could not be read before the program gives up.
int loadDeviceList() {
    // The result is passed on unchanged, so any non-zero value makes runList report
    // APP_FATAL_DEVICE_LIST after the message shown here. A message id of 0 means there is nothing
    // to show.
    const int result = dev_loadPlotterList();
    if (int id = dev_resultMessage(result)) ui_messageId(id);
    return result;
}

// The unbinding comes after the close and happens whatever the close returned; the step's result
// is that of the close.
int closeSettings() {
    int rc = cfg_closeSettings();
    cfg_unbindAll();
    return rc;
}

struct FontSpec {
    const char* family;
    long points;
};
// The position is the APP_FONT_ value: APP_FONT_FIXED_9 is 2 and finds {"fixed", 9}. A change of
// order here needs the same change in that enum.
constexpr FontSpec kFonts[4] = {{"courier", 12}, {"courier", 8}, {"fixed", 9}, {"courier", 7}};

// A font that cannot be created leaves null in its slot and the step still succeeds, so users of
// app.fonts must expect null.
int createStatusFonts() {
    AppState& app = app_state();
    for (int i = 0; i < 4; ++i) {
        XVT_FNTID f = xvt_font_create();
        if (f) {
            xvt_font_set_family(f, kFonts[i].family);
            xvt_font_set_size(f, kFonts[i].points);
        }
        app.fonts[i] = f;
    }
    return 0;
}

int destroyStatusFonts() {
    AppState& app = app_state();
    // Fonts are named one by one here, so a font added to kFonts must be added to this list as
    // well or it is not destroyed.
    for (int i : {APP_FONT_COURIER_8, APP_FONT_COURIER_12, APP_FONT_FIXED_9, APP_FONT_COURIER_7}) {
        if (app.fonts[i]) xvt_font_destroy(app.fonts[i]);
        // Nulling the slot keeps a second run from destroying the same font again.
        app.fonts[i] = nullptr;
    }
    return 0;
}

// Stands in both lists as "fontInfo", directly before font_initModule at start and directly before
// font_cleanupModule at shutdown.
int freeFontInfo() {
    return char_freeSharedTable();
}

// The named documents open; without any the about box shows, unless the trace is on.
int openCommandLine() {
    AppState& app = app_state();
    // The choice depends on whether names were given, not on whether they opened: a command line
    // whose files all fail shows no about box.
    if (!app.commandLineFiles.empty()) {
        for (const std::string& path : app.commandLineFiles) {
            FILE_SPEC spec{};
            // A path that cannot be split is passed over and the result of doc_create is not
            // looked at, so one bad name does not keep the others from opening.
            if (ui_splitPath(path.c_str(), &spec) == 0) doc_create(&spec, DOC_CREATE_OPEN);
        }
        // Emptied so that another run of the start-up list does not open the same documents again.
        app.commandLineFiles.clear();
    } else if (!dbg_switches().traceOn) {
        app_showAboutBox();
    }
    return 0;
}

// A step of the program above the user interface; passed over while it is not connected.
int runProgramStep(int32_t (*step)()) {
    // An unconnected step counts as 0. The callers read the pointer from app_state().program when
    // the step runs, not when the list is built, so it may be connected in between.
    return step ? int(step()) : 0;
}

// The order of the entries is the order of running, and later steps use what earlier ones set up:
// the globals before texts and screen size, the opened settings before the loaded ones. The
// lambdas capture nothing, as AppStep holds a plain function pointer; they adapt functions that
// return void, return another type or take arguments. Four entries have a check, and for these a
// bad result is reported as fatal.
std::vector<AppStep> startList() {
    return {
        {"AppGlobals", allocateGlobals, APP_CHECK_NONE, 0},
        {"sys_initTempDirectory", sys_initTempDirectory, APP_CHECK_NONE, 0},
        {"sys_cleanTempFiles", sys_cleanTempFiles, APP_CHECK_NONE, 0},
        {"sys_beginWait",
         [] {
             // The wait state spans all the loading steps, down to the sys_endWait entry near the
             // end of the list.
             sys_beginWait();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"dbg_begin", dbg_begin, APP_CHECK_NONE, 0},
        {"port_initModule", port_initModule, APP_CHECK_NONE, 0},
        {"sys_initProgramDir", sys_initProgramDir, APP_CHECK_NONE, 0},
        {"app_installNativeHook", app_installNativeHook, APP_CHECK_NONE, 0},
        {"arr_initModule", arr_initModule, APP_CHECK_NONE, 0},
        {"list_initModule", list_initModule, APP_CHECK_NONE, 0},
        {"contour_initModule", contour_initModule, APP_CHECK_NONE, 0},
        {"message_initModule", message_initModule, APP_CHECK_NONE, 0},
        {"path_initModule", path_initModule, APP_CHECK_NONE, 0},
        {"obj_initInfoExport", obj_initInfoExport, APP_CHECK_NONE, 0},
        {"cfg_openSettings", cfg_openSettings, APP_CHECK_NONE, 0},
        {"preview_init", preview_init, APP_CHECK_NONE, 0},
        {"round_initModule", round_initModule, APP_CHECK_NONE, 0},
        {"csbar_initModule", csbar_initModule, APP_CHECK_NONE, 0},
        {"comp_initModule",
         [] {
             // Two modules share this entry, and the step's result is that of plotopt_initModule.
             // The shutdown entry takes them down in reverse.
             comp_initModule();
             return plotopt_initModule();
         },
         APP_CHECK_NONE, 0},
        {"doc_initWindowList", [] { return doc_initWindowList(1280); }, APP_CHECK_NONE, 0},
        {"lang_initMenu", [] { return int(lang_initMenu()); }, APP_CHECK_NONE, 0},
        {"plugModule_init", [] { return runProgramStep(app_state().program.pluginsInit); },
         APP_CHECK_NONE, 0},
        {"lang_chooseHelpFile",
         [] {
             lang_chooseHelpFile();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"menu_buildAll", menu_buildAll, APP_CHECK_NONZERO_FAILS, APP_FATAL_MENUS},
        {"menu_setFrameMenus",
         [] {
             // Stands after menu_buildAll, so the menus have been built when the frame gets them.
             menu_setFrameMenus();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"AppTexts", loadTexts, APP_CHECK_NONE, 0},
        {"cfg_documentExtension", copyDocumentExtension, APP_CHECK_NONE, 0},
        {"sys_screenSize", readScreen, APP_CHECK_NONE, 0},
        {"plot_initModule", [] { return int(plot_initModule()); }, APP_CHECK_ZERO_FAILS,
         APP_FATAL_PLOT_STATE},
        {"dev_loadPlotterList", loadDeviceList, APP_CHECK_NONZERO_FAILS, APP_FATAL_DEVICE_LIST},
        {"mru_initModule", mru_initModule, APP_CHECK_NONE, 0},
        {"doc_initRecentFiles", [] { return doc_initRecentFiles(278, doc_openFileHook); },
         APP_CHECK_NONE, 0},
        {"col_initModule", col_initModule, APP_CHECK_NONE, 0},
        {"cfg_loadSettings", loadSettings, APP_CHECK_NONE, 0},
        {"sys_initDataDirectories",
         [] {
             sys_initDataDirectories();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"sys_initDoubleClickTime",
         [] {
             sys_initDoubleClickTime();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"sys_initSystemColours",
         [] {
             sys_initSystemColours();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"view_initScreenDrawing", view_initScreenDrawing, APP_CHECK_NONE, 0},
        {"app_loadToolIcons",
         [] {
             app_loadToolIcons();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"xvt_font_create", createStatusFonts, APP_CHECK_NONE, 0},
        {"ui_initHandleSize",
         [] {
             ui_initHandleSize();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"plot_quickPlotInit",
         [] {
             // The result is kept across output_tellReport, so the step returns what the
             // initialisation said.
             const int result = plot_quickPlotInit();
             output_tellReport();
             return result;
         },
         APP_CHECK_NONE, 0},
        {"digi_initModule", nullptr, APP_CHECK_NONE, 0},
        {"fontInfo", freeFontInfo, APP_CHECK_NONE, 0},
        {"font_initModule", font_initModule, APP_CHECK_NONE, 0},
        {"contour_initOuterSettings", contour_initOuterSettings, APP_CHECK_NONE, 0},
        {"prn_initModule", prn_initModule, APP_CHECK_NONE, 0},
        {"bar_initModule", [] { return bar_initModule(kBarIconsPicture, kBarSecondValue); },
         APP_CHECK_NONZERO_FAILS, APP_FATAL_ITEM_BARS},
        {"doc_initTemplates", doc_initTemplates, APP_CHECK_NONE, 0},
        {"sys_endWait",
         [] {
             // Ends the wait before the command line is handled, so documents and the about box
             // open outside it.
             sys_endWait();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"command line", openCommandLine, APP_CHECK_NONE, 0},
        {"MSG_APP_READY", [] { return int(message_send(MSG_APP_READY, 0, 0)); }, APP_CHECK_NONE, 0},
    };
}

// Not an exact mirror of the start-up list: arr comes before list in both, for example. What
// matters is that a step runs while the things it needs are still up. MSG_APP_CLEANUP goes out
// first, long before message_cleanupModule, and the settings are saved well before
// cfg_closeSettings. No entry has a check, so a failing step does not show as a fatal error.
std::vector<AppStep> shutdownList() {
    return {
        {"MSG_APP_CLEANUP", [] { return int(message_send(MSG_APP_CLEANUP, 0, 0)); }, APP_CHECK_NONE,
         0},
        {"app_savePlacement",
         [] {
             // Writes the frame's position through ini_putInt, so it has to stay ahead of the step
             // that closes the settings.
             app_savePlacement();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"cfg_saveSettings", cfg_saveSettings, APP_CHECK_NONE, 0},
        {"app_freeToolIcons",
         [] {
             app_freeToolIcons();
             return 0;
         },
         APP_CHECK_NONE, 0},
        {"fontInfo", freeFontInfo, APP_CHECK_NONE, 0},
        {"font_cleanupModule", font_cleanupModule, APP_CHECK_NONE, 0},
        {"plot_quickPlotCleanup", plot_quickPlotCleanup, APP_CHECK_NONE, 0},
        {"view_cleanupScreenDrawing", view_cleanupScreenDrawing, APP_CHECK_NONE, 0},
        {"doc_cleanupRecentFiles", doc_cleanupRecentFiles, APP_CHECK_NONE, 0},
        {"col_exitModule", col_exitModule, APP_CHECK_NONE, 0},
        {"mru_cleanupModule", mru_cleanupModule, APP_CHECK_NONE, 0},
        {"digi_exitModule", nullptr, APP_CHECK_NONE, 0},
        {"dev_freePlotterList", dev_freePlotterList, APP_CHECK_NONE, 0},
        {"plot_cleanupModule", plot_cleanupModule, APP_CHECK_NONE, 0},
        {"bar_cleanupModule", bar_cleanupModule, APP_CHECK_NONE, 0},
        {"plugModule_cleanup", [] { return runProgramStep(app_state().program.pluginsCleanup); },
         APP_CHECK_NONE, 0},
        {"menu_freeAll", menu_freeAll, APP_CHECK_NONE, 0},
        {"lang_cleanupMenu", [] { return int(lang_cleanupMenu()); }, APP_CHECK_NONE, 0},
        {"doc_cleanupWindowList", doc_cleanupWindowList, APP_CHECK_NONE, 0},
        {"preview_exit", preview_exit, APP_CHECK_NONE, 0},
        {"contour_saveOuterSettings", contour_saveOuterSettings, APP_CHECK_NONE, 0},
        {"round_cleanupModule", round_cleanupModule, APP_CHECK_NONE, 0},
        {"csbar_cleanupModule", csbar_cleanupModule, APP_CHECK_NONE, 0},
        {"comp_cleanupModule",
         [] {
             // plotopt came up after comp, so it goes down first.
             plotopt_cleanupModule();
             return comp_cleanupModule();
         },
         APP_CHECK_NONE, 0},
        {"cfg_closeSettings", closeSettings, APP_CHECK_NONE, 0},
        {"obj_cleanupInfoExport", obj_cleanupInfoExport, APP_CHECK_NONE, 0},
        {"doc_cleanupTemplates", doc_cleanupTemplates, APP_CHECK_NONE, 0},
        {"message_cleanupModule", message_cleanupModule, APP_CHECK_NONE, 0},
        {"path_cleanupModule", path_cleanupModule, APP_CHECK_NONE, 0},
        {"arr_cleanupModule", arr_cleanupModule, APP_CHECK_NONE, 0},
        {"list_cleanupModule", list_cleanupModule, APP_CHECK_NONE, 0},
        {"contour_cleanupModule", contour_cleanupModule, APP_CHECK_NONE, 0},
        {"xvt_font_destroy", destroyStatusFonts, APP_CHECK_NONE, 0},
        {"dbg_end", dbg_end, APP_CHECK_NONE, 0},
        {"cfg_freeIdentity", cfg_freeIdentity, APP_CHECK_NONE, 0},
        {"port_cleanupModule", port_cleanupModule, APP_CHECK_NONE, 0},
        {"AppGlobals",
         [] {
             AppState& app = app_state();
             // Last entry, so every earlier step can still read the globals. The pointer is nulled
             // because allocateGlobals and app_resetModule also delete it and would otherwise free
             // the block twice.
             delete app.globals;
             app.globals = nullptr;
             return 0;
         },
         APP_CHECK_NONE, 0},
    };
}

// Runs the steps in order and judges each by its own check. The loop holds references into the
// vector, so no step may replace or change the list being run, as app_resetModule would.
void runList(const std::vector<AppStep>& list) {
    AppState& app = app_state();
    for (const AppStep& step : list) {
        // Called before the test for a missing function, so a trace also names the entries that
        // have none, such as digi_initModule.
        if (app.trace) app.trace(step.name);
        if (!step.run) {
            dbg_trace("%s: module not built", step.name);
            continue;
        }
        const int rc = step.run();
        // What the step kept is told before the next runs, also when a command runs the list.
        app_tellReports();
        // The same value can mean opposite things: 0 from menu_buildAll is success, while 0 from
        // plot_initModule is fatal error 1021. With APP_CHECK_NONE the result is ignored.
        const bool failed = (step.check == APP_CHECK_NONZERO_FAILS && rc != 0) ||
                            (step.check == APP_CHECK_ZERO_FAILS && rc == 0);
        // Reported once; the list goes on.
        if (failed) app_reportFatalError(step.fatalCode, 0);
    }
}

}  // namespace

void app_resetModule() {
    // Must come before the state is overwritten: the socket to unwatch is known from instanceFd,
    // which the fresh AppState sets back to -1.
    app_stopInstanceServer();
    AppState& app = app_state();
    // AppState holds a raw pointer, so the assignment below would lose the block without freeing
    // it.
    delete app.globals;
    const AppProgramSteps program = app.program;
    // This also clears the trace hook and any changed lists, so a test sets its own after the
    // reset, not before.
    app = AppState{};
    app.program = program;
    app.startList = startList();
    app.shutdownList = shutdownList();
    fdlg_resetModule();
}

int app_initAll() {
    AppState& app = app_state();
    // Called ahead of the list, so the services are in place before the first step runs.
    if (app.program.installServices) app.program.installServices();
    // A list that is already filled is kept, which lets a caller put a changed one in place before
    // start.
    if (app.startList.empty()) app.startList = startList();
    runList(app.startList);
    // Set after the whole list, even when a step failed. The "command line" and MSG_APP_READY
    // steps therefore still run with initialised at 0.
    app.initialised = 1;
    dbg_trace("start-up done");
    return 1;
}

// Run from the task window's E_DESTROY. As at start, a list already in place is used as it is.
int app_cleanupAll() {
    AppState& app = app_state();
    if (app.shutdownList.empty()) app.shutdownList = shutdownList();
    runList(app.shutdownList);
    return 0;
}
