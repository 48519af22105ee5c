// The tools of a document window's tool column: which button lies under the mouse, the choice of
// the current tool and the tool's cursor. What a tool does on the canvas is the tool's own.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct Document;

enum : int32_t {
    TOOL_SELECT = 1,
    TOOL_ZOOM = 2,
    TOOL_MEASURE = 6,
    TOOL_FRAME = 38,
    TOOL_TEXT = 39,
    TOOL_SLANT = 42,
    TOOL_ROTATE = 43,
    TOOL_DISTORT = 44,
};

// The tool of the normal set at the column's button (0 first); -1 when there is none.
int32_t tool_normalSetTool(int32_t button);
// The column button under the mouse event's point; -1 outside the column.
int32_t tool_hitToolbox(Document* doc, const EVENT* ep);
// Makes the tool current, the one before it the previous tool; a negative id is the temporary
// choice of tool -id.
void tool_select(Document* doc, int32_t id);
// The current tool's cursor in the document's window.
void tool_setCursor(Document* doc);
