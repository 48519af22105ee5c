/*
 * Checks how the plot module derives the job's total size from copies, gaps and rotation, and its
 * four margins from marks and weed frame; each test writes the inputs into the shared module
 * state, calls one update function and reads the results back from that state.
 */
#include "output/plot_extent.h"

#include <gtest/gtest.h>

#include "output/plot_state.h"

namespace {

class PlotExtent : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(plot_initModule(), 1); }
    void TearDown() override { plot_cleanupModule(); }
    PlotModule& m() { return plot_module(); }
    PlotState& s() { return plot_module().plotState; }
};

TEST_F(PlotExtent, CopiesAndGapsMakeTheTotals) {
    s().jobLength = 100;
    s().jobWidth = 40;
    m().copiesAlong = 3;
    m().copyGapAlong = 5;
    plot_updateJobTotals();
    // Three copies have two gaps between them: 3 * 100 + 2 * 5 = 310.
    EXPECT_DOUBLE_EQ(m().jobTotalLength, 310);
    EXPECT_DOUBLE_EQ(m().jobTotalWidth, 40);

    // Turned, the job's width lies along the media.
    m().optRotate = 1;
    plot_updateJobTotals();
    EXPECT_DOUBLE_EQ(m().jobTotalLength, 3 * 40 + 2 * 5);
    EXPECT_DOUBLE_EQ(m().jobTotalWidth, 100);
}

TEST_F(PlotExtent, MarksAndTheWeedFrameSetTheMargins) {
    // The larger demand wins: marks need 14, a weed frame its distance, so 10 gives 14 and 20
    // gives 20. With the frame off, its distance is ignored.
    const struct {
        int16_t weedFrame;
        double distance;
        uint32_t marks;
        double margin;
    } cases[] = {
        {1, 10, PLOT_F_REGISTRATION_MARKS, 14},
        {1, 20, PLOT_F_REGISTRATION_MARKS, 20},
        {0, 20, PLOT_F_CUT_MARKS, 14},
        {1, 10, 0, 10},
        {0, 10, 0, 0},
    };
    for (const auto& c : cases) {
        m().optWeedFrame = c.weedFrame;
        s().weedFrameDistance = c.distance;
        s().flags = c.marks;
        // Even at this legend level, the call with a null document adds no legend room.
        s().legendLevel = 2;
        plot_updateJobMargins(nullptr);
        EXPECT_DOUBLE_EQ(s().marginAlongStart, c.margin) << c.distance << " " << c.marks;
        EXPECT_DOUBLE_EQ(s().marginAlongEnd, c.margin);
        EXPECT_DOUBLE_EQ(s().marginAcrossStart, c.margin);
        EXPECT_DOUBLE_EQ(s().marginAcrossEnd, c.margin);
    }
}

}  // namespace
