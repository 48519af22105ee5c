// What the plug-in host shows: the module information dialog, which lists the loaded plug-ins
// with their versions and lets each one show its own information, and its notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/list.h"
#include "platform/xvt/xvt.h"

enum : int { RES_DLG_MODULE_INFO = 178 };

// One line per plug-in of the list (PluginEntry payloads): the name, blanks up to the longest
// name's length + 4, then "  major.minor.build" (version / 256, version % 256 / 16,
// version % 16).
std::vector<std::string> plug_moduleInfoLines(const List* plugins);
// Runs dialog 178 modally over the list: 1 when it was left with "Ok", else 0.
int16_t plug_moduleInfoDialog(const List* plugins);
long plug_moduleInfo_dlg_cb(WINDOW win, EVENT* ep);

// A note box with the text as it stands.
void plug_postNote(const char* text);
