// Operations of point-edit mode on whole loops: mirroring, reversing, cutting, closing, each one
// undo step.
#pragma once

#include <cstdint>

#include "core/node_store.h"

struct Document;
struct UndoEntry;

// Mirrors the current loop about the mirror axis, in place (step "Spiegeln") or, with Control or
// the tablet's button 2 or 34, as a new loop at the end (step "Kopieren"). 1; 0 without a loop.
int node_mirrorLoop(Document* doc);

// Reverses the records of one loop: the ends' codes become start and end.
void node_reverseRecords(NodePoint* points, NodeLoop* loop);
// Reverses every loop that shows markers.
void node_reverseMarkedLoops(Document* doc);
// The same as one step "Loop umkehren".
void node_reverseSelectedLoops(Document* doc);
int16_t node_undoRestoreReverse(Document* doc, UndoEntry* entry, int32_t direction);

// Cuts the current loop at the hit (a point or a segment) into two loops; nothing at its first
// point or at its last record.
void node_cutLoop(Document* doc);
// The same as one step "Loop auftrennen". 1.
int node_cutLoopCmd(Document* doc);
int16_t node_undoRestoreCut(Document* doc, UndoEntry* entry, int32_t direction);

// Moves the one selected end point of a loop of at least 4 records onto the other end, one step
// "Loop schließen"; otherwise a beep.
void node_closeLoop(Document* doc);

// Joins two loops at selected ends: the one loop whose selected end lies within 5 pixels of an
// end of another loop showing markers, or the two loops with a selected end each (the ends merge
// within 5 pixels, else a line joins them). With withUndo one step "Loops verbinden". 1 when
// joined; 0 when the selection does not allow it or the loops together would be too long.
int16_t node_joinLoops(Document* doc, int16_t withUndo);
// The same from the selection, a beep when nothing was joined.
void node_joinCmd(Document* doc);
int16_t node_undoRestoreJoin(Document* doc, UndoEntry* entry, int32_t direction);

// Makes the loop of the one selected point (not an end) start and end there: cut there, then its
// old ends joined when they lie within 5 pixels. One step "Verschieben"; otherwise a beep.
void node_openLoopCmd(Document* doc);
void node_openLoopAtPoint(Document* doc);
