// Font files as the program writes them: empty fonts, characters from the node editor's loops,
// and the kerning table computed from the spacings.
#include "fonts/fnt_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "edited_object.h"
#include "file_size_limit.h"
#include "fixture_fonts.h"
#include "font_test_support.h"
#include "fonts/fnt_driver.h"
#include "fonts/font_cache.h"
#include "fonts/font_manager.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"

// GoogleTest finds this overload by argument-dependent lookup when an assertion on points fails,
// so it stands beside FntPoint's operators and outside the unnamed namespace below.
void PrintTo(const FntPoint& p, std::ostream* os) {
    *os << "{" << p.state << ", " << p.x << ", " << p.y << "}";
}
// Comparing two Points vectors applies this to their elements; state counts as much as the place,
// so a point with the right coordinates and the wrong state is a mismatch.
bool operator==(const FntPoint& a, const FntPoint& b) {
    return a.state == b.state && a.x == b.x && a.y == b.y;
}

namespace {

namespace fs = std::filesystem;
using fonttest::CharacterDrawing;
using Points = std::vector<FntPoint>;

// Each offset follows from the one before: 109 + 145 slots x 30 bytes = 4459, and 4459 + 145 x 145
// kerning bytes = 25484.
constexpr uint32_t kCharTable = 109, kKerning = 4459, kPoints = 25484;

// Written at the box origin (20, 10) mm into a box of 1000 x 1000 mm: 32 font units per mm.
const CharacterDrawing kA{'A',
                          1000,
                          1000,
                          1,
                          0.5,
                          {{{1, 1000, 1000},
                            {2, 5000, 9000},
                            {15, 0, 0},        // a filler is no point
                            {5, 5010, 9020},   // the place before, once scaled
                            {5, 9000, 1000},   //
                            {1, 1000, 1000}},  // a last place that starts a loop
                           {{1, 2000, 2000}, {2, 3000, 2000}, {5, 3000, 3000}}}};
// Places are scaled by 32 / 1000 and truncated: 5010, 9020 gives 160.32, 288.64 and so 160, 288,
// the place already written. Nine points go in and six come out, without the filler, the repeated
// place and the closing start. The 5 that ends the second loop comes back as 2, while the one at
// 288, 32 keeps its state.
const Points kPointsA{{1, 32, 32}, {2, 160, 288}, {5, 288, 32},
                      {1, 64, 64}, {2, 96, 64},   {2, 96, 96}};
// Two points only, so that a longer or shorter successor visibly shifts what follows it.
const CharacterDrawing kB{'B', 1000, 1000, 0, 0, {{{1, 0, 0}, {2, 1000, 1000}}}};
const CharacterDrawing kC{'C', 1000, 1000, 0, 0, {{{1, 0, 0}, {2, 2000, 0}, {2, 2000, 2000}}}};
const Points kPointsC{{1, 0, 0}, {2, 64, 0}, {2, 64, 64}};

// Gives each test a directory for fonts and reads results back from the file's raw bytes, so that
// the writer is checked against the layout and not against its own idea of it.
class FntFiles : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        fonts_ = makeDir("fonts");
        // The second entry names a directory that is never made, which lets a test ask for a known
        // directory name where no file can be created.
        start("FONTPATH_CNT=2\r\nFONTPATH_1=2,Werkstatt," + fonts_ + "\r\nFONTPATH_2=0,Fehlt," +
              dir_ + "/fehlt\r\n");
    }
    std::string path(const char* font = "SCHRIFT") { return fonts_ + "/" + font + ".FNT"; }
    std::string bytes(const char* font = "SCHRIFT") { return kaltest::readFile(path(font)); }
    // The origin 20, 10 is the one the drawings above are meant for; their expected points start
    // from zero because the writer takes that origin off again.
    int write(const CharacterDrawing& d, const char* font = "SCHRIFT") {
        return fonttest::writeCharacter(font, "Werkstatt", d, 20, 10);
    }
    // The header holds the number of the last point in use at offset 20: 0 in a new font, 6 once
    // 'A' is written. It can be smaller than the file has room for.
    uint32_t pointEnd() { return bytes::getU32le(data(20)); }
    // Decodes the whole table from the file at each call, so a record never lags behind a write.
    // The code must have a slot, since the map's 255 would index past the table.
    FntCharRecord record(uint8_t code) {
        FntCharTable table;
        fnt_decodeCharTable(data(kCharTable), &table);
        return table[FntCharMap[code]];
    }
    // The points of the character as its record places them.
    Points points(uint8_t code) {
        // Points are numbered from one and take six bytes each, hence the - 1: a first point of 7
        // lies at 25484 + 6 x 6 = 25520.
        FntCharRecord r = record(code);
        Points out;
        for (int i = 0; i < r.pointCount; ++i)
            out.push_back(fnt_decodePoint(data(kPoints + (r.firstPoint - 1 + i) * 6)));
        return out;
    }
    // Changes the records of the font's character table in the file.
    void patchTable(const std::function<void(FntCharTable&)>& change) {
        // Decodes, changes and encodes the table as a whole, so the records that the callback
        // leaves alone go back with the values they had.
        FntCharTable table;
        fnt_decodeCharTable(data(kCharTable), &table);
        change(table);
        uint8_t raw[FNT_CHAR_TABLE_SIZE];
        fnt_encodeCharTable(table, raw);
        overwrite(kCharTable, raw, sizeof raw);
    }
    void overwrite(uint32_t at, const void* data, size_t n) {
        // Opened without O_TRUNC, because only the given range is replaced and the rest of the
        // font has to stay. The assertion leaves only this helper; the calling test goes on.
        UniqueFd fd(::open(path().c_str(), O_WRONLY));
        ASSERT_TRUE(fio_writeAt(fd.get(), at, data, n));
    }
    int8_t kerning(uint8_t first, uint8_t second) {
        // The first character picks the row and the second the column, one signed byte per pair.
        // 'A' before 'A' lies at 4459 + 33 x 145 + 33 = 9277.
        return int8_t(*data(kKerning + FntCharMap[first] * 145 + FntCharMap[second]));
    }
    std::vector<std::string> filesInFonts() {
        std::vector<std::string> names;
        // Directory order is unspecified, which does not matter here as the tests expect one name
        // at most.
        for (const auto& e : fs::directory_iterator(fonts_))
            names.push_back(e.path().filename().string());
        return names;
    }

    // Records the questions the kerning code asks and replies with its answer field, so no test
    // waits for a user.
    fonttest::FontServicesDouble services_;
    std::string fonts_;

  private:
    const uint8_t* data(size_t at) {
        // Each call reads the file again and replaces the snapshot, so a returned pointer holds
        // only until the next call. Callers decode at once and do not keep it.
        snapshot_ = bytes();
        EXPECT_LE(at, snapshot_.size());
        return reinterpret_cast<const uint8_t*>(snapshot_.data()) + at;
    }
    // Owns the bytes that data() points into; a local string there would be gone before the caller
    // could read them.
    std::string snapshot_;
};

TEST_F(FntFiles, ANewFontHasItsTablesAtTheirOffsetsAndNoCharacters) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    const std::string file = bytes();
    ASSERT_EQ(file.size(), 25484u);
    std::string header(109, '\0');
    // The bytes contain zeros, so their length comes from sizeof less the closing zero.
    // Little-endian, 0x91 is the 145 slots, and 0x6D, 0x116B and 0x638C are the offsets 109, 4459
    // and 25484.
    const char start[] = "FFZZ\x00\x01\x91\x00\x6D\x00\x00\x00\x6B\x11\x00\x00\x8C\x63\x00\x00";
    header.replace(0, sizeof start - 1, start, sizeof start - 1);
    header.replace(54, 7, "SCHRIFT");
    EXPECT_EQ(file.substr(0, 109), header);
    // An empty record is its slot number in the first of 30 bytes and zeros after it.
    for (int slot = 0; slot < 145; ++slot) {
        std::string expected(30, '\0');
        expected[0] = char(slot);
        EXPECT_EQ(file.substr(kCharTable + slot * 30, 30), expected) << slot;
    }
    EXPECT_EQ(file.substr(kKerning), std::string(21025, '\0'));
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 0), std::vector<std::string>{"SCHRIFT"});

    // Its blank reads with the design height of every font and no points.
    FntFont* font = fnt_open(path().c_str());
    ASSERT_NE(font, nullptr);
    GlyphMetrics m;
    // The empty record has a scale of zero, so the 9600 expected below cannot be read from it.
    EXPECT_EQ(fnt_getGlyphMetrics(font, " ", &m), 0);
    EXPECT_EQ(m.pointCount, 0);
    EXPECT_EQ(m.units, 9600.0f);
    fnt_close(font);
}

TEST_F(FntFiles, ALongNameIsCutInTheHeaderOnly) {
    const char name[] = "EineSchriftMitEinemSehrLangenNamen";
    ASSERT_EQ(fnt_createFile(name, "Werkstatt"), 0);
    const std::string file = bytes(name);
    // The header field has 29 bytes, and the name has 34 characters: 28 of them are kept, followed
    // by a zero. The file itself is found under the full name.
    EXPECT_EQ(file.substr(54, 29), std::string(name, 28) + '\0');
}

TEST_F(FntFiles, CreatingNeedsAPlainNameAndAPlaceToWrite) {
    const struct {
        const char* name;
        const char* dir;
        int result;
    } cases[] = {
        {"", "Werkstatt", FNT_FILE_E_NO_PATH},
        {"../SCHRIFT", "Werkstatt", FNT_FILE_E_NO_PATH},
        {"SCHRIFT", "Fehlt", FNT_FILE_E_CREATE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnt_createFile(c.name, c.dir), c.result) << c.name << " " << c.dir;
    // Neither a refused name nor an unreachable directory may leave a file behind.
    EXPECT_TRUE(filesInFonts().empty());
}

TEST_F(FntFiles, TheFirstCharacterStartsAtPointOneAndTheNextWithoutAGap) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    ASSERT_EQ(write(kA), 0);
    // The box scale is 32 units per mm, so the spacings 1 mm and 0.5 mm become 32 and 16, and the
    // width of 1000 mm an advance of 32000. The minima and maxima come from the points, not from
    // the box.
    FntCharRecord a = record('A');
    EXPECT_EQ(a.slot, 33);
    EXPECT_EQ(a.firstPoint, 1);
    EXPECT_EQ(a.pointCount, 6);
    EXPECT_EQ(a.scale, 0.3f);  // 9600 / (1000 mm x 32)
    EXPECT_EQ(a.advance, 32000);
    EXPECT_EQ(a.xMin, 32);
    EXPECT_EQ(a.yMin, 32);
    EXPECT_EQ(a.xMax, 288);
    EXPECT_EQ(a.yMax, 288);
    EXPECT_EQ(a.leftSpacing, 32);
    EXPECT_EQ(a.rightSpacing, 16);
    EXPECT_EQ(points('A'), kPointsA);
    EXPECT_EQ(pointEnd(), 6u);

    ASSERT_EQ(write(kC), 0);
    // The next character begins one past the last point in use, 6 + 1 = 7, and its three points
    // bring the end to 9.
    EXPECT_EQ(record('C').firstPoint, 7);
    EXPECT_EQ(points('C'), kPointsC);
    EXPECT_EQ(pointEnd(), 9u);
    EXPECT_EQ(bytes().size(), kPoints + 9 * 6u);
}

TEST_F(FntFiles, RewritingAMiddleCharacterMovesTheLaterPointsDown) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    for (const CharacterDrawing* d : {&kA, &kB, &kC})
        ASSERT_EQ(write(*d), 0);
    // 'A' has points 1 to 6, 'B' 7 and 8, so 'C' starts at 9 before the rewrite.
    EXPECT_EQ(record('C').firstPoint, 9);
    const CharacterDrawing square{
        'B', 1000, 1000, 0, 0, {{{1, 0, 0}, {2, 1000, 0}, {2, 1000, 1000}, {2, 0, 1000}}}};
    ASSERT_EQ(write(square), 0);
    EXPECT_EQ(record('A').firstPoint, 1);
    EXPECT_EQ(points('A'), kPointsA);
    // The old points of 'B' are taken out first, which moves 'C' from 9 down to 7. The new 'B'
    // goes to the end as points 10 to 13, so the record of 'C' must change although only 'B' was
    // written.
    EXPECT_EQ(record('C').firstPoint, 7);
    EXPECT_EQ(points('C'), kPointsC);
    EXPECT_EQ(record('B').firstPoint, 10);
    EXPECT_EQ(points('B'), (Points{{1, 0, 0}, {2, 32, 0}, {2, 32, 32}, {2, 0, 32}}));
    EXPECT_EQ(pointEnd(), 13u);
}

TEST_F(FntFiles, RewritingTheLastCharacterMovesNothing) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    for (const CharacterDrawing* d : {&kA, &kB, &kC})
        ASSERT_EQ(write(*d), 0);
    const std::string before = bytes();
    const CharacterDrawing line{'C', 1000, 1000, 0, 0, {{{1, 0, 0}, {2, 1000, 0}}}};
    ASSERT_EQ(write(line), 0);
    const std::string after = bytes();
    // With nothing behind it, 'C' is written again where it stood, and the end goes back from 11
    // to 10.
    EXPECT_EQ(record('C').firstPoint, 9);
    EXPECT_EQ(points('C'), (Points{{1, 0, 0}, {2, 32, 0}}));
    EXPECT_EQ(pointEnd(), 10u);
    // A file is never shortened; everything before the rewritten character stays.
    ASSERT_EQ(after.size(), before.size());
    // The first eight points are those of 'A' and 'B'.
    EXPECT_EQ(after.substr(kPoints, 8 * 6), before.substr(kPoints, 8 * 6));
}

TEST_F(FntFiles, TheBlankGetsABoxAndSpacingsButNoPoints) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    ASSERT_EQ(write(kA), 0);
    // Scaled by its larger side: 32000 / 10 mm.
    ASSERT_EQ(write(CharacterDrawing{' ', 3, 10, 0.5, 0.25, {{{1, 0, 0}, {2, 1000, 1000}}}}), 0);
    // At 3200 units per mm the 3 mm width gives 9600, the 10 mm height 32000, and the spacings
    // 1600 and 800. The two points handed in are dropped, yet the first point is set to the next
    // free place, 7.
    FntCharRecord blank = record(' ');
    EXPECT_EQ(blank.pointCount, 0);
    EXPECT_EQ(blank.firstPoint, 7);
    EXPECT_EQ(blank.scale, 0.3f);
    EXPECT_EQ(blank.advance, 9600);
    EXPECT_EQ(blank.xMin, 0);
    EXPECT_EQ(blank.yMin, 0);
    EXPECT_EQ(blank.xMax, 9600);
    EXPECT_EQ(blank.yMax, 32000);
    EXPECT_EQ(blank.leftSpacing, 1600);
    EXPECT_EQ(blank.rightSpacing, 800);
    EXPECT_EQ(pointEnd(), 6u);
}

TEST_F(FntFiles, RefusedWritesLeaveTheFontAsItWas) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    ASSERT_EQ(write(kA), 0);
    const std::string before = bytes();
    // More points than the 16-bit first point and count can reach.
    CharacterDrawing many{'M', 1000, 1000, 0, 0, {}};
    // Six loops of 5500 points make 33000, above 32767. Neighbours lie 100 apart, 3.2 units once
    // scaled, so none falls on the place before it and drops out of the count.
    for (int loop = 0; loop < 6; ++loop) {
        fonttest::Loop l;
        for (int i = 0; i < 5500; ++i)
            l.push_back({i == 0 ? 1 : 2, i * 100, loop * 100});
        many.loops.push_back(l);
    }
    // A box with width but no height, to show that one side alone is not enough.
    CharacterDrawing flat = kB;
    flat.height = 0;
    const struct {
        const char* what;
        CharacterDrawing drawing;
        const char* font;
        int result;
    } cases[] = {
        {"a code without a slot", CharacterDrawing{174, 10, 10, 0, 0, {}}, "SCHRIFT",
         FNT_FILE_E_OPEN},
        {"a font that is not there", kB, "FEHLT", FNT_FILE_E_OPEN},
        {"a box without height", flat, "SCHRIFT", FNT_FILE_E_NO_SIZE},
        {"points beyond place 32767", many, "SCHRIFT", FNT_FILE_E_TOO_MANY_POINTS},
    };
    // The comparison always reads SCHRIFT, also for the case that names another font, so a write
    // that went to the wrong file would show.
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.drawing, c.font), c.result) << c.what;
        EXPECT_EQ(bytes(), before) << c.what;
    }
    // Without a point-edited object there are no loops to write.
    kaltest::EditedObject edit;
    // The request below is otherwise complete, with a font, a size and a character that has a
    // slot, so the missing selection is what the result reports.
    edit.doc->selection = nullptr;
    CharWriteRequest request{};
    request.document = edit.doc.get();
    std::strcpy(request.fontName, "SCHRIFT");
    std::strcpy(request.directory, "Werkstatt");
    request.width = request.height = 10;
    request.character = 'B';
    EXPECT_EQ(fnt_writeCharacter(&request), FNT_FILE_E_LOOPS);
    // The selection is put back before the edited object goes out of scope.
    edit.doc->selection = edit.obj.get();
    EXPECT_EQ(bytes(), before);
    // A refused write must not leave a working copy beside the font either.
    EXPECT_EQ(filesInFonts(), std::vector<std::string>{"SCHRIFT.FNT"});
}

TEST_F(FntFiles, AWriteThatFailsHalfWayLeavesTheFontWhole) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    ASSERT_EQ(write(kA), 0);
    const std::string before = bytes();
    // The disk takes a copy of the font but not the points added to it.
    int result;
    {
        // The limit equals the present size, 25484 + 36 = 25520 bytes, and 'C' would need 18 more.
        // The block lifts the limit again before the results are checked.
        kaltest::FileSizeLimit full(before.size());
        result = write(kC);
    }
    EXPECT_EQ(result, FNT_FILE_E_WRITE);
    EXPECT_EQ(bytes(), before);
    // The half-written copy has to be removed as well, or it would stay in the user's font
    // directory.
    EXPECT_EQ(filesInFonts(), std::vector<std::string>{"SCHRIFT.FNT"});
}

TEST_F(FntFiles, ChangingAFontDropsItsCachedCopy) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    fnt_registerDriver();
    // True while the cache still finds a copy under this directory and font name.
    auto cached = [] {
        return font_findCacheFile(FONT_LIST_FONTS, "Werkstatt", "SCHRIFT", nullptr) == 0;
    };
    // Each change below drops the copy, so it has to be made anew before the next one; otherwise
    // the check after that change would hold without proving anything.
    ASSERT_EQ(font_copyToCache(FONT_LIST_FONTS, "SCHRIFT", "Werkstatt"), 1);
    ASSERT_TRUE(cached());
    ASSERT_EQ(write(kA), 0);
    EXPECT_FALSE(cached());
    EXPECT_EQ(record('A').pointCount, 6);

    // A font made anew replaces the one in its directory, not the cached copy.
    ASSERT_EQ(font_copyToCache(FONT_LIST_FONTS, "SCHRIFT", "Werkstatt"), 1);
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    EXPECT_FALSE(cached());
    // Back to the size of an empty font: the points of 'A' went with the replaced file.
    EXPECT_EQ(bytes().size(), 25484u);

    ASSERT_EQ(font_copyToCache(FONT_LIST_FONTS, "SCHRIFT", "Werkstatt"), 1);
    // The kerning code asks first, and without a yes it would leave both the font and its cached
    // copy alone.
    services_.answer = 1;
    ASSERT_EQ(kern_computeTable("SCHRIFT", "Werkstatt", FNT_KERNING_ALL, 'A'), 0);
    EXPECT_FALSE(cached());
    fnt_unregisterDriver();
}

TEST_F(FntFiles, OpeningForUpdateTellsTheOffsetsAndStandsBehindTheHeader) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    int table = 0, kerning = 0, pointData = 0;
    // No directory name is given here, and the font is still found among the configured
    // directories.
    UniqueFd fdFile(fnt_openForUpdate("SCHRIFT", nullptr, &table, &kerning, &pointData, 1));
    const int fd = fdFile.get();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(table, 109);
    EXPECT_EQ(kerning, 4459);
    EXPECT_EQ(pointData, 25484);
    // The position is just behind the header, where the character table begins, so a caller can
    // read the table without seeking.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 109);
    fdFile.reset();
    EXPECT_EQ(fnt_openForUpdate("", "Werkstatt", nullptr, nullptr, nullptr, 1), FNT_FILE_E_OPEN);
    // A kerning table that would reach past the end of the file.
    ::truncate(path().c_str(), 25000);
    // 25000 lies inside the kerning table, 4459 to 25484, so the header and the character table
    // are whole and only the kerning range fails the check.
    EXPECT_EQ(fnt_openForUpdate("SCHRIFT", "Werkstatt", nullptr, nullptr, nullptr, 0),
              FNT_FILE_E_OPEN);
}

// Spacings in font units and scales for the kerning computation: 'A' has a wide right side,
// 'B' a deep left one, 'C' small sides at half scale; every other slot is empty.
void kerningSides(FntCharTable& t) {
    // A pair's value is the first character's right spacing plus the second's left spacing, each
    // times its own scale, divided by 40.
    t[FntCharMap['A']].rightSpacing = 5200, t[FntCharMap['A']].scale = 1.0f;
    t[FntCharMap['B']].leftSpacing = -8000, t[FntCharMap['B']].scale = 1.0f;
    t[FntCharMap['C']].rightSpacing = 100, t[FntCharMap['C']].leftSpacing = -100;
    t[FntCharMap['C']].scale = 0.5f;
}

TEST_F(FntFiles, KerningIsTheSpacingsOverFortyWithinASignedByte) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    patchTable(kerningSides);
    // With FNT_KERNING_ALL every pair is computed; the character passed does not narrow it.
    ASSERT_EQ(kern_computeTable("SCHRIFT", "Werkstatt", FNT_KERNING_ALL, 'A'), 0);
    EXPECT_EQ(services_.questions,
              std::vector<std::string>{"Soll die Kerning-Tabelle wirklich berechnet werden ?"});
    const struct {
        uint8_t first, second;
        int8_t value;
    } pairs[] = {
        {'A', 'D', 127},                  // 5200 / 40 = 130
        {'D', 'B', -128},                 // -8000 / 40 = -200
        {'A', 'B', -70},  {'C', 'D', 1},  // 50 / 40, truncated
        {'D', 'C', -1},   {'D', 'D', 0},
    };
    // 'A' before 'B' shows that the range is applied to the sum: (5200 - 8000) / 40 = -70, while
    // limiting each side first would give 127 - 128 = -1. Truncation is toward zero, so -50 / 40
    // becomes -1.
    for (const auto& p : pairs)
        EXPECT_EQ(kerning(p.first, p.second), p.value) << p.first << p.second;
}

TEST_F(FntFiles, ComputingForOneCharacterChangesOnlyItsRowAndColumn) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    patchTable(kerningSides);
    // No pair of these spacings yields 99, so each byte that still holds it was left alone.
    const std::string earlier(21025, char(99));
    overwrite(kKerning, earlier.data(), earlier.size());
    ASSERT_EQ(kern_computeTable("SCHRIFT", "Werkstatt", FNT_KERNING_CHARACTER, 'A'), 0);
    const std::string table = bytes().substr(kKerning, 21025);
    const int a = FntCharMap['A'], b = FntCharMap['B'], c = FntCharMap['C'];
    for (int i = 0; i < 145; ++i) {
        for (int j = 0; j < 145; ++j) {
            int expected = 99;
            // In the row of 'A' even 'C' stays at the limit: (5200 - 50) / 40 = 128, cut to 127.
            // In its column 'A' adds no left spacing, so only 'C' with 50 / 40 differs from zero.
            if (i == a)
                expected = j == b ? -70 : 127;
            else if (j == a)
                expected = i == c ? 1 : 0;
            ASSERT_EQ(int(int8_t(table[i * 145 + j])), expected) << i << "," << j;
        }
    }
}

TEST_F(FntFiles, DeclinedOrImpossibleComputationsChangeNothing) {
    ASSERT_EQ(fnt_createFile("SCHRIFT", "Werkstatt"), 0);
    patchTable(kerningSides);
    const std::string before = bytes();
    services_.answer = 0;
    EXPECT_EQ(kern_computeTable("SCHRIFT", "Werkstatt", FNT_KERNING_ALL, 'A'), FNT_KERN_DECLINED);
    services_.answer = 1;
    // A code without a slot is refused even when the whole table is asked for.
    EXPECT_EQ(kern_computeTable("SCHRIFT", "Werkstatt", FNT_KERNING_ALL, 174), FNT_FILE_E_OPEN);
    EXPECT_EQ(kern_computeTable("FEHLT", "Werkstatt", FNT_KERNING_ALL, 'A'), FNT_FILE_E_OPEN);
    EXPECT_EQ(services_.questions.size(), 3u);  // asked before anything else
    EXPECT_EQ(bytes(), before);
}

// Several codes may share a slot, as 178, 223 and 225 share 143, and 255 marks a code that has
// none. Users of the map have to test for 255 before they index a table of 145.
TEST(CharacterMap, MapsTheCodesOfTheOemSetToSlots) {
    const struct {
        int code, slot;
    } cases[] = {{32, 0},    {65, 33},   {173, 141}, {177, 142}, {178, 143}, {176, 144},
                 {21, 95},   {245, 95},  {196, 110}, {214, 121}, {220, 122}, {223, 143},
                 {225, 143}, {228, 100}, {246, 116}, {248, 142}, {252, 97},  {31, 255},
                 {174, 255}, {175, 255}, {179, 255}, {255, 255}, {0, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(FntCharMap[size_t(c.code)], c.slot) << c.code;
}

}  // namespace

// Converters fill slot by slot: each slot's code is the one the map sends to that slot.
TEST(FntSlots, EachSlotHoldsTheCodeThatTheMapSendsThere) {
    // Only this direction holds for all slots. The reverse does not, because a shared slot gives
    // back one code: 223 maps to 143, and 143 gives 178.
    for (int32_t slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        const uint8_t code = fnt_slotCode(slot);
        EXPECT_EQ(FntCharMap[code], slot) << slot;
    }
    EXPECT_EQ(fnt_slotCode(0), 32);
    EXPECT_EQ(fnt_slotCode(141), 173);
    EXPECT_EQ(fnt_slotCode(142), 177);
    EXPECT_EQ(fnt_slotCode(143), 178);
    EXPECT_EQ(fnt_slotCode(144), 176);
    // Slots outside 0 to 144 give code 0, which the map sends to 255, so it cannot be mistaken for
    // the code of a real slot.
    EXPECT_EQ(fnt_slotCode(145), 0);
    EXPECT_EQ(fnt_slotCode(-1), 0);
}
