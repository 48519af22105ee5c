// The toolkit table that the host hands plug-ins (SVC_WIN_TOOLKIT): the GUI layer's calls, and
// dialogs built from a plug-in's own resources whose handlers are the plug-in's.
#pragma once

#include <cstdint>

#include "shell/plugin_abi.h"

// The table, valid for the program's life.
const PlugToolkit* plug_toolkit();
