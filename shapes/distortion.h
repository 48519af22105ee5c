// The sphere and perspective distortions: steps of an object's transform chain that bend its
// outline whenever it is drawn, plotted or measured, without changing its stored geometry. A
// begin call fills the transform's special slots 0-5 and sets its flag; the chain calls the map
// function (core's perspectiveMap and sphereMap services, installed at start-up) for every point
// after the scale and before the matrix and translation; the end call clears the flag.
#pragma once

#include "core/transform.h"
#include "document/doc_object.h"

// The viewer's distance of the perspective, millimetres.
constexpr double PERSP_VIEWER_DISTANCE = 100.0;

// Perspective from the object's two angles perspA, perspB (radians) about the centre of its
// untransformed box; a group's centre x and tilt are divided by its widthFactor. With
// withPosition the object's position is added to the centre. Sets XF_PERSPECTIVE.
void persp_beginTransform(const DocObject* obj, int withPosition, Transform* t);
void persp_mapPoint(double x, double y, double* outX, double* outY, const Transform* t);
void persp_endTransform(Transform* t);

// Sphere from the object's sphere word (used areas in percent), sphereWidth, sphereHeight and the
// extents of its untransformed box, which must not be 0. Sets XF_SPHERE.
void sphere_beginTransform(const DocObject* obj, Transform* t);
void sphere_mapPoint(double x, double y, double* outX, double* outY, const Transform* t);
void sphere_endTransform(Transform* t);
