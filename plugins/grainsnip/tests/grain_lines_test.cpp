// Grey levels, thicknesses, the line patterns' loops and the weeding border of the photo cut.
#include "plugins/grainsnip/grain_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "contour_points.h"

namespace {

using kaltest::contourPoints;

// An expected contour point. The loops listed in these tests open with code 1 and end by repeating
// their first coordinates under code 2, so a plain rectangle takes five entries. In a dot, two
// entries of code 10 stand between: the first holds the centre, the second has the radius in x.
struct Pt {
    int32_t code;
    double x;
    double y;
};

// Compares codes exactly and coordinates within 1e-9, because the wanted values are decimal
// results such as 4.875 that may carry rounding. The size assertion leaves this helper alone, not
// the test that called it, and it has to come first because the loop indexes got by the length of
// want.
void expectPoints(const Contour* c, const std::vector<Pt>& want) {
    const std::vector<ContourPoint> got = contourPoints(c);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9);
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9);
    }
}

// Grey levels by row, row 0 the bottom row.
struct Image {
    std::vector<std::vector<uint8_t>> rows;
    int32_t fetches = 0;
};

// Stands in for the image source of a GrainJob. It writes just the pixels of the row and leaves
// the slack behind them untouched. A row outside the image makes at() throw, so a pattern that
// reads too far fails its test instead of drawing from stray memory.
int fetchRow(void* context, int32_t row, uint8_t* grey) {
    auto* image = static_cast<Image*>(context);
    ++image->fetches;
    const std::vector<uint8_t>& levels = image->rows.at(size_t(row));
    std::copy(levels.begin(), levels.end(), grey);
    return 1;
}

// Gives each test an empty path and builds jobs over images written as literals. Loops pile up in
// the path in drawing order, so a test that draws twice finds the second result at the next index
// unless it clears the path in between.
class GrainPattern : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        path_ = path_create(1);
        ASSERT_NE(path_, nullptr);
    }
    void TearDown() override {
        // The path goes before the modules are shut down, and those close in the reverse order of
        // SetUp.
        path_destroy(path_);
        path_cleanupModule();
        contour_cleanupModule();
    }

    // D 3, S 16, R 1, brightness and contrast 0: Hn 0.75, Hx 2.25, inc 0.1.
    GrainJob job(int32_t type, std::vector<std::vector<uint8_t>> rows, int32_t reduction = 1) {
        // The job will point into image_ and grey_, so a further call to job() replaces the data
        // under an earlier one. At least one row is needed, and the rows must be equally long,
        // since the width is taken from row 0.
        image_.rows = std::move(rows);
        GrainJob j;
        j.type = type;
        j.reduction = reduction;
        j.width = int32_t(image_.rows.at(0).size());
        j.height = int32_t(image_.rows.size());
        j.thickness = gs_thickness(3.0, 0, 0);
        // The buffer is longer than the row by the slack, because converting packed pixels works
        // in whole bytes and may write levels past the width.
        grey_.assign(size_t(j.width + GREY_ROW_SLACK), 0);
        j.grey = grey_.data();
        j.fetch = fetchRow;
        j.fetchContext = &image_;
        return j;
    }
    // The contour is looked up in the path and nothing here destroys it. A failed lookup is
    // recorded as a test failure and gives null.
    Contour* loop(int32_t index) {
        Contour* c = nullptr;
        EXPECT_EQ(path_getLoop(path_, index, &c), 0);
        return c;
    }
    int32_t loops() { return path_query(path_, PATH_Q_LOOPS, nullptr); }

    Path* path_ = nullptr;
    Image image_;
    std::vector<uint8_t> grey_;
};

// Each field is judged by itself. Types 0 to 5 are usable, so 6 and -1 become 0; a reduction below
// 1 becomes 1; step counts 0 and 1 become 16, while 2 and 256 stay; a line distance of 0 becomes
// 3. The distance 0.05 survives here although the settings dialog refuses it on OK.
TEST(GrainSettingsRead, UnusableStoredValuesReadAsDefaults) {
    struct Case {
        int32_t type, reduction, stepCount;
        double lineDist;
        int32_t wantType, wantReduction, wantSteps;
        double wantDist;
    } cases[] = {
        {6, 0, 0, 0, 0, 1, 16, 3.0},
        {-1, -3, 1, 0, 0, 1, 16, 3.0},
        {5, 4, 256, 1.5, 5, 4, 256, 1.5},
        {3, 1, 2, 0.05, 3, 1, 2, 0.05},
    };
    for (const Case& c : cases) {
        GrainSettings s;
        s.type = c.type, s.reduction = c.reduction, s.stepCount = c.stepCount;
        s.lineDist = c.lineDist;
        gs_settingsSane(&s);
        EXPECT_EQ(s.type, c.wantType);
        EXPECT_EQ(s.reduction, c.wantReduction);
        EXPECT_EQ(s.stepCount, c.wantSteps);
        EXPECT_EQ(s.lineDist, c.wantDist);
    }
}

// The expected widths follow Hn = D * (0.25 - 0.05 * brightness - 0.05 * contrast) and Hx = D *
// (0.75 - 0.05 * brightness + 0.05 * contrast), held between 0.07 D and 0.92 D. With D 3,
// brightness 2 and contrast -1 this gives 0.6 and 1.8. At 5/5 the formula would put Hn at -0.75,
// so the floor of 0.21 applies.
TEST(GrainGrey, ThicknessRangeFollowsBrightnessAndContrastWithinItsLimits) {
    const double d = 3.0;
    struct Case {
        int32_t brightness, contrast;
        double hn, hx;
    } cases[] = {
        {0, 0, 0.75, 2.25},
        {5, 5, 0.07 * d, 0.75 * d},   // Hn raised to its floor
        {-5, 5, 0.25 * d, 0.92 * d},  // Hx lowered to its ceiling
        {2, -1, 0.25 * d - 0.1 * d + 0.05 * d, 0.75 * d - 0.1 * d - 0.05 * d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.brightness << "/" << c.contrast);
        const GrainThickness t = gs_thickness(d, c.brightness, c.contrast);
        EXPECT_NEAR(t.widthMin, c.hn, 1e-9);
        EXPECT_NEAR(t.widthMax, c.hx, 1e-9);
    }
}

TEST(GrainGrey, StepCountSetsTheShiftAndLuminanceWeighsTheChannels) {
    // For a power of two the shift leaves just that many levels of 256: 16 steps shift by 4, since
    // 256 >> 4 is 16. A count between powers takes the shift of the lower one, so 3 acts like 2. A
    // count of 1 gives the same shift as 128.
    const int32_t shifts[][2] = {{16, 4}, {128, 1}, {2, 7}, {256, 0}, {64, 2}, {3, 7}, {1, 1}};
    for (const auto& s : shifts)
        EXPECT_EQ(gs_greyShift(s[0]), s[1]) << s[0];
    // The results are whole numbers rounded down, and the three pure colours add up to 253. White
    // must still reach 255, so the channels may not be cut to whole numbers before they are added.
    EXPECT_EQ(gs_luminance(255, 0, 0), 76);
    EXPECT_EQ(gs_luminance(0, 255, 0), 150);
    EXPECT_EQ(gs_luminance(0, 0, 255), 27);
    EXPECT_EQ(gs_luminance(255, 255, 255), 255);
    EXPECT_EQ(gs_luminance(0, 0, 0), 0);
}

TEST(GrainGrey, RowsOfEveryDepthBecomeLevels) {
    // Black, white, pure red, mid grey.
    const uint8_t palette[] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 128, 128, 128};
    // The filler 0xAA is no level that these conversions produce, so it shows where writing
    // stopped.
    std::vector<uint8_t> grey(9 + GREY_ROW_SLACK, 0xAA);

    // 1 bit, 9 pixels: the second byte fills 16 levels.
    const uint8_t bits1[] = {0b01010101, 0b10000000};
    // The highest bit is the leftmost pixel. The two arguments after the palette are its number of
    // entries and the grey shift, so white becomes 255 >> 4 = 15. Index 16 must still hold the
    // filler: the conversion finishes the byte it has begun but starts no further one.
    gs_convertRow(bits1, 9, 1, palette, 4, 4, grey.data());
    EXPECT_EQ(std::vector<uint8_t>(grey.begin(), grey.begin() + 17),
              (std::vector<uint8_t>{0, 15, 0, 15, 0, 15, 0, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0xAA}));

    const uint8_t bits4[] = {0x12, 0x30};
    // The high half of a byte is the left pixel, so the indexes read 1, 2, 3 and then the padding
    // 0. The fourth level was 15 from the conversion above, and its change to 0 shows that the
    // unused half byte is converted too.
    gs_convertRow(bits4, 3, 4, palette, 4, 4, grey.data());
    EXPECT_EQ(std::vector<uint8_t>(grey.begin(), grey.begin() + 4),
              (std::vector<uint8_t>{15, 76 >> 4, 128 >> 4, 0}));

    // 24 bits arrive as blue, green, red.
    const uint8_t bits24[] = {0, 0, 255, 255, 0, 0};
    // Without a palette the colours come straight from the pixels. Shift 0 keeps the full
    // luminance, so red gives 76 and blue 27; a swapped channel order would exchange the two.
    gs_convertRow(bits24, 2, 24, nullptr, 0, 0, grey.data());
    EXPECT_EQ(grey[0], 76);
    EXPECT_EQ(grey[1], 27);

    // StepCount 2: every pixel is level 0 or 1.
    gs_convertRow(bits4, 4, 4, palette, 4, gs_greyShift(2), grey.data());
    // The shift is 7 here, so a luminance of 128 or more gives 1: white 255 and mid grey 128 do,
    // red 76 and black do not.
    EXPECT_EQ(std::vector<uint8_t>(grey.begin(), grey.begin() + 4),
              (std::vector<uint8_t>{1, 0, 1, 0}));

    // Another depth leaves the row alone.
    grey.assign(grey.size(), 7);
    gs_convertRow(bits24, 2, 16, nullptr, 0, 0, grey.data());
    EXPECT_EQ(grey[0], 7);
}

TEST(GrainGrey, IndexesBeyondTheColourTableCountAsBlack) {
    // The table is exactly 48 bytes long, so looking up index 16 or higher would read past its
    // end. White entries make the difference visible, because a missing entry must come out as 0
    // and not as 15.
    std::vector<uint8_t> palette(16 * 3, 255);  // a 16-entry table, all white
    std::vector<uint8_t> pixels(256);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i);
    std::vector<uint8_t> grey(256 + GREY_ROW_SLACK, 0xAA);
    gs_convertRow(pixels.data(), 256, 8, palette.data(), 16, 4, grey.data());
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_EQ(grey[size_t(i)], i < 16 ? 15 : 0) << i;
}

TEST_F(GrainPattern, TopStripeOfABlackAndAWhitePixel) {
    gs_patternRow(job(PATTERN_STRIPES_TOP, {{0, 15}}), path_, 0);
    ASSERT_EQ(loops(), 1);
    // A stripe is 3 longer than its pixels: pixel i sits at x = 3 + 3i, with a tapered end on
    // either side. The upper edge stays at y 3 and the lower one hangs below it by the thickness,
    // 2.25 - 0.1 * level. Black reaches down to 0.75 and white to 2.25. The tips lie halfway down
    // the full thickness, at 3 - 1.125 = 1.875.
    expectPoints(loop(0), {{1, 0, 1.875},
                           {2, 1.5, 3},
                           {2, 7.5, 3},
                           {2, 9, 1.875},
                           {2, 7.5, 0.75},
                           {2, 6, 2.25},
                           {2, 3, 0.75},
                           {2, 1.5, 0.75},
                           {2, 0, 1.875}});
}

TEST_F(GrainPattern, AFlatRowBecomesOneSegment) {
    gs_patternRow(job(PATTERN_STRIPES_TOP, {std::vector<uint8_t>(10, 15)}), path_, 0);
    // Ten equal pixels leave two points on the lower edge, at x 3 and 30, because points inside a
    // level run are dropped. The corners at 1.5 and 31.5 keep the full black thickness although
    // the pixels are white.
    expectPoints(loop(0), {{1, 0, 1.875},
                           {2, 1.5, 3},
                           {2, 31.5, 3},
                           {2, 33, 1.875},
                           {2, 31.5, 0.75},
                           {2, 30, 2.25},
                           {2, 3, 2.25},
                           {2, 1.5, 0.75},
                           {2, 0, 1.875}});
}

TEST_F(GrainPattern, BottomAndCentredStripes) {
    gs_patternRow(job(PATTERN_STRIPES_BOTTOM, {{0, 15}, {0, 15}}), path_, 1);
    // Row 1 stands on y 3 and its upper edge carries the grey: 3 + 2.25 = 5.25 for black, 3 + 0.75
    // = 3.75 for white.
    expectPoints(loop(0), {{1, 0, 4.125},
                           {2, 1.5, 5.25},
                           {2, 3, 5.25},
                           {2, 6, 3.75},
                           {2, 7.5, 5.25},
                           {2, 9, 4.125},
                           {2, 7.5, 3},
                           {2, 1.5, 3},
                           {2, 0, 4.125}});

    gs_patternRow(job(PATTERN_STRIPES_CENTRED, {{0, 15}}), path_, 0);
    // The thickness is split evenly about the middle of the row, y 1.5, so black lies 1.125 and
    // white 0.375 to either side. The index is 1 because the bottom stripe is still in the path.
    expectPoints(loop(1), {{1, 0, 1.5},
                           {2, 1.5, 2.625},
                           {2, 3, 2.625},
                           {2, 6, 1.875},
                           {2, 7.5, 2.625},
                           {2, 9, 1.5},
                           {2, 7.5, 0.375},
                           {2, 6, 1.125},
                           {2, 3, 0.375},
                           {2, 1.5, 0.375},
                           {2, 0, 1.5}});
}

// A run along the first edge must not swallow the corner before the second edge.
TEST_F(GrainPattern, TheSecondEdgeKeepsTheCornerOfTheStripesEnd) {
    // Equal black pixels put the run and both corners on one height. The run's end at x 9 and the
    // corner at 10.5 must stay separate points on the upper edge, and so must 3 and 1.5 on the
    // lower edge on the way back.
    gs_patternRow(job(PATTERN_STRIPES_CENTRED, {{0, 0, 0}}), path_, 0);
    expectPoints(loop(0), {{1, 0, 1.5},
                           {2, 1.5, 2.625},
                           {2, 9, 2.625},
                           {2, 10.5, 2.625},
                           {2, 12, 1.5},
                           {2, 10.5, 0.375},
                           {2, 3, 0.375},
                           {2, 1.5, 0.375},
                           {2, 0, 1.5}});
}

TEST_F(GrainPattern, PairedStripesOfAnOddImageEndOnTheLastRowForBothHalves) {
    GrainJob j = job(PATTERN_STRIPES_PAIRED, {{0}, {15}, {5}});
    ASSERT_EQ(gs_patternPass(j, path_, nullptr, nullptr), 1);
    ASSERT_EQ(loops(), 2);
    // Two rows share one stripe about the line y 3. Row 0, black, sets the lower edge at 3 - 2.25
    // = 0.75, and row 1, white, sets the upper edge at 3 + 0.75 = 3.75.
    expectPoints(loop(0), {{1, 0, 3},
                           {2, 1.5, 5.25},
                           {2, 3, 3.75},
                           {2, 4.5, 5.25},
                           {2, 6, 3},
                           {2, 4.5, 0.75},
                           {2, 3, 0.75},
                           {2, 1.5, 0.75},
                           {2, 0, 3}});
    // Row 2 has no partner, so it serves both halves. Level 5 gives 2.25 - 0.5 = 1.75 on either
    // side of y 9, hence 10.75 and 7.25.
    expectPoints(loop(1), {{1, 0, 9},
                           {2, 1.5, 11.25},
                           {2, 3, 10.75},
                           {2, 4.5, 11.25},
                           {2, 6, 9},
                           {2, 4.5, 6.75},
                           {2, 3, 7.25},
                           {2, 1.5, 6.75},
                           {2, 0, 9}});
}

TEST_F(GrainPattern, ReductionTakesEveryRthPixelAndRow) {
    std::vector<uint8_t> row(10, 15);
    // The levels differ at columns 0, 4 and 8 alone, the ones that reduction 4 picks; a wrong
    // column would show up as white.
    row[0] = 0, row[4] = 5, row[8] = 10;
    GrainJob j = job(PATTERN_STRIPES_TOP, {row, row, row, row, row}, 4);
    ASSERT_EQ(gs_patternPass(j, path_, nullptr, nullptr), 1);
    ASSERT_EQ(loops(), 2);  // rows 0 and 4
    // Stripes close up after the reduction: row 4 is the second stripe, between y 3 and 6, and its
    // three pixels make it 12 long. The lower edge lies at 6 - 2.25, 6 - 1.75 and 6 - 1.25 for
    // levels 0, 5 and 10.
    expectPoints(loop(1), {{1, 0, 4.875},
                           {2, 1.5, 6},
                           {2, 10.5, 6},
                           {2, 12, 4.875},
                           {2, 10.5, 3.75},
                           {2, 9, 4.75},
                           {2, 6, 4.25},
                           {2, 3, 3.75},
                           {2, 1.5, 3.75},
                           {2, 0, 4.875}});
}

TEST_F(GrainPattern, DotsAndSquaresAreALoopPerCell) {
    gs_patternRow(job(PATTERN_DOTS, {{0, 15}}), path_, 0);
    gs_patternRow(job(PATTERN_SQUARES, {{0}, {15}}), path_, 1);
    ASSERT_EQ(loops(), 3);
    // The thickness is the diameter here. The black cell is centred on 1.5 with radius 1.125, so
    // its outline starts at the left edge, 1.5 - 1.125 = 0.375. The white one starts at 4.5 -
    // 0.375 = 4.125.
    expectPoints(loop(0), {{1, 0.375, 1.5}, {10, 1.5, 1.5}, {10, 1.125, 1.0}, {2, 0.375, 1.5}});
    expectPoints(loop(1), {{1, 4.125, 1.5}, {10, 4.5, 1.5}, {10, 0.375, 1.0}, {2, 4.125, 1.5}});
    // The thickness is the side of the square: 0.75 about the cell centre (1.5, 4.5), beginning at
    // the upper left corner and running clockwise.
    expectPoints(loop(2), {{1, 1.125, 4.875},
                           {2, 1.875, 4.875},
                           {2, 1.875, 4.125},
                           {2, 1.125, 4.125},
                           {2, 1.125, 4.875}});
}

TEST_F(GrainPattern, PassReportsProgressAndStopsWhenCancelled) {
    struct Log {
        std::vector<int32_t> percents;
        int32_t cancelAt = -1;
    };
    // A nonzero answer asks the pass to stop. The starting value -1 of cancelAt matches no
    // reported percentage, so the first pass runs to its end.
    auto progress = [](void* context, int32_t percent) {
        auto* log = static_cast<Log*>(context);
        log->percents.push_back(percent);
        return percent == log->cancelAt ? 1 : 0;
    };
    GrainJob j = job(PATTERN_STRIPES_TOP, {{0}, {0}, {0}});
    Log done;
    EXPECT_EQ(gs_patternPass(j, path_, progress, &done), 1);
    EXPECT_EQ(done.percents, (std::vector<int32_t>{2, 2, 33, 65, 100}));
    EXPECT_EQ(loops(), 3);

    path_clear(path_, 1);
    Log cancelled;
    cancelled.cancelAt = 33;
    EXPECT_EQ(gs_patternPass(j, path_, progress, &cancelled), 0);
    EXPECT_EQ(cancelled.percents, (std::vector<int32_t>{2, 2, 33}));
    // Two stripes are already in the path when 33 is reported. The pass returns 0 but leaves them
    // there, so cleaning up is left to the caller.
    EXPECT_EQ(loops(), 2);
}

TEST_F(GrainPattern, WeedingFramesAShortImageWithoutTeeth) {
    // The braces make rows of a single white pixel, ten of them. That is one row fewer than in the
    // next test, where the frame does get teeth.
    GrainJob j = job(PATTERN_STRIPES_TOP, std::vector<std::vector<uint8_t>>(10, {15}));
    gs_patternPass(j, path_, nullptr, nullptr);
    gs_weed(j, path_);
    ASSERT_EQ(loops(), 12);
    // Stripes span x 0 to 6, y 0.75 to 30.
    expectPoints(
        loop(10),
        {{1, -0.6, 0.15}, {2, -0.6, 30.6}, {2, 6.6, 30.6}, {2, 6.6, 0.15}, {2, -0.6, 0.15}});
    expectPoints(
        loop(11),
        {{1, -1.2, -0.45}, {2, -1.2, 31.2}, {2, 7.2, 31.2}, {2, 7.2, -0.45}, {2, -1.2, -0.45}});
}

TEST_F(GrainPattern, WeedingReachesTheEndOfEveryEighthStripe) {
    GrainJob j = job(PATTERN_STRIPES_TOP, std::vector<std::vector<uint8_t>>(11, {15}));
    gs_patternPass(j, path_, nullptr, nullptr);
    gs_weed(j, path_);
    ASSERT_EQ(loops(), 13);
    // The tooth belongs to the stripe of row 8, which spans y 24 to 27. The inner frame leaves its
    // straight side at 24.75, touches the stripe's tip at (0, 25.875) and is back at 27, with the
    // same on the right at x 6. The outer frame remains a plain rectangle.
    expectPoints(loop(11), {{1, -0.6, 0.15},
                            {2, -0.6, 24.75},
                            {2, 0, 25.875},
                            {2, -0.6, 27},
                            {2, -0.6, 33.6},
                            {2, 6.6, 33.6},
                            {2, 6.6, 27},
                            {2, 6, 25.875},
                            {2, 6.6, 24.75},
                            {2, 6.6, 0.15},
                            {2, -0.6, 0.15}});
    expectPoints(
        loop(12),
        {{1, -1.2, -0.45}, {2, -1.2, 34.2}, {2, 7.2, 34.2}, {2, 7.2, -0.45}, {2, -1.2, -0.45}});
}

TEST_F(GrainPattern, TeethFollowEachStripePatternsEnds) {
    struct Case {
        int32_t type;
        int32_t rows;
        // Heights of the tooth's start, tip and end above y, the base height of the stripe with
        // index 8. For single rows that is 8 * 3 = 24. Paired stripes are 6 apart and measured
        // from their centre line, so it is 8 * 6 + 3 = 51, and 21 rows are needed to get 11
        // stripes.
        double e1, e2, e3, y;
    } cases[] = {
        {PATTERN_STRIPES_BOTTOM, 11, 0, 1.125, 2.25, 24},
        {PATTERN_STRIPES_CENTRED, 11, 0.375, 1.5, 2.625, 24},
        {PATTERN_STRIPES_PAIRED, 21, -2.25, 0, 2.25, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        path_clear(path_, 1);
        GrainJob j = job(c.type, std::vector<std::vector<uint8_t>>(size_t(c.rows), {15}));
        gs_patternPass(j, path_, nullptr, nullptr);
        const int32_t stripes = loops();
        gs_weed(j, path_);
        ASSERT_EQ(loops(), stripes + 2);
        const std::vector<ContourPoint> inner = contourPoints(loop(stripes));
        // Eleven points are the five of a rectangle and three for either tooth. Points 1 to 3 are
        // the left one, since the frame climbs the left side first.
        ASSERT_EQ(inner.size(), 11u);
        EXPECT_NEAR(inner[1].y, c.y + c.e1, 1e-9);
        EXPECT_NEAR(inner[2].x, 0, 1e-9);
        EXPECT_NEAR(inner[2].y, c.y + c.e2, 1e-9);
        EXPECT_NEAR(inner[3].y, c.y + c.e3, 1e-9);
    }
}

TEST_F(GrainPattern, DotsAreFramedWiderThanSquares) {
    for (int32_t type : {PATTERN_DOTS, PATTERN_SQUARES}) {
        SCOPED_TRACE(type);
        path_clear(path_, 1);
        GrainJob j = job(type, {{0, 15}, {15, 0}});
        gs_patternPass(j, path_, nullptr, nullptr);
        double b[4] = {};
        // The bounds have to be read before weeding, because the frames become loops of the same
        // path and would widen them.
        path_query(path_, PATH_Q_BOUNDS, b);
        const double top = b[0], left = b[1], bottom = b[2], right = b[3];
        const bool dots = type == PATTERN_DOTS;
        // Dots get 2.1 of room at the top and right and 1.5 at the bottom, while the left side
        // stays at 0.6 as for squares. The outer frame adds a further 0.6 on the four sides.
        const double wide = dots ? 2.1 : 0.6, low = dots ? 1.5 : 0.6;
        gs_weed(j, path_);
        ASSERT_EQ(loops(), 6);
        expectPoints(loop(4), {{1, left - 0.6, bottom - low},
                               {2, left - 0.6, top + wide},
                               {2, right + wide, top + wide},
                               {2, right + wide, bottom - low},
                               {2, left - 0.6, bottom - low}});
        expectPoints(loop(5), {{1, left - 1.2, bottom - low - 0.6},
                               {2, left - 1.2, top + wide + 0.6},
                               {2, right + wide + 0.6, top + wide + 0.6},
                               {2, right + wide + 0.6, bottom - low - 0.6},
                               {2, left - 1.2, bottom - low - 0.6}});
    }
}

}  // namespace
