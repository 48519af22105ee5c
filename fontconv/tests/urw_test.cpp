// URW's IK fonts (with DK kerning files) and URW logos: detectors, slot assignment, symbol fonts,
// kerning with and without the DK file, the half-size box, logo records into compact contour
// files read back by core's reader, and damaged files of all three converters.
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
#include "fontconv/urw.h"
#include "fonts/fnt_driver.h"
#include "foreign_outlines.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"
#include "scratch_temp.h"

namespace {

using kaltest::Bytes;
using kaltest::writeBytes;
using Decoded = kaltest::DecodedFont;
using kaltest::IkChar;

// A character whose box starts at x0, with left and right spacing.
IkChar ikChar(uint16_t number, int left = 0, int right = 0, int x0 = 100, int w = 500,
              int h = 800) {
    // The reference lines lie outside the box by the given spacings: left 40 and right 600 around
    // a box from 100 to 600 give 60 and 1200. Arguments must keep these sums within int16_t, as
    // the casts would wrap.
    IkChar c;
    c.number = number;
    c.xMin = int16_t(x0);
    c.xMax = int16_t(x0 + w);
    c.leftRef = int16_t(x0 - left);
    c.rightRef = int16_t(x0 + w + right);
    c.yMin = 0;
    c.points = kaltest::box(x0, 0, x0 + w, h);
    return c;
}

// Characters of the slot table's numbers: slots 33 to 58, then 65 on.
std::vector<IkChar> letters(int n) {
    // The index is the letter's place: chars[0] is A, chars[14] is O, and with n = 30 the last
    // four are a to d. The tests below replace single entries by this index.
    std::vector<IkChar> out;
    for (int k = 0; k < n; ++k)
        out.push_back(ikChar(conv_urwSlotNumber(k < 26 ? 33 + k : 65 + k - 26)));
    return out;
}

// Builds the font image in memory and decodes it again, so the tests compare what a reader of the
// file would get. Without a DK file the builder receives a null pointer and size 0.
Decoded build(const Bytes& ik, const Bytes* dk = nullptr) {
    return kaltest::decodeFont(
        conv_urwFontBuild(ik.data(), ik.size(), dk ? dk->data() : nullptr, dk ? dk->size() : 0));
}

}  // namespace

TEST(UrwFont, Detector) {
    ScratchTemp temp;
    // Two bytes behind the five letters of the name become zero. The file must still be detected,
    // so a name may be filled up with zeros as well as with blanks.
    Bytes zeros = kaltest::ikFile(letters(1), "ABCIK");
    zeros[146 + 5] = 0;
    zeros[146 + 9] = 0;
    Bytes noMark = kaltest::ikFile(letters(1));
    // One changed byte at offset 12 is enough to refuse a file that is otherwise valid.
    noMark[12] = 'x';
    // The last value of a row is the detector's expected answer. The short row ends before offset
    // 146, where the name is looked for, and must give 0 instead of reading on.
    kaltest::expectDetected(conv_urwFontDetect, temp.base,
                            {{"blanks", kaltest::ikFile(letters(1), "FONT.IK"), 1},
                             {"zeros", zeros, 1},
                             {"front", kaltest::ikFile(letters(1), "IK"), 1},
                             {"ix", kaltest::ikFile(letters(1), "FONT.IX"), 0},
                             {"mark", noMark, 0},
                             {"short", Bytes(100, ' '), 0}});
    // The name on disk has no suffix, so the type has to come from the content.
    EXPECT_EQ(conv_detectType((temp.base + "/blanks").c_str()), CONV_TYPE_URW_FONT);
}

TEST(UrwFont, CharactersFillTheSlotsOfTheirNumbers) {
    // Slots reach character numbers through a table with gaps: slot 60 has no character. Slot 97
    // answers 117, the code of u, although it is not the slot of the plain letter.
    EXPECT_EQ(conv_urwSlotNumber(33), 50831);
    EXPECT_EQ(conv_urwSlotNumber(60), URW_NO_CHARACTER);
    EXPECT_EQ(conv_urwSlotPrintable(59), 40);
    EXPECT_EQ(conv_urwSlotPrintable(97), 117);
    std::vector<IkChar> chars = letters(30);
    // The box from 100 to 600 moves to 0 and lengths are multiplied by 24/25: left 40 gives 38,
    // right 600 gives 576, width 500 gives 480 and height 800 gives 768.
    chars[0] = ikChar(50831, 40, 600);              // A
    chars[1] = ikChar(50832, 400, 50);              // B
    chars[2].used = URW_UNUSED;                     // C is not in use
    chars.push_back(ikChar(50831, 0, 0, 0, 1000));  // a second A: the first one holds the slot
    const Decoded d = build(kaltest::ikFile(chars));
    const FntCharRecord& a = d.records[33];
    EXPECT_EQ(a.slot, 33);
    EXPECT_EQ(a.leftSpacing, 38);
    EXPECT_EQ(a.rightSpacing, 576);
    EXPECT_EQ(a.advance, 480);
    EXPECT_FLOAT_EQ(a.scale, 1.0f);
    EXPECT_EQ(a.xMin, 0);
    EXPECT_EQ(a.xMax, 480);
    EXPECT_EQ(a.yMax, 768);
    ASSERT_EQ(a.pointCount, 5);
    // An unused character leaves its record in place with no points, so the slots after it do not
    // shift.
    EXPECT_EQ(d.records[35].pointCount, 0);  // C
    EXPECT_EQ(d.records[65].pointCount, 5);  // a
    // Without a DK file the spacings give the kerning: 600 + 400 -> 24.
    EXPECT_EQ(d.kerning.pairs[33][34], 24);
    // The reverse pair adds B's right 50 and A's left 40: 90 * 24 / 25 is 86, plus 20 for rounding
    // is 106, and 106 / 40 gives 2.
    EXPECT_EQ(d.kerning.pairs[34][33], int8_t(((50 + 40) * 24 / 25 + 20) / 40));
}

TEST(UrwFont, KerningFromTheDkFile) {
    const Bytes ik = kaltest::ikFile(letters(30));
    const Bytes dk = kaltest::dkFile({{{'A', 'V'}, -480}, {{'T', 'o'}, 5813}, {{'T', 'a'}, -200}});
    const Decoded d = build(ik, &dk);
    // The letters have no spacing, so the value comes from the DK file alone: -480 * 24 / 25 =
    // -460, plus 20, divided by 40 gives -11.
    EXPECT_EQ(d.kerning.pairs[33][54], -11);
    // The row of T peaks at 140: moved down by 13, its character 520 units wider.
    EXPECT_EQ(d.kerning.pairs[52][79], 127);
    // Lowering the peak from 140 to 127, the largest int8_t, takes 13 from the row's other pairs
    // too. The wider character, 13 * 40 = 520, makes up for it, so the distances on the page stay
    // the same.
    EXPECT_EQ(d.kerning.pairs[52][65], -4 - 13);
    EXPECT_EQ(d.records[52].advance, 480 + 520);
    // A DK file too short for its block table is no DK file.
    const Bytes shortDk(100, 0);
    // The letters' spacings are zero, so falling back to them gives 0 where the DK file gave -11.
    EXPECT_EQ(build(ik, &shortDk).kerning.pairs[33][54], 0);
}

TEST(UrwFont, WideBoxIsReadAtHalfSize) {
    std::vector<IkChar> chars = letters(30);
    // A width of 40000 becomes 38400 after the factor 24/25, beyond int16_t. Halved it is 19200,
    // the height 768 becomes 384, and the record's scale of 2 tells the reader to double them.
    chars[0] = ikChar(50831, 0, 0, -20000, 40000, 800);
    const Decoded d = build(kaltest::ikFile(chars));
    const FntCharRecord& a = d.records[33];
    EXPECT_FLOAT_EQ(a.scale, 2.0f);
    EXPECT_EQ(a.xMax, 19200);
    EXPECT_EQ(a.yMax, 384);
    EXPECT_EQ(a.advance, 19200);
}

TEST(UrwFont, FewMappedCharactersMakeASymbolFont) {
    std::vector<IkChar> chars;
    // Twenty characters from slot 84 down to 65, each 20 units higher than the one before. As a
    // symbol font they fill slots 33 on in table order, so the heights show which record landed
    // where.
    for (int k = 0; k < 20; ++k)
        chars.push_back(ikChar(conv_urwSlotNumber(84 - k), 30, 30, 100, 500, 400 + 20 * k));
    chars[3] = ikChar(chars[3].number, 30, 30, 100, 500, 400 + 60);
    // A triangle whose lowest point is at y 100 and highest at 560. Moved to 0 it is 460 high, and
    // 460 * 24 / 25 gives 441.
    chars[3].points = {{12, 100, 100}, {13, 600, 100}, {13, 600, 560}, {13, 100, 100}};
    chars.push_back(chars[5]);  // a second record of the fifth character
    // The second box starts at x 700. Together with the first, from 100 to 600, the character
    // spans 100 to 800, and 700 * 24 / 25 gives the advance 672.
    chars.back().points = kaltest::box(700, 0, 800, 100);
    const Decoded d = build(kaltest::ikFile(chars));
    for (int k = 0; k < 20; ++k) {
        const FntCharRecord& r = d.records[size_t(33 + k)];
        EXPECT_GT(r.pointCount, 0) << k;
        EXPECT_EQ(r.leftSpacing, 0);
        EXPECT_EQ(r.rightSpacing, 0);
        EXPECT_EQ(r.xMin, 0);
        EXPECT_EQ(r.yMin, 0);
        // A symbol is scaled to a height of 9600 by its own box: the first has yMax 384 and so
        // scale 25.
        EXPECT_FLOAT_EQ(r.scale, 9600.0f / float(r.yMax)) << k;
    }
    EXPECT_EQ(d.records[33].yMax, 384);       // the first entry, in table order
    EXPECT_EQ(d.records[36].yMax, 441);       // moved so that its lowest point is 0
    EXPECT_EQ(d.records[38].pointCount, 10);  // both records of the fifth... sixth character
    EXPECT_EQ(d.records[38].advance, 672);
    // Twenty characters end at slot 52, so the next record stays empty.
    EXPECT_EQ(d.records[53].pointCount, 0);
    // No DK file: the spacings, none of which a symbol keeps.
    EXPECT_EQ(d.kerning.pairs[33][34], (60 * 24 / 25 + 20) / 40);
}

TEST(UrwFont, ConvertedWithItsDkFileAndReadBack) {
    ScratchTemp temp;
    const std::string src = temp.base + "/src", out = temp.base + "/fonts";
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(out);
    std::vector<IkChar> chars = letters(30);
    // An O of corners and curves.
    chars[14].points = {{12, 100, 0},   {14, 400, 50},  {14, 600, 400}, {14, 400, 750},
                        {14, 100, 800}, {13, 100, 0},   {12, 200, 200}, {13, 400, 200},
                        {13, 400, 600}, {13, 200, 600}, {13, 200, 200}};
    writeBytes(src + "/SANS.IK", kaltest::ikFile(chars));
    // The DK file differs from the IK file in case, and the kerning checked below shows that it is
    // found all the same.
    writeBytes(src + "/sans.dk", kaltest::dkFile({{{'A', 'V'}, -480}}));
    ASSERT_EQ(conv_convertFile(src.c_str(), out.c_str(), "SANS.IK", "SANS", CONV_TYPE_URW_FONT,
                               nullptr, nullptr),
              CONV_OK);
    FntFont* font = fnt_open((out + "/SANS.FNT").c_str());
    ASSERT_NE(font, nullptr);
    double kern = 0;
    ASSERT_EQ(fnt_getKerning(font, "A", "V", &kern, 0), 0);
    // The reader gives kerning in font units, so the stored -11 comes back multiplied by 40.
    EXPECT_EQ(kern, -11 * 40);
    GlyphMetrics m{};
    ASSERT_EQ(fnt_getGlyphMetrics(font, "O", &m), 0);
    ASSERT_GT(m.pointCount, 10);
    std::vector<GlyphPoint> pts(size_t(m.pointCount));
    ASSERT_EQ(fnt_readGlyphPoints(font, "O", pts.data(), 0, m.pointCount), 0);
    EXPECT_EQ(pts[0].code & 0xF, 1);  // the hole first
    // The hole starts at x 200 and the character's box at 100, so (200 - 100) * 24 / 25 gives 96.
    // The outer loop would have started at 0.
    EXPECT_EQ(pts[0].x, 96);
    fnt_close(font);
}

TEST(UrwLogo, Detector) {
    ScratchTemp temp;
    using R = kaltest::LogoRecord;
    auto logo = [](std::vector<int> types) {
        std::vector<R> r;
        for (int t : types)
            r.push_back({t, 10, 10});
        return kaltest::urwLogo(r);
    };
    Bytes magic = logo({11, 12, 13, 14, 15, 0});
    // One wrong byte in the opening mark refuses a file whose records are all valid.
    magic[3] = 51;
    // The first record must be 11, and an end after four records is too early while five are
    // enough. Record 45 lets a short file pass, 16 does not, and 99 in eleventh place is no longer
    // looked at.
    kaltest::expectDetected(conv_urwLogoDetect, temp.base,
                            {{"three", logo({11, 12, 13, 14, 0}), 0},
                             {"four", logo({11, 12, 13, 14, 15, 0}), 1},
                             {"ends", logo({11, 12, 13, 45, 15}), 1},
                             {"ten", logo({11, 12, 13, 13, 13, 13, 13, 13, 13, 13, 99}), 1},
                             {"start", logo({12, 12, 13, 14, 15, 0}), 0},
                             {"type", logo({11, 12, 13, 16, 15, 0}), 0},
                             {"magic", magic, 0}});
    EXPECT_EQ(conv_detectType((temp.base + "/four").c_str()), CONV_TYPE_URW_LOGO);
}

TEST(UrwLogo, RecordsMoveThePen) {
    // Records hold steps, not places: 7 + 993 and 7 + 493 put the first loop's start at 1000, 500.
    // The fifth step back down closes nothing; it moves the pen from 1000, 1500 to the second
    // loop's start.
    const Bytes logo = kaltest::urwLogo({{11, 7, 7},
                                         {12, 993, 493},
                                         {13, 1000, 0},
                                         {14, 0, 1000},
                                         {13, -1000, 0},
                                         {12, 0, -1000},
                                         {13, 0, 0},
                                         {13, 50, 0},
                                         {13, 0, 50},
                                         {0, 0, 0}});
    std::vector<OutlineSet> loops;
    // The callback receives one finished loop at a time, so collecting copies is enough to see
    // their order and number.
    conv_urwLogoReadLoops(logo.data(), logo.size(), [&](OutlineSet& s) { loops.push_back(s); });
    ASSERT_EQ(loops.size(), 2u);
    const std::vector<SplinePoint>& p = loops[0].points;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].state, 1);
    EXPECT_EQ(p[0].x, 1000);
    EXPECT_EQ(p[0].y, 500);
    // The record of type 14 becomes a curve point, state 5, at the pen's place after its step.
    EXPECT_EQ(p[2].state, 5);
    EXPECT_EQ(p[2].x, 2000);
    EXPECT_EQ(p[2].y, 1500);
    // A corner at the start's place is merged into it.
    EXPECT_EQ(loops[1].points.size(), 3u);
}

class UrwLogoFile : public ConvTest {};

TEST_F(UrwLogoFile, ConvertedWithItsLoopTableAndPreview) {
    // The preview writer is a hook and has to be in place before the conversion for the preview
    // checks below to hold.
    conv_setLogoPreview(bmp_writeLogoPreview);
    const std::string logos = base + "/logos";
    const kaltest::ForeignOutline drawing = kaltest::joined(
        {{12, 1000, 500}, {13, 2000, 500}, {14, 2000, 1500}, {13, 1000, 1500}, {13, 1000, 500}},
        {{12, 3000, 0}, {14, 4000, 1000}, {14, 3000, 2000}, {14, 2000, 1000}, {14, 3000, 0}});
    writeBytes(srcDir() + "SCHILD.URW", kaltest::urwLogoOf(drawing));
    ASSERT_EQ(conv_convertFile(srcDir().c_str(), logos.c_str(), "SCHILD.URW", "SCHILD",
                               CONV_TYPE_URW_LOGO, nullptr, nullptr),
              CONV_OK);
    const std::string path = logos + "/SCHILD.LGO";
    ContourFileInfo info{};
    ASSERT_EQ(contour_readInfo(path.c_str(), &info), 0);
    const ContourFileHeader& h = info.header;
    ASSERT_EQ(h.loopCount, 2);
    const std::string file = kaltest::readFile(path);
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    const CompactPoint first = cfile_decodeCompactPoint(data + h.pointOffset);
    EXPECT_EQ(first.code, 1);
    // The file holds hundredths of the logo's coordinates: 1000, 500 is read back as 10, 5.
    EXPECT_FLOAT_EQ(first.x, 10.0f);
    EXPECT_FLOAT_EQ(first.y, 5.0f);
    int32_t counted = 0;
    for (int l = 0; l < h.loopCount; ++l) {
        const ContourLoopRecord r =
            cfile_decodeLoopRecord(data + h.loopTableOffset + size_t(l) * CFILE_LOOP_RECORD_SIZE);
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        // The loop record's offset points one compact point past the loop's first, so one point
        // size is taken off to reach the start.
        const size_t start = size_t(r.offset) - CFILE_COMPACT_POINT_SIZE;
        for (int32_t k = 0; k < r.pointCount; ++k) {
            const CompactPoint p =
                cfile_decodeCompactPoint(data + start + size_t(k) * CFILE_COMPACT_POINT_SIZE);
            // Code 1 must stand on a loop's first point and nowhere else, or a reader would split
            // the loop.
            EXPECT_EQ(p.code == 1, k == 0);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        // The stored extents must equal those of the loop's own points exactly, the added curve
        // points included.
        EXPECT_EQ(r.minX, x0);
        EXPECT_EQ(r.minY, y0);
        EXPECT_EQ(r.maxX, x1);
        EXPECT_EQ(r.maxY, y1);
        counted += r.pointCount;
    }
    EXPECT_EQ(counted, h.pointCount);
    EXPECT_GT(h.pointCount, 10);  // points added on the curves
    // The preview behind the loop table.
    EXPECT_GT(h.previewSize, 0);
    // The preview is the last part of the file, with no bytes behind it.
    EXPECT_EQ(size_t(h.previewOffset) + size_t(h.previewSize), file.size());
    EXPECT_EQ(filesIn(logos), std::vector<std::string>{"SCHILD.LGO"});
    // The hook outlives the test, so it is taken out again for the tests that follow.
    conv_setLogoPreview(nullptr);
}

TEST(ForeignConverters, DamagedFilesConvertWhatTheyCan) {
    ScratchTemp temp;
    const std::string src = temp.base + "/src", out = temp.base + "/out";
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(out);
    // FDS: the points of B lie past the end; A converts.
    kaltest::FdsChar a;
    a.points = kaltest::box(0, 0, 500, 500);
    Bytes fds = kaltest::fdsFile({{33, a}, {34, a}});
    // The offset is set to the file's own size, the first position with no data.
    kaltest::put32(fds, kaltest::fdsPointOffsetAt(34), int64_t(fds.size()));
    // IK: A's block beyond the file, B's count -5, C's count beyond the bytes left; D converts.
    std::vector<IkChar> chars = letters(30);
    Bytes ik = kaltest::ikFile(chars);
    // The table at 288 has ten bytes for each entry; this changes the word at 6 in entry 0.
    kaltest::put16(ik, 288 + 0 * 10 + 6, 60000);
    kaltest::put16(ik, kaltest::ikRecordAt(ik, 1), -5);
    kaltest::put16(ik, kaltest::ikRecordAt(ik, 2), 30000);
    // URW logos: a million records that do not move the pen; one cut in its last record.
    std::vector<kaltest::LogoRecord> still(1000000, {12, 0, 0});
    // The first record has to be 11 for the file to open as a logo.
    still[0] = {11, 0, 0};
    Bytes cut = kaltest::urwLogoOf(kaltest::box(0, 0, 100, 100));
    // Nine bytes less leaves the last record incomplete, so the reader must stop at the one before
    // it.
    cut.resize(cut.size() - 9);
    const struct {
        const char* name;
        Bytes bytes;
        int type;
    } cases[] = {{"POINTS.FDS", fds, CONV_TYPE_FDS},
                 {"BLOCKS.IK", ik, CONV_TYPE_URW_FONT},
                 {"SHORTDK.IK", kaltest::ikFile(letters(30)), CONV_TYPE_URW_FONT},
                 {"STILL.URW", kaltest::urwLogo(still), CONV_TYPE_URW_LOGO},
                 {"CUT.URW", cut, CONV_TYPE_URW_LOGO}};
    writeBytes(src + "/SHORTDK.DK", Bytes(100, 7));
    for (const auto& c : cases)
        writeBytes(src + "/" + c.name, c.bytes);
    // A nonzero result for one case does not stop the others, as each file is converted by its own
    // call.
    for (const auto& c : cases) {
        const std::string base = std::filesystem::path(c.name).stem().string();
        EXPECT_EQ(conv_convertFile(src.c_str(), out.c_str(), c.name, base.c_str(), c.type, nullptr,
                                   nullptr),
                  CONV_OK)
            << c.name;
    }
    FntFont* font = fnt_open((out + "/POINTS.FNT").c_str());
    ASSERT_NE(font, nullptr);
    GlyphMetrics m{};
    EXPECT_EQ(fnt_getGlyphMetrics(font, "A", &m), 0);
    // A damaged character is reported as having no outline, while the font itself still opens.
    EXPECT_EQ(fnt_getGlyphMetrics(font, "B", &m), FNT_E_NO_OUTLINE);
    fnt_close(font);
    font = fnt_open((out + "/BLOCKS.FNT").c_str());
    ASSERT_NE(font, nullptr);
    for (const char* none : {"A", "B", "C"})
        EXPECT_EQ(fnt_getGlyphMetrics(font, none, &m), FNT_E_NO_OUTLINE) << none;
    EXPECT_EQ(fnt_getGlyphMetrics(font, "D", &m), 0);
    EXPECT_EQ(m.pointCount, 5);
    fnt_close(font);
    ContourFileInfo info{};
    EXPECT_EQ(contour_readInfo((out + "/STILL.LGO").c_str(), &info), 0);
    // Steps of zero leave no points, yet the logo file is written and can be read.
    EXPECT_EQ(info.pointCount, 0);
    EXPECT_EQ(contour_readInfo((out + "/CUT.LGO").c_str(), &info), 0);
    // The box keeps its four corners without the record that was cut.
    EXPECT_EQ(info.pointCount, 4);
    // Nothing aside: only the files written.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BLOCKS.FNT", "CUT.LGO", "POINTS.FNT", "SHORTDK.FNT",
                                               "STILL.LGO"}));
}
