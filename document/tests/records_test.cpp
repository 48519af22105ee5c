/*
 * Pins the values that document and object records have right after initialisation. Several tests
 * first fill a record with leftovers, then initialise it and check both the starting values and
 * that the leftovers are gone. Values are tested through the coordinate functions where their
 * effect matters more than the number, otherwise against a table. The view flags of a document
 * feed into the restrictions of its objects, and the tests follow that link too.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "core/transform.h"
#include "document/doc_object.h"
#include "document/doc_view.h"
#include "document/document.h"

namespace {

// A starting value of a record, where the value itself is what the system defines.
struct StartValue {
    // Named in the failure message, as one loop checks all the rows. Flags and integers are
    // converted to double so that one table can hold them all; 32-bit values survive this exactly.
    const char* name;
    double value;
    double want;
};

void expectValues(std::initializer_list<StartValue> values) {
    for (const StartValue& v : values)
        EXPECT_EQ(v.value, v.want) << v.name;
}

TEST(DocumentRecord, NewDocumentShowsWorldMillimetresAsTheyAre) {
    auto doc = std::make_unique<Document>();
    // Leftovers that initialising has to clear, checked at the end of the test.
    doc->objectCount = 5;
    doc->infoTexts[3] = "left over";
    ASSERT_EQ(doc_initRecord(doc.get(), DOC_F_NEW), 0);

    // One pixel per millimetre from the origin, y up: the window only has to be placed.
    doc->viewRect = Rect16{0, 0, 200, 300};
    // World points are given as y, x. The window is 200 high, so y 20 lands on 200 - 20 = 180,
    // counted from the top, and x 10 stays 10.
    Point16 p = coord_worldToWindow(doc.get(), WorldPoint{20.0, 10.0});
    EXPECT_EQ(p.h, 10);
    EXPECT_EQ(p.v, 180);
    // The current transform leaves every point where it is.
    double x = 12.5, y = -3.25;
    // Both coordinates are changed in place, so unequal values, one of them negative, show a swap
    // or a lost sign.
    ASSERT_EQ(geo_mapThroughChain(&doc->currentTransform, &x, &y, 0), 0);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, -3.25);
    // Snapping goes to the 10 mm grid from the origin.
    double snapped = 14.0;
    // 14 is off the grid, so the result 10 depends on both the step and the origin being set.
    coord_snapToGrid(&snapped, doc->snapStepX, doc->gridOriginX);
    EXPECT_EQ(snapped, 10.0);
    // Nothing of what the record held before survives.
    EXPECT_EQ(doc->objectCount, 0);
    EXPECT_TRUE(doc->infoTexts[3].empty());
    EXPECT_EQ(doc->firstObject, nullptr);
    EXPECT_EQ(doc->drawSlots.lineTo, nullptr);
    // A null record is reported by -1 and not written to.
    EXPECT_EQ(doc_initRecord(nullptr, 0), -1);
}

// VIEW_F_SCREEN among the starting view flags matters beyond the view itself: without it
// obj_kindRestrictions adds OBJ_NO_CACHE for each known kind.
TEST(DocumentRecord, StartingValuesOfTheViewAndTools) {
    auto doc = std::make_unique<Document>();
    ASSERT_EQ(doc_initRecord(doc.get(), DOC_F_NEW), 0);
    expectValues({
        {"mode", double(doc->mode), double(DOC_MODE_EDIT)},
        {"flags", double(doc->flags), double(DOC_F_NEW)},
        {"viewFlags", double(doc->viewFlags),
         double(VIEW_F_RULERS | VIEW_F_TOOLBAR | VIEW_F_STATUS | VIEW_F_MARGINS |
                VIEW_F_EXTRA_CONTOURS | VIEW_F_SMOOTH_CURVES | VIEW_F_SCREEN)},
        {"pageWidth", doc->pageWidth, -1.0},
        {"pageHeight", doc->pageHeight, -1.0},
        {"gridStepX", doc->gridStepX, 10.0},
        {"gridStepY", doc->gridStepY, 10.0},
        {"snapStepY", doc->snapStepY, 10.0},
        {"angleSnap", doc->angleSnap, 15.0},
        {"slantSnap", doc->slantSnap, 5.0},
        {"zoom", doc->zoom, 1.0},
        {"viewHistoryTop", double(doc->viewHistoryTop), -1.0},
        {"pixelsPerMmY", doc->pixelsPerMmY, 1.0},
        {"refCount", double(doc->refCount), 1.0},
        {"screenCacheMode", double(doc->screenCacheMode), 1.0},
        {"repaintAll", double(doc->repaintAll), 1.0},
        {"tool", double(doc->tool), 1.0},
        {"toolCount", double(doc->toolCount), 13.0},
        {"textDefaults.widthFactor", doc->textDefaults.widthFactor, 1.0},
        {"textDefaults.computedValue", double(doc->textDefaults.computedValue), 1.0},
    });
}

TEST(DocumentRecord, ObjectsOfAPlacedDocumentAreNeverCached) {
    // A placed document does not draw through the screen cache, so none of its objects may.
    struct Case {
        // The mode goes to doc_initRecord and has to come back unchanged in the document's flags.
        // The second case shows that being hidden does not prevent caching; DOC_F_PLACED does.
        uint32_t mode;
        bool cacheable;
    } cases[] = {
        {DOC_F_NEW, true},
        {DOC_F_OPENED | DOC_F_HIDDEN, true},
        {DOC_F_OPENED | DOC_F_HIDDEN | DOC_F_PLACED, false},
    };
    auto doc = std::make_unique<Document>();
    auto obj = std::make_unique<DocObject>();
    for (const Case& c : cases) {
        // One document record serves all the cases, so each call also has to drop the flags of the
        // case before.
        ASSERT_EQ(doc_initRecord(doc.get(), c.mode), 0);
        EXPECT_EQ(doc->flags, c.mode);
        // The object is told nothing of its document but the view flags, so the placed mode can
        // reach it only through them. A text object is used because its kind brings no
        // restrictions of its own.
        ASSERT_EQ(obj_initRecord(obj.get(), OBJ_KIND_TEXT, doc->viewFlags), 0);
        EXPECT_EQ((obj->restrictions & OBJ_NO_CACHE) == 0, c.cacheable) << "mode " << c.mode;
    }
}

TEST(ObjectRecord, KindsStartWithTheirRestrictionsAndDisplayFlags) {
    struct Case {
        int32_t kind;
        uint32_t restrictions;
        uint32_t displayFlags;
    } cases[] = {
        {OBJ_KIND_FRAME, OBJ_NO_CONTOUR | OBJ_NO_FREE_RESIZE, 0},
        {OBJ_KIND_TEXT, 0, 0},
        {OBJ_KIND_SYMBOL, 0, 0},
        {OBJ_KIND_POINTDATA, 0, 0},
        {OBJ_KIND_BITMAP, 0xDDFF, OBJ_D_ALWAYS_CACHE},
        {OBJ_KIND_PLACED_DOC, 0x1C1A, 0},
        {OBJ_KIND_GROUP,
         OBJ_NO_COLOUR | OBJ_NO_SHAPE_FIT | OBJ_NO_CONTOUR | OBJ_NO_SHADOW | OBJ_NO_OVERLAP |
             OBJ_NO_SLICE,
         0},
        {OBJ_KIND_PLUGIN, 0x5DFF, OBJ_D_ALWAYS_CACHE},
    };
    auto obj = std::make_unique<DocObject>();
    for (const Case& c : cases) {
        // Set before each call to prove that initialising clears the flags, whatever the kind.
        obj->flags = 0xFFFF;
        ASSERT_EQ(obj_initRecord(obj.get(), c.kind, VIEW_F_SCREEN), 0);
        EXPECT_EQ(obj->kind, c.kind);
        EXPECT_EQ(obj->restrictions, c.restrictions) << "kind " << c.kind;
        EXPECT_EQ(obj->displayFlags, c.displayFlags) << "kind " << c.kind;
        EXPECT_EQ(obj->flags, 0u);
        // Without screen drawing through the cache no object may be cached.
        EXPECT_EQ(obj_kindRestrictions(c.kind, 0x0CF), c.restrictions | OBJ_NO_CACHE);
    }
    // Kinds outside the table get 0, for both negative and too large numbers. Even OBJ_NO_CACHE is
    // left out for them, although view flags of 0 would add it for a known kind.
    EXPECT_EQ(obj_kindRestrictions(8, 0), 0u);
    EXPECT_EQ(obj_kindRestrictions(-1, VIEW_F_SCREEN), 0u);
    EXPECT_EQ(obj_kindDisplayFlags(99), 0u);
    EXPECT_EQ(obj_initRecord(nullptr, OBJ_KIND_TEXT, 0), -1);
}

TEST(ObjectRecord, NewObjectValuesAndNothingOfThePreviousKind) {
    auto obj = std::make_unique<DocObject>();
    // The first of three kinds put into the same record in turn, so each later call starts from a
    // used one.
    obj_initRecord(obj.get(), OBJ_KIND_FRAME, VIEW_F_SCREEN);
    expectValues({
        {"widthFactor", obj->widthFactor, 1.0},
        {"keepOriginal", double(obj->keepOriginal), 1.0},
        {"needsRebuild", double(obj->needsRebuild), 1.0},
        {"cutCorners", double(obj->cutCorners), 1.0},
        {"cornerAngle", double(obj->cornerAngle), 30.0},
        {"extraContours", double(obj->extraContours), 0.0},
        {"frame.frameStyle", double(obj->kindData.frame.frameStyle), 1.0},
    });
    EXPECT_EQ(obj->tempFile[0], '\0');

    obj_initRecord(obj.get(), OBJ_KIND_BITMAP, VIEW_F_SCREEN);
    // The cleared record would give 0 here, so -1 has to be set after the clearing.
    for (int32_t p : obj->kindData.bitmap.imageParams)
        EXPECT_EQ(p, -1);

    // The record is cleared first: nothing of a previous kind survives.
    obj->kindData.group.memberCount = 3;
    // Set together with the member count while the record is still a bitmap. Turning it into a
    // group has to reset both, or the group would claim three members with no list behind them.
    obj->sphere = OBJ_SPHERE_ON | 80;
    obj_initRecord(obj.get(), OBJ_KIND_GROUP, VIEW_F_SCREEN);
    EXPECT_EQ(obj->kindData.group.memberCount, 0);
    EXPECT_EQ(obj->kindData.group.firstMember, nullptr);
    EXPECT_EQ(obj->sphere, 0);
}

}  // namespace
