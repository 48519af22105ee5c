// The document record: one open sign with its file, page, information texts, object list,
// selection, undo state, the view state of its window and the slots its objects are drawn
// through.
//
// World coordinates are millimetres with y up; point pairs are stored y first.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/contour.h"
#include "core/transform.h"
#include "core/view_coords.h"
#include "document/doc_object.h"
#include "platform/fsys.h"

// Records of other modules, held by pointer only.
struct XvtWinHandle;  // the toolkit's window handle (WINDOW)
struct EVENT;         // the toolkit's event
struct UndoState;
struct ItemBar;

// mode
// Result codes of the document record functions.
enum : int { DOC_ERR_NULL = -1 };

constexpr uint32_t DOC_MODE_EDIT = 0x01;
constexpr uint32_t DOC_MODE_NODE_EDIT = 0x10;
constexpr uint32_t DOC_MODE_OUTPUT_COPY = 0x20;
constexpr uint32_t DOC_MODE_TEXT_EDIT = 0x80;
constexpr uint32_t DOC_MODE_SPACING_EDITOR = 0x200;  // the spacing editor's window
constexpr uint32_t DOC_MODE_AUXILIARY = 0x400;  // a document a job plots beside its own (legend)
constexpr uint32_t DOC_MODE_ACTIVATE_MASK = 0x2F;

// flags
constexpr uint32_t DOC_F_OPENED = 0x1;
constexpr uint32_t DOC_F_HIDDEN = 0x2;
constexpr uint32_t DOC_F_PLACED = 0x4;
constexpr uint32_t DOC_F_MODIFIED = 0x10;
constexpr uint32_t DOC_F_UNTITLED = 0x20;
constexpr uint32_t DOC_F_OUTPUT = 0x100;
constexpr uint32_t DOC_F_SAVE_PREVIEW = 0x200;
constexpr uint32_t DOC_F_NEW = 0x400;
constexpr uint32_t DOC_F_DROPPED = 0x800;
constexpr uint32_t DOC_F_CAN_DELETE = 0x20000000;
constexpr uint32_t DOC_F_REDO = 0x40000000;
constexpr uint32_t DOC_F_UNDO = 0x80000000u;

// viewFlags
constexpr uint32_t VIEW_F_RULERS = 0x01;
constexpr uint32_t VIEW_F_TOOLBAR = 0x02;
constexpr uint32_t VIEW_F_STATUS = 0x04;
constexpr uint32_t VIEW_F_MARGINS = 0x08;
constexpr uint32_t VIEW_F_GRID = 0x10;
constexpr uint32_t VIEW_F_SNAP = 0x20;
constexpr uint32_t VIEW_F_SMOOTH_CURVES = 0x40;
constexpr uint32_t VIEW_F_EXTRA_CONTOURS = 0x80;
constexpr uint32_t VIEW_F_SCREEN = 0x100;
constexpr uint32_t VIEW_F_DRAW_ALL = 0x200;
constexpr uint32_t VIEW_F_PREVIEW = 0x400;

// The eight slots an object's outline is drawn through. The pass hands over points after the
// whole transform chain, in world millimetres; the record is valid only during the call.
struct DocDrawSlots {
    void (*penSelect)(Document* doc, DocObject* obj, int32_t pen);
    void (*moveTo)(Document* doc, const ContourPoint* p);
    void (*lineTo)(Document* doc, const ContourPoint* p);
    void (*arcTo)(Document* doc, const ContourPoint* start, const ContourPoint* middle,
                  const ContourPoint* end);
    void (*curveTo)(Document* doc, int32_t first, int32_t last, int32_t closedRun,
                    int32_t endsLoop);
    void (*reserved)();
    void (*objectBegin)(Document* doc, DocObject* obj);
    void (*objectEnd)(Document* doc, DocObject* obj);
};

// Defaults of new text objects, copied into the object's fields of the same names.
struct DocTextDefaults {
    char name[256];  // font name
    char dirName[32];
    double height;
    double width;
    double widthFactor;  // 1.0
    double charSpacing;
    int32_t spacingMode;
    double lineSpacing;
    int32_t textAlign;
    int32_t computedValue;  // what the text dialog computes: 0 height, 1 width (initial), 2 width
                            // factor, 3 spacing
    double italicAngle;
};

constexpr int32_t DOC_NORMAL_TOOL_COUNT = 13;
constexpr int32_t DOC_VIEW_HISTORY = 5;

struct Document {
    int (*editHook)(Document* doc, EVENT* ev);  // non-zero: the edit mode took the event
    XvtWinHandle* window;                       // null for hidden documents
    uint32_t mode;                              // DOC_MODE_*
    int32_t unit;                               // UNIT_MM, UNIT_INCH, UNIT_POINT
    Document* prevDoc;                          // nearer the head of the document list
    Document* nextDoc;
    FileSpec file;
    double pageWidth, pageHeight;  // -1.0: not set
    double margins[4];             // top, bottom, left, right
    char editor[21];
    char date[11];
    char creator[254];
    std::array<std::string, 8> infoTexts;  // Text1..Text8; empty: none
    std::string remarks;
    Rect16 viewRect;  // drawing area; clip of all document drawing
    Rect16 pageRect;
    Rect16 barRect;
    Rect16 toolboxRect;
    Rect16 vRulerRect, hRulerRect;
    Rect16 updateRect;
    uint32_t flags;      // DOC_F_*; bit 0x8 marks documents the plot window draws
    uint32_t viewFlags;  // VIEW_F_*
    int32_t refCount;
    int32_t screenCacheMode;  // 1 filled through the screen cache; 98..100 transient
    int16_t sizedOnce;
    int16_t painted;
    int16_t scrolled;
    int16_t repaintAll;
    int16_t repaintPart;
    Rect16 repaintRect;
    int32_t tool;
    int32_t toolArgument;
    int32_t toolVariant;
    int32_t toolCount;
    const void* toolTable;  // the shell's tool set, rows of 20 bytes
    DocTextDefaults textDefaults;
    char symbolDirName[32];
    double gridOriginY, gridOriginX;
    double gridStepY, gridStepX;
    double snapStepY, snapStepX;
    double cursorStepY, cursorStepX;
    double cursorStepTablet;
    double angleSnap;  // degrees
    double slantSnap;
    Point16 cursorPoint;
    int16_t shiftDown, controlDown, altDown;
    int16_t mouseCaptured;
    int32_t tabletInput;
    Point16 pressPoint, lastPoint;
    double cursorY, cursorX;
    double lastCursor[2];  // y, x
    int16_t cursorShown;
    int32_t exportState[2];
    // line steps of curve runs sent while drawing for output
    int32_t outputPointCount;
    void* screenCache;  // the shell's screen-cache records
    UndoState* undo;    // null for hidden documents
    Transform currentTransform;
    ItemBar* itemBar;
    void (*statusHook)(Document* doc);  // fills the status line while an editor runs
    PlugDataList* plugData;
    double scrollBaseX, scrollUnitX;
    int32_t scrollRangeX;
    double scrollBaseY, scrollUnitY;
    int32_t scrollRangeY;
    double originX, originY;  // world x at the left edge and y at the bottom edge of viewRect
    double zoom;
    double zoomHistory[DOC_VIEW_HISTORY];
    WorldPoint originHistory[DOC_VIEW_HISTORY];
    int32_t viewHistoryTop;  // -1: none
    double editBox[4];
    int32_t textEditFlags[2];
    void* offscreenDC;  // while a file is read: the preview image found in it
    double pixelsPerMmX, pixelsPerMmY;
    double pressY, pressX;
    double bandY, bandX;
    int16_t rubberBand;
    int16_t placementPending;
    int32_t dragOperation;
    DocObject* firstObject;  // drawn first
    DocObject* lastObject;   // drawn last, on top
    DocObject* signFrame;    // owned; outside the object list
    int16_t signFrameOn;
    DocObject* selection;
    DocObject* prevSelection;
    DocObject* placingObject;
    int32_t hitHandle;
    int32_t objectCount, selectionCount;
    DocDrawSlots drawSlots;
    int32_t previousTool;
    int16_t cursorSet;       // the tool's cursor is set while the pointer is over the drawing area
    int16_t viewChanged;     // the display values changed: the tool column is drawn again
    double statusValues[4];  // what the measuring line and the keyboard nudge show
    Rect16 swatchBarRect;    // the colour swatch bar's rectangle while it is in this window
    Point16 markPoint;       // where the rulers' cursor marks are drawn
    int16_t cursorMarks;     // they are drawn
};

// Gives the record the values a document starts with before a file is read: flags = modeArg,
// view flags 0x1CF (0x0CF when modeArg has DOC_F_PLACED), page size unset, grid and snap steps
// 10 mm, angle and slant snap 15 and 5 degrees, zoom 1, no view history, the identity transform,
// the normal tool count, text defaults with width factor 1, and zero or null elsewhere. What
// comes from the program's settings and the shell (unit, editor, date, creator, the preview
// flag, the tool table, undo state, drawing slots, list links) is the creator's. 0, DOC_ERR_NULL
// for null.
int doc_initRecord(Document* doc, uint32_t modeArg);

// Marks the document modified or not (DOC_F_MODIFIED). While an editor runs (point or in-place
// text editing) the editor keeps the flag of its own. When the flag changes, a document with a
// window shows its file name as the title, with " *" behind it while modified.
void doc_setModified(Document* doc, int16_t modified);
