/*
 * Hands the document model the begin and end calls of both distortions and, for frames, a drawing
 * function that ignores its third argument; the other frame services stay at their defaults.
 */
#include "shapes/doc_provider.h"

#include "document/doc_services.h"
#include "shapes/distortion.h"
#include "shapes/frame.h"

void shape_installDocServices() {
    DocTransformServices transform{};
    transform.beginPerspective = persp_beginTransform;
    transform.endPerspective = persp_endTransform;
    transform.beginSphere = sphere_beginTransform;
    transform.endSphere = sphere_endTransform;
    doc_installTransformServices(&transform);

    ObjectKindServices frames{};
    frames.draw = [](Document* doc, DocObject* obj, int16_t) { frame_buildOutline(doc, obj); };
    doc_registerObjectKind(OBJ_KIND_FRAME, &frames);
}
