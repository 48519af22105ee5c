/*
 * Copies document objects, one at a time or as a grid of offset copies. The duplicate and
 * multiple-copy commands work out a step and hand it to obj_copyGrid, which clones each source
 * through obj_clone, then records undo, selects and draws what was added. obj_clone starts from a
 * plain struct copy and then replaces the pointers it took over, calling itself for group members
 * and attached text. The new objects are found again as the tail of the document's object list, so
 * that list's end has to be noted before cloning starts. The last step and flags stay in the
 * object module for a later duplicate.
 */
#include "document/object_copy.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file_services.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "platform/text.h"

namespace {

constexpr size_t kLegacyRecordSize = 302;
constexpr int32_t kCopiedMask = 0x3800004;
constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;

// Negative counts become 0 before the conversion to size_t; -1 would otherwise turn into a huge
// number in the byte sizes computed from it.
size_t count(int32_t n) {
    return size_t(std::max(n, 0));
}

// A copy of an owned block; null for an empty block or when memory is short.
template <typename T>
T* copyBlock(const T* source, size_t bytes) {
    if (!source || bytes == 0) return nullptr;
    void* block = std::malloc(bytes);
    if (block) std::memcpy(block, source, bytes);
    return static_cast<T*>(block);
}

// On entry the pointers are still the source's, taken over by the struct copy. Each one is
// overwritten with a new block or null, without freeing, because the old blocks belong to the
// source.
void copyTextBlocks(TextPart& t) {
    t.editState = nullptr;
    if (t.text) {
        // The text, its end mark and two spare zero bytes.
        const size_t length = std::strlen(t.text);
        auto* text = static_cast<char*>(std::calloc(length + 3, 1));
        if (text) std::memcpy(text, t.text, length);
        t.text = text;
    }
    // Only a text without runs keeps one width per line; a text with runs has its widths in its
    // line records, and what an earlier plain layout left may be shorter than its lines.
    t.lineWidths =
        t.runCount > 0 ? nullptr : copyBlock(t.lineWidths, count(t.lineCount) * sizeof(double));
    t.lineRecords = copyBlock(t.lineRecords, count(t.lineRecordCount) * sizeof(TextLine));
    // The whole capacity is copied, not just the runs in use, so that the copied runCapacity stays
    // true for the new block.
    t.runs = copyBlock(t.runs, count(t.runCapacity) * sizeof(TextRun));
}

// The copy's first part file becomes a copy of the source's first one.
void copyFirstPartFile(const DocObject* source, DocObject* copy) {
    if (!copy->partFiles || !source->partFiles || !source->partFiles[0].name[0]) return;
    char name[sizeof(PartFileSlot::name)];
    text_copy(name, sizeof name, source->partFiles[0].name);
    file_copyKindFile(FILE_KIND_TEMP, name, sizeof name, copy->partFiles[0].name,
                      sizeof copy->partFiles[0].name);
}

}  // namespace

// Links both sides, pointer and id, before the service is called. Both objects need their ids by
// then, since each one stores the other's.
void obj_attachPartner(Document* doc, DocObject* holder, DocObject* text, bool shape) {
    if (!holder || !text) return;
    holder->attached = text;
    holder->attachedId = text->id;
    text->attached = holder;
    text->attachedId = holder->id;
    if (shape)
        docsvc_do<&DocTextServices::attachToShape>("attachToShape", doc, holder, text, int16_t(0));
    else
        docsvc_do<&DocTextServices::attachToPath>("attachToPath", doc, holder, text, int16_t(0));
}

// Returns the number of objects made, counting group members and attached text, so one call can
// return more than 1. When the object itself cannot be allocated, *out stays null but members
// already cloned are still counted.
int32_t obj_clone(Document* doc, DocObject* source, Document* target, DocObject** out, double dx,
                  double dy, double angle, uint32_t flags) {
    if (out) *out = nullptr;
    if (!source) return 0;
    Document* from = doc ? doc : source->document;
    Document* into = target ? target : source->document;
    if (!into) return 0;
    const int32_t id = obj_newId(into);
    int32_t made = 0;

    if (source->kind == OBJ_KIND_GROUP) {
        if (from && sel_isSelected(from, source)) sel_drawHandles(from, source, nullptr);
        for (DocObject* m = source->kindData.group.firstMember; m; m = m->chainNext) {
            DocObject* memberCopy = nullptr;
            // Members are cloned with flags 0, so dx, dy and angle have no effect on them here and
            // they keep the source members' positions.
            made += obj_clone(from, m, into, &memberCopy, dx, dy, angle, 0);
            if (!memberCopy) continue;
            // The group's id was drawn before the group copy exists in the document, so a member
            // could be given the same one; it draws again until the two differ.
            while (memberCopy->id == id)
                memberCopy->id = obj_newId(into);
            memberCopy->groupId = id;
        }
    }

    DocObject* copy = obj_alloc(into);
    if (!copy) return made;
    // The list links obj_alloc gave the copy are kept aside, because the struct assignment
    // overwrites them with the source's neighbours.
    DocObject* const prev = copy->prev;
    DocObject* const next = copy->next;
    *copy = *source;
    copy->prev = prev;
    copy->next = next;
    copy->chainPrev = copy->chainNext = nullptr;
    copy->id = id;
    copy->document = into;
    // Partners are linked again below when both are copied; a copy never points at the
    // original's partner.
    copy->attached = nullptr;
    copy->screenCache = nullptr;
    docsvc_call<&DocCacheServices::allocObjectCache>("allocObjectCache", 0, into, copy);
    ++made;

    // With the offset flag dx and dy are added to the position, and each axis may then snap to its
    // own grid, so the final distance can differ from the step. With the place flag they are the
    // new position itself, and only then is angle used. Offset wins when both are set.
    if (flags & OBJ_CLONE_OFFSET) {
        copy->posX += dx;
        copy->posY += dy;
        if (into->viewFlags & VIEW_F_SNAP) {
            coord_snapToGrid(&copy->posX, into->snapStepX, into->gridOriginX);
            coord_snapToGrid(&copy->posY, into->snapStepY, into->gridOriginY);
        }
    } else if (flags & OBJ_CLONE_PLACE) {
        copy->posX = dx;
        copy->posY = dy;
        copy->rotation = angle;
    }

    copy->needsRebuild = 1;
    // The name came over with the struct copy; emptied, it no longer makes two objects refer to
    // one temp file.
    copy->tempFile[0] = '\0';
    copy->nodeEdit = nullptr;
    if (source->partFiles) {
        const int32_t part = source->currentPart;
        // Cleared first so that contour_initFileSlots starts from an object without slots instead
        // of the source's array.
        copy->partFiles = nullptr;
        copy->partFileCount = 0;
        contour_initFileSlots(into, copy);
        copy->currentPart = part;
    }
    // Records of older files belong to each copy of their own.
    copy->legacyRecords = copyBlock(static_cast<const char*>(source->legacyRecords),
                                    count(source->legacyRecordCount) * kLegacyRecordSize);
    // Keeps the count in step with the pointer when there were no records or memory ran short.
    if (!copy->legacyRecords) copy->legacyRecordCount = 0;
    copy->plugData = source->plugData ? docsvc_call<&DocPlugDataServices::copyPlugData>(
                                            "copyPlugData", static_cast<PlugDataList*>(nullptr),
                                            static_cast<const PlugDataList*>(source->plugData))
                                      : nullptr;

    switch (copy->kind) {
        case OBJ_KIND_TEXT:
            copyTextBlocks(copy->kindData.text);
            break;
        case OBJ_KIND_POINTDATA:
            // Must follow the slot setup above; the pointer taken over still leads into the
            // source's slots.
            copy->kindData.pointData.currentPartSlot = copy->partFiles;
            if (!(flags & OBJ_CLONE_NO_PART_FILES)) copyFirstPartFile(source, copy);
            break;
        case OBJ_KIND_GROUP:
            // Until here the group's member link is the source's. The member copies already carry
            // this group's id in groupId.
            grp_relinkMembers(into, copy);
            grp_updateMembers(into, copy);
            break;
        case OBJ_KIND_PLACED_DOC:
            docsvc_kindDo<&ObjectKindServices::attachCopy>(copy->kind, "attachCopy", into, copy);
            break;
        default:
            break;
    }

    // The link runs both ways, but it is followed only from the object flagged as holding text.
    // Following it from the text as well would clone the holder again.
    if ((source->flags & kHoldsText) && source->attached && !(flags & OBJ_CLONE_NO_PARTNER)) {
        DocObject* textCopy = nullptr;
        made += obj_clone(from, source->attached, into, &textCopy, dx, dy, angle, 0);
        if (textCopy) {
            obj_swapOrder(into, copy, textCopy, 0);
            obj_attachPartner(into, copy, textCopy, (source->flags & OBJ_F_HOLDS_SHAPE_TEXT) != 0);
        }
    }
    if (out) *out = copy;
    return made;
}

// A product of countX and countY below 2 makes one copy per source, a full step away on both axes.
// Otherwise the source itself fills cell (0, 0) and the other cells get copies: 2 by 2 gives
// three, at (0, 1), (1, 0) and (1, 1).
int obj_copyGrid(Document* doc, DocObject* obj, int32_t countX, int32_t countY, double stepX,
                 double stepY, double angle, uint32_t flags) {
    if (!doc) return 1;
    // Multiplied in 64 bits, since the product of two large 32-bit counts could overflow.
    const bool grid = int64_t(countX) * countY >= 2;
    // The sources are gathered before anything is cloned, because cloning adds objects to the list
    // being walked.
    std::vector<DocObject*> sources;
    if (obj)
        sources.push_back(obj);
    else
        for (DocObject* o = doc->firstObject; o; o = o->next)
            if (sel_isSelected(doc, o)) sources.push_back(o);
    DocObject* const lastBefore = doc->lastObject;

    auto copyAt = [&](DocObject* source, int32_t i, int32_t j) {
        DocObject* copy = nullptr;
        obj_clone(doc, source, nullptr, &copy, i * stepX, j * stepY, angle, flags);
        if (!copy) return;
        obj_rebuild(copy);
        obj_computeHandles(doc, copy, &copy->rawBounds, copy->handles);
        obj_updateBounds(doc, copy);
    };
    for (DocObject* source : sources) {
        if (!grid) {
            copyAt(source, 1, 1);
            continue;
        }
        for (int32_t i = 0; i < countX; ++i)
            for (int32_t j = 0; j < countY; ++j)
                if (i || j) copyAt(source, i, j);
    }

    sel_clear(doc);
    // Read only after cloning, when the old last object's next link leads to the first copy. In a
    // document that was empty the copies start at the first object.
    DocObject* const firstNew = lastBefore ? lastBefore->next : doc->firstObject;
    if (!(flags & OBJ_COPY_NO_UNDO)) {
        // Counted from the list, so members and attached texts are included and the number matches
        // the records written below.
        int32_t made = 0;
        for (DocObject* o = firstNew; o; o = o->next)
            ++made;
        undo_beginCompound(doc, made, UNDO_DUPLICATE);
        for (DocObject* o = firstNew; o; o = o->next)
            undo_writeObject(doc, o, undoKindMask[o->kind & 7] | kCopiedMask);
        undo_endCompound(doc);
    }
    for (DocObject* o = firstNew; o; o = o->next) {
        // Group members and internal objects get undo records above but are not selected or drawn
        // on their own.
        if (o->flags & (OBJ_F_GROUP_MEMBER | OBJ_F_INTERNAL)) continue;
        sel_add(doc, o, 0);
        if (!(flags & OBJ_COPY_NO_DRAW)) obj_draw(doc, o, 1);
    }
    sel_drawHandles(doc, nullptr, nullptr);
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    doc_setModified(doc, 1);

    ObjectModule& m = obj_module();
    m.copyStepX = stepX;
    m.copyStepY = stepY;
    m.copyFlags = flags;
    return 1;
}

// With shift down, and if the last copy was an offset one, its step is used again. Otherwise the
// step is a quarter of the first selected object's bounds: 40 wide and 20 high gives 10 and 5. The
// counts of 1 by 1 select the single-copy case of obj_copyGrid.
int obj_duplicate(Document* doc) {
    if (!doc || !doc->selection) return 0;
    const ObjectModule& m = obj_module();
    double stepX, stepY;
    if (doc->shiftDown && (m.copyFlags & OBJ_CLONE_OFFSET)) {
        stepX = m.copyStepX;
        stepY = m.copyStepY;
    } else {
        const Box& b = doc->selection->rawBounds;
        stepX = (b.right - b.left) / 4;
        stepY = (b.top - b.bottom) / 4;
    }
    obj_copyGrid(doc, nullptr, 1, 1, stepX, stepY, 0, OBJ_CLONE_OFFSET);
    return 1;
}

int obj_multipleCopy(Document* doc) {
    if (!doc || !doc->selection) return 0;
    MultipleCopyValues values{2, 2, 10.0, 10.0};
    if (!docsvc_call<&DocQuestionServices::multipleCopyDialog>("multipleCopyDialog", 0, doc,
                                                               &values))
        return 0;
    Box box{};
    sel_getBox(doc, &box);
    // The gap is measured between copies, so the selection's size is added to get the step: a box
    // 50 wide with a gap of 10 steps by 60, and the third column lies 120 from the source.
    obj_copyGrid(doc, nullptr, values.countX, values.countY, values.gapX + (box.right - box.left),
                 values.gapY + (box.top - box.bottom), 0, OBJ_CLONE_OFFSET);
    return 1;
}
