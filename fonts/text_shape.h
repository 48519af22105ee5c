// Setting an object, usually a text, into a shape: every point of the object's outline is moved so
// that the object's box is stretched over the shape's box less a margin, and, row by row or column
// by column, over the shape's actual width or height there. The shape (a point-data object of one
// loop, flag OBJ_F_HOLDS_SHAPE_TEXT) carries the object (OBJ_F_SHAPE_TEXT | OBJ_F_INTERNAL, and
// OBJ_F_RECORD_OUTLINE until its outline is recorded into its temp contour file); the recorded
// outline is replayed, mapped, whenever the shape is drawn.
#pragma once

#include <cstdint>

#include "document/doc_object.h"
#include "document/document.h"
#include "document/undo.h"

struct OutlinePass;

// Results of the command.
enum : int {
    TEXT_SHAPE_E_LOOPS = -1,        // the shape's contour file has not exactly one loop
    TEXT_SHAPE_E_POINTS = -2,       // it holds more than TEXT_SHAPE_MAX_POINTS points
    TEXT_SHAPE_E_REFUSED = -3,      // the object cannot be set into a shape (OBJ_NO_SHAPE_FIT)
    TEXT_SHAPE_E_SHAPE_BUSY = -4,   // the shape carries a text already
    TEXT_SHAPE_E_OBJECT_BUSY = -5,  // the object carries a text itself
};

constexpr int32_t TEXT_SHAPE_MAX_POINTS = 100;
// The used area a new link starts with, and what the dialog accepts, in percent.
constexpr int32_t TEXT_SHAPE_DEFAULT_PERCENT = 90;
constexpr int32_t TEXT_SHAPE_MIN_PERCENT = 30;
constexpr int32_t TEXT_SHAPE_MAX_PERCENT = 99;

// Dialog 172 and its values.
enum : int {
    RES_DLG_SHAPE_TEXT = 172,
    SHAPETEXT_COLUMNS = 4,  // radio buttons: columns only, rows only, rows and columns
    SHAPETEXT_ROWS = 5,
    SHAPETEXT_BOTH = 6,
    SHAPETEXT_SHOW = 7,
    SHAPETEXT_PERCENT = 9,
};
struct ShapeTextDialogRecord {
    int16_t fitRows;
    int16_t fitColumns;
    int16_t showShape;
    Document* document;
    DocObject* shape;
    int32_t percent;
};

// The margin on each side of the shape, as a part of its extent, for a used area in percent.
double text_shapeMargin(int32_t percent);

// Menu command "Formensatz...": links the two selected objects (the shape is the point-data object,
// of two the one with fewer points) or changes the selected shape's link, through dialog 172, as
// one undo step. TEXT_CMD_DONE, TEXT_CMD_CANCELLED, or TEXT_SHAPE_E_* (the command beeps).
int text_fitIntoShapeCmd(Document* doc);
// Links the object into the shape; with redraw both are invalidated and the window updated.
void text_attachToShape(Document* doc, DocObject* shape, DocObject* obj, int16_t redraw);
// Menu command "Auflösen" on the selected shape, as one undo step.
void text_detachFromShapeCmd(Document* doc);
// The unlinking: the object is selected again and its recorded outline deleted.
void text_detachFromShape(Document* doc, DocObject* shape, DocObject* obj);

// An undo record of a shape link. Kinds as the path's (TEXT_UNDO_*): 0 unlinked, 1 linked, 2 the
// mode changed.
struct ShapeUndoRecord {
    int32_t kind;
    int32_t shapeId;
    int32_t objectId;
    int32_t oldMode;  // 0 for a new link
    int32_t newMode;
};
enum : int32_t {
    TEXT_SHAPE_UNDO_UNLINKED = 0,
    TEXT_SHAPE_UNDO_LINKED = 1,
    TEXT_SHAPE_UNDO_MODE = 2
};
// The restore function of the shape steps (codes 63 and 64). 1 done; 0 when an object is missing
// or the record cannot be read.
int16_t text_shapeUndo(Document* doc, UndoEntry* entry, int32_t direction);
int16_t text_applyShapeUndo(Document* doc, const ShapeUndoRecord& record, int32_t direction);

// Streams the object's recorded outline through an outline pass whose points are mapped into the
// shape being drawn (the current shape collector). A file that cannot be opened is kept as
// FONT_REPORT_NOT_FOUND with its name; an empty one draws nothing.
void text_loadShapeBoundary(Document* doc, DocObject* obj);
// The point callback of an object set into a shape: (x, y) relative to the object's box, mapped
// into the shape's area, relative to the shape's position.
void text_mapPointIntoShape(Document* doc, double x, double y, double* outX, double* outY,
                            OutlinePass* pass);
