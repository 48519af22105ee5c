/*
 * Changes the stacking order of objects and resets or hides them. The order is a doubly linked
 * list running from firstObject at the back to lastObject at the front, and each relinking must
 * keep both ends and both directions in agreement. Changes to the order open an undo step before
 * touching a link and close it before repainting, if the caller asks for undo. The display
 * switches act on one given object or, without one, on the whole selection chain.
 */
#include "document/object_order.h"

#include "core/message_bus.h"
#include "document/doc_calls.h"
#include "document/object_geometry.h"
#include "document/undo_records.h"

namespace {

void invalidateRect(Document* doc, const Rect16& rect) {
    docsvc_do<&DocWindowServices::invalidateRect>("invalidateRect", doc, &rect);
}

// An object alone in the list has no neighbours, so it is recognised by being firstObject.
bool inList(const Document* doc, const DocObject* obj) {
    return obj && (obj->prev || obj->next || doc->firstObject == obj);
}

// Moves one place forward or back inside its own undo step.
void moveOnePlace(Document* doc, DocObject* obj, DocObject* neighbour, int16_t withUndo) {
    if (withUndo) undo_beginObjectStep(doc, nullptr, UNDO_M_ORDER, UNDO_ORDER);
    // Undo is off in the inner call, as the step is already open here.
    obj_swapOrder(doc, obj, neighbour, 0);
    if (withUndo) {
        undo_endObjectStep(doc, nullptr);
        invalidateRect(doc, obj->windowRect);
    }
}

// Applies one display change to the object or each selected object; true when any changed.
template <typename Change>
bool forTargets(Document* doc, DocObject* obj, Change change) {
    bool any = false;
    // A given object is handled once and its chain is not followed; otherwise the walk covers the
    // selection from its head.
    for (DocObject* o = obj ? obj : doc->selection; o; o = obj ? nullptr : o->chainNext) {
        if (!change(o)) continue;
        any = true;
        docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", doc, o);
        // Passes 0 because the cached image has just been dropped.
        obj_invalidate(doc, o, 0);
    }
    if (any) docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    return any;
}

}  // namespace

// Unlinks the object and appends it at the end: bringing A forward in A B C gives B C A.
// Repainting is tied to withUndo, so a caller passing 0 must repaint for itself.
void obj_bringToFront(Document* doc, DocObject* obj, int16_t withUndo) {
    if (!doc || !obj || doc->lastObject == obj || !inList(doc, obj)) return;
    if (withUndo) undo_beginObjectStep(doc, nullptr, UNDO_M_ORDER, UNDO_ORDER);
    // The end pointer must move on while obj->next still names the old neighbour.
    if (doc->firstObject == obj) doc->firstObject = obj->next;
    if (obj->next) obj->next->prev = obj->prev;
    if (obj->prev) obj->prev->next = obj->next;
    doc->lastObject->next = obj;
    obj->prev = doc->lastObject;
    obj->next = nullptr;
    doc->lastObject = obj;
    if (withUndo) {
        undo_endObjectStep(doc, nullptr);
        invalidateRect(doc, obj->windowRect);
    }
}

// The mirror image of obj_bringToFront: sending C back in A B C makes B the last object and gives
// C A B.
void obj_sendToBack(Document* doc, DocObject* obj, int16_t withUndo) {
    if (!doc || !obj || doc->firstObject == obj || !inList(doc, obj)) return;
    if (withUndo) undo_beginObjectStep(doc, nullptr, UNDO_M_ORDER, UNDO_ORDER);
    if (doc->lastObject == obj) doc->lastObject = obj->prev;
    if (obj->next) obj->next->prev = obj->prev;
    if (obj->prev) obj->prev->next = obj->next;
    doc->firstObject->prev = obj;
    obj->prev = nullptr;
    obj->next = doc->firstObject;
    doc->firstObject = obj;
    if (withUndo) {
        undo_endObjectStep(doc, nullptr);
        invalidateRect(doc, obj->windowRect);
    }
}

void obj_moveForward(Document* doc, DocObject* obj, int16_t withUndo) {
    if (!doc || !obj || doc->lastObject == obj || !obj->next) return;
    moveOnePlace(doc, obj, obj->next, withUndo);
}

void obj_moveBackward(Document* doc, DocObject* obj, int16_t withUndo) {
    if (!doc || !obj || doc->firstObject == obj || !obj->prev) return;
    moveOnePlace(doc, obj, obj->prev, withUndo);
}

void obj_swapOrder(Document* doc, DocObject* a, DocObject* b, int16_t withUndo) {
    if (!doc || a == b || !inList(doc, a) || !inList(doc, b)) return;
    if (withUndo)
        undo_beginObjectStep(doc, nullptr, UNDO_M_ALL | UNDO_M_LIST_ORDER | UNDO_M_ORDER,
                             UNDO_ORDER);
    // Neighbours need their own branch, since the general exchange below would make an object
    // point to itself. Swapping B and C in A B C D gives A C B D.
    if (a->next == b || b->next == a) {
        // Neighbours change places; their outer neighbours follow.
        DocObject* front = a->next == b ? a : b;
        DocObject* back = front == a ? b : a;
        DocObject* before = front->prev;
        DocObject* after = back->next;
        back->prev = before;
        back->next = front;
        front->prev = back;
        front->next = after;
        if (before) before->next = back;
        if (after) after->prev = front;
    } else {
        // All four neighbours are read before any link is overwritten. This also works with a
        // single object between the two, which is then relinked on both sides.
        DocObject* ap = a->prev;
        DocObject* an = a->next;
        DocObject* bp = b->prev;
        DocObject* bn = b->next;
        a->prev = bp;
        a->next = bn;
        b->prev = ap;
        b->next = an;
        if (ap) ap->next = b;
        if (an) an->prev = b;
        if (bp) bp->next = a;
        if (bn) bn->prev = a;
    }
    // The else matters: a second independent test would find b just stored and swap it back.
    if (doc->firstObject == a)
        doc->firstObject = b;
    else if (doc->firstObject == b)
        doc->firstObject = a;
    if (doc->lastObject == a)
        doc->lastObject = b;
    else if (doc->lastObject == b)
        doc->lastObject = a;
    if (withUndo) {
        undo_endObjectStep(doc, nullptr);
        invalidateRect(doc, a->windowRect);
        invalidateRect(doc, b->windowRect);
    }
}

// Counts from the back, so firstObject has index 0; an object not in the list gives -1.
int32_t obj_indexOf(const Document* doc, const DocObject* obj) {
    if (!doc || !obj) return -1;
    int32_t i = 0;
    for (const DocObject* o = doc->firstObject; o; o = o->next, ++i)
        if (o == obj) return i;
    return -1;
}

void obj_resetAttributesOfSelection(Document* doc) {
    if (!doc || !doc->selection) return;
    int32_t mask = UNDO_M_ALL | UNDO_M_GEOMETRY;
    if (doc->selection->kind == OBJ_KIND_TEXT) mask |= UNDO_M_TEXT_LAYOUT | UNDO_M_TEXT_PARAMS;
    undo_beginObjectStep(doc, nullptr, mask, UNDO_RESET_ATTRIBUTES);
    for (DocObject* o = doc->selection; o; o = o->chainNext) {
        // Copied before the reset, which recomputes windowRect, so that both the old and the new
        // area are repainted.
        const Rect16 old = o->windowRect;
        obj_resetAttributes(doc, o);
        invalidateRect(doc, old);
        obj_invalidate(doc, o, 1);
    }
    undo_endObjectStep(doc, nullptr);
}

// Keeps position, width and height but removes the effects laid over them. It opens no undo step
// itself; obj_resetAttributesOfSelection does that around it.
void obj_resetAttributes(Document* doc, DocObject* obj) {
    if (!doc || !obj) return;
    BusRecordHeader rec{BUSREC_OBJECT, int32_t(sizeof rec), doc, obj};
    // Sent before anything changes, so listeners still see the old attributes.
    message_send(MSG_DRAW_ATTR_RESET, reinterpret_cast<intptr_t>(&rec), 0);
    obj->flags &= ~OBJ_F_DISTORTED_ARC;
    obj->rotation = 0.0;
    obj->slant = 0.0;
    obj->mirrorX = obj->mirrorY = 0;
    obj->widthFactor = 1.0;
    obj->distortionOn = 0;
    obj->perspectiveOn = 0;
    obj->perspA = obj->perspB = 0.0;
    obj->extraContours = 0;
    obj->keepOriginal = 1;
    if (obj->kind == OBJ_KIND_TEXT) {
        TextPart& t = obj->kindData.text;
        t.spacingMode = 0;
        t.charSpacing = 0.0;
        t.italicAngle = 0.0;
        t.arcAngle = 0.0;
    }
    // The order is fixed: the box comes from the cleared attributes, the handles from the box, and
    // the bounds from the handles.
    obj_rebuild(obj);
    obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc, obj);
    doc_setModified(doc, 1);
    obj->needsRebuild = 1;
}

// Returns 1 only when there is nothing to act on; targets already in the wanted state still give
// 0. An object hidden here carries one of the two flags, never both.
int obj_setHidden(Document* doc, DocObject* obj, int16_t hide, int16_t imageOnly) {
    if (!doc || (!obj && !doc->selection)) return 1;
    forTargets(doc, obj, [&](DocObject* o) {
        const uint32_t hidden = o->flags & OBJ_F_HIDDEN;
        const uint32_t imageHidden = o->displayFlags & OBJ_D_IMAGE_HIDDEN;
        if (!hide) {
            o->flags &= ~OBJ_F_HIDDEN;
            o->displayFlags &= ~OBJ_D_IMAGE_HIDDEN;
            return hidden || imageHidden;
        }
        // Only a bitmap can hide just its image; other kinds asked for this are hidden whole. A
        // bitmap hidden whole changes over to the image flag.
        if (imageOnly && o->kind == OBJ_KIND_BITMAP) {
            if (imageHidden) return false;
            o->displayFlags |= OBJ_D_IMAGE_HIDDEN;
            o->flags &= ~OBJ_F_HIDDEN;
            return true;
        }
        if (hidden) return false;
        o->flags |= OBJ_F_HIDDEN;
        o->displayFlags &= ~OBJ_D_IMAGE_HIDDEN;
        return true;
    });
    return 0;
}

int obj_setOutlineOnly(Document* doc, DocObject* obj, int16_t on) {
    if (!doc || (!obj && !doc->selection)) return 1;
    forTargets(doc, obj, [&](DocObject* o) {
        const bool was = o->flags & OBJ_F_OUTLINE_ONLY;
        if (on) {
            o->flags |= OBJ_F_OUTLINE_ONLY;
            // Switching on reports a change even if the flag was already set, so the object is
            // repainted each time; switching off does so only if it was set.
            return true;
        }
        o->flags &= ~OBJ_F_OUTLINE_ONLY;
        return was;
    });
    return 0;
}
