// The symbol dialog (135) on the selection head: a symbol file or an item of a symbol library
// from the logo directories, with its preview and natural size, and the size, width factor and
// position of the object; and the commands that place a new symbol and edit the selected one.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "document/symbol_values.h"
#include "fonts/font_driver.h"
#include "platform/xvt/xvt.h"

enum : int { RES_DLG_SYMBOL = 135 };

// Controls of dialog 135.
enum : int {
    SYMDLG_FILES = 4,
    SYMDLG_FILE = 5,
    SYMDLG_HEIGHT = 6,
    SYMDLG_WIDTH = 7,
    SYMDLG_FACTOR = 8,  // percent
    SYMDLG_POS_X = 9,
    SYMDLG_POS_Y = 10,
    SYMDLG_NATURAL_HEIGHT = 11,
    SYMDLG_NATURAL_WIDTH = 12,
    SYMDLG_COMPUTE_HEIGHT = 13,  // 13..15: height, width, width factor computed
    SYMDLG_PREVIEW = 16,
    SYMDLG_LABEL = 17,
    SYMDLG_DIRS = 18,
    SYMDLG_ITEM = 19,
    SYMDLG_ITEMS = 20,
};

// What font_probeFile answers for a library of named items.
constexpr int32_t SYMBOL_FILE_LIBRARY = 2;

// The working state while dialog 135 is open.
struct SymbolDialogState {
    Document* doc = nullptr;
    DocObject* obj = nullptr;
    SymbolDialogValues values{};
    int32_t fileKind = 0;
    FontHandle* font = nullptr;
    bool metricsKnown = false;
    int32_t shownComputed = -1;
    long timer = 0;
    ~SymbolDialogState();
};

struct SymbolDialogModule {
    SymbolDialogState* state;  // null while the dialog is closed
};
SymbolDialogModule& obj_symbolDialogModule();

// Runs dialog 135 on the selection head (a symbol): 1 when confirmed.
int obj_symbolDialog(Document* doc);
long symbol_dlg_cb(WINDOW win, EVENT* ep);
// The dialog on the selected symbol; a confirmed one marks the document modified and the object
// for a rebuild. The dialog's result.
int obj_editSymbol(Document* doc);
// A new symbol, selected alone (with Shift beside the selection), filled in by the dialog.
// Cancelled, it is gone again. Confirmed at a position other than (0, 0) it is drawn and its
// creation is the undo step "Symbol einfügen"; at (0, 0) it waits for the click that places it.
// The dialog's result.
int obj_placeSymbol(Document* doc);
