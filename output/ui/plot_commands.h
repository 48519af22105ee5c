// The menu commands of output: sending a file, the plotter set-up, QuickPlot, plotting, printing
// and the page set-up. Registered into the program's command table (core/ui/ui_commands.h) at
// start-up.
#pragma once

#include <cstdint>

enum : int32_t {
    CMD_PRINT = 270,
    CMD_PAGE_SETUP = 271,
};

// 0, or a UI_CMD_ERR_ of the command table.
int plot_registerCommands();
