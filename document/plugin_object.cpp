/*
 * Handles objects whose content is supplied by a plug-in, reached as a listener on the message
 * bus. Requests to load, check, edit, place, draw or delete go to the object's owner as messages,
 * and placing and drawing have a fallback when the owner is absent or declines. Creation finds the
 * owner first and then runs the dialog, whose callback asks that owner to judge and measure the
 * chosen file. Other modules enter through one service function that takes a code and two untyped
 * arguments.
 */
#include "document/plugin_object.h"

#include <cstring>
#include <string>

#include "core/list.h"
#include "core/message_bus.h"
#include "document/doc_calls.h"
#include "document/doc_view.h"
#include "document/object_geometry.h"
#include "document/object_transform.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kPlotPreviewMode = 0x2;
constexpr int32_t kCreateUndoMask = 0x300402C;  // made object, plug-in data, names, geometry
constexpr int32_t kEditUndoMask = UNDO_M_PLUGIN | UNDO_M_NAMES | UNDO_M_GEOMETRY;

// The owner is kept as its listener record; the bus addresses it by its node.
ListNode* ownerOf(const DocObject* obj) {
    return list_nodeOf(obj->kindData.plugin.owner);
}

// Each caller tests the owner for null before coming here. Apart from the object itself, data
// points to a record on the caller's stack, so it is valid only until the message has been
// answered.
int32_t sendToOwner(const DocObject* obj, uint32_t code, const void* data) {
    return message_sendTo(ownerOf(obj), code, reinterpret_cast<intptr_t>(data));
}

// A request whose answer 0 means yes.
int askOwner(Document* doc, DocObject* obj, uint32_t code, bool objectItself) {
    if (!obj || !obj->kindData.plugin.owner) return PLUGOBJ_E_NO_OWNER;
    BusObjectRecord rec{BUSREC_OBJECT, int32_t(sizeof rec), doc, obj};
    // The receiver must know from the code which form it gets: the check message carries the bare
    // object, the other requests made here carry the record with document and object.
    const int32_t answer =
        objectItself ? sendToOwner(obj, code, obj) : sendToOwner(obj, code, &rec);
    return answer != 0 ? PLUGOBJ_E_REFUSED : 0;
}

// A corner of the object's own frame through the whole chain: scales, matrices, translations,
// no distortion.
WorldPoint throughChain(const Transform* head, double x, double y) {
    geo_mapThroughChain(head, &x, &y, 0);
    // The chain maps x and y in place; WorldPoint takes y first, hence the swapped order.
    return WorldPoint{y, x};
}

}  // namespace

int obj_setPluginDefaults(Document*, DocObject* obj) {
    if (!obj) return 0;
    obj->restrictions = PLUGOBJ_RESTRICTIONS;
    obj->displayFlags = OBJ_D_ALWAYS_CACHE;
    // These two values are shown by the dialog as the natural width and height, so a new object
    // starts without a natural size.
    obj->kindData.plugin.plugValue1 = 0;
    obj->kindData.plugin.plugValue2 = 0;
    return 0;
}

int obj_deletePluginRequest(Document* doc, DocObject* obj) {
    return askOwner(doc, obj, MSG_PLUGOBJ_DELETE, false);
}

int obj_pluginObjectLoaded(Document* doc, DocObject* obj) {
    return askOwner(doc, obj, MSG_PLUGOBJ_LOADED, false);
}

int obj_checkPluginObject(Document* doc, DocObject* obj) {
    return askOwner(doc, obj, MSG_PLUGOBJ_CHECK, true);
}

int obj_editPluginObject(Document* doc, DocObject* obj) {
    if (!obj) return 0;
    // Tested here although askOwner tests it too: the result is turned into 1 for accepted and 0
    // for refused, which would hide a missing owner.
    if (!obj->kindData.plugin.owner) return PLUGOBJ_E_NO_OWNER;
    return askOwner(doc, obj, MSG_PLUGOBJ_EDIT, false) == 0 ? 1 : 0;
}

int obj_placePluginObject(DocObject* obj) {
    if (!obj) return 0;
    const int32_t answer =
        obj->kindData.plugin.owner ? sendToOwner(obj, MSG_PLUGOBJ_PLACE, obj) : 0;
    // An answer of 1 or more means the owner has dealt with the placing itself, and rawBounds is
    // left alone.
    if (answer >= 1) return 1;
    // The position is the lower left corner and y grows upwards. With position (10, 20), width 40,
    // height 30 and widthFactor 0.5 the box has left 10, right 30, bottom 20 and top 50.
    obj->rawBounds.top = obj->posY + obj->height;
    obj->rawBounds.left = obj->posX;
    obj->rawBounds.bottom = obj->posY;
    obj->rawBounds.right = obj->posX + obj->width * obj->widthFactor;
    return 0;
}

void obj_drawPluginObject(Document* doc, DocObject* obj) {
    if (!doc || !obj) return;
    BusPlugObjDrawRecord rec{};
    rec.header = BusRecordHeader{BUSREC_PLUGOBJ_DRAW, int32_t(sizeof rec), doc, obj};

    const double w = obj->rawBounds.right - obj->rawBounds.left;
    const double h = obj->rawBounds.top - obj->rawBounds.bottom;
    Transform saved;
    geo_initTransform(&saved);
    uint32_t prevFlags = 0;
    geo_buildObjectTransform(doc, obj, &saved, &prevFlags);
    WorldPoint a = throughChain(&doc->currentTransform, 0, 0);
    WorldPoint b = throughChain(&doc->currentTransform, w, h);
    // The object's transform is needed only for the two corners, so the document's own chain is
    // back before the owner is called.
    geo_setDocumentTransform(doc, &saved, prevFlags);

    // A mirror can bring the mapped origin to the far side: a.x = 50 and b.x = 10 become 10 and
    // 50, so a stays the left and lower corner that the boxes below expect.
    if (obj->mirrorX) std::swap(a.x, b.x);
    if (obj->mirrorY) std::swap(a.y, b.y);

    const bool output = doc->mode & DOC_MODE_OUTPUT_COPY;
    const bool preview = doc->mode & kPlotPreviewMode;
    bool cached = false;
    Rect16 box{};
    if (output) {
        rec.flags = PLUGOBJ_DRAW_F_OUTPUT;
        rec.box[0] = b.y;
        rec.box[1] = a.x;
        rec.box[2] = a.y;
        rec.box[3] = b.x;
        docsvc_do<&DocJobServices::plugObjectJobBox>("plugObjectJobBox", doc, &rec, &a, &b);
    } else {
        // Runs before the box is built, so that any change made to a and b through their addresses
        // reaches it.
        if (preview)
            docsvc_do<&DocJobServices::plugObjectJobBox>("plugObjectJobBox", doc, &rec, &a, &b);
        const Box world{b.y, a.x, a.y, b.x};
        box = coord_boxToWindow(coord_viewOf(doc), &world);
        // Remembered so that endObjectDraw runs exactly when beginObjectDraw did.
        cached = (doc->viewFlags & VIEW_F_SCREEN) && !preview;
        if (cached) docsvc_do<&DocScreenServices::beginObjectDraw>("beginObjectDraw", doc, obj);
        rec.window = doc->window;
        rec.box[0] = box.top;
        rec.box[1] = box.left;
        rec.box[2] = box.bottom;
        rec.box[3] = box.right;
    }

    const int32_t answer =
        obj->kindData.plugin.owner ? sendToOwner(obj, MSG_PLUGOBJ_DRAW, &rec) : 0;
    if (output) return;
    // Must come before the return below, or a successful draw would leave the begun screen drawing
    // open.
    if (cached) docsvc_do<&DocScreenServices::endObjectDraw>("endObjectDraw", doc, obj);
    if (answer >= 1) return;
    if (doc->viewFlags & VIEW_F_PREVIEW) {
        const Box world{b.y, a.x, a.y, b.x};
        docsvc_do<&DocPreviewServices::drawPreviewPlaceholder>("drawPreviewPlaceholder", doc, obj,
                                                               &world);
        return;
    }
    // The owner drew nothing: the box stands in for the object.
    const Rect16 kept = obj->windowRect;
    // obj_drawOutline gets the freshly computed box through windowRect, which is put back
    // afterwards.
    obj->windowRect = box;
    obj_drawOutline(doc, obj, 0, 0, 0, 1);
    obj->windowRect = kept;
    docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", doc, obj);
}

// ---- the object dialog ----

int plugobj_dlg_cb(ObjectGeometryValues* v, int32_t event) {
    // The callbacks capture nothing and take their state from the ObjectFileDialog passed in, so
    // one static record serves every dialog.
    static const ObjectFileKind kind{
        [](ObjectFileDialog* d, FileSpec* spec) {
            return docsvc_call<&DocDialogServices::chooseFile>("chooseFile", 0, spec,
                                                               int(RES_STR_OPEN_TITLE),
                                                               d->filter ? d->filter : "") != 0;
        },
        [](ObjectFileDialog* d, const char* path, const FileSpec&, double* width, double* height) {
            // The owner tells whether it can use the file, and its box.
            BusPlugObjFileRecord rec{};
            rec.header = BusRecordHeader{BUSREC_PLUGOBJ_FILE, int32_t(sizeof rec), d->doc, nullptr};
            rec.fileName = path;
            if (!d->obj->kindData.plugin.owner ||
                sendToOwner(d->obj, MSG_PLUGOBJ_LOAD_FILE, &rec) != 0)
                return int(OBJDLG_UNUSABLE);
            *width = rec.box[3] - rec.box[1];
            *height = rec.box[0] - rec.box[2];
            return 0;
        }};
    return objdlg_handleEvent(v, event, kind);
}

int obj_pluginObjectDialog(Document* doc, DocObject* obj, PlugObjectRequest* request) {
    if (!doc || !obj) return PLUGOBJ_DIALOG_NO_OBJECT;
    const bool pending = doc->placementPending;
    ObjectFileDialog state{};
    state.doc = doc;
    state.obj = obj;
    state.filter = request ? request->filter : nullptr;
    const char* proposed = request && request->path ? request->path : "";
    // For an object still to be placed, the request's path is only a directory to start in; for an
    // existing one it is a full path that is split into directory and name.
    if (pending)
        text_copy(state.file.dir.path, sizeof state.file.dir.path, proposed);
    else
        fsys_splitPath(proposed, &state.file);

    ObjectGeometryValues v{};
    v.options = 0xF | (pending ? OBJDLG_F_PENDING : 0);
    objdlg_putValues(obj, &v);
    v.naturalWidth = obj->kindData.plugin.plugValue1;
    v.naturalHeight = obj->kindData.plugin.plugValue2;
    if (request && request->label) text_copy(v.content, sizeof v.content, request->label);
    v.fileLabelId = RES_STR_FILE_LABEL;
    v.handler = plugobj_dlg_cb;
    // The state and the values live on this stack frame, so the handler may use them only while
    // the dialog call below runs.
    v.user = &state;

    const int confirmed =
        docsvc_call<&DocDialogServices::objectGeometryDialog>("objectGeometryDialog", 0, doc, &v);
    int result = PLUGOBJ_DIALOG_CANCELLED;
    // Only the low 16 bits count as the answer; 0x10000 would be a cancel.
    if (confirmed & 0xFFFF) {
        const UndoName undoName =
            undo_textName(request && request->undoText ? request->undoText : "");
        // Opened before the values are taken, so that the step holds the old state. A pending
        // object skips it, because obj_createPluginObject finishes the placement with its own undo
        // mask.
        if (!pending) undo_beginObjectStep(doc, nullptr, kEditUndoMask, undoName);
        const Rect16 oldRect = obj->windowRect;
        objdlg_takeValues(v, obj);
        obj->kindData.plugin.plugValue1 = v.naturalWidth;
        obj->kindData.plugin.plugValue2 = v.naturalHeight;
        // The chosen path goes back into the caller's buffer, which must hold pathSize bytes; the
        // object itself keeps only the file name.
        if (request && request->path && request->pathSize > 0)
            fsys_joinPath(&state.file, request->path, size_t(request->pathSize));
        text_copy(obj->name, sizeof obj->name, state.file.name);
        obj_rebuild(obj);
        if (!pending) {
            obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
            obj_updateBounds(doc, obj);
            // Both areas are repainted, the old one here and the new one next, since the object
            // may have shrunk or moved.
            docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &oldRect);
            obj_invalidate(doc, obj, 1);
            undo_endObjectStep(doc, nullptr);
        }
        doc_setModified(doc, 1);
        docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", doc, obj);
        result = PLUGOBJ_DIALOG_CONFIRMED;
    }
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    return result;
}

DocObject* obj_createPluginObject(Document* doc, int32_t plugId, PlugObjectRequest* request) {
    DocObject* obj = obj_newThroughDialog(doc, OBJ_KIND_PLUGIN, [&](Document* d, DocObject* o) {
        // Number and owner must be set before the dialog opens, because its file callback asks the
        // owner; without one, each file is reported as unusable.
        o->kindData.plugin.plugId = plugId;
        o->kindData.plugin.owner = docsvc_call<&DocPlugDataServices::findPluginOwner>(
            "findPluginOwner", static_cast<MessageListener*>(nullptr), plugId);
        return obj_pluginObjectDialog(d, o, request) == PLUGOBJ_DIALOG_CONFIRMED;
    });
    if (!obj) return nullptr;
    obj_finishNewPlacement(doc, obj,
                           undo_textName(request && request->undoText ? request->undoText : ""),
                           kCreateUndoMask, true);
    return obj;
}

// The code decides what p1 points to: a PlugObjectRequest for create and edit, a DocObject for the
// type query, where p2 receives the number. A null request and an unknown code give -1.
int32_t svc_pluginObjects_request(int32_t code, intptr_t p1, intptr_t p2) {
    switch (code) {
        case SVC_PLUGOBJ_CREATE: {
            auto* r = reinterpret_cast<PlugObjectRequest*>(p1);
            if (!r) return -1;
            // The return value stays 0 even if no object was made; the caller must look at
            // r->object, which is then null.
            r->object = obj_createPluginObject(r->document, r->plugId, r);
            return 0;
        }
        case SVC_PLUGOBJ_EDIT: {
            auto* r = reinterpret_cast<PlugObjectRequest*>(p1);
            if (!r) return -1;
            return obj_pluginObjectDialog(r->document, r->object, r);
        }
        case SVC_PLUGOBJ_GET_TYPE: {
            auto* obj = reinterpret_cast<DocObject*>(p1);
            auto* out = reinterpret_cast<int32_t*>(p2);
            // With a null pointer the output is left untouched and the result is still 0.
            if (obj && out) *out = obj->kindData.plugin.plugId;
            return 0;
        }
        default:
            return -1;
    }
}
