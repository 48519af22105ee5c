// Fonts and logos of the 2.x generation: which file of a set is claimed, the set converted and
// read back by the font driver, point codes, merging and arcs, a set without kerning file,
// logos with their loop tables, and damaged sets and logos.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "codecs/contour_codec.h"
#include "codecs/fnt_codec.h"
#include "core/contour_file.h"
#include "font_output.h"
#include "fontconv/conv_queue.h"
#include "fontconv/older_gen.h"
#include "fonts/fnt_driver.h"
#include "foreign_outlines.h"
#include "scratch_temp.h"

namespace {

using kaltest::Bytes;
using kaltest::V2Glyph;
using kaltest::V2Point;
using kaltest::writeBytes;

// Builds a one-loop glyph of five points: code 1 opens the loop, four points of code 2 follow, and
// the last lies on the first, which closes it. With x0 < x1 and y0 < y1 the loop runs
// counter-clockwise. The scale is left as V2Glyph sets it, and the tests below read that back as
// 1.0.
V2Glyph boxGlyph(int x0, int y0, int x1, int y1) {
    V2Glyph g;
    g.width = int16_t(x1 - x0);
    g.left = 30;
    g.right = 40;
    g.xMin = int16_t(x0);
    g.yMin = int16_t(y0);
    g.xMax = int16_t(x1);
    g.yMax = int16_t(y1);
    g.points = {{1, x0, y0}, {2, x1, y0}, {2, x1, y1}, {2, x0, y1}, {2, x0, y0}};
    return g;
}

// A source and an output folder in a scratch directory.
struct Folders {
    // Stays the first member: src and out are built from temp.base, and members are initialised in
    // the order of their declaration.
    ScratchTemp temp;
    std::string src = temp.base + "/src", out = temp.base + "/out";
    Folders() {
        std::filesystem::create_directories(src);
        std::filesystem::create_directories(out);
    }
    // Takes the names apart from the set's contents, so that a test can mix upper and lower case
    // or name the files differently. A null spt leaves the kerning file out.
    void writeSet(const kaltest::V2FontSet& set, const char* dat, const char* inx,
                  const char* spt) const {
        writeBytes(src + "/" + dat, set.dat);
        writeBytes(src + "/" + inx, set.inx);
        if (spt) writeBytes(src + "/" + spt, set.spt);
    }
    // Passes the conversion's own return code on, so that a caller can check for success as well
    // as for failure.
    int convert(const char* name, const char* dest, int type) const {
        return conv_convertFile(src.c_str(), out.c_str(), name, dest, type, nullptr, nullptr);
    }
    // Sorted, because a directory iterator gives its entries in no fixed order and the callers
    // compare the whole list.
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Reads a character's points through the driver: the metrics give the count, which sizes the
// buffer for the read. A character without metrics gives an empty list, so a caller has to check
// the size before it indexes.
std::vector<GlyphPoint> glyphOf(FntFont* font, const char* c) {
    GlyphMetrics m{};
    if (fnt_getGlyphMetrics(font, c, &m) != 0) return {};
    std::vector<GlyphPoint> pts(size_t(m.pointCount));
    EXPECT_EQ(fnt_readGlyphPoints(font, c, pts.data(), 0, m.pointCount), 0);
    return pts;
}

}  // namespace

// Each listed file is judged on its own name and contents, with the rest of its set lying beside
// it or not. Exactly two of the seven are claimed.
TEST(V2Font, OnlyTheDatFileOfACompleteSetIsClaimed) {
    Folders f;
    // Slots of the letters used in these tests are their ASCII codes less 32: A is 65 - 32 = 33, B
    // 34, C 35, O 47 and V 54.
    const kaltest::V2FontSet set = kaltest::v2Font({{33, boxGlyph(0, 0, 500, 700)}});
    f.writeSet(set, "ARIAL.DAT", "ARIAL.INX", "ARIAL.SPT");
    writeBytes(f.src + "/arial.dat", set.dat);
    // Both copies differ from the good DAT in byte 10 alone, so a different verdict can only come
    // from that byte or from the files beside it.
    Bytes eight = set.dat, negative = set.dat;
    eight[10] = 8;
    // As a signed byte 200 is -56. Such a DAT is still claimed, while the 8 above is refused.
    negative[10] = 200;
    // The INX goes first and the DAT last in the braces; the empty middle is never written, since
    // no SPT name is given.
    f.writeSet({set.inx, {}, eight}, "EIGHT.DAT", "eight.inx", nullptr);
    f.writeSet({set.inx, {}, negative}, "MINUS.DAT", "MINUS.INX", nullptr);
    writeBytes(f.src + "/LONE.DAT", set.dat);  // no INX beside it
    const struct {
        const char* name;
        int16_t claimed;
    } cases[] = {{"ARIAL.DAT", 1}, {"arial.dat", 0}, {"ARIAL.INX", 0}, {"ARIAL.SPT", 0},
                 {"EIGHT.DAT", 0}, {"MINUS.DAT", 1}, {"LONE.DAT", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(conv_v2FontDetect((f.src + "/" + c.name).c_str()), c.claimed) << c.name;
    EXPECT_EQ(conv_detectType((f.src + "/ARIAL.DAT").c_str()), CONV_TYPE_V2FONT);
}

// Only the DAT is named in the call, yet the result also holds the INX's glyph table and the SPT's
// kerning, so the converter has to find both by the base name. The file is checked twice, field by
// field with the decoder and then through the font driver.
TEST(V2Font, SetConvertsThroughItsBaseName) {
    Folders f;
    V2Glyph a = boxGlyph(0, 0, 500, 700), b = boxGlyph(10, 20, 400, 600);
    b.scale[3] = 0x82;  // 2.0
    // Codes 0 and 6, and the 9 inserted below, are expected to come back as plain code 2.
    b.points[2].code = 0;
    b.points[3].code = 6;
    // Inserted before the last point, so that the loop still ends where it began. B now has six
    // points.
    b.points.insert(b.points.end() - 1, {9, 200, 20});
    b.points.front().code = 3;  // a glyph's first point starts a loop whatever it holds
    const kaltest::V2FontSet set =
        kaltest::v2Font({{33, a}, {34, b}}, {{{33, 54}, -11}, {{54, 33}, 7}});
    f.writeSet(set, "ARIAL.DAT", "ARIAL.INX", "ARIAL.SPT");
    ASSERT_EQ(f.convert("ARIAL.DAT", "ARIAL", CONV_TYPE_V2FONT), CONV_OK);
    const std::string path = f.out + "/ARIAL.FNT";
    const std::string file = kaltest::readFile(path);
    const kaltest::DecodedFont d = kaltest::decodeFont(Bytes(file.begin(), file.end()));
    EXPECT_EQ(std::string(d.header.magic, 4), "FFZZ");
    // The two offsets are 25484 - 4459 = 21025 bytes apart, which is 145 times 145: one byte for
    // each pair of 145 slots.
    EXPECT_EQ(d.header.kerningOffset, 4459u);
    EXPECT_EQ(d.header.pointOffset, 25484u);
    // The word at byte 7 of the INX is one more than the point end expected in the header.
    EXPECT_EQ(d.header.pointEnd, uint32_t(bytes::getU16le(set.inx.data() + 7) - 1));
    EXPECT_EQ(std::string(d.header.sourceText, 19), "Converted for tests");
    EXPECT_EQ(std::string(d.header.name, 11), "Testschrift");
    EXPECT_EQ(d.kerning.pairs[33][54], -11);
    EXPECT_EQ(d.kerning.pairs[54][33], 7);
    // Points are numbered from 1 and run on from glyph to glyph: A has five and starts at 1, B has
    // six and starts at 6. The empty slot 35 still carries the next number, 6 + 6 = 12.
    EXPECT_EQ(d.records[33].firstPoint, 1);
    EXPECT_EQ(d.records[34].firstPoint, 6);
    EXPECT_EQ(d.records[35].firstPoint, 12);
    EXPECT_EQ(d.records[34].leftSpacing, 30);
    EXPECT_EQ(d.records[34].xMax, 400);

    FntFont* font = fnt_open(path.c_str());
    ASSERT_NE(font, nullptr);
    GlyphMetrics m{};
    ASSERT_EQ(fnt_getGlyphMetrics(font, "A", &m), 0);
    // The units are 9600 divided by the glyph's scale: 9600 for A at 1.0, 4800 for B at 2.0.
    EXPECT_FLOAT_EQ(m.units, 9600.0f);  // scale 1.0
    ASSERT_EQ(fnt_getGlyphMetrics(font, "B", &m), 0);
    EXPECT_FLOAT_EQ(m.units, 4800.0f);
    double kern = 0;
    ASSERT_EQ(fnt_getKerning(font, "A", "V", &kern, 0), 0);
    // The driver gives kerning as 40 times the stored value, here -440.
    EXPECT_EQ(kern, -11 * 40);
    const std::vector<GlyphPoint> pts = glyphOf(font, "B");
    ASSERT_EQ(pts.size(), 6u);
    // The leading 3 has become the loop start 1, and 0, 6 and 9 have become 2.
    const int16_t codes[] = {1, 2, 2, 2, 2, 2};
    for (size_t k = 0; k < pts.size(); ++k)
        EXPECT_EQ(pts[k].code, codes[k]) << k;
    EXPECT_EQ(pts[1].x, 400);
    fnt_close(font);
}

// Tests the merging directly on points in memory first, then arcs through a whole conversion.
TEST(V2Font, MergedPointsAndExpandedArcs) {
    const struct {
        int16_t secondCode;
        size_t count;
        int16_t lastCode;
    } cases[] = {{2, 2, 2}, {3, 2, 3}, {5, 2, 2}};
    for (const auto& c : cases) {
        // Coordinates are cut, not rounded, before they are compared: 10.6 and 10.2 both become
        // 10, and 5 and 5.4 both become 5, so the last two points fall together. Rounding would
        // give 11 and 10 and keep them apart.
        const CompactPoint in[] = {{1, 0, 0}, {2, 10.6f, 5}, {c.secondCode, 10.2f, 5.4f}};
        const std::vector<FntPoint> out = conv_v2MergePoints(in, 3);
        ASSERT_EQ(out.size(), c.count) << c.secondCode;
        // Which code survives depends on the pair: a 3 replaces the 2 before it, while a 5 gives
        // way to it.
        EXPECT_EQ(out.back().state, c.lastCode);
        EXPECT_EQ(out.back().x, 10);
    }
    // A loop start stays, also when the point after it lies on its place.
    const CompactPoint start[] = {{1, 3, 3}, {2, 3.5f, 3}, {1, 3, 3}, {2, 9, 9}};
    const std::vector<FntPoint> s = conv_v2MergePoints(start, 4);
    // The second point, cut from 3.5 to 3, goes into the first. The third lies there as well but
    // has code 1, so it opens a loop of its own.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].state, 1);
    EXPECT_EQ(s[1].state, 1);

    Folders f;
    V2Glyph o;
    o.width = 2000;
    // These points all lie on a circle of radius 1000 around the origin, so the points added for
    // the arcs must lie on it too.
    o.points = {{1, 1000, 0}, {7, 0, 1000}, {7, -1000, 0}, {2, 0, -1000}, {2, 1000, 0}};
    f.writeSet(kaltest::v2Font({{47, o}}), "RUND.DAT", "RUND.INX", nullptr);
    ASSERT_EQ(f.convert("RUND.DAT", "RUND", CONV_TYPE_V2FONT), CONV_OK);
    FntFont* font = fnt_open((f.out + "/RUND.FNT").c_str());
    ASSERT_NE(font, nullptr);
    const std::vector<GlyphPoint> pts = glyphOf(font, "O");
    // Five points were stored; more than ten show that the arcs were really expanded.
    ASSERT_GT(pts.size(), 10u);
    for (const GlyphPoint& p : pts) {
        EXPECT_NE(p.code, 7);
        // Cutting both coordinates to whole numbers moves a point by less than 1.42, which the
        // tolerance of 2 covers.
        EXPECT_NEAR(std::hypot(p.x, p.y), 1000, 2);
    }
    fnt_close(font);
}

// A glyph over the limit loses its own points only: the glyphs behind it must keep theirs and be
// numbered as if it had been empty from the start.
TEST(V2Font, WithoutKerningFileAndWithGlyphsTooLarge) {
    Folders f;
    V2Glyph big = boxGlyph(0, 0, 3000, 100);
    // Tests the size and not k, so the box's five points count too and the glyph ends with exactly
    // 3000, over the limit as stored.
    for (int k = 0; big.points.size() < 3000; ++k)
        big.points.push_back({2, k % 3000, 100});
    // 2450 points whose arcs would take it past 2500.
    V2Glyph arcs = boxGlyph(0, 0, 2000, 2000);
    // Adds 36 points to the box's five; the loop below fills up from 41 to 2450. The glyph is thus
    // within the limit as stored and passes it only once its arcs are expanded.
    for (int k = 0; k < 12; ++k)
        arcs.points.insert(arcs.points.end(), {{2, 2000, 1000}, {7, 1000, 2000}, {2, 0, 1000}});
    while (arcs.points.size() < 2450)
        arcs.points.push_back({2, 0, 0});
    const kaltest::V2FontSet set = kaltest::v2Font({{33, boxGlyph(0, 0, 500, 700)},
                                                    {34, big},
                                                    {35, boxGlyph(5, 5, 300, 300)},
                                                    {36, arcs},
                                                    {37, boxGlyph(0, 0, 10, 10)}});
    // The INX has a lower-case name beside an upper-case DAT and must be found all the same.
    f.writeSet(set, "SANS.DAT", "sans.inx", nullptr);
    ASSERT_EQ(f.convert("SANS.DAT", "SANS", CONV_TYPE_V2FONT), CONV_OK);
    const std::string file = kaltest::readFile(f.out + "/SANS.FNT");
    const kaltest::DecodedFont d = kaltest::decodeFont(Bytes(file.begin(), file.end()));
    // Same offsets as for a set with kerning: without an SPT the table is still there, filled with
    // zeros.
    EXPECT_EQ(d.header.kerningOffset, 4459u);
    EXPECT_EQ(d.header.pointOffset, 25484u);
    for (int i = 0; i < FNT_SLOT_COUNT; ++i)
        for (int j = 0; j < FNT_SLOT_COUNT; ++j)
            ASSERT_EQ(d.kerning.pairs[i][j], 0);
    EXPECT_EQ(d.records[34].pointCount, 0);
    // B takes no numbers, so C follows A directly at 1 + 5 = 6, and E follows C at 6 + 5 = 11
    // because D is empty as well.
    EXPECT_EQ(d.records[35].firstPoint, 6);
    EXPECT_EQ(d.records[36].pointCount, 0);
    EXPECT_EQ(d.records[37].firstPoint, 11);
    EXPECT_EQ(d.records[37].pointCount, 5);
    FntFont* font = fnt_open((f.out + "/SANS.FNT").c_str());
    ASSERT_NE(font, nullptr);
    const std::vector<GlyphPoint> c = glyphOf(font, "C");
    ASSERT_EQ(c.size(), 5u);
    // The third point is the box's upper right corner. Were B's points still in the file or
    // counted, C would read other coordinates here.
    EXPECT_EQ(c[2].x, 300);
    GlyphMetrics m{};
    EXPECT_EQ(fnt_getGlyphMetrics(font, "B", &m), FNT_E_NO_OUTLINE);
    fnt_close(font);
}

// Each bad case departs from the good logo in one place. The good one holds a 9, which is
// therefore an accepted code.
TEST(V2Logo, Detector) {
    ScratchTemp temp;
    const std::vector<V2Point> good = {{1, 0, 0}, {2, 400, 0}, {9, 400, -80}, {2, 0, 0}};
    // The copies have to be taken before byte 1 is changed on the next line, or they would be
    // refused for that byte instead of their counts.
    Bytes byte1 = kaltest::v2Logo(good), none = byte1, over = byte1;
    byte1[1] = 5;
    // The word at byte 3 holds the point count plus 4, so 4 stands for a logo without points.
    kaltest::put16(none, 3, 4);
    kaltest::put16(over, 3, 4 + 20001);
    // An 8 is refused even behind a good start, so the detector looks beyond the first point; the
    // first point itself has to be a loop start.
    std::vector<V2Point> later8 = good, first2 = good;
    later8[2].code = 8;
    first2[0].code = 2;
    kaltest::expectDetected(conv_v2LogoDetect, temp.base,
                            {{"good", kaltest::v2Logo(good), 1},
                             {"byte1", byte1, 0},
                             {"none", none, 0},
                             {"20001", over, 0},
                             {"first2", kaltest::v2Logo(first2), 0},
                             {"later8", kaltest::v2Logo(later8), 0}});
    EXPECT_EQ(conv_detectType((temp.base + "/good").c_str()), CONV_TYPE_V2LOGO);
}

// Stored coordinates are 40 times those of the written logo: 400 becomes 10, -80 becomes -2 and
// -40 becomes -1.
TEST(V2Logo, PointsAndLoopTable) {
    Folders f;
    const std::vector<V2Point> points = {{1, 400, -80}, {2, 800, -80}, {9, 800, 400}, {2, 400, -80},
                                         {1, 0, 0},     {3, -40, 40},  {2, 0, 0}};
    writeBytes(f.src + "/ZEICHEN.LG2", kaltest::v2Logo(points, 123, 45));
    ASSERT_EQ(f.convert("ZEICHEN.LG2", "ZEICHEN", CONV_TYPE_V2LOGO), CONV_OK);
    const std::string path = f.out + "/ZEICHEN.LGO";
    ContourFileInfo info{};
    ASSERT_EQ(contour_readInfo(path.c_str(), &info), 0);
    const ContourFileHeader& h = info.header;
    EXPECT_EQ(h.pointCount, 7);  // no arc: the points as stored
    ASSERT_EQ(h.loopCount, 2);
    EXPECT_EQ(h.refWidth, 123.0f);
    EXPECT_EQ(h.refHeight, 45.0f);
    // The box spans both loops: its left edge comes from the second, the other three from the
    // first.
    EXPECT_EQ(h.minX, -1.0f);
    EXPECT_EQ(h.minY, -2.0f);
    EXPECT_EQ(h.maxX, 20.0f);
    EXPECT_EQ(h.maxY, 10.0f);
    const std::string file = kaltest::readFile(path);
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    // Points start at byte 128 and take 10 bytes each, so the third one is at 128 + 20.
    const CompactPoint p0 = cfile_decodeCompactPoint(data + 128);
    EXPECT_EQ(p0.code, 1);
    EXPECT_EQ(p0.x, 10.0f);
    EXPECT_EQ(p0.y, -2.0f);
    EXPECT_EQ(cfile_decodeCompactPoint(data + 128 + 20).code, 2);  // 9 reads as 2
    const ContourLoopRecord r0 = cfile_decodeLoopRecord(data + h.loopTableOffset);
    const ContourLoopRecord r1 = cfile_decodeLoopRecord(data + h.loopTableOffset + 40);
    EXPECT_EQ(r0.offset, 128);
    EXPECT_EQ(r0.pointCount, 4);
    EXPECT_EQ(r0.minX, 10.0f);
    EXPECT_EQ(r0.maxY, 10.0f);
    // Loop offsets count from the start of the file: four points of 10 bytes lie before the second
    // loop, which puts it at 168.
    EXPECT_EQ(r1.offset, 128 + 4 * 10);
    EXPECT_EQ(r1.pointCount, 3);
    EXPECT_EQ(r1.minX, -1.0f);
    EXPECT_EQ(r1.maxX, 0.0f);
}

// Damage to one glyph costs that glyph, while a logo with a false count or a set without its INX
// must fail and leave no output.
TEST(V2Files, DamagedSetsAndLogos) {
    Folders f;
    const V2Glyph a = boxGlyph(0, 0, 500, 700);
    // DAT: A's first point 0, B's count past the DAT's end; C converts in both.
    kaltest::V2FontSet zero = kaltest::v2Font({{33, a}, {35, a}});
    kaltest::put16(zero.inx, kaltest::v2FirstPointAt(33), 0);
    kaltest::V2FontSet past = kaltest::v2Font({{34, a}, {35, a}});
    kaltest::put16(past.inx, kaltest::v2CountAt(34), 2000);
    f.writeSet(zero, "ZERO.DAT", "ZERO.INX", nullptr);
    f.writeSet(past, "PAST.DAT", "PAST.INX", "PAST.SPT");
    EXPECT_EQ(f.convert("ZERO.DAT", "ZERO", CONV_TYPE_V2FONT), CONV_OK);
    EXPECT_EQ(f.convert("PAST.DAT", "PAST", CONV_TYPE_V2FONT), CONV_OK);
    for (const char* name : {"ZERO.FNT", "PAST.FNT"}) {
        FntFont* font = fnt_open((f.out + "/" + name).c_str());
        ASSERT_NE(font, nullptr) << name;
        GlyphMetrics m{};
        // The damaged glyph is A in ZERO and B in PAST; the first letter of the file name tells
        // which.
        EXPECT_EQ(fnt_getGlyphMetrics(font, name[0] == 'Z' ? "A" : "B", &m), FNT_E_NO_OUTLINE);
        EXPECT_EQ(glyphOf(font, "C").size(), 5u) << name;
        fnt_close(font);
    }
    // A logo counting 20000 points in a file of 100, and a set without its INX, fail whole.
    std::vector<V2Point> hundred(100, {2, 1, 1});
    hundred[0].code = 1;
    Bytes logo = kaltest::v2Logo(hundred);
    // Only the count is changed. It stays below the 20001 that the detector test refuses, but the
    // file holds just 100 points.
    kaltest::put16(logo, 3, 4 + 20000);
    writeBytes(f.src + "/VIELE.LG2", logo);
    writeBytes(f.src + "/SHORT.LG2", Bytes(10, 4));
    writeBytes(f.src + "/NOINX.DAT", zero.dat);
    EXPECT_NE(f.convert("VIELE.LG2", "VIELE", CONV_TYPE_V2LOGO), CONV_OK);
    EXPECT_NE(f.convert("SHORT.LG2", "SHORT", CONV_TYPE_V2LOGO), CONV_OK);
    EXPECT_NE(f.convert("NOINX.DAT", "NOINX", CONV_TYPE_V2FONT), CONV_OK);
    // The list covers the whole folder, so a half-written file from one of the three failures
    // would show up too.
    EXPECT_EQ(f.written(), (std::vector<std::string>{"PAST.FNT", "ZERO.FNT"}));
}
