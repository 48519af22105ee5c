// The draw-points tool: loops clicked point by point (or continued after one selected point) with
// a live point that follows the cursor, the current point code, and a history of the points fixed
// so that they can be taken back and brought again while a loop is drawn.
#pragma once

#include <cstdint>

struct Document;

// Messages of the tool.
enum : int { NODE_STR_SEVERAL_GROUPS = 2028 };

// Starts the tool: with one selected point its loop is continued behind it (step "Einfügen"),
// with nothing selected the first click begins a new loop (step "Digitalisieren"). False with
// several runs or a run of more than one point selected (message 2028).
bool node_drawStart(Document* doc);
// The live point to the cursor (Control snaps it onto a point nearby).
void node_drawTrack(Document* doc);
// Fixes the live point at the cursor; with record the point goes into the history. 1 added; 0 on
// the place of its neighbour (or without room in the loop).
int node_drawAddPoint(Document* doc, int16_t record);
void node_suspendDrawTool(Document* doc);
void node_resumeDrawTool(Document* doc);
// The current point code (2 line, 3 curve break, 4 and 5 curve), also the live point's inside a
// loop.
void node_drawSetCode(Document* doc, int32_t code);
void node_drawCycleCode(Document* doc);
// The loop being drawn ends open, or closed onto its start.
void node_drawEndLoop(Document* doc);
void node_drawCloseLoop(Document* doc);
// Ends the loop open and the tool (the caller makes another tool current).
void node_drawStop(Document* doc);
// The last point fixed taken back, and brought again.
void node_drawUndoPoint(Document* doc);
void node_drawRedoPoint(Document* doc);
// Points fixed that can be taken back, and points in the history.
void node_drawHistory(Document* doc, int32_t* set, int32_t* recorded);
// The tool's part of a repaint: the loop being drawn and the live segment.
void node_drawToolRepaint(Document* doc);
// A cell of the tool's palette: 1 ends the tool, 13 closes the loop, 14 ends it open, 16 to 19 set
// the codes 2 to 5, 52 opens the point dialog. 1 when the cell is the tool's.
int16_t node_flyout4Chosen(Document* doc, int32_t cell);
