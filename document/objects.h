// The objects of a document: creation with the defaults of their kind, ids, the walk over
// objects, deletion (the only place that frees what an object owns), editing by kind, the check of
// the resources of a freshly read document, the file an object comes from, dissolving and the
// sign frame. Every object lives in its document's object list, back to front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "core/user_reports.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/text_records.h"

// Visitor flags (obj_visit).
constexpr uint32_t OBJ_VISIT_OUTPUT_ORDER = 0x1;  // the running output's order, also in groups
constexpr uint32_t OBJ_VISIT_GROUP_FIRST = 0x2;   // a group before its members
constexpr uint32_t OBJ_VISIT_GROUP_AFTER = 0x4;   // a group after its members
constexpr uint32_t OBJ_VISIT_PLACED_FIRST = 0x8;  // a placed-document object before its objects
constexpr uint32_t OBJ_VISIT_PLACED_AFTER = 0x10;
constexpr uint32_t OBJ_VISIT_INTO_PLACED = 0x20;    // descend into placed documents
constexpr uint32_t OBJ_VISIT_SIGN_FRAME = 0x40;     // the sign frame last when it is on
constexpr uint32_t OBJ_VISIT_PLACED_FRAMES = 0x80;  // the same inside placed documents
constexpr uint32_t OBJ_VISIT_SELECTION = 0x100;     // the selection chain instead of the list
constexpr uint32_t OBJ_VISIT_BOX_MERGE = 0x200;     // a group adds its own bounds to the user Box

// Message texts.
enum : int {
    RES_STR_NO_MEMORY = 2001,
    RES_STR_CANNOT_OPEN = 2002,
    RES_STR_OPEN_TITLE = 2101,
    RES_STR_RESOURCES_MISSING = 2041,
};

// Called for each object visited: non-zero ends the walk.
using ObjVisitFn = int32_t (*)(Document* doc, DocObject* obj, uint32_t flags, void* user);

// A new zero-filled object in front of all others of the document (objectCount + 1, the document
// marked modified, needsRebuild 0); null when memory is short (DOC_REPORT_NO_MEMORY kept).
DocObject* obj_alloc(Document* doc);
// obj_alloc and the defaults of the kind; null when out of memory.
DocObject* obj_new(Document* doc, int32_t kind);
// obj_new without an id (0): for the document reader, which sets the file's ids and numbers the
// objects left without a usable one afterwards.
DocObject* obj_newUnnumbered(Document* doc, int32_t kind);
// The common defaults and those of the kind; nothing for a null object.
void obj_setDefaults(Document* doc, DocObject* obj, int32_t kind);
// A positive id that differs from the one given out just before and from the id of every object
// of the document.
int32_t obj_newId(Document* doc);
// The first object of the list (group members included) with the id; null when none.
DocObject* obj_findById(Document* doc, int32_t id);
// Indexes the document's objects by id for obj_findById until obj_dropIdIndex, or until an object
// is added to or taken from a list: for passes that look up many ids and renumber nothing.
void obj_indexIds(Document* doc);
void obj_dropIdIndex();

// Calls the callback for the object, or for the objects of the document, by the visitor flags.
// The first non-zero answer ends the walk; the result is that answer when negative, else 0. A
// given group member is not visited. With OBJ_VISIT_SELECTION or OBJ_VISIT_BOX_MERGE the user
// pointer is a Box or null: after a group's members it holds its value from before the group
// united with the group's bounds.
int32_t obj_visit(Document* doc, DocObject* obj, uint32_t flags, ObjVisitFn callback, void* user);

// Unlinks and frees the object, or for null every selected object, with what it owns (the text
// it holds, its members with withMembers, its blocks, part files, temp file, plug-in data and
// cache record); a given group member and with withMembers the members after it in its chain.
// The sign frame is freed too when it is given. The document is marked modified.
void obj_delete(Document* doc, DocObject* obj, int16_t invalidate, int16_t withMembers);
// Every object of the document and its sign frame, without undo: the top-level objects take
// their members and held texts along.
void obj_deleteAll(Document* doc);
// The same with invalidation and members, after a compound undo step of what goes.
void obj_deleteWithUndo(Document* doc, DocObject* obj, int32_t code);

// Lets go of what the object's kind owns: a text's blocks, a placed document or plug-in object
// through its owner, with withMembers a group's members. The record itself stays.
void obj_releaseKindData(Document* doc, DocObject* obj, int16_t withMembers);

// The kind's property dialog on the object (the selection head meanwhile), unless a listener of
// MSG_DRAW_EDIT_OBJECT takes the edit; the dialog's result, 1 for null or a listener's edit.
int obj_editProperties(Document* doc, DocObject* obj);
// After a document was read: looks up the fonts, symbols, images, placed documents and owners of
// the object or of every object; a missing one is replaced by the user's earlier choice for the
// same name, else the user chooses one, else the object is deleted. Passing objects are rebuilt.
// Before the first choice of an object other than a plug-in object, tellMissing (the command's,
// which tells the user that resources are missing; may be null) is called once.
void doc_checkResources(Document* doc, DocObject* obj, void (*tellMissing)());
// The file the object comes from (nothing for frames and groups). 0, OBJ_ERR_NULL or
// OBJ_ERR_NULL_OUT.
int obj_getSourceFile(const DocObject* obj, FileSpec* out);
// Dissolves the first selected object by the first rule that applies: sphere effect, group,
// placed document, text in a shape, text on a path. 1 when one applied.
int obj_dissolve(Document* doc);
// The document's sign frame, outside the object list, replacing one it had; null when memory is
// short (DOC_REPORT_NO_MEMORY kept).
DocObject* doc_createSignFrame(Document* doc, double width, double height);
// rawBounds from the position and size.
void obj_updateBox(DocObject* obj);

// What the document model keeps to tell the user (document/ui/doc_reports.h shows it).
enum : int32_t {
    DOC_REPORT_NO_MEMORY = 1,     // an object could not be made (message 2001)
    DOC_REPORT_SYMBOL_NOT_FOUND,  // a contour object's file cannot be read: text its name (2012)
    DOC_REPORT_NO_TEMPFILE,       // a contour object's loop file cannot be opened
    DOC_REPORT_NO_TEXT_MEMORY,    // no memory for a pasted text's line
};

// The objects module's record: the steps and flags of the last copy, for the next duplicate,
// and the document model's reports not yet shown.
struct ObjectModule {
    double copyStepX;
    double copyStepY;
    uint32_t copyFlags;
    // While set: obj_findById of that document answers from the index (first object of each id).
    const Document* indexedDoc;
    std::unordered_map<int32_t, DocObject*> idIndex;
    UserReports reports;
};
ObjectModule& obj_module();
void obj_resetModule();
