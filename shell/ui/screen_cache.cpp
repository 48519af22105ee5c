/*
 * Walks the bitmap records of objects and carries pictures between a record and the shared drawing
 * buffer. A picture enters a record through off_saveBitmap, which takes it out of the buffer. It
 * returns through off_loadBitmap, which only lends it, so the record stays its owner. Marking
 * stale and moving share one walk that reaches into groups and placed documents. Budget accounting
 * and the set of reported load failures live in the screen module, so a picture or a record must
 * be released through the functions here that update them.
 */
#include "shell/ui/screen_cache.h"

#include <new>
#include <vector>

#include "core/debug_trace.h"
#include "core/ui/ui_messages.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "shell/ui/screen_draw.h"

// Records are kept by position, without naming their object. A copy carries the picture handle,
// not the pixels, so the pictures must outlive the snapshot.
struct CacheSnapshot {
    std::vector<ObjectScreenCache> records;
};

namespace {

// Gives the bytes back to the budget before the handle is cleared. The flags are left alone, so a
// caller that keeps the record has to settle OSC_CACHED itself.
void dropPicture(ObjectScreenCache* rec) {
    if (!rec->picture) return;
    view_screenModule().pictureBytes -= rec->pictureBytes;
    xvt_vobj_destroy(rec->picture);
    rec->picture = NULL_WIN;
    rec->pictureBytes = 0;
}

// Calls fn for the object's record and for the records of what it holds: a group's members, and
// the objects and sign frame of the document a placed-document object shows.
template <class Fn>
void forEachRecord(Document* doc, DocObject* obj, Fn& fn, int depth = 0) {
    // Placed documents that show each other end here.
    if (!obj || depth > 64) return;
    // An object without a record is still descended into, because its members may have records.
    if (obj->screenCache) fn(*obj->screenCache);
    if (obj->kind == OBJ_KIND_GROUP) {
        for (DocObject* m = obj->kindData.group.firstMember; m; m = m->chainNext)
            forEachRecord(doc, m, fn, depth + 1);
    } else if (obj->kind == OBJ_KIND_PLACED_DOC) {
        Document* placed = obj->kindData.placed.placedDocument;
        // A document placed in itself ends here at once; longer cycles are cut by the depth limit.
        if (!placed || placed == doc) return;
        // The flat list holds the group members too; groups are visited without descent here.
        for (DocObject* o = placed->firstObject; o; o = o->next)
            if (o->kind == OBJ_KIND_GROUP)
                fn.group(o);
            else
                forEachRecord(placed, o, fn, depth + 1);
        // Unlike the top-level walk in visitObjects, this one takes the sign frame whether or not
        // it is switched on.
        if (placed->signFrame) forEachRecord(placed, placed->signFrame, fn, depth + 1);
    }
}

// The visitor of both walks: a group found in a placed document's flat list has its members
// there too, so only its own record is visited.
template <class Body>
struct RecordVisitor {
    Body body;
    void operator()(ObjectScreenCache& rec) { body(rec); }
    void group(DocObject* g) {
        if (g->screenCache) body(*g->screenCache);
    }
};
template <class Body>
RecordVisitor(Body) -> RecordVisitor<Body>;

// The object's records, or with no object those of every object of the document and of its
// shown sign frame.
template <class Visitor>
void visitObjects(Document* doc, DocObject* obj, Visitor& visit) {
    // A single group is descended into here, while the document walk below visits only its own
    // record, because its members come up in the flat list. Visiting a member twice would move its
    // picture by twice the distance.
    if (obj) {
        forEachRecord(doc, obj, visit);
        return;
    }
    if (!doc) return;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (o->kind == OBJ_KIND_GROUP)
            visit.group(o);
        else
            forEachRecord(doc, o, visit);
    if (doc->signFrameOn && doc->signFrame) forEachRecord(doc, doc->signFrame, visit);
}

}  // namespace

int view_allocObjectCache(Document* doc, DocObject* obj) {
    if (!doc) return OSC_ERR_NO_DOCUMENT;
    if (!obj) return OSC_ERR_NO_OBJECT;
    auto* rec = new (std::nothrow) ObjectScreenCache{};
    if (!rec) return OSC_ERR_NO_OBJECT;
    // A pointer already held here is overwritten, not freed, so an object that owns a record must
    // pass through view_freeObjectCache first.
    obj->screenCache = rec;
    return OSC_OK;
}

int view_freeObjectCache(Document* doc, DocObject* obj) {
    if (!doc) return OSC_ERR_NO_DOCUMENT;
    if (!obj) return OSC_ERR_NO_OBJECT;
    ObjectScreenCache* rec = obj->screenCache;
    if (!rec) return OSC_ERR_NO_RECORD;
    dropPicture(rec);
    // The set is keyed by address. A later record could be allocated at the same address and would
    // then count as already reported.
    view_screenModule().reportedLoads.erase(rec);
    delete rec;
    obj->screenCache = nullptr;
    return OSC_OK;
}

int view_invalidateObjectCache(Document* doc, DocObject* obj) {
    // Only the flag goes. The stale picture keeps its share of the budget until it is replaced,
    // dropped or freed.
    RecordVisitor stale{[](ObjectScreenCache& rec) { rec.flags &= ~OSC_CACHED; }};
    visitObjects(doc, obj, stale);
    return OSC_OK;
}

int view_moveObjectCache(Document* doc, DocObject* obj, int16_t dh, int16_t dv) {
    RecordVisitor move{[dh, dv](ObjectScreenCache& rec) {
        if (!(rec.flags & OSC_CACHED)) return;
        // A clipped picture lacks the part outside the view, and a move could bring that part into
        // sight.
        if (rec.flags & OSC_PARTIAL) {
            rec.flags &= ~OSC_CACHED;
            return;
        }
        Rect16& r = rec.windowRect;
        r = Rect16{int16_t(r.top + dv), int16_t(r.left + dh), int16_t(r.bottom + dv),
                   int16_t(r.right + dh)};
    }};
    visitObjects(doc, obj, move);
    return OSC_OK;
}

int view_shouldKeepBitmap(DocObject* obj) {
    const ScreenCache* sc = view_screenModule().cache.get();
    if (!obj || !sc) return 0;
    // The refusals are tested first, so they win over OBJ_D_ALWAYS_CACHE.
    if (obj->restrictions & (OBJ_NO_CACHE | OBJ_NEVER_CACHED)) return 0;
    if (obj->displayFlags & OBJ_D_ALWAYS_CACHE) return 1;
    // What writing the picture is expected to take, from the saves so far.
    const double msPerKilobyte =
        sc->savedKilobytes > 0 ? 1.25 * sc->saveTime / sc->savedKilobytes : 0.0;
    const auto expected = int64_t(sc->bitmapBytes * msPerKilobyte / 1024);
    return int32_t(view_now() - sc->objectStart) > expected ? 1 : 0;
}

int off_saveBitmap(Document*, DocObject* obj) {
    ScreenDrawModule& m = view_screenModule();
    ScreenCache* sc = m.cache.get();
    if (!sc || !obj || !obj->screenCache) return OSC_ERR_NO_PICTURE;
    ObjectScreenCache* rec = obj->screenCache;
    const bool outline = sc->flags & SCR_F_OUTLINE_RESULT;
    WINDOW& result = outline ? sc->secondBitmap : sc->firstBitmap;
    // A borrowed picture already belongs to a record, so it cannot be stored a second time.
    if (!result || (!outline && sc->firstBorrowed)) return OSC_ERR_NO_PICTURE;
    RCT size{};
    xvt_vobj_get_client_rect(result, &size);
    const int64_t bytes = int64_t(size.right) * size.bottom * 4;
    // The old picture is about to be replaced, so its bytes are not counted against the new one. A
    // picture of 1000 by 500 pixels counts as 2000000 bytes.
    if (m.pictureBytes - rec->pictureBytes + bytes > m.pictureBudget) return OSC_ERR_MEMORY;
    // The result leaves the buffer and becomes the stored picture.
    dropPicture(rec);
    rec->picture = result;
    rec->pictureBytes = bytes;
    m.pictureBytes += bytes;
    // Emptying the buffer's slot hands over ownership; otherwise view_releaseObjectTools would
    // destroy the stored picture.
    result = NULL_WIN;
    return OSC_OK;
}

int off_loadBitmap(Document*, DocObject* obj) {
    ScreenCache* sc = view_screenModule().cache.get();
    if (!sc || !obj || !obj->screenCache) return OSC_ERR_NO_PICTURE;
    ObjectScreenCache* rec = obj->screenCache;
    if (!rec->picture) return OSC_ERR_NO_PICTURE;
    // The picture fits only the rectangle and kind it was drawn for.
    const int32_t width = view_pictureWidth(sc->width, rec->flags & OSC_LARGE, sc->bitsPerPixel);
    RCT size{};
    xvt_vobj_get_client_rect(rec->picture, &size);
    if (size.right != width || size.bottom != sc->height) return OSC_ERR_MEMORY;
    if (sc->firstBitmap && !sc->firstBorrowed) xvt_vobj_destroy(sc->firstBitmap);
    sc->firstBitmap = rec->picture;
    // The mark keeps the buffer from destroying a picture that the record still owns.
    sc->firstBorrowed = true;
    return OSC_OK;
}

int view_drawCachedObject(Document* doc, DocObject* obj) {
    if (!doc) return OSC_ERR_NO_DOCUMENT;
    if (!obj) return OSC_ERR_NO_OBJECT;
    ObjectScreenCache* rec = obj->screenCache;
    if (!rec) return OSC_ERR_NO_RECORD;
    if (!(rec->flags & OSC_CACHED)) return OSC_NOT_CACHED;
    if (doc->viewFlags & VIEW_F_PREVIEW) return OSC_OTHER_DEVICE;
    ScreenDrawModule& m = view_screenModule();
    ScreenCache* sc = m.cache.get();
    if (!sc) return OSC_NOT_CACHED;
    // The size must be set before view_setObjectColour, which derives OSC_LARGE from it;
    // off_loadBitmap in turn needs that flag for the expected width.
    sc->width = rec->windowRect.right - rec->windowRect.left;
    sc->height = rec->windowRect.bottom - rec->windowRect.top;
    sc->flags |= SCR_F_OFFSCREEN;
    // A loaded picture sits in the first slot, and view_blitObject would read the second one if
    // this flag were left from an earlier object.
    sc->flags &= ~SCR_F_OUTLINE_RESULT;
    view_setObjectColour(doc, obj);
    sc->objectStart = view_now();
    if (int rc = off_loadBitmap(doc, obj); rc < 0) {
        // Drawn anew from now on; said once per object, not at every repaint.
        rec->flags &= ~OSC_CACHED;
        if (dbg_switches().traceOn && m.reportedLoads.insert(rec).second)
            ui_message("off_loadBitmap err# %d", rc);
        view_releaseObjectTools();
        return OSC_NOT_CACHED;
    }
    view_blitObject(doc, obj, 0);
    view_releaseObjectTools();
    return OSC_OK;
}

CacheSnapshot* view_saveCacheRecords(Document* doc) {
    if (!doc) return nullptr;
    auto* snap = new (std::nothrow) CacheSnapshot;
    if (!snap) return nullptr;
    snap->records.reserve(size_t(doc->objectCount) + 2);
    if (doc->signFrame && doc->signFrame->screenCache)
        snap->records.push_back(*doc->signFrame->screenCache);
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (o->screenCache) snap->records.push_back(*o->screenCache);
    return snap;
}

// Records are matched by order alone, so the same objects must have records as at the save. A null
// snapshot, as from a failed save, changes nothing; without a document the snapshot is still
// freed.
int view_restoreCacheRecords(Document* doc, CacheSnapshot* snapshot) {
    if (!snapshot) return OSC_OK;
    size_t i = 0;
    auto put = [&](DocObject* o) {
        if (o && o->screenCache && i < snapshot->records.size())
            *o->screenCache = snapshot->records[i++];
    };
    if (doc) {
        put(doc->signFrame);
        for (DocObject* o = doc->firstObject; o; o = o->next)
            put(o);
    }
    delete snapshot;
    return OSC_OK;
}
