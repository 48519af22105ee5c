// The in-place editor's share of the document window: its item bar in place of the document's
// (caret line and column, characters, caret position, size, line width and font of the typed
// characters, and the buttons of the document's commands it keeps), its tool set in the tool
// column, the choice of its sub-tools and the mouse in the drawing area.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/xvt/xvt.h"

struct ItemBar;

constexpr int32_t TEXT_BAR_ITEMS = 19;

// Ids of the bar's value fields.
enum : int32_t {
    TEXT_BAR_POSITION = 0,  // caret line and column
    TEXT_BAR_COUNT = 1,     // characters without line ends
    TEXT_BAR_X = 3,
    TEXT_BAR_Y = 4,
    TEXT_BAR_SIZE = 6,
    TEXT_BAR_WIDTH = 7,  // of the caret's line
    TEXT_BAR_FONT = 8,
    TEXT_BAR_DRAG_A = 9,  // values of a drag sub-tool
    TEXT_BAR_DRAG_B = 10,
};

// The editor's sub-tools (the text set of the tool column) and its palette cells.
enum : int32_t {
    TEXT_TOOL_ZOOM = 2,
    TEXT_TOOL_LEAVE = 3,
    TEXT_TOOL_COLOUR = 37,
    TEXT_TOOL_SLANT = 42,
    TEXT_TOOL_COPY_PREVIOUS = 51,
    TEXT_TOOL_ATTRIBUTES = 52,
    TEXT_TOOL_LINE_SPACING = 63,
    TEXT_TOOL_SUPERSCRIPT = 64,
    TEXT_TOOL_SUBSCRIPT = 65,
    TEXT_TOOL_ALIGNMENT = 66,
    TEXT_TOOL_CURSOR = 67,
    TEXT_TOOL_MOVE = 68,
    TEXT_TOOL_ALIGN_LEFT = 69,  // 70 centred, 71 right, 98 justified
    TEXT_TOOL_ALIGN_JUSTIFIED = 98,
};
constexpr int32_t TEXT_TOOL_COUNT = 11;

int text_editCreateBar(Document* doc);
void text_editFreeBar(Document* doc);
// A click on a button: its command, first offered to the editor, else to the menus.
int16_t text_editBarClicked(ItemBar* bar, int32_t itemId, int32_t code, int32_t value,
                            int32_t modifiers);
// The bar's values from the caret; also the document's status line while editing.
void text_editUpdateBar(Document* doc);

// The tool column shows the editor's set with the text cursor current (on), or the standard set
// with the selection tool (off).
void text_editUseToolSet(Document* doc, bool on);

// What a sub-tool does in the editor, by what happens to it.
enum TextToolStep : int32_t {
    TEXT_TOOL_STEP_ENTER = 0,   // it became current (the drags start their frame)
    TEXT_TOOL_STEP_LEAVE = 1,   // another takes its place
    TEXT_TOOL_STEP_RUN = 2,     // a one-shot choice: attributes, colour, super- and subscript
    TEXT_TOOL_STEP_NUMBER = 3,  // the numeric prompt of the current drag
    TEXT_TOOL_STEP_ALIGN = 4,   // an alignment cell chosen (69, 70, 71, 98)
    TEXT_TOOL_STEP_DRAG = 5,    // the drag of the current sub-tool: begin on a move
    TEXT_TOOL_STEP_TRACK = 6,
    TEXT_TOOL_STEP_END = 7,
};
// The one place where the sub-tools of character attributes, alignment and the move, slant and
// line-spacing drags reach the editor. 1 when the step was done; 0 when the tool has nothing to
// do (the program beeps for a choice the editor cannot make).
int text_editToolAction(Document* doc, int32_t tool, TextToolStep step);

// The mouse while editing (the window hook's share): a press in the drawing area places the
// caret, a drag selects, a double click selects a word. 1 when the editor took the event;
// presses on the tool column, the rulers and the bars and right presses go on to the window.
int text_editMouseEvent(Document* doc, EVENT* ev);
// The caret at the document's cursor position.
void text_editHitTest(Document* doc);
// The text cursor's mouse: a press erases the highlight and places the caret hidden; a drag
// selects from the caret to the pointer; a release shows the caret; a double click selects the
// word at the caret.
void text_editMouseDown(Document* doc);
void text_editDragSelect(Document* doc);
void text_editMouseUp(Document* doc);
void text_editSelectWord(Document* doc);
