// The in-place editor's sub-tools on the document window: the slant, line-spacing and move
// frames drawn in XOR and dragged with the mouse, the slant and line-spacing prompts, the colour
// choice, the attribute dialog and the alignment cells, chosen through the editor's tool column.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "document/text_records.h"
#include "fonts/ui/text_edit_bar.h"

// The document's interaction state while a frame is dragged (Document::dragOperation).
enum : int32_t {
    TEXT_TRACK_NONE = 0,
    TEXT_TRACK_SLANT = 3,
    TEXT_TRACK_LINE_SPACING = 5,
    TEXT_TRACK_MOVE = 10,
    TEXT_TRACK_SCALE = 11,
};

// Cursors of the drags.
enum : int32_t {
    TEXT_CURSOR_MOVE = 129,
    TEXT_CURSOR_SCALE = 132,
    TEXT_CURSOR_SLANT = 133,
};

// Prompts of the number dialog.
enum : int {
    TEXT_STR_SLANT_PROMPT = 2300,         // "Bitte geben Sie den Kursivwinkel ein:"
    TEXT_STR_LINE_SPACING_PROMPT = 2306,  // "Zeilenabstand eingeben:"
};

// Frame flags.
enum : uint32_t {
    TEXT_FRAME_VALID = 0x1,
    TEXT_FRAME_DRAGGING = 0x2,
    TEXT_FRAME_FIRST_MOVE = 0x4,
};

// The one drag record of the current sub-tool, in world millimetres (the frame's box in the
// text's frame).
struct TextDragRecord {
    int32_t tool;  // TEXT_TOOL_SLANT, _LINE_SPACING or _MOVE while current; 0 otherwise
    uint32_t flags;
    double top, left, bottom, right;  // the frame's box
    double angle;                     // slant: radians
    WorldPoint quad[5];               // the frame, closed
    WorldPoint handles[3];            // slant: 1, line spacing: 2, move: 3
    int32_t handleCount;
    int32_t grabbed;  // the handle being dragged; -1 the frame itself (moving)
    WorldPoint base;  // where the drag started
    // Line spacing: the lines, the distance from the reference baseline to the grabbed line's
    // baseline and the factor shown.
    int32_t firstLine, lastLine;
    double distance;
    double factor;
    double lastDx, lastDy;  // the displacement last shown
};

struct TextToolsModule {
    int32_t subTool;      // the editor's current sub-tool; 0 is the text cursor
    TextDragRecord drag;  // of the current drag sub-tool
    double barValues[4];  // what the editor bar shows while a drag sub-tool is current
    bool frameShown;      // the frame of the drag record is on the screen (XOR)
};
TextToolsModule& texttools_module();
void texttools_resetModule();

// What a sub-tool does at a step (TextToolStep of the editor's tool column): entering and
// leaving the drag sub-tools, the one-shot attribute choices, the prompts, the alignment cells and
// the drags. 1 when done.
int text_editToolStep(Document* doc, int32_t tool, int32_t step);

// The slant sub-tool.
int text_editEnterSlantTool(Document* doc);
void text_editLeaveSlantTool(Document* doc);
int text_editSlantDragStart(Document* doc);
void text_editSlantDragMove(Document* doc);
void text_editSlantDragEnd(Document* doc);
void text_editSlantFrame(Document* doc);
void text_editDrawSlantFrame(Document* doc, bool recompute);
// The line-spacing sub-tool.
int text_editEnterLineSpacingTool(Document* doc);
void text_editLeaveLineSpacingTool(Document* doc);
int text_editSpacingDragStart(Document* doc);
void text_editSpacingDragMove(Document* doc);
void text_editSpacingDragEnd(Document* doc);
void text_editSpacingHandles(Document* doc);
void text_editDrawSpacingHandles(Document* doc, bool recompute);
// The move sub-tool, which also scales by its three handles.
int text_editEnterMoveTool(Document* doc);
void text_editLeaveMoveTool(Document* doc);
int text_editMoveDragStart(Document* doc);
void text_editMoveDragMove(Document* doc);
void text_editMoveDragEnd(Document* doc);
void text_editScaleDragMove(Document* doc);
void text_editScaleDragEnd(Document* doc);
void text_editMoveFrame(Document* doc);
void text_editDrawMoveFrame(Document* doc, bool recompute);

// What the window's mouse handling calls: the drag of the current sub-tool started at the press
// (doc->pressX, pressY; window point pressPoint), continued to the cursor position (cursorX,
// cursorY) with Shift as doc->shiftDown says, and ended by the interaction state. 1 when a drag
// started or ran.
int text_editDragStart(Document* doc);
int text_editDragMove(Document* doc);
int text_editDragEnd(Document* doc);
// Around what the window shows of the text: the frame of the current drag sub-tool taken away
// before a change or a repaint, and drawn (computed anew) after it.
void text_editHideDragFrame(Document* doc);
void text_editDrawDragFrame(Document* doc);

// The prompts of the number dialog: the slant of the selection, the spacing of the selected lines.
int text_editSetSlant(Document* doc);
int text_editSetLineSpacing(Document* doc);
// The colour chooser on the current attributes: 1 when chosen.
int text_editChooseColour(Document* doc);
// The text dialog on a run (and with lineSpacing on the first line's spacing): 1 on OK, the run
// then updated.
int text_editAttributesDialog(Document* doc, TextRun* run, bool lineSpacing);
