// Menu command dispatch: the one place where a menu command becomes an action. The bus gets the
// first chance (MSG_MENU_COMMAND), then the recent documents, then the commands that need no
// document and those of the focus window's document; last the document's menus and status line
// are refreshed.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"
#include "shell/ui/app.h"

enum : int32_t {
    CMD_NEW = 257,
    CMD_OPEN = 258,
    CMD_SAVE_AS = 259,
    CMD_SAVE = 260,
    CMD_CLOSE = 261,
    CMD_PRINT = 270,
    CMD_PAGE_SETUP = 271,
    CMD_DELETE_FILES = 279,
    CMD_UNDO = 513,
    CMD_REDO = 514,
    CMD_SELECT_ALL = 516,
    CMD_SELECT_NONE = 517,
    CMD_INVERT_SELECTION = 518,
    CMD_SELECT_SAME_COLOUR = 519,
    CMD_CUT = 521,
    CMD_COPY = 522,
    CMD_PASTE = 523,
    CMD_DELETE = 524,
    CMD_KERN_EDITOR = 530,
    CMD_SETTINGS = 531,
    CMD_READ_CHARACTER = 1545,
    CMD_WRITE_CHARACTER = 1546,
    CMD_HELP = 32451,
};

// Dispatches the command of a command event that win's handler received, with the event's Shift
// and Ctrl state. Nothing before the start-up list has finished.
void menu_dispatchCommand(WINDOW win, int32_t command, bool shift, bool control);
