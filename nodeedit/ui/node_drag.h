// Dragging in point-edit mode: the selected points moved, turned or copied with an XOR preview,
// the reference marks (rotation centre, axes, reference box) placed and drawn, the align
// commands, and the scale tool's box with its handles and dialog.
#pragma once

#include <cstdint>

struct Document;
struct UndoEntry;

// Drag states of this part (Document::dragOperation).
enum : int32_t { NODE_OP_SCALE = 11 };

// The drag of the selected points, from the press on a selected point to the release.
struct NodeDragModule {
    int16_t active = 0;
    int16_t drawn = 0;  // the preview is on the screen
    int16_t copy = 0, rotate = 0;
    int16_t wholeLoop = 0;   // the current group's loop is previewed whole
    int32_t loop = -1;       // the current group's loop
    int32_t dx = 0, dy = 0;  // the translation the preview shows, 1/1000 mm
    double angle = 0;        // the rotation it shows, counter-clockwise
    int32_t pieces = 0;      // groups in the preview
    int32_t previewPoints = 0;
};
NodeDragModule& node_dragModule();

// Starts a drag of the selected points from the hit point (rotate: about the centre). Nothing
// starts without a group holding the hit point.
void node_beginPointDrag(Document* doc, int16_t rotate);
// The same for typed values (typed: without a pressed point, from the group of the last hit or
// the first group). 1 when a drag is on.
int16_t node_beginDrag(Document* doc, int16_t rotate, int16_t typed);
// A move while the drag runs: the preview follows the cursor.
void node_dragPoints(Document* doc);
// The release: one step moves, turns or copies the selected points.
void node_endPointDrag(Document* doc);

// The rotation centre.
void node_drawCentreMarker(Document* doc);
int16_t node_hitCentreMarker(Document* doc);
void node_dragCentreMarker(Document* doc);
void node_endCentreDrag(Document* doc);
// The axes: a press of tool 9 or 10 (1 when it took the axis), its moves and release.
int16_t node_pressAxisTool(Document* doc, int32_t tool);
void node_dragAxis(Document* doc);
void node_endAxisDrag(Document* doc);
void node_drawAxis(Document* doc, int32_t axis);
// The reference box's guides over the view.
void node_drawReferenceGuides(Document* doc);
// The align palette's codes; 0 for a code it does not know.
int16_t node_alignCommand(Document* doc, int32_t code);
// Enter with the alignment axis tool: the selected points onto the axis.
void node_alignToAxisCmd(Document* doc);
// The marks of the current tool drawn (once more: XOR), as a tool's start and end and a repaint
// draw them.
void node_drawToolMarks(Document* doc);

// The scale tool.
int16_t node_setScaleBox(Document* doc);
void node_drawScaleBox(Document* doc, int16_t erase);
int16_t node_pressScaleTool(Document* doc);
void node_beginScaleDrag(Document* doc, int32_t column, int32_t row);
void node_dragScale(Document* doc);
void node_endScaleDrag(Document* doc);
// The object-geometry dialog on the box: -1 without a box shown, else 0.
int32_t node_scaleDialog(Document* doc);
void node_scaleUndoHook(Document* doc, int32_t event, UndoEntry* entry);
