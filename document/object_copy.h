// Copies of objects: one object with what belongs to it (a group's members, a shape's or path's
// text), a grid of copies of the selection, the duplicate and the multiple copy commands.
#pragma once

#include <cstdint>

#include "document/doc_object.h"
#include "document/document.h"

// Copy flags (obj_clone, obj_copyGrid).
constexpr uint32_t OBJ_CLONE_OFFSET = 0x1;            // moved by (dx, dy)
constexpr uint32_t OBJ_CLONE_PLACE = 0x2;             // put at (dx, dy) with rotation = angle
constexpr uint32_t OBJ_CLONE_NO_PART_FILES = 0x1000;  // point data: empty part-file slots
constexpr uint32_t OBJ_CLONE_NO_PARTNER = 0x2000;     // without the text a shape or path holds
constexpr uint32_t OBJ_COPY_NO_UNDO = 0x4000;         // grid: no undo step
constexpr uint32_t OBJ_COPY_NO_DRAW = 0x8000;         // grid: the copies are not drawn

// Copies one object into the target document (null: the source's own) and puts the copy into
// out: a group with its members, a holder with its text, owned blocks and files copied. The
// number of objects made.
int32_t obj_clone(Document* doc, DocObject* source, Document* target, DocObject** out, double dx,
                  double dy, double angle, uint32_t flags);
// Links a text and the shape (shape) or path that holds it again, the holder first, without
// redrawing.
void obj_attachPartner(Document* doc, DocObject* holder, DocObject* text, bool shape);
// Copies the object, or every selected object, countX x countY times at the steps (without a grid
// once at one step); the copies are rebuilt and become the selection. 1.
int obj_copyGrid(Document* doc, DocObject* obj, int32_t countX, int32_t countY, double stepX,
                 double stepY, double angle, uint32_t flags);
// One copy of the selection moved by a quarter of the head's size, or with Shift held by the
// steps of the last copy. 0 when nothing is selected.
int obj_duplicate(Document* doc);
// The multiple-copy dialog, then a grid of the selection with the dialog's gaps between copies.
// 0 when nothing is selected or the dialog is cancelled.
int obj_multipleCopy(Document* doc);
