// Dialog 175 "Größe anpassen...": fits chosen edges of the point-edited object's frame (its zero
// point, top and right) to the extent of its loops, as one undo step "Größe anpassen".
#pragma once

#include <cstdint>

struct Document;
struct UndoEntry;

enum : int { RES_DLG_FIT_SIZE = 175 };
// Controls of dialog 175.
enum : int {
    FITDLG_FIT = 1,
    FITDLG_CANCEL = 2,
    FITDLG_KEEP = 4,
    FITDLG_X = 5,
    FITDLG_Y = 6,
    FITDLG_HEIGHT = 7,
    FITDLG_WIDTH = 8,
    FITDLG_ZERO_PAIR = 9,   // switches x and y together
    FITDLG_SIZE_PAIR = 10,  // switches height and width together
};
// Answers of node_fitSizeDialog.
enum : int { NODE_FIT_DONE = 0, NODE_FIT_CANCELLED = 1, NODE_FIT_KEPT = 2 };

// The boxes checked last; all four at first.
struct FitSizeModule {
    int16_t checked[4] = {1, 1, 1, 1};  // zero point x, zero point y, height, width
};
FitSizeModule& node_fitSizeModule();

// Runs dialog 175 on the document's point-edited object (hideUnchanged: without "Unverändert", as
// the menu offers it). "Anpassen" fits the checked edges to the loops' extent as one step and
// redraws: NODE_FIT_DONE; "Unverändert": NODE_FIT_KEPT; "Abbrechen" and the close box:
// NODE_FIT_CANCELLED.
int node_fitSizeDialog(Document* doc, int16_t hideUnchanged);
// The frame step: before (after = 0) opens the step and writes the frame into its slot 1, after
// (1) writes it into slot 2. The rulers' margin drag in point-edit mode records with it too.
int node_undoWriteBox(Document* doc, int16_t after);
// Its restore: the frame of before (undo) or after (redo) back, the window redrawn. 1.
int16_t node_undoReadBox(Document* doc, UndoEntry* entry, int32_t direction);
