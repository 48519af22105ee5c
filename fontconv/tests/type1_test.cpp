// Type 1 fonts into outline font files: decryption, the charstring text, the outline builder,
// the written file read back by the font driver, AFM kerning, and damaged fonts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "codecs/fnt_codec.h"
#include "fontconv/conv_queue.h"
#include "fontconv/type1.h"
#include "fonts/fnt_driver.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include "kal_test.h"
#include "scratch_temp.h"

namespace {

const std::string kData = KAL_TEST_DATA_DIR "/type1";

std::vector<uint8_t> encrypt(const std::string& plain, uint16_t key, size_t skip) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < skip + plain.size(); ++i) {
        const uint8_t p = i < skip ? uint8_t(0) : uint8_t(plain[i - skip]);
        const uint8_t c = uint8_t(p ^ (key >> 8));
        key = uint16_t((c + key) * 52845u + 22719u);
        out.push_back(c);
    }
    return out;
}

void segment(std::vector<uint8_t>* pfb, int kind, const std::vector<uint8_t>& body) {
    const uint32_t n = uint32_t(body.size());
    pfb->insert(pfb->end(), {128, uint8_t(kind), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16),
                             uint8_t(n >> 24)});
    pfb->insert(pfb->end(), body.begin(), body.end());
}

std::vector<uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

std::string secondText(const std::string& pfbPath) {
    std::vector<uint8_t> data;
    std::string t = kaltest::readFile(pfbPath);
    data.assign(t.begin(), t.end());
    std::string t1, t2;
    EXPECT_EQ(conv_type1Segments(data.data(), data.size(), &t1), T1_OK);
    EXPECT_EQ(conv_type1CharstringText(t1, &t2), T1_OK);
    return t2;
}

// A second text with the given glyph lines after the CharStrings line.
std::string fontText(const std::string& glyphs, const std::string& head = "") {
    return head + "/Subrs 2 array\ndup 0 100 E J  NP\ndup 1 1 I J  NP\n" +
           "2 index /CharStrings 9 dict dup begin\n" + glyphs + "end\n";
}

const char* kBox = "/H 0 600 L 0 0 N 100 E 700 F -100 E H M  ND\n";

}  // namespace

TEST(Type1Read, DecryptionAndSegments) {
    uint8_t zeros[4] = {};
    uint16_t key = T1_EEXEC_KEY;
    ASSERT_EQ(conv_type1Decrypt(zeros, 4, &key, 0), 4u);
    EXPECT_EQ(std::vector<uint8_t>(zeros, zeros + 4),
              (std::vector<uint8_t>{0xD9, 0xDB, 0xFD, 0x59}));
    uint8_t four[4] = {};
    key = T1_EEXEC_KEY;
    EXPECT_EQ(conv_type1Decrypt(four, 4, &key, 4), 0u);

    // An encrypted segment beyond 64 KiB, and no end marker: read to the end of the file.
    const std::string big(70000, 'x');
    std::vector<uint8_t> pfb;
    segment(&pfb, 1, bytesOf("%!FontType1\n"));
    segment(&pfb, 2, encrypt(big, T1_EEXEC_KEY, 4));
    std::string text;
    ASSERT_EQ(conv_type1Segments(pfb.data(), pfb.size(), &text), T1_OK);
    EXPECT_EQ(text, "%!FontType1\n" + big);

    // Damaged segments fail the font.
    std::vector<uint8_t> cut(pfb.begin(), pfb.end() - 10);
    EXPECT_EQ(conv_type1Segments(cut.data(), cut.size(), &text), T1_E_SEGMENT);
    std::vector<uint8_t> huge = {128, 2, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    EXPECT_EQ(conv_type1Segments(huge.data(), huge.size(), &text), T1_E_SEGMENT);
}

TEST(Type1Read, CharstringTokens) {
    // 1131 (five bytes), 108 and -108 (two), 107, -107 and 0 (one), 100000, then commands.
    const std::vector<uint8_t> cs = {0xFF, 0xFF, 0xFF, 0xFB, 0x95, 251, 0,    247,  0,
                                     32,   246,  139,  0xFF, 0,    1,   0x86, 0xA0, 250,
                                     255,  2,    12,   20,   13,   12,  6,    12};
    std::string out;
    conv_writeCharstringText(cs.data(), cs.size(), &out);
    EXPECT_EQ(out, "-1131 -108 108 -107 107 0 100000 1131 >2 <20 L U ");

    // A charstring in a line, and a line that reaches 1024 bytes before its token.
    const std::vector<uint8_t> enc =
        encrypt(std::string("\x8b\x8b\x0d\x0e", 4), T1_CHARSTRING_KEY, 4);
    std::string t1 = "/A 8 RD " + std::string(enc.begin(), enc.end()) + " ND\n";
    std::string t2;
    ASSERT_EQ(conv_type1CharstringText(t1, &t2), T1_OK);
    EXPECT_EQ(t2, "/A 0 0 L M  ND\n");
    // The token split by a piece is not recognised: the bytes stay as they are.
    std::string longLine = std::string(1021, 'a') + " 8 RD " + std::string(enc.begin(), enc.end());
    ASSERT_EQ(conv_type1CharstringText(longLine, &t2), T1_OK);
    EXPECT_EQ(t2, longLine);

    // Lengths outside 4 .. the bytes left, and beyond the line buffer.
    for (const char* bad : {"/A 2 RD xx ND\n", "/A 20000 RD xxxx\n", "/A 99 RD xxxx\n"})
        EXPECT_EQ(conv_type1CharstringText(bad, &t2), T1_E_CHARSTRING) << bad;
}

TEST(Type1Read, GlyphTables) {
    EXPECT_EQ(conv_findGlyphName("oslash "), 146);
    EXPECT_EQ(conv_findGlyphName("Aacute "), -1);
    EXPECT_EQ(conv_findGlyphName("A "), 33);
    EXPECT_STREQ(conv_slotGlyphName(2), "quotedblright");
    EXPECT_STREQ(conv_slotGlyphName(13), "endash");
    EXPECT_EQ(conv_slotKerningCode(2), 34);
    EXPECT_EQ(conv_slotKerningCode(97), 117);  // udieresis kerns as u
    EXPECT_EQ(conv_slotKerningCode(113), 241);
    EXPECT_EQ(conv_slotKerningCode(144), -1);
}

TEST(Type1Glyph, Flattening) {
    // After a line point a curve starts at t = 0.03; after a curve at 0.25.
    T1Glyph g;
    conv_moveTo(&g, 0, 0);
    conv_lineTo(&g, 100, 0);
    conv_curveTo(&g, 40, 0, 60, 40, 0, 60);
    ASSERT_EQ(g.points.size(), 7u);  // move, line end, 0.03, 0.25, 0.5, 0.75, 1
    EXPECT_NEAR(g.points[2].x, 100 + 3 * 40 * 0.03 + 0, 1.0);
    EXPECT_EQ(g.points[6].x, 200);
    EXPECT_EQ(g.points[6].y, 100);
    conv_curveTo(&g, 0, 40, -40, 60, -60, 0);
    EXPECT_EQ(g.points.size(), 11u);  // 0.25, 0.5, 0.75, 1

    // Three zero x deltas: one line end point.
    T1Glyph s;
    conv_moveTo(&s, 0, 0);
    conv_curveTo(&s, 0, 10, 0, 10, 0, 10);
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[1].state, 2);
    EXPECT_EQ(s.points[1].y, 30);

    // A line leaving a curve end: a corner from 5 degrees on, a joint below.
    struct Case {
        double dx, dy;
        int state;
    };
    for (Case c : {Case{100, 0, 3}, Case{100, 4, 3}, Case{100, 20, 2}}) {
        T1Glyph h;
        conv_moveTo(&h, 0, 0);
        conv_curveTo(&h, 30, 30, 40, 0, 30, 0);  // ends heading along +x
        conv_lineTo(&h, c.dx, c.dy);
        ASSERT_GE(h.points.size(), 3u);
        EXPECT_EQ(h.points[h.points.size() - 2].state, c.state) << c.dy;
        EXPECT_NEAR(h.points[h.points.size() - 3].x, h.b97x, 1e-9);  // B(0.97) before it
    }
}

TEST(Type1Glyph, InterpreterAndLimits) {
    const std::string flex =
        "/c 0 500 L 0 0 N 1 I 0 0 N 2 I 0 100 N 2 I 100 100 N 2 I 100 0 N 2 I 100 0 N 2 I 100 "
        "-100 N 2 I 0 -100 N 2 I 50 400 0 0 I -400 E H M  ND\n";
    const std::string subrs =
        "/Subrs 3 array\ndup 0 3 0 X Y Y Z J  NP\ndup 1 0 1 X J  NP\n"
        "dup 2 0 2 X J  NP\n2 index /CharStrings 9 dict dup begin\n";
    T1Font f;
    ASSERT_EQ(conv_type1ReadFont(subrs + flex + kBox + "end\n", &f), T1_OK);
    const T1Slot& c = f.slots[67];
    EXPECT_EQ(c.error, T1_OK);
    ASSERT_FALSE(c.points.empty());
    EXPECT_EQ(c.xMax, 400);
    EXPECT_EQ(c.yMax, 200);

    // Damaged glyphs: each loses its outline, the others stay.
    struct Bad {
        const char* glyph;
        int error;
    };
    const Bad bads[] = {
        {"/A 0 500 L 99 I M  ND\n", T1_E_SUBR},
        {"/A 0 500 L 5 I M  ND\n", T1_E_SUBR},
        {"/A 0 500 L 2 I M  ND\n", T1_E_NESTING},  // calls itself
        {"/A 0 500 L D M  ND\n", T1_E_STACK},
        {"/A 0 500 L 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 M  ND\n",
         T1_E_STACK},
        {"/A 0 500 L 0 0 0 300 97 U  ND\n", T1_E_SEAC},
        {"/A 0 500 L 0 0 0 0 97 U  ND\n", T1_E_SEAC},
        {"/A 0 500 L 5 0 W M  ND\n", T1_E_DIVIDE},
    };
    for (const Bad& b : bads) {
        T1Font d;
        std::string text =
            "/Subrs 3 array\ndup 0 100 E J  NP\ndup 1 1 I J  NP\ndup 2 2 I J  NP\n"
            "2 index /CharStrings 9 dict dup begin\n" +
            std::string(b.glyph) + kBox + "end\n";
        ASSERT_EQ(conv_type1ReadFont(text, &d), T1_OK) << b.glyph;
        EXPECT_EQ(d.slots[33].error, b.error) << b.glyph;
        EXPECT_TRUE(d.slots[33].points.empty());
        EXPECT_FALSE(d.slots[40].points.empty());
    }
    // 2500 points.
    std::string many = "/A 0 500 L 0 0 N ";
    for (int i = 0; i < 1250; ++i)
        many += "10 E 10 F ";
    T1Font m;
    ASSERT_EQ(conv_type1ReadFont(fontText(many + "H M  ND\n" + kBox), &m), T1_OK);
    EXPECT_EQ(m.slots[33].error, T1_E_POINTS);
    EXPECT_FALSE(m.slots[40].points.empty());
    // Subroutine counts beyond the text, and a line without end, fail the font.
    EXPECT_EQ(conv_type1ReadFont("/Subrs 1000000000 array\n", &m), T1_E_SUBRS);
    EXPECT_EQ(conv_type1ReadFont(std::string(20000, 'x'), &m), T1_E_LINE);
}

TEST(Type1Glyph, ClosepathAtTheStartAfterACurveMakesACorner) {
    T1Font f;
    ASSERT_EQ(conv_type1ReadFont(fontText("/A 0 500 L 0 0 N 50 0 50 50 0 50 G -50 0 -50 -50 0 -50 "
                                          "G H M  ND\n"),
                                 &f),
              T1_OK);
    const std::vector<T1Point>& p = f.slots[33].points;
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p.back().state, 2);
    EXPECT_EQ(p.back().x, 0);
    EXPECT_EQ(p.back().y, 0);
    const double b = 0.97, u = 1 - b;  // B(0.97) of the second curve
    EXPECT_EQ(p[p.size() - 2].state, 5);
    EXPECT_NEAR(p[p.size() - 2].x, 100 * u * u * u + 3 * 50 * u * u * b, 1e-9);
    EXPECT_NEAR(p[p.size() - 2].y, 100 * u * u * u + 3 * 100 * u * u * b + 3 * 50 * u * b * b,
                1e-9);
}

TEST(Type1Glyph, ItalicAngleOnlyAtItsSecondOccurrence) {
    const std::string glyph = "/A 0 500 L 0 0 N 0 100 D 100 0 D H M  ND\n";
    T1Font once, twice;
    ASSERT_EQ(conv_type1ReadFont(fontText(glyph, "/ItalicAngle -12 def\n"), &once), T1_OK);
    ASSERT_EQ(
        conv_type1ReadFont(fontText(glyph, "/ItalicAngle -12 def\n/ItalicAngle 0 def\n"), &twice),
        T1_OK);
    EXPECT_EQ(once.slots[33].points[1].x, 0);
    EXPECT_NEAR(twice.slots[33].points[1].x, 100 * std::tan(12 * M_PI / 180), 1e-9);
}

TEST(Type1Write, ScaleRecordsAndPoints) {
    T1Font f;
    ASSERT_EQ(conv_type1ReadFont(secondText(kData + "/KTEST.PFB"), &f), T1_OK);
    FntCharTable rec{};
    std::vector<uint8_t> file = conv_type1WriteFont(&f, &rec);
    EXPECT_DOUBLE_EQ(f.scale, 9600.0 / 700);
    const FntHeader h = fnt_decodeHeader(file.data());
    EXPECT_EQ(std::memcmp(h.magic, "ffZZ", 4), 0);
    EXPECT_EQ(h.version, 256);
    EXPECT_EQ(h.slotCount, 145);
    EXPECT_EQ(h.charTableOffset, 109u);
    EXPECT_EQ(h.kerningOffset, 4459u);
    EXPECT_EQ(h.pointOffset, 25484u);
    EXPECT_EQ(file.size(), 25484u + 6u * h.pointEnd);
    EXPECT_EQ(rec[40].yMax - rec[40].yMin, 9600);
    EXPECT_EQ(rec[0].advance, 3428);  // space: 250 x 9600 / 700
    EXPECT_EQ(rec[0].pointCount, 0);
    EXPECT_GT(rec[2].pointCount, 0);   // quotedblright
    EXPECT_GT(rec[13].pointCount, 0);  // endash

    // H: two loops reversed, each starting with 1 and ending with 2, the last point 6.
    std::vector<FntPoint> pts;
    for (int i = 0; i < rec[40].pointCount; ++i)
        pts.push_back(fnt_decodePoint(file.data() + 25484 + 6 * (rec[40].firstPoint - 1 + i)));
    ASSERT_EQ(pts.size(), 10u);
    EXPECT_EQ(pts[0].state, 1);
    EXPECT_EQ(pts[4].state, 2);
    EXPECT_EQ(pts[5].state, 1);
    EXPECT_EQ(pts[9].state, 6);

    // agrave: the base's points first in the file, the accent's last.
    const int a = 101;
    ASSERT_GT(rec[a].pointCount, 0);
    const FntPoint last =
        fnt_decodePoint(file.data() + 25484 + 6 * (rec[a].firstPoint - 1 + rec[a].pointCount - 1));
    EXPECT_EQ(last.state, 6);
    EXPECT_EQ(last.x, int(30 * 9600.0 / 700));  // the accent's start, moved by seac by (30, 0)
    EXPECT_EQ(last.y, int(600 * 9600.0 / 700));
}

TEST(Type1Write, StatesAsWritten) {
    // 450 curve points: the 200th and 400th become joints; a repeat after scaling is left out.
    T1Font f;
    T1Slot& s = f.slots[40];
    s.points.push_back({1, 0, 0});
    for (int i = 1; i <= 450; ++i)
        s.points.push_back({5, double(i), 0.0});
    s.points.push_back({2, 450, 700});
    s.points.push_back({2, 450.01, 700});  // equal to its neighbour once scaled
    s.yMax = 700;
    s.xMax = 450;
    FntCharTable rec{};
    std::vector<uint8_t> file = conv_type1WriteFont(&f, &rec);
    ASSERT_EQ(rec[40].pointCount, 452);
    auto state = [&](int i) { return fnt_decodePoint(file.data() + 25484 + 6 * i).state; };
    EXPECT_EQ(state(0), 1);
    EXPECT_EQ(state(1), 2);  // the left-out point's state passes on
    EXPECT_EQ(state(201), 3);
    EXPECT_EQ(state(200), 5);
    EXPECT_EQ(state(401), 3);
    EXPECT_EQ(state(451), 6);

    // Two loops where the first loop's end repeats the point before it: the loops stay apart.
    T1Font two;
    two.slots[40].points = {{1, 0, 0},         {2, 100, 0}, {2, 100, 700}, {1, 300, 0},
                            {2, 300.01, 0.01}, {2, 400, 0}, {2, 400, 700}};
    two.slots[40].xMax = 400;
    two.slots[40].yMax = 700;
    file = conv_type1WriteFont(&two, &rec);
    std::vector<int> states;
    for (int i = 0; i < rec[40].pointCount; ++i)
        states.push_back(state(i));
    EXPECT_EQ(states, (std::vector<int>{1, 2, 2, 1, 2, 6}));

    // A first outline from slot 40 on without height: 9.6 as well.
    T1Font flat;
    flat.slots[40].points = {{1, 0, 0}, {2, 100, 0}, {2, 200, 0}};
    flat.slots[40].xMax = 200;
    conv_type1WriteFont(&flat, &rec);
    EXPECT_DOUBLE_EQ(flat.scale, 9.6);

    // No outline from slot 40 on: 9.6.
    T1Font empty;
    empty.slots[0].width = 250;
    conv_type1WriteFont(&empty, &rec);
    EXPECT_DOUBLE_EQ(empty.scale, 9.6);
    EXPECT_EQ(rec[0].advance, 2400);
}

TEST(Type1Kerning, DefaultsAndPairs) {
    FntCharTable rec{};
    rec[33].rightSpacing = 400;  // A
    rec[54].leftSpacing = 120;   // V
    FntKerningTable k{};
    conv_type1Kerning(rec, 9600.0 / 700, "", &k);
    EXPECT_EQ(k.pairs[33][54], 13);
    rec = FntCharTable{};
    conv_type1Kerning(rec, 9600.0 / 700,
                      "KPX A V -80\nKPX u v -40\nKPX Aacute V -50\nKPX v a -30\n", &k);
    EXPECT_EQ(k.pairs[33][54], -27);
    for (int u : {85, 97, 118, 119, 131})
        EXPECT_EQ(k.pairs[u][86], -13) << u;
    EXPECT_EQ(k.pairs[86][65], 0);  // after the unknown name nothing more is read
}

TEST(Type1Convert, FilesReadBackByTheDriver) {
    ScratchTemp temp;
    conv_resetType1();
    const std::string src = temp.base + "/src", out = temp.base + "/fonts";
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(out);
    std::filesystem::copy_file(kData + "/KTEST.PFB", src + "/X.PFB");
    std::filesystem::copy_file(kData + "/ktest.afm", src + "/x.afm");
    EXPECT_EQ(conv_type1Detect((src + "/X.PFB").c_str()), 1);
    EXPECT_EQ(conv_detectType((src + "/X.PFB").c_str()), CONV_TYPE_TYPE1);
    std::vector<int> steps;
    ConvProgress record = [](int percent, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(percent);
    };
    ASSERT_EQ(
        conv_convertFile(src.c_str(), out.c_str(), "X.PFB", "X", CONV_TYPE_TYPE1, record, &steps),
        CONV_OK);
    // Progress in steps, each told once, from the decryption's 20 to the end.
    ASSERT_GT(steps.size(), 20u);
    EXPECT_EQ(steps.front(), 20);
    EXPECT_EQ(steps.back(), 100);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(std::adjacent_find(steps.begin(), steps.end()), steps.end());
    FntFont* font = fnt_open((out + "/X.FNT").c_str());
    ASSERT_NE(font, nullptr);
    GlyphMetrics m{};
    ASSERT_EQ(fnt_getGlyphMetrics(font, "H", &m), 0);
    EXPECT_EQ(m.pointCount, 10);
    double kern = 0;
    ASSERT_EQ(fnt_getKerning(font, "A", "V", &kern, 0), 0);
    EXPECT_LT(kern, 0);
    std::vector<GlyphPoint> pts(size_t(m.pointCount));
    EXPECT_EQ(fnt_readGlyphPoints(font, "H", pts.data(), 0, m.pointCount), 0);
    fnt_close(font);
    EXPECT_EQ(conv_afmDir(), src);
}

namespace {

// The PFB form of a font that the system's fonts carry in the raw form, made by t1binary.
std::string toPfb(const std::string& t1, const std::string& dir) {
    const std::string out = dir + "/" + std::filesystem::path(t1).stem().string() + ".pfb";
    const std::string cmd = "t1binary '" + t1 + "' '" + out + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? out : std::string();
}

// Every glyph whose control points stay within its outline's box (so its extremes lie on
// on-curve points): the written box is FreeType's unscaled box moved left by the side bearing,
// times the font's scale.
// Every glyph converts without damage as well. The glyphs compared.
int compareWithFreeType(const std::string& pfb) {
    T1Font f;
    EXPECT_EQ(conv_type1ReadFont(secondText(pfb), &f), T1_OK) << pfb;
    FntCharTable rec{};
    conv_type1WriteFont(&f, &rec);
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot)
        EXPECT_EQ(f.slots[slot].error, T1_OK) << pfb << " slot " << slot;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return 0;
    FT_Face face = nullptr;
    // FreeType turns a few of the URW faces down (unknown format); ours are compared where it reads
    // them.
    if (FT_New_Face(lib, pfb.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return 0;
    }
    int compared = 0;
    for (int slot = 0; slot < FNT_SLOT_COUNT; ++slot) {
        const T1Slot& s = f.slots[slot];
        if (s.points.empty()) continue;
        const FT_UInt index = FT_Get_Name_Index(face, const_cast<char*>(conv_slotGlyphName(slot)));
        if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
            continue;
        FT_BBox box, cbox;
        FT_Outline_Get_BBox(&face->glyph->outline, &box);
        FT_Outline_Get_CBox(&face->glyph->outline, &cbox);
        if (box.xMin != cbox.xMin || box.xMax != cbox.xMax || box.yMin != cbox.yMin ||
            box.yMax != cbox.yMax)
            continue;
        const double lsb = f.slots[slot].leftSpacing;  // FreeType keeps it in the outline
        const FntCharRecord& r = rec[size_t(slot)];
        EXPECT_NEAR(r.xMin, (double(box.xMin) - lsb) * f.scale, 1.0) << pfb << " " << slot;
        EXPECT_NEAR(r.xMax, (double(box.xMax) - lsb) * f.scale, 1.0) << pfb << " " << slot;
        EXPECT_NEAR(r.yMin, double(box.yMin) * f.scale, 1.0) << pfb << " " << slot;
        EXPECT_NEAR(r.yMax, double(box.yMax) * f.scale, 1.0) << pfb << " " << slot;
        ++compared;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return compared;
}

}  // namespace

TEST(Type1Convert, DamagedFontFailsAloneAndTheNextConverts) {
    ScratchTemp temp;
    const std::string src = temp.base + "/src", out = temp.base + "/fonts";
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(out);
    std::string good = kaltest::readFile(kData + "/KTEST.PFB");
    std::string cut = good.substr(0, good.size() / 2);
    std::string huge = good;
    huge.replace(2, 4, "\xFF\xFF\xFF\xFF");
    for (const auto& [name, bytes] :
         {std::pair{"CUT.PFB", cut}, std::pair{"HUGE.PFB", huge}, std::pair{"GOOD.PFB", good}})
        std::ofstream(src + "/" + name, std::ios::binary) << bytes;
    for (const char* bad : {"CUT", "HUGE"}) {
        EXPECT_EQ(conv_convertFile(src.c_str(), out.c_str(), (std::string(bad) + ".PFB").c_str(),
                                   bad, CONV_TYPE_TYPE1, nullptr, nullptr),
                  CONV_ERR_FAILED)
            << bad;
        EXPECT_FALSE(std::filesystem::exists(out + "/" + bad + ".FNT"));
    }
    EXPECT_EQ(conv_convertFile(src.c_str(), out.c_str(), "GOOD.PFB", "GOOD", CONV_TYPE_TYPE1,
                               nullptr, nullptr),
              CONV_OK);
}

TEST(Type1Convert, OutlinesAgreeWithFreeType) {
    EXPECT_GT(compareWithFreeType(kData + "/KTEST.PFB"), 8);
}

TEST(Type1Convert, EveryInstalledUrwFontConverts) {
    const std::string dir = "/usr/share/fonts/type1/urw-base35";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    ScratchTemp temp;
    conv_resetType1();
    const std::string src = temp.base + "/src", out = temp.base + "/fonts";
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(out);
    int fonts = 0, compared = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".t1") continue;
        const std::string pfb = toPfb(e.path().string(), src);
        ASSERT_FALSE(pfb.empty()) << e.path();
        std::filesystem::copy_file(e.path().parent_path() / (e.path().stem().string() + ".afm"),
                                   src + "/" + e.path().stem().string() + ".afm");
        const std::string name = std::filesystem::path(pfb).filename().string();
        const std::string base = std::filesystem::path(pfb).stem().string();
        ASSERT_EQ(conv_convertFile(src.c_str(), out.c_str(), name.c_str(), base.c_str(),
                                   CONV_TYPE_TYPE1, nullptr, nullptr),
                  CONV_OK)
            << name;
        FntFont* font = fnt_open((out + "/" + base + ".FNT").c_str());
        ASSERT_NE(font, nullptr) << name;
        for (int c = 33; c < 127; ++c) {
            const char ch[2] = {char(c), 0};
            GlyphMetrics m{};
            if (fnt_getGlyphMetrics(font, ch, &m) != 0 || m.pointCount <= 0) continue;
            std::vector<GlyphPoint> pts(size_t(m.pointCount));
            EXPECT_EQ(fnt_readGlyphPoints(font, ch, pts.data(), 0, m.pointCount), 0) << name;
        }
        fnt_close(font);
        compared += compareWithFreeType(pfb);
        ++fonts;
    }
    EXPECT_GT(fonts, 30);
    EXPECT_GT(compared, 1000);
}
