// The export command (menu item 276 and the tool column's export button): the file and its type
// in the save dialog, the export scale in dialog 169, then the whole document written as EPS, DXF
// or HP-GL with a progress window whose cancel button stops it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fsys.h"
#include "platform/xvt/xvt.h"

struct Document;

enum : int32_t { CMD_EXPORT = 276 };

enum : int {
    RES_DLG_EXPORT_SCALE = 169,
    EXPDLG_PAGE_HEIGHT = 7,  // shown in the document's unit
    EXPDLG_PAGE_WIDTH = 8,
    EXPDLG_HEIGHT = 4,  // the exported height, edit
    EXPDLG_WIDTH = 5,
    EXPDLG_DIVISOR = 6,  // the scale as 1 : n
    RES_STR_EXPORT_TITLE = 2129,
    RES_STR_EXPORT_FILTER = 2220,
    RES_STR_EXPORT_NOT_SAVED = 2004,
};

// The name the save dialog proposes: the document's file name without its extension (none for
// an untitled document), the type text of the export type, in the export directory chosen last.
void exp_proposeFile(const Document* doc, int32_t type, FileSpec* out);
// The name written: the chosen one cut at its first "." with the type's extension appended.
void exp_typedName(const char* chosen, int32_t type, char* out, size_t size);

// Dialog 169 over *scale, which it sets to 1 / n on OK: the page's height and width, and the
// exported height, width and divisor n, each following the others. Non-zero when confirmed.
int exp_scaleDialog(Document* doc, double* scale);
long export_scale_dlg_cb(WINDOW win, EVENT* ep);

// The command. A file that is not written whole (one that cannot be created, a failed write or a
// cancel) is told once with message 2004, and an older file of the name stays as it was.
void exp_exportCommand(Document* doc);
// The command into the program's command table (core/ui/ui_commands.h). 0, or a UI_CMD_ERR_ of
// the table.
int exp_registerCommands();
