// Opening fonts through the drivers and reading glyphs from them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "font_test_support.h"
#include "fonts/font_driver.h"
#include "fonts/font_manager.h"

namespace {

using fonttest::FakeDriver;

// Three doubles share the bus. logo_ keeps its openAnswer of 0 and declines every path, fnt_ takes
// every path it is asked for, and trueType_ would do the same but stands behind the other two,
// since its priority is 9000 and theirs 9001. The doubles look up their fields at each request, so
// a test can change glyphs, chunk sizes or items while a font is open.
class FontGlyphs : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        // Stays unused as long as openAnswer is 0, because the double then returns before it hands
        // out a handle.
        logo_.openHandle = 0x1060;
        fnt_.openAnswer = 1;
        fnt_.openHandle = 0x4711;
        trueType_.priority = 9000;
        trueType_.sources = "TrueType-Fonts,TrueType";
        trueType_.openAnswer = 1;
        trueType_.openHandle = 0x7777;
        add(logo_);
        add(fnt_);
        add(trueType_);
        start("FONTPATH_CNT=1\r\nFONTPATH_1=0,Werkstatt,/fonts\r\n");
    }
    // The font opened by the *.FNT driver.
    FontHandle* openFont() {
        // font_open() cuts the extension in the caller's own text, so the name must be a writable
        // array and not a literal.
        char name[] = "ARIAL.FNT";
        return font_open(FONT_LIST_FONTS, name, "Werkstatt", 0);
    }

    FakeDriver logo_, fnt_, trueType_;
};

// The cut is made at the last dot: SCHRIFT.V2.FNT becomes SCHRIFT.V2. In the pseudo directory the
// ".5" of "Arial Bold 1.5" belongs to the name and stays. An unknown directory name is opened
// below the first directory, /fonts, while the font keeps the directory name the caller gave.
TEST_F(FontGlyphs, OpeningCutsTheExtensionOnlyInOrdinaryDirectories) {
    struct Case {
        const char* dir;
        const char* name;
        const char* after;  // the caller's text afterwards
        const char* path;   // what the drivers are asked to open
    } cases[] = {
        {"Werkstatt", "ARIAL.FNT", "ARIAL", "/fonts/ARIAL"},
        {"Unbekannt", "SCHRIFT.V2.FNT", "SCHRIFT.V2", "/fonts/SCHRIFT.V2"},
        {"TrueType", "Arial Bold 1.5", "Arial Bold 1.5", "TrueType-Fonts/Arial Bold 1.5"},
    };
    for (const Case& c : cases) {
        char name[64];
        std::snprintf(name, sizeof name, "%s", c.name);
        // The double collects paths over all rounds; without this the comparison with a single
        // path would fail from the second round on.
        fnt_.openPaths.clear();
        FontHandle* font = font_open(FONT_LIST_FONTS, name, c.dir, 0);
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_STREQ(name, c.after);
        EXPECT_EQ(font->fontName, c.after);
        EXPECT_EQ(font->dirName, c.dir);
        EXPECT_EQ(fnt_.openPaths, std::vector<std::string>{c.path});
        // The point buffer's capacity at opening, before a glyph has asked for more.
        EXPECT_EQ(font->pointCapacity, 1000);
        font_close(font);
    }
}

TEST_F(FontGlyphs, TheFirstDriverThatOpensTheFontOwnsIt) {
    FontHandle* font = openFont();
    ASSERT_NE(font, nullptr);
    // The logo driver was asked first and declined; the TrueType driver was not asked.
    EXPECT_EQ(logo_.openPaths.size(), 1u);
    EXPECT_TRUE(trueType_.openPaths.empty());
    EXPECT_EQ(font->driverFont, 0x4711);
    EXPECT_EQ(font->driver, fnt_.listener);
    EXPECT_EQ(font_close(font), 0);
    // Only the owning driver is told of the close, and it gets back the handle it gave out.
    EXPECT_EQ(fnt_.closed, std::vector<intptr_t>{0x4711});
    EXPECT_TRUE(logo_.closed.empty());
    EXPECT_TRUE(trueType_.closed.empty());
    EXPECT_EQ(font_close(nullptr), 0);
}

TEST_F(FontGlyphs, NoFontWithoutADriversHandle) {
    struct Case {
        int32_t answer;
        intptr_t handle;
    } cases[] = {{1, 0}, {-1, 0x4711}};
    // trueType_ would still open the font in both rounds, so a null result shows that fnt_'s
    // answer ended the search: 1 without a handle as well as -1.
    for (const Case& c : cases) {
        fnt_.openAnswer = c.answer;
        fnt_.openHandle = c.handle;
        EXPECT_EQ(openFont(), nullptr) << c.answer;
    }
    // Nobody takes it: the TrueType driver's answer of 1 without a handle gives none either.
    fnt_.openAnswer = 0;
    trueType_.openHandle = 0;
    EXPECT_EQ(openFont(), nullptr);
    char empty[] = "";
    EXPECT_EQ(font_open(FONT_LIST_FONTS, empty, "Werkstatt", 0), nullptr);
    EXPECT_EQ(font_open(FONT_LIST_FONTS, nullptr, "Werkstatt", 0), nullptr);
    EXPECT_EQ(font_open(4, empty, "Werkstatt", 0), nullptr);
}

TEST_F(FontGlyphs, AGlyphLargerThanTheBufferArrivesInOnePiece) {
    // 1500 points exceed the 1000 that the buffer holds when the font is opened.
    fnt_.glyphs['A'] = {1500};
    FontHandle* font = openFont();
    ASSERT_NE(font, nullptr);
    const char a = 'A';
    Glyph* glyph = font_newGlyph(font, &a);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->metrics.pointCount, 1500);
    // The buffer has grown by the time font_newGlyph() returns, so the first read already has room
    // for all 1500 points.
    EXPECT_EQ(font->pointCapacity, 1600);
    GlyphPoint* points = nullptr;
    EXPECT_EQ(font_readGlyphPoints(glyph, &points), 1500);
    // The points lie in the font's own buffer. The caller must not free them, nor use them after
    // font_close().
    ASSERT_EQ(points, font->points.get());
    EXPECT_EQ(points[0].code, 1);
    EXPECT_EQ(points[1499].x, 1499.0f);
    EXPECT_EQ(font_readGlyphPoints(glyph, &points), 0);
    EXPECT_EQ(font_readGlyphPoints(glyph, &points), 0);
    // The two reads that returned 0 sent no request: once all points are read, the driver is not
    // asked again.
    EXPECT_EQ(fnt_.pointRequests, (std::vector<std::pair<int32_t, int32_t>>{{0, 1500}}));
    font_freeGlyph(glyph);
    font_close(font);
}

TEST_F(FontGlyphs, PointsComeInChunksWhereTheDriverDeliversLess) {
    // 900 points fit into the initial buffer, so the pieces below come from the driver's limit of
    // 400 and not from the capacity.
    fnt_.glyphs['B'] = {900};
    fnt_.chunk = 400;
    FontHandle* font = openFont();
    const char b = 'B';
    Glyph* glyph = font_newGlyph(font, &b);
    ASSERT_NE(glyph, nullptr);
    std::vector<int32_t> chunks;
    GlyphPoint* points = nullptr;
    for (int32_t n; (n = font_readGlyphPoints(glyph, &points)) > 0;) {
        chunks.push_back(n);
        // pointsRead already includes the chunk just delivered. After the second chunk it is 800,
        // and 800 - 400 gives 400 as the index of that chunk's first point.
        EXPECT_EQ(points[0].x, float(glyph->pointsRead - n));  // each chunk goes on from the last
    }
    EXPECT_EQ(chunks, (std::vector<int32_t>{400, 400, 100}));
    // Each request starts where the last chunk ended and asks for the whole rest: 900, then 500,
    // then 100.
    EXPECT_EQ(fnt_.pointRequests,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 900}, {400, 500}, {800, 100}}));
    font_freeGlyph(glyph);

    // A driver that claims more points than were asked for would send the reader past the
    // buffer: the read fails.
    fnt_.chunk = 1 << 30;
    // With the chunk limit lifted the double delivers all 900 points but reports 901.
    fnt_.extra = 1;
    glyph = font_newGlyph(font, &b);
    EXPECT_EQ(font_readGlyphPoints(glyph, &points), FONT_E_NO_GLYPH);
    font_freeGlyph(glyph);
    EXPECT_EQ(font_readGlyphPoints(nullptr, &points), FONT_E_ARGUMENT);
    font_close(font);
}

TEST_F(FontGlyphs, ThePenMovesHaveNoGlyphAndAreNotAsked) {
    // Codes 174 and 175 get glyphs in the driver, so the refusals below come from the manager and
    // not from a failed lookup.
    fnt_.glyphs[174] = fnt_.glyphs[175] = fnt_.glyphs['A'] = {10};
    fnt_.kerning = 123.0;
    FontHandle* font = openFont();
    ASSERT_NE(font, nullptr);
    // Where char is signed these hold -82 and -81, so the codes are recognised only if the byte is
    // read as unsigned.
    const char back = char(174), forward = char(175), a = 'A';
    GlyphMetrics m;
    EXPECT_EQ(font_getGlyphMetrics(font, &back, &m), FONT_E_NO_GLYPH);
    EXPECT_EQ(font_getGlyphMetrics(font, &forward, &m), FONT_E_NO_GLYPH);
    // m was never initialised, so the 0 shows that a refused request clears the metrics.
    EXPECT_EQ(m.pointCount, 0);
    EXPECT_EQ(font_newGlyph(font, &back), nullptr);
    EXPECT_EQ(fnt_.glyphRequests, 0);

    // Starting from -1 shows that the failing calls write 0. The two error codes tell which of the
    // two characters has no glyph.
    double distance = -1;
    EXPECT_EQ(font_getKerning(font, &back, &a, &distance, 1), FONT_E_NO_GLYPH);
    EXPECT_EQ(distance, 0.0);
    EXPECT_EQ(font_getKerning(font, &a, &forward, &distance, 1), FONT_E_NO_SECOND_GLYPH);
    EXPECT_EQ(distance, 0.0);
    EXPECT_EQ(font_getKerning(font, &a, &a, &distance, 1), 0);
    EXPECT_EQ(distance, 123.0);
    EXPECT_EQ(font_getGlyphMetrics(nullptr, &a, &m), FONT_E_ARGUMENT);
    font_close(font);
}

TEST_F(FontGlyphs, SteppingSkipsCodesWithoutAVisibleGlyph) {
    for (int c = 32; c <= 254; ++c)
        fnt_.glyphs[c] = {4};
    // Three reasons to be skipped: 66 has no glyph, 70 is too narrow and 71 has no height.
    // Stepping up from 69 therefore ends at 72.
    fnt_.glyphs.erase(66);
    fnt_.glyphs[70].width = 0.001f;  // too narrow to see
    fnt_.glyphs[71].height = 0.0f;
    FontHandle* font = openFont();
    // Steps are limited to the range 32 to 255: 40 - 20 stops at 32, which has a glyph, and 250 +
    // 100 stops at 255, which has none. The code reached is written back on failure too.
    struct Case {
        int32_t from, step, to;
        int16_t want;
    } cases[] = {
        {254, 1, 255, FONT_E_NO_GLYPH},  // 255 has no glyph and there is nothing beyond
        {65, 1, 67, 0},
        {67, -1, 65, 0},
        {69, 1, 72, 0},
        {66, 0, 67, 0},  // a step of 0 moves on upwards from a missing glyph
        {40, -20, 32, 0},
        {250, 100, 255, FONT_E_NO_GLYPH},
    };
    for (const Case& c : cases) {
        int32_t code = c.from;
        EXPECT_EQ(font_stepToGlyph(font, c.step, &code), c.want) << c.from << " " << c.step;
        EXPECT_EQ(code, c.to) << c.from << " " << c.step;
    }
    int32_t code = 65;
    EXPECT_EQ(font_stepToGlyph(nullptr, 1, &code), FONT_E_ARGUMENT);
    font_close(font);
}

TEST_F(FontGlyphs, InfoAndItemsComeFromTheOwningDriver) {
    FontHandle* font = openFont();
    float units = 0;
    EXPECT_EQ(font_queryInfo(FONT_INFO_UNITS, font, &units), 0);
    EXPECT_EQ(units, 9600.0f);
    EXPECT_EQ(font_queryInfo(7, font, &units), 7);  // not a kind the drivers know: not asked
    EXPECT_EQ(fnt_.infoRequests, 1);
    // The double has no items yet and answers the size query with -1.
    EXPECT_EQ(font_findItem(font, "Pfeil"), FONT_E_NOT_FOUND);

    // The length is given because the text contains NULs; otherwise the string would end after
    // "Pfeil links". The count is 13 + 1 + 5 + 1 = 20.
    fnt_.items = std::string("  Pfeil links\0Stern\0", 20);
    fnt_.itemCount = 2;
    EXPECT_EQ(font_queryInfo(FONT_INFO_ITEM_LIST_SIZE, font, nullptr), 20);
    // Leading blanks of an item are passed over and its beginning is enough for a match; the
    // answer equals the length of the name asked for. "Sterne" is longer than the item "Stern" and
    // gives 0.
    EXPECT_EQ(font_findItem(font, "Pfeil"), 5);
    EXPECT_EQ(font_findItem(font, "Stern"), 5);
    EXPECT_EQ(font_findItem(font, "Sterne"), 0);
    // The list still has its 20 bytes; the item count told with the list is what makes it empty.
    fnt_.itemCount = 0;
    EXPECT_EQ(font_findItem(font, "Stern"), FONT_E_EMPTY_LIST);
    font_close(font);
}

}  // namespace
