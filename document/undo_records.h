// Undo steps of object changes. A command records, before it changes anything, either an object
// step (the changed objects before and after the change, and the objects it made) or a compound
// step (objects it made or deleted). Both are object records in the undo file: the object's
// identity and header fields, then the sections of its fields that a mask selects.
//
// Object record (little-endian; an int32 mask first when the writing mask has UNDO_M_STORED):
// id, groupId, attachedId, flags, kind, displayFlags, restrictions, the list position, the record
// length (from that field to the record's end), then the sections in the order of the mask bits.
// A section that belongs to another kind is neither written nor read for an object, so that a
// record never carries one kind's fields into another's.
//
// Object step: mask, count; slot 1 the records before; slot 2 the records after; slot 3, when the
// command made objects, their number and their records with stored masks.
// Compound step: count; slot 1 the records with stored masks; slot 2 the end.
#pragma once

#include <cstdint>

#include "document/doc_object.h"
#include "document/undo.h"

struct Document;

// Object masks: the sections of a record and how it is read back.
constexpr int32_t UNDO_M_ALL = 0x1;         // every record of a call carries its sections
constexpr int32_t UNDO_M_LIST_ORDER = 0x2;  // with UNDO_M_ALL: the selection in list order
constexpr int32_t UNDO_M_ORDER = 0x4;       // reading: back to the recorded list position
constexpr int32_t UNDO_M_GEOMETRY = 0x8;
constexpr int32_t UNDO_M_TEXT_LAYOUT = 0x10;
constexpr int32_t UNDO_M_NAMES = 0x20;
constexpr int32_t UNDO_M_TEXT_PARAMS = 0x40;
constexpr int32_t UNDO_M_TEXT = 0x80;
constexpr int32_t UNDO_M_OUTLINE = 0x100;
constexpr int32_t UNDO_M_FRAME = 0x200;
constexpr int32_t UNDO_M_BITMAP = 0x400;
constexpr int32_t UNDO_M_CONTOUR = 0x800;
constexpr int32_t UNDO_M_GROUP = 0x1000;
constexpr int32_t UNDO_M_PLACED = 0x2000;
constexpr int32_t UNDO_M_PLUGIN = 0x4000;
constexpr int32_t UNDO_M_RELINK = 0x800000;  // reading a group: its member chain is rebuilt
constexpr int32_t UNDO_M_STORED = 0x1000000;
// Made or deleted by the step: every bit of these counts.
constexpr int32_t UNDO_M_CREATED = 0x3000004;
constexpr int32_t UNDO_M_DELETED = 0x5000000;
constexpr int32_t UNDO_M_QUIET = 0x8000000;  // reading: no invalidation, no window update
constexpr int32_t UNDO_M_QUIET_UNDO = 0x10000000;
constexpr int32_t UNDO_M_QUIET_REDO = 0x20000000;
constexpr int32_t UNDO_M_KEEP_SELECTION = 0x40000000;
constexpr int32_t UNDO_M_NO_REBUILD = int32_t(0x80000000u);

// The sections that belong to each kind, indexed by OBJ_KIND_*.
extern const int32_t undoKindMask[OBJ_KIND_COUNT];

// An object step around a change of the object, or of the selection for null: its records
// before the change. 1.
int undo_beginObjectStep(Document* doc, DocObject* obj, int32_t mask, UndoName name);
// Closes it with the records after the change; with a first new object, the objects from it to
// the end of the list are recorded as made by the step. 1.
int undo_endObjectStep(Document* doc, DocObject* firstNew);
// An object step whose before-records the caller writes (undo_writeObject), then undo_markEnd,
// then its after-records. 1.
int undo_openObjectStep(Document* doc, int32_t count, int32_t mask, UndoName name);
int undo_markEnd(Document* doc);
// A compound step of count object records, each written with its stored mask. 1.
int undo_beginCompound(Document* doc, int32_t count, UndoName name);
int undo_endCompound(Document* doc);
// Records the object, or every selected top-level object in list order, as deleted by the step:
// a group's members first, then a held text, then the object. 1.
int undo_saveObjects(Document* doc, DocObject* obj, int32_t mask);
// Records every member of the group, depth first. 1.
int undo_saveGroupMembers(Document* doc, DocObject* group, int32_t mask);
// A compound step of one object made by the command. 1.
int undo_recordNewObject(Document* doc, DocObject* obj, UndoName name);
// Writes the records of the object; for null, of the selection (in list order with UNDO_M_ALL
// and UNDO_M_LIST_ORDER). The undo file's position after them, -1 when nothing is recorded.
int32_t undo_writeObject(Document* doc, DocObject* obj, int32_t mask);
// Reads count records from the undo file's position and applies them.
void undo_readObject(Document* doc, int32_t mask, int32_t count);

// The restore functions of object steps and compound steps. 1.
int16_t undo_objectStep(Document* doc, UndoEntry* entry, int32_t direction);
int16_t undo_restoreCompound(Document* doc, UndoEntry* entry, int32_t direction);
