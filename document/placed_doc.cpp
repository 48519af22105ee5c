/*
 * Shows another document inside this one as a single object, checks that its file can be opened,
 * and can replace the object by copies of what it holds. Drawing builds the object's transform
 * into the document's chain, sends the hidden document's objects through it and then restores the
 * chain. Meanwhile the hidden document's placingObject points to the object being drawn, and the
 * self-placement test climbs these links to stop endless nesting.
 */
#include "document/placed_doc.h"

#include <cstring>
#include <string>

#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/groups.h"
#include "document/object_copy.h"
#include "document/object_geometry.h"
#include "document/object_transform.h"
#include "document/objects.h"
#include "document/outline_pass.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int32_t kCopiedMask = UNDO_M_CREATED | UNDO_M_RELINK;

// Drops one trailing slash, so "/a/b/" and "/a/b" compare equal; the root "/" stays as it is.
std::string trimmedDir(const char* path) {
    std::string d = path;
    if (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

void addStatistics(DocObject* to, const DocObject* from) {
    to->statPoints += from->statPoints;
    to->statLoops += from->statLoops;
    to->statLength += from->statLength;
}

}  // namespace

bool obj_sameFile(const FileSpec& a, const FileSpec& b) {
    return std::strcmp(a.name, b.name) == 0 && trimmedDir(a.dir.path) == trimmedDir(b.dir.path);
}

bool obj_placesItself(const DocObject* obj) {
    const Document* placed = obj ? obj->kindData.placed.placedDocument : nullptr;
    if (!placed) return false;
    // Up the chain of placements being drawn: the document each lies in.
    for (const DocObject* x = obj; x && x->document;) {
        // Example: A places B and B places A. While A's object draws B, B's placingObject is that
        // object, so the test on B's object fails for B, climbs to A and finds the same file. A
        // document that is not being placed has a null link, which ends the climb.
        if (obj_sameFile(placed->file, x->document->file)) return true;
        x = x->document->placingObject;
    }
    return false;
}

void obj_drawPlacedDocument(Document* doc, DocObject* obj, int16_t mode) {
    if (!doc || !obj) return;
    Document* placed = obj->kindData.placed.placedDocument;
    if (!placed || obj_placesItself(obj)) return;

    DocObject* const before = placed->placingObject;
    placed->placingObject = obj;
    // Zeroed because drawOne adds to these; otherwise each redraw would raise the totals.
    obj->statPoints = obj->statLoops = 0;
    obj->statLength = 0;

    Transform saved;
    geo_initTransform(&saved);
    // The distortion must be set on saved before the chain is built, because that same record is
    // handed to geo_buildObjectTransform.
    obj_beginDistortion(obj, &saved);
    uint32_t prevFlags = 0;
    geo_buildObjectTransform(doc, obj, &saved, &prevFlags);

    auto drawOne = [&](DocObject* o) {
        if (doc->drawSlots.penSelect) doc->drawSlots.penSelect(doc, o, 1);
        // The part takes the placing object's rectangles and keeps them afterwards, so in a shared
        // hidden document they reflect the latest placement drawn.
        o->windowRect = obj->windowRect;
        o->bounds = obj->bounds;
        obj_draw(doc, o, mode);
        addStatistics(obj, o);
    };
    if (placed->signFrameOn && placed->signFrame) drawOne(placed->signFrame);
    for (DocObject* o = placed->firstObject; o; o = o->next)
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) drawOne(o);

    geo_setDocumentTransform(doc, &saved, prevFlags);
    obj_endDistortion(obj, &saved);
    placed->placingObject = before;
}

int obj_checkPlacedDocument(Document*, DocObject* obj) {
    if (!obj) return PLACED_E_FILE;
    const char* dir = obj->kindData.placed.placedDir.path;
    struct stat st {};
    // The directory is tested first so that a missing one gets its own result instead of looking
    // like a missing file.
    if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return PLACED_E_DIRECTORY;
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += obj->name;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.valid() ? 0 : PLACED_E_FILE;
}

int obj_dissolvePlacedDocument(Document* doc, DocObject* obj) {
    if (!doc || !obj) return PLACED_E_REFUSED;
    Document* placed = obj->kindData.placed.placedDocument;
    if (!placed) return PLACED_E_REFUSED;
    bool redraw = false;
    if (obj->mirrorX || obj->mirrorY || obj->perspectiveOn || obj->distortionOn) {
        if (!docsvc_call<&DocQuestionServices::askYesNo>(
                "askYesNo", 1, 1, docsvc_stringWith(RES_STR_DISSOLVE_LOSES, "").c_str()))
            return PLACED_E_REFUSED;
        obj->mirrorX = obj->mirrorY = 0;
        obj->perspectiveOn = obj->distortionOn = 0;
        redraw = true;
    }
    // The copies are appended to the list, so whatever follows this object afterwards is new; with
    // an empty placed document, first ends up null and only the deletion is recorded.
    DocObject* const lastBefore = doc->lastObject;
    sel_clear(doc);

    if (placed->signFrameOn && placed->signFrame)
        obj_clone(placed, placed->signFrame, doc, nullptr, 0, 0, 0, 0);
    for (DocObject* o = placed->firstObject; o; o = o->next)
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) obj_clone(placed, o, doc, nullptr, 0, 0, 0, 0);
    DocObject* const first = lastBefore ? lastBefore->next : doc->firstObject;

    sel_clear(doc);
    int32_t made = 0;
    for (DocObject* o = first; o; o = o->next) {
        // Group members count too, since each copy gets its own undo record; they are only left
        // out of the selection.
        ++made;
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) sel_add(doc, o, 0);
    }
    if (first) grp_releaseMembers(doc, obj, first);

    // One record for each copy and one for the deleted object: three copies give 4.
    undo_beginCompound(doc, made + 1, UNDO_DISSOLVE);
    undo_writeObject(doc, obj, undoKindMask[OBJ_KIND_PLACED_DOC] | UNDO_M_DELETED);
    for (DocObject* o = first; o; o = o->next)
        undo_writeObject(doc, o, undoKindMask[o->kind & 7] | kCopiedMask);
    undo_endCompound(doc);

    const Rect16 area = redraw ? sel_getWindowRect(doc, 1) : Rect16{};
    // Copied before obj_delete, because the repaint below still needs the old area.
    const Rect16 own = obj->windowRect;
    obj_delete(doc, obj, 0, 0);
    if (redraw) {
        const Rect16 all = coord_unionRect(area, own);
        docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &all);
        docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    } else {
        sel_drawHandles(doc, nullptr, nullptr);
    }
    return 0;
}
