// The tools of a document window: the tool sets with their rows, the tool column, the choice of
// the current tool with its cursor, the flyout palettes, and the canvas interactions the tools
// run with the mouse and the arrow keys (rubber band, margin lines, measuring line, moving,
// nudging, aligning, mirroring, scaling, rotating, slanting and distorting).
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/ui/ui_screen.h"
#include "core/view_coords.h"
#include "platform/xvt/xvt.h"

struct Document;
struct DocObject;

enum : int32_t {
    TOOL_SELECT = 1,
    TOOL_ZOOM = 2,
    TOOL_MEASURE = 6,
    TOOL_COLOUR = 37,
    TOOL_FRAME = 38,
    TOOL_TEXT = 39,
    TOOL_SYMBOL = 40,
    TOOL_BITMAP = 41,
    TOOL_SLANT = 42,
    TOOL_ROTATE = 43,
    TOOL_DISTORT = 44,
    TOOL_MIRROR = 45,
    TOOL_ALIGN = 46,
    TOOL_NODES = 50,
    TOOL_RESET = 51,
    TOOL_NUMERIC = 52,
    TOOL_PLUGIN = 94,
    TOOL_IMPORT = 96,
    TOOL_EXPORT = 97,
};

// Palette-only choices.
enum : int32_t {
    TOOL_ALIGN_LEFT = 72,
    TOOL_ALIGN_CENTRE_H = 73,
    TOOL_ALIGN_RIGHT = 74,
    TOOL_ALIGN_TOP = 75,
    TOOL_ALIGN_CENTRE_V = 76,
    TOOL_ALIGN_BOTTOM = 77,
    TOOL_ALIGN_CENTRE = 78,
    TOOL_VARIANT_ARC = 79,
    TOOL_VIEW_LAST = 82,
    TOOL_VIEW_ALL = 83,
    TOOL_VIEW_PAGE = 84,
    TOOL_MIRROR_NONE = 85,
    TOOL_MIRROR_H = 86,
    TOOL_MIRROR_V = 87,
    TOOL_MIRROR_BOTH = 88,
    TOOL_MARGINS_AROUND = 93,
    TOOL_MARGINS_ZERO = 95,
};

// Interaction states (Document::dragOperation).
enum : int32_t {
    TRACK_NONE = 0,
    TRACK_MARGIN_LINE = 1,
    TRACK_ROTATE = 2,
    TRACK_SLANT = 3,
    TRACK_TEXT_ARC = 4,
    TRACK_MEASURE = 7,
    TRACK_MOVE = 10,
    TRACK_SCALE = 11,
    TRACK_CORNERS = 12,
    TRACK_PERSPECTIVE = 13,
    TRACK_FLYOUT = 16,
    TRACK_NUDGE = 17,
};

// One button of a tool set.
struct ToolDef {
    int16_t cursor;  // 0 the arrow, 1 the text cursor, 128 and up the program's cursors
    int16_t rubberBand;
    int16_t handleScale;
    int16_t move;
    int16_t clickSelect;
    int32_t variants;
    int32_t reserved;
    int16_t variantCursorBase;
};

constexpr int16_t TOOL_CELL = 29;  // a button or palette cell with its gap, in pixels
constexpr int32_t TOOL_MAX_LEVELS = 2;

using FlyoutTrackFn = void (*)(Document* doc, PNT mouse);
using FlyoutCloseFn = void (*)(Document* doc);

// One open palette.
struct FlyoutLevel {
    Rect16 cells;  // window pixels
    ScreenSave save;
    Rect16 saved;  // the cells grown by 2 pixels: repainted when the level closes
    int32_t chosen;
    int32_t rows, columns;
    const int32_t* table;
    FlyoutTrackFn track;
    FlyoutCloseFn close;
    int32_t openSubTool;
};

// Program-wide state of the tools: one drag runs at a time.
struct ToolModule {
    FlyoutLevel levels[TOOL_MAX_LEVELS];
    int32_t depth;
    // rubber band and margin line
    Rect16 bandRect;
    int32_t marginIndex;
    int32_t marginAxis;
    double marginStart;
    Point16 marginPoint;
    // measuring line
    bool measuring;
    WorldPoint measureStart;
    Point16 measureLast;  // v -1: no line drawn
    Point16 measureLine[2];
    // moving and nudging
    int16_t dx, dy;
    double nudgeX, nudgeY;
    int16_t nudgeActive;
    // scaling, rotating, slanting, distorting
    Box startBox;
    WorldPoint startHandles[8];
    WorldPoint pivot;
    double startX, startY, startRotation, angleOffset, savedSlant, angleStep;
    double k1, k2, sinR, cosR;
    bool nothingDrawn;
    Point16 quad[4];
    int32_t quadDh, quadDv;
    Point16 lastMouse;
    double startWidth, startArc;
    int16_t startPersp;
    double startPerspA, startPerspB;
    double pf[4];  // perspective factors
};
ToolModule& tool_module();
void tool_resetModule();

// Tool sets and tables.
const ToolDef* tool_currentRow(const Document* doc);
// 1-based position of the id in the document's current tool set, -1 when absent.
int32_t tool_toolButtonIndex(const Document* doc, int32_t id);
int32_t tool_findInTable(const int32_t* table, int32_t count, int32_t value);
// The tool of the current set at the 1-based button; -1 when there is none.
int32_t tool_setTool(const Document* doc, int32_t button);
// Points the document at the normal set with the selection tool current.
void tool_initDocument(Document* doc);

// The column button under the mouse event's point (1-based; copies Shift and Ctrl into the
// document); -1 outside the column or past its last button.
int32_t tool_hitToolbox(Document* doc, const EVENT* ep);
// Chooses a tool; a negative id is the temporary choice of tool -id.
void tool_select(Document* doc, int32_t id);
void tool_setCurrentTool(Document* doc, int32_t id);
void tool_restorePreviousTool(Document* doc);
// The current tool's cursor in the document's window.
void tool_setCursor(Document* doc);
void tool_drawToolbox(Document* doc);
void tool_drawToolButton(Document* doc, int16_t pressed);

// Flyout palettes. Flags: 1 at the anchor tool's button, 2 nested upward, 4 nested leftward.
void tool_openFlyout(Document* doc, const int32_t* table, int32_t anchor, int32_t columns,
                     int32_t rows, int32_t flags, FlyoutTrackFn track, FlyoutCloseFn close);
void tool_trackFlyout(Document* doc, PNT mouse);
int32_t tool_closeFlyout(Document* doc);
// The right press in the drawing area.
void tool_openToolPalette(Document* doc);
// While a text is edited in place: a sub-tool of the text set chosen (from the tool column or
// the palette), and the text set's palette of a right press.
void tool_selectTextSubTool(Document* doc, int32_t id);
void tool_selectTextTool(Document* doc);

// Asks for the window rectangle of the document's window to be repainted.
void tool_invalidateRect(Document* doc, Rect16 r);

// Rubber band, margin lines, measuring line.
void tool_beginRubberBand(Document* doc);
void tool_trackRubberBand(Document* doc);
void tool_endRubberBand(Document* doc);
int tool_beginMarginDrag(Document* doc, int32_t axis);
void tool_trackMarginDrag(Document* doc);
void tool_endMarginDrag(Document* doc);
int tool_beginMeasure(Document* doc);
void tool_trackMeasure(Document* doc);
void tool_endMeasure(Document* doc);

// Moving, nudging, aligning and mirroring.
void tool_beginMove(Document* doc);
void tool_trackMove(Document* doc);
void tool_endMove(Document* doc);
// A repaint inside clip wiped the outlines a move shows there: they are drawn again, so that the
// move's next step erases what the screen shows.
void tool_repaintMoveOutlines(Document* doc, const RCT* clip);
void tool_applyMove(Document* doc, int16_t placing, int16_t fromKeyboard);
int tool_keyEvent(Document* doc, const EVENT* ep);
int tool_keyNudge(Document* doc, const EVENT* ep);
void tool_drawNudgePreview(Document* doc, int16_t keep);
void tool_alignSelection(Document* doc, int32_t choice);
void tool_mirrorSelection(Document* doc, int32_t choice);

// The handle drags of the rotate, slant and distortion tools, and the track and end of every
// handle drag by the interaction state. The begin answers false when the current tool has no
// handle drag of its own.
bool tool_beginTransform(Document* doc, DocObject* obj);
void tool_trackTransform(Document* doc, DocObject* obj);
void tool_endTransform(Document* doc, DocObject* obj);

// The rotation (769) and slant (770) commands: the first selected object's angle asked for.
void tool_rotateCmd(Document* doc);
void tool_slantCmd(Document* doc);

// Scaling by handle drag.
void tool_beginScale(Document* doc, DocObject* obj);
void tool_trackScale(Document* doc, DocObject* obj);
void tool_endScale(Document* doc, DocObject* obj);
Box tool_scaleBox(Document* doc, const Box* start, int32_t handle);
void tool_rescaleTextObject(DocObject* obj, const Box* start, const Box* now, int16_t edgeHandle,
                            int16_t adjustPosition);
