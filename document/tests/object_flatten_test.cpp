/*
 * Tests cfile_flattenObjects, which draws objects through the document's draw slots and collects
 * the points into a contour file. Without a file name the selected objects are replaced by one
 * contour object that refers to the file; in the tests that pass a name and succeed, only the file
 * is written. Sources are point-data squares with real part files, or objects drawn from the
 * scripted points in gScript. The tests decode the resulting file, compact or raw, and compare it
 * point by point.
 */
#include "document/object_flatten.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "document/contour_object.h"
#include "document/groups.h"
#include "document/selection.h"
#include "document/undo.h"
#include "kal_test.h"
#include "outline_fixture.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "point_files.h"

namespace {

using kaltest::CompactRec;
using kaltest::RawPoint;

// What the scripted frame drawer sends through the slots: the points of the frame's object,
// moved to its position.
std::vector<ContourPoint> gScript;

// Stands in for the frame kind's drawer. The mask drops the high bit of the code, so a start
// marked 129 counts as 1 and goes to moveTo. Other points go to lineTo with their code intact,
// which is how spline points get through. An unset slot is skipped.
void drawScript(Document* doc, DocObject* obj, int16_t) {
    for (const ContourPoint& p : gScript) {
        const ContourPoint q{p.code, p.x + obj->posX, p.y + obj->posY};
        auto slot = (p.code & 0x7F) == PT_START ? doc->drawSlots.moveTo : doc->drawSlots.lineTo;
        if (slot) slot(doc, &q);
    }
}

// A counter-clockwise square of 10 mm (y up).
const std::vector<CompactRec> kSquare = {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {3, 0, 0}};

// Points are compared exactly, which works because the expected coordinates are whole numbers.
struct FilePoint {
    int32_t code;
    double x, y;
    bool operator==(const FilePoint&) const = default;
};

// Gives each test a document whose frames draw gScript, and helpers that write part files into the
// scratch directory and read results back from it.
class Flatten : public OutlineTest {
  protected:
    void SetUp() override {
        OutlineTest::SetUp();
        // The script and the flatten module's state are global and would otherwise carry over from
        // the test before.
        gScript.clear();
        cfile_resetFlattenModule();
        DocServicesSnapshot s = doc_servicesSnapshot();
        s.kinds[OBJ_KIND_FRAME].draw = drawScript;
        ASSERT_EQ(doc_installSnapshot(&s), 0);
    }
    std::string temp(const std::string& name) const { return path_join(scratch.tempDir(), name); }
    // A point-data object of 10 x 10 mm at (x, y) whose part file holds the points.
    DocObject* shape(const std::vector<CompactRec>& points, double x, double y) {
        DocObject* obj = add(OBJ_KIND_POINTDATA, x, y, 10, 10);
        // The object id keeps the file names of several shapes in one test apart. The object
        // stores the bare name, while the file itself is written in the temp directory.
        const std::string name = "~KAsq" + std::to_string(obj->id) + ".TMP";
        const std::vector<uint8_t> bytes = kaltest::compactFile(points, 10, 10);
        std::FILE* f = std::fopen(temp(name).c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        std::snprintf(obj->partFiles[0].name, sizeof obj->partFiles[0].name, "%s", name.c_str());
        // Natural size, extent and object size are all 10, so the points are drawn unscaled and
        // only shifted to (x, y). place() comes last because it works from these values.
        obj->kindData.pointData.naturalWidth = obj->kindData.pointData.naturalHeight = 10;
        obj->kindData.pointData.extentBox[2] = obj->kindData.pointData.extentBox[3] = 10;
        place(obj);
        return obj;
    }
    void select(std::initializer_list<DocObject*> objects) {
        sel_clear(doc.get());
        for (DocObject* o : objects)
            sel_add(doc.get(), o, 0);
    }
    std::vector<uint8_t> file(const std::string& name) const {
        const std::string s = kaltest::readFile(temp(name));
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    // The points of a compact file, by its header.
    std::vector<FilePoint> compactPoints(const std::vector<uint8_t>& f, ContourFileHeader* h) {
        *h = cfile_decodeHeader(f.data());
        std::vector<FilePoint> pts;
        for (int32_t i = 0; i < h->pointCount; ++i) {
            // Compact records are 10 bytes each and start where the header says.
            const CompactPoint p = cfile_decodeCompactPoint(f.data() + h->pointOffset + 10 * i);
            pts.push_back(FilePoint{p.code, p.x, p.y});
        }
        return pts;
    }
    std::vector<FilePoint> rawPoints(const std::vector<uint8_t>& f, PointStreamHeader* h) {
        *h = cfile_decodeStreamHeader(f.data());
        std::vector<FilePoint> pts;
        for (int32_t i = 0; i < h->pointCount; ++i) {
            // Raw records are 20 bytes each and follow a header of 90 bytes.
            const ContourPoint p = cfile_decodeRawPoint(f.data() + 90 + 20 * i);
            pts.push_back(FilePoint{p.code, p.x, p.y});
        }
        return pts;
    }
};

TEST_F(Flatten, TwoSquaresBecomeOneContourObjectAtTheExtentsLowerLeft) {
    DocObject* a = shape(kSquare, 5, 5);
    DocObject* b = shape(kSquare, 30, 20);
    select({a, b});
    // Kept because the object is reused for the result and gets a new id on the way.
    const int32_t oldId = a->id;

    ASSERT_EQ(cfile_flattenObjects(doc.get(), nullptr, nullptr, CFILE_FLAT_COMPACT, 0, 0, 0, 0), 1);
    ASSERT_EQ(doc->objectCount, 1);
    DocObject* c = doc->firstObject;
    EXPECT_EQ(c, a);  // the head became the contour object
    EXPECT_EQ(selected(), std::vector<DocObject*>{c});
    EXPECT_NE(c->id, oldId);
    EXPECT_EQ(c->kind, OBJ_KIND_POINTDATA);
    EXPECT_DOUBLE_EQ(c->posX, 5);
    EXPECT_DOUBLE_EQ(c->posY, 5);
    // The squares span x 5 to 40 and y 5 to 30, hence 35 x 25.
    EXPECT_DOUBLE_EQ(c->width, 35);
    EXPECT_DOUBLE_EQ(c->height, 25);
    EXPECT_EQ(c->rotation, 0);
    EXPECT_EQ(c->slant, 0);
    EXPECT_EQ(c->mirrorX, 0);
    EXPECT_EQ(c->mirrorY, 0);
    EXPECT_TRUE(c->flags & OBJ_F_DIALOG_EDITED);

    ContourFileHeader h;
    const std::vector<FilePoint> pts = compactPoints(file(c->partFiles[0].name), &h);
    EXPECT_EQ(h.version, 1024);
    EXPECT_EQ(h.loopCount, 2);
    EXPECT_FLOAT_EQ(h.refWidth, 35);
    EXPECT_FLOAT_EQ(h.refHeight, 25);
    // Points are relative to the lower left corner (5, 5), so the second square starts at (30 - 5,
    // 20 - 5) = (25, 15). The closing point, code 3 in the source, is written as a plain line
    // point.
    const std::vector<FilePoint> want = {
        {1, 0, 0},   {2, 10, 0},  {2, 10, 10}, {2, 0, 10},  {2, 0, 0},
        {1, 25, 15}, {2, 35, 15}, {2, 35, 25}, {2, 25, 25}, {2, 25, 15},
    };
    EXPECT_EQ(pts, want);
    EXPECT_NEAR(c->bounds.left, 5, 1e-6);
    EXPECT_NEAR(c->bounds.top, 30, 1e-6);
}

TEST_F(Flatten, AGroupGivesItsMembersOutlinesAndTakesThemAlong) {
    DocObject* a = shape(kSquare, 5, 5);
    DocObject* b = shape(kSquare, 30, 20);
    select({a, b});
    ASSERT_EQ(grp_groupSelection(doc.get(), 0, -1), GRP_OK);
    DocObject* g = doc->selection;
    // The group is 25 high and becomes 50. Heights inside it double: the first square reaches 20,
    // and the second runs from 15 * 2 = 30 to 50. The members must be updated after the group is
    // placed.
    g->height *= 2;  // members drawn twice as high
    place(g);
    grp_updateMembers(doc.get(), g);

    ASSERT_EQ(cfile_flattenObjects(doc.get(), nullptr, nullptr, CFILE_FLAT_COMPACT, 0, 0, 0, 0), 1);
    ASSERT_EQ(doc->objectCount, 1);
    DocObject* c = doc->firstObject;
    EXPECT_EQ(c, g);
    EXPECT_EQ(c->kind, OBJ_KIND_POINTDATA);
    EXPECT_DOUBLE_EQ(c->posX, 5);
    EXPECT_DOUBLE_EQ(c->posY, 5);
    ContourFileHeader h;
    const std::vector<FilePoint> want = {
        {1, 0, 0},   {2, 10, 0},  {2, 10, 20}, {2, 0, 20},  {2, 0, 0},
        {1, 25, 30}, {2, 35, 30}, {2, 35, 50}, {2, 25, 50}, {2, 25, 30},
    };
    EXPECT_EQ(compactPoints(file(c->partFiles[0].name), &h), want);
}

TEST_F(Flatten, UndoBringsTheObjectsBackAndRedoTheContourObject) {
    // The undo state has to exist before the flatten for the step to be recorded.
    ASSERT_EQ(undo_create(doc.get()), UNDO_OK);
    DocObject* a = shape(kSquare, 5, 5);
    DocObject* b = shape(kSquare, 30, 20);
    // Objects are looked up by id after the undo, and the ids are read now because flattening
    // gives the head a new one.
    const int32_t idA = a->id, idB = b->id;
    select({a, b});
    ASSERT_EQ(cfile_flattenObjects(doc.get(), nullptr, nullptr, CFILE_FLAT_COMPACT, 0, 0, 0, 0), 1);
    const int32_t made = doc->firstObject->id;

    undo_undo(doc.get());
    EXPECT_EQ(doc->objectCount, 2);
    EXPECT_EQ(obj_findById(doc.get(), made), nullptr);
    for (auto [id, x] : {std::pair{idA, 5.0}, {idB, 30.0}}) {
        DocObject* o = obj_findById(doc.get(), id);
        ASSERT_NE(o, nullptr);
        EXPECT_DOUBLE_EQ(o->posX, x);
        EXPECT_DOUBLE_EQ(o->width, 10);
    }
    undo_redo(doc.get());
    EXPECT_EQ(doc->objectCount, 1);
    ASSERT_NE(obj_findById(doc.get(), made), nullptr);
    EXPECT_DOUBLE_EQ(obj_findById(doc.get(), made)->width, 35);
    undo_destroy(doc.get());
}

TEST_F(Flatten, OrientationMarksGoIntoTheRawFilesStartCodes) {
    // Walking the square backwards reverses its direction. The end codes are then swapped over,
    // since a loop must still begin with a start point.
    std::vector<CompactRec> clockwise(kSquare.rbegin(), kSquare.rend());
    clockwise.front().code = 1;
    clockwise.back().code = 2;
    // The counter-clockwise loop gets the high bit in its start code, 1 + 128 = 129; the clockwise
    // one keeps 1.
    for (auto [points, startCode] : {std::pair{kSquare, 129}, std::pair{clockwise, 1}}) {
        SCOPED_TRACE(startCode);
        DocObject* obj = shape(points, 5, 5);
        select({obj});
        ASSERT_EQ(cfile_flattenObjects(doc.get(), obj, "SHAPE.TMP", 0x2, 1, 1, 1, 1), 1);
        PointStreamHeader h;
        const std::vector<FilePoint> pts = rawPoints(file("SHAPE.TMP"), &h);
        EXPECT_EQ(h.version, 512);
        ASSERT_EQ(pts.size(), 5u);
        EXPECT_EQ(pts[0], (FilePoint{startCode, 5, 5}));  // drawing coordinates
        EXPECT_DOUBLE_EQ(h.minX, 5);
        EXPECT_DOUBLE_EQ(h.maxY, 15);
        // Only the file is written.
        EXPECT_EQ(obj->kind, OBJ_KIND_POINTDATA);
        EXPECT_EQ(doc->objectCount, 1);
        // Removed so that the next round again finds a single object in the document.
        obj_delete(doc.get(), obj, 0, 1);
    }
}

TEST_F(Flatten, TheCompactFormEndsLoopsWithLinesAndDropsRepeatsAndLoneStarts) {
    // Ten points go in and seven come out. The first loop ends at (0, 6) without a closing line
    // back to its start, so the flattening adds none here.
    gScript = {
        {1, 0, 0},  {5, 4, 0},  {5, 4, 0},  // a repeated spline point keeps the first
        {5, 8, 2},  {2, 8, 2},              // a line point at the spline point's place replaces it
        {5, 0, 6},                          // the loop ends with a spline point
        {1, 20, 0},                         // a loop of a start alone
        {1, 30, 0}, {2, 34, 0}, {5, 34, 4},
    };
    DocObject* frame = add(OBJ_KIND_FRAME, 0, 0, 40, 10);
    select({frame});
    ASSERT_EQ(cfile_flattenObjects(doc.get(), nullptr, "FLAT.TMP", CFILE_FLAT_COMPACT, 1, 1, 0, 0),
              1);
    ContourFileHeader h;
    const std::vector<FilePoint> want = {
        {1, 0, 0}, {5, 4, 0}, {2, 8, 2}, {2, 0, 6}, {1, 30, 0}, {2, 34, 0}, {2, 34, 4},
    };
    EXPECT_EQ(compactPoints(file("FLAT.TMP"), &h), want);
    // The lone start at (20, 0) is not counted as a loop.
    EXPECT_EQ(h.loopCount, 2);
    EXPECT_EQ(frame->kind, OBJ_KIND_FRAME);
}

TEST_F(Flatten, BitmapsGiveTheirFrameOnlyWhenAsked) {
    // Only the frame drawer reads this script, so finding its points in the file shows that the
    // bitmap was drawn as a frame. At (10, 10) the script's (1, 1) becomes (11, 11).
    gScript = {{1, 0, 0}, {2, 1, 0}, {2, 1, 1}};
    DocObject* bitmap = add(OBJ_KIND_BITMAP, 10, 10, 20, 10);
    select({bitmap});
    EXPECT_EQ(cfile_flattenObjects(doc.get(), nullptr, "BMP.TMP", 0, 1, 1, 0, 0), 0);
    // A call that finds nothing to draw returns 0 and leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(temp("BMP.TMP")));
    ASSERT_EQ(cfile_flattenObjects(doc.get(), nullptr, "BMP.TMP", CFILE_FLAT_ALL, 1, 1, 0, 0), 1);
    PointStreamHeader h;
    EXPECT_EQ(rawPoints(file("BMP.TMP"), &h),
              (std::vector<FilePoint>{{1, 10, 10}, {2, 11, 10}, {2, 11, 11}}));
}

TEST_F(Flatten, ARestrictedObjectOrANameOutsideTheTempDirectoryIsRefused) {
    DocObject* obj = shape(kSquare, 5, 5);
    select({obj});
    // With this restriction set the call returns 0 and the object keeps its kind.
    obj->restrictions |= OBJ_NO_FLATTEN;
    EXPECT_EQ(cfile_flattenObjects(doc.get(), nullptr, nullptr, CFILE_FLAT_COMPACT, 0, 0, 0, 0), 0);
    EXPECT_EQ(obj->kind, OBJ_KIND_POINTDATA);
    EXPECT_EQ(cfile_flattenObjects(doc.get(), nullptr, "../OUT.TMP", CFILE_FLAT_ALL, 0, 1, 0, 0),
              0);
    EXPECT_FALSE(std::filesystem::exists(path_join(scratch.base, "OUT.TMP")));
}

}  // namespace
