// The laser dialog: the machine type file and the job's material thickness, heights, feeds,
// spindle speed, laser power and lens. The variables file and the material table are read again
// when the lens, the type file or the thickness changes.
#pragma once

#include "platform/xvt/xvt.h"

struct Document;

// Controls of dialog 195: fields 5 to 11 show the job's values 0 to 6.
enum : int {
    LASERDLG_OK = 1,
    LASERDLG_CANCEL = 2,
    LASERDLG_FILE_NAME = 4,
    LASERDLG_FIRST_VALUE = 5,
    LASERDLG_LAST_VALUE = 11,
    LASERDLG_FIRST_LENS = 12,  // 12 to 14: "2,5", "5", "7,5"
    LASERDLG_SET_FILE = 15,
};

// Strings of the type file's open dialog.
enum : int { LASERDLG_STR_TITLE = 2331, LASERDLG_STR_ALL_FILES = 2216 };

// Runs dialog 195 over the laser job's record and the plot window's init file. OK closes only
// with a valid type file (1); cancelling puts back what was there before (0).
int laser_jobDialog(Document* doc);
long laser_dlg_cb(WINDOW win, EVENT* ep);
