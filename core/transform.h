// Transform records: how an object's placement values (scale, rotation, slant, mirror, a special
// distortion, the position) map its outline points to document coordinates. Records form a
// chain through `next`: a point goes through the head first, then through each record behind it,
// so an object inside a group is mapped by its own record and then by the group's.
//
// This module keeps the record and the plain mapping maths. Building a record from an object and
// running a document's chain are in document/object_transform.h; the perspective and sphere
// mappings belong to the shape operations and reach the chain as core's services
// (core/core_services.h).
#pragma once

#include <cstdint>

#include "core/geometry.h"

// Transform flags.
constexpr uint32_t XF_IDENTITY = 0x1;
constexpr uint32_t XF_PERSPECTIVE = 0x2;  // special slots 0-5
constexpr uint32_t XF_CORNERS = 0x4;      // four-corner distortion, special slots 0-7
constexpr uint32_t XF_UNEVEN_SCALE = 0x8;
constexpr uint32_t XF_SCALE = 0x10;
constexpr uint32_t XF_PLACED_DOC = 0x20;
constexpr uint32_t XF_SPHERE = 0x40;     // special slots 0-5
constexpr uint32_t XF_IN_SPHERE = 0x80;  // the record behind this one has a sphere mapping

// Call flags of the point mapping.
constexpr uint32_t XFP_NO_PLACEMENT = 0x100;  // only scales and special mappings act
constexpr uint32_t XFP_CHAIN_AS_IS = 0x200;   // map through the chain as it stands
constexpr uint32_t XFP_NO_MATRIX = 0x400;     // skip the matrix, keep the translation

struct Transform {
    double m11, m12, m21, m22;  // x' = m11 x + m12 y, y' = m21 x + m22 y
    double scaleX, scaleY;      // applied first, with XF_SCALE
    double translateX, translateY;
    double special[10];  // coefficients of the one special mapping in force
    uint32_t flags;
    Transform* next;  // applied after this one; null at the end of the chain
};

// Identity: unit matrix, scales 1, no translation, flags XF_IDENTITY, no next. `special` is left
// as it is. 0, GEO_ERR_NULL for null.
int geo_initTransform(Transform* t);

// The rotation and slant matrix of an object's placement: a = rotation (degrees), t = tan(-slant)
// with its sign turned when exactly one mirror switch is on; m11 = cos a, m12 = cos a * t - sin a,
// m21 = sin a, m22 = sin a * t + cos a. Only the four matrix fields change.
void geo_setPlacementMatrix(Transform* t, double rotation, double slant, int mirrorX, int mirrorY);

// The four-corner distortion from its target corners (top-left, top-right, bottom-right,
// bottom-left, y first, in the object's untransformed frame) and the width and height of the
// untransformed box, which must not be 0; sets XF_CORNERS. 0, GEO_ERR_NULL for a null argument.
int geo_computeCornerDistortion(Transform* t, const WorldPoint corners[4], double width,
                                double height);
// Maps (x, y) bilinearly onto the quadrilateral, measured from the bottom-left target corner.
void geo_mapCornerDistortion(double x, double y, double* outX, double* outY, const Transform* t);
void geo_clearCornerDistortion(Transform* t);

// The special mapping of one record, in place: perspective, else four corners, else sphere. A
// perspective or sphere record whose mapping service is not installed leaves the point as it is.
void geo_applySpecialMapping(const Transform* t, double* x, double* y);

// Maps one point through the chain from head on, in place. Each record scales (XF_SCALE), then
// applies its special mapping, then its matrix and translation as the call flags allow. 0,
// GEO_ERR_NULL for a null argument. Inline: the outline pass maps every point it draws.
inline int geo_mapThroughChain(const Transform* head, double* x, double* y, uint32_t callFlags) {
    if (!x || !y) return GEO_ERR_NULL;
    double px = *x, py = *y;
    for (const Transform* r = head; r; r = r->next) {
        if (r->flags & XF_SCALE) {
            px *= r->scaleX;
            py *= r->scaleY;
        }
        if (r->flags & (XF_PERSPECTIVE | XF_CORNERS | XF_SPHERE))
            geo_applySpecialMapping(r, &px, &py);
        if (callFlags & XFP_NO_PLACEMENT) continue;
        double nx = px, ny = py;
        if (!(callFlags & XFP_NO_MATRIX)) {
            nx = r->m11 * px + r->m12 * py;
            ny = r->m21 * px + r->m22 * py;
        }
        px = r->translateX + nx;
        py = r->translateY + ny;
    }
    *x = px;
    *y = py;
    return 0;
}
