// What an object covers: its box before the transform (rawBounds), its eight handles after
// rotation, slant, mirroring, distortion and perspective, and the world box and window rectangle
// over it (bounds, windowRect); drawing one object by its kind, the outline preview, and which
// selection handle lies under the cursor.
//
// Handles: 0 top-left, 1 top middle, 2 top-right, 3 right middle, 4 bottom-right, 5 bottom middle,
// 6 bottom-left (the object's origin before rotation), 7 left middle.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/view_coords.h"
#include "document/doc_object.h"
#include "document/document.h"

// The handles of the box (normally rawBounds) under the object's placement into out. Keeps
// cornerOffsets in step while the distortion is off; for an arc text sets arcRadius and the arc
// centre.
void obj_computeHandles(Document* doc, DocObject* obj, const Box* box, WorldPoint out[8]);
// bounds and windowRect from the handles, an arc text from its arcs; a text held by a shape or
// path takes those of its holder.
void obj_updateBounds(Document* doc, DocObject* obj);
// obj_updateBounds for the object or every object, groups before their members, placed documents
// and their objects, then the sign frame when it is on.
void obj_updateAllBounds(Document* doc, DocObject* obj);
// Asks for the object's window rectangle to be repainted; with dropCache its cached image is
// stale.
void obj_invalidate(Document* doc, DocObject* obj, int16_t dropCache);
// Recomputes rawBounds (and what else the kind derives) by kind.
void obj_rebuild(DocObject* obj);
// Draws one object through its kind's drawer; with the bus messages around it during output.
void obj_draw(Document* doc, DocObject* obj, int16_t force);
// The outline preview: the quadrilateral of the corners moved by (dx, dy) pixels (an arc text by
// its arcs), with its diagonals unless in XOR mode, and with label the mirror picture and name.
void obj_drawOutline(Document* doc, DocObject* obj, int32_t dx, int32_t dy, int16_t xorMode,
                     int16_t label);
// 1 when (x, y) lies inside the quadrilateral of handles 0, 2, 4 and 6.
int obj_pointInHandles(double y, double x, const WorldPoint points[8]);
// The handle (0..7) of a selected object under the cursor, 8 when the cursor lies inside a
// selected object, -1 otherwise; with activate the object hit becomes the selection head. Sets
// the cursor.
int32_t sel_hitHandle(Document* doc, int16_t activate);
// Writes the object list to the debug trace.
void obj_dumpList(Document* doc);

// The half size of the selection handles in pixels.
int16_t obj_handleHalfSize();
// The window rectangle of handle i whose window point is p.
Rect16 obj_handleRect(Point16 p, int i, int16_t halfSize);
