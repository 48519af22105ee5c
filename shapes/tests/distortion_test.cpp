#include "shapes/distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "document/document.h"
#include "document/object_transform.h"
#include "program_services.h"

namespace {

constexpr double kTol = 1e-9;

class Distortion : public ::testing::Test {
  protected:
    kaltest::ProgramServices services;
    void SetUp() override {
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        obj = std::make_unique<DocObject>();
        obj_initRecord(obj.get(), OBJ_KIND_POINTDATA, doc->viewFlags);
        obj->document = doc.get();
    }
    std::unique_ptr<Document> doc;
    std::unique_ptr<DocObject> obj;
};

// Angles 0.3 and 0.2 rad on a 40 x 20 box; the point (30, 15) worked out by hand:
// T1 = sin(0.3 + pi/2) = 0.955336489, T2 = sin 0.2 = 0.198669331, T3 = -0.295520207,
// T4 = 0.980066578; dx 10, dy 5; z = T3 dy - T1 T2 dx = -3.375561643,
// w = T3 T2 dx + T1 dy = 4.189574429; x' = 20 + 100 T4 dx / (100 + z), y' = 10 + 100 w / (100 + z).
TEST_F(Distortion, PerspectiveMapsByTheFormula) {
    obj->rawBounds = Box{20, 0, 0, 40};
    obj->perspA = 0.3;
    obj->perspB = 0.2;
    Transform t{};
    geo_initTransform(&t);
    persp_beginTransform(obj.get(), 0, &t);
    EXPECT_EQ(t.flags, XF_IDENTITY | XF_PERSPECTIVE);
    EXPECT_NEAR(t.special[0], 0.955336489, 1e-9);
    EXPECT_NEAR(t.special[1], 0.198669331, 1e-9);
    EXPECT_NEAR(t.special[2], -0.295520207, 1e-9);
    EXPECT_NEAR(t.special[3], 0.980066578, 1e-9);
    EXPECT_EQ(t.special[4], 20);
    EXPECT_EQ(t.special[5], 10);

    double x, y;
    persp_mapPoint(30, 15, &x, &y, &t);
    EXPECT_NEAR(x, 30.143050708, 1e-8);
    EXPECT_NEAR(y, 14.335936643, 1e-8);
    persp_mapPoint(20, 10, &x, &y, &t);  // the centre stays
    EXPECT_NEAR(x, 20, kTol);
    EXPECT_NEAR(y, 10, kTol);

    persp_endTransform(&t);
    EXPECT_EQ(t.flags, XF_IDENTITY);
}

TEST_F(Distortion, PerspectiveCentreForGroupsAndWithPosition) {
    obj->rawBounds = Box{20, 0, 0, 40};
    obj->posX = 100;
    obj->posY = 200;
    obj->perspB = 0.2;
    Transform t{};
    persp_beginTransform(obj.get(), 1, &t);
    EXPECT_EQ(t.special[4], 120);
    EXPECT_EQ(t.special[5], 210);

    obj->kind = OBJ_KIND_GROUP;
    obj->widthFactor = 2;
    persp_beginTransform(obj.get(), 0, &t);
    EXPECT_EQ(t.special[4], 10);
    EXPECT_EQ(t.special[5], 10);
    EXPECT_NEAR(t.special[1], std::sin(0.2) / 2, kTol);

    // Level angles leave every point in place, within the rounding of pi/2.
    obj->kind = OBJ_KIND_POINTDATA;
    obj->perspB = 0;
    persp_beginTransform(obj.get(), 0, &t);
    for (double px : {-50.0, 0.0, 13.5, 80.0}) {
        double x, y;
        persp_mapPoint(px, px / 3, &x, &y, &t);
        EXPECT_NEAR(x, px, 1e-9);
        EXPECT_NEAR(y, px / 3, 1e-9);
    }
}

// Used areas 80 % and 60 %, sphere 100 x 50 on a 200 x 40 box; the point (50, 10) worked out by
// hand: phi x = 0.8 pi / 200 * 50 - 0.4 pi = -0.2 pi, phi y = 0.6 pi / 40 * 10 - 0.3 pi = -0.15 pi;
// x' = 50 + cos(0.15 pi) sin(-0.2 pi) 50 = 23.813975269, y' = 25 + sin(-0.15 pi) 25 = 13.650237506.
TEST_F(Distortion, SphereMapsByTheFormula) {
    obj->rawBounds = Box{40, 0, 0, 200};
    obj->sphere = OBJ_SPHERE_ON | (60 << 8) | 80;
    obj->sphereWidth = 100;
    obj->sphereHeight = 50;
    Transform t{};
    geo_initTransform(&t);
    sphere_beginTransform(obj.get(), &t);
    EXPECT_EQ(t.flags, XF_IDENTITY | XF_SPHERE);
    EXPECT_EQ(t.special[0], 50);
    EXPECT_EQ(t.special[1], 25);

    double x, y;
    sphere_mapPoint(50, 10, &x, &y, &t);
    EXPECT_NEAR(x, 23.813975269, 1e-8);
    EXPECT_NEAR(y, 13.650237506, 1e-8);
    sphere_mapPoint(100, 20, &x, &y, &t);  // the box's centre goes to the sphere's centre
    EXPECT_NEAR(x, 50, kTol);
    EXPECT_NEAR(y, 25, kTol);

    // 95 % spans the box's x range over +-85.5 degrees of longitude.
    obj->sphere = OBJ_SPHERE_ON | (60 << 8) | 95;
    sphere_beginTransform(obj.get(), &t);
    EXPECT_NEAR(t.special[4] * 57.2957795131, -85.5, 1e-6);
    EXPECT_NEAR((t.special[2] * 200 + t.special[4]) * 57.2957795131, 85.5, 1e-6);

    sphere_endTransform(&t);
    EXPECT_EQ(t.flags, XF_IDENTITY);
}

// The chain calls the installed mappings after the record's scale and before its placement, and
// the document is back to the identity afterwards.
TEST_F(Distortion, ChainRunsTheMappingsOfTheShapes) {
    struct Case {
        bool perspective;
        int32_t kind;
    } cases[] = {{true, OBJ_KIND_POINTDATA},
                 {false, OBJ_KIND_POINTDATA},
                 {true, OBJ_KIND_GROUP},
                 {false, OBJ_KIND_GROUP}};
    for (const Case& c : cases) {
        obj_initRecord(obj.get(), c.kind, doc->viewFlags);
        obj->posX = 100;
        obj->posY = 50;
        obj->rotation = 90;
        obj->rawBounds = Box{20, 0, 0, 40};
        obj->perspA = 0.3;
        obj->perspB = 0.2;
        obj->sphere = OBJ_SPHERE_ON | (60 << 8) | 80;
        obj->sphereWidth = 30;
        obj->sphereHeight = 20;
        double scale = 1;
        if (c.kind == OBJ_KIND_GROUP) {
            obj->width = 80;  // stretched to twice the width it was formed with
            obj->height = 20;
            obj->kindData.group.groupWidth = 40;
            obj->kindData.group.groupHeight = 20;
            scale = 2;
        }

        Transform saved{};
        geo_initTransform(&saved);
        if (c.perspective)
            persp_beginTransform(obj.get(), 0, &saved);
        else
            sphere_beginTransform(obj.get(), &saved);
        Transform special = saved;
        uint32_t prevFlags = 0;
        geo_buildObjectTransform(doc.get(), obj.get(), &saved, &prevFlags);

        double x = 3, y = 4;
        geo_transformPoint(doc.get(), obj.get(), &x, &y, XFP_CHAIN_AS_IS);
        double mx, my;
        if (c.perspective)
            persp_mapPoint(3 * scale, 4, &mx, &my, &special);
        else
            sphere_mapPoint(3 * scale, 4, &mx, &my, &special);
        // Turned by 90 degrees about the position.
        EXPECT_NEAR(x, 100 - my, kTol) << c.perspective << " kind " << c.kind;
        EXPECT_NEAR(y, 50 + mx, kTol) << c.perspective << " kind " << c.kind;

        persp_endTransform(&saved);
        sphere_endTransform(&saved);
        geo_setDocumentTransform(doc.get(), &saved, prevFlags);
        EXPECT_EQ(doc->currentTransform.flags, XF_IDENTITY);
        EXPECT_EQ(doc->currentTransform.next, nullptr);
    }
}

}  // namespace
