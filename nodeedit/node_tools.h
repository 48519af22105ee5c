// The tool set of a document window in point-edit mode: the column's buttons with their tool ids,
// cursors and what a drag or click does with each, the sub-tools of the corner tool, and the
// codes of the drags in progress.
#pragma once

#include <cstdint>

enum : int32_t {
    NODE_TOOL_POINTER = 1,
    NODE_TOOL_ZOOM = 2,
    NODE_TOOL_LEAVE = 3,
    NODE_TOOL_DRAW = 4,
    NODE_TOOL_CAD = 5,
    NODE_TOOL_MEASURE = 6,
    NODE_TOOL_BOX = 7,
    NODE_TOOL_CENTRE = 8,
    NODE_TOOL_MIRROR = 9,
    NODE_TOOL_ALIGN = 10,
    NODE_TOOL_CORNER = 11,
    NODE_TOOL_CUT = 12,
    NODE_TOOL_TABLET_OFF = 31,
    NODE_TOOL_TABLET_ON = 32,
    NODE_TOOL_REFBOX = 46,
    NODE_TOOL_ORDER = 58,
    NODE_TOOL_NONE = -2,  // the tablet's button without a tablet
};
enum : int32_t { NODE_SUB_CORNER = 53, NODE_SUB_SMOOTH = 54 };

// Drags in progress (Document::dragOperation).
enum : int32_t {
    NODE_OP_NONE = 0,
    NODE_OP_MARGIN = 1,
    NODE_OP_POINT_DRAG = 6,
    NODE_OP_MEASURE = 7,
    NODE_OP_CORNER_HANDLE = 8,
    NODE_OP_CAPTURE = 14,
    NODE_OP_FLYOUT = 16,
    NODE_OP_CENTRE = 18,
    NODE_OP_AXIS = 19,
    NODE_OP_CAD = 20,
};

// One button of the column.
struct NodeToolRow {
    int32_t id;
    int16_t cursor;  // 0 the arrow; the corner tool adds its sub-tool to cursorBase
    int16_t rubberBand;
    int16_t dragPoints;
    int16_t clickSelects;
    int16_t cursorBase;
};

constexpr int32_t NODE_TOOL_COUNT = 15;
constexpr int32_t NODE_TOOL_COUNT_NO_TABLET = 14;
constexpr NodeToolRow NODE_TOOLS[NODE_TOOL_COUNT] = {
    {NODE_TOOL_POINTER, 0, 1, 1, 1, 0},  {NODE_TOOL_ZOOM, 128, 1, 0, 0, 0},
    {NODE_TOOL_LEAVE, 0, 0, 0, 0, 0},    {NODE_TOOL_DRAW, 144, 0, 0, 0, 0},
    {NODE_TOOL_CAD, 145, 1, 0, 0, 0},    {NODE_TOOL_MEASURE, 143, 0, 0, 0, 0},
    {NODE_TOOL_BOX, 147, 1, 0, 1, 0},    {NODE_TOOL_CENTRE, 148, 1, 1, 1, 0},
    {NODE_TOOL_MIRROR, 141, 0, 0, 1, 0}, {NODE_TOOL_ALIGN, 0, 1, 0, 1, 0},
    {NODE_TOOL_CORNER, 0, 1, 0, 1, 200}, {NODE_TOOL_CUT, 146, 0, 0, 0, 0},
    {NODE_TOOL_ORDER, 149, 0, 0, 0, 0},  {NODE_TOOL_REFBOX, 0, 1, 0, 1, 0},
    {NODE_TOOL_NONE, 0, 0, 0, 0, 0},
};

// The tool id of the column's button (1-based): the tablet's button shows NODE_TOOL_TABLET_OFF
// while a tablet is configured (capture is off), NODE_TOOL_NONE without one; -1 past the column.
int32_t node_toolId(int32_t button);

// The row of a tool id; null when the set has none. The tablet's ids have the empty row.
inline const NodeToolRow* node_toolRow(int32_t id) {
    if (id == NODE_TOOL_TABLET_OFF || id == NODE_TOOL_TABLET_ON) id = NODE_TOOL_NONE;
    for (const NodeToolRow& r : NODE_TOOLS)
        if (r.id == id) return &r;
    return nullptr;
}
