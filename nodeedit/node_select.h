// Picking points and segments of the point-edited loops, and the selection that clicks, the
// rubber band and the select commands make. The points and loop flags change here; the markers on
// screen are the caller's to draw again.
#pragma once

#include <cstdint>

struct Document;

// Half the side of the square around the cursor that a hit must lie in, in pixels.
constexpr int32_t NODE_HIT_PIXELS = 5;

// The loop whose segment lies nearest the cursor, or -1; sets the state's current point.
int32_t node_hitSegment(Document* doc);
// A click of a point-picking tool at the cursor: picks a point (or else a segment) and changes
// the selection with Shift and Control. The loop hit, or -1.
int32_t node_clickPoint(Document* doc);
// Selects the points inside the rectangle from the press (pressY, pressX) to the band's end
// (bandY, bandX), in mm; without Shift every other point is deselected.
void node_selectInRect(Document* doc);
// Deselects the points of every loop showing markers. 0 with Shift down (nothing changes), else 1.
int16_t node_deselectAll(Document* doc, int16_t keepMarkers);
// 1: every point of every loop, markers shown. 0: the points of the loops showing markers
// deselected, their markers hidden.
void node_selectAll(Document* doc, int16_t select);
// One loop (or all with -1): its points selected or not, its markers flag showMarkers (always
// shown when selecting).
void node_setLoopSelection(Document* doc, int32_t loop, int16_t select, int16_t showMarkers);
