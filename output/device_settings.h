// The output side of the program settings: the main-section keys of the plot state, the plot
// window and the job values, and the current device with its own settings section.
#pragma once

#include <cstdint>

// Binds the main-section keys of the plot module's record to the program settings. Call after
// port_initModule and plot_initModule, before cfg_loadSettings. 0, or DEV_ERR_NO_PLOT_MODULE
// (output/device.h) when the plot module is not started.
int dev_bindSettings();
// Drops those bindings.
void dev_unbindSettings();

// The device part of cfg_loadSettings (core's loadDevice service): makes the device with that id
// current (-1: the stored AKT_PLOTTER_ID; an unknown id: the list's first device) with its
// definition's values, then reads its section.
void dev_loadSettings(int32_t id);
// Reads the section of the current device over plotterSettings, the plot state and the tool
// table, each key with the value now held as its default.
void dev_readDeviceSection(const char* section);
// The device part of cfg_saveSettings (core's saveDevice service): AKT_PLOTTER_ID and
// AKT_PLOTTER_NAME in the main section, then the device's section.
void dev_saveSettings();
