/*
 * Checks the placement maths on hand-made records, with expected points worked out by hand. The
 * mapping tests start from identity() and change the fields they are about, then send points
 * through geo_mapThroughChain or straight into the corner mapping. Perspective and sphere mappings
 * come from a service table shared by the whole process, so the fixture resets it around every
 * test, and MapSpy stands in for a sphere mapping to show when it is called and with what.
 */
#include "core/transform.h"

#include <gtest/gtest.h>

#include "core/core_services.h"

namespace {

// Leaves room for the rounded degree factor in geo_setPlacementMatrix: at 90 degrees the angle is
// off by about 8.5e-11, so cos a is not exactly 0.
constexpr double kTol = 1e-9;

Transform identity() {
    Transform t{};
    geo_initTransform(&t);
    return t;
}

// A special mapping that records what it was given and shifts x by 1000.
struct MapSpy {
    // Static because the service slot takes a plain function pointer, which can carry no object;
    // SetUp therefore has to reset the count between tests.
    static inline int calls = 0;
    static inline double lastX = 0, lastY = 0;
    static void map(double x, double y, double* outX, double* outY, const Transform*) {
        ++calls;
        lastX = x;
        lastY = y;
        *outX = x + 1000;
        *outY = y;
    }
};

class TransformChain : public ::testing::Test {
  protected:
    // Installing null leaves the mapping slots empty, which the special mapping test relies on for
    // its first pass.
    void SetUp() override {
        MapSpy::calls = 0;
        core_installServices(nullptr);
    }
    void TearDown() override { core_installServices(nullptr); }
};

TEST_F(TransformChain, InitGivesTheIdentityAndKeepsSpecialSlots) {
    Transform t{};
    // The slot, the flag and the scale get values that differ from the identity, so the test can
    // tell a field that is reset from one that is left alone.
    t.special[3] = 7.5;
    t.flags = XF_SPHERE;
    t.scaleX = 4;
    ASSERT_EQ(geo_initTransform(&t), 0);
    EXPECT_EQ(t.flags, XF_IDENTITY);
    EXPECT_EQ(t.m11, 1.0);
    EXPECT_EQ(t.m12, 0.0);
    EXPECT_EQ(t.scaleX, 1.0);
    EXPECT_EQ(t.next, nullptr);
    EXPECT_EQ(t.special[3], 7.5);
    EXPECT_EQ(geo_initTransform(nullptr), GEO_ERR_NULL);
}

// Each record scales, then applies its matrix and translation; the head acts first.
TEST_F(TransformChain, RecordsActHeadFirstWithScaleBeforeMatrix) {
    Transform parent = identity();
    parent.flags = XF_SCALE;
    parent.scaleX = 2;
    parent.scaleY = 3;
    parent.translateX = 100;
    Transform head = identity();
    geo_setPlacementMatrix(&head, 90, 0, 0, 0);
    head.translateX = 10;
    head.translateY = 20;
    head.next = &parent;

    double x = 1, y = 0;
    ASSERT_EQ(geo_mapThroughChain(&head, &x, &y, 0), 0);
    // head: (1, 0) -> (10, 21); parent: (20, 63) + (100, 0)
    EXPECT_NEAR(x, 120, kTol);
    EXPECT_NEAR(y, 63, kTol);

    // Without the matrix the head just adds its translation, (1, 0) -> (11, 20); the parent still
    // scales and shifts that to (122, 60).
    x = 1, y = 0;
    geo_mapThroughChain(&head, &x, &y, XFP_NO_MATRIX);
    EXPECT_NEAR(x, 2 * 11 + 100, kTol);
    EXPECT_NEAR(y, 3 * 20, kTol);

    // Without placement both translations drop out as well, and the parent's scale is all that
    // acts: (1, 1) -> (2, 3).
    x = 1, y = 1;
    geo_mapThroughChain(&head, &x, &y, XFP_NO_PLACEMENT);
    EXPECT_NEAR(x, 2, kTol);
    EXPECT_NEAR(y, 3, kTol);

    EXPECT_EQ(geo_mapThroughChain(&head, nullptr, &y, 0), GEO_ERR_NULL);
}

TEST_F(TransformChain, SpecialMappingsComeFromTheInstalledTableAfterTheScale) {
    Transform t = identity();
    t.flags = XF_SCALE | XF_SPHERE;
    t.scaleX = t.scaleY = 2;
    t.translateY = 5;
    double x = 1, y = 1;
    geo_mapThroughChain(&t, &x, &y, 0);  // nothing installed: no mapping
    EXPECT_NEAR(x, 2, kTol);
    EXPECT_NEAR(y, 7, kTol);

    // Starts from a copy of the current table so that the sphere slot is the one entry that
    // changes.
    CoreServices services = core_services();
    services.sphereMap = MapSpy::map;
    ASSERT_EQ(core_installServices(&services), 0);
    x = 1, y = 1;
    geo_mapThroughChain(&t, &x, &y, 0);
    EXPECT_EQ(MapSpy::calls, 1);
    // The spy sees 2, not 1, because the scale has already acted; its 1002 then goes through the
    // unit matrix, and translateY lifts y from 2 to 7.
    EXPECT_EQ(MapSpy::lastX, 2);
    EXPECT_NEAR(x, 1002, kTol);
    EXPECT_NEAR(y, 7, kTol);

    // Perspective goes before the corners, the corners before the sphere.
    t.flags = XF_PERSPECTIVE | XF_SPHERE;
    x = 1, y = 1;
    geo_mapThroughChain(&t, &x, &y, 0);
    EXPECT_EQ(MapSpy::calls, 1);  // the perspective slot is empty
    EXPECT_NEAR(x, 1, kTol);
}

// The placement matrix: a single mirror turns the slant round, two mirrors cancel.
TEST_F(TransformChain, PlacementMatrixSlantAndMirrors) {
    // With rotation 0 the matrix reduces to m12 = tn and m22 = 1. A slant of 45 gives tn = -1, and
    // a single mirror turns it to 1.
    struct Case {
        int mirrorX, mirrorY;
        double m12, m22;
    } cases[] = {{0, 0, -1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, -1, 1}};
    for (const Case& c : cases) {
        Transform t = identity();
        geo_setPlacementMatrix(&t, 0, 45, c.mirrorX, c.mirrorY);
        EXPECT_NEAR(t.m11, 1, kTol);
        EXPECT_NEAR(t.m12, c.m12, kTol) << c.mirrorX << c.mirrorY;
        EXPECT_NEAR(t.m21, 0, kTol);
        EXPECT_NEAR(t.m22, c.m22, kTol);
    }
}

TEST_F(TransformChain, CornerDistortionMapsTheBoxOntoItsCorners) {
    const double w = 40, h = 20;
    // Corners y first: top-left, top-right, bottom-right, bottom-left; corner 1 skewed.
    WorldPoint corners[4] = {{h, 0}, {h + 4, w + 10}, {-2, w}, {0, 0}};
    Transform t = identity();
    ASSERT_EQ(geo_computeCornerDistortion(&t, corners, w, h), 0);
    EXPECT_TRUE(t.flags & XF_CORNERS);
    EXPECT_EQ(t.special[6], h);
    EXPECT_EQ(t.special[7], w);
    // The four box corners must land on their targets, and the centre on the average of the four:
    // x = (50 + 40 + 0 + 0) / 4 = 22.5, y = (24 - 2 + 20 + 0) / 4 = 10.5.
    struct Case {
        double x, y, outX, outY;
    } cases[] = {{0, 0, 0, 0},
                 {w, 0, w, -2},
                 {w, h, w + 10, h + 4},
                 {0, h, 0, h},
                 {w / 2, h / 2, (w + 10 + w) / 4, (h + 4 - 2 + h) / 4}};
    for (const Case& c : cases) {
        double ox, oy;
        geo_mapCornerDistortion(c.x, c.y, &ox, &oy, &t);
        EXPECT_NEAR(ox, c.outX, kTol) << c.x << "," << c.y;
        EXPECT_NEAR(oy, c.outY, kTol) << c.x << "," << c.y;
    }
    // Clearing drops the flag bit; the coefficients stay in special but no longer act in a chain.
    geo_clearCornerDistortion(&t);
    EXPECT_FALSE(t.flags & XF_CORNERS);
}

}  // namespace
