/*
 * Checks how a plot job is divided into a grid of segments that fit the device window, and where
 * cut positions along it land. The tests write job, margin, copy and overlap values straight into
 * the shared plot and device modules, call calc_segments, and read the grid back from that same
 * state. A second argument of 0 only counts columns and rows, while 1 also provides the rectangle
 * and enable arrays, so rectangles are asked for after an allocating call. Values set by a test
 * last until TearDown cleans up the modules.
 */
#include "output/segment_tiling.h"

#include <gtest/gtest.h>

#include <vector>

#include "output/device.h"
#include "output/plot_state.h"

namespace {

// A device window 1010 mm long with XOFFSET 10 (1000 usable) and 600 mm wide without offset.
class SegmentTilingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(plot_initModule(), 1);
        dev_module().deviceRecord = &record_;
        dev_module().plotterSettings.xOffset = 10;
        dev_module().plotterSettings.yOffset = 0;
        // The order is top, left, bottom, right; the x offset of 10 comes off the 1010 mm length
        // and leaves 1000 usable.
        const double window[4] = {600, 0, 0, 1010};
        std::copy(window, window + 4, m().deviceWindow);
        // Well below the 600 mm window, so a test stays in one row unless it sets a width of its
        // own.
        s().jobWidth = 100;
    }
    void TearDown() override {
        // The device module points into this fixture object, so the pointer has to go before the
        // fixture is destroyed.
        dev_module().deviceRecord = nullptr;
        dev_resetModule();
        plot_cleanupModule();
    }
    PlotModule& m() { return plot_module(); }
    PlotState& s() { return plot_module().plotState; }
    // One flag per segment at column + row * columns. Fetch the pointer again after calc_segments,
    // which can replace or free the matrix.
    int16_t* enable() { return plot_module().segmentEnable; }

    DeviceRecord record_;
};

// The first window takes 1000 mm and a further one the full 1010, so two reach 2010 and 2011 needs
// a third. The origin adds to the length: 990 + 11 = 1001 gives two columns. With an overlap of 20
// the third window would start at 1970, still before the job's end at 1980, hence three.
TEST_F(SegmentTilingTest, ColumnsFollowTheUsableLength) {
    struct Case {
        const char* what;
        double length;
        int32_t flags;
        int16_t betweenElements;
        double overlap, originX;
        int32_t columns;
    };
    const Case cases[] = {
        {"exactly the usable length", 1000, 0, 0, 0, 0, 1},
        {"one mm more", 1001, 0, 0, 0, 0, 2},
        {"the origin counts", 990, 0, 0, 0, 11, 2},
        {"a further window", 2010, 0, 0, 0, 0, 2},
        {"and beyond", 2011, 0, 0, 0, 0, 3},
        {"endless length", 50000, 0x1, 0, 0, 30, 1},
        {"segmenting between elements", 50000, 0, 1, 0, 0, 1},
        {"two without overlap", 1980, 0, 0, 0, 0, 2},
        {"the overlap adds one", 1980, 0, 0, 20, 0, 3},
        {"overlap with room to spare", 1500, 0, 0, 20, 0, 2},
    };
    for (const Case& c : cases) {
        s().jobLength = c.length;
        record_.flags = c.flags;
        s().segmentBetweenElements = c.betweenElements;
        m().plotOverlapAlong = c.overlap;
        m().originX = c.originX;
        EXPECT_EQ(calc_segments(nullptr, 1), PLOT_SEG_DONE) << c.what;
        EXPECT_EQ(s().columns, c.columns) << c.what;
        EXPECT_EQ(s().rows, 1) << c.what;
        EXPECT_EQ(s().usableLength, 1000) << c.what;
    }
}

TEST_F(SegmentTilingTest, PiecesAddMarginsCopiesAndGapsAndTurnWithTheJob) {
    s().jobLength = 300;
    s().jobWidth = 200;
    s().marginAlongStart = 5;
    s().marginAlongEnd = 7;
    s().marginAcrossStart = 1;
    s().marginAcrossEnd = 2;
    m().copiesAlong = 3;
    m().copyGapAlong = 10;
    m().copiesAcross = 3;
    m().copyGapAcross = 4;
    // Margins count once per piece: 300 + 5 + 7 = 312 and 200 + 1 + 2 = 203. Gaps lie only between
    // copies, so three copies have two.
    ASSERT_EQ(calc_segments(nullptr, 0), PLOT_SEG_DONE);
    EXPECT_EQ(s().pieceLength, 312);
    EXPECT_EQ(s().pieceWidth, 203);
    // 3 x 312 + 20 = 956 along fits; 3 x 203 + 8 = 617 across does not.
    EXPECT_EQ(s().columns, 1);
    EXPECT_EQ(s().rows, 2);

    // Turning swaps the job's sides but leaves the margins on their axes: 200 + 12 = 212 along and
    // 300 + 3 = 303 across.
    m().optRotate = 1;
    ASSERT_EQ(calc_segments(nullptr, 0), PLOT_SEG_DONE);
    EXPECT_EQ(s().pieceLength, 212);
    EXPECT_EQ(s().pieceWidth, 303);
}

// Column starts advance by the window less the overlap: 1000 - 20 = 980, then 980 + 1010 - 20 =
// 1970. Edges stop at the job, so the second column ends at 1980 instead of 1990 and the second
// row at 700.
TEST_F(SegmentTilingTest, RectanglesShareTheOverlapAndEndWithTheJob) {
    s().jobLength = 1980;
    s().jobWidth = 700;
    m().plotOverlapAlong = 20;
    m().plotOverlapAcross = 0;
    ASSERT_EQ(calc_segments(nullptr, 1), PLOT_SEG_DONE);
    ASSERT_EQ(s().columns, 3);
    ASSERT_EQ(s().rows, 2);
    // top, left, bottom, right
    const Box expected[] = {
        {600, 0, 0, 1000},   {600, 980, 0, 1980},   {600, 1970, 0, 1980},
        {700, 0, 600, 1000}, {700, 980, 600, 1980}, {700, 1970, 600, 1980},
    };
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t col = 0; col < 3; ++col) {
            const Box r = plot_segmentRect(col, row);
            const Box& e = expected[col + row * 3];
            EXPECT_EQ(r.top, e.top) << col << "," << row;
            EXPECT_EQ(r.left, e.left) << col << "," << row;
            EXPECT_EQ(r.bottom, e.bottom) << col << "," << row;
            EXPECT_EQ(r.right, e.right) << col << "," << row;
        }
    // A column outside the grid yields the empty box.
    EXPECT_EQ(plot_segmentRect(3, 0).top, BOX_EMPTY.top);
}

TEST_F(SegmentTilingTest, AboveFiftyColumnsTheArraysGo) {
    s().jobLength = 1001;
    ASSERT_EQ(calc_segments(nullptr, 1), PLOT_SEG_DONE);
    ASSERT_NE(s().segmentRects, nullptr);
    ASSERT_NE(enable(), nullptr);

    s().jobLength = 1000 + 50 * 1010;  // 51 columns
    // Counting alone has no column limit; only the allocating call refuses 51, and it also drops
    // the arrays left by the smaller grid.
    EXPECT_EQ(calc_segments(nullptr, 0), PLOT_SEG_DONE);
    EXPECT_EQ(s().columns, 51);
    EXPECT_EQ(calc_segments(nullptr, 1), PLOT_SEG_REFUSED);
    EXPECT_EQ(s().segmentRects, nullptr);
    EXPECT_EQ(enable(), nullptr);

    s().jobLength = 1000 + 49 * 1010;  // 50 columns still go
    EXPECT_EQ(calc_segments(nullptr, 1), PLOT_SEG_DONE);
    EXPECT_EQ(s().columns, 50);
}

TEST_F(SegmentTilingTest, AWindowBelowOneMillimetreTilesNothing) {
    s().jobLength = 100;
    struct Case {
        double window[4];
        int16_t counted, allocated;
    };
    const Case cases[] = {
        {{600, 0, 0, 0}, PLOT_SEG_REFUSED, PLOT_SEG_REFUSED},
        {{600, 5, 0, 5.5}, PLOT_SEG_REFUSED, PLOT_SEG_REFUSED},
        {{0, 0, 0, 1010}, PLOT_SEG_REFUSED, PLOT_SEG_REFUSED},
        {{0.9, 0, 0, 1010}, PLOT_SEG_REFUSED, PLOT_SEG_REFUSED},
        {{600, 3, 0, 2}, PLOT_SEG_REFUSED, PLOT_SEG_REFUSED},
        // 1 mm is a window: counted, but far more than 50 columns.
        {{1, 0, 0, 1}, PLOT_SEG_DONE, PLOT_SEG_REFUSED},
    };
    for (const Case& c : cases)
        for (int16_t allocate : {0, 1}) {
            const int16_t result = allocate ? c.allocated : c.counted;
            // A good grid first also leaves a nonzero column count, so the zero checked below
            // comes from the refusal.
            ASSERT_EQ(calc_segments(nullptr, 1), PLOT_SEG_DONE);  // arrays to free
            std::copy(c.window, c.window + 4, m().deviceWindow);
            EXPECT_EQ(calc_segments(nullptr, allocate), result) << c.window[3];
            // A refusal frees the arrays even when the call was only asked to count.
            if (result == PLOT_SEG_REFUSED) {
                EXPECT_EQ(s().segmentRects, nullptr);
            }
            if (c.counted == PLOT_SEG_REFUSED) {
                EXPECT_EQ(s().columns, 0);
            }
            // The next round begins with a call that must succeed, so the good window is put back.
            const double back[4] = {600, 0, 0, 1010};
            std::copy(back, back + 4, m().deviceWindow);
        }
}

TEST_F(SegmentTilingTest, TheChoiceOfSegmentsOutlivesGridChanges) {
    // Inverts the tiling rule without overlap: 3 columns need 1000 + 2 * 1010 = 3020 mm. A failed
    // ASSERT here leaves only the lambda, not the test.
    auto grid = [&](int32_t columns, int32_t rows) {
        s().jobLength = 1000 + (columns - 1) * 1010;
        s().jobWidth = 600 + (rows - 1) * 600;
        ASSERT_EQ(calc_segments(nullptr, 1), PLOT_SEG_DONE);
        ASSERT_EQ(s().columns, columns);
        ASSERT_EQ(s().rows, rows);
    };
    grid(3, 2);
    enable()[1 + 0 * 3] = 1;
    enable()[0 + 1 * 3] = 1;
    enable()[2 + 1 * 3] = 1;
    const int16_t* before = enable();

    grid(3, 2);  // unchanged: the same matrix
    EXPECT_EQ(enable(), before);

    // Flags follow column and row, not the flat index: (1,0) and (0,1) move from 1 and 3 to 1 and
    // 2, while (2,1) has no column left.
    grid(2, 3);
    EXPECT_EQ(std::vector<int16_t>(enable(), enable() + 6),
              (std::vector<int16_t>{0, 1, 1, 0, 0, 0}));

    // The flag of (2,1) does not return with its column, since the narrower grid dropped it; (0,1)
    // now sits at index 4.
    grid(4, 2);
    EXPECT_EQ(std::vector<int16_t>(enable(), enable() + 8),
              (std::vector<int16_t>{0, 1, 0, 0, 1, 0, 0, 0}));
}

TEST_F(SegmentTilingTest, CutPositionsLieInTheWindowAndStopAtOneHundred) {
    // The extra last entry keeps its -7 only if recording stops at the limit.
    std::vector<int32_t> list(PLOT_CUT_MAX + 1, -7);
    s().cutList = list.data();
    s().jobLength = 10;
    s().marginAlongEnd = 1;
    m().copyGapAlong = 4;
    dev_module().plotterSettings.yStripeDist = 7;
    m().copiesAlong = 3;
    m().segOffsetAlong = 20;
    m().segRect.left = 5;

    m().copyOffsetAlong = 0;
    plot_recordCut(0);  // 20 + 0 - 5 + 1 + 10 + 2
    // 20 + 14.6 - 5 + 1 + 10 + 3.5 = 44.1, stored as the whole number 44.
    m().copyOffsetAlong = 14.6;
    plot_recordCut(2);  // the last copy: half the stripe distance, 44.1
    m().copyOffsetAlong = 1000;
    plot_recordCut(1);  // 1028: beyond the window
    m().copyOffsetAlong = 982;
    plot_recordCut(1);  // 1010: the window's end is outside
    ASSERT_EQ(s().cutCount, 2);
    EXPECT_EQ(list[0], 28);
    EXPECT_EQ(list[1], 44);

    m().copyOffsetAlong = 0;
    for (int i = 0; i < 120; ++i)
        plot_recordCut(0);
    EXPECT_EQ(s().cutCount, PLOT_CUT_MAX);
    EXPECT_EQ(list[PLOT_CUT_MAX - 1], 28);
    EXPECT_EQ(list[PLOT_CUT_MAX], -7);
    // The list is local to this test, so the plot state must not keep pointing to it.
    s().cutList = nullptr;
}

}  // namespace
