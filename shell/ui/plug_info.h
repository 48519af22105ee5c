// What the plug-in host shows: the module information dialog, which lists the loaded plug-ins
// with their versions and lets each one show its own information, and its notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xvt/xvt.h"
#include "shell/plugin_abi.h"

enum : int { RES_DLG_MODULE_INFO = 178 };

// One loaded plug-in as the dialog lists it: its name, its version and, when it shows information
// of its own, its entry (null otherwise). The host makes the rows (plug_moduleInfoRows).
struct ModuleInfoRow {
    std::string name;
    int32_t version;
    PlugEntryFunction info;
};

// One line per row: the name, blanks up to the longest name's length + 4, then
// "  major.minor.build" (version / 256, version % 256 / 16, version % 16).
std::vector<std::string> plug_moduleInfoLines(const std::vector<ModuleInfoRow>& rows);
// Runs dialog 178 modally over the rows: 1 when it was left with "Ok", else 0.
int16_t plug_moduleInfoDialog(const std::vector<ModuleInfoRow>& rows);
long plug_moduleInfo_dlg_cb(WINDOW win, EVENT* ep);

// A note box with the text as it stands.
void plug_postNote(const char* text);
