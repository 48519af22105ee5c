// The *.FNT driver: fonts opened for the font manager, metrics, points and kerning from their
// tables, file filters, copies and deletion into the trash, and files that are cut short.
#include "fonts/fnt_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/file_io.h"
#include "core/message_bus.h"
#include "fixture_fonts.h"
#include "font_test_support.h"
#include "fonts/font_manager.h"
#include "fonts/logo_driver.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "resources/res_set.h"

namespace {

namespace fs = std::filesystem;
using fonttest::CharacterDrawing;

// File offsets of the two tables. 145 character records of 30 bytes lie between them (109 + 145 x
// 30 = 4459), and the 145 x 145 kerning bytes end at 25484, where the points begin.
constexpr uint32_t kCharTable = 109, kKerning = 4459;

// Each test gets a freshly written KALTEST.FNT and may damage it. The manager is started first,
// because the writers look up "Werkstatt" among its directories. The double in services_ exists
// before SetUp; makeFixtureFont covers it with one of its own and then restores it, so trashed
// holds just what the test itself deletes.
class FntDriver : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
    }
    std::string fixture() { return fonts_ + "/KALTEST.FNT"; }
    FntFont* open(const std::string& path) { return fnt_open(path.c_str()); }
    // Writes bytes over the file at an offset.
    static void overwrite(const std::string& path, uint32_t at, const std::string& bytes) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // Low byte first, as the file stores its numbers: 30000 (0x7530) becomes 30 75.
    static std::string le16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
    // The offset of the record field of the character's slot.
    static uint32_t field(uint8_t code, uint32_t offset) {
        // Records are found by slot, not by character code: code 196 has slot 110, so its record
        // starts at 109 + 110 x 30 = 3409. The offsets used below are 7 for the first point, 9 for
        // the scale and 21 for the point count.
        return kCharTable + FntCharMap[code] * 30 + offset;
    }
    std::vector<GlyphPoint> read(FntFont* font, const char* c, int32_t first, int32_t count) {
        // Code 99 occurs in no fixture drawing, so a point the driver leaves unwritten fails the
        // comparison. The spare element gives the driver a real buffer even for a count of 0.
        std::vector<GlyphPoint> out(size_t(count) + 1, GlyphPoint{99, 0, 0});
        EXPECT_EQ(fnt_readGlyphPoints(font, c, out.data(), first, count), 0);
        out.resize(size_t(count));
        return out;
    }

    fonttest::FontServicesDouble services_;
    fonttest::FakeDriver trueType_;
};

TEST_F(FntDriver, TheManagerOpensAFontAndReadsItsGlyphsAndPairs) {
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0), std::vector<std::string>{"KALTEST"});
    char name[] = "KALTEST";
    FontHandle* font = font_open(FONT_LIST_FONTS, name, "Werkstatt", 0);
    ASSERT_NE(font, nullptr);
    // The symbol driver is registered as well, so this makes sure that the *.FNT driver took the
    // file.
    EXPECT_EQ(font->driver, fnt_driverModule().listener);
    float units = 0;
    EXPECT_EQ(font_queryInfo(FONT_INFO_UNITS, font, &units), 0);
    EXPECT_EQ(units, 9600.0f);

    // "A" of the fixture: 8 x 10 mm at 3200 units per mm, spacings 0.5 mm.
    Glyph* glyph = font_newGlyph(font, "A");
    ASSERT_NE(glyph, nullptr);
    const GlyphMetrics& m = glyph->metrics;
    EXPECT_EQ(m.pointCount, 8);
    EXPECT_FLOAT_EQ(m.units, 32000.0f);
    EXPECT_EQ(m.advance, 25600.0f);
    EXPECT_EQ(m.xMax, 25600.0f);
    EXPECT_EQ(m.yMax, 32000.0f);
    EXPECT_EQ(m.leftSpacing, 1600.0f);
    EXPECT_EQ(m.rightSpacing, 1600.0f);
    GlyphPoint* points = nullptr;
    ASSERT_EQ(font_readGlyphPoints(glyph, &points), 8);
    // Places in 1/1000 mm times 3.2: the counter's top at 4000, 6750 becomes 12800, 21600. Both
    // loops arrive in one run, and a code of 1 marks where the second begins.
    const std::vector<GlyphPoint> expected{{1, 0, 0},         {2, 12800, 32000}, {2, 25600, 0},
                                           {2, 0, 0},         {1, 8000, 9600},   {2, 17600, 9600},
                                           {2, 12800, 21600}, {2, 8000, 9600}};
    EXPECT_EQ(std::vector<GlyphPoint>(points, points + 8), expected);
    // The first call delivered all 8 points, so the next one reports the end with 0.
    EXPECT_EQ(font_readGlyphPoints(glyph, &points), 0);
    font_freeGlyph(glyph);

    // (1600 x 0.3 + 1600 x 0.3) / 40 = 24, times 40.
    double kern = 0;
    EXPECT_EQ(font_getKerning(font, "A", "V", &kern, 0), 0);
    EXPECT_EQ(kern, 960.0);
    font_close(font);
}

TEST_F(FntDriver, MetricsComeFromTheSlotsTable) {
    FntFont* font = open(fixture());
    ASSERT_NE(font, nullptr);
    GlyphMetrics m{};
    // Two different refusals: code 174 maps to no slot, while "B" has a slot whose record is
    // empty.
    EXPECT_EQ(fnt_getGlyphMetrics(font, "\xAE", &m), FNT_E_NO_SLOT);  // 174: no slot
    EXPECT_EQ(fnt_getGlyphMetrics(font, "B", &m), FNT_E_NO_OUTLINE);
    ASSERT_EQ(fnt_getGlyphMetrics(font, "l", &m), 0);
    EXPECT_EQ(m.pointCount, 5);
    EXPECT_EQ(m.advance, 6400.0f);  // 2 mm at 3200
    fnt_close(font);

    // A new font's blank: no points, the design height, nothing else.
    ASSERT_EQ(fnt_createFile("LEER", "Werkstatt"), 0);
    font = open(fonts_ + "/LEER");
    ASSERT_NE(font, nullptr);
    GlyphMetrics blank{};
    ASSERT_EQ(fnt_getGlyphMetrics(font, " ", &blank), 0);
    GlyphMetrics expected{};
    expected.units = 9600.0f;
    // Both records start zeroed, so comparing their bytes also catches a field that the driver
    // filled without need.
    EXPECT_EQ(std::memcmp(&blank, &expected, sizeof blank), 0);
    fnt_close(font);
}

TEST_F(FntDriver, AnOutlineStartsALoopWhateverIsStoredAndLaterChunksKeepTheirStates) {
    // "o" of the fixture begins with a loop start and continues with curve points; here its
    // first stored state becomes a line point.
    FntFont* font = open(fixture());
    ASSERT_NE(font, nullptr);
    // The record counts points from 1 across the whole font. The number is fetched before the font
    // is closed, since it lives in the opened font's table.
    const int32_t first = font->charTable[FntCharMap['o']].firstPoint;
    fnt_close(font);
    // A point takes 6 bytes with its state in the first two, so just the state changes here. A
    // first point of 15, for example, would lie at 25484 + 14 x 6 = 25568.
    overwrite(fixture(), 25484 + (first - 1) * 6, le16(2));
    font = open(fixture());
    ASSERT_NE(font, nullptr);
    GlyphMetrics m;
    ASSERT_EQ(fnt_getGlyphMetrics(font, "o", &m), 0);
    ASSERT_EQ(m.pointCount, 14);
    std::vector<GlyphPoint> start = read(font, "o", 0, 3);
    EXPECT_EQ(start[0].code, 1);
    EXPECT_EQ(start[1].code, 5);
    // The outer loop has places 0 to 8 and the inner one starts at 9, so this chunk spans the
    // border. Its first point has to keep its stored 2: if each chunk were made to start a loop,
    // an outline read in pieces would be torn apart.
    std::vector<GlyphPoint> later = read(font, "o", 8, 3);
    EXPECT_EQ(later[0].code, 2);  // the last place of the outer loop
    EXPECT_EQ(later[1].code, 1);
    EXPECT_EQ(later[2].code, 5);
    // Nothing is read beyond the character's points, and nothing for no points.
    GlyphPoint out[16];
    // 10 + 5 is one more than the 14 points. Such a request is refused as a whole rather than
    // shortened, while 0 points from the very end are accepted.
    EXPECT_EQ(fnt_readGlyphPoints(font, "o", out, 10, 5), FNT_E_DAMAGED);
    EXPECT_EQ(fnt_readGlyphPoints(font, "o", out, -1, 2), FNT_E_DAMAGED);
    EXPECT_EQ(fnt_readGlyphPoints(font, "o", out, 14, 0), 0);
    EXPECT_EQ(fnt_readGlyphPoints(font, "\xAE", out, 0, 1), FNT_E_NO_SLOT);
    fnt_close(font);
}

TEST_F(FntDriver, APairsKerningIsItsByteTimesForty) {
    // The table has a row of 145 bytes for each first character and a column for each second one.
    // The byte is signed: -3 x 40 gives -120.
    overwrite(fixture(), kKerning + FntCharMap['V'] * 145 + FntCharMap['o'],
              std::string(1, char(-3)));
    FntFont* font = open(fixture());
    ASSERT_NE(font, nullptr);
    const struct {
        const char* first;
        const char* second;
        int32_t result;
        double value;
    } cases[] = {
        {"V", "o", 0, -120.0},
        {"A", "V", 0, 960.0},
        {"\xAE", "o", FNT_E_NO_SLOT, 0.0},
        {"V", "\xAF", FNT_E_NO_OUTLINE, 0.0},
    };
    for (const auto& c : cases) {
        // The odd starting value shows that a refused pair also sets the result to 0 instead of
        // leaving it alone.
        double value = 12345;
        EXPECT_EQ(fnt_getKerning(font, c.first, c.second, &value, 0), c.result) << c.first;
        EXPECT_EQ(value, c.value) << c.first << c.second;
    }
    fnt_close(font);
}

TEST_F(FntDriver, MagicAndVersionDoNotMatter) {
    FntFont* reference = open(fixture());
    ASSERT_NE(reference, nullptr);
    GlyphMetrics expected;
    ASSERT_EQ(fnt_getGlyphMetrics(reference, "V", &expected), 0);
    const std::vector<GlyphPoint> expectedPoints = read(reference, "V", 0, expected.pointCount);
    fnt_close(reference);
    // The length of 6 is given because the string holds a zero byte, at which a plain literal
    // would end. The three starts replace 4, 6 and 4 bytes.
    for (const std::string& start :
         {std::string("ffZZ"), std::string("FFZZ\x07\x00", 6), std::string("????")}) {
        std::string copy = fonts_ + "/VARIANTE.FNT";
        // A new copy each round keeps the bytes of the previous start out of the next one.
        fs::copy_file(fixture(), copy, fs::copy_options::overwrite_existing);
        overwrite(copy, 0, start);
        FntFont* font = open(copy);
        ASSERT_NE(font, nullptr) << start;
        GlyphMetrics m;
        ASSERT_EQ(fnt_getGlyphMetrics(font, "V", &m), 0);
        EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0);
        EXPECT_EQ(read(font, "V", 0, m.pointCount), expectedPoints);
        fnt_close(font);
    }
}

// Each case changes one number in an otherwise whole file. The header's offsets at 8, 12 and 16
// lead to the characters, the kerning and the points. The first two tables are needed to open a
// font, so a wrong offset there refuses the file. Wrong point data is noticed per character: the
// font opens, the damaged character is refused and an intact one still reads. With the point
// offset itself wrong, that can only be the blank, which has no points.
TEST_F(FntDriver, WhatAFileClaimsBeyondItselfIsNotRead) {
    const std::string full = kaltest::readFile(fixture());
    const struct {
        const char* what;
        uint32_t at;
        std::string bytes;
        bool opens;
        const char* character;  // its metrics are refused
        bool pointsOutside;     // and so are its points
        const char* intact;     // a character still read
    } cases[] = {
        {"a character table beyond the end", 8, std::string("\xF0\xFF\x00\x00", 4), false, nullptr,
         false, nullptr},
        {"a kerning table beyond the end", 12, std::string("\x00\x00\x01\x00", 4), false, nullptr,
         false, nullptr},
        {"a point count beyond the end", field('V', 21), le16(30000), true, "V", true, "o"},
        {"a first point beyond the end", field('l', 7), le16(20000), true, "l", true, "o"},
        {"no first point", field('l', 7), le16(0), true, "l", true, "o"},
        {"a scale of zero", field('A', 9), std::string(4, '\0'), true, "A", false, "o"},
        {"points behind the end", 16, std::string("\x00\x00\x00\x01", 4), true, "A", true, " "},
    };
    for (const auto& c : cases) {
        std::string path = fonts_ + "/KAPUTT.FNT";
        // The file is written whole again for each case, so damage does not add up.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << full;
        overwrite(path, c.at, c.bytes);
        FntFont* font = open(path);
        EXPECT_EQ(font != nullptr, c.opens) << c.what;
        if (!font) continue;
        GlyphMetrics m;
        EXPECT_EQ(fnt_getGlyphMetrics(font, c.character, &m), FNT_E_DAMAGED) << c.what;
        // This is the count the file claims, 30000 in the case of "V". The buffer gets the same
        // size, so the request is consistent and the refusal has to come from the check against
        // the file.
        const int32_t count = font->charTable[FntCharMap[uint8_t(*c.character)]].pointCount;
        std::vector<GlyphPoint> out;
        out.resize(size_t(count));
        // A scale of zero is the case where the two answers differ: the metrics are refused, but
        // the stored points lie inside the file and are still read.
        EXPECT_EQ(fnt_readGlyphPoints(font, c.character, out.data(), 0, count) == FNT_E_DAMAGED,
                  c.pointsOutside)
            << c.what;
        EXPECT_EQ(fnt_getGlyphMetrics(font, c.intact, &m), 0) << c.what;
        fnt_close(font);
    }
}

// Tries sizes in steps of 50 bytes, always short of the full length. A cut font may fail to open
// or refuse a character, but whatever it does answer must equal the whole font's answer. The
// tables end at 25484, so 25500 is the first size tried that holds them complete.
TEST_F(FntDriver, AFontCutShortOpensWithAnErrorOrReadsCorrectly) {
    const std::string full = kaltest::readFile(fixture());
    FntFont* whole = open(fixture());
    ASSERT_NE(whole, nullptr);
    const std::string cut = fonts_ + "/GEKUERZT.FNT";
    int opened = 0;
    for (size_t size = 0; size < full.size(); size += 50) {
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << full.substr(0, size);
        FntFont* font = open(cut);
        if (!font) continue;
        ++opened;
        for (int code = 0; code < 256; ++code) {
            // A single char without a terminator is passed below, so the driver may look at that
            // one byte only.
            const char c = char(code);
            GlyphMetrics m, expected;
            if (fnt_getGlyphMetrics(font, &c, &m) != 0) continue;
            ASSERT_EQ(fnt_getGlyphMetrics(whole, &c, &expected), 0) << size << " " << code;
            EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0) << size << " " << code;
            if (m.pointCount > 0) {
                EXPECT_EQ(read(font, &c, 0, m.pointCount), read(whole, &c, 0, m.pointCount))
                    << size << " " << code;
            }
        }
        fnt_close(font);
    }
    // Without this the test would also pass if no cut file opened and nothing had been compared.
    EXPECT_GT(opened, 0);  // the cuts inside the point data open
    fnt_close(whole);
}

TEST_F(FntDriver, APathGetsTheExtensionOnlyWhenItsFileNameHasNone) {
    const std::string dotted = makeDir("schriften.v2");
    fs::copy_file(fixture(), dotted + "/KALTEST.FNT");
    fs::copy_file(fixture(), fonts_ + "/klein.fnt");
    fs::copy_file(fixture(), fonts_ + "/SCHRIFT.ALT");
    // An extension is added only where the name has none. "SCHRIFT" therefore becomes SCHRIFT.FNT,
    // which does not exist, while "SCHRIFT.ALT" is opened as it stands, since the content decides
    // and not the ending. "KALTEST.LGO" is not turned into KALTEST.FNT either.
    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {dotted + "/KALTEST", true},  // the directory's dot is not the name's
        {fonts_ + "/KLEIN", true},    // found whatever the letter case on disk
        {fonts_ + "/SCHRIFT.ALT", true},  {fonts_ + "/SCHRIFT", false},
        {fonts_ + "/KALTEST.LGO", false},
    };
    for (const auto& c : cases) {
        FntFont* font = open(c.path);
        EXPECT_EQ(font != nullptr, c.opens) << c.path;
        // Reached for the paths that did not open as well, so fnt_close has to accept null.
        fnt_close(font);
    }
}

TEST_F(FntDriver, AnswersTheProtocolForItsOwnFilesOnly) {
    ListNode* me = fnt_driverModule().listener;
    // Sends to this listener alone, so no answer can come from the symbol driver on the same bus.
    auto send = [me](uint32_t code, FontDriverMessage& m) {
        return message_sendTo(me, code, reinterpret_cast<intptr_t>(&m));
    };
    // Filters: appended for the font list only.
    for (const auto& [list, before, after] :
         {std::tuple{FONT_LIST_FONTS, "", "*.FNT,0x000F"},
          std::tuple{FONT_LIST_FONTS, "*.X,0x0001", "*.X,0x0001;*.FNT,0x000F"},
          std::tuple{FONT_LIST_LOGOS, "", ""}}) {
        char text[FONT_FILTER_SIZE] = {};
        std::strcpy(text, before);
        FontDriverMessage m = font_newRequest();
        m.arg24 = reinterpret_cast<intptr_t>(text);
        m.arg28 = list;
        // The answer is 0 even when a filter was added; the text in the caller's buffer is the
        // only result, and a semicolon separates it from an entry already there.
        EXPECT_EQ(send(FONT_DRV_FILE_FILTER, m), 0);
        EXPECT_STREQ(text, after);
    }
    // Opening: a font of its own, and nothing else.
    FontDriverMessage open = font_newRequest();
    std::string path = fonts_ + "/KALTEST";
    open.arg16 = reinterpret_cast<intptr_t>(path.c_str());
    // An accepted file is answered with 1, the opened font in arg20 and the listener in arg24. The
    // font then belongs to the sender until FONT_DRV_CLOSE.
    ASSERT_EQ(send(FONT_DRV_OPEN, open), 1);
    EXPECT_NE(open.arg20, 0);
    EXPECT_EQ(open.arg24, reinterpret_cast<intptr_t>(me));
    FontDriverMessage info = font_newRequest();
    float units = 0;
    info.arg24 = FONT_INFO_UNITS;
    info.arg28 = open.arg20;
    info.arg32 = reinterpret_cast<intptr_t>(&units);
    EXPECT_EQ(send(FONT_DRV_INFO, info), 0);
    // arg24 carries the kind on the way in and the result on the way out, so it has to be set
    // again before the record is used for another question.
    EXPECT_EQ(info.arg24, 0);
    EXPECT_EQ(units, 9600.0f);
    info.arg24 = FONT_INFO_ITEM_LIST_SIZE;
    send(FONT_DRV_INFO, info);
    EXPECT_EQ(info.arg24, -1);
    FontDriverMessage close = font_newRequest();
    close.arg20 = open.arg20;
    EXPECT_EQ(send(FONT_DRV_CLOSE, close), 0);
    FontDriverMessage other = font_newRequest();
    std::string logo = logos_ + "/FIRMA";
    other.arg16 = reinterpret_cast<intptr_t>(logo.c_str());
    // A file the driver cannot open leaves arg20 and arg24 at zero.
    EXPECT_EQ(send(FONT_DRV_OPEN, other), 0);
    EXPECT_EQ(other.arg20, 0);
    EXPECT_EQ(other.arg24, 0);
    EXPECT_EQ(send(FONT_DRV_PROBE, other), 0);

    // Copies: the whole file, its size told.
    FontDriverMessage copy = font_newRequest();
    std::string to = fonts_ + "/KOPIE";
    copy.arg16 = reinterpret_cast<intptr_t>(path.c_str());
    copy.arg24 = reinterpret_cast<intptr_t>(to.c_str());
    EXPECT_EQ(send(FONT_DRV_COPY, copy), 1);
    EXPECT_EQ(copy.arg32, intptr_t(fs::file_size(fixture())));
    // The target was named without an extension too and received the same one as the source.
    EXPECT_EQ(kaltest::readFile(to + ".FNT"), kaltest::readFile(fixture()));
    copy.arg16 = reinterpret_cast<intptr_t>(logo.c_str());
    // Cleared because the size from the first copy is still there; a failed copy must not report
    // one.
    copy.arg32 = 0;
    EXPECT_EQ(send(FONT_DRV_COPY, copy), 0);
    EXPECT_EQ(copy.arg32, 0);
}

TEST_F(FntDriver, DeletedFontsAndSymbolLibrariesGoToTheTrash) {
    fonttest::ShownMessages shown;
    std::ofstream(logos_ + "/Script.LGO") << "symbol";
    std::ofstream(logos_ + "/Firma.LGO") << "symbol";
    // The symbol files were created after the manager had started, so the logo list is read again
    // before they are deleted. Their content is no valid symbol, and deletion does not depend on
    // it.
    font_scanDirList(FONT_LIST_LOGOS);
    const struct {
        int32_t list;
        const char* name;
        std::string trashed;
    } cases[] = {
        {FONT_LIST_FONTS, "KALTEST", fonts_ + "/KALTEST.FNT"},
        {FONT_LIST_LOGOS, "Script", logos_ + "/Script.LGO"},
        {FONT_LIST_LOGOS, "Firma.LGO", logos_ + "/Firma.LGO"},
    };
    // Symbol libraries pass through the *.FNT driver as well, named with or without their
    // extension. The trash must be given the full path under the name's spelling on disk.
    for (const auto& c : cases) {
        services_.trashed.clear();
        EXPECT_EQ(
            font_deleteFile(c.list, c.name, c.list == FONT_LIST_FONTS ? "Werkstatt" : "Logos", 0),
            0)
            << c.name;
        EXPECT_EQ(services_.trashed, std::vector<std::string>{c.trashed});
        EXPECT_FALSE(fs::exists(c.trashed));
    }
    EXPECT_TRUE(fileNames(FONT_LIST_FONTS, 0).empty());
    EXPECT_TRUE(shown.texts().empty());
    EXPECT_EQ(fnt_deleteFile("", "Werkstatt", FONT_LIST_FONTS), FNT_E_NO_NAME);
}

TEST_F(FntDriver, AFileTheTrashRefusesStaysListed) {
    fonttest::ShownMessages shown;
    // Any value other than 0 makes the double refuse before it removes the file. The driver and
    // the manager each report this with their own code, and the list must still show the font.
    services_.trashAnswer = -20;
    EXPECT_EQ(fnt_deleteFile("KALTEST", "Werkstatt", FONT_LIST_FONTS), FNT_E_NOT_DELETED);
    EXPECT_EQ(font_deleteFile(FONT_LIST_FONTS, "KALTEST", "Werkstatt", 0), FONT_E_NOT_DELETED);
    EXPECT_TRUE(shown.texts().empty());  // the delete command tells the user
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0), std::vector<std::string>{"KALTEST"});
    EXPECT_TRUE(fs::exists(fixture()));
    // Without a trash nothing is deleted.
    font_installServices(nullptr);
    EXPECT_EQ(fnt_deleteFile("KALTEST", "Werkstatt", FONT_LIST_FONTS), FNT_E_NOT_DELETED);
    EXPECT_TRUE(fs::exists(fixture()));
}

TEST_F(FntDriver, ADriversOwnSourceHoldsNothingToDelete) {
    trueType_.priority = 9000;
    trueType_.sources = "TrueType-Fonts,TrueType";
    add(trueType_);
    restart();
    // "TrueType" is a source offered by the fake driver and not a directory on disk, so there is
    // no path to build. The empty record shows that the trash was not even asked, unlike in a
    // refusal by the trash itself.
    EXPECT_EQ(fnt_deleteFile("Arial", "TrueType", FONT_LIST_FONTS), FNT_E_NOT_DELETED);
    EXPECT_TRUE(services_.trashed.empty());
}

}  // namespace
