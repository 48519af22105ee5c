// Small drawing helpers of the window code: the rubber-band rectangle, a frame around a point
// pair and a bevelled panel in the style of the program's buttons.
#pragma once

#include <cstdint>

#include "core/view_coords.h"
#include "platform/xvt/xvt.h"

// What coord_drawRuler draws.
struct PanelRequest {
    WINDOW window;
    Rect16 rect;
    int32_t eventType;  // E_UPDATE: nothing is drawn outside the window's update region
    int16_t pressed;
    int16_t bevel3d;
    int16_t doubleBevel;
    int32_t style;  // 0 plain bevel, 1 with outline, 2 with outline and a sunken face
};

// The rectangle's outline inverted (white pen in XOR, hollow brush), corners put in order first;
// drawing the same rectangle again restores the window.
void coord_drawRubberRect(WINDOW win, Rect16 rect);
// The rectangle one pixel outside the two points, black pen, filled with the brush (white when
// null), in copy mode.
void coord_drawBoxAround(WINDOW win, Point16 topLeft, Point16 bottomRight, const CBRUSH* brush);
// A bevelled panel in the button face, shadow and highlight colours; the window's drawing tools
// are kept.
void coord_drawRuler(PanelRequest req);
