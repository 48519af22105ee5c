// The spacing editor's working state: pair values and table bytes, steps, drags, the outline
// buffers, and saving only the kerning table.
#include "fonts/kern_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "alloc_failure.h"
#include "fixture_fonts.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using fonttest::FIXTURE_FONT;

TEST(KernValues, BytesShowAtTheHeightAndStayWhenItChanges) {
    EXPECT_DOUBLE_EQ(kern_byteToValue(-12, 240), -12.0);
    EXPECT_DOUBLE_EQ(kern_byteToValue(-12, 120), -6.0);
    EXPECT_EQ(kern_valueToByte(-6.0, 120), -12);
    EXPECT_EQ(kern_valueToByte(-6.99, 240), -6);  // toward zero
    // A typed value beyond the range is held at its end before it is stored.
    EXPECT_EQ(kern_valueToByte(kern_limitValue(200, 240), 240), 127);
    EXPECT_EQ(kern_valueToByte(kern_limitValue(-100, 120), 120), -128);
}

TEST(KernValues, StepsAndDragsStayInTheRange) {
    const struct {
        double from;
        int32_t code;
        double to;
    } steps[] = {
        {127, KERN_STEP_UP, 127},    {-125, KERN_STEP_PAGE_DOWN, -128}, {3, KERN_STEP_PAGE_UP, 13},
        {0.5, KERN_STEP_DOWN, -0.5}, {10, KERN_STEP_HOME, -128},        {10, KERN_STEP_END, 127},
        {10, KERN_STEP_PAGE_UP, 20}, {120, KERN_STEP_PAGE_UP, 127},     {10, 5, 10},
    };
    for (const auto& s : steps)
        EXPECT_DOUBLE_EQ(kern_stepValueBy(s.from, 240, s.code), s.to) << s.from << " " << s.code;
    // At height 120 one unit is 0.5 mm.
    EXPECT_DOUBLE_EQ(kern_stepValueBy(63, 120, KERN_STEP_UP), 63.5);

    // Ten pixels worth 0.37 mm each at height 240: 3.7 units.
    EXPECT_DOUBLE_EQ(kern_dragValue(0, 10, 0.37, 240), 3);
    EXPECT_DOUBLE_EQ(kern_dragValue(0, -10, 0.37, 240), -3);
    EXPECT_DOUBLE_EQ(kern_dragValue(2, 10, 0.37, 240), 5);
    EXPECT_DOUBLE_EQ(kern_dragValue(0, 1000, 1, 240), 127);
}

TEST(KernValues, BufferMultiplierKeepsEachBufferBelow64K) {
    const struct {
        int32_t points, k;
    } cases[] = {{2000, 4}, {3000, 3}, {10912, 1}, {11000, 0}, {0, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(kern_bufferMultiplier(c.points), c.k) << c.points;
}

TEST(KernValues, GridCellsAndTheirHalves) {
    uint8_t code = 0;
    int32_t side = -1;
    ASSERT_TRUE(kern_gridHit(15 + 8, 18 + 3, &code, &side));  // "A": row 1, column 1
    EXPECT_EQ(code, 'A');
    EXPECT_EQ(side, 1);
    ASSERT_TRUE(kern_gridHit(15 + 7, 18, &code, &side));
    EXPECT_EQ(side, 0);
    ASSERT_TRUE(kern_gridHit(31 * 15 + 14, 6 * 18 + 17, &code, &side));
    EXPECT_EQ(code, 255);
    EXPECT_FALSE(kern_gridHit(32 * 15, 0, &code, &side));
    EXPECT_FALSE(kern_gridHit(0, 7 * 18, &code, &side));
}

class KernFont : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
        path_ = fonts_ + "/KALTEST.FNT";
    }
    void TearDown() override {
        char_freeSharedTable();
        DriverFixture::TearDown();
    }
    std::vector<char> bytes() {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string path_;
};

TEST_F(KernFont, CharacterStepsSkipWhatTheFontLacks) {
    FontInfoTable table{};
    ASSERT_TRUE(get_fontinfo(FIXTURE_FONT, nullptr, &table));
    EXPECT_EQ(table.directory[0], 0);
    // The fixture has the blank, "A", "V", "l" and "o".
    const struct {
        uint8_t from;
        int32_t step;
        uint8_t to;
    } steps[] = {
        {'A', KERN_STEP_UP, 'V'},   {'V', KERN_STEP_DOWN, 'A'},    {'o', KERN_STEP_UP, ' '},
        {' ', KERN_STEP_DOWN, 'o'}, {'a', KERN_STEP_PAGE_UP, 'A'}, {0, KERN_STEP_PAGE_DOWN, ' '},
        {'l', KERN_STEP_HOME, ' '}, {'A', KERN_STEP_END, 'o'},     {'A', 5, 'A'},
    };
    for (const auto& s : steps)
        EXPECT_EQ(kern_stepCode(s.from, s.step, &table), s.to) << int(s.from) << " " << s.step;
}

TEST_F(KernFont, LoadingSizesTheBuffersAndEmptiesThePair) {
    KernState state{};
    state.height = KERN_START_HEIGHT;
    ASSERT_EQ(kern_loadFont(&state, FIXTURE_FONT, "Werkstatt"), 1);
    EXPECT_EQ(state.subdivision, 3);
    EXPECT_EQ(state.pointCapacity, (14 + 10) * 4);  // the fixture's largest: "o" of 14 points
    EXPECT_EQ(state.characters[0], 0);
    EXPECT_EQ(kern_loadFont(&state, "NOSUCH", "Werkstatt"), 0);
    EXPECT_EQ(state.subdivision, 3);
    // Without memory for the font's tables the state stays as it was.
    state.characters[0] = 'A';
    kaltest::failAllocationAfter(0);
    EXPECT_EQ(kern_loadFont(&state, FIXTURE_FONT, "Werkstatt"), 0);
    kaltest::allowAllocations();
    EXPECT_TRUE(kaltest::allocationRefused());
    EXPECT_EQ(state.characters[0], 'A');
    state.characters[0] = 0;

    // A character of 3000 points: three times the buffer, curves in two parts.
    fonttest::CharacterDrawing many{'B', 10, 10, 0, 0, {{}}};
    for (int32_t i = 0; i < 3000; ++i)
        many.loops[0].push_back({i == 0 ? 1 : 2, i, (i % 2) * 1000});
    {
        fonttest::FontServicesDouble services;
        ASSERT_EQ(fonttest::writeCharacter(FIXTURE_FONT, "Werkstatt", many), 0);
    }
    ASSERT_EQ(kern_loadFont(&state, FIXTURE_FONT, "Werkstatt"), 1);
    EXPECT_EQ(state.pointCapacity, 3010 * 3);
    EXPECT_EQ(state.subdivision, 2);

    // The preview's outline of "o": its curve runs are cut into parts.
    int32_t count = 0;
    ASSERT_EQ(kern_outlinePoints(&state.font, 'o', 0.01, state.subdivision, state.points[0].get(),
                                 state.pointCapacity, &count),
              0);
    EXPECT_GT(count, 14);
    EXPECT_EQ(state.points[0][0], 1);
}

TEST_F(KernFont, SavingWritesOnlyTheKerningTable) {
    KernState state{};
    state.height = 120;
    ASSERT_EQ(kern_loadFont(&state, FIXTURE_FONT, "Werkstatt"), 1);
    const uint8_t a = FntCharMap['A'], v = FntCharMap['V'];
    state.characters[0] = 'A', state.slots[0] = a;
    state.characters[1] = 'V', state.slots[1] = v;
    state.pairValue = -6.2;  // -12.4 units at height 120
    state.pairChanged = 1;

    // Meanwhile a character is written into the font; the editor's old table must not undo it.
    fonttest::FontServicesDouble services;
    fonttest::CharacterDrawing wide = fonttest::fixtureDrawings()[4];
    wide.width = 5;
    ASSERT_EQ(fonttest::writeCharacter(FIXTURE_FONT, "Werkstatt", wide, 100, 50), 0);
    FontInfoTable before{};
    ASSERT_TRUE(get_fontinfo(FIXTURE_FONT, "Werkstatt", &before));
    ASSERT_TRUE(get_fontinfo(FIXTURE_FONT, "Werkstatt", nullptr));  // the shared one

    ASSERT_EQ(kern_saveTables(&state), 1);
    EXPECT_EQ(state.pairChanged, 0);
    EXPECT_EQ(state.tableChanged, 0);
    FontInfoTable after{};
    ASSERT_TRUE(get_fontinfo(FIXTURE_FONT, "Werkstatt", &after));
    EXPECT_EQ(after.kerning.pairs[a][v], -12);
    const FntCharRecord& l = after.charTable[FntCharMap['l']];
    EXPECT_EQ(l.advance, before.charTable[FntCharMap['l']].advance);
    EXPECT_EQ(l.pointCount, before.charTable[FntCharMap['l']].pointCount);
    // The shared table of the same font follows the save.
    EXPECT_EQ(char_ioModule().shared->kerning.pairs[a][v], -12);
}

TEST_F(KernFont, AFailedSaveKeepsTheChanges) {
    KernState state{};
    state.height = 240;
    ASSERT_EQ(kern_loadFont(&state, FIXTURE_FONT, "Werkstatt"), 1);
    state.characters[0] = 'A', state.slots[0] = FntCharMap['A'];
    state.characters[1] = 'V', state.slots[1] = FntCharMap['V'];
    state.pairValue = 5;
    state.pairChanged = 1;
    fs::remove(path_);
    fs::create_symlink("/dev/full", path_);
    EXPECT_EQ(kern_saveTables(&state), 0);
    EXPECT_EQ(state.tableChanged, 1);
    EXPECT_EQ(state.font.kerning.pairs[FntCharMap['A']][FntCharMap['V']], 5);
}

TEST_F(KernFont, NamesArePlainNamesInsideTheFontDirectories) {
    fs::create_directories(dir_ + "/outside");
    ASSERT_TRUE(fs::copy_file(path_, dir_ + "/outside/KALTEST.FNT"));
    for (const char* name : {"../outside/KALTEST", "/tmp/KALTEST", ".."})
        EXPECT_EQ(get_fontinfo(name, "Werkstatt", nullptr), nullptr) << name;
    // A name the table cannot hold whole is refused rather than cut to another font's name.
    EXPECT_EQ(get_fontinfo("KALTEST_WITH_A_NAME_OF_MORE_THAN_34", "Werkstatt", nullptr), nullptr);

    KernState state{};
    state.height = 240;
    ASSERT_EQ(kern_loadFont(&state, FIXTURE_FONT, "Werkstatt"), 1);
    text_copy(state.font.fontName, sizeof state.font.fontName, "../outside/KALTEST");
    state.tableChanged = 1;
    const auto outside = fs::last_write_time(dir_ + "/outside/KALTEST.FNT");
    EXPECT_EQ(kern_saveTables(&state), 0);
    EXPECT_EQ(fs::last_write_time(dir_ + "/outside/KALTEST.FNT"), outside);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/outside"), fs::directory_iterator()),
              1);
}

}  // namespace
