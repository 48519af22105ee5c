/*
 * Drives the program's task window through its start-up and shutdown lists and checks what they
 * did. A fixture sends the window its create and destroy events. While the lists run, a trace hook
 * collects step names in gTrace and a bus listener collects messages in gBus. Dialogs open inside
 * the call that causes them, so their answers are queued as scripts before that call. Two further
 * tests work without the fixture: one runs the built program as child processes, the other
 * measures the about box.
 */
#include "shell/ui/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "clip_scene.h"
#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/program_settings.h"
#include "core/settings_access.h"
#include "core/ui/ui_fields.h"
#include "document/doc_file.h"
#include "document/document.h"
#include "document/ui/documents.h"
#include "document/ui/layout_dialog.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "resources/res_set.h"
#include "scratch_temp.h"

namespace {

// Filled through app_state().trace while a list runs. SetUp empties it, and stop() empties it
// again, so after a shutdown it holds the shutdown steps alone.
std::vector<std::string> gTrace;

void traceStep(const char* step) {
    gTrace.push_back(step);
}

// The bus as the program's listeners see it: what arrived, and how a quit query is answered.
struct AppBus {
    std::vector<std::string> seen;
    // Handed back unchanged for MSG_APP_QUERY_QUIT: with 0 the listener raises no objection, with
    // -1 app_mayQuit returns 0 and the program goes on.
    int32_t quitAnswer = 0;
};
AppBus gBus;

// Notes the three messages it knows in the order they come and answers 0 to the rest. The instance
// that start() registers joins after the ready message has gone out, so a plain start and stop
// leaves just "cleanup" in gBus.seen.
int32_t appListener(uint32_t code, intptr_t, void*) {
    if (code == MSG_APP_READY) gBus.seen.push_back("ready");
    if (code == MSG_APP_CLEANUP) gBus.seen.push_back("cleanup");
    if (code == MSG_APP_QUERY_QUIT) {
        gBus.seen.push_back("query");
        return gBus.quitAnswer;
    }
    return 0;
}

// Joined from string literals at compile time, so KAL_TEST_DATA_DIR has to be a literal itself.
// The path climbs from the test data to the resources, so the tests read the real device
// definitions.
const std::string kShippedDevices = KAL_TEST_DATA_DIR "/../../../resources/plotter.def";

// The paths of the open documents, oldest first.
std::vector<std::string> openPaths() {
    // The list has its newest document at the head. Putting each path at the front turns it round:
    // with c.kal at the head and a.kal behind it, the result is a.kal, c.kal.
    std::vector<std::string> out;
    for (Document* d = doc_module().documentList; d; d = d->nextDoc)
        out.insert(out.begin(), std::string(d->file.dir.path) + "/" + d->file.name);
    return out;
}

// Gives each test a scratch folder, a toolkit in test mode and a freshly reset program that has
// not started yet. A test first prepares app_state() (files to open, replaced steps), then calls
// start(); anything set later misses the start-up list.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gTrace.clear();
        gBus = AppBus{};
        res_useBuiltinSet();
        xvt_test_init();
        for (const char* sub : {"config", "data", "work"})
            std::filesystem::create_directories(temp_.base + "/" + sub);
        // The 1 replaces a value already in the environment, so the settings read and written by
        // the test stay in the scratch folder instead of the user's own.
        setenv("KALVIO_CONFIG_DIR", (temp_.base + "/config").c_str(), 1);
        setenv("KALVIO_DATA_DIR", (temp_.base + "/data").c_str(), 1);
        work = temp_.base + "/work";
        // The frame's menu bar, as the toolkit makes it from the configuration.
        MENU_ITEM* bar = xvt_res_get_menu(RES_MENU_DOCUMENT);
        xvt_menu_set_tree(TASK_WIN, bar);
        xvt_res_free_menu_tree(bar);
        app_resetModule();
        xvt_test_set_task_handler(app_task_win_cb);
    }
    // Ends a program that is still running before the modules are reset. The two dialog counts
    // have to be read before xvt_test_reset.
    void TearDown() override {
        if (running_) stop();
        doc_resetModule();
        app_resetModule();
        // Catches both kinds of mismatch: a dialog that opened with no script to answer it, and a
        // script whose dialog never came. A test that queues two answers and gets one dialog fails
        // here.
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
    }

    // The task window's creation, as the toolkit sends it: the start-up list runs.
    void start() {
        // Both assignments must come before the event: dev_loadPlotterList reads the definition
        // file and the trace is called while E_CREATE is being handled.
        dev_module().definitionFile = kShippedDevices;
        app_state().trace = traceStep;
        EVENT e{};
        e.type = E_CREATE;
        xvt_win_dispatch_event(TASK_WIN, &e);
        // Possible only now, because message_initModule is itself a step of the start-up list. A
        // test that wants to hear the ready message has to set up the bus and register before
        // start().
        listener_ = message_register(appListener, MSG_CLASS_APP, 50, nullptr);
        running_ = true;
    }
    // start, with the next count message boxes closed with OK and their texts kept in boxTexts.
    void startAnsweringBoxes(int count) {
        // One script answers one modal dialog, so count of them are queued, and before start(),
        // since the boxes open while it runs. Control 5 holds the box's text and button 1 is OK.
        for (int i = 0; i < count; ++i)
            xvt_test_on_next_modal([this](WINDOW dlg) {
                boxTexts.push_back(xvt_test_ctl_text(dlg, 5));
                xvt_test_press(dlg, 1);
            });
        start();
    }
    // The task window's end: the shutdown list runs.
    void stop() {
        if (listener_) message_unregister(listener_);
        listener_ = nullptr;
        // Registered again for the cleanup message, which the shutdown list sends first.
        listener_ = message_register(appListener, MSG_CLASS_APP, 50, nullptr);
        // Drops the start-up steps, so that gTrace.front() is the first thing the shutdown list
        // does.
        gTrace.clear();
        EVENT e{};
        e.type = E_DESTROY;
        xvt_win_dispatch_event(TASK_WIN, &e);
        listener_ = nullptr;
        running_ = false;
    }
    // Writes a new document into the work folder and frees it again. Only the file remains, so it
    // does not count among the open documents until the program opens it.
    std::string saveDocument(const std::string& name) {
        Document* doc = kaltest::newDocument();
        const std::string path = work + "/" + name;
        EXPECT_EQ(docfile_save(doc, path, 0, DOC_FORMAT_BINARY), DOCFILE_OK);
        kaltest::freeDocument(doc);
        return path;
    }

    // Declared before services_, so it is constructed before them and destroyed after them: the
    // folder outlives the services.
    ScratchTemp temp_;
    // The start-up list installs the program's services; they go again with the test.
    kaltest::ProgramServices services_;
    std::string work;
    std::vector<std::string> boxTexts;
    ListNode* listener_ = nullptr;
    // Lets a test call stop() itself; TearDown then does not send a second E_DESTROY.
    bool running_ = false;
};

// Compares the whole trace with a fixed list, so a step that is added, dropped or moved in the
// start-up list has to be changed here as well.
TEST_F(AppTest, StartUpRunsEveryModuleInItsOrderAndAnnouncesReadyLast) {
    // Without a file named and without the trace, the about box greets the user.
    start();
    const std::vector<std::string> expected = {"AppGlobals",
                                               "sys_initTempDirectory",
                                               "sys_cleanTempFiles",
                                               "sys_beginWait",
                                               "dbg_begin",
                                               "port_initModule",
                                               "sys_initProgramDir",
                                               "app_installNativeHook",
                                               "arr_initModule",
                                               "list_initModule",
                                               "contour_initModule",
                                               "message_initModule",
                                               "path_initModule",
                                               "obj_initInfoExport",
                                               "cfg_openSettings",
                                               "preview_init",
                                               "round_initModule",
                                               "csbar_initModule",
                                               "comp_initModule",
                                               "doc_initWindowList",
                                               "lang_initMenu",
                                               "plugModule_init",
                                               "lang_chooseHelpFile",
                                               "menu_buildAll",
                                               "menu_setFrameMenus",
                                               "AppTexts",
                                               "cfg_documentExtension",
                                               "sys_screenSize",
                                               "plot_initModule",
                                               "dev_loadPlotterList",
                                               "mru_initModule",
                                               "doc_initRecentFiles",
                                               "col_initModule",
                                               "cfg_loadSettings",
                                               "sys_initDataDirectories",
                                               "sys_initDoubleClickTime",
                                               "sys_initSystemColours",
                                               "view_initScreenDrawing",
                                               "app_loadToolIcons",
                                               "xvt_font_create",
                                               "ui_initHandleSize",
                                               "plot_quickPlotInit",
                                               "digi_initModule",
                                               "fontInfo",
                                               "font_initModule",
                                               "contour_initOuterSettings",
                                               "prn_initModule",
                                               "bar_initModule",
                                               "doc_initTemplates",
                                               "sys_endWait",
                                               "command line",
                                               "MSG_APP_READY"};
    EXPECT_EQ(gTrace, expected);
    EXPECT_EQ(app_state().initialised, 1);
    // The about box is not modal: aboutShown below is 1 although no modal dialog was counted.
    EXPECT_EQ(xvt_test_modal_count(), 0);
    EXPECT_EQ(app_state().aboutShown, 1);
    const AppGlobals* g = app_state().globals;
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->texts.untitled, "ohne Namen-");
    EXPECT_STREQ(g->unitKindNames[4 + 3], "%ld Punkte");
    EXPECT_STREQ(g->documentExtension, "KAL");
}

TEST_F(AppTest, ReadyArrivesAfterEveryStepAndBeforeCommandsAreTaken) {
    // A listener registered early hears the ready message once the last module is up.
    ASSERT_EQ(message_initModule(), 0);
    // The lambda captures nothing, so it can serve as a plain callback; it reports through gTrace,
    // which places its entry among the step names.
    ListNode* early = message_register(
        [](uint32_t code, intptr_t, void*) -> int32_t {
            if (code == MSG_APP_READY)
                gTrace.push_back(app_state().initialised ? "ready, taking" : "ready, not yet");
            return 0;
        },
        MSG_CLASS_APP, 50, nullptr);
    start();
    message_unregister(early);
    message_cleanupModule();
    ASSERT_GE(gTrace.size(), 2u);
    // A step is traced before it is carried out, so the listener's own entry comes after
    // "MSG_APP_READY". It reads "not yet" because initialised becomes 1 only after the message has
    // been delivered.
    EXPECT_EQ(gTrace[gTrace.size() - 2], "MSG_APP_READY");
    EXPECT_EQ(gTrace.back(), "ready, not yet");
    EXPECT_EQ(app_state().initialised, 1);
}

TEST_F(AppTest, PlotStateAndDeviceListFailuresAreReportedAndStartUpGoesOn) {
    // Replaces two steps by name, through a reference into the list. The steps do not share one
    // meaning of their result: for plot_initModule 0 is the failure (error 1021), for
    // dev_loadPlotterList it is -1 (error 1022).
    for (AppStep& step : app_state().startList) {
        if (std::string(step.name) == "plot_initModule") step.run = [] { return 0; };
        if (std::string(step.name) == "dev_loadPlotterList") step.run = [] { return -1; };
    }
    startAnsweringBoxes(2);
    EXPECT_EQ(boxTexts, (std::vector<std::string>{
                            "fatal error # 1021 (0) ! CONTACT YOUR DEALER FOR SUPPORT",
                            "fatal error # 1022 (0) ! CONTACT YOUR DEALER FOR SUPPORT"}));
    EXPECT_EQ(gTrace.back(), "MSG_APP_READY");
    EXPECT_EQ(app_state().initialised, 1);
}

// The device list's reader shows nothing: the start-up step tells why the list was not read before
// the program reports the failure.
TEST_F(AppTest, AMissingDeviceDefinitionIsToldBeforeTheDeviceListFailure) {
    // Static because the replacement lambda may capture nothing and still has to reach the step it
    // replaces. The real function is stored before step.run is overwritten.
    static int (*load)() = nullptr;
    for (AppStep& step : app_state().startList) {
        if (std::string(step.name) != "dev_loadPlotterList") continue;
        load = step.run;
        step.run = [] {
            // Set inside the step, since start() puts the shipped file's path there just before
            // the list runs and would overwrite an earlier value.
            dev_module().definitionFile = "/nonexistent/plotter.def";
            return load();
        };
    }
    // One failure makes two boxes: the step explains the missing file, then the program reports
    // error 1022 for the step's result.
    startAnsweringBoxes(2);
    EXPECT_EQ(boxTexts, (std::vector<std::string>{
                            "Plotterdefinitions-Datei nicht gefunden !",
                            "fatal error # 1022 (0) ! CONTACT YOUR DEALER FOR SUPPORT"}));
}

TEST_F(AppTest, ShutdownSendsCleanupFirstAndUnloadsPluginsBetweenBarsAndMenus) {
    start();
    stop();
    ASSERT_FALSE(gTrace.empty());
    EXPECT_EQ(gTrace.front(), "MSG_APP_CLEANUP");
    EXPECT_EQ(gBus.seen, std::vector<std::string>{"cleanup"});
    // Gives the position of a step's first entry. A name that is not in the trace gives
    // gTrace.size(), which is larger than every real position.
    auto at = [](const char* step) {
        return std::find(gTrace.begin(), gTrace.end(), step) - gTrace.begin();
    };
    EXPECT_LT(at("bar_cleanupModule"), at("plugModule_cleanup"));
    EXPECT_LT(at("plugModule_cleanup"), at("menu_freeAll"));
    // Proves that menu_freeAll was traced at all. Through the two comparisons above, the same then
    // holds for the plugin and bar steps.
    EXPECT_LT(at("menu_freeAll"), long(gTrace.size()));
    // The mirror of start-up: the globals are made by the first step and given up by the last,
    // after which the pointer is null.
    EXPECT_EQ(gTrace.back(), "AppGlobals");
    EXPECT_EQ(app_state().globals, nullptr);
}

TEST_F(AppTest, PlacementIsAppliedOnlyFromAllFiveKeysAndKeepsTheMaximisedState) {
    start();
    const char* section = cfg_iniSection();
    RCT first{};
    int show = 0;
    ASSERT_TRUE(xvt_vobj_get_placement(TASK_WIN, &first, &show));
    const char* keys[] = {"FENSTER_POS_LINKS", "FENSTER_POS_OBEN", "FENSTER_POS_RECHTS",
                          "FENSTER_POS_UNTEN", "FENSTER_SHOW"};
    struct Case {
        // In the order of keys: left, top, right, bottom, show state.
        int32_t values[5];
        int count;  // keys stored
        bool applied;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, 0, false},
        {{30, 40, 530, 440, 1}, 4, false},  // FENSTER_SHOW missing
        {{30, 40, 530, 440, 3}, 5, true},   // ended maximised: its normal place and maximised
        {{30, 40, 530, 440, 1}, 5, true},
    };
    for (const Case& c : cases) {
        // Puts the frame back to where it started, so a case that applies nothing must show first
        // again and not the place left by the case before.
        xvt_vobj_set_placement(TASK_WIN, &first, XVT_SHOW_NORMAL);
        // Writes all five keys each time; those past count are overwritten too, so no value from
        // an earlier case completes the set.
        for (int i = 0; i < 5; ++i)
            ini_putString(section, keys[i], i < c.count ? std::to_string(c.values[i]).c_str() : "");
        app_restorePlacement();
        RCT now{};
        xvt_vobj_get_placement(TASK_WIN, &now, &show);
        // RCT takes top, left, bottom, right, whereas the keys begin with left. The stored 30, 40,
        // 530, 440 therefore becomes {40, 30, 440, 530}.
        const RCT stored{40, 30, 440, 530};
        const RCT& want = c.applied ? stored : first;
        EXPECT_EQ((std::vector<int>{now.left, now.top, now.right, now.bottom}),
                  (std::vector<int>{want.left, want.top, want.right, want.bottom}))
            << c.count << " keys, show " << c.values[4];
        EXPECT_EQ(show, c.applied ? c.values[4] : XVT_SHOW_NORMAL) << c.count << " keys";
    }

    // Saving writes the five keys of the frame as it stands.
    const RCT placed{50, 60, 350, 460};
    xvt_vobj_set_placement(TASK_WIN, &placed, XVT_SHOW_NORMAL);
    app_savePlacement();
    std::vector<int32_t> saved;
    for (const char* key : keys) {
        // -1 is also the fallback given to ini_getInt. No expected value is -1, so a key that was
        // not written shows in the comparison below. The frame {50, 60, 350, 460} is saved as left
        // 60, top 50, right 460, bottom 350.
        int32_t v = -1;
        EXPECT_EQ(ini_getInt(section, key, &v, -1), 0) << key;
        saved.push_back(v);
    }
    EXPECT_EQ(saved, (std::vector<int32_t>{60, 50, 460, 350, 1}));
}

TEST_F(AppTest, QuitClosesTheDocumentsFirstAndAListenerMayStillRefuse) {
    const std::string path = saveDocument("schild.kal");
    // Must be set before start(): the "command line" step opens these files.
    app_state().commandLineFiles = {path};
    start();
    ASSERT_EQ(openPaths().size(), 1u);

    // A refusing listener: the documents are closed already, the program goes on.
    gBus.quitAnswer = -1;
    // 0 means the program must not quit. The documents are closed before the listeners are asked,
    // so a refusal here leaves the program running with none open.
    EXPECT_EQ(app_mayQuit(doc_module().currentDocument), 0);
    EXPECT_TRUE(openPaths().empty());
    EXPECT_EQ(gBus.seen, std::vector<std::string>{"query"});

    // A modified document whose save question is cancelled keeps everything open, and nobody
    // is asked.
    gBus = AppBus{};
    FILE_SPEC spec{};
    ASSERT_EQ(ui_splitPath(path.c_str(), &spec), 0);
    // The first attempt closed the document, so it is opened again from its file for the next two
    // cases.
    Document* doc = doc_create(&spec, DOC_CREATE_OPEN);
    ASSERT_NE(doc, nullptr);
    doc_setModified(doc, 1);
    // Button 4 cancels the save question. The quit ends there, before the bus is asked, which is
    // why gBus.seen stays empty.
    xvt_test_on_next_modal([](WINDOW dlg) { xvt_test_press(dlg, 4); });
    EXPECT_EQ(app_mayQuit(doc), 0);
    EXPECT_EQ(openPaths().size(), 1u);
    EXPECT_TRUE(gBus.seen.empty());
    // Otherwise the save question could get in the way of the question about the running job
    // tested next.
    doc_setModified(doc, 0);

    // A running job is asked about first; going on keeps everything as it is.
    plot_module().jobRunning = 1;
    xvt_test_on_next_modal([](WINDOW dlg) { xvt_test_press(dlg, 1); });
    EXPECT_EQ(app_mayQuit(doc), 0);
    EXPECT_NE(xvt_test_last_modal().texts.at(5).find("Unterbrechen ?"), std::string::npos);
    EXPECT_EQ(openPaths().size(), 1u);
    plot_module().jobRunning = 0;
}

TEST_F(AppTest, ALaterInstanceHandsOverEachArgumentAndTheFirstOpensThemInOrder) {
    const std::string a = saveDocument("a b.kal");
    const std::string c = saveDocument("c.kal");
    start();
    ASSERT_GE(app_state().instanceFd, 0);
    // Gives the second program the fixture's folders for temporary files and settings.
    const std::vector<std::string> env = kaltest::environmentWith(
        {"TMPDIR=" + temp_.base, "KALVIO_CONFIG_DIR=" + temp_.base + "/config"});
    {
        // Relative names are the second program's: it runs in the documents' folder.
        const std::string cd = "cd '" + work + "' && exec \"$0\" 'a b.kal' c.kal";
        kaltest::Child second({"/bin/sh", "-c", cd, KAL32_PROGRAM}, env);
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.wait(), 0);
    }
    // Called by hand to take what was handed over. The second program has already ended with 0 by
    // now, so it does not wait until its documents are open.
    app_instanceCalled();
    EXPECT_EQ(openPaths(), (std::vector<std::string>{a, c}));

    // Without arguments it only raises the first: a minimised frame comes back.
    RCT r{};
    int show = 0;
    ASSERT_TRUE(xvt_vobj_get_placement(TASK_WIN, &r, &show));
    xvt_vobj_set_placement(TASK_WIN, &r, XVT_SHOW_MINIMIZED);
    {
        kaltest::Child second({KAL32_PROGRAM}, env);
        EXPECT_EQ(second.wait(), 0);
    }
    app_instanceCalled();
    EXPECT_EQ(openPaths().size(), 2u);
    xvt_vobj_get_placement(TASK_WIN, &r, &show);
    EXPECT_EQ(show, XVT_SHOW_NORMAL);
}

TEST_F(AppTest, HandedOverAndDroppedNamesOpenInOrderAndInvalidOnesAreSkipped) {
    const std::string a = saveDocument("a.kal");
    const std::string b = saveDocument("b b.kal");
    start();
    // The name after the slash has 304 characters, more than the 255 bytes Linux allows for a file
    // name.
    const std::string tooLong = "/" + std::string(300, 'x') + ".kal";
    // The explicit length 3 keeps the zero byte inside the token; without it the string would end
    // after "a".
    for (const std::string& token : {a, tooLong, std::string("a\0b", 3), b})
        app_instanceToken(token, nullptr);
    EXPECT_EQ(openPaths(), (std::vector<std::string>{a, b}));
    // Empties the list, so that the paths compared below come from the drop alone.
    doc_closeAll();

    ASSERT_TRUE(xvt_test_drop_files(TASK_WIN, {b, tooLong, a}));
    EXPECT_EQ(openPaths(), (std::vector<std::string>{b, a}));
    // Takes out the bits that an ordinary open sets as well, leaving the ones that tell a dropped
    // document apart. The check looks at the head of the list, the document dropped last.
    const uint32_t droppedMark = DOC_CREATE_DROPPED & ~DOC_CREATE_OPEN;
    EXPECT_EQ(doc_module().documentList->flags & droppedMark, droppedMark);
}

TEST_F(AppTest, ADocumentSavedBeforeQuittingIsThereAtTheNextStart) {
    start();
    // Queued ahead of the command, because the page dialog opens and is answered while
    // CMD_FILE_NEW is still being handled.
    xvt_test_on_next_modal([](WINDOW dlg) {  // the new document's page: 300 x 200 mm
        xvt_test_type(dlg, LAYOUT_HEIGHT, "200");
        xvt_test_type(dlg, LAYOUT_WIDTH, "300");
        xvt_test_press(dlg, 1);
    });
    xvt_test_command(TASK_WIN, CMD_FILE_NEW);
    Document* doc = doc_module().documentList;
    ASSERT_NE(doc, nullptr);
    xvt_scr_set_focus_vobj(static_cast<WINDOW>(doc->window));
    // One point-data object: a compact file of one loop.
    DocObject* points = kaltest::sceneObject(doc, OBJ_KIND_POINTDATA, 30, 50, 10, 10);
    std::vector<uint8_t> f = kaltest::compactFile({{1, 0, 0}, {2, 10, 0}, {2, 10, 10}}, 10, 10);
    bytes::putU32le(f.data() + 18, uint32_t(f.size()));  // the empty loop table behind
    PartFileSlot& slot = points->partFiles[0];
    // Creates the file and writes its name into the object's slot, which ties the data to the
    // object. The descriptor is closed again before the document is saved.
    UniqueFd fdFile(sys_createTempFile(slot.name, sizeof slot.name));
    const int fd = fdFile.get();
    ASSERT_GE(fd, 0);
    fio_writeAt(fd, 0, f.data(), f.size());
    fdFile.reset();
    doc_setModified(doc, 1);

    // The document's extension is added to the name chosen.
    const std::string path = work + "/Punkte.KAL";
    xvt_test_on_next_modal(
        [&](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, (work + "/Punkte").c_str())); });
    xvt_test_command(TASK_WIN, CMD_FILE_SAVE_AS);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Saving has left nothing to ask about, so no answer is queued; a save question here would be
    // counted as unanswered in TearDown.
    xvt_test_command(TASK_WIN, CMD_FILE_QUIT);
    EXPECT_EQ(doc_module().documentList, nullptr);
    stop();

    // Makes a second program run within the same process. The reset comes first and the file name
    // after it, so that the name is still there when start() runs.
    app_resetModule();
    app_state().commandLineFiles = {path};
    start();
    EXPECT_EQ(app_state().aboutShown, 0);
    doc = doc_module().documentList;
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->objectCount, 1);
    EXPECT_EQ(doc->firstObject->kind, OBJ_KIND_POINTDATA);
    EXPECT_DOUBLE_EQ(doc->firstObject->posX, 30);
    EXPECT_DOUBLE_EQ(doc->firstObject->posY, 50);
    // Opening the document has unpacked the object's data into the temporary folder. The name is
    // taken from the reopened object, not from the slot filled above, and the points are compared
    // after decoding.
    std::ifstream in(
        path_join(sys_kindDirectory(FILE_KIND_TEMP), doc->firstObject->partFiles[0].name),
        std::ios::binary);
    const std::string stored{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(kaltest::compactPoints(stored),
              (std::vector<kaltest::RawPoint>{{1, 0, 0}, {2, 10, 0}, {2, 10, 10}}));
}

TEST_F(AppTest, HandOverTokensKeepBlanksAndMakeNamesFull) {
    char prog[] = "kal32", one[] = "a b.kal", two[] = "/x/c.kal", empty[] = "";
    char* argv[] = {prog, one, empty, two};
    // The program's own name and the empty argument are left out, so four arguments give two
    // tokens. A relative name gets the folder in front, a full one stays as it is, and the blank
    // does not split "a b.kal".
    EXPECT_EQ(app_handOverTokens(4, argv, "/work/dir"),
              (std::vector<std::string>{"/work/dir/a b.kal", "/x/c.kal"}));
}

}  // namespace

namespace {

// The program itself: started, handed a document by a second start, ended from outside.
TEST(Kal32, RunsUntilTheDesktopEndsItAndKeepsItsSettings) {
    ScratchTemp temp;
    const std::string config = temp.base + "/config";
    std::filesystem::create_directories(config);
    Document* doc = kaltest::newDocument();
    const std::string document = temp.base + "/Schild 1.kal";
    ASSERT_EQ(docfile_save(doc, document, 0, DOC_FORMAT_BINARY), DOCFILE_OK);
    kaltest::freeDocument(doc);

    kaltest::VirtualDesktop desktop;
    // The desktop's message bus and fontconfig keep what they allocate until the process ends.
    const std::string suppressions = temp.base + "/lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libfontconfig.so\n";
    std::vector<std::string> changes = {"TMPDIR=" + temp.base, "KALVIO_CONFIG_DIR=" + config,
                                        "KALVIO_DATA_DIR=" + temp.base + "/data", "KALVIO_TRACE=1",
                                        "LSAN_OPTIONS=suppressions=" + suppressions};
    // Takes only the two display settings from the virtual desktop. If it could not be started,
    // the program runs with the caller's environment and the window check below is left out.
    if (desktop.started())
        for (const std::string& v : desktop.environment())
            if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0)
                changes.push_back(v);
    const std::vector<std::string> env = kaltest::environmentWith(changes);
    kaltest::Child first({KAL32_PROGRAM}, env, 2);
    ASSERT_TRUE(first.started());
    // The trace tells: the end of its output comes as empty lines at once.
    std::string seen;
    // Reads on until a line contains the text and keeps all it read in seen for failure messages.
    // Lines are used up, so a second call searches only what follows the first match. The limit of
    // 5000 lines ends the loop when the program has died.
    auto waitFor = [&first, &seen](const std::string& text) {
        for (int i = 0; i < 5000; ++i) {
            const std::string line = first.line();
            seen += line + "\n";
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(waitFor("start-up done"));
    // Every module came up: its menus, its device list, its item bars.
    EXPECT_EQ(seen.find("fatal error"), std::string::npos) << seen;
    if (desktop.started()) {
        kaltest::Child windows({"xwininfo", "-root", "-tree"}, env);
        std::string all;
        // Reads more lines than are expected so that the whole listing is taken before wait();
        // past its end the lines are empty.
        for (int i = 0; i < 2000; ++i)
            all += windows.line() + "\n";
        EXPECT_EQ(windows.wait(), 0);
        EXPECT_NE(all.find("\"Kalvio\""), std::string::npos) << all;
    }

    kaltest::Child second({KAL32_PROGRAM, document}, env);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_TRUE(waitFor("handed over: " + document));
    // SIGTERM has to lead to an orderly end with status 0. The settings file is read only after
    // wait(), when the program has finished writing it.
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0);
    std::string ini;
    {
        std::ifstream in(config + "/KAL32.INI");
        ini.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(ini.find("FENSTER_SHOW="), std::string::npos);
    EXPECT_NE(ini.find("Schild 1.kal"), std::string::npos) << ini;
}

}  // namespace

// A const object at namespace scope is local to its source file unless declared extern, so this
// declaration is needed to reach the set with the 200 x 220 picture.
extern const ResSet shell_res_about;

namespace {

// The box's client area and the outer rectangles of its controls 1 (picture) and 4 (second line).
// All stay zero if the box did not open, so callers check aboutBox first.
struct AboutLayout {
    RCT box, picture, line2;
};

// Opens the about box from the current set and measures it.
AboutLayout openAbout() {
    app_showAboutBox();
    AboutLayout l{};
    WINDOW box = app_state().aboutBox;
    if (!box) return l;
    xvt_vobj_get_client_rect(box, &l.box);
    xvt_vobj_get_outer_rect(xvt_win_get_ctl(box, 1), &l.picture);
    xvt_vobj_get_outer_rect(xvt_win_get_ctl(box, 4), &l.line2);
    return l;
}

TEST(AboutBox, FollowsAWideLowPictureAndClosesAtTheFirstKeyOrLossOfFocus) {
    res_useBuiltinSet();
    xvt_test_init();
    cfg_initIdentity();
    kaltest::ProgramServices services;
    // The program's own picture fits its item: the box keeps the resource's size.
    const AboutLayout plain = openAbout();
    ASSERT_NE(app_state().aboutBox, NULL_WIN);
    // 200 x 220 pixels: wider and lower than the item.
    const int dw = 200 - (plain.picture.right - plain.picture.left);
    const int dh = 220 - (plain.picture.bottom - plain.picture.top);
    // Without a real difference in both directions, the comparisons further down would hold even
    // if the box ignored its picture.
    ASSERT_GT(dw, 0);
    ASSERT_LT(dh, 0);
    xvt_test_key(app_state().aboutBox, 'x');
    EXPECT_EQ(app_state().aboutBox, NULL_WIN);
    EXPECT_EQ(app_state().aboutShown, 0);

    res_useSet(&shell_res_about);
    const AboutLayout wide = openAbout();
    ASSERT_NE(app_state().aboutBox, NULL_WIN);
    EXPECT_EQ(wide.box.right, plain.box.right + dw);
    EXPECT_EQ(wide.box.bottom, plain.box.bottom + dh);
    EXPECT_EQ(wide.picture.right - wide.picture.left, 200);
    EXPECT_EQ(wide.picture.bottom - wide.picture.top, 220);
    // The picture keeps its upper edge, so the whole change in height is passed on to what lies
    // below it.
    EXPECT_EQ(wide.picture.top, plain.picture.top);
    EXPECT_EQ(wide.line2.top, plain.line2.top + dh);
    EXPECT_EQ(wide.line2.right - wide.line2.left, plain.line2.right - plain.line2.left + dw);

    // Another window taking the focus closes it.
    xvt_scr_set_focus_vobj(app_state().aboutBox);
    xvt_scr_set_focus_vobj(TASK_WIN);
    EXPECT_EQ(app_state().aboutBox, NULL_WIN);
    // Done by hand, as there is no fixture here. The services go last, when the test function
    // ends.
    app_resetModule();
    cfg_freeIdentity();
    xvt_test_reset();
}

}  // namespace
