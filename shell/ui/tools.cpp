#include "shell/ui/tools.h"

#include <cstdlib>

#include "document/document.h"
#include "shell/ui/view.h"

namespace {

struct ToolRow {
    int32_t id;
    int16_t cursor;  // 0 the arrow, 1 the text cursor, 128 and up the program's cursors
};

// The normal set, top to bottom.
constexpr ToolRow kNormalSet[DOC_NORMAL_TOOL_COUNT] = {
    {TOOL_SELECT, 0},  {TOOL_ZOOM, 128},
    {50, 0},           {TOOL_FRAME, 130},
    {TOOL_TEXT, 1},    {40, 0},
    {41, 0},           {TOOL_MEASURE, 143},
    {TOOL_SLANT, 133}, {TOOL_ROTATE, 131},
    {TOOL_DISTORT, 0}, {45, 0},
    {46, 0},
};
constexpr int16_t kDistortCursorBase = 134;

}  // namespace

int32_t tool_normalSetTool(int32_t button) {
    return button >= 0 && button < DOC_NORMAL_TOOL_COUNT ? kNormalSet[button].id : -1;
}

int32_t tool_hitToolbox(Document* doc, const EVENT* ep) {
    if (!doc || !ep || !(doc->viewFlags & VIEW_F_TOOLBAR)) return -1;
    const PNT p = ep->v.mouse.where;
    const Rect16 r = doc->toolboxRect;
    if (p.h < r.left || p.h > r.right || p.v < r.top || p.v > r.bottom) return -1;
    const int32_t button = (p.v - r.top) / VIEW_TOOL_ROW;
    return button < doc->toolCount ? button : -1;
}

void tool_select(Document* doc, int32_t id) {
    if (!doc || id == 0) return;
    const int32_t tool = std::abs(id);
    if (tool == doc->tool) return;
    doc->previousTool = doc->tool;
    doc->tool = tool;
    if (tool == TOOL_DISTORT && id > 0) doc->toolVariant = 0;
    tool_setCursor(doc);
}

void tool_setCursor(Document* doc) {
    if (!doc || !doc->window) return;
    int16_t cursor = 0;
    for (const ToolRow& row : kNormalSet)
        if (row.id == doc->tool) cursor = row.cursor;
    if (doc->tool == TOOL_DISTORT) cursor = int16_t(kDistortCursorBase + doc->toolVariant);
    xvt_win_set_cursor(doc->window, CURSOR(cursor));
}
