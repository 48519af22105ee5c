// The settings dialog (149): the measuring unit, the font and logo directories, the text options
// and the digitising tablet with its type, port and working area. It works on copies: OK applies
// everything at once and saves the settings, Cancel changes nothing.
#pragma once

#include "platform/xvt/xvt.h"

enum : int { RES_DLG_SETTINGS = 149 };

// Controls of dialog 149.
enum : int {
    SETDLG_MM = 4,  // 4, 5, 6: the units 0, 1, 2
    SETDLG_FONT_DIRS = 7,
    SETDLG_LOGO_DIRS = 8,
    SETDLG_TEXT_OPTIONS = 13,
    SETDLG_EDIT_FONT_DIRS = 16,
    SETDLG_EDIT_LOGO_DIRS = 17,
    SETDLG_TABLET_PORT = 100,
    SETDLG_TABLET_TYPE = 101,
    SETDLG_TABLET_WIDTH = 102,
    SETDLG_TABLET_HEIGHT = 103,
};

// Runs the dialog: 1 when confirmed (the settings then written), else 0.
int app_settingsCmd();
long get_settings_cb(WINDOW win, EVENT* ep);
