/*
 * Keeps a document's selection as a doubly linked chain that runs through the objects themselves,
 * with the head and a count held in the document. Changes go through sel_add and sel_remove, which
 * keep links, head and count in step, while sel_clear resets them together. On top of that sit the
 * commands that choose objects by order, colour or cursor position, the questions about the
 * selected objects, and the boxes around them. The head matters: it is the reference for colour
 * matching, stepping and text editing.
 */
#include "document/selection.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "document/doc_calls.h"
#include "document/doc_view.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/object_transform.h"
#include "document/objects.h"
#include "platform/text.h"

namespace {

// Start value for the top and right maxima in sel_getBox, low enough for any ordinary coordinate
// to replace it.
constexpr double kLowStart = -1.7976931348623158e307;

// An object the user can select: top-level and not held by another.
bool selectable(const DocObject* obj) {
    return !(obj->flags & (OBJ_F_GROUP_MEMBER | OBJ_F_INTERNAL));
}

// Text on an arc is tested against its window rectangle with the cursor in window coordinates;
// everything else is tested against its handles with the cursor in document coordinates. An arc
// angle of 0.0005 still counts as straight text.
bool containsCursor(const Document* doc, const DocObject* obj) {
    if (obj->kind == OBJ_KIND_TEXT && std::fabs(obj->kindData.text.arcAngle) > 0.001)
        return coord_pointInRect(doc->cursorPoint.h, doc->cursorPoint.v, obj->windowRect);
    return obj_pointInHandles(doc->cursorY, doc->cursorX, obj->handles);
}

// The array must hold eight points. A handle whose centre lies outside the view is skipped.
void drawHandleSet(Document* doc, const WorldPoint* points, int16_t h) {
    for (int i = 0; i < 8; ++i) {
        const Point16 p = coord_worldToWindow(doc, points[i]);
        if (!coord_pointInRect(p.h, p.v, doc->viewRect)) continue;
        Rect16 r = obj_handleRect(p, i, h);
        // The origin's handle is filled.
        docsvc_do<&DocWindowServices::drawHandleMark>(
            "drawHandleMark", doc, static_cast<const Rect16*>(&r), int16_t(i == 6));
    }
}

// Stands in for the objects' box when there are none: a page 210 wide and 297 high gives top 297,
// right 210, left and bottom 0.
Box pageBox(const Document* doc) {
    return Box{doc->pageHeight, 0, 0, doc->pageWidth};
}

int32_t sel_boxCallback(Document* doc, DocObject* obj, uint32_t, void* user) {
    Box* box = static_cast<Box*>(user);
    if (!(obj->flags & OBJ_F_GROUP_MEMBER)) {
        coord_unionBox(box, *box, obj->bounds);
        return 0;
    }
    // A member's box as if it stood alone, in its group's frame, mapped by the chain of the
    // groups around it.
    const Box savedBounds = obj->bounds;
    const Rect16 savedRect = obj->windowRect;
    const uint32_t flags = obj->flags;
    // Without the member flag obj_updateBounds works out the box as for a free object. Flags,
    // bounds and window rectangle are put back afterwards, so that measuring leaves the member
    // unchanged.
    obj->flags &= ~OBJ_F_GROUP_MEMBER;
    obj_updateBounds(doc, obj);
    const Box own = obj->bounds;
    obj->flags = flags;
    obj->bounds = savedBounds;
    obj->windowRect = savedRect;
    double x1 = own.left, y1 = own.bottom, x2 = own.right, y2 = own.top;
    geo_transformPoint(doc, nullptr, &x1, &y1, XFP_NO_MATRIX);
    geo_transformPoint(doc, nullptr, &x2, &y2, XFP_NO_MATRIX);
    // The mapping can swap the corners, as mirroring does: if x1 becomes 40 and x2 becomes 10,
    // right must take 40 and left 10.
    box->top = std::fmax(box->top, std::fmax(y1, y2));
    box->right = std::fmax(box->right, std::fmax(x1, x2));
    box->left = std::fmin(box->left, std::fmin(x1, x2));
    box->bottom = std::fmin(box->bottom, std::fmin(y1, y2));
    return 0;
}

void refreshWindowState(Document* doc) {
    docsvc_do<&DocViewServices::updateStatusLine>("updateStatusLine", doc);
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
}

}  // namespace

// Selection has no flag of its own. A single selected object has no neighbours, so only the
// comparison with the head finds it. A group member never counts as selected, whatever its links
// hold.
int sel_isSelected(const Document* doc, const DocObject* obj) {
    if (!doc || !obj || (obj->flags & OBJ_F_GROUP_MEMBER)) return 0;
    return obj->chainPrev || obj->chainNext || doc->selection == obj;
}

// Adding a selected object moves it: with A, B, C selected, adding B at the tail gives A, C, B,
// and the count stays 3.
void sel_add(Document* doc, DocObject* obj, int16_t atHead) {
    if (!doc || !obj) return;
    if (sel_isSelected(doc, obj)) sel_remove(doc, obj);
    // Read after the removal, since obj may have been the head itself and would otherwise be
    // linked to itself.
    DocObject* head = doc->selection;
    if (atHead || !head) {
        obj->chainPrev = nullptr;
        obj->chainNext = head;
        if (head) head->chainPrev = obj;
        doc->selection = obj;
    } else {
        DocObject* tail = head;
        while (tail->chainNext)
            tail = tail->chainNext;
        tail->chainNext = obj;
        obj->chainPrev = tail;
        obj->chainNext = nullptr;
    }
    ++doc->selectionCount;
}

void sel_remove(Document* doc, DocObject* obj) {
    // Also covers null arguments, and keeps the count from dropping for an object that is not in
    // the chain.
    if (!sel_isSelected(doc, obj)) return;
    if (obj->chainPrev) obj->chainPrev->chainNext = obj->chainNext;
    if (obj->chainNext) obj->chainNext->chainPrev = obj->chainPrev;
    // The head moves on before the links are cleared, because it needs chainNext.
    if (doc->selection == obj) doc->selection = obj->chainNext;
    obj->chainPrev = obj->chainNext = nullptr;
    --doc->selectionCount;
}

void sel_moveToHead(Document* doc, DocObject* obj) {
    if (!doc || !obj || doc->selection == obj) return;
    // For an unselected object this does nothing, and the call then simply selects it.
    sel_remove(doc, obj);
    sel_add(doc, obj, 1);
}

void sel_clear(Document* doc) {
    if (!doc) return;
    // Must come first, as it walks the chain that is taken apart below.
    sel_drawHandles(doc, nullptr, nullptr);
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (!(o->flags & OBJ_F_GROUP_MEMBER)) o->chainPrev = o->chainNext = nullptr;
    doc->selection = nullptr;
    doc->selectionCount = 0;
}

// Each object goes in front, so objects 1, 2, 3 end up as the chain 3, 2, 1. Those already
// selected keep their order behind the new ones.
void sel_selectAll(Document* doc) {
    if (!doc) return;
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (!selectable(o) || sel_isSelected(doc, o)) continue;
        sel_add(doc, o, 1);
        sel_drawHandles(doc, o, nullptr);
    }
}

void sel_invert(Document* doc) {
    if (!doc) return;
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (!selectable(o)) continue;
        if (sel_isSelected(doc, o))
            sel_remove(doc, o);
        else
            sel_add(doc, o, 1);
        sel_drawHandles(doc, o, nullptr);
    }
}

// Compares the name of the colour entry only, exactly and with case, not the colour values.
// Nothing happens when the head may not be coloured.
void sel_selectSameColour(Document* doc) {
    if (!doc || !doc->selection || (doc->selection->restrictions & OBJ_NO_COLOUR)) return;
    // The head changes while objects are added in front of it.
    char name[sizeof(ColourEntry::name)];
    text_copy(name, sizeof name, doc->selection->colourEntry.name);
    for (DocObject* o = doc->firstObject; o; o = o->next) {
        if (!selectable(o) || (o->restrictions & OBJ_NO_COLOUR) || sel_isSelected(doc, o)) continue;
        if (std::strcmp(o->colourEntry.name, name) != 0) continue;
        sel_add(doc, o, 1);
        sel_drawHandles(doc, o, nullptr);
    }
}

// Steps through the document's object list from the old head, not through the chain, so clearing
// the selection first does no harm. Several selected objects are reduced to one.
int sel_selectNext(Document* doc, int16_t forward) {
    if (!doc) return 0;
    DocObject* old = doc->selection;
    sel_clear(doc);
    auto step = [forward](DocObject* o) { return forward ? o->next : o->prev; };
    DocObject* found = old ? step(old) : nullptr;
    while (found && !selectable(found))
        found = step(found);
    // Wraps round: going forward from the last object continues at the first, which is also the
    // start when nothing was selected. A lone selectable object is found again.
    if (!found) {
        found = forward ? doc->firstObject : doc->lastObject;
        while (found && !selectable(found))
            found = step(found);
    }
    if (found) {
        sel_add(doc, found, 1);
        sel_drawHandles(doc, found, nullptr);
    }
    refreshWindowState(doc);
    return found != nullptr;
}

int sel_selectAtCursor(Document* doc) {
    if (!doc) return 0;
    if (!doc->firstObject) {
        doc->selection = nullptr;
        doc->selectionCount = 0;
        return 0;
    }
    doc->prevSelection = doc->selection;
    if (doc->selection && !doc->shiftDown) sel_clear(doc);

    // Of the objects under the cursor the one that brings an edge nearest wins.
    double bestX = DBL_MAX, bestY = DBL_MAX;
    DocObject* candidate = nullptr;
    for (DocObject* o = doc->lastObject; o; o = o->prev) {
        if (!selectable(o) || !containsCursor(doc, o)) continue;
        bool nearer = false;
        for (double d :
             {std::fabs(doc->cursorX - o->bounds.left), std::fabs(doc->cursorX - o->bounds.right)})
            if (d < bestX) {
                bestX = d;
                nearer = true;
            }
        for (double d :
             {std::fabs(doc->cursorY - o->bounds.top), std::fabs(doc->cursorY - o->bounds.bottom)})
            if (d < bestY) {
                bestY = d;
                nearer = true;
            }
        if (nearer) candidate = o;
    }
    if (!candidate) {
        doc->prevSelection = nullptr;
        return 0;
    }
    if (!sel_isSelected(doc, candidate)) {
        sel_add(doc, candidate, 1);
        return 1;
    }
    // With shift held, clicking a selected object takes it out, and the result is 0 although an
    // object was hit.
    if (doc->shiftDown) {
        sel_remove(doc, candidate);
        sel_drawHandles(doc, candidate, nullptr);
        return 0;
    }
    return 1;
}

// A group with three members and a frame holding text count as 2, or as 6 with members: the two,
// the three members and the held text.
int32_t sel_count(const Document* doc, int16_t withMembers) {
    if (!doc) return 0;
    int32_t n = 0;
    for (const DocObject* o = doc->selection; o; o = o->chainNext) {
        ++n;
        if (!withMembers) continue;
        if (o->kind == OBJ_KIND_GROUP) n += grp_countMembers(doc, o);
        if (o->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) ++n;
    }
    return n;
}

// A given object is asked alone; otherwise one selected object with any bit of the mask is enough.
int sel_hasRestriction(const Document* doc, const DocObject* obj, uint32_t mask) {
    if (obj) return (obj->restrictions & mask) != 0;
    for (const DocObject* o = doc ? doc->selection : nullptr; o; o = o->chainNext)
        if (!(o->flags & OBJ_F_GROUP_MEMBER) && (o->restrictions & mask)) return 1;
    return 0;
}

int sel_hasKind(const Document* doc, const DocObject* obj, int32_t kind) {
    if (obj) return obj->kind == kind;
    for (const DocObject* o = doc ? doc->selection : nullptr; o; o = o->chainNext)
        if (o->kind == kind) return 1;
    return 0;
}

int sel_hasSeveral(const Document* doc) {
    return doc && doc->selection && doc->selection->chainNext;
}

// Joins the stored window rectangles without recomputing them, except for the text being edited.
// The document must not be null here.
Rect16 sel_getWindowRect(Document* doc, int16_t all) {
    DocObject* head = doc->selection;
    if ((doc->mode & DOC_MODE_TEXT_EDIT) && head) {
        docsvc_call<&DocTextEditServices::textEditExtent>("textEditExtent", 0, &head->bounds, doc,
                                                          head);
        head->windowRect = coord_boxToWindow(doc, &head->bounds);
    }
    DocObject* o = all ? doc->firstObject : head;
    if (!o) {
        const Box page = pageBox(doc);
        return coord_boxToWindow(doc, &page);
    }
    Rect16 r = o->windowRect;
    for (o = all ? o->next : o->chainNext; o; o = all ? o->next : o->chainNext)
        r = coord_unionRect(r, o->windowRect);
    return r;
}

// Refreshes the handles and bounds of the objects it visits, so it changes them as well as
// measuring.
Box* sel_getBounds(Box* out, Document* doc, int16_t all) {
    if (!out || !doc) return out;
    DocObject* head = doc->selection;
    const bool textEdit = (doc->mode & DOC_MODE_TEXT_EDIT) && head;
    if (textEdit)
        docsvc_call<&DocTextEditServices::textEditExtent>("textEditExtent", 0, &head->bounds, doc,
                                                          head);
    if (doc->mode & DOC_MODE_NODE_EDIT)
        docsvc_do<&DocNodeEditServices::nodeUpdateExtent>("nodeUpdateExtent", doc);
    bool any = false;
    Box b{};
    for (DocObject* o = all ? doc->firstObject : head; o; o = all ? o->next : o->chainNext) {
        if (o->flags & OBJ_F_GROUP_MEMBER) continue;
        // The text being edited in place measures itself.
        if (!(textEdit && o == head)) {
            obj_computeHandles(doc, o, &o->rawBounds, o->handles);
            obj_updateBounds(doc, o);
        }
        // The first box is taken as it is. Joining it to the zeroed box would pull the origin in,
        // so a left edge of 50 would become 0.
        if (any)
            coord_unionBox(&b, b, o->bounds);
        else
            b = o->bounds;
        any = true;
    }
    *out = any ? b : pageBox(doc);
    return out;
}

// Unlike sel_getBounds it does not fall back on the page: with nothing visited it returns 0 and
// the box holds only its start values.
int sel_getBox(Document* doc, Box* out) {
    Box box{kLowStart, DBL_MAX, DBL_MAX, kLowStart};
    if (doc) obj_visit(doc, nullptr, OBJ_VISIT_SELECTION, sel_boxCallback, &box);
    if (out) *out = box;
    return box.left < DBL_MAX;
}

// Given points come before a given object, and without either the whole selection is drawn.
void sel_drawHandles(Document* doc, DocObject* obj, const WorldPoint* points) {
    if (!doc) return;
    const int16_t h = obj_handleHalfSize();
    if (points) return drawHandleSet(doc, points, h);
    if (obj) return drawHandleSet(doc, obj->handles, h);
    for (DocObject* o = doc->selection; o; o = o->chainNext) {
        // An object being placed draws itself.
        if (o == doc->selection && doc->placementPending) continue;
        drawHandleSet(doc, o->handles, h);
    }
}
