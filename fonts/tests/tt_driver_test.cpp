// The TrueType driver over a private fontconfig holding the probe fonts of tests/data/truetype
// (made by make_probe_fonts.py there) and DejaVu Sans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/message_bus.h"
#include "font_test_support.h"
#include "fonts/font_driver.h"
#include "fonts/font_manager.h"
#include "fonts/tt_driver.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "program_services.h"

namespace {

using Names = std::vector<std::string>;

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A fontconfig of its own: the probe fonts and DejaVu Sans, with its cache in the scratch
// directory. It holds while the driver is registered.
class PrivateFontconfig {
  public:
    PrivateFontconfig() {
        dir_ = kaltest::makeScratchDir("kal-fontconfig");
        const std::string fonts = dir_ + "/fonts";
        std::filesystem::create_directories(fonts);
        for (const char* f :
             {"ProbeRegular.ttf", "ProbeTall.ttf", "ProbePlain.ttf", "ProbeCompact.otf"})
            std::filesystem::create_symlink(std::string(KAL_TEST_DATA_DIR) + "/truetype/" + f,
                                            fonts + "/" + f);
        std::filesystem::create_symlink(kDejaVuSans, fonts + "/DejaVuSans.ttf");
        std::ofstream(dir_ + "/fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << fonts << "</dir>\n  <cachedir>"
            << dir_ << "/cache</cachedir>\n</fontconfig>\n";
        const char* old = std::getenv("FONTCONFIG_FILE");
        hadOld_ = old != nullptr;
        old_ = old ? old : "";
        setenv("FONTCONFIG_FILE", (dir_ + "/fonts.conf").c_str(), 1);
    }
    ~PrivateFontconfig() {
        if (hadOld_)
            setenv("FONTCONFIG_FILE", old_.c_str(), 1);
        else
            unsetenv("FONTCONFIG_FILE");
        std::filesystem::remove_all(dir_);
    }

  private:
    std::string dir_;
    std::string old_;
    bool hadOld_ = false;
};

// A native outline written record by record; coordinates in design units.
class Outline {
  public:
    Outline& polygon(double x, double y) {
        end();
        polygon_ = bytes_.size();
        put32(0);
        put32(TT_POLYGON_TYPE);
        putPoint(x, y);
        return *this;
    }
    Outline& curve(uint16_t type, std::vector<std::pair<double, double>> points) {
        put16(type);
        put16(uint16_t(points.size()));
        for (auto [x, y] : points)
            putPoint(x, y);
        return *this;
    }
    Outline& line(std::vector<std::pair<double, double>> points) {
        return curve(TT_PRIM_LINE, std::move(points));
    }
    Outline& qspline(std::vector<std::pair<double, double>> points) {
        return curve(TT_PRIM_QSPLINE, std::move(points));
    }
    // Sets the size of the last polygon (its real size unless told otherwise).
    std::vector<uint8_t> bytes(int64_t lastPolygonSize = -1) {
        end(lastPolygonSize);
        return bytes_;
    }

  private:
    void end(int64_t size = -1) {
        if (polygon_ == SIZE_MAX) return;
        bytes::putU32le(&bytes_[polygon_],
                        uint32_t(size < 0 ? int64_t(bytes_.size() - polygon_) : size));
        polygon_ = SIZE_MAX;
    }
    void put16(uint16_t v) {
        bytes_.resize(bytes_.size() + 2);
        bytes::putU16le(&bytes_[bytes_.size() - 2], v);
    }
    void put32(uint32_t v) {
        bytes_.resize(bytes_.size() + 4);
        bytes::putU32le(&bytes_[bytes_.size() - 4], v);
    }
    void putPoint(double x, double y) {
        put32(uint32_t(int32_t(std::lround(x * 65536))));
        put32(uint32_t(int32_t(std::lround(y * 65536))));
    }

    std::vector<uint8_t> bytes_;
    size_t polygon_ = SIZE_MAX;
};

struct Expected {
    int16_t code;
    double x;
    double y;
};

// The points against the expected ones, taken as design units: x * scale + xOffset,
// y * scale + yOffset.
void expectPoints(const std::vector<GlyphPoint>& points, const std::vector<Expected>& expected,
                  double scale = 1, double xOffset = 0, double yOffset = 0,
                  const std::string& what = "") {
    ASSERT_EQ(points.size(), expected.size()) << what;
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].code, expected[i].code) << what << " point " << i;
        EXPECT_NEAR(points[i].x, expected[i].x * scale + xOffset, 1e-3) << what << " point " << i;
        EXPECT_NEAR(points[i].y, expected[i].y * scale + yOffset, 1e-3) << what << " point " << i;
    }
}

std::vector<GlyphPoint> segments(const std::vector<uint8_t>& outline, double scale = 1,
                                 double xOffset = 0, double yOffset = 0) {
    std::vector<GlyphPoint> points;
    int32_t n =
        tt_convertSegments(outline.data(), outline.size(), &points, scale, xOffset, yOffset);
    EXPECT_EQ(n, int32_t(points.size()));
    return points;
}

std::vector<GlyphPoint> converted(const std::vector<uint8_t>& outline) {
    std::vector<GlyphPoint> points;
    int32_t n = tt_convertOutline(outline.data(), outline.size(), &points, 1, 0, 0);
    EXPECT_EQ(n, int32_t(points.size()));
    return points;
}

// The conversion needs the direction service of the import module.
class TrueTypeOutline : public ::testing::Test {
  protected:
    kaltest::ProgramServices services_;
};

TEST_F(TrueTypeOutline, AQuadraticRecordBecomesThreeCurvePointsAndItsEndPerSegment) {
    // Two points: one segment from the start (0, 0) through the control point (100, 200) to
    // (400, 0); mapped by scale 2 and offsets (10, -5).
    expectPoints(
        segments(Outline().polygon(0, 0).qspline({{100, 200}, {400, 0}}).bytes(), 2, 10, -5),
        {{1, 0, 0}, {5, 62.5, 75}, {5, 150, 100}, {5, 262.5, 75}, {15, 400, 0}, {2, 0, 0}}, 2, 10,
        -5);

    // Three points: two segments meeting at the midpoint (200, 200) of the two control points.
    expectPoints(
        segments(Outline().polygon(0, 0).qspline({{100, 200}, {300, 200}, {400, 0}}).bytes()),
        {{1, 0, 0},
         {5, 50, 87.5},
         {5, 100, 150},
         {5, 150, 187.5},
         {15, 200, 200},
         {5, 250, 187.5},
         {5, 300, 150},
         {5, 350, 87.5},
         {15, 400, 0},
         {2, 0, 0}});

    // A curve back to the start writes its inner points only; the closing point follows.
    expectPoints(
        segments(Outline().polygon(0, 0).line({{400, 0}}).qspline({{400, 400}, {0, 0}}).bytes()),
        {{1, 0, 0}, {2, 400, 0}, {5, 375, 150}, {5, 300, 200}, {5, 175, 150}, {2, 0, 0}});
}

TEST_F(TrueTypeOutline, CoordinatesRoundToTheNearestUnitAndMidpointsAreTakenBeforeRounding) {
    // 1.5 rounds up to 2, -1.5 up to -1; 1.49998 down to 1; the midpoint of the control points
    // 101 and 302 is 201.5, which rounds to 202, and of -101 and -302 -201.5, which rounds to
    // -201. The second polygon starts a new loop after the first one's closing point.
    auto points = segments(Outline()
                               .polygon(1.5, -1.5)
                               .line({{98303.0 / 65536, -98303.0 / 65536}})
                               .polygon(0, 0)
                               .qspline({{101, -101}, {302, -302}, {400, 0}})
                               .bytes());
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(points[0].x, 2.0f);
    EXPECT_EQ(points[0].y, -1.0f);
    EXPECT_EQ(points[1].x, 1.0f);
    EXPECT_EQ(points[1].y, -1.0f);
    EXPECT_EQ(points[2].code, 2);  // the first loop's closing point
    EXPECT_EQ(points[3].code, 1);
    EXPECT_EQ(points[7].code, 15);
    EXPECT_EQ(points[7].x, 202.0f);
    EXPECT_EQ(points[7].y, -201.0f);
}

TEST_F(TrueTypeOutline, RecordsRunningPastTheirSizeEndTheConversion) {
    const std::vector<uint8_t> good = Outline().polygon(0, 0).line({{10, 0}, {10, 10}}).bytes();
    // A second line record that claims three points where its polygon ends: the loop is closed
    // after the first record and the next polygon is not read.
    std::vector<uint8_t> past =
        Outline().polygon(0, 0).line({{10, 0}}).line({}).polygon(5, 5).line({{6, 6}}).bytes();
    bytes::putU16le(&past[TT_POLYGON_HEADER_SIZE + TT_CURVE_HEADER_SIZE + TT_POINT_SIZE + 2], 3);
    struct Case {
        const char* what;
        std::vector<uint8_t> outline;
        int32_t points;
    } cases[] = {
        {"whole", good, 4},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 15), 0},
        {"polygon larger than the outline", Outline().polygon(0, 0).line({{10, 0}}).bytes(200), 0},
        {"polygon smaller than its header", Outline().polygon(0, 0).bytes(8), 0},
        {"curve past the polygon", past, 3},
    };
    for (const Case& c : cases) {
        std::vector<GlyphPoint> points;
        EXPECT_EQ(tt_convertOutline(c.outline.data(), c.outline.size(), &points, 1, 0, 0), c.points)
            << c.what;
        EXPECT_EQ(int32_t(points.size()), c.points) << c.what;
    }
    EXPECT_EQ(tt_convertOutline(good.data(), good.size(), nullptr, 1, 0, 0), 4);
}

TEST_F(TrueTypeOutline, CurveEndsTurningByTwelveDegreesOrLessAreSmooth) {
    // A straight curve in the direction `in` ends where a straight curve in the direction `out`
    // begins; long enough that rounding moves the directions by far less than a degree.
    struct Case {
        double in, out;
        int16_t code;
    } cases[] = {
        {0, 0, 5},
        {0, 11, 5},
        {0, -11.5, 5},
        {0, 12.5, 2},
        {30, 60, 2},
        {0, -150, 2},
        // The turn is folded into 0 .. 180: from 175 to -178 degrees is 7.
        {175, -178, 5},
    };
    const double length = 5000;  // 16.16 values hold up to 32767
    for (const Case& c : cases) {
        const double a = c.in * M_PI / 180, b = c.out * M_PI / 180;
        const double jx = 2 * length * std::cos(a), jy = 2 * length * std::sin(a);
        auto points =
            converted(Outline()
                          .polygon(0, 0)
                          .qspline({{length * std::cos(a), length * std::sin(a)}, {jx, jy}})
                          .qspline({{jx + length * std::cos(b), jy + length * std::sin(b)},
                                    {jx + 2 * length * std::cos(b), jy + 2 * length * std::sin(b)}})
                          .bytes());
        ASSERT_EQ(points.size(), 10u);
        EXPECT_EQ(points[4].code, c.code) << c.in << " to " << c.out;
        EXPECT_EQ(points[8].code, 2);  // the last curve's end, before the closing point
        EXPECT_EQ(points[9].code, 2);
    }
    // A curve end that a line follows is a corner however straight it goes on.
    auto points =
        converted(Outline().polygon(0, 0).qspline({{100, 0}, {200, 0}}).line({{300, 0}}).bytes());
    ASSERT_EQ(points.size(), 7u);
    EXPECT_EQ(points[4].code, 2);
}

// The driver registered on the bus over the private fontconfig.
class TrueTypeDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        message_initModule();
        ASSERT_EQ(tt_registerDriver(), 0);
    }
    void TearDown() override {
        while (!open_.empty())
            close(open_.back());
        tt_unregisterDriver();
        message_cleanupModule();
    }

    static FontDriverMessage request() { return font_newRequest(); }
    static intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }
    static int32_t broadcast(uint32_t code, FontDriverMessage& m, int32_t flags = 0) {
        return message_send(code, ptr(&m), flags);
    }
    int32_t ask(uint32_t code, TtFont* font, FontDriverMessage& m) {
        m.arg20 = ptr(font);
        return message_sendTo(driver_, code, ptr(&m));
    }

    TtFont* open(const std::string& name) {
        std::string path = std::string(TT_PSEUDO_PATH) + "/" + name;
        FontDriverMessage m = request();
        m.arg16 = ptr(path.c_str());
        if (broadcast(FONT_DRV_OPEN, m, MSG_SEND_STOP_AT_POSITIVE) != 1) return nullptr;
        driver_ = reinterpret_cast<ListNode*>(m.arg24);
        auto* font = reinterpret_cast<TtFont*>(m.arg20);
        open_.push_back(font);
        return font;
    }
    void close(TtFont* font) {
        FontDriverMessage m = request();
        ask(FONT_DRV_CLOSE, font, m);
        open_.erase(std::remove(open_.begin(), open_.end(), font), open_.end());
    }
    int32_t metrics(TtFont* font, unsigned char c, GlyphMetrics* out) {
        *out = GlyphMetrics{};
        FontDriverMessage m = request();
        m.arg16 = ptr(&c);
        m.arg24 = ptr(out);
        return ask(FONT_DRV_GLYPH_METRICS, font, m);
    }
    double kerning(TtFont* font, unsigned char a, unsigned char b) {
        double value = 1234.5;
        FontDriverMessage m = request();
        m.arg16 = ptr(&a);
        m.arg24 = ptr(&b);
        m.arg28 = ptr(&value);
        EXPECT_EQ(ask(FONT_DRV_KERNING, font, m), 0);
        return value;
    }
    // The points from `first`, `count` asked for; the answer in *answer.
    std::vector<GlyphPoint> points(TtFont* font, unsigned char c, int32_t first, int32_t count,
                                   int32_t* answer = nullptr) {
        std::vector<GlyphPoint> buffer(size_t(count) + 1, GlyphPoint{99, -1, -1});
        FontDriverMessage m = request();
        m.arg16 = ptr(&c);
        m.arg24 = ptr(buffer.data());
        m.arg28 = first;
        m.arg32 = count;
        int32_t a = ask(FONT_DRV_POINTS, font, m);
        if (answer) *answer = a;
        EXPECT_EQ(buffer[size_t(count)].code, 99) << "written past the points asked for";
        buffer.resize(a == 0 ? size_t(m.arg32) : 0);
        return buffer;
    }
    std::vector<GlyphPoint> glyph(TtFont* font, unsigned char c) {
        GlyphMetrics g;
        EXPECT_EQ(metrics(font, c, &g), 0) << c;
        return points(font, c, 0, g.pointCount);
    }

    PrivateFontconfig fontconfig_;
    kaltest::ProgramServices services_;
    ListNode* driver_ = nullptr;
    std::vector<TtFont*> open_;
};

TEST_F(TrueTypeDriver, TellsItsPseudoDirectoryForTheFontListAndClaimsItsExactPath) {
    struct Source {
        int32_t list;
        std::string before, after;
    } sources[] = {
        {FONT_LIST_FONTS, "", "TrueType-Fonts,TrueType"},
        {FONT_LIST_FONTS, "Plug,Plug-in", "Plug,Plug-in;TrueType-Fonts,TrueType"},
        {FONT_LIST_LOGOS, "", ""},
        {FONT_LIST_LOGOS, "Plug,Plug-in", "Plug,Plug-in"},
    };
    for (const Source& s : sources) {
        std::vector<char> text(65536, 0);
        std::memcpy(text.data(), s.before.data(), s.before.size());
        FontDriverMessage m = request();
        m.arg24 = ptr(text.data());
        m.arg28 = s.list;
        broadcast(FONT_DRV_LIST_SOURCES, m);
        EXPECT_EQ(std::string(text.data()), s.after) << s.list << " " << s.before;
    }
    // A text with no room left stays as it is.
    std::vector<char> full(65536, 'x');
    full.back() = 0;
    FontDriverMessage m = request();
    m.arg24 = ptr(full.data());
    broadcast(FONT_DRV_LIST_SOURCES, m);
    EXPECT_EQ(std::string(full.data()), std::string(65535, 'x'));

    struct Claim {
        const char* path;
        bool claimed;
    } claims[] = {{"TrueType-Fonts", true},
                  {"truetype-fonts", false},
                  {"TRUETYPE-FONTS", false},
                  {"TrueType-Fonts/", false},
                  {"TrueType", false}};
    for (const Claim& c : claims) {
        FontDriverMessage claim = request();
        claim.arg16 = ptr(c.path);
        broadcast(FONT_DRV_CLAIM_PATH, claim);
        EXPECT_EQ(claim.arg24 != 0, c.claimed) << c.path;
    }
}

TEST_F(TrueTypeDriver, ListsTheFullNamesOfTheTrueTypeFacesOnly) {
    // No list before it was counted: the caller's buffer has the counted size.
    std::vector<char> none(16, 0);
    FontDriverMessage early = request();
    early.arg24 = ptr(none.data());
    broadcast(FONT_DRV_LIST, early);
    EXPECT_EQ(std::string(none.data()), "");

    FontDriverMessage size = request();
    broadcast(FONT_DRV_LIST_SIZE, size);
    // Each name counts its length and 5.
    const Names want = {"DejaVu Sans", "Probe Plain", "Probe Regular", "Probe Tall"};
    EXPECT_EQ(size.arg24, (11 + 5) + (11 + 5) + (13 + 5) + (10 + 5));

    std::vector<char> buffer(size_t(size.arg24) + 1, 0);
    FontDriverMessage list = request();
    list.arg24 = ptr(buffer.data());
    broadcast(FONT_DRV_LIST, list);
    Names names;
    std::string text(buffer.data());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), ';');
    for (size_t at = 0, end; (end = text.find(';', at)) != std::string::npos; at = end + 1)
        names.push_back(text.substr(at, end - at));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, want);

    // Only those names open, whole and in their own case.
    for (const char* name : {"Probe Compact", "probe regular", "Probe", "Probe Regular "})
        EXPECT_EQ(open(name), nullptr) << name;
    EXPECT_NE(open("Probe Regular"), nullptr);
}

TEST_F(TrueTypeDriver, NineThousandSixHundredUnitsAreTheTopOfHElseTheAscentElseTheEm) {
    struct Case {
        const char* font;
        unsigned char c;
        double top;    // of the character, design units
        double scale;  // font units per design unit
    } cases[] = {
        {"Probe Regular", 'H', 1400, 9600.0 / 1400},  // H below the ascent of 1800
        {"Probe Tall", 'H', 2000, 9600.0 / 1800},     // H above the ascent: the ascent
        {"Probe Plain", 'I', 1000, 9600.0 / 2048},    // no H, no ascent: the em
        {"DejaVu Sans", 'H', 1493, 9600.0 / 1493},    // H below the ascent of 1556
    };
    for (const Case& c : cases) {
        TtFont* font = open(c.font);
        ASSERT_NE(font, nullptr) << c.font;
        GlyphMetrics g;
        ASSERT_EQ(metrics(font, c.c, &g), 0) << c.font;
        EXPECT_FLOAT_EQ(g.units, 9600.0f);
        EXPECT_FLOAT_EQ(g.yMax, float(c.top * c.scale)) << c.font;
    }
}

TEST_F(TrueTypeDriver, GlyphsComeAsClosedLoopsFromTheirLeftEdge) {
    TtFont* font = open("Probe Regular");
    ASSERT_NE(font, nullptr);
    const double s = 9600.0 / 1400;

    // "O" starts with a control point and ends on the point where its outline starts; "o" has
    // control points only. Both are the same four quadratic segments around (600, 500); every
    // segment end turns by 16.3 degrees: a corner.
    const std::vector<Expected> ring = {
        {1, 100, 500},  {5, 131.25, 281.25},  {5, 225, 125}, {5, 381.25, 31.25},
        {2, 600, 0},    {5, 818.75, 31.25},   {5, 975, 125}, {5, 1068.75, 281.25},
        {2, 1100, 500}, {5, 1068.75, 718.75}, {5, 975, 875}, {5, 818.75, 968.75},
        {2, 600, 1000}, {5, 381.25, 968.75},  {5, 225, 875}, {5, 131.25, 718.75},
        {2, 100, 500},
    };
    const std::vector<Expected> h = {
        {1, 100, 0}, {2, 100, 1400}, {2, 1100, 1400}, {2, 1100, 0}, {2, 100, 0}};
    struct Case {
        unsigned char c;
        const std::vector<Expected>& points;
    } cases[] = {{'O', ring}, {'o', ring}, {'H', h}};
    for (const Case& c : cases)
        expectPoints(glyph(font, c.c), c.points, s, -100 * s, 0, std::string(1, char(c.c)));

    GlyphMetrics a;
    ASSERT_EQ(metrics(font, 'A', &a), 0);
    EXPECT_EQ(a.pointCount, 4);
    EXPECT_FLOAT_EQ(a.xMin, 0);
    EXPECT_FLOAT_EQ(a.xMax, float(1200 * s));
    EXPECT_FLOAT_EQ(a.advance, float(1200 * s));  // the box; the spacing comes with the kerning
    EXPECT_FLOAT_EQ(a.yMin, 0);
    EXPECT_FLOAT_EQ(a.yMax, float(1400 * s));
    EXPECT_FLOAT_EQ(a.leftSpacing, float(50 * s));
    EXPECT_FLOAT_EQ(a.rightSpacing, 0);

    GlyphMetrics blank;
    ASSERT_EQ(metrics(font, ' ', &blank), 0);
    EXPECT_EQ(blank.pointCount, 0);
}

TEST_F(TrueTypeDriver, PointsAreWrittenOnlyAsFarAsAskedFor) {
    TtFont* font = open("Probe Regular");
    ASSERT_NE(font, nullptr);
    const std::vector<GlyphPoint> whole = glyph(font, 'O');
    ASSERT_EQ(whole.size(), 17u);
    struct Case {
        int32_t first, count;
        size_t delivered;
    } cases[] = {{0, 17, 17}, {5, 4, 4}, {15, 10, 2}, {17, 5, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        int32_t answer = -99;
        std::vector<GlyphPoint> got = points(font, 'O', c.first, c.count, &answer);
        EXPECT_EQ(answer, 0);
        ASSERT_EQ(got.size(), c.delivered) << c.first << "+" << c.count;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, whole[size_t(c.first) + i].code);
            EXPECT_EQ(got[i].x, whole[size_t(c.first) + i].x);
        }
    }
}

TEST_F(TrueTypeDriver, KerningIsTheSideBearingsAndThePairsValue) {
    TtFont* probe = open("Probe Regular");
    TtFont* dejaVu = open("DejaVu Sans");
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(dejaVu, nullptr);
    const double s = 9600.0 / 1400, d = 9600.0 / 1493;
    struct Case {
        TtFont* font;
        unsigned char a, b;
        double want;
    } cases[] = {
        // A: advance 1300, box 50 .. 1250; V: box 50 .. 1250; the pair A V is -200.
        {probe, 'A', 'V', (50 + 50 - 200) * s},
        {probe, 'V', 'A', (50 + 50) * s},
        {probe, 'Z', 'V', 0},  // no Z
        {probe, 'A', '\r', 0},
        // DejaVu Sans: A advance 1401, box 16 .. 1384; V box 16 .. 1384; A V -131.
        {dejaVu, 'A', 'V', (17 + 16 - 131) * d},
        // 0x8E is "Ä" in the OEM code page (0xC4 in the ANSI one), kerned with V like A.
        {dejaVu, 0x8E, 'V', (17 + 16 - 131) * d},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(kerning(c.font, c.a, c.b), c.want, 1e-6) << c.a << c.b;
}

TEST_F(TrueTypeDriver, LineBreaksAndMissingGlyphsHaveNoMetricsAndOnlyTheUnitsAreTold) {
    TtFont* font = open("Probe Regular");
    ASSERT_NE(font, nullptr);
    GlyphMetrics g;
    EXPECT_EQ(metrics(font, '\r', &g), -1);
    EXPECT_FLOAT_EQ(g.units, 9600.0f);
    EXPECT_EQ(metrics(font, '\n', &g), -1);
    EXPECT_EQ(metrics(font, 'Z', &g), -11);
    int32_t answer = 0;
    EXPECT_TRUE(points(font, 'Z', 0, 10, &answer).empty());
    EXPECT_EQ(answer, -11);

    struct Info {
        int32_t kind;
        TtFont* font;
        intptr_t result;
        float units;
    } infos[] = {
        {4, font, 0, 9600.0f}, {2, font, -1, -5.0f}, {3, font, -1, -5.0f}, {4, nullptr, -1, -5.0f}};
    for (const Info& i : infos) {
        float units = -5.0f;
        FontDriverMessage m = request();
        m.arg24 = i.kind;
        m.arg28 = ptr(i.font);
        m.arg32 = ptr(&units);
        EXPECT_EQ(message_sendTo(driver_, FONT_DRV_INFO, ptr(&m)), 0);
        EXPECT_EQ(m.arg24, i.result) << i.kind;
        EXPECT_EQ(units, i.units) << i.kind;
    }
}

TEST_F(TrueTypeDriver, FontsOfOneStyleShareTheirFaceAndCloseOneByOne) {
    TtFont* first = open("DejaVu Sans");
    TtFont* second = open("DejaVu Sans");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    const std::vector<GlyphPoint> before = glyph(first, 'g');
    close(first);
    const std::vector<GlyphPoint> after = glyph(second, 'g');
    ASSERT_EQ(after.size(), before.size());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().x, before.back().x);
    TtFont* third = open("DejaVu Sans");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(glyph(third, 'g').size(), before.size());
}

// The driver as the font manager starts it: fonts by name in the TrueType directory, read
// through the glyph access.
class TrueTypeFonts : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        font_useBuiltinDrivers(1);
    }
    PrivateFontconfig fontconfig_;
    kaltest::ProgramServices services_;
};

TEST_F(TrueTypeFonts, TheManagerListsOpensAndReadsThem) {
    start("");
    EXPECT_STREQ(entry(FONT_LIST_FONTS, 1).displayName, "TrueType");
    EXPECT_EQ(fileNames(FONT_LIST_FONTS, 1),
              (Names{"DejaVu Sans", "Probe Plain", "Probe Regular", "Probe Tall"}));

    char name[] = "Probe Regular";
    FontHandle* font = font_open(FONT_LIST_FONTS, name, "TrueType", 0);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(name, "Probe Regular");
    float units = 0;
    EXPECT_EQ(font_queryInfo(FONT_INFO_UNITS, font, &units), 0);
    EXPECT_EQ(units, 9600.0f);

    const char o = 'O';
    Glyph* glyph = font_newGlyph(font, &o);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->metrics.pointCount, 17);
    GlyphPoint* points = nullptr;
    ASSERT_EQ(font_readGlyphPoints(glyph, &points), 17);
    EXPECT_EQ(points[0].code, 1);
    EXPECT_FLOAT_EQ(points[0].y, float(500 * 9600.0 / 1400));
    EXPECT_EQ(points[16].code, 2);
    EXPECT_EQ(font_readGlyphPoints(glyph, &points), 0);
    font_freeGlyph(glyph);

    double kern = 0;
    EXPECT_EQ(font_getKerning(font, "A", "V", &kern, 0), 0);
    EXPECT_NEAR(kern, -100 * 9600.0 / 1400, 1e-6);
    GlyphMetrics line;
    EXPECT_EQ(font_getGlyphMetrics(font, "\r", &line), -1);
    EXPECT_EQ(font_newGlyph(font, "Z"), nullptr);
    font_close(font);

    char compact[] = "Probe Compact";
    EXPECT_EQ(font_open(FONT_LIST_FONTS, compact, "TrueType", 0), nullptr);
}

}  // namespace
