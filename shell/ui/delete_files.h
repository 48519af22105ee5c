// Deleting files so that the user can take them back: they go to the desktop's trash.
#pragma once

enum : int {
    FDLG_E_EMPTY_PATH = -10,
    FDLG_E_NOT_DELETED = -20,  // the trash did not take the file
};

// Moves one file to the trash. 0; FDLG_E_EMPTY_PATH; FDLG_E_NOT_DELETED.
int fdlg_deleteToRecycleBin(const char* path);
