// The menu commands of the shape operations: contour, outer contour, sphere, overlap, shadow and
// slice. Registered into the program's command table (core/ui/ui_commands.h) at start-up.
#pragma once

#include <cstdint>

enum : int32_t {
    CMD_CONTOUR = 771,
    CMD_OUTER_CONTOUR = 772,
    CMD_SPHERE = 775,
    CMD_OVERLAP = 779,
    CMD_SHADOW = 780,
    CMD_SLICE = 781,
};

// 0, or a UI_CMD_ERR_ of the command table.
int shape_registerCommands();
