/*
 * Builds the head record of a document's transform chain for an object and puts the former head
 * back afterwards. The caller's saved record travels both ways: geo_buildObjectTransform first
 * reads the special mapping out of it, then stores the previous head in it and links the new
 * record to it. geo_setDocumentTransform undoes this by copying that record back, and
 * geo_transformPoint wraps the pair around the mapping of a single point.
 */
#include "document/object_transform.h"

namespace {

double boxWidth(const Box& b) {
    return b.right - b.left;
}

double boxHeight(const Box& b) {
    return b.top - b.bottom;
}

// Groups and placed documents scale their content from the size it had when it was made to the
// size the holder has now.
void setHolderScale(const DocObject* obj, Transform* t) {
    double refWidth, refHeight;
    uint32_t flags = XF_SCALE;
    if (obj->kind == OBJ_KIND_GROUP) {
        refWidth = obj->kindData.group.groupWidth;
        refHeight = obj->kindData.group.groupHeight;
    } else {
        refWidth = obj->kindData.placed.placedWidth;
        refHeight = obj->kindData.placed.placedHeight;
        flags |= XF_PLACED_DOC;
    }
    // A group made 100 wide that is now 50 wide with a widthFactor of 1 gets scaleX 0.5. The
    // reference extents are divisors and must not be 0.
    t->scaleX = obj->width * obj->widthFactor / refWidth;
    t->scaleY = obj->height / refHeight;
    // Compared before the signs change below, so a holder mirrored on one axis does not count as
    // unevenly scaled for that reason alone.
    if (t->scaleX != t->scaleY) flags |= XF_UNEVEN_SCALE;
    t->flags = flags;

    // Mirroring turns the content over inside the holder's box, so the origin moves to the far
    // edge along the rotated axis.
    double w = boxWidth(obj->rawBounds), h = boxHeight(obj->rawBounds);
    if (obj->mirrorX) {
        t->scaleX = -t->scaleX;
        t->translateX += t->m11 * w;
        t->translateY += t->m21 * w;
    }
    if (obj->mirrorY) {
        t->scaleY = -t->scaleY;
        t->translateX += t->m12 * h;
        t->translateY += t->m22 * h;
    }
}

}  // namespace

int geo_buildObjectTransform(Document* doc, const DocObject* obj, Transform* saved,
                             uint32_t* prevFlags) {
    if (!doc || !obj || !saved) return GEO_ERR_NULL;
    Transform t;
    geo_initTransform(&t);
    t.flags = 0;
    for (double& k : t.special)
        k = 0.0;
    geo_setPlacementMatrix(&t, obj->rotation, obj->slant, obj->mirrorX, obj->mirrorY);
    t.translateX = obj->posX;
    t.translateY = obj->posY;
    if (obj->kind == OBJ_KIND_GROUP || obj->kind == OBJ_KIND_PLACED_DOC) setHolderScale(obj, &t);

    // At most one special mapping is taken over, corners before perspective before sphere. This
    // has to happen before saved is overwritten with the previous head.
    if (saved->flags & XF_CORNERS) {
        for (int i = 0; i < 10; ++i)
            t.special[i] = saved->special[i];
        t.flags |= XF_CORNERS;
    } else if (saved->flags & (XF_PERSPECTIVE | XF_SPHERE)) {
        for (int i = 0; i < 6; ++i)
            t.special[i] = saved->special[i];
        t.flags |= (saved->flags & XF_PERSPECTIVE) ? XF_PERSPECTIVE : XF_SPHERE;
    }
    if (doc->currentTransform.flags & XF_SPHERE) t.flags |= XF_IN_SPHERE;

    if (prevFlags) *prevFlags = doc->currentTransform.flags;
    *saved = doc->currentTransform;
    t.next = saved;
    doc->currentTransform = t;
    return 0;
}

int geo_setDocumentTransform(Document* doc, const Transform* t, uint32_t flags) {
    if (!doc || !t) return GEO_ERR_NULL;
    // The copy includes the next link, so handing in the saved record brings back the whole
    // earlier chain, not just its head.
    doc->currentTransform = *t;
    doc->currentTransform.flags = flags;
    return 0;
}

int geo_transformPoint(Document* doc, const DocObject* obj, double* x, double* y,
                       uint32_t callFlags) {
    if (!doc || !x || !y) return GEO_ERR_NULL;
    if ((callFlags & XFP_CHAIN_AS_IS) || !obj)
        return geo_mapThroughChain(&doc->currentTransform, x, y, callFlags);
    Transform saved;
    geo_initTransform(&saved);
    saved.flags = 0;
    uint32_t prevFlags = 0;
    geo_buildObjectTransform(doc, obj, &saved, &prevFlags);
    geo_mapThroughChain(&doc->currentTransform, x, y, callFlags);
    geo_setDocumentTransform(doc, &saved, prevFlags);
    return 0;
}

int geo_setupCornerDistortion(const DocObject* obj, Transform* t) {
    if (!obj || !t) return GEO_ERR_NULL;
    return geo_computeCornerDistortion(t, obj->cornerOffsets, boxWidth(obj->rawBounds),
                                       boxHeight(obj->rawBounds));
}
