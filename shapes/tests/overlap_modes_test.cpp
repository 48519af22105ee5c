#include "shapes/overlap_modes.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "loop_file_support.h"
#include "scratch_temp.h"
#include "shapes/overlap.h"

namespace {

using namespace kaltest;

class OverlapModes : public ::testing::Test {
  protected:
    ScratchTemp scratch;
    void SetUp() override { overlap_resetModule(); }
    void TearDown() override { overlap_resetModule(); }
};

// The lower square A = [0,10]² and the upper B = [5,15]², or B apart from A.
TEST_F(OverlapModes, AreasOfTheModes) {
    struct Case {
        Ring upper;
        int keepA, keepB;
        double distance;
        double area;
        size_t loops;
    } cases[] = {
        {square(5, 5, 15, 15), 0, 0, 0, 175, 1},  // Silhouette
        {square(5, 5, 15, 15), 0, 1, 0, 75, 1},   // Überlappung
        {square(5, 5, 15, 15), 0, 1, 1, 64, 1},   // Überlappung with a gap
        {square(5, 5, 15, 15), 1, 1, 0, 25, 1},   // Innen
        {square(20, 20, 30, 30), 1, 1, 0, 0, 0},  // Innen of disjoint squares
        {square(20, 20, 30, 30), 0, 0, 0, 200, 2},
        {square(-1, -1, 11, 11), 0, 1, 0, 0, 0},  // covered completely
    };
    for (const Case& c : cases) {
        std::string a = makeLoopFile(loopsPoints({square(0, 0, 10, 10)}));
        std::string b = makeLoopFile(loopsPoints({c.upper}));
        char result[256] = "";
        ASSERT_EQ(overlap_combineModes(a.c_str(), b.c_str(), c.keepA, c.keepB, c.distance, result),
                  OVL_OK);
        std::vector<Ring> out = splitLoops(readLoopFile(result));
        EXPECT_EQ(out.size(), c.loops) << c.area;
        EXPECT_NEAR(totalArea(out), c.area, 1e-6) << c.area;
    }
}

// Überfüllen of the upper square B = [5,15]² into the lower A = [0,10]² by 1: A loses B; B takes
// the strip of A within 1 of it, its two ends cut where B's outline leaves A (a corner triangle of
// 0.5 each). A vertex of A right where B's outline crosses it changes nothing.
TEST_F(OverlapModes, TrappingSpreadsTheUpperOutlineOnlyOverTheLowerOne) {
    const Ring b = square(5, 5, 15, 15);
    const Ring lowers[] = {
        square(0, 0, 10, 10),
        {{0, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}},
    };
    for (const Ring& a : lowers) {
        std::string lower = makeLoopFile(loopsPoints({a}));
        std::string upper = makeLoopFile(loopsPoints({b}));
        char lowerOut[256] = "", upperOut[256] = "";
        ASSERT_EQ(overlap_trapFiles(lower.c_str(), upper.c_str(), -1, lowerOut, upperOut), OVL_OK);
        std::vector<Ring> newA = splitLoops(readLoopFile(lowerOut));
        std::vector<Ring> newB = splitLoops(readLoopFile(upperOut));
        EXPECT_NEAR(totalArea(newA), 75, 1e-6);
        ASSERT_EQ(newB.size(), 1u);
        EXPECT_FALSE(selfCrossing(newB[0]));
        double grown = totalArea(newB) - 100;
        EXPECT_GT(grown, 0);
        EXPECT_LE(grown, 11 + 1e-6);
        EXPECT_NEAR(grown, 10, 1e-6);
        // B's part outside A is as it was, and all of B stays.
        EXPECT_NEAR(clipperArea(newB, {a}, ClipperLib::ctDifference), 75, 1e-6);
        EXPECT_NEAR(clipperArea({b}, newB, ClipperLib::ctDifference), 0, 1e-6);
    }
}

// The band [4,10]² that the upper square [5,15]² crosses at (5,10) and (10,5): each end is cut
// along the bisector down to the band's far edge, off the corner triangles (4,9)-(4,10)-(5,10)
// and (10,5)-(10,4)-(9,4). The crossings lie within an edge, on a vertex, or on the loop's first
// point.
TEST_F(OverlapModes, TrapBandEndsCutAlongTheBisector) {
    const std::vector<Ring> corners{{{4, 9}, {4, 10}, {5, 10}}, {{10, 5}, {10, 4}, {9, 4}}};
    const Ring bands[] = {
        square(4, 4, 10, 10),
        {{4, 4}, {4, 10}, {5, 10}, {10, 10}, {10, 4}},
        {{4, 4}, {4, 10}, {5, 10}, {10, 10}, {10, 5}, {10, 4}},
        {{5, 10}, {10, 10}, {10, 5}, {10, 4}, {4, 4}, {4, 10}},
    };
    for (const Ring& band : bands) {
        std::string bandFile = makeLoopFile(loopsPoints({band}));
        std::string upper = makeLoopFile(loopsPoints({square(5, 5, 15, 15)}));
        ASSERT_EQ(overlap_cutTrapBand(bandFile.c_str(), upper.c_str(), 8), 0);
        std::vector<Ring> out = splitLoops(readLoopFile(bandFile));
        double want = clipperArea({band}, corners, ClipperLib::ctDifference);
        ASSERT_EQ(out.size(), 1u) << band.size();
        EXPECT_NEAR(totalArea(out), want, 1e-6 * want) << band.size();
        EXPECT_NEAR(clipperArea(out, {band}, ClipperLib::ctXor), 1, 1e-6) << band.size();
        EXPECT_FALSE(selfCrossing(out[0])) << band.size();
        // The upper outline stays as it was.
        EXPECT_NEAR(totalArea(splitLoops(readLoopFile(upper))), 100, 1e-9);
    }
}

}  // namespace
