#include "exchange/import.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Import, SegmentAnglesRunFromAboveMinus180To180AndNearlyUprightSegmentsAreUpright) {
    struct Case {
        double x1, y1, x2, y2;
        double degrees;
    } cases[] = {
        {0, 0, 1, 0, 0},
        {0, 0, 1, 1, 45},
        {0, 0, -1, -1, -135},
        {1, 1, 0, 1, 180},
        {0, 0, -1, -0.0, 180},  // atan2 says -180 here
        {0, 0, 0, 5, 90},
        {0, 0, 0, 0, 90},
        {2, 0, 2.0009, -1, -90},  // x distance below 0.001
        {0, 0, 0.001, 1, std::atan2(1, 0.001) * 57.2957795131},
    };
    for (const Case& c : cases) {
        const double a = imp_segmentAngle(c.x1, c.y1, c.x2, c.y2);
        // Straight to the left may come out a hair above -180: the factor is a little more than
        // 180 / pi.
        EXPECT_NEAR(std::remainder(a - c.degrees, 360.0), 0, 1e-9)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        EXPECT_GT(a, -180.0);
        EXPECT_LE(a, 180.0);
    }
}

}  // namespace
