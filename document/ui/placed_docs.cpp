/*
 * Places one document inside another as an object, and shares the hidden document behind it among
 * the objects that show the same file. Attaching looks for a hidden document already in the list,
 * opens one otherwise, and copies its page size to the object; releasing lowers the count and
 * destroys the document when no user is left. The dialog changes the object's file and geometry,
 * then attaches the chosen file. An object that already has a placed document must be released
 * before it is attached again, since attaching overwrites the pointer without lowering the count.
 */
#include "document/ui/placed_docs.h"

#include "document/doc_calls.h"
#include "document/doc_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/placed_doc.h"
#include "document/plugin_object.h"
#include "document/selection.h"
#include "document/ui/doc_reports.h"
#include "document/ui/documents.h"
#include "document/undo_records.h"
#include "platform/text.h"

namespace {

// The restrictions a placed document passes on from its objects before the first picture.
constexpr uint32_t kPassedOn = OBJ_NO_SPHERE | OBJ_NO_FLATTEN | OBJ_NO_ROTATE | OBJ_NO_SLANT |
                               OBJ_NO_DISTORT | OBJ_NO_PERSPECTIVE | OBJ_NO_MIRROR;
constexpr int32_t kPlaceUndoMask = 0x300202C;  // made object, placed part, names, geometry
constexpr int32_t kChangeUndoMask = UNDO_M_PLACED | UNDO_M_NAMES | UNDO_M_GEOMETRY;

// Stops circles of placements. If A places B and B places A, then A is on the list while B is
// read, so the inner A is not opened again.
bool beingOpened(const FileSpec& file) {
    for (const FileSpec& f : doc_module().placedOpening)
        if (obj_sameFile(f, file)) return true;
    return false;
}

// The file is kept in two places: the directory in the placed part, the name as the object's own
// name.
FileSpec placedFile(const DocObject* obj) {
    FileSpec spec{};
    spec.dir = obj->kindData.placed.placedDir;
    text_copy(spec.name, sizeof spec.name, obj->name);
    return spec;
}

}  // namespace

int obj_attachPlacedDocument(Document* doc, DocObject* obj) {
    if (!doc || !obj) return -1;
    DocumentsModule& m = doc_module();
    // Opening the hidden document can change which document is current; the former one is put back
    // below, also after a failure.
    Document* const current = m.currentDocument;
    const FileSpec spec = placedFile(obj);
    // Cleared first, so that a failed attach leaves no old pointer for a later release to count
    // down.
    obj->kindData.placed.placedDocument = nullptr;

    Document* placed = nullptr;
    // Only documents with the placed flag are shared; the same file open in a window of its own is
    // passed over.
    for (Document* d = m.documentList; d && !placed; d = d->nextDoc)
        if ((d->flags & DOC_F_PLACED) && obj_sameFile(d->file, spec)) placed = d;
    if (placed) {
        ++placed->refCount;
    } else if (!obj_sameFile(doc->file, spec) && !beingOpened(spec)) {
        // The entry must stay on the list for the whole of doc_create, which can come back here
        // for placements inside the opened file.
        m.placedOpening.push_back(doc->file);
        placed = doc_create(&spec, DOC_CREATE_PLACED);
        m.placedOpening.pop_back();
    }
    m.currentDocument = current;
    if (!placed) return -1;

    PlacedDocPart& p = obj->kindData.placed;
    p.placedDocument = placed;
    p.placedWidth = placed->pageWidth;
    p.placedHeight = placed->pageHeight;
    // Worked out afresh for the newly attached file, as the object may have shown another one
    // before. The restrictions, in contrast, are only added to.
    obj->flags &= ~OBJ_F_HAS_BITMAP;
    for (DocObject* o = placed->firstObject; o; o = o->next) {
        if (o->kind == OBJ_KIND_BITMAP || (o->flags & OBJ_F_HAS_BITMAP)) {
            obj->flags |= OBJ_F_HAS_BITMAP;
            break;
        }
        obj->restrictions |= o->restrictions & kPassedOn;
    }
    return 0;
}

// Returns 1 when there was nothing to release, else 0. The object's pointer is cleared before the
// document can be destroyed, so it never points to a freed one.
int obj_releasePlacedDocument(Document*, DocObject* obj) {
    Document* placed = obj ? obj->kindData.placed.placedDocument : nullptr;
    if (!placed) return 1;
    obj->kindData.placed.placedDocument = nullptr;
    if (--placed->refCount <= 0) doc_destroy(placed);
    return 0;
}

// Gives a copied object its own share in the count. Any pointer copied from the original is
// dropped without being counted down, because that share still belongs to the original.
void obj_attachPlacedCopy(Document* doc, DocObject* copy) {
    obj_attachPlacedDocument(doc, copy);
}

// ---- the dialog ----

int placedoc_dlg_cb(ObjectGeometryValues* v, int32_t event) {
    // Supplies the shared file dialog with the two steps that differ for documents: choosing a
    // file, and checking it while reading its page size. A result of 0 accepts the file.
    static const ObjectFileKind kind{[](ObjectFileDialog* d, FileSpec* spec) {
                                         return doc_openFileDialog(spec, d->pending ? 1 : 0);
                                     },
                                     [](ObjectFileDialog* d, const char* path, const FileSpec& spec,
                                        double* width, double* height) {
                                         DocProbeResult probe{};
                                         // The dialog tells why, with the name.
                                         if (!docfile_probe(path, &probe))
                                             return int(OBJDLG_UNUSABLE);
                                         // A document cannot be placed in itself. The directory
                                         // kept from before is restored along with the refusal.
                                         if (obj_sameFile(d->doc->file, spec)) {
                                             docsvc_showMessage(RES_STR_CANNOT_PLACE);
                                             d->file.dir = d->kept.dir;
                                             return int(OBJDLG_OWN_FILE);
                                         }
                                         *width = probe.pageWidth;
                                         *height = probe.pageHeight;
                                         return 0;
                                     }};
    return objdlg_handleEvent(v, event, kind);
}

int obj_placedDocumentDialog(Document* doc) {
    DocObject* obj = doc ? doc->selection : nullptr;
    if (!obj) return 0;
    // Read before the dialog runs. A pending object is still being placed, and its undo step and
    // first display are left to the code that finishes the placement.
    const bool pending = doc->placementPending;
    PlacedDocPart& p = obj->kindData.placed;
    ObjectFileDialog state{};
    state.doc = doc;
    state.obj = obj;
    state.file = placedFile(obj);

    ObjectGeometryValues v{};
    v.labelId = RES_STR_PLACED_TITLE;
    v.options = 0xF | (obj->name[0] ? 0 : OBJDLG_F_PENDING);
    objdlg_putValues(obj, &v);
    v.naturalWidth = p.placedWidth;
    v.naturalHeight = p.placedHeight;
    v.fileLabelId = RES_STR_FILE_LABEL;
    v.handler = placedoc_dlg_cb;
    v.user = &state;

    const int confirmed =
        docsvc_call<&DocDialogServices::objectGeometryDialog>("objectGeometryDialog", 0, doc, &v);
    // Only the low 16 bits carry the answer: 0x10000 would count as cancelled.
    if (confirmed & 0xFFFF) {
        // Must come before the first change to the object, so that the step records the old
        // values.
        if (!pending) undo_beginObjectStep(doc, nullptr, kChangeUndoMask, UNDO_CHANGE_PLACED);
        objdlg_takeValues(v, obj);
        p.placedWidth = v.naturalWidth;
        p.placedHeight = v.naturalHeight;
        p.placedDir = state.file.dir;
        text_copy(obj->name, sizeof obj->name, state.file.name);
        obj_rebuild(obj);
        if (!pending) {
            // The old rectangle is saved before the bounds are recomputed. Both areas are
            // repainted; otherwise a shrunken or moved object would leave its former picture
            // behind.
            const Rect16 oldRect = obj->windowRect;
            obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
            obj_updateBounds(doc, obj);
            docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &oldRect);
            obj_invalidate(doc, obj, 1);
            undo_endObjectStep(doc, nullptr);
            // Comes before the attach, which overwrites the pointer. If this object was the last
            // user, the hidden document is destroyed here and read again even when the file stayed
            // the same.
            obj_releasePlacedDocument(doc, obj);
        }
        obj_attachPlacedDocument(doc, obj);
        doc_setModified(doc, 1);
    }
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    return (confirmed & 0xFFFF) ? 1 : 0;
}

int obj_placeDocument(Document* doc) {
    if (!doc) return 0;
    // The new object is kept only if its dialog was confirmed; otherwise no object comes back and
    // nothing is finished or recorded here.
    DocObject* obj = obj_newThroughDialog(doc, OBJ_KIND_PLACED_DOC, [](Document* d, DocObject*) {
        return obj_placedDocumentDialog(d) != 0;
    });
    if (!obj) {
        doc->tool = 1;
        return 0;
    }
    obj_finishNewPlacement(doc, obj, UNDO_PLACE_DOCUMENT, kPlaceUndoMask, false);
    return 1;
}
