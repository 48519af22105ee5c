/*
 * Makes, numbers, looks up, walks, checks and deletes the objects of a document. An object is
 * appended to the list by obj_alloc, filled by setDefaults and later taken out by deleteOne, which
 * obj_delete calls for one object, the selection or a run of group members. The chainPrev and
 * chainNext links serve the selection as well as group members. The module state holds one id
 * index for one document at a time; adding or unlinking an object there drops it. The sign frame
 * belongs to the document but stands outside the list and its count.
 */
#include "document/objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/debug_trace.h"
#include "core/file_services.h"
#include "core/message_bus.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/object_transform.h"
#include "document/placed_doc.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kNewColour = 0x7000000;
constexpr uint32_t kHoldsText = OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT;
constexpr uint32_t kHeldText = OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT;

ObjectModule gModule{};

bool idInUse(const Document* doc, int32_t id) {
    for (const DocObject* o = doc->firstObject; o; o = o->next)
        if (o->id == id) return true;
    return false;
}

void newObjectColour(DocObject* obj) {
    obj->colour = kNewColour;
    docsvc_do<&DocColourServices::rgbToCmyk>("rgbToCmyk", &obj->colour, &obj->colourEntry);
}

void allocCache(Document* doc, DocObject* obj) {
    docsvc_call<&DocCacheServices::allocObjectCache>("allocObjectCache", 0, doc, obj);
}

void setTextDefaults(const Document* doc, DocObject* obj) {
    const DocTextDefaults& d = doc->textDefaults;
    TextPart& t = obj->kindData.text;
    text_copy(obj->name, sizeof obj->name, d.name);
    text_copy(obj->dirName, sizeof obj->dirName, d.dirName);
    obj->height = d.height;
    obj->width = d.width;
    obj->widthFactor = d.widthFactor;
    t.charSpacing = d.charSpacing;
    t.spacingMode = d.spacingMode;
    t.lineSpacing = d.lineSpacing;
    t.italicAngle = d.italicAngle;
    obj->textAlign = d.textAlign;
    // The value the text dialog computes starts cleared.
    switch (d.computedValue) {
        case 0:
            obj->height = 0;
            break;
        case 1:
            obj->width = 0;
            break;
        case 2:
            obj->widthFactor = 1.0;
            break;
        case 3:
            t.charSpacing = 0;
            break;
        default:
            break;
    }
}

// ---- the walk ----

struct Walk {
    uint32_t flags;
    ObjVisitFn callback;
    void* user;
};

// Flag 4 asks for the first member of a group, flag 1 for the member after obj, and 0 for the next
// list object, or the first one when obj is null. Without the service the plain list and chain
// order is the fallback.
DocObject* nextOutput(Document* doc, DocObject* obj, int32_t flags) {
    if (auto next = doc_jobServices().nextOutputObject) return next(doc, obj, flags);
    core_traceMissingService("nextOutputObject");
    if (flags & 4) return obj ? obj->kindData.group.firstMember : nullptr;
    if (flags & 1) return obj ? obj->chainNext : nullptr;
    return obj ? obj->next : doc->firstObject;
}

int32_t visitOne(Document* doc, DocObject* obj, const Walk& w);
int32_t walkDocument(Document* doc, DocObject* start, const Walk& w);

bool hasExtent(const DocObject* obj) {
    return obj->rawBounds.right != obj->rawBounds.left &&
           obj->rawBounds.top != obj->rawBounds.bottom;
}

// Calls back for the group itself before or after its members as the flags ask, and visits the
// members with the group's transform at the head of the chain. The group's own groupTransform
// serves as the saved record, so the callback must not free the group during the walk.
int32_t obj_visitGroup(Document* doc, DocObject* group, const Walk& w) {
    int32_t r = 0;
    if ((w.flags & OBJ_VISIT_GROUP_FIRST) && (r = w.callback(doc, group, w.flags, w.user)))
        return r;

    Transform& t = group->kindData.group.groupTransform;
    geo_initTransform(&t);
    enum class Special { None, Perspective, Corners, Sphere } special = Special::None;
    // One special mapping at most is set up, and it has to be in t before geo_buildObjectTransform
    // reads it. A distorted group whose raw box has no width or height skips the corner mapping,
    // and the sphere test comes next.
    if (group->perspectiveOn) {
        docsvc_do<&DocTransformServices::beginPerspective>("beginPerspective", group, 0, &t);
        special = Special::Perspective;
    } else if (group->distortionOn && hasExtent(group)) {
        geo_setupCornerDistortion(group, &t);
        special = Special::Corners;
    } else if (group->sphere != 0) {
        docsvc_do<&DocTransformServices::beginSphere>("beginSphere", group, &t);
        special = Special::Sphere;
    }
    uint32_t prevFlags = 0;
    geo_buildObjectTransform(doc, group, &t, &prevFlags);

    // With either of these flags user must point to a Box or be null. The box from before the
    // members goes into the union with the group's bounds, so the group counts with its own box.
    Box* box = (w.flags & (OBJ_VISIT_SELECTION | OBJ_VISIT_BOX_MERGE)) ? static_cast<Box*>(w.user)
                                                                       : nullptr;
    const Box saved = box ? *box : Box{};
    const bool output = w.flags & OBJ_VISIT_OUTPUT_ORDER;
    for (DocObject* m = output ? nextOutput(doc, group, 4) : group->kindData.group.firstMember;
         m;) {
        // Fetched before the visit, so the callback may take m out of the chain.
        DocObject* next = output ? nextOutput(doc, m, 1) : m->chainNext;
        // Leaves the loop instead of returning, because the document's transform and the special
        // set-up must be put back even when the walk is stopped.
        if ((r = visitOne(doc, m, w))) break;
        m = next;
    }
    if (box) coord_unionBox(box, saved, group->bounds);

    geo_setDocumentTransform(doc, &t, prevFlags);
    switch (special) {
        case Special::Perspective:
            docsvc_do<&DocTransformServices::endPerspective>("endPerspective", &t);
            break;
        case Special::Corners:
            geo_clearCornerDistortion(&t);
            break;
        case Special::Sphere:
            docsvc_do<&DocTransformServices::endSphere>("endSphere", &t);
            break;
        case Special::None:
            break;
    }
    if (r) return r;
    if (w.flags & OBJ_VISIT_GROUP_AFTER) r = w.callback(doc, group, w.flags, w.user);
    return r;
}

// Anything but a group or a placed document to be entered goes straight to the callback. An
// entered one gets a callback for itself only under OBJ_VISIT_PLACED_FIRST or
// OBJ_VISIT_PLACED_AFTER, and two with both.
int32_t visitOne(Document* doc, DocObject* obj, const Walk& w) {
    if (obj->kind == OBJ_KIND_GROUP) return obj_visitGroup(doc, obj, w);
    Document* placed = obj->kindData.placed.placedDocument;
    if (obj->kind != OBJ_KIND_PLACED_DOC || !(w.flags & OBJ_VISIT_INTO_PLACED) || !placed)
        return w.callback(doc, obj, w.flags, w.user);

    int32_t r = 0;
    if ((w.flags & OBJ_VISIT_PLACED_FIRST) && (r = w.callback(doc, obj, w.flags, w.user))) return r;
    // Inside, the placed document's own list is walked; its frame only when asked for.
    Walk inner = w;
    inner.flags &= ~(OBJ_VISIT_SELECTION | OBJ_VISIT_SIGN_FRAME);
    if (w.flags & OBJ_VISIT_PLACED_FRAMES) inner.flags |= OBJ_VISIT_SIGN_FRAME;
    // A document placed inside itself is walked as empty there.
    if (!obj_placesItself(obj)) {
        // The placed document knows its holder for the length of the walk. The earlier value is
        // put back before the result is tested, so a stopped walk restores it too.
        DocObject* const before = placed->placingObject;
        placed->placingObject = obj;
        r = walkDocument(placed, nullptr, inner);
        placed->placingObject = before;
        if (r) return r;
    }
    if (w.flags & OBJ_VISIT_PLACED_AFTER) r = w.callback(doc, obj, w.flags, w.user);
    return r;
}

// Walks the one given object, or else the output order, the selection or the list, in that order
// of precedence. A nonzero callback result ends the walk at once and is handed up. The sign frame
// comes last, also after a single start object.
int32_t walkDocument(Document* doc, DocObject* start, const Walk& w) {
    int32_t r = 0;
    const bool output = w.flags & OBJ_VISIT_OUTPUT_ORDER;
    DocObject* obj = start;
    if (!obj && doc)
        obj = output                            ? nextOutput(doc, nullptr, 0)
              : (w.flags & OBJ_VISIT_SELECTION) ? doc->selection
                                                : doc->firstObject;
    while (obj) {
        DocObject* next = start                             ? nullptr
                          : output                          ? nextOutput(doc, obj, 0)
                          : (w.flags & OBJ_VISIT_SELECTION) ? obj->chainNext
                                                            : obj->next;
        // Members are reached through their group, with its transform in place. A member given as
        // the start object is therefore passed over without a callback.
        if (!(obj->flags & OBJ_F_GROUP_MEMBER) && (r = visitOne(doc, obj, w))) return r;
        obj = next;
    }
    if (doc && (w.flags & OBJ_VISIT_SIGN_FRAME) && doc->signFrameOn && doc->signFrame)
        r = w.callback(doc, doc->signFrame, w.flags, w.user);
    return r;
}

// ---- deletion ----

void unlinkFromList(Document* doc, DocObject* obj) {
    // The index would otherwise still lead to the object after it is freed.
    if (gModule.indexedDoc == doc) obj_dropIdIndex();
    if (obj->prev)
        obj->prev->next = obj->next;
    else if (doc->firstObject == obj)
        doc->firstObject = obj->next;
    if (obj->next)
        obj->next->prev = obj->prev;
    else if (doc->lastObject == obj)
        doc->lastObject = obj->prev;
    obj->prev = obj->next = nullptr;
}

void leaveSelection(Document* doc, DocObject* obj) {
    DocObject* before = obj->chainPrev;
    DocObject* after = obj->chainNext;
    // No neighbours means the object is either the sole selected one or not selected at all; the
    // head pointer tells the two apart.
    if (!before && !after) {
        if (doc->selection == obj) {
            doc->selection = nullptr;
            doc->selectionCount = 0;
        }
        return;
    }
    if (before) before->chainNext = after;
    if (after) after->chainPrev = before;
    if (doc->selection == obj) doc->selection = before ? before : after;
    --doc->selectionCount;
}

// Mends the chain and the group's ends and count when a single member goes. deleteOne has already
// dropped this document's index, so the group is searched for in the list; if it is not found,
// just the neighbours are joined.
void leaveMemberChain(Document* doc, DocObject* member) {
    if (member->chainPrev) member->chainPrev->chainNext = member->chainNext;
    if (member->chainNext) member->chainNext->chainPrev = member->chainPrev;
    DocObject* group = obj_findById(doc, member->groupId);
    if (group && group->kind == OBJ_KIND_GROUP) {
        GroupPart& g = group->kindData.group;
        if (g.firstMember == member) g.firstMember = member->chainNext;
        if (g.lastMember == member) g.lastMember = member->chainPrev;
        --g.memberCount;
    }
}

void freeTextBlocks(TextPart& t) {
    std::free(t.lineWidths);
    std::free(t.lineRecords);
    std::free(t.runs);
    std::free(t.text);
    t.lineWidths = nullptr;
    t.lineRecords = nullptr;
    t.runs = nullptr;
    t.text = nullptr;
}

// Unlinks one object, frees what it owns and then the record itself. The earlier steps read its
// links, flags and windowRect, so they cannot move behind the delete. Setting the modified mark is
// left to obj_delete.
void deleteOne(Document* doc, DocObject* obj, int16_t invalidate, int16_t withMembers) {
    const bool isSignFrame = obj == doc->signFrame;
    if (isSignFrame) {
        doc->signFrame = nullptr;
    } else {
        unlinkFromList(doc, obj);
        if (!(obj->flags & OBJ_F_GROUP_MEMBER))
            leaveSelection(doc, obj);
        else if (!withMembers)
            leaveMemberChain(doc, obj);
    }

    if ((obj->flags & kHoldsText) && obj->attached) {
        DocObject* text = obj->attached;
        // Cleared before the text is deleted: the text's own deletion then no longer finds itself
        // attached to this holder and leaves the holder alone.
        obj->attached = nullptr;
        obj_delete(doc, text, 0, 0);
    } else if ((obj->flags & kHeldText) && obj->attached && obj->attached->attached == obj) {
        // A text that goes alone leaves its holder without a text, so that the holder never
        // frees it a second time.
        DocObject* holder = obj->attached;
        holder->attached = nullptr;
        holder->attachedId = 0;
        holder->flags &= ~kHoldsText;
    }

    obj_releaseKindData(doc, obj, withMembers);

    for (int32_t i = 0; obj->partFiles && i < obj->partFileCount; ++i)
        if (obj->partFiles[i].name[0]) file_deleteTemp(obj->partFiles[i].name);
    std::free(obj->partFiles);
    std::free(obj->legacyRecords);
    std::free(obj->nodeEdit);
    if (obj->tempFile[0]) file_deleteTemp(obj->tempFile);
    if (obj->plugData)
        docsvc_do<&DocPlugDataServices::freePlugData>("freePlugData", &obj->plugData);
    if (obj->screenCache)
        docsvc_do<&DocCacheServices::freeObjectCache>("freeObjectCache", doc, obj);

    if (doc->window && invalidate)
        docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &obj->windowRect);
    // Nothing of the document may keep pointing at the freed record.
    if (doc->prevSelection == obj) doc->prevSelection = nullptr;
    if (doc->placingObject == obj) doc->placingObject = nullptr;
    delete obj;
    if (!isSignFrame) --doc->objectCount;
}

// ---- the resource check ----

struct ResourceReplacement {
    char oldName[256];
    char oldDirName[32];
    char newName[256];
    char newDirName[32];
};
constexpr int kReplacementCount = 20;

// List 0 is searched for the fonts of texts and runs, list 1 for symbols. The name goes in
// read-only but dirName is writable, so a check can change the stored directory name.
bool locate(int32_t list, char* name, char* dirName) {
    return docsvc_call<&DocFontFileServices::locateName>(
               "locateName", 1, list, static_cast<const char*>(name), dirName, int16_t(0)) != 0;
}

// 1 when what the object needs is there; *runFailed when only a run's font is missing.
bool resourcesFound(Document* doc, DocObject* obj, bool* runFailed) {
    *runFailed = false;
    switch (obj->kind) {
        case OBJ_KIND_TEXT: {
            // While the main font is missing the runs are not looked at and *runFailed stays
            // false. doc_checkResources then tries a replacement instead of dropping the runs.
            if (!locate(0, obj->name, obj->dirName)) return false;
            TextPart& t = obj->kindData.text;
            for (int32_t i = 0; t.runs && i < t.runCount; ++i) {
                TextRun& run = t.runs[i];
                if (!locate(0, run.fontName, run.fontDir)) {
                    *runFailed = true;
                    return false;
                }
            }
            return true;
        }
        case OBJ_KIND_SYMBOL:
            return locate(1, obj->name, obj->dirName);
        case OBJ_KIND_BITMAP:
        case OBJ_KIND_PLACED_DOC:
        case OBJ_KIND_PLUGIN:
            return docsvc_kindCall<&ObjectKindServices::check>(obj->kind, "check", 1, doc, obj) !=
                   0;
        default:
            return true;
    }
}

const ResourceReplacement* findReplacement(const ResourceReplacement* memory, int used,
                                           const DocObject* obj) {
    for (int i = 0; memory && i < used; ++i)
        if (!std::strcmp(memory[i].oldName, obj->name) &&
            !std::strcmp(memory[i].oldDirName, obj->dirName))
            return &memory[i];
    return nullptr;
}

}  // namespace

ObjectModule& obj_module() {
    return gModule;
}

void obj_resetModule() {
    gModule = ObjectModule{};
}

// Appends a fresh record at the end of the list, which makes it the front object. It has no kind
// defaults or new id yet; setDefaults supplies those. When memory runs out the result is null and
// a report is kept.
DocObject* obj_alloc(Document* doc) {
    if (!doc) return nullptr;
    auto* obj = new (std::nothrow) DocObject{};
    if (!obj) {
        gModule.reports.keep(DOC_REPORT_NO_MEMORY);
        return nullptr;
    }
    obj->document = doc;
    // An indexed document is looked up in the index alone, so a new object could not be found if
    // the index were kept.
    if (gModule.indexedDoc == doc) obj_dropIdIndex();
    obj->prev = doc->lastObject;
    if (doc->lastObject)
        doc->lastObject->next = obj;
    else
        doc->firstObject = obj;
    doc->lastObject = obj;
    ++doc->objectCount;
    doc_setModified(doc, 1);
    obj->needsRebuild = 0;
    return obj;
}

namespace {
void setDefaults(Document* doc, DocObject* obj, int32_t kind, bool withId);
}

DocObject* obj_new(Document* doc, int32_t kind) {
    DocObject* obj = obj_alloc(doc);
    if (obj) obj_setDefaults(doc, obj, kind);
    return obj;
}

DocObject* obj_newUnnumbered(Document* doc, int32_t kind) {
    DocObject* obj = obj_alloc(doc);
    if (obj) setDefaults(doc, obj, kind, false);
    return obj;
}

void obj_setDefaults(Document* doc, DocObject* obj, int32_t kind) {
    setDefaults(doc, obj, kind, true);
}

namespace {
void setDefaults(Document* doc, DocObject* obj, int32_t kind, bool withId) {
    if (!obj || !doc) return;
    // The object already stands in the list when its record is initialised, so its links and owner
    // are kept aside and put back. Without that the list could break at this object.
    DocObject* const links[4] = {obj->prev, obj->next, obj->chainPrev, obj->chainNext};
    Document* owner = obj->document;
    obj_initRecord(obj, kind, doc->viewFlags);
    obj->prev = links[0];
    obj->next = links[1];
    obj->chainPrev = links[2];
    obj->chainNext = links[3];
    obj->document = owner;

    if (withId) obj->id = obj_newId(doc);
    newObjectColour(obj);
    obj->textRefV = docsvc_call<&DocTextServices::textRefV>("textRefV", int32_t(1));
    allocCache(doc, obj);

    const double quarterWidth = 0.25 * doc->pageWidth;
    const double quarterHeight = 0.25 * doc->pageHeight;
    switch (kind) {
        case OBJ_KIND_FRAME:
            // A frame takes the rubber band of the last drag.
            obj->posX = doc->pressX;
            // A press at (100, 400) dragged to (300, 150) gives posX 100, width 200, posY 150 and
            // height 250. The sizes are positive when the band ends to the right of and below the
            // press.
            obj->width = doc->bandX - doc->pressX;
            obj->posY = doc->bandY;
            obj->height = doc->pressY - doc->bandY;
            obj_updateBox(obj);
            obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
            break;
        case OBJ_KIND_TEXT:
            setTextDefaults(doc, obj);
            break;
        case OBJ_KIND_SYMBOL:
            text_copy(obj->dirName, sizeof obj->dirName, doc->symbolDirName);
            obj->width = quarterWidth;
            obj->height = quarterHeight;
            break;
        case OBJ_KIND_POINTDATA:
            obj->width = quarterWidth;
            obj->height = quarterHeight;
            contour_initFileSlots(doc, obj);
            break;
        case OBJ_KIND_BITMAP:
        case OBJ_KIND_PLACED_DOC:
        case OBJ_KIND_PLUGIN:
            obj->width = quarterWidth;
            obj->height = quarterHeight;
            // Called after the quarter-page size is set, so the kind's own defaults can replace
            // it.
            docsvc_kindDo<&ObjectKindServices::setDefaults>(kind, "setDefaults", doc, obj);
            break;
        case OBJ_KIND_GROUP:
            geo_initTransform(&obj->kindData.group.groupTransform);
            break;
        default:
            break;
    }
}
}  // namespace

// Draws ids until one is free in this document's list. Objects of a placed document are in another
// list and may carry the same id.
int32_t obj_newId(Document* doc) {
    for (;;) {
        int32_t id = clock_nextId();
        if (!doc || !idInUse(doc, id)) return id;
    }
}

// In the indexed document the index alone answers and a miss is final; otherwise the list is
// searched from the front. Changing an object's id while the index stands would leave it listed
// under the old one.
DocObject* obj_findById(Document* doc, int32_t id) {
    if (!doc) return nullptr;
    if (gModule.indexedDoc == doc) {
        auto it = gModule.idIndex.find(id);
        return it == gModule.idIndex.end() ? nullptr : it->second;
    }
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (o->id == id) return o;
    return nullptr;
}

// Replaces any earlier index, also one for another document. try_emplace keeps the first entry for
// a repeated id, as the list search does: with ids 7, 9, 7 both give the first 7.
void obj_indexIds(Document* doc) {
    obj_dropIdIndex();
    if (!doc) return;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        gModule.idIndex.try_emplace(o->id, o);
    gModule.indexedDoc = doc;
}

void obj_dropIdIndex() {
    gModule.indexedDoc = nullptr;
    gModule.idIndex.clear();
}

// Any nonzero callback result stops the walk, but just a negative one is reported: a callback
// returning 5 ends it with 0, one returning -3 with -3.
int32_t obj_visit(Document* doc, DocObject* obj, uint32_t flags, ObjVisitFn callback, void* user) {
    if (!callback || (!doc && !obj)) return 0;
    if (!doc) doc = obj->document;
    int32_t r = walkDocument(doc, obj, Walk{flags, callback, user});
    return r < 0 ? r : 0;
}

void obj_releaseKindData(Document* doc, DocObject* obj, int16_t withMembers) {
    if (!doc || !obj) return;
    switch (obj->kind) {
        case OBJ_KIND_TEXT:
            freeTextBlocks(obj->kindData.text);
            break;
        case OBJ_KIND_PLACED_DOC:
        case OBJ_KIND_PLUGIN:
            docsvc_kindDo<&ObjectKindServices::release>(obj->kind, "release", doc, obj);
            break;
        case OBJ_KIND_GROUP:
            // Starting at the first member with withMembers set makes obj_delete follow the chain
            // to its end; members that are groups come back here for their own.
            if (withMembers && obj->kindData.group.firstMember)
                obj_delete(doc, obj->kindData.group.firstMember, 0, 1);
            break;
        default:
            break;
    }
}

// Deletes groups and text holders ahead of the objects they take with them. When just such
// dependants are left, the first one is deleted directly, so the loop still ends. The head is read
// anew because one deletion can remove many objects.
void obj_deleteAll(Document* doc) {
    if (!doc) return;
    constexpr uint32_t kTakenAlong = OBJ_F_GROUP_MEMBER | OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT;
    while (DocObject* first = doc->firstObject) {
        DocObject* o = first;
        while (o && (o->flags & kTakenAlong))
            o = o->next;
        obj_delete(doc, o ? o : first, 0, 1);
    }
    if (doc->signFrame) obj_delete(doc, doc->signFrame, 0, 0);
}

// Null deletes the selection, a group member with withMembers set goes together with the members
// after it, and any other object goes alone, apart from what it holds. The next link is read
// before deleteOne frees the record.
void obj_delete(Document* doc, DocObject* obj, int16_t invalidate, int16_t withMembers) {
    if (!doc) return;
    const bool selectionWalk = obj == nullptr;
    const bool memberWalk =
        !selectionWalk && obj != doc->signFrame && (obj->flags & OBJ_F_GROUP_MEMBER) && withMembers;
    DocObject* cur = selectionWalk ? doc->selection : obj;
    while (cur) {
        DocObject* next = selectionWalk || memberWalk ? cur->chainNext : nullptr;
        deleteOne(doc, cur, invalidate, withMembers);
        cur = next;
    }
    if (selectionWalk) {
        doc->selection = nullptr;
        doc->prevSelection = nullptr;
        doc->selectionCount = 0;
    }
    doc_setModified(doc, 1);
}

void obj_deleteWithUndo(Document* doc, DocObject* obj, int32_t code) {
    if (!doc) return;
    int32_t count;
    if (obj) {
        // The undo step is opened with the number of objects concerned: a group with 3 counted
        // members makes 4, a shape holding a text makes 2.
        count = 1;
        if (obj->kind == OBJ_KIND_GROUP) count += grp_countMembers(doc, obj);
        if (obj->flags & kHoldsText) ++count;
    } else {
        count = sel_count(doc, 1);
    }
    undo_beginCompound(doc, count, code);
    // Must come before the deletion, while the objects still exist to be saved.
    undo_saveObjects(doc, obj, 0);
    undo_endCompound(doc);
    obj_delete(doc, obj, 1, 1);
}

// Offers the object to the bus first and calls the kind's own edit service if the answer is 0. A
// final result of 0 makes doc_checkResources delete the object.
int obj_editProperties(Document* doc, DocObject* obj) {
    if (!obj || !doc) return 1;
    // The kind dialogs work on the first selected object.
    DocObject* head = doc->selection;
    doc->selection = obj;
    BusRecordHeader rec{BUSREC_OBJECT, int32_t(sizeof rec), doc, obj};
    int result;
    if (message_send(MSG_DRAW_EDIT_OBJECT, reinterpret_cast<intptr_t>(&rec), 0) != 0)
        result = 1;
    else
        result = docsvc_kindCall<&ObjectKindServices::edit>(obj->kind, "edit", 0, doc, obj);
    doc->selection = head;
    return result;
}

// Checks one object or the whole list for fonts, symbols and other resources. A text with a
// missing run font loses its runs, another object tries an answer given earlier in this check, and
// whatever is still missing goes to obj_editProperties. Objects that are kept are rebuilt.
void doc_checkResources(Document* doc, DocObject* obj, void (*tellMissing)()) {
    if (!doc) return;
    std::unique_ptr<ResourceReplacement[]> memory(new (std::nothrow)
                                                      ResourceReplacement[kReplacementCount]());
    int ringNext = 0, ringUsed = 0;
    bool told = false;
    for (DocObject* o = obj ? obj : doc->firstObject; o;) {
        // Read up front, because o may be deleted below.
        DocObject* next = obj ? nullptr : o->next;
        bool runFailed = false;
        bool found = resourcesFound(doc, o, &runFailed);
        if (!found && runFailed) {
            // The text keeps its main font without its runs.
            docsvc_do<&DocTextServices::freeTextRuns>("freeTextRuns", doc, o);
            found = resourcesFound(doc, o, &runFailed);
        } else if (!found) {
            if (const ResourceReplacement* r = findReplacement(memory.get(), ringUsed, o)) {
                text_copy(o->name, sizeof o->name, r->newName);
                text_copy(o->dirName, sizeof o->dirName, r->newDirName);
                found = resourcesFound(doc, o, &runFailed);
            }
        }
        if (!found) {
            if (!told && o->kind != OBJ_KIND_PLUGIN) {
                if (tellMissing) tellMissing();
                told = true;
            }
            // The old names are copied before the dialog runs, since it may write the new ones
            // into the same fields.
            ResourceReplacement entry{};
            text_copy(entry.oldName, sizeof entry.oldName, o->name);
            text_copy(entry.oldDirName, sizeof entry.oldDirName, o->dirName);
            doc->placementPending = 1;
            const int chosen = obj_editProperties(doc, o);
            doc->placementPending = 0;
            // A result of 0 deletes the object, without an undo step and without invalidating the
            // window.
            if (!chosen) {
                obj_delete(doc, o, 0, 0);
                o = next;
                continue;
            }
            if (memory) {
                text_copy(entry.newName, sizeof entry.newName, o->name);
                text_copy(entry.newDirName, sizeof entry.newDirName, o->dirName);
                memory[ringNext] = entry;
                // The memory is a ring: after slot 19 comes slot 0, so the twenty-first answer
                // replaces the first while ringUsed stays at 20.
                ringNext = (ringNext + 1) % kReplacementCount;
                ringUsed = std::min(ringUsed + 1, kReplacementCount);
            }
        }
        // Also done for objects with nothing missing. The handles are computed from rawBounds, so
        // the rebuild goes first.
        obj_rebuild(o);
        obj_computeHandles(doc, o, &o->rawBounds, o->handles);
        obj_updateBounds(doc, o);
        o = next;
    }
}

// Kinds without a source file return 0 with out untouched. For a plug-in just the name is written
// and the directory keeps the caller's value; point data takes the name of its first part file, or
// an empty one.
int obj_getSourceFile(const DocObject* obj, FileSpec* out) {
    if (!obj) return OBJ_ERR_NULL;
    if (!out) return OBJ_ERR_NULL_OUT;
    const char* dir = nullptr;
    const char* name = obj->name;
    char dirText[sizeof(DirRecord::path)];
    switch (obj->kind) {
        case OBJ_KIND_TEXT:
            dir = sys_kindDirectory(FILE_KIND_FONT);
            break;
        case OBJ_KIND_SYMBOL:
            dir = sys_kindDirectory(FILE_KIND_LOGO);
            break;
        case OBJ_KIND_POINTDATA:
            dir = sys_kindDirectory(FILE_KIND_TEMP);
            name = obj->partFiles ? obj->partFiles[0].name : "";
            break;
        case OBJ_KIND_BITMAP:
            text_copy(dirText, sizeof dirText, obj->kindData.bitmap.imageDir.path);
            dir = dirText;
            break;
        case OBJ_KIND_PLACED_DOC:
            text_copy(dirText, sizeof dirText, obj->kindData.placed.placedDir.path);
            dir = dirText;
            break;
        case OBJ_KIND_PLUGIN:
            break;
        default:
            return 0;
    }
    if (dir) text_copy(out->dir.path, sizeof out->dir.path, dir);
    text_copy(out->name, sizeof out->name, name);
    return 0;
}

// Undoes one layer per call on the head of the selection. The order decides: a group with a sphere
// effect loses the effect first and takes a further call to be ungrouped. A placed document does
// not get to the text tests.
int obj_dissolve(Document* doc) {
    DocObject* head = doc ? doc->selection : nullptr;
    if (!head) return 0;
    if (head->sphere & OBJ_SPHERE_ON) {
        docsvc_do<&DocShapeServices::removeSphereEffect>("removeSphereEffect", doc, head);
        return 1;
    }
    if (head->kind == OBJ_KIND_GROUP) {
        grp_ungroup(doc, head, 1);
        return 1;
    }
    if (head->kind == OBJ_KIND_PLACED_DOC)
        return docsvc_kindCall<&ObjectKindServices::dissolve>(head->kind, "dissolve", 0, doc,
                                                              head) != 0;
    if (head->flags & OBJ_F_HOLDS_SHAPE_TEXT) {
        docsvc_do<&DocTextServices::detachFromShape>("detachFromShape", doc);
        return 1;
    }
    if (head->flags & OBJ_F_HOLDS_PATH_TEXT) {
        docsvc_do<&DocTextServices::detachFromPath>("detachFromPath", doc);
        return 1;
    }
    return 0;
}

DocObject* doc_createSignFrame(Document* doc, double width, double height) {
    if (!doc) return nullptr;
    // The old frame goes before the new one is allocated, so when memory runs out the document is
    // left without a sign frame.
    if (doc->signFrame) deleteOne(doc, doc->signFrame, 0, 0);
    auto* frame = new (std::nothrow) DocObject{};
    if (!frame) {
        gModule.reports.keep(DOC_REPORT_NO_MEMORY);
        return nullptr;
    }
    frame->kind = OBJ_KIND_FRAME;
    frame->document = doc;
    if (!(doc->viewFlags & VIEW_F_SCREEN)) frame->restrictions = OBJ_NO_CACHE;
    frame->width = width;
    frame->height = height;
    frame->colour = kNewColour;
    frame->kindData.frame.frameStyle = 1;
    frame->reservedWord = 6;
    frame->keepOriginal = 1;
    doc->signFrame = frame;
    allocCache(doc, frame);
    obj_updateBox(frame);
    obj_computeHandles(doc, frame, &frame->rawBounds, frame->handles);
    return frame;
}

// The y axis points up: posX 10, posY 20, width 30 and height 40 give left 10, bottom 20, right 40
// and top 60. Rotation and slant are not taken into account.
void obj_updateBox(DocObject* obj) {
    if (!obj) return;
    obj->rawBounds.top = obj->posY + obj->height;
    obj->rawBounds.left = obj->posX;
    obj->rawBounds.bottom = obj->posY;
    obj->rawBounds.right = obj->posX + obj->width;
}
