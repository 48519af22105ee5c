// Point-edit mode of a document window: entering and leaving it, its tools and the routing of the
// window's events, its menu commands, and the display of the edited object's loops with their
// point markers. One document of the program is in the mode at a time.
#pragma once

#include <cstdint>

#include "core/view_coords.h"
#include "platform/xvt/xvt.h"

struct Document;
struct DocObject;
struct NodePoint;
struct NodeLoop;

// Tablet events of the document window: user events whose data is a NodeTabletEvent.
enum : long {
    DIGI_EV_PRESS = 70,
    DIGI_EV_RELEASE = 71,
    DIGI_EV_MOVE = 72,
    DIGI_EV_DOUBLE = 73,
};
struct NodeTabletEvent {
    int16_t v, h;
    int16_t shift, control;
};

// Marker sheets of the mode.
enum : int {
    NODE_PICT_MARKERS = 300,        // 7 x 7 cells
    NODE_PICT_LARGE_MARKERS = 301,  // 11 x 11 cells
    NODE_PICT_GLYPHS = 330,         // 11 x 11 cells
};

// The program-wide state of the mode.
struct NodeModeModule {
    int16_t active;
    int16_t entering;
    int16_t rightButton;
    int16_t clickPending;
    int32_t hitLoop = -1;  // loop hit by the last press; -1 none
    Document* doc;         // the document in the mode
    WINDOW sheets[3];      // the marker sheets (300, 301, 330)
    int16_t splines;       // the spline work arrays are held
    int16_t tabletEvent;   // the event being handled came from the tablet
    int32_t digiGlobal;    // DIGIGLBL: 1 direction arrows, 2 coloured markers, 4 large markers
    int32_t lineXor;       // LINEXOR: 0 vertices drawn a second time
    int16_t bandShown;     // the rubber band is drawn
    Rect16 band;           // its window rectangle
};
NodeModeModule& node_modeModule();
void node_resetModule();
// Binds DIGIGLBL and LINEXOR (before the settings are read). 0.
int node_bindSettings();

// Results and messages of the mode.
enum : int { NODE_STR_NO_MEMORY = 2001, NODE_STR_ASK_SAVE = 2137, NODE_STR_BAD_SIZE = 2059 };

// Enters the mode on the document's selected point-data object, or on a new one when nothing is
// selected. 1 entered; 0 not (another document is in the mode, or memory is short: message 2001).
int16_t node_enterMode(Document* doc);
// Leaves the mode; without force the user is asked whether the changes stay. 1 left, 0 the user
// cancelled (the mode stays on).
int16_t node_leaveMode(Document* doc, int16_t force);
// Ends the current tool and starts tool (a negative tool: -tool, keeping its sub-tool). Non-zero
// when the display changed.
int16_t node_setTool(Document* doc, int32_t tool);
// The document's edit hook while the mode is on: non-zero when the mode took the event.
int node_windowEvent(Document* doc, EVENT* ev);
// A menu or item-bar command of the mode: non-zero when handled; 0 lets the shell have it.
int16_t node_menuCommand(Document* doc, int32_t command);

// Display.
// Window points {v, h} (v in the low half) of count points.
void node_toScreen(Document* doc, const NodePoint* points, int32_t* screen, int32_t count);
// Draws one loop, or every visible loop for -1, in XOR: its outline and its markers as asked.
void node_drawLoops(Document* doc, int32_t loop, int16_t markers, int16_t outline);
// XOR polyline through n window points in the colour; with the loop's records, the direction
// arrow at its start.
void node_drawPolyline(WINDOW win, const int32_t* screen, int32_t n, COLOR colour,
                       const NodePoint* points);
// The markers of count records (fillers skipped).
void showPointCodes(WINDOW win, const NodePoint* points, const int32_t* screen, int32_t count);
// The selection mark of one point.
void togglePoint(WINDOW win, uint32_t code, int32_t screenPoint);
// Glyph g (0..4) of sheet 330 at the point: its top-left 11 pixels above it, or centred on it.
void node_drawMarkerGlyph(WINDOW win, int32_t glyph, int32_t screenPoint, int16_t centred);
// Shows what the node editor kept for the user, oldest first (the command layer's step once an
// event ends).
void node_tellUser();
// Frees the coloured marker cells made for the mode's run.
void node_freeDrawCells();
// The mode's part of a repaint: every loop in the view, then the current tool's overlay.
void node_redrawVisible(Document* doc);
// Drawing stays inside the view and inside a clip already set (a repaint's area): XOR outside
// what is repainted would be left behind.
struct NodeViewClip {
    WINDOW win;
    RCT saved{};
    bool had;
    explicit NodeViewClip(Document* doc);
    ~NodeViewClip();
    NodeViewClip(const NodeViewClip&) = delete;
    NodeViewClip& operator=(const NodeViewClip&) = delete;
};
