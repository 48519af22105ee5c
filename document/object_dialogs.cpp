/*
 * Moves position, size and width factor between objects and dialog values, answers the events of
 * dialogs that choose a file, and carries a new object from its dialog to its placement. A file
 * dialog keeps its state in the ObjectFileDialog behind the values' user pointer; the open event
 * must come first, because it fills the copies that Cancel restores. For new objects
 * doc->placementPending links the steps: obj_newThroughDialog sets it, and obj_finishNewPlacement
 * clears it only when the dialog gave a position. While it is set, obj_editPointData writes no
 * undo step of its own.
 */
#include "document/object_dialogs.h"

#include <string>

#include "document/clipboard.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

constexpr int32_t kPointDataUndoMask = UNDO_M_OUTLINE | UNDO_M_GEOMETRY;

// The common events: open keeps what Cancel restores, Cancel restores it, OK is refused while no
// file is chosen. 1 when the event was one of these.
int objdlg_commonEvent(ObjectGeometryValues* v, int32_t event, int* answer) {
    auto* d = static_cast<ObjectFileDialog*>(v->user);
    *answer = 0;
    switch (event) {
        case OBJDLG_EV_OPEN:
            // A pending dialog belongs to a new object that has no file yet, so chosen starts as
            // false and OK is refused until a file has been measured. Without the flag the
            // object's present file counts as chosen.
            d->pending = v->options & OBJDLG_F_PENDING;
            d->chosen = !d->pending;
            d->kept = d->file;
            d->keptSize[0] = v->width;
            d->keptSize[1] = v->height;
            d->keptSize[2] = v->naturalWidth;
            d->keptSize[3] = v->naturalHeight;
            break;
        case OBJDLG_EV_CANCEL:
            d->file = d->kept;
            v->width = d->keptSize[0];
            v->height = d->keptSize[1];
            v->naturalWidth = d->keptSize[2];
            v->naturalHeight = d->keptSize[3];
            break;
        case OBJDLG_EV_OK:
            if (!d->chosen) *answer = OBJDLG_REFUSED;
            break;
        default:
            return 0;
    }
    // Runs after open, Cancel and OK alike, so after a Cancel the name shown is that of the
    // restored file.
    if (d->chosen) text_copy(v->fileName, sizeof v->fileName, d->file.name);
    return 1;
}

}  // namespace

int objdlg_handleEvent(ObjectGeometryValues* v, int32_t event, const ObjectFileKind& kind) {
    if (!v || !v->user) return 0;
    int answer = 0;
    // The common events end here with their answer, which is 0 except for a refused OK. Events
    // other than the file button also return 0.
    if (objdlg_commonEvent(v, event, &answer) || event != OBJDLG_EV_CHOOSE_FILE) return answer;
    auto* d = static_cast<ObjectFileDialog*>(v->user);
    // The chooser works on a copy; d->file changes only after the measure succeeds, so a cancelled
    // chooser or a refused file leaves the working file as it was.
    FileSpec spec = d->file;
    if (!kind.choose(d, &spec)) {
        // With no file ever chosen there is nothing to edit, so leaving the chooser asks for the
        // end of the whole dialog. Once a file was accepted, pending is false and the dialog stays
        // open.
        if (d->pending) v->endRequest = 1;
        return 0;
    }
    char path[sizeof spec.dir.path + sizeof spec.name + 1] = "";
    fsys_joinPath(&spec, path, sizeof path);
    double width = 0, height = 0;
    const int measured = kind.measure(d, path, spec, &width, &height);
    // An unusable file also undoes an earlier choice: name and size are emptied and OK is refused
    // until another file is accepted. Other negative answers leave the values untouched, and both
    // kinds return just below.
    if (measured == OBJDLG_UNUSABLE) {
        d->rejected = spec.name;
        v->fileName[0] = '\0';
        v->width = v->height = 0;
        d->chosen = false;
    }
    if (measured < 0) return measured;
    v->width = width;
    v->height = height;
    d->file = spec;
    d->chosen = true;
    // Only the first file of a new object sets the natural size. A later choice changes width and
    // height but keeps the natural size, so the two may then differ.
    if (d->pending) {
        v->naturalWidth = width;
        v->naturalHeight = height;
        d->pending = false;
    }
    text_copy(v->fileName, sizeof v->fileName, spec.name);
    return 0;
}

int objdlg_answerMessage(int answer) {
    if (answer == OBJDLG_REFUSED) return RES_STR_NO_DOCUMENT_CHOSEN;
    if (answer == OBJDLG_UNUSABLE) return RES_STR_CANNOT_OPEN;
    return 0;
}

void objdlg_putValues(const DocObject* obj, ObjectGeometryValues* v) {
    v->posY = obj->posY;
    v->posX = obj->posX;
    v->width = obj->width;
    v->height = obj->height;
    v->widthFactor = obj->widthFactor;
}

void objdlg_takeValues(const ObjectGeometryValues& v, DocObject* obj) {
    obj->posY = v.posY;
    obj->posX = v.posX;
    obj->width = v.width;
    obj->height = v.height;
    obj->widthFactor = v.widthFactor;
}

DocObject* obj_newThroughDialog(Document* doc, int32_t kind,
                                const std::function<bool(Document*, DocObject*)>& dialog) {
    if (!doc) return nullptr;
    const bool wasModified = doc->flags & DOC_F_MODIFIED;
    DocObject* obj = obj_new(doc, kind);
    if (!obj) return nullptr;
    if (!doc->shiftDown) sel_clear(doc);
    sel_add(doc, obj, 1);
    doc->placementPending = 1;
    if (dialog(doc, obj)) return obj;
    // The object leaves the selection before it is deleted, so that the selection does not keep a
    // pointer to it.
    sel_remove(doc, obj);
    obj_delete(doc, obj, 0, 0);
    doc->placementPending = 0;
    // Nothing was made: the changed mark that the new object set goes again.
    doc_setModified(doc, int16_t(wasModified));
    return nullptr;
}

void obj_finishNewPlacement(Document* doc, DocObject* obj, UndoName name, int32_t mask,
                            bool capture) {
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    // Exactly (0, 0) stands for no position, even when it was typed in: (0, 0) leads to the mouse
    // drag, (0, 5) places the object at once.
    if (obj->posX == 0 && obj->posY == 0) {
        // No position given: the placement drag with the mouse takes over.
        doc->pressPoint = Point16{};
        // No undo step is written in this branch; the name is left with the clipboard module for
        // the step that the placement makes later.
        clip_module().pendingStepCode = name;
        if (capture) {
            doc->mouseCaptured = 1;
            doc->hitHandle = 8;
        }
    } else {
        doc->placementPending = 0;
        obj_draw(doc, obj, 1);
        sel_drawHandles(doc, obj, nullptr);
        undo_beginCompound(doc, 1, name);
        undo_writeObject(doc, obj, mask);
        undo_endCompound(doc);
    }
    doc->tool = 1;
}

std::string objdlg_pointCountText(long count) {
    char format[128] = "";
    res_getString(RES_STR_POINT_COUNT, format, sizeof format);
    // The number goes in by hand: a resource text is never a format.
    std::string text = format;
    // Only the first "%ld" is replaced: with a count of 12, "%ld Punkte" becomes "12 Punkte". A
    // text without the mark is returned unchanged.
    if (size_t at = text.find("%ld"); at != std::string::npos)
        text.replace(at, 3, std::to_string(count));
    return text;
}

int obj_editPointData(Document* doc) {
    DocObject* obj = doc ? doc->selection : nullptr;
    if (!obj) return 0;
    const bool pending = doc->placementPending;
    ObjectGeometryValues v{};
    objdlg_putValues(obj, &v);
    v.naturalWidth = obj->kindData.pointData.naturalWidth;
    v.naturalHeight = obj->kindData.pointData.naturalHeight;
    text_copy(v.content, sizeof v.content, objdlg_pointCountText(contour_firstPartPoints(obj)));
    // Only the low 16 bits of the dialog's answer count; if they are 0 the function returns before
    // the object or the undo record is touched.
    if (!(docsvc_call<&DocDialogServices::objectGeometryDialog>("objectGeometryDialog", 0, doc,
                                                                &v) &
          0xFFFF))
        return 0;
    // The step opens before the first change, so that it can record the old values. An object
    // still waiting for its placement is recorded by that placement instead.
    if (!pending) undo_beginObjectStep(doc, nullptr, kPointDataUndoMask, UNDO_CHANGE_POINTS);
    // The window rectangle is taken before the rebuild and the new bounds replace it. Both the old
    // and the new area are invalidated below, otherwise a shrunk or moved object would leave its
    // old image behind.
    const Rect16 oldRect = obj->windowRect;
    objdlg_takeValues(v, obj);
    obj->flags |= OBJ_F_DIALOG_EDITED;
    obj->needsRebuild = 1;
    obj_rebuild(obj);
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &oldRect);
    obj_invalidate(doc, obj, 1);
    if (!pending) undo_endObjectStep(doc, nullptr);
    return 1;
}

int obj_editPointDataCmd(Document* doc) {
    const int confirmed = obj_editPointData(doc);
    if (confirmed) {
        doc_setModified(doc, 1);
        doc->selection->needsRebuild = 1;
    }
    return confirmed;
}
