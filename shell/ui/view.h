// The view of a document window: its layout (tool column, item bar, rulers, drawing area), zoom
// and origin with the stack of previous views, the scroll bars, the repaint in parts, the display
// preferences, the status line with the rulers, and the cursor position in world millimetres.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/geometry.h"
#include "core/view_coords.h"
#include "platform/xvt/xvt.h"

struct Document;

// Program-wide state of the document windows: only one window has the mouse at a time.
struct ViewModule {
    int16_t repaintDepth;       // updates being handled
    int16_t rightButton;        // a right press waits for its release
    int16_t cancelNextRelease;  // set by a double click: the release after it does nothing
    int16_t pendingClick;       // a left press that has not moved more than 3 pixels yet
    char colourName[255];       // the colour name of the status line's swatch
    char plugIconName[16];      // "#<id>": the bitmap a plug-in object's owner shows for it
};
ViewModule& view_module();
void view_resetModule();

// Layout figures.
constexpr int16_t VIEW_TOOL_ROW = 29;         // pixels per tool column button
constexpr int16_t VIEW_RULER_THICKNESS = 16;  // the horizontal ruler's height
constexpr int16_t VIEW_RULER_WIDTH = 22;      // the vertical ruler's width
constexpr double VIEW_FIT_MARGIN = 0.95;      // a fitted view leaves 5 % free
constexpr double VIEW_MAX_EXTENT = 32000.0;   // pixels the page and objects may span at most
constexpr int32_t VIEW_BORDER_PIXELS = 30;    // around all objects and the scroll extent
constexpr int32_t VIEW_CLICK_SLOP = 3;        // pixels a click may move before a drag starts

// The rectangle with top above bottom and left before right, as the toolkit takes it.
RCT view_orderedRect(Rect16 r);

// The screen's pixels per inch (horizontal, vertical); 96 where the screen does not tell.
void view_screenResolution(double* horizontal, double* vertical);

// Lays the window out again and recomputes the view (MSG_VIEW_CHANGED goes out with the
// document); with invalidate the whole window waits for a repaint.
int view_recomputeView(Document* doc, int16_t invalidate);
// Zooms to fit the box (null: the page) with 5 % free, centred; false for a box without width or
// height, which changes nothing.
int16_t view_showWholePage(Document* doc, const Box* box);
// Zooms to the objects (with Ctrl held the selection), with a 30-pixel border.
void view_showAllObjects(Document* doc);
void view_showPreviousView(Document* doc);
void view_pushPreviousView(Document* doc);
// Lowers the zoom so that the page, the objects and the world origin span at most 32000 pixels.
void view_limitZoom(Document* doc);
void view_computeScrollExtents(Document* doc);
void view_updateScrollBars(Document* doc);
// A scroll bar event (E_HSCROLL, E_VSCROLL) of the document's window.
void view_scrollEvent(Document* doc, const EVENT* ep);
void view_invalidateDrawing(Document* doc, int16_t withRulers);
// After the colour swatch bar came or went: layout, caches and the whole window.
void view_refreshLayout(Document* doc, WINDOW win);
void view_paintWindow(WINDOW win, const RCT* update);
// The display preferences dialog (129): true when a value that shows on screen changed.
int16_t view_preferencesCmd(Document* doc);

// Ruler spacing: ticks every step (in the unit), labels showing value ÷ divisor.
struct RulerScale {
    double step;
    double divisor;
};
// The spacing for the scale, the unit and the page height; -1 (nothing drawn) for a scale or
// page height that is not a finite positive number.
int view_rulerScale(double pixelsPerMm, int32_t unit, double pageHeight, RulerScale* out);

// A ruler label: the value ÷ divisor with the unit's decimals (one for inches, none else).
void view_rulerLabel(char* out, size_t size, int32_t unit, double value, double divisor);

// Fills the status line (items 0 to 10 of the document's item bar) when it is shown.
void view_updateStatusLine(Document* doc);
void view_redrawStatusLine(Document* doc);
void view_paintRulers(Document* doc);
// The XOR marks of the cursor position on both rulers; the old ones go first.
void view_drawCursorMarks(Document* doc, int16_t eraseOnly);
// The margin lines across the drawing area and their markers on the rulers.
void view_drawRulers(Document* doc);
void view_drawRulerMarker(Document* doc, Point16 at, int32_t marker);

// The cursor position from a mouse event, or from the tablet (null): world position rounded to
// the snap grid during a drag with snap on, else to the cursor steps (mouse) or tablet step.
void view_trackCursorPosition(Document* doc, const EVENT* mouse);
