/*
 * Precomputes the constants of two distortions in a transform's special slots and maps points with
 * them. Both use the same slots, so a transform holds the constants of one distortion at a time,
 * and a begin call must come before the map function, which does not test for null.
 */
#include "shapes/distortion.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kHalfPi = 1.5707963268;

double boxWidth(const DocObject* obj) {
    return obj->rawBounds.right - obj->rawBounds.left;
}

double boxHeight(const DocObject* obj) {
    return obj->rawBounds.top - obj->rawBounds.bottom;
}

}  // namespace

void persp_beginTransform(const DocObject* obj, int withPosition, Transform* t) {
    if (!obj || !t) return;
    double* k = t->special;
    // With both angles 0 these come to 1, 0, 0 and 1, and the map leaves points in place.
    k[0] = std::sin(obj->perspA + kHalfPi);
    k[1] = std::sin(obj->perspB);
    k[2] = std::cos(obj->perspA + kHalfPi);
    k[3] = std::cos(obj->perspB);
    double cx = boxWidth(obj) / 2, cy = boxHeight(obj) / 2;
    if (obj->kind == OBJ_KIND_GROUP && obj->widthFactor != 0) {
        cx /= obj->widthFactor;
        k[1] /= obj->widthFactor;
    }
    if (withPosition) {
        cx += obj->posX;
        cy += obj->posY;
    }
    k[4] = cx;
    k[5] = cy;
    t->flags |= XF_PERSPECTIVE;
}

void persp_mapPoint(double x, double y, double* outX, double* outY, const Transform* t) {
    const double* k = t->special;
    const double d = PERSP_VIEWER_DISTANCE;
    double cx = k[4], cy = k[5];
    double dx = x - cx, dy = y - cy;
    // z is the depth; both outputs scale by d / (d + z), so d + z must not be 0. With perspA 0 and
    // perspB 30 degrees, 20 right of the centre lands 19.2 right, 20 left lands 15.7 left.
    double z = k[2] * dy - k[0] * k[1] * dx;
    double w = k[2] * k[1] * dx + k[0] * dy;
    *outX = cx + d * k[3] * dx / (d + z);
    *outY = cy + w - w * z / (d + z);
}

void persp_endTransform(Transform* t) {
    if (t) t->flags &= ~XF_PERSPECTIVE;
}

void sphere_beginTransform(const DocObject* obj, Transform* t) {
    if (!obj || !t) return;
    double fx = (obj->sphere & 0xFF) * 0.01;
    double fy = ((obj->sphere >> 8) & 0xFF) * 0.01;
    double* k = t->special;
    k[0] = obj->sphereWidth * 0.5;
    k[1] = obj->sphereHeight * 0.5;
    k[2] = fx * kPi / boxWidth(obj);
    k[3] = fy * kPi / boxHeight(obj);
    k[4] = (1 - fx) * kHalfPi - kHalfPi;
    k[5] = -fy * kHalfPi;
    t->flags |= XF_SPHERE;
}

void sphere_mapPoint(double x, double y, double* outX, double* outY, const Transform* t) {
    const double* k = t->special;
    // At 100 percent, x from 0 to the box width gives phiX from -90 to 90 degrees, and at
    // mid-height outX runs from 0 to sphereWidth.
    double phiX = k[2] * x + k[4];
    double phiY = k[3] * y + k[5];
    *outX = k[0] + std::cos(phiY) * std::sin(phiX) * k[0];
    *outY = k[1] + std::sin(phiY) * k[1];
}

void sphere_endTransform(Transform* t) {
    if (t) t->flags &= ~XF_SPHERE;
}
