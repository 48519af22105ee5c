#include <gtest/gtest.h>

#include <memory>

#include "document/doc_object.h"
#include "document/document.h"

namespace {

TEST(DocumentRecord, NewDocumentCarriesTheInitialValues) {
    auto doc = std::make_unique<Document>();
    doc->objectCount = 5;
    doc->infoTexts[3] = "left over";
    ASSERT_EQ(doc_initRecord(doc.get(), DOC_F_NEW), 0);

    EXPECT_EQ(doc->mode, DOC_MODE_EDIT);
    EXPECT_EQ(doc->flags, DOC_F_NEW);
    EXPECT_EQ(doc->viewFlags, VIEW_F_RULERS | VIEW_F_TOOLBAR | VIEW_F_STATUS | VIEW_F_MARGINS |
                                  VIEW_F_EXTRA_CONTOURS | VIEW_F_SMOOTH_CURVES | VIEW_F_SCREEN);
    EXPECT_EQ(doc->viewFlags, 0x1CFu);
    EXPECT_EQ(doc->pageWidth, -1.0);
    EXPECT_EQ(doc->pageHeight, -1.0);
    EXPECT_EQ(doc->gridStepX, 10.0);
    EXPECT_EQ(doc->gridStepY, 10.0);
    EXPECT_EQ(doc->snapStepX, 10.0);
    EXPECT_EQ(doc->snapStepY, 10.0);
    EXPECT_EQ(doc->gridOriginX, 0.0);
    EXPECT_EQ(doc->angleSnap, 15.0);
    EXPECT_EQ(doc->slantSnap, 5.0);
    EXPECT_EQ(doc->zoom, 1.0);
    EXPECT_EQ(doc->viewHistoryTop, -1);
    EXPECT_EQ(doc->zoomHistory[4], 0.0);
    EXPECT_EQ(doc->pixelsPerMmX, 1.0);
    EXPECT_EQ(doc->pixelsPerMmY, 1.0);
    EXPECT_EQ(doc->refCount, 1);
    EXPECT_EQ(doc->screenCacheMode, 1);
    EXPECT_EQ(doc->repaintAll, 1);
    EXPECT_EQ(doc->tool, 1);
    EXPECT_EQ(doc->toolCount, 13);
    EXPECT_EQ(doc->hitHandle, 0);
    EXPECT_EQ(doc->textDefaults.widthFactor, 1.0);
    EXPECT_EQ(doc->textDefaults.computedValue, 1);
    EXPECT_EQ(doc->textDefaults.height, 0.0);
    EXPECT_EQ(doc->currentTransform.flags, XF_IDENTITY);
    EXPECT_EQ(doc->currentTransform.m11, 1.0);
    EXPECT_EQ(doc->currentTransform.next, nullptr);
    // What is not set starts cleared.
    EXPECT_EQ(doc->objectCount, 0);
    EXPECT_TRUE(doc->infoTexts[3].empty());
    EXPECT_EQ(doc->firstObject, nullptr);
    EXPECT_EQ(doc->drawSlots.lineTo, nullptr);

    // Placed documents leave out screen drawing through the cache.
    doc_initRecord(doc.get(), DOC_F_OPENED | DOC_F_HIDDEN | DOC_F_PLACED);
    EXPECT_EQ(doc->viewFlags, 0x0CFu);
    EXPECT_EQ(doc->flags, DOC_F_OPENED | DOC_F_HIDDEN | DOC_F_PLACED);
    doc_initRecord(doc.get(), DOC_F_OPENED | DOC_F_HIDDEN);
    EXPECT_EQ(doc->viewFlags, 0x1CFu);

    EXPECT_EQ(doc_initRecord(nullptr, 0), -1);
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
        obj->flags = 0xFFFF;
        ASSERT_EQ(obj_initRecord(obj.get(), c.kind, VIEW_F_SCREEN), 0);
        EXPECT_EQ(obj->kind, c.kind);
        EXPECT_EQ(obj->restrictions, c.restrictions) << "kind " << c.kind;
        EXPECT_EQ(obj->displayFlags, c.displayFlags) << "kind " << c.kind;
        EXPECT_EQ(obj->flags, 0u);
        // Without screen drawing through the cache no object may be cached.
        EXPECT_EQ(obj_kindRestrictions(c.kind, 0x0CF), c.restrictions | OBJ_NO_CACHE);
    }
    EXPECT_EQ(obj_kindRestrictions(8, 0), 0u);
    EXPECT_EQ(obj_kindRestrictions(-1, VIEW_F_SCREEN), 0u);
    EXPECT_EQ(obj_kindDisplayFlags(99), 0u);
    EXPECT_EQ(obj_initRecord(nullptr, OBJ_KIND_TEXT, 0), -1);
}

TEST(ObjectRecord, NewObjectValues) {
    auto obj = std::make_unique<DocObject>();
    obj_initRecord(obj.get(), OBJ_KIND_FRAME, VIEW_F_SCREEN);
    EXPECT_EQ(obj->widthFactor, 1.0);
    EXPECT_EQ(obj->keepOriginal, 1);
    EXPECT_EQ(obj->needsRebuild, 1);
    EXPECT_EQ(obj->cutCorners, 1);
    EXPECT_EQ(obj->cornerAngle, 30);
    EXPECT_EQ(obj->extraContours, 0);
    EXPECT_EQ(obj->kindData.frame.frameStyle, 1);
    EXPECT_EQ(obj->tempFile[0], '\0');

    obj_initRecord(obj.get(), OBJ_KIND_BITMAP, VIEW_F_SCREEN);
    for (int32_t p : obj->kindData.bitmap.imageParams)
        EXPECT_EQ(p, -1);

    // The record is cleared first: nothing of a previous kind survives.
    obj->kindData.group.memberCount = 3;
    obj->sphere = OBJ_SPHERE_ON | 80;
    obj_initRecord(obj.get(), OBJ_KIND_GROUP, VIEW_F_SCREEN);
    EXPECT_EQ(obj->kindData.group.memberCount, 0);
    EXPECT_EQ(obj->kindData.group.firstMember, nullptr);
    EXPECT_EQ(obj->sphere, 0);
}

}  // namespace
