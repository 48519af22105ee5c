// FDS fonts into outline font files: the detector, the slot table, units and kerning rows, and
// the written files read back by the font driver; damaged files.
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/fnt_codec.h"
#include "font_output.h"
#include "fontconv/conv_queue.h"
#include "fontconv/fds_font.h"
#include "fonts/fnt_driver.h"
#include "foreign_outlines.h"
#include "scratch_temp.h"

namespace {

using kaltest::Bytes;
using kaltest::writeBytes;
using Decoded = kaltest::DecodedFont;
using kaltest::FdsChar;

// Builds FDS fonts in memory, feeds them to the detector and the converter and checks the results.
// The tables are checked on the decoded bytes of conv_fdsFontBuild(), the complete path by
// converting a file on disk and reading its glyphs with the font driver. The helper supplies a box
// 500 wide and 1000 high with fixed side values, so tests need to vary only the width and the left
// edge.
FdsChar glyph(int16_t width, int x0 = 0) {
    FdsChar c;
    c.width = width;
    c.left = 50;
    c.right = 75;
    c.xMax = 1000;
    c.yMax = 1000;
    c.points = kaltest::box(x0, 0, x0 + 500, 1000);
    return c;
}

}  // namespace

TEST(FdsFont, Detector) {
    ScratchTemp temp;
    const Bytes good = kaltest::fdsFile({{33, glyph(1000)}});
    // Each damaged file is a copy of the good one with a single change, so the detector's answer
    // can be put down to that change.
    Bytes over = good;
    kaltest::put16(over, 20000 + 7 * 26, 1001);
    Bytes negative = good;
    kaltest::put32(negative, kaltest::fdsPointOffsetAt(33), -4);
    Bytes emptyNegative = good;  // an empty entry's fields are not looked at
    kaltest::put32(emptyNegative, kaltest::fdsPointOffsetAt(40), -4);
    const Bytes shortFile(good.begin(), good.begin() + 22000);
    kaltest::expectDetected(conv_fdsFontDetect, temp.base,
                            {{"good", good, 1},
                             {"value 1001", over, 0},
                             {"negative offset", negative, 0},
                             {"empty entry", emptyNegative, 1},
                             {"short", shortFile, 0}});
    // A file that does not exist is answered with 0, like one that is not claimed.
    EXPECT_EQ(conv_fdsFontDetect((temp.base + "/none").c_str()), 0);
    EXPECT_EQ(conv_detectType((temp.base + "/good").c_str()), CONV_TYPE_FDS);
}

TEST(FdsFont, SlotsUnitsAndKerningRows) {
    // Slots of the written font need not use the entry of the same number: slot 3 takes entry 64.
    // A result of -1 means that the slot has no entry.
    EXPECT_EQ(conv_fdsSlotEntry(3), 64);
    EXPECT_EQ(conv_fdsSlotEntry(97), 93);
    EXPECT_EQ(conv_fdsSlotEntry(110), 59);
    EXPECT_EQ(conv_fdsSlotEntry(60), -1);
    EXPECT_EQ(conv_fdsSlotEntry(144), -1);
    FdsChar empty0;  // entry 0 without points
    empty0.width = 3000;
    const Bytes fds = kaltest::fdsFile({{0, empty0},
                                        {33, glyph(1000)},
                                        {54, glyph(900)},
                                        {40, glyph(800)},
                                        {64, glyph(640)},
                                        {93, glyph(930)},
                                        {59, glyph(590)}},
                                       {{{33, 54}, -500}, {{40, 33}, 5813}, {{40, 54}, -1000}});
    const Decoded d = kaltest::decodeFont(conv_fdsFontBuild(fds.data(), fds.size()));
    EXPECT_EQ(std::string(d.header.magic, 4), "FFZZ");
    EXPECT_EQ(d.records[0].pointCount, 0);
    // Entry 0 does not follow the 24/25 of the other widths, which would make 2880 of 3000.
    EXPECT_EQ(d.records[0].advance, 5472);
    // Units are multiplied by 24/25: 1000 becomes 960, 50 becomes 48 and 75 becomes 72. Fractions
    // are dropped, not rounded: entry 93 has 930, which gives 892.8 and is stored as 892.
    EXPECT_EQ(d.records[33].advance, 960);
    EXPECT_EQ(d.records[33].leftSpacing, 48);
    EXPECT_EQ(d.records[33].rightSpacing, 72);
    EXPECT_EQ(d.records[3].advance, 614);
    EXPECT_EQ(d.records[97].advance, 892);
    EXPECT_EQ(d.records[110].advance, 566);
    EXPECT_FLOAT_EQ(d.records[33].scale, 1.0f);
    // A kerning step is 40 units: -500 * 24/25 = -480, or -12 steps. Adding a half and cutting
    // toward zero gives -11; in the same way 5813 gives 140 and -1000 gives -23.
    EXPECT_EQ(d.kerning.pairs[33][54], -11);
    // The row of slot 40 peaks at 140: it is moved down by 13, which widens its character.
    EXPECT_EQ(d.kerning.pairs[40][33], 127);
    EXPECT_EQ(d.kerning.pairs[40][54], -23 - 13);
    // This pair has no kerning of its own, yet it moves with its row, from 0 to -13.
    EXPECT_EQ(d.kerning.pairs[40][40], -13);
    // 800 * 24/25 = 768, and the 13 steps taken from the row come back as 13 * 40 = 520 units of
    // width.
    EXPECT_EQ(d.records[40].advance, 768 + 520);
    EXPECT_EQ(d.kerning.pairs[40][60], 0);  // no entry
}

TEST(FdsFont, ConvertedFontReadsBack) {
    ScratchTemp temp;
    const std::string src = temp.base + "/src", out = temp.base + "/fonts";
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(out);
    FdsChar o = glyph(1100);
    // An outer box with a smaller one inside it, which must come out as a hole.
    o.points = kaltest::joined(kaltest::box(0, 0, 1000, 1000), kaltest::box(300, 300, 700, 700));
    FdsChar curve = glyph(800);
    curve.points = {{12, 0, 0},     {13, 400, 0}, {14, 600, 200}, {14, 600, 600},
                    {13, 400, 800}, {13, 0, 800}, {13, 0, 0}};
    // Entries are numbered from character code 32, so "O" (79) is entry 47 and "B" (66) is entry
    // 34.
    writeBytes(src + "/TEST.FDS", kaltest::fdsFile({{79 - 32, o}, {66 - 32, curve}}));
    std::vector<int> steps;
    // The callback captures nothing; the list reaches it through the user pointer handed to
    // conv_convertFile().
    ConvProgress record = [](int p, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(p);
    };
    ASSERT_EQ(conv_convertFile(src.c_str(), out.c_str(), "TEST.FDS", "TEST", CONV_TYPE_FDS, record,
                               &steps),
              CONV_OK);
    EXPECT_EQ(steps.front(), 0);
    EXPECT_EQ(steps.back(), 100);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    FntFont* font = fnt_open((out + "/TEST.FNT").c_str());
    ASSERT_NE(font, nullptr);
    GlyphMetrics m{};
    ASSERT_EQ(fnt_getGlyphMetrics(font, "O", &m), 0);
    // Two loops of five points each, so the second loop starts at index 5.
    ASSERT_EQ(m.pointCount, 10);
    std::vector<GlyphPoint> pts(10);
    ASSERT_EQ(fnt_readGlyphPoints(font, "O", pts.data(), 0, 10), 0);
    // The hole first, counter-clockwise; the outer loop clockwise; 24/25 of the FDS units.
    EXPECT_EQ(pts[0].code & 0xF, 1);
    EXPECT_EQ(pts[0].x, 288);
    EXPECT_EQ(pts[1].x, 672);
    EXPECT_EQ(pts[5].code & 0xF, 1);
    EXPECT_EQ(pts[5].x, 0);
    EXPECT_EQ(pts[6].y, 960);
    ASSERT_EQ(fnt_getGlyphMetrics(font, "B", &m), 0);
    ASSERT_GT(m.pointCount, 7);  // points added on the curve
    std::vector<GlyphPoint> b(size_t(m.pointCount));
    ASSERT_EQ(fnt_readGlyphPoints(font, "B", b.data(), 0, m.pointCount), 0);
    for (const GlyphPoint& p : b) {
        // The largest x in the source is 600, or 576 after scaling; the bound of 700 leaves room
        // for the added points but catches stray ones.
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 700);
    }
    // No entry was written for "A", so the driver must report a missing outline.
    EXPECT_EQ(fnt_getGlyphMetrics(font, "A", &m), FNT_E_NO_OUTLINE);
    fnt_close(font);
}
