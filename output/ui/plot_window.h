// The plot window: the one window in which an output job is prepared and started, on a private
// copy of one document. Its option and job bars, its preview and the placement of the job with
// the mouse are the modules beside it.
#pragma once

#include <cstdint>

#include "core/combo_item.h"
#include "platform/xvt/xvt.h"

struct Document;
struct ItemBar;
struct OwnerCombo;

// Strings and commands of the plot window.
enum : int32_t {
    PLOT_CMD_PLOT = 264,
    PLOT_CMD_CLOSE = 261,
    PLOT_CMD_SETUP = 268,
    PLOT_CMD_INIT_FILE = 1793,
    PLOT_CMD_LEGEND = 1794,
    PLOT_CMD_TOOL_TABLE = 1795,
    PLOT_CMD_OPTIONS = 1797,
    PLOT_STR_STOP_SENDING = 2116,
    PLOT_STR_GO_ON = 2118,
    PLOT_STR_INTERRUPT = 2117,
    PLOT_STR_SPOOLER_WINDOW = 2174,
    PLOT_RES_MENU = 9001,
};

// The smallest client area of the plot window (pixels).
constexpr int16_t PLOT_MIN_WIDTH = 380;
constexpr int16_t PLOT_MIN_HEIGHT = 540;
// Drag modes.
enum : int32_t { PLOT_DRAG_CLICK = 0, PLOT_DRAG_MOVE = 10, PLOT_DRAG_SIZE = 11 };

// The values the plot options dialog started with.
struct PlotOptionsCopy {
    double copyGapAlong, copyGapAcross, plotOverlapAlong, plotOverlapAcross;
    double weedFrameDistanceSetting, fillDistance;
    int16_t cutAlong, cutAcross;
    int32_t returnPos;
    long timer = 0;  // draws the pictures once the dialog stands
};

// What the plot window keeps beside the plot module's window data, for its run.
struct PlotUiModule {
    int32_t screenHeight = 0;  // when the bars were built
    OwnerCombo* combos[8] = {};
    ComboItem speedItems[4] = {};
    ComboItem accelItems[4] = {};
    ComboItem standardItems[1] = {};
    ComboItem qualityItems[9] = {};
    ComboItem legendItems[5] = {};
    int16_t selectedObjectsOnly = 0;
    int16_t qualityReplaced = 0;  // a plug-in replaced the quality entries
    // The preview: the media rectangle, the first copy's rectangle (the move area) and the size
    // handle at its far corner, in pixels; millimetres per pixel and the snap step (mm).
    RCT mediaRect = {};
    RCT moveArea = {};
    RCT sizeHandle = {};
    double mmPerPixel = 0;
    double snapStep = 0;
    // The copy the document's objects are drawn into, with document millimetres per pixel along
    // and across.
    RCT previewCopy = {};
    double previewAlong = 1, previewAcross = 1;
    double dragStart[2] = {};
    bool sizing = false;  // the snap back to the smallest size is under way
    bool haveSavedRect = false;
    RCT savedRect = {};
    bool windowOpen = false;
    // The options dialog while it runs, and how it ended.
    PlotOptionsCopy* optionsCopy = nullptr;
    int16_t optionsResult = 0;
    // Commands under way that tell the output report when the outermost returns.
    int32_t reportHolds = 0;
};
PlotUiModule& plotwin_module();
// Back to the start, for tests.
void plotwin_resetModule();

// Opens the plot window on doc. 1 opened, 0 not.
int16_t plotpara_start(Document* doc);
// The close steps; false when the user kept a running output going.
bool plot_closeWindow();
// The device changed: 0 done, -1 the device refused the window query.
int plot_deviceChanged();
// 1 when nothing is output or the output was stopped, 0 when the user chose to go on.
int16_t plot_askStopJob(WINDOW win);
long plot_win_cb(WINDOW win, EVENT* ev);

// The plot window's bars and their combos through the shell's services.
ItemBar* plot_optionBar();
ItemBar* plot_jobBar();
