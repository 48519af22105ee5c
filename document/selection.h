// The selection: the chain of selected top-level objects through chainPrev / chainNext, with its
// head (the object single-object commands work on), the head before the last click and the count
// in the document. Group members use the same links for their group's chain and are never
// selected; texts held by a shape or path (internal objects) neither.
#pragma once

#include <cstdint>

#include "core/contour.h"
#include "core/view_coords.h"
#include "document/doc_object.h"
#include "document/document.h"

// 1 when the object is top-level and in the chain (or its head).
int sel_isSelected(const Document* doc, const DocObject* obj);
// Puts the object at the head (atHead or an empty chain) or the tail of the chain; an object
// already in it is taken out first.
void sel_add(Document* doc, DocObject* obj, int16_t atHead);
// Takes the object out of the chain; a head is followed by its chainNext.
void sel_remove(Document* doc, DocObject* obj);
void sel_moveToHead(Document* doc, DocObject* obj);
// Erases the handles and empties the chain; prevSelection stays.
void sel_clear(Document* doc);
// Adds every top-level, non-internal object at the head, in list order, with its handles.
void sel_selectAll(Document* doc);
// Turns the selection of every top-level, non-internal object over.
void sel_invert(Document* doc);
// Adds every object whose colour has the head's colour name (exact); nothing when the head
// refuses colour changes or nothing is selected.
void sel_selectSameColour(Document* doc);
// Selects the next (forward) or previous object in list order after the old head, wrapping
// around; 1 when one was found.
int sel_selectNext(Document* doc, int16_t forward);
// A mouse click at the cursor: the object under it whose edge lies nearest; with Shift held a
// selected one is deselected. 1 when the clicked object is selected afterwards.
int sel_selectAtCursor(Document* doc);
// Selected objects; with withMembers a group adds its members and a holder its text.
int32_t sel_count(const Document* doc, int16_t withMembers);
// 1 when the object, or a selected object, has a restriction bit of the mask.
int sel_hasRestriction(const Document* doc, const DocObject* obj, uint32_t mask);
// 1 when the object, or a selected object, is of the kind.
int sel_hasKind(const Document* doc, const DocObject* obj, int32_t kind);
int sel_hasSeveral(const Document* doc);
// The window rectangle over all objects or the selection; the page's when there is nothing.
Rect16 sel_getWindowRect(Document* doc, int16_t all);
// The world box over all top-level objects or the selection, their handles and bounds recomputed;
// the page when there is nothing. Returns out.
Box* sel_getBounds(Box* out, Document* doc, int16_t all);
// The box of the selection as the visitor sees it (groups by their own bounds); 1 when something
// was selected.
int sel_getBox(Document* doc, Box* out);
// XOR-draws the eight handles of the points, else of the object, else of every selected object.
void sel_drawHandles(Document* doc, DocObject* obj, const WorldPoint* points);
