/*
 * Tests the point-data objects: how their files are drawn, cached, read as loops and written. The
 * helpers build small files byte by byte in the temp directory and tie them to an object through
 * its first part file; drawing then runs against a document whose slots log their calls in the
 * fixture's out, and the tests compare the logged points with hand-computed ones. Missing files
 * end up in a list of reports kept by the object module, which a test empties with take(). Paths
 * returned by the readers belong to the test and are destroyed by it, since they come from a
 * shared pool.
 */
#include "document/contour_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "contour_points.h"
#include "core/core_services.h"
#include "core/list.h"
#include "core/path.h"
#include "core/spline.h"
#include "document/contour_point_cache.h"
#include "document/object_geometry.h"
#include "document/outline_pass.h"
#include "document/selection.h"
#include "document/spline_draw.h"
#include "kal_test.h"
#include "outline_fixture.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "point_files.h"

namespace {

using namespace bytes;
using Bytes = std::vector<uint8_t>;

// A compact file (version 1024) of the points with its header box and reference size; the loop
// table is left out (the drawer and the loop reader do not read it).
Bytes compactFile(const std::vector<ContourPoint>& points, float minX, float minY, float maxX,
                  float maxY, float refWidth, float refHeight) {
    // The fields up to the box take 36 bytes, the six floats 24 and the zeros 68, which gives the
    // 128 written as the place of the points. Every point takes 10 bytes: a 16-bit code and two
    // floats.
    Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(1024);
    w.zeros(2);
    w.i32le(int32_t(points.size()));
    w.i32le(128);
    w.u16le(0);
    // The place where the loop table would begin, directly behind the last point. For the five
    // points of kSquare it is 128 + 50 = 178, the size of the file.
    w.i32le(128 + 10 * int32_t(points.size()));
    w.zeros(14);
    for (float v : {minX, minY, maxX, maxY, refWidth, refHeight})
        w.f32le(v);
    w.zeros(68);
    for (const ContourPoint& p : points) {
        w.i16le(int16_t(p.code));
        w.f32le(float(p.x));
        w.f32le(float(p.y));
    }
    return w.data();
}

// A version-768 file: 46 header bytes (extent in 1/40 mm) and 6-byte points in 1/40 mm.
Bytes file768(const std::vector<LegacyPoint>& points, int16_t minX, int16_t minY, int16_t maxX,
              int16_t maxY) {
    // Signature 4, version 2, count 4, extent 8 and 28 zeros add up to the 46 header bytes.
    Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(768);
    w.i32le(int32_t(points.size()));
    for (int16_t v : {minX, minY, maxX, maxY})
        w.i16le(v);
    w.zeros(28);
    for (const LegacyPoint& p : points) {
        w.i16le(p.code);
        w.i16le(p.x);
        w.i16le(p.y);
    }
    return w.data();
}

// A closed square of 10 x 10 mm: code 1 starts the loop, code 2 draws lines, and the last point
// repeats the first.
const std::vector<ContourPoint> kSquare = {
    {1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}};

class ContourObjectTest : public OutlineTest {
  protected:
    // The bytes as a file of that name in the temp directory.
    void writeTemp(const std::string& name, const Bytes& bytes) {
        // Has to return void, because the ASSERT macros leave the function with a plain return. A
        // failure ends only this helper, not the test that called it.
        std::FILE* f = std::fopen(path_join(scratch.tempDir(), name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }
    // A point-data object whose part file holds the bytes.
    DocObject* withFile(const Bytes& bytes, double x, double y, double width, double height) {
        DocObject* obj = add(OBJ_KIND_POINTDATA, x, y, width, height);
        // The object's id makes the name, so several objects in one test do not overwrite each
        // other's files.
        const std::string name = "~KAtest" + std::to_string(obj->id) + ".TMP";
        writeTemp(name, bytes);
        std::snprintf(obj->partFiles[0].name, sizeof obj->partFiles[0].name, "%s", name.c_str());
        // The order of a Box is y max, x min, y min, x max, as the boxes written out in the tests
        // below have it too.
        obj->rawBounds = Box{y + height, x, y, x + width};
        return obj;
    }
    std::vector<ContourPoint> loopPoints(Path* path, int32_t index) {
        // Uses EXPECT and an empty answer instead of ASSERT, which cannot be used in a function
        // that returns a value. A missing loop then shows as a wrong size in the caller.
        Contour* loop = nullptr;
        EXPECT_EQ(path_getLoop(path, index, &loop), 0);
        return loop ? kaltest::contourPoints(loop) : std::vector<ContourPoint>{};
    }
};

TEST_F(ContourObjectTest, ANewObjectIsSelectedAloneWithAHeaderOnlyFileAndDrawsNothing) {
    DocObject* other = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    // Another object is selected first, so that the test can tell a replaced selection from one
    // the new object merely joined. The empty chainNext below shows that the frame was dropped.
    sel_add(doc.get(), other, 1);
    ASSERT_EQ(contour_newObject(doc.get()), 1);
    DocObject* obj = doc->selection;
    ASSERT_NE(obj, other);
    EXPECT_EQ(obj->kind, OBJ_KIND_POINTDATA);
    EXPECT_EQ(obj->chainNext, nullptr);
    ASSERT_EQ(obj->partFileCount, 1);
    EXPECT_EQ(obj->partFiles[0].sidePosition, -1);

    const std::string file =
        kaltest::readFile(path_join(scratch.tempDir(), obj->partFiles[0].name));
    // The expected file is 128 bytes with only the signature, the version and the place of the
    // points set. The point count at offset 8 lies in the zeros, which makes the file valid but
    // empty.
    Writer header;
    header.bytes("ssZZ", 4);
    header.i16le(1024);
    header.zeros(6);
    header.i32le(128);  // pointOffset
    header.zeros(128 - 16);
    EXPECT_EQ(Bytes(file.begin(), file.end()), header.data());

    // No points is not an error: the header-only file is read, nothing reaches the slots and no
    // message appears.
    obj_draw(doc.get(), obj, 1);
    EXPECT_TRUE(points().empty());
    EXPECT_TRUE(out.messages.empty());
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(ContourObjectTest, DrawingScalesTheFileOntoTheObject) {
    struct Case {
        const char* name;
        Bytes file;
        double x, y, width, height;
        int16_t mirrorX;
        Box rawBounds;  // its width is the mirror's reference
        std::vector<std::pair<double, double>> want;
    } cases[] = {
        {"compact",
         compactFile(kSquare, 0, 0, 10, 10, 10, 10),
         5,
         5,
         20,
         10,
         0,
         {},
         {{5, 5}, {25, 5}, {25, 15}, {5, 15}, {5, 5}}},
        // Older files in 1/40 mm are measured from their minimum: (10, 2) mm here.
        {"version 768",
         file768({{1, 400, 80}, {2, 800, 80}, {2, 800, 480}, {2, 400, 80}}, 400, 80, 800, 480),
         0,
         0,
         10,
         10,
         0,
         {},
         {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
        // Mirrored about the centre of the file's box, 2..8 in x.
        {"compact mirrored",
         compactFile({{1, 2, 0}, {2, 8, 0}}, 2, 0, 8, 10, 10, 10),
         0,
         0,
         10,
         10,
         1,
         Box{10, 2, 0, 8},
         {{8, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.calls.clear();
        DocObject* obj = withFile(c.file, c.x, c.y, c.width, c.height);
        // Mirror and bounds are set after withFile, which fills the bounds from the object's
        // place. The cases that do not mirror run with an empty box, so their results cannot
        // depend on it.
        obj->mirrorX = c.mirrorX;
        obj->rawBounds = c.rawBounds;
        // Compact: the corner (10, 10) of a 10 x 10 file goes to 5 + 10 * 20 / 10 = 25 and 5 + 10
        // = 15. Version 768: x 800 is 20 mm, less the minimum of 10 gives 10. Mirrored: x becomes
        // 2 + 8 - x, so 2 goes to 8 and 8 to 2.
        contour_drawObject(doc.get(), obj);
        std::vector<SlotCall> pts = points();
        ASSERT_EQ(pts.size(), c.want.size());
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_NEAR(pts[i].x, c.want[i].first, 1e-9) << i;
            EXPECT_NEAR(pts[i].y, c.want[i].second, 1e-9) << i;
        }
        // Drawing also counts the object's points, here as many as reached the slots.
        EXPECT_EQ(obj->statPoints, int32_t(c.want.size()));
    }
    EXPECT_TRUE(log.messages.empty());
}

// The drawer shows nothing: it keeps the report for the command layer, once however often the
// object is drawn.
TEST_F(ContourObjectTest, AMissingFileIsKeptForTheUserOnceAndAnEmptySlotIsNot) {
    DocObject* obj = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    // An empty name means that the object has no file yet, which is a normal state and must not be
    // reported.
    contour_drawObject(doc.get(), obj);  // no file yet
    EXPECT_TRUE(obj_module().reports.pending.empty());
    std::snprintf(obj->partFiles[0].name, sizeof obj->partFiles[0].name, "~KAgone.TMP");
    contour_drawObject(doc.get(), obj);
    // The second draw repeats the failure, as every repaint would. The list still holds a single
    // entry with the file's name when it is taken below.
    contour_drawObject(doc.get(), obj);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(obj_module().reports.take(),
              (std::vector<UserReport>{{DOC_REPORT_SYMBOL_NOT_FOUND, 0, "~KAgone.TMP"}}));
    EXPECT_EQ(slotTrace(), "");
    obj->partFiles[0].name[0] = 0;
}

// The points are read once while the file stays as it is; a rewrite in place, of the same size
// and at once after a draw, is drawn; so is a file put over it, and a file gone is reported.
TEST_F(ContourObjectTest, DrawingKeepsThePointsInMemoryWhileTheFileIsUnchanged) {
    // The cache outlives a single test, so its read count has to start from zero here.
    contour_resetPointCache();
    const ContourPointCache& cache = contour_pointCache();
    DocObject* obj = withFile(compactFile(kSquare, 0, 0, 10, 10, 10, 10), 0, 0, 10, 10);
    const std::string file = path_join(scratch.tempDir(), obj->partFiles[0].name);
    // Older than any read from now on.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Draws once and returns the x values that reached the slots, which is enough to tell the
    // square (0, 10, 10, 0, 0) from the narrower shape (0, 5, 5, 0, 0).
    auto drawnX = [&] {
        out.calls.clear();
        contour_drawObject(doc.get(), obj);
        std::vector<double> xs;
        for (const SlotCall& c : points())
            xs.push_back(c.x);
        return xs;
    };
    const std::vector<double> square = {0, 10, 10, 0, 0};
    EXPECT_EQ(drawnX(), square);
    EXPECT_EQ(drawnX(), square);
    // Two draws but one read: the second one came from memory.
    EXPECT_EQ(cache.reads, 1);
    EXPECT_EQ(cache.bytes, kSquare.size() * CFILE_COMPACT_POINT_SIZE);

    struct Change {
        const char* name;
        std::function<void()> make;
        std::vector<double> want;
    };
    // Five points like the square, so the file keeps its size of 178 bytes and the change cannot
    // be noticed by size.
    const std::vector<ContourPoint> wide = {
        {1, 0, 0}, {2, 5, 0}, {2, 5, 10}, {2, 0, 10}, {2, 0, 0}};
    const std::vector<Change> changes = {
        {"rewritten in place",
         [&] {
             const Bytes b = compactFile(wide, 0, 0, 10, 10, 10, 10);
             // Mode r+b writes over the bytes of the existing file without truncating or
             // recreating it, so the file stays the same one on disk.
             std::FILE* f = std::fopen(file.c_str(), "r+b");
             ASSERT_NE(f, nullptr);
             ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
             std::fclose(f);
         },
         {0, 5, 5, 0, 0}},
        {"replaced",
         [&] {
             // Written under a second name and renamed over the first, so the name now leads to a
             // different file.
             writeTemp(obj->partFiles[0].name + std::string(".new"),
                       compactFile(kSquare, 0, 0, 10, 10, 10, 10));
             ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
         },
         square},
    };
    // The changes build on each other and run without a wait, so each one directly follows the
    // draw of the round before.
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(drawnX(), c.want);
    }
    EXPECT_TRUE(obj_module().reports.pending.empty());
    std::remove(file.c_str());
    // With the file gone the kept points must not be drawn any more, and the failed look-up leaves
    // one report.
    EXPECT_TRUE(drawnX().empty());
    EXPECT_EQ(obj_module().reports.take().size(), 1u);
}

TEST_F(ContourObjectTest, ThePointsKeptStayWithinTheirBudget) {
    contour_resetPointCache();
    ContourPointCache& cache = contour_pointCache();
    // Room for the points of exactly two squares, so the third object drawn has to push one out.
    cache.budget = 2 * kSquare.size() * CFILE_COMPACT_POINT_SIZE;
    std::vector<DocObject*> objs;
    for (int i = 0; i < 3; ++i)
        objs.push_back(withFile(compactFile(kSquare, 0, 0, 10, 10, 10, 10), 0, 0, 10, 10));
    // Waits as in the test above, so that the files are old enough for their points to be kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (DocObject* o : objs)
        contour_drawObject(doc.get(), o);
    EXPECT_EQ(cache.entries.size(), 2u);
    EXPECT_LE(cache.bytes, cache.budget);
    // The last two are kept; the first is read again.
    contour_drawObject(doc.get(), objs[2]);
    // Three first draws made three reads. Drawing the last object again adds none, while the first
    // object, pushed out by the third, costs a fourth.
    EXPECT_EQ(cache.reads, 3);
    contour_drawObject(doc.get(), objs[0]);
    EXPECT_EQ(cache.reads, 4);
    contour_resetPointCache();
}

TEST_F(ContourObjectTest, ASplineRunLongerThanTheWorkArraysIsDrawnInPieces) {
    // One start point, 2000 spline points and a closing line point make 2002 points. The spline
    // points run from x = 1 to 200.9 in steps of 0.1, so x alone tells in which order they were
    // drawn.
    std::vector<ContourPoint> run = {{1, 0, 0}};
    for (int i = 0; i < 2000; ++i)
        run.push_back({i == 0 ? 4 : 5, 1.0 + i * 0.1, (i % 3) * 0.5});
    run.push_back({2, 300, 0});
    DocObject* obj = withFile(compactFile(run, 0, 0, 300, 1, 300, 1), 0, 0, 300, 1);
    obj->rawBounds = Box{1, 0, 0, 300};
    doc->viewFlags |= VIEW_F_SMOOTH_CURVES;
    // The solver works on every piece as the screen and the devices do.
    doc->drawSlots.curveTo = [](Document* d, int32_t first, int32_t last, int32_t closed,
                                int32_t ends) {
        const SplineWork& w = spline_module().splineWork;
        SlotCall c;
        c.slot = 'C';
        c.first = first;
        c.last = last;
        c.closedRun = closed;
        c.endsLoop = ends;
        for (int32_t i = first; i <= last; ++i)
            c.knots.push_back(ContourPoint{PT_SPLINE, w.knotX[i], w.knotY[i]});
        outlineLog().calls.push_back(c);
        spline_emitToDevice(d, first, last, closed, ends);
    };
    contour_drawObject(doc.get(), obj);

    // The knots of the pieces, joined where one piece goes on from the last knot of the one
    // before, are the run with the point before it and the line point that ends it.
    std::vector<ContourPoint> joined;
    int pieces = 0;
    for (const SlotCall& c : out.calls) {
        if (c.slot != 'C') continue;
        ++pieces;
        EXPECT_EQ(c.first, SPLINE_FIRST_KNOT);
        // Every piece has to start at the same knot and leave the last entries of the work arrays
        // free.
        EXPECT_LE(c.last, SPLINE_WORK_ENTRIES - 3);
        EXPECT_EQ(c.closedRun, 0);  // a closed run cut into pieces is drawn open
        size_t from = 0;
        if (!joined.empty()) {
            // A piece begins with the last knot of the one before. That knot is checked and then
            // skipped, since otherwise the joined run would be one point longer than the original.
            EXPECT_EQ(c.knots.front().x, joined.back().x);
            from = 1;
        }
        joined.insert(joined.end(), c.knots.begin() + from, c.knots.end());
    }
    EXPECT_EQ(pieces, 2);
    ASSERT_EQ(joined.size(), run.size());
    // The file stores coordinates as floats, so values around 200 come back only to about 1e-5;
    // the tolerance allows for that.
    for (size_t i = 0; i < run.size(); ++i)
        ASSERT_NEAR(joined[i].x, run[i].x, 1e-4) << i;
}

TEST_F(ContourObjectTest, LoopsOfAnObjectsFileStartAtTheirStartPoints) {
    struct Case {
        const char* name;
        Bytes file;
        std::vector<std::vector<std::pair<double, double>>> loops;
    } cases[] = {
        // smallest stored x 400 (10 mm): the loops' smallest x is 0
        {"version 768",
         file768({{1, 400, 80}, {2, 800, 80}, {2, 800, 480}, {1, 480, 120}, {2, 520, 120}}, 400, 80,
                 800, 480),
         {{{0, 0}, {10, 0}, {10, 10}}, {{2, 1}, {3, 1}}}},
        {"compact, points before the first start dropped",
         compactFile({{2, 9, 9}, {1, 5, 5}, {2, 15, 5}, {0x81, 1, 2}, {2, 3, 4}}, 1, 2, 15, 9, 15,
                     9),
         {{{5, 5}, {15, 5}}, {{1, 2}, {3, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocObject* obj = withFile(c.file, 0, 0, 10, 10);
        // The loops come in the file's own millimetres and are not scaled to the object: in the
        // compact case x = 15 stays 15 although the object is 10 wide. In the older file 480 and
        // 120 are 12 and 3 mm, less the minimum (10, 2) gives (2, 1).
        Path* path = contour_readObjectLoops(doc.get(), obj);
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(path_query(path, PATH_Q_LOOPS, nullptr), int32_t(c.loops.size()));
        for (size_t l = 0; l < c.loops.size(); ++l) {
            std::vector<ContourPoint> got = loopPoints(path, int32_t(l));
            ASSERT_EQ(got.size(), c.loops[l].size());
            // Holds for the loop begun by code 0x81 as well: this reader turns it into a plain
            // start, while the raw reader tested below keeps it.
            EXPECT_EQ(got[0].code, PT_START);
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_NEAR(got[i].x, c.loops[l][i].first, 1e-9);
                EXPECT_NEAR(got[i].y, c.loops[l][i].second, 1e-9);
            }
        }
        path_destroy(path);
    }
    // A header-only file has no loops.
    ASSERT_EQ(contour_newObject(doc.get()), 1);
    // No loops is answered with null and not with an empty path, so callers have to test the
    // result before they query it.
    EXPECT_EQ(contour_readObjectLoops(doc.get(), doc->selection), nullptr);
}

TEST_F(ContourObjectTest, ALoopListBecomesTheObjectsFileAndItsSize) {
    struct Case {
        int32_t flags;
        double width, height;  // afterwards
    } cases[] = {{0, 12, 8}, {CONTOUR_EXTENT_KEEP_SIZE, 40, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        DocObject* obj = add(OBJ_KIND_POINTDATA, 0, 0, 40, 20);  // its slot is still empty
        // A factor other than 1, so that the check below can see it put back.
        obj->widthFactor = 2;
        Path* path = path_create(1);
        path_addLoop(
            path, kaltest::makeContour({{1, 2, 3}, {2, 12, 3}, {2, 12, 8}, {2, 2, 8}, {2, 2, 3}}));
        // The size is measured from the origin to the largest coordinates and not across the box:
        // the loop spans 2 to 12 and 3 to 8, yet the object becomes 12 x 8. With
        // CONTOUR_EXTENT_KEEP_SIZE it stays 40 x 20.
        ASSERT_EQ(contour_loadObjectExtent(doc.get(), obj, path, c.flags, nullptr), 0);
        EXPECT_NE(obj->partFiles[0].name[0], 0);
        EXPECT_TRUE(obj->flags & OBJ_F_DIALOG_EDITED);
        EXPECT_EQ(obj->width, c.width);
        EXPECT_EQ(obj->height, c.height);
        EXPECT_EQ(obj->widthFactor, 1.0);
        const PointDataPart& part = obj->kindData.pointData;
        // The natural size follows the object's size in both cases, while the extent box is that
        // of the loop: x min, y min, x max, y max.
        EXPECT_EQ(part.naturalWidth, c.width);
        EXPECT_EQ(part.naturalHeight, c.height);
        EXPECT_EQ(std::vector<double>(part.extentBox, part.extentBox + 4),
                  (std::vector<double>{2, 3, 12, 8}));

        // Reads the new file back to show that the points were stored unmoved: the third point is
        // still (12, 8).
        Path* back = contour_readObjectLoops(doc.get(), obj);
        ASSERT_NE(back, nullptr);
        std::vector<ContourPoint> loop = loopPoints(back, 0);
        ASSERT_EQ(loop.size(), 5u);
        EXPECT_EQ(loop[2].x, 12);
        EXPECT_EQ(loop[2].y, 8);
        path_destroy(back);
    }
}

TEST_F(ContourObjectTest, RawStreamsStartLoopsAtEveryStartCode) {
    // The stream claims 8 points but holds 6. Codes 129 and 0x11 begin new loops, and the first
    // point begins one although its code is 2, which gives three loops of two points.
    writeTemp("stream.raw",
              kaltest::rawPointStream(
                  {{2, 0, 0}, {2, 1, 0}, {129, 5, 5}, {2, 6, 5}, {0x11, 9, 9}, {2, 9, 8}}, 8));
    PointStreamHeader header{};
    Path* path = contour_readRawFile("stream.raw", &header);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(header.pointCount, 8);  // a stream shorter than its count ends with the file
    // Taken from the header as it stands; the largest y among the points is only 9.
    EXPECT_EQ(header.maxY, 40);
    ASSERT_EQ(path_query(path, PATH_Q_LOOPS, nullptr), 3);
    EXPECT_EQ(loopPoints(path, 0)[0].code, PT_START);  // whatever the first point held
    EXPECT_EQ(loopPoints(path, 1)[0].code, 129);
    EXPECT_EQ(loopPoints(path, 2).size(), 2u);
    path_destroy(path);
    EXPECT_EQ(contour_readRawFile("missing.raw", nullptr), nullptr);
    // A name that leads out of the directory is answered like a missing file, with null.
    EXPECT_EQ(contour_readRawFile("../stream.raw", nullptr), nullptr);
}

TEST_F(ContourObjectTest, WritingRawStreamsNormalisesTheLoopsOnRequest) {
    auto makePath = [] {
        // The path is made afresh for every call, because CONTOUR_RAW_DESTROY hands it over to the
        // writer.
        Path* path = path_create(2);
        // closed only through its filler point
        path_addLoop(path, kaltest::makeContour({{4, 0, 0}, {2, 10, 0}, {2, 10, 10}, {15, 0, 0}}));
        path_addLoop(path, kaltest::makeContour({{1, 20, 0}, {15, 25, 0}, {5, 30, 0}}));
        return path;
    };
    struct Case {
        uint32_t flags;
        std::vector<kaltest::RawPoint> want;
    } cases[] = {
        {CONTOUR_RAW_DESTROY | CONTOUR_RAW_NORMALISE,
         {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 0}, {1, 20, 0}, {2, 30, 0}}},
        {CONTOUR_RAW_DESTROY,
         {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {15, 0, 0}, {1, 20, 0}, {15, 25, 0}, {5, 30, 0}}},
    };
    const std::string file = path_join(scratch.tempDir(), "out.raw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The writer fills an existing file and does not create one, so an empty file is put there
        // first.
        writeTemp("out.raw", {});
        // Normalising drops the filler points of code 15 and turns the other codes into lines. The
        // first loop, closed only by its filler, gets a line back to (0, 0); the second was open
        // and stays open. Without the flag only the first code of a loop is set to 1.
        ASSERT_EQ(contour_writeRawFile("out.raw", nullptr, makePath(), c.flags), 0);
        const std::string bytes = kaltest::readFile(file);
        // A header of 90 bytes and 20 per point, a 32-bit code and two doubles: the normalised
        // path has 6 points and 210 bytes, the other 7 points and 230.
        ASSERT_EQ(bytes.size(), 90 + 20 * c.want.size());
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(bytes.substr(0, 4), "ssZZ");
        EXPECT_EQ(getU16le(b + 4), 512);
        EXPECT_EQ(int32_t(getU32le(b + 6)), int32_t(c.want.size()));
        EXPECT_EQ(getF64le(b + 10), 0.0);   // min x of the path
        EXPECT_EQ(getF64le(b + 26), 30.0);  // max x
        for (size_t i = 0; i < c.want.size(); ++i) {
            const uint8_t* p = b + 90 + 20 * i;
            kaltest::RawPoint got{int32_t(getU32le(p)), getF64le(p + 4), getF64le(p + 12)};
            EXPECT_EQ(got, c.want[i]) << i;
        }
    }
    // The file must exist; a path handed over is gone either way.
    ASSERT_EQ(list_query(path_getPool()->paths, LIST_Q_COUNT), 0);
    EXPECT_EQ(contour_writeRawFile("none.raw", nullptr, makePath(), CONTOUR_RAW_DESTROY), -1);
    EXPECT_EQ(list_query(path_getPool()->paths, LIST_Q_COUNT), 0);
    EXPECT_EQ(contour_writeRawFile("out.raw", nullptr, nullptr, 0), -1);
}

TEST_F(ContourObjectTest, AdditionalContoursAreComputedFromThePassAndDrawnFromTheRawFile) {
    DocObject* obj = withFile(compactFile(kSquare, 0, 0, 10, 10, 10, 10), 5, 0, 10, 10);
    writeTemp("contours.raw", kaltest::rawPointStream({{1, -1, -1}, {2, 11, -1}, {2, 11, 11}}));
    // The raw file stands in for the result of the contour pass, which in this fixture only logs
    // the outline it is given.
    std::snprintf(obj->tempFile, sizeof obj->tempFile, "contours.raw");
    obj->extraContours = 1;
    doc->viewFlags |= VIEW_F_EXTRA_CONTOURS;
    contour_drawObject(doc.get(), obj);
    ASSERT_EQ(out.contourInputs.size(), 1u);
    EXPECT_EQ(out.contourInputs[0].size(), kSquare.size());
    // The object's outline, then its contours through the object's transform.
    std::vector<SlotCall> pts = points();
    // Five points of the square and three of the contour. The object stands at x = 5, so the
    // contour's -1 is drawn at 4, and its y of 11 stays 11 because the object stands at y = 0.
    ASSERT_EQ(pts.size(), 8u);
    EXPECT_EQ(pts[5].slot, 'M');
    EXPECT_EQ(pts[5].x, 4);
    EXPECT_EQ(pts[7].y, 11);
    EXPECT_EQ(obj->statPoints, 8);  // the contours' points are added

    // Switched off in the view, only the object's own outline is drawn.
    out.calls.clear();
    doc->viewFlags &= ~VIEW_F_EXTRA_CONTOURS;
    contour_drawObject(doc.get(), obj);
    EXPECT_EQ(points().size(), 5u);

    std::snprintf(obj->tempFile, sizeof obj->tempFile, "gone.raw");
    // Called directly, since the view flag that would lead there from contour_drawObject has just
    // been switched off. A missing raw file gives a report of its own kind, without the file's
    // name.
    contour_drawRawObject(doc.get(), obj, 0);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(obj_module().reports.take(),
              (std::vector<UserReport>{{DOC_REPORT_NO_TEMPFILE, 0, ""}}));
    obj->tempFile[0] = 0;
}

TEST_F(ContourObjectTest, AShapeThatHoldsATextGathersItsOutlineAsTheTextsBoundary) {
    struct Case {
        int32_t fit;
        size_t shown;  // points of the shape that reach the slots
    } cases[] = {{0, 0}, {0x400, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit);
        // Clears the whole log, since the services and the boundary are compared as well as the
        // calls.
        out = OutlineLog{};
        DocObject* shape = withFile(compactFile(kSquare, 0, 0, 10, 10, 10, 10), 0, 0, 20, 20);
        DocObject* text = add(OBJ_KIND_TEXT, 2, 2, 10, 5);
        shape->flags |= OBJ_F_HOLDS_SHAPE_TEXT;
        shape->shapeFitValue = c.fit;
        shape->attached = text;
        text->flags |= OBJ_F_SHAPE_TEXT | OBJ_F_INTERNAL;
        // Shape and text point at each other through attached, and their flags say which is the
        // holder. Both sides are set here as the drawer expects them.
        text->attached = shape;
        // Kept for comparison: while the outline is gathered the slots may lead elsewhere, and the
        // document has to have its own line slot back afterwards.
        auto lineTo = doc->drawSlots.lineTo;

        obj_draw(doc.get(), shape, 1);
        // The fit value decides only whether the shape itself is shown: none of its points with 0,
        // all five with 0x400. The boundary is gathered either way.
        EXPECT_EQ(points().size(), c.shown);
        EXPECT_EQ(out.services, std::vector<std::string>{"loadShapeBoundary"});
        EXPECT_EQ(out.boundaryOwner, shape);
        // Gathered in the shape's own frame, as scaled from its file.
        ASSERT_EQ(out.boundary.size(), 5u);
        // The file's corner (10, 10) on an object of 20 x 20 gives (20, 20).
        EXPECT_EQ(out.boundary[2].x, 20);
        EXPECT_EQ(out.boundary[2].y, 20);
        EXPECT_EQ(contour_currentCollector(), nullptr);
        EXPECT_EQ(doc->drawSlots.lineTo, lineTo);
        EXPECT_TRUE(shape->flags & OBJ_F_HOLDS_SHAPE_TEXT);

        shape->flags &= ~OBJ_F_HOLDS_SHAPE_TEXT;
        shape->attached = text->attached = nullptr;
        text->flags &= ~(OBJ_F_SHAPE_TEXT | OBJ_F_INTERNAL);
    }

    // A path lays its text out along what it gathered, by the text's drawer.
    DocObject* path = withFile(compactFile(kSquare, 0, 0, 10, 10, 10, 10), 0, 0, 20, 20);
    DocObject* text = add(OBJ_KIND_TEXT, 2, 2, 10, 5);
    path->flags |= OBJ_F_HOLDS_PATH_TEXT;
    path->attached = text;
    out.calls.clear();
    // Set to a value that the draw has to leave as it found it, which is checked at the end.
    doc->screenCacheMode = 1;
    obj_draw(doc.get(), path, 1);
    EXPECT_TRUE(points().empty());
    // The text is drawn through its own drawer and the path adds no points of its own, so the
    // slots stay empty.
    EXPECT_EQ(log.drawn, std::vector<const DocObject*>{text});
    EXPECT_EQ(doc->screenCacheMode, 1);
    path->flags &= ~OBJ_F_HOLDS_PATH_TEXT;
    path->attached = nullptr;
}

TEST_F(ContourObjectTest, ASymbolObjectsLoopsComeFromItsLibrary) {
    // Static, because the service below is a plain function and its lambda cannot capture; a
    // static variable can be used without capturing.
    static std::string logoDir;
    logoDir = scratch.base + "/logos";
    ASSERT_TRUE(path_makeDirectories(logoDir));
    // Starts from the services in place and replaces only the look-up of library files, so the
    // others keep working.
    CoreServices core = core_services();
    core.resolveLibraryPath = [](const char* name, const char*, std::string* out) {
        *out = path_join(logoDir, name);
        return 0;
    };
    ASSERT_EQ(core_installServices(&core), 0);
    {
        // The scope closes the library file before the reader opens it, which makes sure that the
        // buffered bytes are on disk.
        std::FILE* f = std::fopen((logoDir + "/STAR.LGO").c_str(), "wb");
        const Bytes lib = compactFile({{1, 1, 1}, {2, 2, 2}}, 1, 1, 2, 2, 2, 2);
        std::fwrite(lib.data(), 1, lib.size(), f);
        std::fclose(f);
    }
    DocObject* symbol = add(OBJ_KIND_SYMBOL, 0, 0, 10, 10);
    std::snprintf(symbol->name, sizeof symbol->name, "STAR.LGO");
    // The symbol has no part file. Its name goes through the look-up above to STAR.LGO, whose
    // second point (2, 2) is the one checked.
    Path* path = contour_readObjectLoops(doc.get(), symbol);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(loopPoints(path, 0)[1].x, 2);
    path_destroy(path);
}

}  // namespace
