#include "shapes/overlap_modes.h"

#include <gtest/gtest.h>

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

}  // namespace
