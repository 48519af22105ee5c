// Contours built from a list of points for the tests, and the points a contour holds.
#pragma once

#include <vector>

#include "core/contour.h"

namespace kaltest {

inline Contour* makeContour(const std::vector<ContourPoint>& points) {
    Contour* c = contour_create(int32_t(points.size()));
    for (const ContourPoint& p : points)
        contour_addPoint(c, &p);
    return c;
}

inline std::vector<ContourPoint> contourPoints(const Contour* c) {
    const ContourPoint* p = contour_getPointData(c);
    return std::vector<ContourPoint>(p, p + arr_query(c->points, ARR_Q_COUNT));
}

}  // namespace kaltest
