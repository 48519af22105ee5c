/*
 * Checks the conversions between RGB and CMYK and the life of a colour table: initialising,
 * appending, reading, writing, searching and the recent list. Two file layouts are covered: the
 * program's own, with a name line, a count line and comma-separated entries, and the one for names
 * ending in .PAL in capitals, with quoted names and fixed columns. Table tests read fixtures or
 * write a file into a scratch directory and read it back. The fixture starts the list, array and
 * recent-file modules before the colour module and stops them in reverse, so a table must be
 * destroyed before they go.
 */
#include "exchange/colour.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "kal_test.h"
#include "platform/bytes.h"

#include "core/array.h"
#include "core/list.h"
#include "core/mru.h"

namespace {

TEST(Colour, RgbToCmykTakesTheBlackOutAndNamesTheChannels) {
    // Fractions are cut, not rounded. For 0x804020 the channels are 50.2, 25.1 and 12.5 percent,
    // hence the name. The inks 49.80, 74.90 and 87.45 share a black of 49.80, which leaves 0,
    // 25.10 and 37.65, kept as 0, 25 and 37 with a black of 49.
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
    // For 60, 20, 0, 50 black leaves 50. Red would be 50 - 60 and becomes 0, green is 30 x 2.55 =
    // 76.5 and goes up to 77 (4D), blue is 127.5 and goes up to 128 (80).
    struct Case {
        int32_t cyan, magenta, yellow, black;
        uint32_t colour;
    } cases[] = {
        {0, 0, 0, 0, 0xFFFFFF},     {100, 0, 0, 0, 0x00FFFF},
        {0, 0, 0, 50, 0x808080},    // 127.5 goes up
        {60, 20, 0, 50, 0x004D80},  // an ink beyond what black leaves gives 0
        {0, 0, 0, 100, 0x000000},   {50, 50, 50, 0, 0x808080},   // 50 x 2.55 is a hair below 127.5
        {0, 100, 100, 0, 0xFF0000}, {80, 80, 80, 50, 0x000000},  // below 0 counts as 0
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

// The table starts zeroed, because col_initTable refuses one already initialised and col_readTable
// one that holds entries. A test that needs it twice destroys it in between.
class ColourTables : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(list_initModule(), 0);
        ASSERT_EQ(arr_initModule(), 0);
        ASSERT_EQ(mru_initModule(), 0);
        ASSERT_EQ(col_initModule(), 0);
    }
    void TearDown() override {
        // Runs after a test that never filled the table as well, and must come before the array
        // module is stopped.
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
    // A file of the scratch directory with the bytes given.
    FileSpec scratch(const char* name, const std::string& bytes = {}) {
        if (dir.empty()) dir = kaltest::makeScratchDir("colour");
        const std::string path = dir + "/" + name;
        // Without bytes no file is made and only its path is returned, as the writing tests need.
        if (!bytes.empty()) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            EXPECT_TRUE(f && bytes::writeAll(f, bytes.data(), bytes.size()));
            if (f) std::fclose(f);
        }
        FileSpec spec{};
        fsys_splitPath(path.c_str(), &spec);
        return spec;
    }
    std::string fileBytes(const FileSpec& spec) {
        char path[1024];
        fsys_joinPath(&spec, path, sizeof path);
        return kaltest::readFile(path);
    }
    void add(ColourTable* t, const char* name, int32_t c, int32_t m, int32_t y, int32_t k) {
        ColourEntry e{};
        std::snprintf(e.name, sizeof e.name, "%s", name);
        e.cyan = c;
        e.magenta = m;
        e.yellow = y;
        e.black = k;
        ASSERT_EQ(arr_append(t->entries, &e), 0);
    }
    ColourTable table{};
    std::string dir;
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
    // Each output can be left out by passing null; the colour is the entry's CMYK turned into RGB.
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

// Adding a, b, a must give two records with a in front: a file added again moves up and makes no
// second record.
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

TEST_F(ColourTables, OwnLayoutLinesAndCountLine) {
    // The cases cover CR LF, LF and CR alone as line ends. A sixth field without a seventh sets
    // extra2 to 100. The text takes the rest of the line, commas included. Type=, short and
    // semicolon lines are passed over without using up the count: with a count of 1 the last case
    // still reaches the third line after it. The count is an upper limit, so 0x10 with two lines
    // gives 2.
    struct Case {
        const char* bytes;
        int32_t count;
        int32_t extra1, extra2;
        const char* text;
    } cases[] = {
        {"T\r\n1\r\nRed,0,100,100,0\r\n", 1, 0, 0, ""},
        {"T\n1\nRed,0,100,100,0,7\n", 1, 7, 100, ""},
        {"T\r1\rRed,0,100,100,0,7,80,film, glossy\r", 1, 7, 80, "film, glossy"},
        {"T\r\n1\r\nType=CMYK\r\nRed,0,100,100,0\r\n", 1, 0, 0, ""},
        {"T\r\n0x10\r\nRed,0,100,100,0\r\nBlue,100,0,0,0\r\n", 2, 0, 0, ""},
        // A huge count is only the file's word: the two lines there are read, no more is kept.
        {"T\r\n2000000000\r\nRed,0,100,100,0\r\nBlue,100,0,0,0\r\n", 2, 0, 0, ""},
        {"T\r\n1\r\nRed,0,100\r\n;Blue,100,0,0,0\r\nRed,0,100,100,0\r\n", 1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const FileSpec spec = scratch("t.ctb", c.bytes);
        ColourTable t{};
        ASSERT_EQ(col_readTable(&t, &spec), 0) << c.bytes;
        EXPECT_STREQ(t.name, "T");
        ASSERT_EQ(col_countEntries(&t), c.count) << c.bytes;
        // The capacity stays at 1010 or less even for a count of 2000000000, so the count line
        // alone can't make the reader reserve that much memory.
        EXPECT_LE(arr_query(t.entries, ARR_Q_CAPACITY), 1010) << c.bytes;
        ColourEntry e{};
        col_getEntry(&t, 0, &e, nullptr, nullptr);
        EXPECT_STREQ(e.name, "Red");
        EXPECT_EQ(e.magenta, 100);
        EXPECT_EQ(e.extra1, c.extra1) << c.bytes;
        EXPECT_EQ(e.extra2, c.extra2) << c.bytes;
        EXPECT_STREQ(e.entryText, c.text);
        col_destroyTable(&t);
    }
}

TEST_F(ColourTables, OwnLayoutWritesCommasOfNamesAsUnderscoresAndReadsBack) {
    ASSERT_EQ(col_initTable(&table), 0);
    std::snprintf(table.name, sizeof table.name, "%s", "Haus");
    // A comma in the name would split the field and shift the numbers, so it is written as an
    // underscore. The entry text comes last on its line and can keep its comma.
    add(&table, "Red, dark", 0, 100, 100, 20);
    ColourEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", "Film");
    e.extra1 = 7;
    e.extra2 = 80;
    std::snprintf(e.entryText, sizeof e.entryText, "%s", "film, glossy");
    ASSERT_EQ(arr_append(table.entries, &e), 0);
    // "x.pal" in small letters is the program's own layout, both ways.
    for (const char* name : {"x.ctb", "x.pal"}) {
        const FileSpec spec = scratch(name);
        ASSERT_EQ(col_writeTable(&table, &spec), 0);
        EXPECT_EQ(fileBytes(spec),
                  "Haus\r\n2\r\nRed_ dark,0,100,100,20,0,0,\r\nFilm,0,0,0,0,7,80,film, glossy\r\n");
        ColourTable back{};
        ASSERT_EQ(col_readTable(&back, &spec), 0);
        ASSERT_EQ(col_countEntries(&back), 2);
        ColourEntry r{};
        col_getEntry(&back, 0, &r, nullptr, nullptr);
        EXPECT_STREQ(r.name, "Red_ dark");
        EXPECT_EQ(r.black, 20);
        col_getEntry(&back, 1, &r, nullptr, nullptr);
        EXPECT_EQ(r.extra1, 7);
        EXPECT_EQ(r.extra2, 80);
        EXPECT_STREQ(r.entryText, "film, glossy");
        col_destroyTable(&back);
    }
}

TEST_F(ColourTables, CorelLayoutColumnsAndQuotes) {
    // The opening quote may be missing, since the name ends at the closing one; a line with no
    // quote is skipped.
    const FileSpec read =
        scratch("in.PAL", "\"Rot\" 0 100 100 0\r\nRot\" 0 100 100 0\r\nno quote 1 2 3 4\r\n");
    ASSERT_EQ(col_readTable(&table, &read), 0);
    ASSERT_EQ(col_countEntries(&table), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_STREQ(entry(i).name, "Rot");
        EXPECT_EQ(entry(i).yellow, 100);
    }
    col_destroyTable(&table);

    ASSERT_EQ(col_initTable(&table), 0);
    add(&table, "Rot", 0, 100, 100, 0);
    add(&table, "A name of thirty-four characters!!", 5, 10, 15, 100);
    const FileSpec spec = scratch("out.PAL");
    ASSERT_EQ(col_writeTable(&table, &spec), 0);
    const std::string bytes = fileBytes(spec);
    // A line is 35 columns for the quoted name, 15 for the numbers and 2 for CR LF: 52 bytes, 104
    // for two. Two quotes leave 33 characters for a name, so the one of 34 loses its last.
    ASSERT_EQ(bytes.size(), 104u);
    const std::string first = bytes.substr(0, 52), second = bytes.substr(52);
    EXPECT_EQ(first, "\"Rot\"" + std::string(30, ' ') + "  0 100 100   0\r\n");
    EXPECT_EQ(second.substr(0, 35), "\"A name of thirty-four characters!\"");
    EXPECT_EQ(second.substr(35), "  5  10  15 100\r\n");
    ColourTable back{};
    ASSERT_EQ(col_readTable(&back, &spec), 0);
    ASSERT_EQ(col_countEntries(&back), 2);
    ColourEntry r{};
    col_getEntry(&back, 1, &r, nullptr, nullptr);
    EXPECT_STREQ(r.name, "A name of thirty-four characters!");  // cut to 33
    EXPECT_EQ(r.black, 100);
    col_destroyTable(&back);
}

TEST_F(ColourTables, WritingFailsWithoutEntriesOrWhereNoFileCanBe) {
    const FileSpec spec = scratch("none.ctb");
    EXPECT_EQ(col_writeTable(&table, &spec), COL_ERR_FILLED);
    ASSERT_EQ(col_initTable(&table), 0);
    EXPECT_EQ(col_initTable(&table), COL_ERR_FILLED);
    FileSpec full{};
    // /dev/full opens but refuses the data with a full-disk error, so the failure has to be
    // noticed at writing or closing.
    fsys_splitPath("/dev/full", &full);
    EXPECT_EQ(col_writeTable(&table, &full), COL_ERR_NONE);
    FileSpec nowhere = scratch("missing/x.ctb");
    EXPECT_EQ(col_writeTable(&table, &nowhere), COL_ERR_NONE);
}

TEST_F(ColourTables, EntriesAreFoundByNameWhateverTheCase) {
    // -2 stands for no table, -3 for a table without an entry array and -1 for a name not found.
    EXPECT_EQ(col_findEntry(nullptr, "Rot"), -2);
    EXPECT_EQ(col_findEntry(&table, "Rot"), -3);
    ASSERT_EQ(col_initTable(&table), 0);
    add(&table, "Blau", 100, 0, 0, 0);
    add(&table, "Rot", 0, 100, 100, 0);
    add(&table, "ROT", 0, 100, 100, 10);
    // Both Rot and ROT match, and the first one wins.
    EXPECT_EQ(col_findEntry(&table, "rot"), 1);
    EXPECT_EQ(col_findEntry(&table, "Gelb"), -1);
}

}  // namespace
