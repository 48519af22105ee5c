// The menu commands of lettering: the spacing table editor, text on an arc, text fitted into a
// shape and text on a path. Registered into the program's command table (core/ui/ui_commands.h)
// at start-up.
#pragma once

#include <cstdint>

enum : int32_t {
    CMD_KERN_EDITOR = 530,
    CMD_TEXT_ARC = 774,
    CMD_TEXT_INTO_SHAPE = 776,
    CMD_TEXT_ON_PATH = 777,
};

// 0, or a UI_CMD_ERR_ of the command table.
int font_registerCommands();
