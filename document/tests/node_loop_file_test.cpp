/*
 * Checks how an edited object's node loops are written to point files. Each case builds an object
 * with a few loops and passes it to cfile_writeLoops, mostly through the fixture's write(). The
 * resulting file is then decoded into points or read at fixed header offsets. The flags select
 * which loops or runs go out, in which coordinates and in which of the two file forms. The cases
 * also check what a write does to the object's size and position and to files already on disk.
 */
#include "document/node_loop_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/node_store.h"
#include "core/system.h"
#include "edited_object.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "point_files.h"
#include "scratch_temp.h"

namespace {

using kaltest::RawPoint;
using Points = std::vector<RawPoint>;

constexpr int32_t SEL = NODE_POINT_SELECTED;

// Coordinates are given in drawing units and stored as whole thousandths, so P(3, 10, 2) holds
// 10000 and 2000. Rounding instead of truncating keeps a product that lands just under a whole
// number from losing one.
NodePoint P(int32_t code, double x, double y) {
    return NodePoint{code, int32_t(std::lround(x * 1000)), int32_t(std::lround(y * 1000))};
}

class NodeLoopWriteTest : public ::testing::Test {
  protected:
    ScratchTemp scratch;

    // The setting is module-wide and one test leaves it at 1, so without this reset later tests
    // would get repeated points in their files.
    void TearDown() override { dc_module().writeDoublePoints = 0; }

    // Writes the object's loops into a new temp file; its bytes.
    std::string write(kaltest::EditedObject& e, uint32_t flags, int32_t* count = nullptr) {
        // An empty name asks for a new temp file, and the writer puts the name it chose into this
        // buffer. The check below fails if no name came back.
        char name[256] = "";
        int32_t n =
            cfile_writeLoops(e.doc.get(), name, sizeof name, FILE_KIND_TEMP, 0, nullptr, flags);
        if (count) *count = n;
        EXPECT_NE(name[0], 0);
        return kaltest::readFile(path_join(scratch.tempDir(), name));
    }
};

// Points 3 to 5 and 8 to 9 are selected, giving two loops of three and two points, each opening
// with code 1 whatever code the point had. With CFILE_LOOPS_RUN_ENDS the last point of a run, 5
// and 9, changes from code 3 to code 2.
TEST_F(NodeLoopWriteTest, RunsOfSelectedPointsBecomeLoopsOfTheirOwn) {
    kaltest::EditedObject e;
    std::vector<NodePoint> first, second;
    for (int k = 1; k <= 10; ++k) {
        bool selected = (k >= 3 && k <= 5) || k == 8 || k == 9;
        first.push_back(P((k == 1 ? 1 : 3) | (selected ? SEL : 0), k, 0));
    }
    // A single selected point between unselected ones is no run.
    for (int k = 1; k <= 5; ++k)
        second.push_back(P((k == 1 ? 1 : 3) | (k == 3 ? SEL : 0), k, 5));
    e.addLoop(first, NODE_LOOP_MARKERS);
    e.addLoop(second);

    const struct {
        uint32_t flags;
        Points points;
        uint16_t loops;
    } cases[] = {
        {CFILE_LOOPS_SELECTED, {{1, 3, 0}, {3, 4, 0}, {3, 5, 0}, {1, 8, 0}, {3, 9, 0}}, 2},
        {CFILE_LOOPS_SELECTED | CFILE_LOOPS_RUN_ENDS,
         {{1, 3, 0}, {3, 4, 0}, {2, 5, 0}, {1, 8, 0}, {2, 9, 0}},
         2},
        // Loops with markers only, whole: the selection does not count then.
        {CFILE_LOOPS_MARKED | CFILE_LOOPS_SELECTED,
         {{1, 1, 0},
          {3, 2, 0},
          {3, 3, 0},
          {3, 4, 0},
          {3, 5, 0},
          {3, 6, 0},
          {3, 7, 0},
          {3, 8, 0},
          {3, 9, 0},
          {2, 10, 0}},
         1},
    };
    for (const auto& c : cases) {
        int32_t count = 0;
        std::string file = write(e, c.flags, &count);
        EXPECT_EQ(kaltest::compactPoints(file), c.points) << c.flags;
        EXPECT_EQ(count, int32_t(c.points.size()));
        auto p = reinterpret_cast<const uint8_t*>(file.data());
        // The loop count is the 16-bit value at byte 16 of the compact header. It shows that two
        // runs were entered as two loops, which the point list alone would not prove.
        EXPECT_EQ(bytes::getU16le(p + 16), c.loops) << c.flags;
    }
}

// The closing point turns from code 3 into code 2, and the points with code 15 do not appear in
// the decoded list. The last loop begins at 0,0, exactly where the first one ends, and its start
// must survive the dropping of repeated points.
TEST_F(NodeLoopWriteTest, WholeLoopsEndWithAnEndPointAndDropRepeatedPoints) {
    kaltest::EditedObject e;
    e.addLoop({P(1, 0, 0), P(3, 10, 0), P(3, 10, 0), P(15, 10, 2), P(15, 10, 5), P(15, 10, 8),
               P(5, 10, 10), P(3, 0, 0)});
    e.addLoop({P(1, 50, 50)});            // a start alone is no loop
    e.addLoop({P(1, 0, 0), P(2, 5, 5)});  // starts where the loop before ends
    for (int32_t doubles : {0, 1}) {
        dc_module().writeDoublePoints = doubles;
        Points want = {{1, 0, 0}, {3, 10, 0}, {5, 10, 10}, {2, 0, 0}, {1, 0, 0}, {2, 5, 5}};
        // The repeat goes right behind its twin at index 1, so the expected codes become 1, 3, 3,
        // 5, 2, 1, 2.
        if (doubles) want.insert(want.begin() + 2, {3, 10, 0});
        EXPECT_EQ(kaltest::compactPoints(write(e, 0)), want) << doubles;
    }
}

// Points go back into the object's own frame: the reference corner off, the rotation turned back,
// the slant sheared back, then mirrored within the object's size.
TEST_F(NodeLoopWriteTest, PointsAreWrittenInTheObjectsOwnFrame) {
    // With the corner at x 5, y 7, the rotation point 7,8 is first 2,1 and turning it back by 90
    // degrees gives 1,-2. The slant point 6,9 is first 1,2 and the shear adds y times tan 45,
    // giving 3,2. Mirroring takes the value from the size: 20 - 0 in x, 10 - 0 in y.
    const struct {
        const char* what;
        double rotation, slant;
        int16_t mirrorX, mirrorY;
        uint32_t flags;
        NodePoint p;
        double x, y;
    } cases[] = {
        {"reference corner", 0, 0, 0, 0, 0, P(1, 15, 9), 10, 2},
        {"no origin", 0, 0, 0, 0, CFILE_LOOPS_NO_ORIGIN, P(1, 15, 9), 15, 9},
        {"rotation", 90, 0, 0, 0, 0, P(1, 7, 8), 1, -2},
        {"slant", 0, 45, 0, 0, 0, P(1, 6, 9), 3, 2},
        {"mirror x", 0, 0, 1, 0, 0, P(1, 5, 7), 20, 0},
        {"mirror y", 0, 0, 0, 1, 0, P(1, 8, 7), 3, 10},
    };
    for (const auto& c : cases) {
        kaltest::EditedObject e;
        e.refBox()[0] = 7, e.refBox()[1] = 5;  // min y, min x
        e.obj->rotation = c.rotation;
        e.obj->slant = c.slant;
        e.obj->mirrorX = c.mirrorX;
        e.obj->mirrorY = c.mirrorY;
        e.obj->width = 20;
        e.obj->height = 10;
        // The second point only makes this a loop, since a lone start would not be written. Just
        // the first point is compared.
        e.addLoop({c.p, NodePoint{2, c.p.x + 1000, c.p.y}});
        Points got = kaltest::rawPoints(write(e, CFILE_LOOPS_RAW | c.flags));
        ASSERT_EQ(got.size(), 2u) << c.what;
        EXPECT_NEAR(got[0].x, c.x, 1e-6) << c.what;
        EXPECT_NEAR(got[0].y, c.y, 1e-6) << c.what;
        EXPECT_EQ(got[0].code, 1) << c.what;
    }
}

// The box spans 20 by 10 from corner 1,1, so the points 2,3 and 6,4 become 1,2 and 5,3 in the
// object's own frame. Position 100 and width 50 differ from the box on purpose, so it shows
// whether the object took the new values.
TEST_F(NodeLoopWriteTest, HeadersCarryTheExtentAndReferenceSizeAndTheObjectMayTakeThem) {
    auto prepare = [](kaltest::EditedObject& e) {
        double* r = e.refBox();
        r[0] = 1, r[1] = 1, r[2] = 11, r[3] = 21;  // min y, min x, max y, max x
        e.obj->posX = 100;
        e.obj->width = 50;
        e.addLoop({P(1, 2, 3), P(2, 6, 4)});
    };
    {
        kaltest::EditedObject e;
        prepare(e);
        std::string file = write(e, CFILE_LOOPS_RAW | CFILE_LOOPS_TAKE_SIZE);
        bytes::Writer want;
        want.bytes("ssZZ", 4);
        want.i16le(512);
        want.i32le(2);
        // extent back in drawing coordinates, then the frame 0 .. 20 by 0 .. 10
        for (double v : {2.0, 3.0, 6.0, 4.0, 0.0, 20.0, 0.0, 10.0})
            want.f64le(v);
        // These zeros bring the raw header to 4 + 2 + 4 + 8 * 8 + 16 = 90 bytes, the length
        // compared below.
        want.zeros(16);
        ASSERT_GE(file.size(), 90u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 90), want.data());
        EXPECT_EQ(kaltest::rawPoints(file), (Points{{1, 1, 2}, {2, 5, 3}}));
        EXPECT_EQ(e.obj->posX, 100);  // the raw form leaves the object alone
    }
    // Both rounds check the compact header from a write with value 0. The second then repeats the
    // write on a fresh object with the keeping value, because the first object has already been
    // changed.
    for (int32_t value : {0, CFILE_LOOPS_KEEP_SIZE}) {
        kaltest::EditedObject e;
        prepare(e);
        std::string file = write(e, CFILE_LOOPS_TAKE_SIZE);
        // The compact header: its loop table, box and reference size.
        auto p = reinterpret_cast<const uint8_t*>(file.data());
        EXPECT_EQ(bytes::getU16le(p + 16), 1);
        // The loop table follows the 128-byte header and two points of 10 bytes each, a 16-bit
        // code and two floats.
        EXPECT_EQ(int32_t(bytes::getU32le(p + 18)), 128 + 20);
        const float box[6] = {1, 2, 5, 3, 20, 10};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bytes::getF32le(p + 36 + 4 * i), box[i]) << i;
        if (value == CFILE_LOOPS_KEEP_SIZE) {
            // Written again with the value that keeps the size.
            kaltest::EditedObject kept;
            prepare(kept);
            char name[256] = "";
            ASSERT_EQ(cfile_writeLoops(kept.doc.get(), name, sizeof name, FILE_KIND_TEMP, value,
                                       nullptr, CFILE_LOOPS_TAKE_SIZE),
                      2);
            EXPECT_EQ(kept.obj->posX, 100);
            EXPECT_EQ(kept.obj->width, 50);
            continue;
        }
        // Taking the size replaces width 50 with 21 - 1 = 20 and moves the object from x 100 to
        // the box corner at 1,1.
        const PointDataPart& part = e.obj->kindData.pointData;
        EXPECT_EQ(e.obj->width, 20);
        EXPECT_EQ(part.naturalWidth, 20);
        EXPECT_EQ(e.obj->height, 10);
        EXPECT_EQ(part.naturalHeight, 10);
        EXPECT_EQ(e.obj->posX, 1);
        EXPECT_EQ(e.obj->posY, 1);
        EXPECT_EQ(e.obj->widthFactor, 1.0);
        EXPECT_EQ(std::vector<double>(part.extentBox, part.extentBox + 4),
                  (std::vector<double>{1, 2, 5, 3}));
    }
}

// Covers an existing library, an existing temp file, a name leading out of the directory and a
// buffer too small for the name.
TEST_F(NodeLoopWriteTest, AFileInADirectoryIsReplacedOnlyByAWholeNewOne) {
    kaltest::EditedObject e;
    e.addLoop({P(1, 0, 0), P(2, 1, 1)});
    std::string logos = scratch.base + "/logos";
    ASSERT_TRUE(path_makeDirectories(logos));
    sys_setKindDirectory(FILE_KIND_LOGO, logos.c_str());
    std::string lib = logos + "/SIGN.LGO";
    {
        std::FILE* f = std::fopen(lib.c_str(), "wb");
        std::fputs("old library", f);
        std::fclose(f);
    }
    // Starts at 0 so that the 1.0 expected below can only have come from the call.
    double scale = 0;
    char name[256] = "SIGN.LGO";
    EXPECT_EQ(cfile_writeLoops(e.doc.get(), name, sizeof name, FILE_KIND_LOGO, 0, &scale, 0), 2);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(kaltest::compactPoints(kaltest::readFile(lib)), (Points{{1, 0, 0}, {2, 1, 1}}));
    // A single entry means the library stands alone, with no intermediate file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logos), {}), 1);

    // A named temp file is replaced under its name; the count of temp files stays.
    char temp[256] = "";
    ASSERT_EQ(cfile_writeLoops(e.doc.get(), temp, sizeof temp, FILE_KIND_TEMP, 0, nullptr, 0), 2);
    int before = sys_module().tempFileCount;
    // The second write uses the raw form, so reading raw points back proves that the content under
    // the old name was really exchanged.
    ASSERT_EQ(cfile_writeLoops(e.doc.get(), temp, sizeof temp, FILE_KIND_TEMP, 0, nullptr,
                               CFILE_LOOPS_RAW),
              2);
    EXPECT_EQ(sys_module().tempFileCount, before);
    EXPECT_EQ(kaltest::rawPoints(kaltest::readFile(path_join(scratch.tempDir(), temp))).size(), 2u);

    // Nothing is written outside the directory, nor a new file whose name the caller cannot take.
    char outside[256] = "../SIGN.LGO";
    EXPECT_EQ(cfile_writeLoops(e.doc.get(), outside, sizeof outside, FILE_KIND_LOGO, 0, nullptr, 0),
              0);
    EXPECT_FALSE(std::filesystem::exists(scratch.base + "/SIGN.LGO"));
    // Four bytes cannot hold the generated name. The unchanged count below shows that no temp file
    // stays behind when the call gives up.
    char tiny[4] = "";
    EXPECT_EQ(cfile_writeLoops(e.doc.get(), tiny, sizeof tiny, FILE_KIND_TEMP, 0, nullptr, 0), 0);
    EXPECT_EQ(sys_module().tempFileCount, before);
}

}  // namespace
