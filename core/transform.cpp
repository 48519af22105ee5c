/*
 * Builds the matrix and the corner coefficients of a transform record and applies a record's
 * special mapping to a point. The setters fill the record beforehand; geo_mapThroughChain then
 * calls geo_applySpecialMapping for records that carry a special flag, between their scale and
 * their matrix. The corner mapping is computed here, while perspective and sphere are looked up in
 * the service table at the moment of each call, so a newly installed table takes effect at once.
 */
#include "core/transform.h"

#include <cmath>

#include "core/core_services.h"
#include "core/services_record.h"

namespace {

constexpr double kDegToRad = 0.017453292519;

using PointMap = void (*)(double x, double y, double* outX, double* outY, const Transform* t);

// A special mapping that is not installed leaves the point where it is.
void applyMap(PointMap map, const char* entry, double* x, double* y, const Transform* t) {
    // The coordinates go in by value and the same variables receive the result, so the mapping
    // works in place.
    if (map)
        map(*x, *y, x, y, t);
    else
        core_traceMissingService(entry);
}

}  // namespace

int geo_initTransform(Transform* t) {
    if (!t) return GEO_ERR_NULL;
    t->m11 = t->m22 = 1.0;
    t->m12 = t->m21 = 0.0;
    t->scaleX = t->scaleY = 1.0;
    t->translateX = t->translateY = 0.0;
    t->flags = XF_IDENTITY;
    t->next = nullptr;
    return 0;
}

void geo_setPlacementMatrix(Transform* t, double rotation, double slant, int mirrorX, int mirrorY) {
    if (!t) return;
    double a = rotation * kDegToRad;
    double tn = std::tan(slant * -kDegToRad);
    // A single mirror turns the slant the other way; two mirrors cancel.
    if ((mirrorX != 0) != (mirrorY != 0)) tn = -tn;
    double c = std::cos(a), s = std::sin(a);
    // This is the rotation multiplied by the slant matrix (1 tn; 0 1): a point is slanted first
    // and rotated afterwards. With rotation 0 and slant 45, tn is -1 and (0, 1) goes to (-1, 1).
    t->m11 = c;
    t->m12 = c * tn - s;
    t->m21 = s;
    t->m22 = s * tn + c;
}

int geo_computeCornerDistortion(Transform* t, const WorldPoint corners[4], double width,
                                double height) {
    if (!t || !corners) return GEO_ERR_NULL;
    const WorldPoint &p0 = corners[0], &p1 = corners[1], &p2 = corners[2], &p3 = corners[3];
    double* k = t->special;
    // The coefficients describe the corners relative to p3, the bottom-left one. Slots 0 and 1
    // span the bottom edge in x and the left edge in y, 4 and 5 hold the lean of those edges per
    // unit of length, negated, and 2 and 3 hold how far the opposite edges differ. An undistorted
    // box leaves 2 to 5 at 0.
    k[0] = p2.x - p3.x;
    k[1] = p0.y - p3.y;
    k[2] = (p1.x - p0.x) - (p2.x - p3.x);
    k[3] = (p1.y - p2.y) - (p0.y - p3.y);
    k[4] = (p3.x - p0.x) / height;
    k[5] = (p3.y - p2.y) / width;
    k[6] = height;
    k[7] = width;
    t->flags |= XF_CORNERS;
    return 0;
}

void geo_mapCornerDistortion(double x, double y, double* outX, double* outY, const Transform* t) {
    const double* k = t->special;
    // Position as a fraction of the box, 0 to 1 inside it. The u * v terms vanish along the bottom
    // and left edges and count fully at the top-right corner.
    double u = x / k[7], v = y / k[6];
    double ox = k[0] * u - k[4] * y + k[2] * u * v;
    double oy = k[1] * v - k[5] * x + k[3] * u * v;
    *outX = ox;
    *outY = oy;
}

void geo_clearCornerDistortion(Transform* t) {
    if (t) t->flags &= ~XF_CORNERS;
}

void geo_applySpecialMapping(const Transform* t, double* x, double* y) {
    if (t->flags & XF_PERSPECTIVE)
        applyMap(core_services().perspectiveMap, "perspectiveMap", x, y, t);
    else if (t->flags & XF_CORNERS)
        geo_mapCornerDistortion(*x, *y, x, y, t);
    else if (t->flags & XF_SPHERE)
        applyMap(core_services().sphereMap, "sphereMap", x, y, t);
}
