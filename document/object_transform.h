// The transform chain of a document. While an object is drawn, the document's currentTransform
// holds the object's record at the head and the previous head, saved in the caller's record,
// behind it; nested groups and placed documents nest these saves, one record per level.
//
// Drawing an object:
//   Transform saved; geo_initTransform(&saved);
//   (at most one special set-up on `saved`: geo_setupCornerDistortion, persp_beginTransform or
//    sphere_beginTransform)
//   uint32_t prevFlags; geo_buildObjectTransform(doc, obj, &saved, &prevFlags);
//   ... map points with geo_transformPoint(doc, obj, &x, &y, XFP_CHAIN_AS_IS) ...
//   (end the special set-up on `saved`: geo_clearCornerDistortion, persp_endTransform ...)
//   geo_setDocumentTransform(doc, &saved, prevFlags);
// `saved` must stay alive until the document's transform is restored.
#pragma once

#include <cstdint>

#include "core/transform.h"
#include "document/doc_object.h"
#include "document/document.h"

// Builds the object's record into doc->currentTransform with the previous head behind it: the
// placement matrix, the position, for groups and placed documents the scale against their
// reference extents (and the mirror shifts), and the special mapping that `saved` carries.
// Afterwards `saved` holds the previous head and *prevFlags its flags. 0, GEO_ERR_NULL for null.
int geo_buildObjectTransform(Document* doc, const DocObject* obj, Transform* saved,
                             uint32_t* prevFlags);
// Copies the whole record into doc->currentTransform and sets its flags. 0, GEO_ERR_NULL for null.
int geo_setDocumentTransform(Document* doc, const Transform* t, uint32_t flags);
// Maps one point through the chain, in place. Unless XFP_CHAIN_AS_IS, the object's record is
// built for the call (without a special mapping) and the document's chain is restored
// afterwards; without an object the chain is used as it stands. 0, GEO_ERR_NULL for null.
int geo_transformPoint(Document* doc, const DocObject* obj, double* x, double* y,
                       uint32_t callFlags);

// The four-corner distortion from the object's cornerOffsets and the extents of its rawBounds
// (neither may be 0); sets XF_CORNERS. 0, GEO_ERR_NULL for null.
int geo_setupCornerDistortion(const DocObject* obj, Transform* t);
