// Menu command dispatch: the one place where a menu command becomes an action. The bus gets the
// first chance (MSG_MENU_COMMAND), then the recent documents, then the command table
// (core/ui/ui_commands.h): first the commands that need no document, then those of the focus
// window's document; last the document's menus and status line are refreshed.
#pragma once

#include <cstdint>

#include "document/ui/doc_commands.h"
#include "fonts/ui/font_commands.h"
#include "nodeedit/ui/char_commands.h"
#include "output/ui/plot_commands.h"
#include "platform/xvt/xvt.h"
#include "shapes/ui/shape_commands.h"
#include "shell/ui/app.h"

enum : int32_t {
    CMD_NEW = 257,
    CMD_OPEN = 258,
    CMD_LAYOUT = 262,
    CMD_DELETE_FILES = 279,
    CMD_SELECT_ALL = 516,
    CMD_SELECT_NONE = 517,
    CMD_INVERT_SELECTION = 518,
    CMD_SELECT_SAME_COLOUR = 519,
    CMD_CUT = 521,
    CMD_COPY = 522,
    CMD_DELETE = 524,
    CMD_SETTINGS = 531,
    CMD_ROTATE = 769,
    CMD_SLANT = 770,
    CMD_VIEW_ALL_OBJECTS = 1025,
    CMD_VIEW_PAGE = 1026,
    CMD_VIEW_PREVIOUS = 1027,
    CMD_REDRAW = 1028,
    CMD_GRID = 1033,
    CMD_SNAP = 1034,
    CMD_RULERS = 1035,
    CMD_STATUS_LINE = 1036,
    CMD_TOOL_BAR = 1037,
    CMD_MARGINS = 1038,
    CMD_PREFERENCES = 1040,
    CMD_HELP = 32451,
};

// Dispatches the command of a command event that win's handler received, with the event's Shift
// and Ctrl state. Nothing before the start-up list has finished.
void menu_dispatchCommand(WINDOW win, int32_t command, bool shift, bool control);
// The shell's own commands into the command table. 0, or a UI_CMD_ERR_ of the table.
int menu_registerCommands();
