// Plotter set-up: the list of all devices of the definition file from which the current device is
// chosen (its settings are loaded at once; Cancel goes back to the device current at opening),
// with the device's plot settings and its port settings.
#pragma once

#include <cstdint>

#include "output/device.h"
#include "platform/xvt/xvt.h"

struct Document;

enum : int32_t {
    PLOT_DLG_SETUP = 134,
    PLOT_DLG_PLOT_SETTINGS = 138,
};

// Controls of dialog 134.
enum : int32_t {
    SETUP_CTL_LIST = 4,
    SETUP_CTL_NAME = 6,
    SETUP_CTL_PLOTTER = 9,
    SETUP_CTL_PORT = 10,
};

// Controls of dialog 138.
enum : int32_t {
    PSET_CTL_HEIGHT = 4,
    PSET_CTL_WIDTH = 5,
    PSET_CTL_XOFFSET = 6,
    PSET_CTL_YOFFSET = 7,
    PSET_CTL_STRIPE = 8,
    PSET_CTL_SPEED = 9,   // 9..12
    PSET_CTL_ACCEL = 13,  // 13..16
    PSET_CTL_STANDARD = 17,
    PSET_CTL_NAME = 18,
    PSET_CTL_WINDOW = 19,
    PSET_CTL_WINDOW_LABEL = 20,
    PSET_CTL_DRAW_TOOL = 21,
    PSET_CTL_CUT_TOOL = 22,
};

// What dialog 138 edits until OK.
struct PlotSettingsWork {
    double width, height, xOffset, yOffset, yStripeDist;
    int32_t rint[6];
    int32_t usePlotterWindow;
    int32_t speed, accel;
    bool penSelectKind, secondKind;  // device FLAGS 0x200 and 0x400
    WINDOW speedGroup[4], accelGroup[4];
    int32_t unit;  // the document's measuring unit, for the length fields
};

// The set-up dialogs' record.
struct SetupModule {
    int32_t openedIndex = -1;  // the device current when dialog 134 opened
    bool inHandler = false;
    Document* doc = nullptr;
    PlotSettingsWork* work = nullptr;
};
SetupModule& setup_module();

// Menu command 268: runs dialog 134. The dialog result (1 after OK).
int16_t plot_plotterSetupDlg(Document* doc);
long plot_plotterList_dlg_cb(WINDOW win, EVENT* ep);
// Runs dialog 138 on the current device's plot settings. The dialog result.
int16_t plot_plotterSettingsDlg(Document* doc);
long plot_plotterSettings_dlg_cb(WINDOW win, EVENT* ep);
// The port settings of the current device, titled with its name. The dialog result.
int16_t plot_portSettingsDlg(Document* doc);
// The port values of the current device's definition into its settings.
void plot_portDefaults();
