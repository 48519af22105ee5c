// Groups: a group links its members a second time through its member chain (chainPrev /
// chainNext of the members, in list order); members keep their place in the object list and
// carry the group's id.
#pragma once

#include <cstdint>

#include "document/doc_object.h"
#include "document/document.h"

// memberCount, plus the count of every nested group, plus 1 for every member that holds a text:
// what an undo step of the group records besides the group.
int32_t grp_countMembers(const Document* doc, const DocObject* group);
// Rebuilds the member chain from the document list (every object with the group's id, taking
// over what its kind and restrictions tell the group); empties the selection, whose links the
// members' were.
void grp_relinkMembers(Document* doc, DocObject* group);
// Rebuilds every direct member: its box, handles and bounds.
void grp_updateMembers(Document* doc, DocObject* group);
