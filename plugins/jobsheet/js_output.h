// The outputs of the job sheet: the printed sheet, the list on screen and the information file.
#pragma once

#include <cstdint>

#include "plugins/jobsheet/jobsheet.h"
#include "shell/plugin_abi.h"  // the toolkit's window type

int32_t js_print(WINDOW owner, InfoPluginState* state);
int32_t js_showList(WINDOW owner, InfoPluginState* state);
// 0, JS_E_NO_FILE_CHOSEN, or what js_saveInfoFile answers.
int32_t js_saveCommand(InfoPluginState* state);
