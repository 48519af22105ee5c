// The outputs of the job sheet: the printed sheet, the list on screen and the information file.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"
#include "plugins/jobsheet/jobsheet.h"

int32_t js_print(WINDOW owner, InfoPluginState* state);
int32_t js_showList(WINDOW owner, InfoPluginState* state);
// 0, JS_E_NO_FILE_CHOSEN, or what js_saveInfoFile answers.
int32_t js_saveCommand(InfoPluginState* state);
