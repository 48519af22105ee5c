// The offset contours of an object as the program computes them: drawn through the outline pass
// with the program's services.
#include <gtest/gtest.h>

#include "core/path.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/objects.h"
#include "loop_file_support.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "shapes/offset.h"

namespace {

using namespace kaltest;

TEST(OffsetOutline, DrawingAnObjectWithADistanceWritesItsContours) {
    ScratchTemp scratch;
    ProgramServices services;
    ASSERT_EQ(contour_initModule(), 0);
    ASSERT_EQ(path_initModule(), 0);
    obj_resetModule();
    contour_resetOffsetModule();
    Document doc{};
    doc_initRecord(&doc, DOC_F_NEW);
    doc.viewFlags = (doc.viewFlags | VIEW_F_EXTRA_CONTOURS) & ~VIEW_F_SMOOTH_CURVES;
    doc.drawSlots.moveTo = [](Document*, const ContourPoint*) {};
    doc.drawSlots.lineTo = [](Document*, const ContourPoint*) {};

    // A clockwise square of 10 mm; 2 mm to the left of its travel lies outside.
    ASSERT_EQ(contour_newObject(&doc), 1);
    DocObject* obj = doc.selection;
    Path* path = path_create(1);
    Contour* loop = contour_create(8);
    for (const RawPoint& p : loopPoints({{0, 0}, {0, 10}, {10, 10}, {10, 0}})) {
        ContourPoint c{p.code, p.x, p.y};
        contour_addPoint(loop, &c);
    }
    path_addLoop(path, loop);
    ASSERT_EQ(contour_loadObjectExtent(&doc, obj, path, 0, nullptr), 0);
    obj->extraContours = 1;
    obj->contourDistances[0] = 2;
    obj->needsRebuild = 1;

    contour_drawObject(&doc, obj);
    ASSERT_NE(obj->tempFile[0], '\0');
    std::vector<Ring> loops = splitLoops(readLoopFile(obj->tempFile));
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_NEAR(signedArea(loops[0]), -196, 1e-9);
    EXPECT_EQ(obj->needsRebuild, 0);

    // Drawn again, the file is made afresh rather than grown.
    contour_drawObject(&doc, obj);
    EXPECT_EQ(splitLoops(readLoopFile(obj->tempFile)).size(), 1u);

    while (doc.firstObject)
        obj_delete(&doc, doc.firstObject, 0, 1);
    obj_resetModule();
    path_cleanupModule();
    contour_cleanupModule();
}

}  // namespace
