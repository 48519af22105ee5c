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
