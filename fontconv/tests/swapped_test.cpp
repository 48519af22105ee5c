// Tafelon's big-endian fonts and logos: the detectors and which file they judge, fonts of the
// system's own writer swapped and converted back (also with their glyphs out of slot order),
// logos with their box, loop table and preview made anew, and damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "codecs/contour_codec.h"
#include "codecs/fnt_codec.h"
#include "conv_fixture.h"
#include "core/contour_file.h"
#include "exchange/ui/bitmap_picture.h"
#include "font_output.h"
#include "fontconv/conv_queue.h"
#include "fontconv/outline_cleanup.h"
#include "fontconv/swapped.h"
#include "fonts/fnt_driver.h"
#include "foreign_outlines.h"
#include "platform/unique_fd.h"
#include "scratch_temp.h"

namespace {

using kaltest::Bytes;
using kaltest::writeBytes;

// Fills a record with fixed spacings, scale and height, so that only slot, width and count vary.
// firstPoint stays 0 and is set by the caller for glyphs that have points.
FntCharRecord record(int slot, int16_t width, int16_t count) {
    FntCharRecord r{};
    r.slot = uint8_t(slot);
    r.leftSpacing = 25;
    r.rightSpacing = -30;
    r.advance = width;
    r.scale = 1.25f;
    r.xMax = width;
    r.yMax = 700;
    r.pointCount = count;
    return r;
}

// A font of the system's writer: A (a box), B (a curve, its record's unused bytes set), an
// empty C, and kerning.
Bytes ownFont() {
    FntHeader h = conv_foreignFontHeader();
    std::memcpy(h.magic, FNT_MAGIC_TYPE1, 4);
    h.pointEnd = 14;
    // Copies exactly the 14 characters of the name, without a terminator.
    std::memcpy(h.name, "Eigene Schrift", 14);
    FntCharTable records{};
    // Gives the empty slots their own slot number too; only A and B are then replaced.
    for (int s = 0; s < FNT_SLOT_COUNT; ++s)
        records[size_t(s)] = record(s, 0, 0);
    records[33] = record(33, 500, 5);
    // Point numbers start at 1: A's five points are 1 to 5 and B's six are 6 to 11, in the order
    // of the list below.
    records[33].firstPoint = 1;
    records[34] = record(34, 400, 6);
    records[34].firstPoint = 6;
    // Two different values, so that the pair would not look the same with its bytes exchanged.
    records[34].reserved[0] = 0x34;
    records[34].reserved[1] = 0x12;
    std::vector<FntPoint> points = {{1, 0, 0},     {2, 500, 0},  {2, 500, 700}, {2, 0, 700},
                                    {2, 0, 0},     {1, 10, 0},   {5, 300, 100}, {5, 390, 350},
                                    {3, 300, 600}, {2, 10, 600}, {2, 10, 0}};
    auto kerning = std::make_unique<FntKerningTable>();
    std::memset(kerning.get(), 0, sizeof *kerning);
    kerning->pairs[33][54] = -9;
    kerning->pairs[34][33] = 100;
    return conv_fontFileBytes(h, records, *kerning, points);
}

// A logo of the system's writer: two loops, its box made by the loop table writer.
Bytes ownLogo(const std::string& dir, float refWidth, float refHeight) {
    const std::string path = dir + "/own.lgo";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    ContourFileHeader h{};
    contour_initHeader(&h);
    // Loops of four and three points. Together they span x from -3 to 9 and y from -1 to 6, the
    // box that the conversion test expects again.
    const CompactPoint pts[] = {{1, 1.5f, 2.0f},  {2, 8.0f, 2.0f},   {5, 9.0f, 6.0f},
                                {2, 1.5f, 2.0f},  {1, -3.0f, -1.0f}, {2, -2.0f, 4.25f},
                                {2, -3.0f, -1.0f}};
    h.pointCount = 7;
    h.refWidth = refWidth;
    h.refHeight = refHeight;
    uint8_t raw[CFILE_HEADER_SIZE + 7 * CFILE_COMPACT_POINT_SIZE];
    for (size_t i = 0; i < 7; ++i)
        cfile_encodeCompactPoint(pts[i], raw + CFILE_HEADER_SIZE + i * CFILE_COMPACT_POINT_SIZE);
    cfile_encodeHeader(h, raw);
    EXPECT_EQ(::write(fd.get(), raw, sizeof raw), ssize_t(sizeof raw));
    // The header and points have to be in the file before this call, which works on the descriptor
    // and the header.
    EXPECT_EQ(contour_writeLoopTable(fd.get(), &h, 0), 0);
    // Read by path while the descriptor is still open; write() goes past any buffer of the
    // process, so the bytes are already visible.
    const std::string file = kaltest::readFile(path);
    return Bytes(file.begin(), file.end());
}

}  // namespace

// Starts from one swapped font and damages a copy for each case, with the unswapped original as a
// further file to be refused.
TEST(SwappedFont, Detector) {
    ScratchTemp temp;
    const Bytes own = ownFont(), swapped = kaltest::tafelonFont(own);
    Bytes neither = swapped, noPoints = swapped, bigCode = swapped;
    // The magic alone does not decide: with it overwritten the font is still claimed, as long as
    // byte 5 is intact.
    std::memcpy(neither.data(), "XXXX", 4);
    bytes::putU32be(noPoints.data() + 16, 0);
    bigCode[bytes::getU32be(swapped.data() + 16) + 12] = 12;
    // Copied after the magic was overwritten, so this case carries both changes and is refused.
    Bytes neitherNorVersion = neither;
    neitherNorVersion[5] = 2;
    kaltest::expectDetected(conv_swappedFontDetect, temp.base,
                            {{"own.fnt", own, 0},
                             {"tafelon", swapped, 1},
                             {"neither", neither, 1},
                             {"version", neitherNorVersion, 0},
                             {"offset0", noPoints, 0},
                             {"code12", bigCode, 0}});
    EXPECT_EQ(conv_detectType((temp.base + "/tafelon").c_str()), CONV_TYPE_SWAPPED_FONT);
}

// Swapping a font of the system and converting it back must give the original again. The second
// pass stores the glyphs in reverse slot order, and the result must still have them in the order
// of the slots.
TEST(SwappedFont, ConvertsBackToTheSystemsFont) {
    const Bytes own = ownFont();
    const kaltest::DecodedFont want = kaltest::decodeFont(own);
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        const Bytes tafelon = kaltest::tafelonFont(own, backwards);
        if (backwards) {
            // Proves that the glyphs really are reversed: B's six points come first, so A starts
            // at 7. The number sits at byte 8 of A's record, behind a header of 109 bytes and 33
            // records of 32.
            ASSERT_EQ(bytes::getU16be(tafelon.data() + 109 + 33 * 32 + 8), 7);
        }
        const std::vector<uint8_t> file = conv_swappedFontBuild(tafelon.data(), tafelon.size());
        // Must hold before the next line, which reads a whole header from the result.
        ASSERT_GE(file.size(), FNT_HEADER_SIZE);
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + FNT_HEADER_SIZE, own.begin()));
        const kaltest::DecodedFont got = kaltest::decodeFont(file);
        EXPECT_EQ(std::memcmp(&got.kerning, &want.kerning, FNT_KERNING_SIZE), 0);
        ASSERT_EQ(got.points.size(), want.points.size());
        for (size_t k = 0; k < got.points.size(); ++k) {
            EXPECT_EQ(got.points[k].state, want.points[k].state) << k;
            EXPECT_EQ(got.points[k].x, want.points[k].x) << k;
            EXPECT_EQ(got.points[k].y, want.points[k].y) << k;
        }
        for (int s = 0; s < FNT_SLOT_COUNT; ++s) {
            FntCharRecord a = got.records[size_t(s)], b = want.records[size_t(s)];
            // An empty glyph has no points for its first number to refer to, so a difference there
            // is allowed and levelled out before the comparison.
            if (b.pointCount == 0) a.firstPoint = b.firstPoint;
            // The records are compared as encoded bytes, since padding inside the structs could
            // differ. The encoder takes a whole table, so each record goes into slot 0 of an
            // otherwise empty one and only the first record's bytes are compared.
            uint8_t ra[FNT_CHAR_TABLE_SIZE] = {}, rb[FNT_CHAR_TABLE_SIZE] = {};
            FntCharTable ta{}, tb{};
            ta[0] = a;
            tb[0] = b;
            fnt_encodeCharTable(ta, ra);
            fnt_encodeCharTable(tb, rb);
            EXPECT_EQ(std::memcmp(ra, rb, FNT_CHAR_RECORD_SIZE), 0) << s;
        }
    }
}

// Two kinds of damage end differently: a glyph pointing past the end is lost alone, while a file
// cut short fails as a whole.
TEST(SwappedFont, ConvertedFileReadsBackAndDamagedGlyphsHaveNoOutline) {
    ScratchTemp temp;
    const std::string src = temp.base + "/src", out = temp.base + "/out";
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(out);
    const Bytes tafelon = kaltest::tafelonFont(ownFont());
    Bytes past = tafelon;  // B's points past the end
    // Overwrites the first point number in B's record, slot 34, with one far beyond the font's 11
    // points.
    bytes::putU16be(past.data() + 109 + 34 * 32 + 8, 60000);
    writeBytes(src + "/SCHRIFT.TAF", tafelon);
    writeBytes(src + "/PAST.TAF", past);
    writeBytes(src + "/KURZ.TAF", Bytes(tafelon.begin(), tafelon.begin() + 5000));
    for (const char* name : {"SCHRIFT", "PAST"})
        ASSERT_EQ(conv_convertFile(src.c_str(), out.c_str(), (std::string(name) + ".TAF").c_str(),
                                   name, CONV_TYPE_SWAPPED_FONT, nullptr, nullptr),
                  CONV_OK)
            << name;
    EXPECT_NE(conv_convertFile(src.c_str(), out.c_str(), "KURZ.TAF", "KURZ", CONV_TYPE_SWAPPED_FONT,
                               nullptr, nullptr),
              CONV_OK);
    FntFont* font = fnt_open((out + "/SCHRIFT.FNT").c_str());
    ASSERT_NE(font, nullptr);
    GlyphMetrics m{};
    ASSERT_EQ(fnt_getGlyphMetrics(font, "B", &m), 0);
    EXPECT_EQ(m.pointCount, 6);
    // 9600 / 1.25 = 7680 units; a scale with its bytes in the wrong order would not give this.
    EXPECT_FLOAT_EQ(m.units, 9600.0f / 1.25f);
    double kern = 0;
    ASSERT_EQ(fnt_getKerning(font, "A", "V", &kern, 0), 0);
    EXPECT_EQ(kern, -9 * 40);
    fnt_close(font);
    font = fnt_open((out + "/PAST.FNT").c_str());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(fnt_getGlyphMetrics(font, "B", &m), FNT_E_NO_OUTLINE);
    ASSERT_EQ(fnt_getGlyphMetrics(font, "A", &m), 0);
    // A comes before B and is untouched, so it keeps its five points.
    EXPECT_EQ(m.pointCount, 5);
    fnt_close(font);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out))
        names.push_back(e.path().filename().string());
    // Directory order is not fixed, so the names are sorted before the comparison, which also
    // shows that the cut file left nothing behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PAST.FNT", "SCHRIFT.FNT"}));
}

class SwappedLogo : public ConvTest {};

// The files beside a listed one share its base name but have the opposite contents: LOGO1.XYZ is
// claimed despite the foreign LOGO1, and LOGO2.XYZ is refused despite a valid LOGO2.LGO. The
// system's own logo is refused as well.
TEST_F(SwappedLogo, DetectorJudgesTheListedFile) {
    const Bytes own = ownLogo(base, 20, 10), tafelon = kaltest::tafelonLogo(own);
    writeBytes(srcDir() + "LOGO1.XYZ", tafelon);
    writeBytes(srcDir() + "LOGO1", Bytes(200, 1));
    writeBytes(srcDir() + "LOGO2.XYZ", Bytes(200, 1));
    writeBytes(srcDir() + "LOGO2.LGO", tafelon);
    writeBytes(srcDir() + "OWN.LGO", own);
    EXPECT_EQ(conv_swappedLogoDetect((srcDir() + "LOGO1.XYZ").c_str()), 1);
    EXPECT_EQ(conv_swappedLogoDetect((srcDir() + "LOGO2.XYZ").c_str()), 0);
    EXPECT_EQ(conv_swappedLogoDetect((srcDir() + "OWN.LGO").c_str()), 0);
    EXPECT_EQ(conv_detectType((srcDir() + "LOGO1.XYZ").c_str()), CONV_TYPE_SWAPPED_LOGO);
}

TEST_F(SwappedLogo, BoxLoopTableAndPreviewMadeAnew) {
    conv_setLogoPreview(bmp_writeLogoPreview);
    const std::string logos = base + "/logos";
    Bytes own = ownLogo(base, 321.5f, 99.0f);
    // Taken from the undamaged logo, so that the offsets below are compared with good values and
    // not with the altered copy.
    const ContourFileHeader ownHeader = cfile_decodeHeader(own.data());
    Bytes wrongBox = own;
    bytes::putF32le(wrongBox.data() + 36, 500.0f);  // a stale box and no loop table
    bytes::putU32le(wrongBox.data() + 18, 0);
    wrongBox[100] = 0x5A;  // bytes without byte order come through
    writeBytes(srcDir() + "TAFEL.TLG", kaltest::tafelonLogo(wrongBox));
    ASSERT_EQ(conv_convertFile(srcDir().c_str(), logos.c_str(), "TAFEL.TLG", "TAFEL",
                               CONV_TYPE_SWAPPED_LOGO, nullptr, nullptr),
              CONV_OK);
    const std::string file = kaltest::readFile(logos + "/TAFEL.LGO");
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    const ContourFileHeader h = cfile_decodeHeader(data);
    EXPECT_EQ(h.refWidth, 321.5f);
    EXPECT_EQ(h.refHeight, 99.0f);
    // Worked out from the points: -3 comes from the second loop and 6 from the first loop's third
    // point. The 500 written into the header must not survive.
    EXPECT_EQ(h.minX, -3.0f);
    EXPECT_EQ(h.maxY, 6.0f);
    EXPECT_EQ(h.pointCount, 7);
    ASSERT_EQ(h.loopCount, 2);
    EXPECT_EQ(h.loopTableOffset, ownHeader.loopTableOffset);
    // 70 bytes are the seven points of 10 bytes each, and the 80 below are two loop records of 40.
    EXPECT_EQ(std::memcmp(data + h.pointOffset, own.data() + ownHeader.pointOffset, 70), 0);
    EXPECT_EQ(std::memcmp(data + h.loopTableOffset, own.data() + ownHeader.loopTableOffset, 80), 0);
    EXPECT_EQ(data[100], 0x5A);
    EXPECT_GT(h.previewSize, 0);
    // The preview ends exactly at the end of the file, so nothing may be written behind it.
    EXPECT_EQ(size_t(h.previewOffset) + size_t(h.previewSize), file.size());
    // A point count past the end fails the logo: no file is left.
    Bytes past = kaltest::tafelonLogo(own);
    // Only the big-endian count at byte 8 is changed; the file still holds seven points.
    bytes::putU32be(past.data() + 8, 20000);
    writeBytes(srcDir() + "PAST.TLG", past);
    EXPECT_NE(conv_convertFile(srcDir().c_str(), logos.c_str(), "PAST.TLG", "PAST",
                               CONV_TYPE_SWAPPED_LOGO, nullptr, nullptr),
              CONV_OK);
    // TAFEL.LGO from the first conversion stays; the failed one adds no file.
    EXPECT_EQ(filesIn(logos), std::vector<std::string>{"TAFEL.LGO"});
    // Takes out the preview writer set at the start, so that it is not left in place for later
    // tests.
    conv_setLogoPreview(nullptr);
}
