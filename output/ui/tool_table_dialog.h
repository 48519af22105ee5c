// The tool table dialog of the plot window: assigns the device's tools to the colours of the job,
// sets the default tool, and keeps the table in tool list files.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

enum : int32_t {
    TOOLTAB_DLG = 176,
    TOOLTAB_CTL_CLOSE = 1,
    TOOLTAB_CTL_NEW = 4,
    TOOLTAB_CTL_OPEN = 5,
    TOOLTAB_CTL_SAVE = 6,
    TOOLTAB_CTL_COLOURS = 7,
    TOOLTAB_CTL_TOOLS = 8,
    TOOLTAB_CTL_DEFAULT = 9,
    TOOLTAB_CTL_SET = 10,
    TOOLTAB_CTL_UNSET = 11,
    TOOLTAB_CTL_DELETE = 12,
    TOOLTAB_CTL_SHOW_ALL = 13,
    TOOLTAB_CTL_DOCUMENT_ONLY = 14,
    TOOLTAB_CTL_FILE = 15,
    TOOLTAB_CTL_SHOW_TOOL = 16,
};

// What the dialog keeps while it runs.
struct ToolTableDialog {
    WINDOW colours = NULL_WIN, tools = NULL_WIN;
    int32_t defaultTool = 0;
    int32_t selectedTool = 0;
    int16_t showAll = 0;
    int16_t changed = 0;
};
ToolTableDialog& tooltab_dialog();

// Plot window command 1795: runs dialog 176 modally.
void tooltab_openDialog();
long tooltab_dlg_cb(WINDOW win, EVENT* ep);
