// The menu commands that the document model carries out: saving and closing, undo, paste and
// placing documents, copies, the stacking order, groups and hiding. Registered into the program's
// command table (core/ui/ui_commands.h) at start-up.
#pragma once

#include <cstdint>

enum : int32_t {
    CMD_SAVE_AS = 259,
    CMD_SAVE = 260,
    CMD_CLOSE = 261,
    CMD_UNDO = 513,
    CMD_REDO = 514,
    CMD_PASTE = 523,
    CMD_DUPLICATE = 525,
    CMD_MULTIPLE_COPY = 526,
    CMD_RESET_ATTRIBUTES = 528,
    CMD_MAKE_POINT_DATA = 529,
    CMD_MOVE_FORWARD = 783,
    CMD_MOVE_BACKWARD = 784,
    CMD_SWAP_ORDER = 785,
    CMD_BRING_TO_FRONT = 786,
    CMD_SEND_TO_BACK = 787,
    CMD_GROUP = 789,
    CMD_DISSOLVE = 790,
    CMD_HIDE_OBJECT = 1030,
    CMD_SHOW_OBJECT = 1031,
};

// 0, or a UI_CMD_ERR_ of the command table.
int doc_registerCommands();
