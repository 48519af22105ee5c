// Groups: a group links its members a second time through its member chain (chainPrev /
// chainNext of the members, in list order); members keep their place in the object list, carry
// the group's id and stand relative to the group's origin, in the group's own units. The group's
// placement (position, size over groupWidth x groupHeight, rotation, slant, mirrors, distortion,
// perspective, sphere) is one transform applied to every member.
#pragma once

#include <cstdint>

#include "document/doc_object.h"
#include "document/document.h"

struct UndoEntry;

// Results of grouping and dissolving.
enum : int {
    GRP_OK = 0,
    GRP_ERR_NOT_DONE = -1,   // fewer than two selected, not a group, or the user declined
    GRP_ERR_NO_OBJECT = -2,  // the group object cannot be made
};

// Flags of grp_groupSelection.
constexpr uint32_t GRP_F_UNDO = 0x1;          // record the grouping for undo
constexpr uint32_t GRP_F_KEEP_HANDLES = 0x2;  // the selection's handles are not erased first
constexpr uint32_t GRP_F_NO_HANDLES = 0x4;    // the group's handles are not drawn afterwards

// Message texts.
enum : int {
    RES_STR_GROUP_LABEL = 2311,    // "Gruppe..."
    RES_STR_GROUP_CONTENT = 2312,  // "%d Objekte"
    RES_STR_UNGROUP_LOSES = 2320,  // the mirrors, distortion and perspective go
};

// Groups the selected objects into a new group (with id, unless it is -1), which becomes the
// selection alone. GRP_OK, GRP_ERR_NOT_DONE, GRP_ERR_NO_OBJECT.
int grp_groupSelection(Document* doc, uint32_t flags, int32_t id);
// Dissolves the group into its members, which become the selection; withUndo asks first when the
// group's mirrors, distortion or perspective would be lost, and records the step. GRP_OK,
// GRP_ERR_NOT_DONE.
int grp_ungroup(Document* doc, DocObject* group, int16_t withUndo);
// Composes the holder's transform (a group's or a placed document's) into each of its objects,
// from first on, so that each stays where it was drawn; a group's members become top-level.
void grp_releaseMembers(Document* doc, DocObject* holder, DocObject* first);

// memberCount, plus the count of every nested group, plus 1 for every member that holds a text:
// what an undo step of the group records besides the group.
int32_t grp_countMembers(const Document* doc, const DocObject* group);
// Rebuilds the member chain from the document list (every object with the group's id, taking
// over what its kind and restrictions tell the group); empties the selection, whose links the
// members' were.
void grp_relinkMembers(Document* doc, DocObject* group);
// The same for every group of the document in one walk (two groups of one id: the first).
void grp_relinkAllMembers(Document* doc);
// Rebuilds every direct member: its box, handles and bounds.
void grp_updateMembers(Document* doc, DocObject* group);

// Draws every member under the group's transform (in the running job's order during output).
void grp_drawGroup(Document* doc, DocObject* group, int16_t force);
// Measures one member for drawing: its box, handles and bounds as a top-level object in the
// group's frame; nothing else of it changes.
void grp_measureMember(Document* doc, DocObject* group, DocObject* member);
// The group dialog: position, size and width factor of the group (the members are reached through
// the group's scale). The dialog's result.
int grp_editGroup(Document* doc, DocObject* group);
// The restore function of the grouping and dissolving steps. 1.
int16_t grp_undoGroup(Document* doc, UndoEntry* entry, int32_t direction);
