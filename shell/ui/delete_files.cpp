#include "shell/ui/delete_files.h"

#include "core/debug_trace.h"
#include "platform/xvt/xvt.h"

int fdlg_deleteToRecycleBin(const char* path) {
    if (!path || !*path) return FDLG_E_EMPTY_PATH;
    if (xvt_fsys_move_to_trash(path)) return 0;
    dbg_trace("fdlg_deleteToRecycleBin : %s not moved to the trash", path);
    return FDLG_E_NOT_DELETED;
}
