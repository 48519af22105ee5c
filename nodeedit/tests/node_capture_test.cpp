/*
 * Checks how points become stored loops, both added one at a time and read from files, and how
 * loops are written back. The file tests build a small file in memory, put it in the scratch
 * directory, read it into a fresh point-edited object and compare the loops in its store with
 * hand-worked ones. Coordinates are given in millimetres and compared in the store's whole
 * thousandths. The switch that keeps repeated places is global to the program, so tests that set
 * it must put it back.
 */
#include "nodeedit/node_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/node_store.h"
#include "core/system.h"
#include "document/doc_services.h"
#include "document/node_loop_file.h"
#include "edited_object.h"
#include "kal_test.h"
#include "nodeedit/node_edit.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "point_files.h"
#include "scratch_temp.h"

// Failures name the points.
void PrintTo(const NodePoint& p, std::ostream* os) {
    *os << "{" << p.code << ", " << p.x << ", " << p.y << "}";
}

namespace {

using kaltest::RawPoint;
using Bytes = std::vector<uint8_t>;
using Loop = std::vector<NodePoint>;

// Turns millimetres into the store's whole thousandths, rounding to the nearest: 102.5 becomes
// 102500 and -3 becomes -3000. Expected points can so be compared exactly.
NodePoint N(int32_t code, double x, double y) {
    return NodePoint{code, int32_t(std::lround(x * 1000)), int32_t(std::lround(y * 1000))};
}

// A point-edited object as point-edit mode sets it up: its loop store and its state.
struct Edit : kaltest::EditedObject {
    NodeEditState state{0, -1, nullptr, {}};
    // The object and its store both point into this Edit's own state, so the totals a test reads
    // from state are those the store keeps. The Edit must stay where it was built, since a copy's
    // pointers would still lead to the first one.
    Edit() {
        obj->nodeEdit = &state;
        store()->totals = &state.totals;
    }
    // The state is destroyed before the base class that owns the object, so the pointer to it is
    // taken out of the object first.
    ~Edit() { obj->nodeEdit = nullptr; }
};

// Codes are narrowed to 16 bits and coordinates to float, so the points chosen in the tests must
// survive that.
Bytes compact(const std::vector<RawPoint>& points, float refW, float refH) {
    std::vector<kaltest::CompactRec> recs;
    for (const RawPoint& p : points)
        recs.push_back({int16_t(p.code), float(p.x), float(p.y)});
    return kaltest::compactFile(recs, refW, refH);
}

// A file of the older form (version 768): extents and points in 1/40 mm.
Bytes legacy768(const std::vector<RawPoint>& points, int16_t minX, int16_t minY, int16_t maxX,
                int16_t maxY) {
    // The fields before the padding take 4 + 2 + 4 + 8 = 18 bytes, and the zeros fill the header
    // up to 46, where the point records of 6 bytes start. Coordinates are passed in file units, so
    // 400 stands for 10 mm.
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(768);
    w.i32le(int32_t(points.size()));
    for (int16_t v : {minX, minY, maxX, maxY})
        w.i16le(v);
    w.zeros(46 - w.size());
    for (const RawPoint& p : points) {
        w.i16le(int16_t(p.code));
        w.i16le(int16_t(p.x));
        w.i16le(int16_t(p.y));
    }
    return w.data();
}

class NodeCaptureTest : public ::testing::Test {
  protected:
    ScratchTemp scratch;

    // Starts from the services already in force and replaces only the three functions that build
    // loops, so code that reaches them through the document services gets those of point-edit
    // mode.
    void SetUp() override {
        DocServicesSnapshot services = doc_servicesSnapshot();
        services.nodeEdit.nodeAddPoint = node_addPoint;
        services.nodeEdit.nodeAddCurveRun = node_addCurveRun;
        services.nodeEdit.nodeFinishLoop = node_finishLoop;
        ASSERT_EQ(doc_installSnapshot(&services), 0);
    }
    void TearDown() override {
        doc_installSnapshot(nullptr);
        // Reset here as well as in the tests, because a failed ASSERT leaves a test before its own
        // reset.
        dc_module().writeDoublePoints = 0;
    }
    std::string put(const Bytes& data) { return scratch.tempFile(data); }
    // The writer chooses the file's name and returns it through the buffer; the name is relative
    // to the scratch directory, hence the join before reading.
    std::string writeLoops(Edit& e, uint32_t flags) {
        char name[256] = "";
        EXPECT_GT(
            cfile_writeLoops(e.doc.get(), name, sizeof name, FILE_KIND_TEMP, 0, nullptr, flags), 0);
        return kaltest::readFile(path_join(scratch.tempDir(), name));
    }
};

TEST_F(NodeCaptureTest, PointsBuildLoopsWithoutRepeatingAPlace) {
    // In the third case the knot at (1, 1) falls on the last real point, so the three fillers
    // before it go too and two of six points stay. In the fourth the later point wins: code 5 at
    // (1, 1) becomes 3. In the last the leading code 2 is stored as a start, 1.
    const struct {
        const char* what;
        int32_t doubles;
        std::vector<RawPoint> added;
        Loop stored;
    } cases[] = {
        {"the same place twice", 0, {{1, 0, 0}, {2, 1, 1}, {2, 1, 1}}, {N(1, 0, 0), N(2, 1, 1)}},
        {"the same place kept",
         1,
         {{1, 0, 0}, {2, 1, 1}, {2, 1, 1}},
         {N(1, 0, 0), N(2, 1, 1), N(2, 1, 1)}},
        {"a knot on the last point goes with its fillers",
         0,
         {{1, 0, 0}, {2, 1, 1}, {15, 2, 2}, {15, 3, 3}, {15, 4, 4}, {5, 1, 1}},
         {N(1, 0, 0), N(2, 1, 1)}},
        {"a point on a knot replaces it",
         0,
         {{1, 0, 0}, {5, 1, 1}, {3, 1, 1}},
         {N(1, 0, 0), N(3, 1, 1)}},
        {"a first point that is no start opens a loop",
         0,
         {{2, 4, 5}, {2, 6, 7}},
         {N(1, 4, 5), N(2, 6, 7)}},
    };
    for (const auto& c : cases) {
        Edit e;
        dc_module().writeDoublePoints = c.doubles;
        for (const RawPoint& p : c.added)
            EXPECT_EQ(node_addPoint(e.doc.get(), e.obj.get(), p.code, p.x, p.y, 0), 1) << c.what;
        // Adding leaves the loop open with its slot locked; finishing it releases the slot, which
        // the -1 below confirms.
        node_finishLoop(e.doc.get(), 0);
        EXPECT_EQ(e.state.lockedSlot, -1);
        auto loops = e.loops();
        ASSERT_EQ(loops.size(), 1u) << c.what;
        EXPECT_EQ(loops[0], c.stored) << c.what;
        EXPECT_EQ(e.state.totals.pointTotal, int32_t(c.stored.size())) << c.what;
    }

    // Added selected: every point marked, the loop shown with markers and selected, its box kept.
    Edit e;
    node_addPoint(e.doc.get(), e.obj.get(), 1, 1, 2, NODE_ADD_SELECTED);
    node_addPoint(e.doc.get(), e.obj.get(), 2, -3, 4, NODE_ADD_SELECTED);
    // The start code closes the selected loop and opens an unselected one, so the second loop must
    // carry no flags and add nothing to the selected total. A lone start point still counts as a
    // loop.
    node_addPoint(e.doc.get(), e.obj.get(), 1, 9, 9, 0);
    node_finishLoop(e.doc.get(), 0);
    auto loops = e.loops();
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0],
              (Loop{N(1 | NODE_POINT_SELECTED, 1, 2), N(2 | NODE_POINT_SELECTED, -3, 4)}));
    const NodeLoop& first = e.store()->nodeLoops[0];
    EXPECT_EQ(first.flags, NODE_LOOP_MARKERS | NODE_LOOP_SELECTED);
    EXPECT_EQ(first.selectedPoints, 2);
    EXPECT_EQ((std::vector<int32_t>{first.minX, first.minY, first.maxX, first.maxY}),
              (std::vector<int32_t>{-3000, 2000, 1000, 4000}));
    EXPECT_EQ(e.store()->nodeLoops[1].flags, 0u);
    EXPECT_EQ(e.state.totals.selectedTotal, 2);

    // A loop's buffer is never written past, and no point is lost: the loop ends on the point
    // that would leave no room for a curve segment, and the next loop starts there.
    Edit full;
    // Gives 6501 points, each at x = i, so a point's place tells its index and the last point of
    // the first loop must lie at its size less one. The point at the cut is stored twice, which
    // makes 6502 records in all.
    for (int i = 0; i <= 6500; ++i)
        ASSERT_EQ(node_addPoint(full.doc.get(), full.obj.get(), i == 0 ? 1 : 2, i, 0, 0), 1);
    node_finishLoop(full.doc.get(), 0);
    loops = full.loops();
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_LE(loops[0].size(), 6500u);
    EXPECT_EQ(loops[0].back(), N(2, double(loops[0].size() - 1), 0));
    EXPECT_EQ(loops[1].front(), N(1, double(loops[0].size() - 1), 0));
    EXPECT_EQ(loops[0].size() + loops[1].size(), 6502u);
}

// Loops are split below the store's largest slot: at a line point after 4500 records, at any
// point after 5500; the point that ends one loop starts the next.
TEST_F(NodeCaptureTest, ALongLoopIsSplitAtThePointThatStartsTheNextOne) {
    const struct {
        int32_t code;
        size_t firstLength;
    } cases[] = {{2, 4502}, {3, 5502}};
    for (const auto& c : cases) {
        std::vector<RawPoint> points;
        for (int i = 0; i < 6000; ++i)
            points.push_back({i == 0 ? 1 : c.code, double(i), 0});
        std::string name = put(compact(points, 1, 1));
        Edit e;
        EXPECT_EQ(cfile_readLoops(e.doc.get(), name.c_str(), 0, 0, 0, 0), 6000);
        auto loops = e.loops();
        ASSERT_EQ(loops.size(), 2u) << c.code;
        // The index of the shared point, and its x as well: 4501 for line points. It ends the
        // first loop as a line point whatever its code was, and starts the second, which holds
        // 6000 - 4502 + 1 = 1499 points.
        int32_t split = int32_t(c.firstLength) - 1;
        ASSERT_EQ(loops[0].size(), c.firstLength);
        EXPECT_EQ(loops[0].back(), N(2, split, 0));
        EXPECT_EQ(loops[0][split - 1], N(c.code, split - 1, 0));
        ASSERT_EQ(loops[1].size(), 6000 - c.firstLength + 1);
        EXPECT_EQ(loops[1].front(), N(1, split, 0));
        EXPECT_EQ(loops[1].back(), N(c.code, 5999, 0));
    }
}

// A loop long already when a curve run begins is cut where the buffer ends: every point is read,
// no loop holds more than the largest buffer, and each loop starts on the last point of the one
// before.
TEST_F(NodeCaptureTest, ACurveRunPastTheBufferGoesOnInTheNextLoop) {
    std::vector<RawPoint> points;
    // Lays the line points on a grid 100 wide and 54 high, away from the knots, which start at x =
    // 200.
    for (int i = 0; i < 5400; ++i)
        points.push_back({i == 0 ? 1 : 2, double(i % 100), double(i / 100)});
    // With three fillers to a segment, the knots and the line point that ends them need 4 × 1001 =
    // 4004 records, far more than their 1001 points in the file.
    for (int i = 0; i < 1000; ++i)
        points.push_back({5, 200.0 + (i % 50) * 3, double(i / 50) * 3 + (i % 2)});
    points.push_back({2, 400, 400});
    std::string name = put(compact(points, 1, 1));
    Edit e;
    dc_module().writeDoublePoints = 1;  // the grid repeats no place, but nothing may be dropped
    EXPECT_EQ(cfile_readLoops(e.doc.get(), name.c_str(), 0, 0, 1, 0), int32_t(points.size()));
    dc_module().writeDoublePoints = 0;
    auto loops = e.loops();
    ASSERT_GE(loops.size(), 2u);
    size_t real = 0;
    for (size_t k = 0; k < loops.size(); ++k) {
        EXPECT_LE(loops[k].size(), size_t(DC_SLOT_SIZES[0])) << k;
        EXPECT_EQ(loops[k].front().code & 0xF, PT_START) << k;
        EXPECT_EQ(loops[k].back().code & 0xF, PT_LINE) << k;
        // Fillers are not in the file, so only the other codes are counted; the mask drops flag
        // bits above the code.
        for (const NodePoint& p : loops[k])
            real += (p.code & 0xF) != 15 ? 1 : 0;
        if (k > 0) {
            EXPECT_EQ(loops[k].front().x, loops[k - 1].back().x) << k;
            EXPECT_EQ(loops[k].front().y, loops[k - 1].back().y) << k;
        }
    }
    // Each cut stores one point twice, so there is one point more than in the file for every loop
    // after the first: 6402 for two loops.
    EXPECT_EQ(real, points.size() + loops.size() - 1);
    EXPECT_EQ(loops.back().back(), N(2, 400, 400));
}

// Spline knots read from a file become runs: per segment three fillers on the curve and the knot.
TEST_F(NodeCaptureTest, SplineRunsAreReadAsKnotsWithFillersBetween) {
    // Builds the expected records of a straight run with knots 10 mm apart. Evenly spaced knots on
    // a line put the fillers at the quarters, so from 0 the records lie at 2.5, 5, 7.5 and 10.
    // Only the knot at the far end takes lastCode.
    auto run = [](double from, double to, int32_t lastCode) {
        Loop out;
        for (double x = from; x < to; x += 10) {
            for (double f : {2.5, 5.0, 7.5})
                out.push_back(N(15, x + f, 0));
            out.push_back(N(x + 10 == to ? lastCode : 5, x + 10, 0));
        }
        return out;
    };
    auto join = [](Loop a, const Loop& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A line point that ends a run is its last knot and keeps code 2, while a run cut off by a new
    // start or the end of the file keeps 5 on its last knot. A start with a single knot has no
    // curve to draw and becomes a plain line without fillers.
    const struct {
        const char* what;
        std::vector<RawPoint> file;
        std::vector<Loop> loops;
    } cases[] = {
        {"ended by a line point",
         {{1, 0, 0}, {5, 10, 0}, {5, 20, 0}, {2, 30, 0}},
         {join({N(1, 0, 0)}, run(0, 30, 2))}},
        {"ended by the next loop's start",
         {{1, 0, 0}, {5, 10, 0}, {5, 20, 0}, {1, 0, 10}, {2, 5, 10}},
         {join({N(1, 0, 0)}, run(0, 20, 5)), {N(1, 0, 10), N(2, 5, 10)}}},
        {"open at the end of the file",
         {{1, 0, 0}, {5, 10, 0}, {5, 20, 0}},
         {join({N(1, 0, 0)}, run(0, 20, 5))}},
        {"of two knots", {{1, 0, 0}, {5, 10, 0}}, {{N(1, 0, 0), N(2, 10, 0)}}},
    };
    for (const auto& c : cases) {
        std::string name = put(compact(c.file, 1, 1));
        Edit e;
        EXPECT_EQ(cfile_readLoops(e.doc.get(), name.c_str(), 0, 0, 0, 0), int32_t(c.file.size()));
        EXPECT_EQ(e.loops(), c.loops) << c.what;
    }

    // A run longer than the spline work arrays is taken in pieces; nothing is lost.
    std::vector<RawPoint> file = {{1, 0, 0}};
    for (int i = 1; i <= 1200; ++i)
        file.push_back({5, double(i), 0});
    file.push_back({2, 1201, 0});
    std::string name = put(compact(file, 1, 1));
    Edit e;
    cfile_readLoops(e.doc.get(), name.c_str(), 0, 0, 0, 0);
    auto loops = e.loops();
    ASSERT_EQ(loops.size(), 1u);
    // The start is followed by 1201 segments of three fillers and a knot, 4805 records. A knot
    // lost or doubled where two pieces meet would change this count or the 1202 real points.
    EXPECT_EQ(loops[0].size(), 1u + 4 * 1201);
    EXPECT_EQ(e.store()->nodeLoops[0].realPoints, 1202);
    EXPECT_EQ(loops[0].back(), N(2, 1201, 0));
}

// Every form is placed at the object's position; compact files at their reference size (or 1 /
// scale), the older forms in 1/40 mm from their smallest point, raw streams as they are or
// relative to their extent.
TEST_F(NodeCaptureTest, EachFormIsSizedAndPlacedAtTheObjectsPosition) {
    const std::vector<RawPoint> two = {{1, 2, 3}, {2, 4, 5}};
    // Height stands before width in each case. At its reference size of 10 by 10, a file read at
    // height 20 and width 5 doubles y and halves x, so (2, 3) lands at (101, 206). With the
    // offsets flag the two are shifts instead: scale 4 divides (2, 3) to (0.5, 0.75), and adding
    // 2, 1 and the position gives (102.5, 201.75).
    const struct {
        const char* what;
        Bytes file;
        double height, width, scale;
        uint32_t flags;
        Loop loop;
    } cases[] = {
        {"compact as it is", compact(two, 10, 10), 0, 0, 0, 0, {N(1, 102, 203), N(2, 104, 205)}},
        {"compact at its reference size",
         compact(two, 10, 10),
         20,
         5,
         0,
         0,
         {N(1, 101, 206), N(2, 102, 210)}},
        {"compact scaled and offset",
         compact(two, 10, 10),
         1,
         2,
         4,
         CFILE_READ_OFFSETS,
         {N(1, 102.5, 201.75), N(2, 103, 202.25)}},
        {"older form",
         legacy768({{1, 400, 800}, {2, 800, 1600}}, 400, 800, 800, 1600),
         0,
         0,
         0,
         0,
         {N(1, 100, 200), N(2, 110, 220)}},
        {"older form at a size",
         legacy768({{1, 400, 800}, {2, 800, 1600}}, 400, 800, 800, 1600),
         5,
         2,
         0,
         0,
         {N(1, 100, 200), N(2, 102, 205)}},
        {"raw as it is",
         kaltest::rawPointStream({{1, 5, 6}, {2, 7, 8}}),
         0,
         0,
         0,
         0,
         {N(1, 5, 6), N(2, 7, 8)}},
        {"raw relative to its extent",
         kaltest::rawPointStream({{1, 5, 6}, {2, 7, 8}}),
         0,
         0,
         0,
         CFILE_READ_RAW_RELATIVE,
         {N(1, 106, 208), N(2, 108, 210)}},
    };
    for (const auto& c : cases) {
        std::string name = put(c.file);
        Edit e;
        e.obj->posX = 100;
        e.obj->posY = 200;
        EXPECT_EQ(cfile_readLoops(e.doc.get(), name.c_str(), c.height, c.width, c.scale, c.flags),
                  2)
            << c.what;
        EXPECT_EQ(e.loops(), std::vector<Loop>{c.loop}) << c.what;
    }
    Edit e;
    // A file that cannot be found gives 0 points and leaves the store without a loop.
    EXPECT_EQ(cfile_readLoops(e.doc.get(), "MISSING.TMP", 0, 0, 0, 0), 0);
    EXPECT_EQ(e.store()->nodeLoopCount, 0);
}

TEST_F(NodeCaptureTest, AMirroredPointAtZeroIsWrittenAtTheWidthAndReadBackAtZero) {
    Edit out;
    out.obj->mirrorX = 1;
    out.obj->width = 20;
    out.obj->height = 10;
    double* r = out.refBox();
    // The box holds y before x, so these are the top and the right edge, matching the height and
    // width above. Mirroring writes x as 20 - x: 0 becomes 20 and 4 becomes 16, and reading at the
    // same size turns them back.
    r[2] = 10, r[3] = 20;
    out.addLoop({N(1, 0, 3), N(2, 4, 3)});
    std::string file = writeLoops(out, 0);
    EXPECT_EQ(kaltest::compactPoints(file), (std::vector<RawPoint>{{1, 20, 3}, {2, 16, 3}}));

    Edit in;
    in.obj->mirrorX = 1;
    in.obj->width = 20;
    in.obj->height = 10;
    std::string name = put(Bytes(file.begin(), file.end()));
    ASSERT_EQ(cfile_readLoops(in.doc.get(), name.c_str(), 10, 20, 0, 0), 2);
    EXPECT_EQ(in.loops(), (std::vector<Loop>{{N(1, 0, 3), N(2, 4, 3)}}));
}

// Read into a turned, slanted, mirrored object and written back, a file keeps its points.
TEST_F(NodeCaptureTest, LoopsReadAndWrittenBackKeepTheirPlaceInTheObjectsFrame) {
    const std::vector<RawPoint> square = {{1, 0, 0}, {3, 10, 0}, {3, 10, 5}, {2, 0, 5}};
    std::string name = put(compact(square, 10, 5));
    Edit e;
    e.obj->posX = 30;
    e.obj->posY = 40;
    e.obj->rotation = 30;
    e.obj->slant = 10;
    e.obj->mirrorY = 1;
    e.obj->width = 10;
    e.obj->height = 5;
    ASSERT_EQ(cfile_readLoops(e.doc.get(), name.c_str(), 5, 10, 0, CFILE_READ_REF_BOX), 4);
    // The box read with this flag is the position, y first, and then the position plus height and
    // width: 40, 30, 40 + 5 and 30 + 10.
    EXPECT_EQ(std::vector<double>(e.refBox(), e.refBox() + 4),
              (std::vector<double>{40, 30, 45, 40}));
    // The first corner, mirrored to the top of the object, sheared by -tan 10 degrees, turned by
    // 30 degrees and moved to the position.
    auto loops = e.loops();
    ASSERT_EQ(loops.size(), 1u);
    // Mirroring gives (0, 5) and the shear moves x to -0.882. The turn makes that (-3.264, 3.889),
    // and adding (30, 40) gives 26.736 and 43.889 mm.
    EXPECT_EQ(loops[0][0], (NodePoint{1, 26736, 43889}));

    std::vector<RawPoint> back = kaltest::compactPoints(writeLoops(e, 0));
    ASSERT_EQ(back.size(), square.size());
    for (size_t i = 0; i < square.size(); ++i) {
        EXPECT_EQ(back[i].code, square[i].code) << i;
        // The store rounds each turned point to whole thousandths, so the way back can miss by
        // about that much, while the codes must match exactly.
        EXPECT_NEAR(back[i].x, square[i].x, 2e-3) << i;
        EXPECT_NEAR(back[i].y, square[i].y, 2e-3) << i;
    }
}

}  // namespace
