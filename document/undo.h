// Undo steps of object changes: the calls through which every command records what it changes
// before it changes it. The steps themselves are not kept yet: every call answers as a recorded
// step would and records nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/doc_object.h"

struct Document;
struct UndoEntry;

// Object masks: the sections of a recorded object and how it is read back.
constexpr int32_t UNDO_M_ALL = 0x1;
constexpr int32_t UNDO_M_LIST_ORDER = 0x2;
constexpr int32_t UNDO_M_ORDER = 0x4;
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
constexpr int32_t UNDO_M_RELINK = 0x800000;
constexpr int32_t UNDO_M_STORED = 0x1000000;
constexpr int32_t UNDO_M_CREATED = 0x3000004;
constexpr int32_t UNDO_M_DELETED = 0x5000000;

// Step names (string resource 5100 + code).
enum UndoStepCode : int32_t {
    UNDO_DELETE = 22,
    UNDO_CUT = 23,
    UNDO_ORDER = 39,
    UNDO_RESET_ATTRIBUTES = 45,
    UNDO_DUPLICATE = 54,
    UNDO_SHAPE_TEXT = 63,
    UNDO_DISSOLVE = 64,
    UNDO_TEXT_ON_PATH = 65,
};

// The sections that belong to each kind, indexed by OBJ_KIND_*.
extern const int32_t undoKindMask[OBJ_KIND_COUNT];

// An object step around a change of the object, or of the selection for null. 1.
int undo_beginObjectStep(Document* doc, DocObject* obj, int32_t mask, int32_t code);
// Closes it; with a first new object, the objects from it to the end of the list were made. 1.
int undo_endObjectStep(Document* doc, DocObject* firstNew);
// A compound step of count object records. 1.
int undo_beginCompound(Document* doc, int32_t count, int32_t code);
int undo_endCompound(Document* doc);
// Records the object, or every selected top-level object, with its members and the text it holds,
// as deleted by the step. 1.
int undo_saveObjects(Document* doc, DocObject* obj, int32_t mask);
// Writes the records of the object, or of the selection; the undo file's position after them.
int32_t undo_writeObject(Document* doc, DocObject* obj, int32_t mask);

// Directions of a restore function.
enum : int32_t { UNDO_DIR_UNDO = 1, UNDO_DIR_REDO = 2 };
// Restores a step from its data, the undo file standing at the step's slot 0. Non-zero when done.
using UndoFn = int16_t (*)(Document* doc, UndoEntry* entry, int32_t direction);
// Opens a step at the undo file's current position. 1.
int undo_push(Document* doc, int32_t code, UndoFn undoFn);
// Marks the file's current position in a slot of the newest step; the position.
int32_t undo_tell(Document* doc, int32_t slot);
// Moves the file to a slot of the step being restored; 0 when that slot was never set.
int undo_seek(Document* doc, int32_t slot);
// n bytes of a step's data at the file's current position: written, true; read, false when not
// read whole.
bool undo_write(Document* doc, const void* data, size_t n);
bool undo_read(Document* doc, void* out, size_t n);
