/*
 * Tests how a point is mapped from an object's own coordinates to the document's, through
 * rotation, slant, mirroring, group scaling and corner distortion. geo_buildObjectTransform makes
 * an object's record the head of the document's transform chain and moves the former head into a
 * record the caller supplies; geo_transformPoint maps a point, and geo_setDocumentTransform puts
 * the former head back. In between, the caller's record is part of the chain, so it must stay
 * alive, and nested records come off in reverse order.
 */
#include "document/object_transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

constexpr double kTol = 1e-9;

// Compares exactly, because these records are meant to be copied or restored, not recomputed. The
// next pointers must be the same address.
void expectSame(const Transform& a, const Transform& b) {
    EXPECT_EQ(a.m11, b.m11);
    EXPECT_EQ(a.m12, b.m12);
    EXPECT_EQ(a.m21, b.m21);
    EXPECT_EQ(a.m22, b.m22);
    EXPECT_EQ(a.scaleX, b.scaleX);
    EXPECT_EQ(a.scaleY, b.scaleY);
    EXPECT_EQ(a.translateX, b.translateX);
    EXPECT_EQ(a.translateY, b.translateY);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.special[i], b.special[i]) << "slot " << i;
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.next, b.next);
}

class ObjectTransform : public ::testing::Test {
  protected:
    void SetUp() override {
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
    }

    std::unique_ptr<DocObject> object(int32_t kind) {
        auto obj = std::make_unique<DocObject>();
        obj_initRecord(obj.get(), kind, doc->viewFlags);
        obj->document = doc.get();
        return obj;
    }

    // Works on its own copies of x and y, which the call overwrites. WorldPoint stores y first,
    // hence the order in the result.
    WorldPoint map(const DocObject* obj, double x, double y, uint32_t flags = 0) {
        geo_transformPoint(doc.get(), obj, &x, &y, flags);
        return WorldPoint{y, x};
    }

    // The document's transform is exactly what it was.
    void expectTransform(const Transform& before) { expectSame(doc->currentTransform, before); }

    std::unique_ptr<Document> doc;
};

TEST_F(ObjectTransform, RotationAboutThePosition) {
    auto obj = object(OBJ_KIND_TEXT);
    obj->rotation = 90;
    obj->posX = 10;
    obj->posY = 20;
    // A quarter turn takes (1,0) to (0,1), and the position (10,20) makes that (10,21). In the
    // same way (0,1) becomes (-1,0) and lands on (9,20), so positive angles turn counterclockwise
    // with y pointing up.
    WorldPoint p = map(obj.get(), 1, 0);
    EXPECT_NEAR(p.x, 10, kTol);
    EXPECT_NEAR(p.y, 21, kTol);
    p = map(obj.get(), 0, 1);
    EXPECT_NEAR(p.x, 9, kTol);
    EXPECT_NEAR(p.y, 20, kTol);

    // Without the matrix only the position is added.
    p = map(obj.get(), 3, 4, XFP_NO_MATRIX);
    EXPECT_NEAR(p.x, 13, kTol);
    EXPECT_NEAR(p.y, 24, kTol);
}

TEST_F(ObjectTransform, SlantWithMirrors) {
    // The tangent of 45 degrees is 1, so the point one unit up is shifted one unit sideways, to
    // the left when nothing is mirrored. One mirror reverses the lean and two cancel out, while y
    // stays 1 in all four cases.
    struct Case {
        int16_t mirrorX, mirrorY;
        double x, y;
    } cases[] = {{0, 0, -1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, -1, 1}};
    auto obj = object(OBJ_KIND_TEXT);
    obj->slant = 45;
    obj->posX = 7;
    obj->posY = -3;
    for (const Case& c : cases) {
        obj->mirrorX = c.mirrorX;
        obj->mirrorY = c.mirrorY;
        WorldPoint p = map(obj.get(), 0, 1);
        EXPECT_NEAR(p.x - 7, c.x, kTol) << c.mirrorX << c.mirrorY;
        EXPECT_NEAR(p.y + 3, c.y, kTol) << c.mirrorX << c.mirrorY;
    }
}

TEST_F(ObjectTransform, MappingWithoutTheChainFlagLeavesTheDocumentAsItWas) {
    auto obj = object(OBJ_KIND_SYMBOL);
    obj->rotation = 30;
    obj->posX = 5;
    // An odd value in one special slot shows whether the whole record is put back, not just its
    // flags and matrix.
    doc->currentTransform.special[2] = 1.25;
    Transform before = doc->currentTransform;
    map(obj.get(), 1, 2);
    expectTransform(before);

    // Also inside a group whose record heads the chain.
    auto group = object(OBJ_KIND_GROUP);
    group->width = group->kindData.group.groupWidth = 10;
    group->height = group->kindData.group.groupHeight = 10;
    group->rawBounds = Box{10, 0, 0, 10};
    Transform saved{};
    geo_initTransform(&saved);
    uint32_t prevFlags = 0;
    geo_buildObjectTransform(doc.get(), group.get(), &saved, &prevFlags);
    Transform inGroup = doc->currentTransform;
    map(obj.get(), 1, 2);
    expectTransform(inGroup);

    geo_setDocumentTransform(doc.get(), &saved, prevFlags);
    expectTransform(before);

    // A plain object without placement keeps its points under XFP_NO_PLACEMENT.
    auto text = object(OBJ_KIND_TEXT);
    text->posX = 50;
    text->rotation = 45;
    WorldPoint p = map(text.get(), 3, 4, XFP_NO_PLACEMENT);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
}

// The group's record stands behind the member's in the chain and scales what the member's record
// has placed.
TEST_F(ObjectTransform, GroupScalesItsMembers) {
    auto group = object(OBJ_KIND_GROUP);
    group->kindData.group.groupWidth = 20;
    group->kindData.group.groupHeight = 10;
    group->width = 40;  // twice as wide as when it was formed
    group->height = 10;
    group->rawBounds = Box{10, 0, 0, 40};
    auto member = object(OBJ_KIND_SYMBOL);
    member->flags |= OBJ_F_GROUP_MEMBER;

    Transform before = doc->currentTransform;
    Transform saved{};
    geo_initTransform(&saved);
    uint32_t prevFlags = 0;
    // The former head moves into saved and its flags into prevFlags. The scale is 40 / 20 = 2
    // across and 10 / 10 = 1 up, which is why the uneven flag is expected too.
    ASSERT_EQ(geo_buildObjectTransform(doc.get(), group.get(), &saved, &prevFlags), 0);
    EXPECT_EQ(prevFlags, XF_IDENTITY);
    EXPECT_EQ(doc->currentTransform.flags, XF_SCALE | XF_UNEVEN_SCALE);
    EXPECT_EQ(doc->currentTransform.next, &saved);
    expectSame(saved, before);

    // The call puts the member's record in front of the group's for this one mapping: (1,1) stays
    // where it is within the group and is then doubled in x to (2,1).
    WorldPoint p = map(member.get(), 1, 1);
    EXPECT_NEAR(p.x, 2, kTol);
    EXPECT_NEAR(p.y, 1, kTol);

    // The width factor stretches the group's x scale as well.
    geo_setDocumentTransform(doc.get(), &saved, prevFlags);
    expectTransform(before);
    group->width = 20;
    group->widthFactor = 1.5;
    geo_buildObjectTransform(doc.get(), group.get(), &saved, &prevFlags);
    EXPECT_NEAR(doc->currentTransform.scaleX, 1.5, kTol);
    EXPECT_NEAR(doc->currentTransform.scaleY, 1.0, kTol);
    geo_setDocumentTransform(doc.get(), &saved, prevFlags);
}

// Mirroring a holder turns its content over inside its own box.
TEST_F(ObjectTransform, MirroredHoldersStayInTheirBox) {
    // The point (1,1) in a box of 10 by 5 is turned over to 10 - 1 = 9 across or 5 - 1 = 4 up,
    // then moved by (100,50). Mirroring about the position instead would give -1 and leave the
    // box.
    struct Case {
        int32_t kind;
        int16_t mirrorX, mirrorY;
        uint32_t flags;
        double x, y;
    } cases[] = {
        {OBJ_KIND_GROUP, 1, 0, XF_SCALE, 100 + 9, 50 + 1},
        {OBJ_KIND_GROUP, 0, 1, XF_SCALE, 100 + 1, 50 + 4},
        {OBJ_KIND_PLACED_DOC, 1, 1, XF_SCALE | XF_PLACED_DOC, 100 + 9, 50 + 4},
    };
    for (const Case& c : cases) {
        auto holder = object(c.kind);
        holder->posX = 100;
        holder->posY = 50;
        holder->width = 10;
        holder->height = 5;
        if (c.kind == OBJ_KIND_GROUP) {
            holder->kindData.group.groupWidth = 10;
            holder->kindData.group.groupHeight = 5;
        } else {
            holder->kindData.placed.placedWidth = 10;
            holder->kindData.placed.placedHeight = 5;
        }
        holder->rawBounds = Box{55, 100, 50, 110};
        holder->mirrorX = c.mirrorX;
        holder->mirrorY = c.mirrorY;
        Transform saved{};
        geo_initTransform(&saved);
        uint32_t prevFlags = 0;
        geo_buildObjectTransform(doc.get(), holder.get(), &saved, &prevFlags);
        EXPECT_EQ(doc->currentTransform.flags, c.flags);
        double x = 1, y = 1;
        geo_transformPoint(doc.get(), holder.get(), &x, &y, XFP_CHAIN_AS_IS);
        EXPECT_NEAR(x, c.x, kTol) << "kind " << c.kind << " " << c.mirrorX << c.mirrorY;
        EXPECT_NEAR(y, c.y, kTol) << "kind " << c.kind << " " << c.mirrorX << c.mirrorY;
        geo_setDocumentTransform(doc.get(), &saved, prevFlags);
    }
}

TEST_F(ObjectTransform, FourCornerDistortion) {
    const double w = 30, h = 12;
    auto obj = object(OBJ_KIND_POINTDATA);
    obj->posX = 5;
    obj->posY = 6;
    obj->rawBounds = Box{h, 0, 0, w};
    obj->distortionOn = 1;
    // Corners y first: top-left, top-right, bottom-right, bottom-left: the box's own.
    WorldPoint own[4] = {{h, 0}, {h, w}, {0, w}, {0, 0}};
    std::memcpy(obj->cornerOffsets, own, sizeof(own));

    struct Pt {
        double x, y;
    } pts[] = {{0, 0}, {w, h}, {w, 0}, {0, h}, {7.5, 3.25}};
    auto mapped = [&](Pt pt) {
        Transform saved{};
        geo_initTransform(&saved);
        // The corners have to be in the caller's record before the build, which takes over its
        // special part. Afterwards the distortion is cleared first and the old transform restored
        // last, so each point starts from the same chain.
        geo_setupCornerDistortion(obj.get(), &saved);
        uint32_t prevFlags = 0;
        geo_buildObjectTransform(doc.get(), obj.get(), &saved, &prevFlags);
        EXPECT_TRUE(doc->currentTransform.flags & XF_CORNERS);
        double x = pt.x, y = pt.y;
        geo_transformPoint(doc.get(), obj.get(), &x, &y, XFP_CHAIN_AS_IS);
        geo_clearCornerDistortion(&saved);
        geo_setDocumentTransform(doc.get(), &saved, prevFlags);
        return Pt{x - obj->posX, y - obj->posY};
    };
    for (Pt pt : pts) {
        Pt m = mapped(pt);
        EXPECT_NEAR(m.x, pt.x, kTol);
        EXPECT_NEAR(m.y, pt.y, kTol);
    }

    obj->cornerOffsets[1].x += 10;  // top-right corner right by 10
    // The corner moves from (30,12) to (40,12) while the opposite one stays at (0,0), so this is a
    // distortion and not a shift.
    Pt m = mapped(Pt{w, h});
    EXPECT_NEAR(m.x, w + 10, kTol);
    EXPECT_NEAR(m.y, h, kTol);
    m = mapped(Pt{0, 0});
    EXPECT_NEAR(m.x, 0, kTol);
    EXPECT_NEAR(m.y, 0, kTol);
    EXPECT_EQ(doc->currentTransform.flags, XF_IDENTITY);
}

TEST_F(ObjectTransform, SpecialPartTakenOverFromTheCallersRecord) {
    auto obj = object(OBJ_KIND_TEXT);
    Transform saved{};
    geo_initTransform(&saved);
    // Slot i holds i + 1, so slot 5 is expected to carry 6, and the 0 found in slot 6 shows that
    // its 7 was not taken over.
    for (int i = 0; i < 10; ++i)
        saved.special[i] = i + 1;
    saved.flags = XF_PERSPECTIVE | XF_SPHERE;  // perspective wins, slots 0-5 only
    uint32_t prevFlags = 0;
    geo_buildObjectTransform(doc.get(), obj.get(), &saved, &prevFlags);
    EXPECT_EQ(doc->currentTransform.flags, XF_PERSPECTIVE);
    EXPECT_EQ(doc->currentTransform.special[5], 6);
    EXPECT_EQ(doc->currentTransform.special[6], 0);

    // A record built while a sphere heads the chain knows it lies inside one.
    doc->currentTransform.flags |= XF_SPHERE;
    Transform inner{};
    geo_initTransform(&inner);
    // With no flags of its own the inner record asks for no special part, so the only flag left is
    // the one that says it lies inside a sphere.
    inner.flags = 0;
    uint32_t innerPrev = 0;
    geo_buildObjectTransform(doc.get(), obj.get(), &inner, &innerPrev);
    EXPECT_EQ(doc->currentTransform.flags, XF_IN_SPHERE);
    EXPECT_EQ(innerPrev, XF_PERSPECTIVE | XF_SPHERE);
    EXPECT_EQ(doc->currentTransform.next, &inner);
    EXPECT_EQ(inner.next, &saved);

    // The sphere bit was set by hand on the outer record; it is masked out so that the record gets
    // back the flags its build gave it.
    geo_setDocumentTransform(doc.get(), &inner, innerPrev & ~XF_SPHERE);
    geo_setDocumentTransform(doc.get(), &saved, prevFlags);
    EXPECT_EQ(doc->currentTransform.flags, XF_IDENTITY);
    EXPECT_EQ(doc->currentTransform.next, nullptr);

    EXPECT_EQ(geo_buildObjectTransform(nullptr, obj.get(), &saved, &prevFlags), -1);
    double x = 0, y = 0;
    EXPECT_EQ(geo_transformPoint(doc.get(), obj.get(), nullptr, &y, 0), -1);
    EXPECT_EQ(geo_transformPoint(nullptr, obj.get(), &x, &y, 0), -1);
}

}  // namespace
