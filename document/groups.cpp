#include "document/groups.h"

#include "document/object_geometry.h"

int32_t grp_countMembers(const Document* doc, const DocObject* group) {
    if (!group || group->kind != OBJ_KIND_GROUP) return 0;
    int32_t count = group->kindData.group.memberCount;
    for (const DocObject* m = group->kindData.group.firstMember; m; m = m->chainNext) {
        if (m->kind == OBJ_KIND_GROUP) count += grp_countMembers(doc, m);
        if (m->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) ++count;
    }
    return count;
}

void grp_relinkMembers(Document* doc, DocObject* group) {
    if (!doc || !group || group->kind != OBJ_KIND_GROUP) return;
    GroupPart& g = group->kindData.group;
    DocObject* last = nullptr;
    int32_t count = 0;
    g.firstMember = nullptr;
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (o == group || o->groupId != group->id) continue;
        o->chainPrev = last;
        o->chainNext = nullptr;
        if (last)
            last->chainNext = o;
        else
            g.firstMember = o;
        last = o;
        ++count;
        if (o->kind == OBJ_KIND_BITMAP) group->flags |= OBJ_F_HAS_BITMAP;
        if (o->kind == OBJ_KIND_PLACED_DOC) group->flags |= OBJ_F_HAS_PLACED_DOC;
        if (o->kind == OBJ_KIND_GROUP) group->flags |= OBJ_F_HAS_GROUP;
        group->restrictions |= o->restrictions & OBJ_GROUP_INHERITED;
    }
    g.lastMember = last;
    g.memberCount = count;
    group->chainPrev = nullptr;
    doc->selection = nullptr;
    doc->selectionCount = 0;
}

void grp_updateMembers(Document* doc, DocObject* group) {
    if (!group || group->kind != OBJ_KIND_GROUP) return;
    for (DocObject* m = group->kindData.group.firstMember; m; m = m->chainNext) {
        obj_rebuild(m);
        obj_computeHandles(doc, m, &m->rawBounds, m->handles);
        obj_updateBounds(doc, m);
    }
}
