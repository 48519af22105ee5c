// Dialog 175 "Größe anpassen...": fits chosen edges of the point-edited object's character box
// to the extent of its loops, as an undo step.
#pragma once

#include <cstdint>

struct Document;

enum : int { RES_DLG_FIT_SIZE = 175 };
// Controls of dialog 175.
enum : int {
    FITDLG_FIT = 1,
    FITDLG_CANCEL = 2,
    FITDLG_KEEP = 3,
    FITDLG_LEFT = 10,
    FITDLG_BOTTOM = 11,
    FITDLG_RIGHT = 12,
    FITDLG_TOP = 13,
};
// Answers of node_fitSizeDialog.
enum : int { NODE_FIT_DONE = 0, NODE_FIT_CANCELLED = 1, NODE_FIT_KEPT = 2 };

// The edges chosen last; all four at first.
struct FitSizeModule {
    int16_t edges[4] = {1, 1, 1, 1};  // left, bottom, right, top
};
FitSizeModule& node_fitSizeModule();

// Runs dialog 175 on the document's point-edited object. "Anpassen" sets the chosen edges to the
// loops' extent (undo step 61 keeps the box before and after) and redraws: NODE_FIT_DONE;
// "Unverändert": NODE_FIT_KEPT; "Abbrechen" and the close box: NODE_FIT_CANCELLED.
int node_fitSizeDialog(Document* doc, int flags);
