// A font's tables in memory: the shared table, the presence of characters, and the box dialog 170
// derives from a character's metrics.
#include "fonts/char_io.h"

#include <gtest/gtest.h>

#include "fixture_fonts.h"

namespace {

using fonttest::FIXTURE_FONT;

TEST(CharMetrics, HeightAndWidthFollowTheCharactersRatio) {
    const struct {
        int has;
        double advance, units, given, width, height;
    } cases[] = {
        {1, 4800, 9600, 50, 25, 100},  // given as height gives width 25; as width, height 100
        {1, 4800, 0, 50, 50 * 4800, 50.0 / 4800},  // units below 1 count as 1
        {0, 4800, 9600, 50, 0, 0},                 // the font lacks the character
        {1, 0, 9600, 50, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(char_widthForHeight(c.has, c.advance, c.units, c.given), c.width);
        EXPECT_DOUBLE_EQ(char_heightForWidth(c.has, c.advance, c.units, c.given), c.height);
    }
}

class CharTables : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
    }
    void TearDown() override {
        char_freeSharedTable();
        DriverFixture::TearDown();
    }
};

TEST_F(CharTables, TheSharedTableIsForgottenWhenACharacterIsWritten) {
    FontInfoTable* shared = get_fontinfo(FIXTURE_FONT, nullptr, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, char_ioModule().shared);
    EXPECT_STREQ(shared->fontName, FIXTURE_FONT);
    EXPECT_STREQ(shared->directory, "");
    EXPECT_EQ(font_hasGlyph(shared, ' '), 1);
    EXPECT_EQ(font_hasGlyph(shared, 'A'), 1);
    EXPECT_EQ(font_hasGlyph(shared, 'B'), 0);
    EXPECT_EQ(font_hasGlyph(shared, 174), 0);  // no slot
    EXPECT_EQ(font_hasGlyph(shared, 196), 0);  // slot 110, empty

    EXPECT_EQ(get_fontinfo("NOSUCH", nullptr, nullptr), nullptr);
    EXPECT_STREQ(shared->fontName, FIXTURE_FONT);  // a failed read changes nothing

    fonttest::FontServicesDouble services;
    ASSERT_EQ(fonttest::writeCharacter(FIXTURE_FONT, "Werkstatt", fonttest::fixtureDrawings()[4]),
              0);
    EXPECT_STREQ(char_ioModule().shared->fontName, "");
}

}  // namespace
