// The import command (menu item 275 and the tool column's import button): a vector file chosen in
// the open dialog, imported as a symbol or as point data; and the import's services of the user
// interface.
#pragma once

#include <cstdint>

struct Document;

enum : int32_t { CMD_IMPORT = 275 };

enum : int {
    RES_STR_IMPORT_TITLE = 2132,
    RES_STR_IMPORT_AS_LABEL = 2158,
    RES_STR_IMPORT_FILTER = 2213,
    RES_STR_IMPORT_AS_ITEMS = 2214,
    RES_STR_IMPORT_UNKNOWN_TYPE = 2021,
};
constexpr int32_t IMP_UNDO_CODE = 46;

// The command: 1 when a file was imported, 0 otherwise.
int imp_importCommand(Document* doc);
// The command into the program's command table. 0, or a UI_CMD_ERR_ of the table.
int imp_registerCommands();
