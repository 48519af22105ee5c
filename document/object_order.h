// The order of the object list (back to front: firstObject is drawn first), the reset of an
// object's transform and effect attributes, and the hidden and outline-only display states.
#pragma once

#include <cstdint>

#include "document/doc_object.h"
#include "document/document.h"

// Moves within the list. With withUndo an undo step is recorded before and the window areas are
// invalidated after; without, the list is only relinked. Nothing for a null object.
void obj_bringToFront(Document* doc, DocObject* obj, int16_t withUndo);
void obj_sendToBack(Document* doc, DocObject* obj, int16_t withUndo);
void obj_moveForward(Document* doc, DocObject* obj, int16_t withUndo);
void obj_moveBackward(Document* doc, DocObject* obj, int16_t withUndo);
// Exchanges the list places of two different objects of the list.
void obj_swapOrder(Document* doc, DocObject* a, DocObject* b, int16_t withUndo);
// The place in the list counted from firstObject; -1 when the object is not in it.
int32_t obj_indexOf(const Document* doc, const DocObject* obj);

// Resets the attributes of every selected object, with undo and invalidation.
void obj_resetAttributesOfSelection(Document* doc);
// Gives one object the rotation, slant, mirroring, width factor, distortion, perspective and
// contours of a new object (a text also its spacing, italic and arc); rebuilds it.
void obj_resetAttributes(Document* doc, DocObject* obj);

// Hides or shows the object, or every selected one for null; with imageOnly a bitmap loses only
// its image. 1 when there is nothing to work on, else 0.
int obj_setHidden(Document* doc, DocObject* obj, int16_t hide, int16_t imageOnly);
// Sets or clears outline-only drawing on the object or the selection; 1 when there is nothing to
// work on, else 0.
int obj_setOutlineOnly(Document* doc, DocObject* obj, int16_t on);
