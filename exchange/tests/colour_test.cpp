#include "exchange/colour.h"

#include <gtest/gtest.h>

#include <string>

#include "core/array.h"
#include "core/list.h"
#include "core/mru.h"

namespace {

TEST(Colour, RgbToCmykTakesTheBlackOutAndNamesTheChannels) {
    struct Case {
        uint32_t colour;
        int32_t cyan, magenta, yellow, black;
        const char* name;
    } cases[] = {
        {0xFFFFFF, 0, 0, 0, 0, "(100/100/100)"},
        {0x7000000, 0, 0, 0, 100, "(0/0/0)"},  // the flag byte is not a channel
        {0x00FFFF, 100, 0, 0, 0, "(0/100/100)"},
        {0x804020, 0, 25, 37, 49, "(50/25/12)"},
    };
    for (const Case& c : cases) {
        ColourEntry e{};
        e.extra1 = 9;
        e.entryText[0] = 'x';
        col_rgbToCmyk(&c.colour, &e);
        EXPECT_EQ(e.cyan, c.cyan) << c.name;
        EXPECT_EQ(e.magenta, c.magenta) << c.name;
        EXPECT_EQ(e.yellow, c.yellow) << c.name;
        EXPECT_EQ(e.black, c.black) << c.name;
        EXPECT_STREQ(e.name, c.name);
        EXPECT_EQ(e.extra1, 0);
        EXPECT_EQ(e.entryText[0], '\0');
    }
}

TEST(Colour, CmykToRgbRoundsEachChannelUp) {
    struct Case {
        int32_t cyan, magenta, yellow, black;
        uint32_t colour;
    } cases[] = {
        {0, 0, 0, 0, 0xFFFFFF},    {100, 0, 0, 0, 0x00FFFF},
        {0, 0, 0, 50, 0x808080},    // 127.5 goes up
        {60, 20, 0, 50, 0x004D80},  // an ink beyond what black leaves gives 0
        {0, 0, 0, 100, 0x000000},
        {50, 50, 50, 0, 0x808080},  // 50 x 2.55 is a hair below 127.5
        {0, 100, 100, 0, 0xFF0000},
        {80, 80, 80, 50, 0x000000},  // below 0 counts as 0
    };
    for (const Case& c : cases) {
        ColourEntry e{};
        e.cyan = c.cyan;
        e.magenta = c.magenta;
        e.yellow = c.yellow;
        e.black = c.black;
        uint32_t colour = 0xDEAD;
        col_cmykToRgb(&e, &colour);
        EXPECT_EQ(colour, c.colour)
            << c.cyan << " " << c.magenta << " " << c.yellow << " " << c.black;
    }
}

class ColourTables : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(list_initModule(), 0);
        ASSERT_EQ(arr_initModule(), 0);
        ASSERT_EQ(mru_initModule(), 0);
        ASSERT_EQ(col_initModule(), 0);
    }
    void TearDown() override {
        col_destroyTable(&table);
        EXPECT_EQ(col_exitModule(), 0);
        mru_cleanupModule();
        arr_cleanupModule();
        list_cleanupModule();
    }
    static FileSpec fixture(const char* name) {
        FileSpec spec{};
        fsys_splitPath((std::string(KAL_TEST_DATA_DIR) + "/" + name).c_str(), &spec);
        return spec;
    }
    ColourEntry entry(int32_t i) {
        ColourEntry e{};
        EXPECT_EQ(col_getEntry(&table, i, &e, nullptr, nullptr), 0);
        return e;
    }
    ColourTable table{};
};

TEST_F(ColourTables, TheOwnLayoutSkipsCommentsAndShortLinesAndStopsAtTheCount) {
    const FileSpec spec = fixture("house.ctb");
    ASSERT_EQ(col_readTable(&table, &spec), 0);
    EXPECT_STREQ(table.name, "Hausfarben");
    ASSERT_EQ(col_countEntries(&table), 4);
    EXPECT_STREQ(entry(0).name, "Rot");
    EXPECT_EQ(entry(0).extra2, 0);  // no sixth field: both extras stay 0
    const ColourEntry blue = entry(1);
    EXPECT_EQ(blue.cyan, 100);
    EXPECT_EQ(blue.black, 10);
    EXPECT_EQ(blue.extra1, 7);
    EXPECT_EQ(blue.extra2, 100);  // a sixth field without a seventh
    const ColourEntry green = entry(2);
    EXPECT_EQ(green.extra2, 4);
    EXPECT_STREQ(green.entryText, "Text, mit Komma");
    EXPECT_STREQ(entry(3).name, "Schwarz");
    char name[35];
    uint32_t colour = 0;
    EXPECT_EQ(col_getEntry(&table, 0, nullptr, &colour, name), 0);
    EXPECT_EQ(colour, 0xFF0000u);
    EXPECT_STREQ(name, "Rot");
    EXPECT_EQ(col_getEntry(&table, 4, nullptr, nullptr, nullptr), COL_ERR_INDEX);
    // A table that holds entries is not read into again.
    EXPECT_EQ(col_readTable(&table, &spec), COL_ERR_FILLED);
}

TEST_F(ColourTables, PaletteFilesNameTheirTableAfterTheFile) {
    const FileSpec spec = fixture("corel.PAL");
    ASSERT_EQ(col_readTable(&table, &spec), 0);
    EXPECT_STREQ(table.name, "corel.PAL");
    ASSERT_EQ(col_countEntries(&table), 2);
    EXPECT_STREQ(entry(1).name, "Grau");
    EXPECT_EQ(entry(1).black, 50);
    const FileSpec missing = fixture("none.ctb");
    ColourTable other{};
    EXPECT_EQ(col_readTable(&other, &missing), COL_ERR_NONE);
}

TEST_F(ColourTables, TheRecentListKeepsEachFileOnceNewestFirst) {
    const FileSpec a = fixture("house.ctb"), b = fixture("corel.PAL");
    EXPECT_EQ(col_addRecentTable(&a), 0);
    EXPECT_EQ(col_addRecentTable(&b), 0);
    EXPECT_EQ(col_addRecentTable(&a), 0);
    FileSpec out[12] = {};
    ASSERT_EQ(col_getRecentTables(out, 12), 2);
    EXPECT_STREQ(out[0].name, "house.ctb");
    EXPECT_STREQ(out[1].name, "corel.PAL");
}

}  // namespace
