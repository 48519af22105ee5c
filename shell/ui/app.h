// The spine of the program: its entry with the hand-over to an instance that runs already, the
// task window's handler, the start-up and shutdown lists, the quit query and the frame window's
// placement in the settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xvt/xvt.h"

struct Document;
struct IconSheet;

// User events of the task window.
enum : long {
    USER_EVENT_DROP_FILES = 1111,  // v.user.ptr: the XVT_DROPPED_FILES
    USER_EVENT_OPEN_FILE = 1112,   // v.user.ptr: the AppCopyData of a later instance
};

// Commands of the program itself.
enum : int32_t {
    CMD_ABOUT = 32452,
    CMD_ABOUT_HOOK = 32453,
};

// Fatal error codes of the start-up list.
enum : int32_t {
    APP_FATAL_PLOT_STATE = 1021,
    APP_FATAL_DEVICE_LIST = 1022,
    APP_FATAL_ITEM_BARS = 1023,
    APP_FATAL_MENUS = 1024,
};

// One command-line token of a later instance: cbData bytes at lpData, no ending zero.
struct AppCopyData {
    uint32_t dwData;
    uint32_t cbData;
    const char* lpData;
};

// A name handed over or dropped is used up to this many characters; a longer one is skipped.
constexpr int APP_MAX_FILE_NAME = 254;

// Standing texts loaded at start (capacities as the resources allow).
struct AppTexts {
    char untitled[26];
    char save[16];
    char discard[16];
    char cancel[16];
    char kindName[7][31];  // kinds 0..6: frame, text, symbol, points, bitmap, placed, group
    char objects[33];      // the status line's word for several objects
};

// Program-wide values, allocated first thing at start and freed last at shutdown.
struct AppGlobals {
    AppTexts texts;
    // 0 " mm", 1 the inch sign, 2 " pt", 3 none, 4..10 the kind names.
    const char* unitKindNames[11];
    char documentExtension[4];
    RCT screen;       // top 0, left 0, bottom the height, right the width
    int32_t handleX;  // half size of the selection handles, pixels
    int32_t handleY;
};

// Status fonts, in the order they are made.
enum : int { APP_FONT_COURIER_12, APP_FONT_COURIER_8, APP_FONT_FIXED_9, APP_FONT_COURIER_7 };

// How a step's result is judged.
enum AppStepCheck : int {
    APP_CHECK_NONE = 0,
    APP_CHECK_NONZERO_FAILS,  // a non-zero result is a fatal error
    APP_CHECK_ZERO_FAILS,     // a zero result is a fatal error
};

// One entry of the start-up or shutdown list. An entry without run belongs to a module that is
// not built yet: it keeps its place, and its owner fills it.
struct AppStep {
    const char* name;
    int (*run)();
    AppStepCheck check;
    int32_t fatalCode;
};

// What the start-up and shutdown lists ask of the program above the user interface: its services
// and its plug-in host. The program connects them (shell/app_program.h) before the lists run; a
// step left unconnected is passed over.
struct AppProgramSteps {
    void (*installServices)() = nullptr;
    int32_t (*pluginsInit)() = nullptr;
    int32_t (*pluginsCleanup)() = nullptr;
};

// Program-wide values of the shell that the start-up list sets.
struct AppState {
    AppProgramSteps program;  // kept by app_resetModule
    int16_t initialised = 0;  // 1 once the start-up list has run: commands are taken from then on
    AppGlobals* globals = nullptr;
    IconSheet* toolIcons = nullptr;
    XVT_FNTID fonts[4] = {};
    int16_t aboutShown = 0;
    WINDOW aboutBox = NULL_WIN;  // while it is shown
    int instanceFd = -1;         // the instance socket watched, or -1
    // The documents named on the command line, as full paths.
    std::vector<std::string> commandLineFiles;
    // Tests: each step's name as it runs (null: none).
    void (*trace)(const char* step) = nullptr;
    std::vector<AppStep> startList;
    std::vector<AppStep> shutdownList;
    int32_t eventDepth = 0;  // events of the document windows and commands being handled now
};
AppState& app_state();
// Everything back to the state before start; the lists to the program's own. The program's
// steps stay connected.
void app_resetModule();

// The program entry: hands the command line to an instance that runs already, or runs the
// program. Always 0.
int app_main(int argc, char** argv);
// The same with another task window handler, which hands on to app_task_win_cb (tests that drive
// the running program).
int app_run(int argc, char** argv, EVENT_HANDLER taskHandler);
long app_task_win_cb(WINDOW win, EVENT* ep);

// The start-up list; 1. The shutdown list; 0.
int app_initAll();
int app_cleanupAll();

// Whether the program may end: running jobs, the documents' save questions, then the listeners.
int16_t app_mayQuit(Document* current);

// The frame window's placement in the main settings section.
void app_savePlacement();
void app_restorePlacement();

void ui_initHandleSize();
void app_loadToolIcons();
void app_freeToolIcons();

// The about box: modeless, closes at the first key, click or loss of the focus.
void app_showAboutBox();

// The hand-over between instances: a later instance's tokens, one at a time, become
// USER_EVENT_OPEN_FILE events of the task window. Relative names are made full against dir.
std::vector<std::string> app_handOverTokens(int argc, char** argv, const std::string& dir);
void app_instanceToken(const std::string& token, void* user);
// A later instance connected: raises the frame and takes its tokens.
void app_instanceCalled();
// Watches the instance socket (the first instance listens from its entry on). 0.
int app_installNativeHook();
// Stops listening for later instances (the end of the program; tests).
void app_stopInstanceServer();
