// The EPS interpreter: the fixtures of every creator row converted whole, and the operators, the
// matrix, the colours and the graphics state on tokens fed one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "core/system.h"
#include "import_support.h"
#include "platform/bytes.h"

namespace {

using imptest::Feed;
using imptest::ImportTest;
using imptest::Rec;
using imptest::Recs;

constexpr double S = 0.3527778;

using imptest::capture;
using imptest::gOutcome;
using imptest::Outcome;

// The square (10, 10) .. (110, 110) as a moveto and four linetos, under x' = sx x + ox,
// y' = sy y + oy.
Recs square(double sx, double sy, double ox = 0, double oy = 0) {
    Recs r;
    const double pts[5][2] = {{10, 10}, {110, 10}, {110, 110}, {10, 110}, {10, 10}};
    for (int i = 0; i < 5; ++i)
        r.push_back({i ? 2 : 1, sx * pts[i][0] + ox, sy * pts[i][1] + oy});
    return r;
}

// The straight cubic (0,0) (10,0) (20,0) (30,0): B(t) = (30 t, 0), every spacing 10, so the
// samples 0.24, 0.44, 0.64 and 0.84 (moved back to 0.80), after B(0.03); finishing rewrites P3 as
// B(0.97) and ends with P3 as a line point.
Recs straight(double sx, double ox = 0, double oy = 0) {
    Recs r{{1, ox, oy}};
    for (double x : {0.9, 7.2, 13.2, 19.2, 24.0, 29.1})
        r.push_back({5, sx * x + ox, oy});
    r.push_back({2, sx * 30 + ox, oy});
    return r;
}

Recs operator+(Recs a, const Recs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ImportConvertTest : public ImportTest {
  protected:
    Outcome run(const std::string& path, int expected = 0,
                int (*progress)(ProgressBox*) = nullptr) {
        Outcome out;
        gOutcome = &out;
        ImportRequest req = request(path, scratch.base + "/out.tmp");
        req.progress = progress;
        EXPECT_EQ(imp_detectType(&req), 0) << path;
        EXPECT_EQ(convert_it(&req, nullptr, capture), expected) << path;
        gOutcome = nullptr;
        return out;
    }
    std::string fixture(const char* name) const {
        return std::string(KAL_TEST_DATA_DIR) + "/eps/" + name;
    }
};

TEST_F(ImportConvertTest, EveryCreatorFixtureGivesItsPointsAndColourSections) {
    const double k = 0.0254;
    struct Case {
        const char* file;
        std::vector<Recs> sections;
        Recs stream;
        size_t streamCount;  // 0: the stream holds at least the records given
    } cases[] = {
        // Own curves keep their end points; finishing the run makes the last one a corner.
        {"row00_own.eps", {square(S, S)}, {{1, 0, 0}, {2, 30 * S, 0}}, 2},
        {"row01_catia.eps", {}, square(S, S), 5},
        // Closepath ("S") closes the square; scale 1.
        {"row02_cadstudio.eps", {}, square(1, 1) + straight(1), 13},
        // Drawn under a concat, then "q" restores the state.
        {"row03_freehand5.eps", {}, square(2 * S, 2 * S) + straight(S), 13},
        // The two operands before the colour operator are not its own; V starts a curve at the
        // current point.
        {"row04_streamline.eps", {square(S, S)}, straight(S) + Recs{{1, 40 * S, 0}}, 0},
        {"row05_illustrator.eps", {square(S, S)}, straight(S), 8},
        {"row06_letrastudio.eps", {}, square(S, S) + straight(S), 13},
        // A rectangle 100 x 50 at the translated origin; a lone loop start taken back by the
        // marker; the ellipse follows.
        {"row07_corel.eps",
         {},
         Recs{{1, 25.4, 50.8},
              {2, 27.94, 50.8},
              {2, 27.94, 52.07},
              {2, 25.4, 52.07},
              {2, 25.4, 50.8}} +
             straight(k, 25.4, 50.8) + Recs{{1, 100 * k + 25.4, 50.8}},
         5 + 8 + 23},
        {"row08_artsletters.eps", {}, square(S, S) + straight(S), 13},
        {"row09_freehand.eps", {}, square(S, S) + straight(S), 13},
        // A relative polyline by the marker, then a lineto and closepath; y scale negative.
        {"row10_micrografx.eps",
         {},
         square(S, -0.352778) + straight(S) + Recs{{1, 50 * S, 40 * -0.352778}},
         5 + 8 + 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome out = run(fixture(c.file));
        ASSERT_EQ(out.sections.size(), c.sections.size());
        for (size_t i = 0; i < c.sections.size(); ++i)
            imptest::expectRecs(out.sections[i], c.sections[i], "section");
        imptest::expectRecs(out.stream, c.stream, "stream");
        if (c.streamCount) {
            EXPECT_EQ(out.stream.size(), c.streamCount);
        }
    }
}

TEST_F(ImportConvertTest, TheColourOperatorsSetTheSectionColours) {
    Outcome out = run(fixture("row05_illustrator.eps"));
    ASSERT_EQ(out.colours.size(), 1u);
    EXPECT_EQ(out.colours[0].black, 100);
    EXPECT_EQ(out.colours[0].cyan, 0);
    EXPECT_STREQ(out.colours[0].name, "");
    EXPECT_EQ(out.current.cyan, 100);
    EXPECT_EQ(out.current.black, 0);
    EXPECT_STREQ(out.current.name, "");

    // Streamline: the curve that V starts at the current point ends in the pending point B(0.97)
    // of (40,0) (40,0) (50,10) (60,0) and the end point as a corner.
    out = run(fixture("row04_streamline.eps"));
    ASSERT_GE(out.stream.size(), 3u);
    const Recs tail(out.stream.end() - 2, out.stream.end());
    imptest::expectRecs(tail, {{5, 59.10027 * S, 0.84681 * S}, {2, 60 * S, 0}}, "V curve");
    ASSERT_EQ(out.colours.size(), 1u);
    EXPECT_EQ(out.colours[0].black, 100);

    // Corel's ellipse: 21 spline points every 18 degrees from 270 + 3.6, the start again as a
    // line point.
    out = run(fixture("row07_corel.eps"));
    const Recs ellipse(out.stream.end() - 23, out.stream.end());
    const double k = 0.0254;
    imptest::expectRecs({ellipse[6], ellipse[11], ellipse[22]},
                        {{5, 200 * k + 25.4, 50 * k + 50.8},
                         {5, 100 * k + 25.4, 100 * k + 50.8},
                         {2, 100 * k + 25.4, 50.8}},
                        "ellipse");
}

TEST(ImportNumbers, OperandsReadAsTheCLibraryReadsThem) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12abc", 12},     {"[1", 0},        {"+5", 5},     {"0x1A", 26},
        {"-1.5e2x", -150}, {".5", 0.5},      {"1e-400", 0}, {"abc", 0},
        {"20]", 20},       {"-0.25", -0.25}, {"7", 7},      {"1.234567890123", 1.234567890123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imp_number(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(imp_number("1e999")));
    EXPECT_TRUE(std::isnan(imp_number("nan")));
}

TEST_F(ImportConvertTest, LinesMovesAndTheMatrix) {
    {
        // A lineto onto the current point writes nothing.
        Feed f(5);
        f("10 20 M 10 20 L");
        imptest::expectRecs(f.stream(), {{1, 10 * S, 20 * S}}, "");
        EXPECT_EQ(f.c->stream.count, 1);
    }
    {
        // A second moveto takes the lone loop start back; a final one leaves no record.
        Feed f(5);
        const Recs got = f("0 0 M 5 5 M 6 6 L 7 7 M").finish();
        EXPECT_EQ(got.size(), 2u);
        imptest::expectRecs(got, {{1, 5 * S, 5 * S}, {2, 6 * S, 6 * S}}, "");
        EXPECT_EQ(f.c->loopCount, 1);
        // The bounds hold the drawn points and their loop start only.
        EXPECT_NEAR(f.c->minX, 5 * S, 1e-12);
        EXPECT_NEAR(f.c->maxY, 6 * S, 1e-12);
    }
    {
        // The matrix's brackets are cut where they stand.
        Feed f(3);
        f("[1 0 0 1 10 20] CONCAT");
        EXPECT_NEAR(f.c->tx, 10 * S, 1e-12);
        EXPECT_NEAR(f.c->ty, 20 * S, 1e-12);
        f("[0 1 -1 0 0 0] concat");
        EXPECT_NEAR(f.c->m[0], 0, 1e-12);
        EXPECT_NEAR(f.c->m[1], S, 1e-12);
        EXPECT_NEAR(f.c->m[2], -S, 1e-12);
        EXPECT_NEAR(f.c->m[3], 0, 1e-12);
        // Without brackets no digit is cut off.
        Feed g(9);
        g("2 0 0 2 10 20 CONCAT");
        EXPECT_NEAR(g.c->tx, 10 * S, 1e-12);
        EXPECT_NEAR(g.c->m[0], 2 * S, 1e-12);
        // Operands that are not there or not finite leave it alone.
        g("1 0 CONCAT 1 0 0 1 1e999 0 CONCAT");
        EXPECT_NEAR(g.c->tx, 10 * S, 1e-12);
    }
    {
        // Corel's translate and its document marker, which resets the matrix outside procedures.
        Feed f(7);
        f("1000 2000 WTL");
        EXPECT_NEAR(f.c->tx, 25.4, 1e-12);
        EXPECT_NEAR(f.c->ty, 50.8, 1e-12);
        f("{ WDOCM WSTM }");
        EXPECT_NEAR(f.c->tx, 25.4, 1e-12);
        f("WDOCM WSTM");
        EXPECT_EQ(f.c->tx, 0);
        EXPECT_EQ(f.c->m[0], 0.0254);
    }
}

TEST_F(ImportConvertTest, ColourSectionsCloseAtTheSecondColour) {
    Feed f(5);
    f("10 10 M 20 10 L 0 0 0 1 K 20 20 L 30 30 L");
    // The first colour operator only sets the colour: earlier points take it.
    EXPECT_EQ(arr_query(f.c->colours, ARR_Q_COUNT), 0);
    EXPECT_EQ(f.c->colour.black, 100);
    f("1 0 0 0 K 0 0 M 1 1 L");
    ASSERT_EQ(arr_query(f.c->colours, ARR_Q_COUNT), 1);
    ImportColourSection s{};
    arr_get(f.c->colours, 0, &s);
    EXPECT_EQ(s.colour.black, 100);
    EXPECT_EQ(s.colour.cyan, 0);
    EXPECT_EQ(imptest::pathRecs(s.path).size(), 4u);
    EXPECT_EQ(f.c->colour.cyan, 100);
    imptest::expectRecs(f.stream(), {{1, 0, 0}, {2, S, S}}, "cyan section");
    // Operands that are not numbers, or too few, change nothing.
    f("aa bb cc dd K 1 1 K");
    EXPECT_EQ(f.c->colour.cyan, 100);
    EXPECT_EQ(arr_query(f.c->colours, ARR_Q_COUNT), 1);
    // Fractions far out of range are cut to integers safely.
    f("1e300 -1e300 0.5 0 K");
    EXPECT_EQ(f.c->colour.cyan, 2147483647);
    EXPECT_EQ(f.c->colour.magenta, -2147483647 - 1);
    EXPECT_EQ(f.c->colour.yellow, 50);
}

TEST_F(ImportConvertTest, GraphicsStatesAndEmbeddedDocuments) {
    {
        // 49 levels are kept besides the initial state; grestore without a state does nothing.
        Feed f(9);
        for (int i = 0; i < 60; ++i)
            f("GSAVE [2 0 0 2 0 0] CONCAT");
        EXPECT_EQ(f.c->stateCount, IMP_STATE_DEPTH);
        for (int i = 0; i < 60; ++i)
            f("GRESTORE");
        EXPECT_EQ(f.c->stateCount, 0);
        EXPECT_EQ(f.c->m[0], S);
    }
    {
        // A row-3 "q" is upper-cased and restores as "Q" does.
        Feed f(3);
        f("[2 0 0 2 0 0] CONCAT");
        EXPECT_EQ(f.c->m[0], 2 * S);
        f("q");
        EXPECT_EQ(f.c->m[0], S);
    }
    // An Illustrator placement: the bracketed matrix before the marker, the embedded document's
    // creator from the lines after it, and "%%Trailer" back to the enclosing document.
    const std::string path =
        write("placed.eps",
              "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator 8\n%%EndSetup\n"
              "[1 0 0 1 100 200] (a.eps) 1 2 3 )`\n"
              "%!PS-Adobe-2.0\n%%Creator: CADstudio\n0 0 m 10 0 l\n%%Trailer\n5 5 m 6 6 l\n");
    ImportRequest req = request(path, scratch.base + "/out.tmp");
    ASSERT_EQ(imp_detectType(&req), 0);
    ASSERT_EQ(req.creatorId, 5);
    Outcome out;
    gOutcome = &out;
    ASSERT_EQ(convert_it(&req, nullptr,
                         [](ImportRequest* r, ImportConversion* c) {
                             EXPECT_EQ(c->creator, 5);
                             EXPECT_EQ(c->nestDepth, 0);
                             return capture(r, c);
                         }),
              0);
    gOutcome = nullptr;
    imptest::expectRecs(
        out.stream,
        {{1, 100 * S, 200 * S}, {2, 110 * S, 200 * S}, {1, 5 * S, 5 * S}, {2, 6 * S, 6 * S}},
        "placed");

    // A FreeHand placement: the words and the matrix in the 21 tokens after the marker. The
    // placed document's creator stands beyond the lines that detection reads.
    std::string filler;
    for (int i = 0; i < 100; ++i)
        filler += "%%\n";
    req = request(write("freehand.eps",
                        "%!PS-Adobe-2.0\n%%Creator: FreeHand 5.0\n%%EndSetup\n" + filler +
                            ")`\n"
                            "for eps import data x [1 0 0 1 10 10] concat a b c d e f g h i j k\n"
                            "%!PS-Adobe-3.0\n%%Creator: CADstudio\n0 0 m 10 0 l\n%%EndDocument:\n"
                            "5 5 m 6 6 l\n"),
                  scratch.base + "/out.tmp");
    ASSERT_EQ(imp_detectType(&req), 0);
    ASSERT_EQ(req.creatorId, 3);
    out = Outcome{};
    gOutcome = &out;
    ASSERT_EQ(convert_it(&req, nullptr, capture), 0);
    gOutcome = nullptr;
    imptest::expectRecs(
        out.stream,
        {{1, 10 * S, 10 * S}, {2, 20 * S, 10 * S}, {1, 5 * S, 5 * S}, {2, 6 * S, 6 * S}},
        "FreeHand placement");

    {
        // Without a creator after the marker the state pushed for it is popped again.
        Feed f(5);
        f("[1 0 0 1 100 200] (a) 1 2 3 )`");
        EXPECT_EQ(f.c->nestDepth, 0);
        EXPECT_EQ(f.c->tx, 0);
        EXPECT_EQ(f.c->stateCount, 1);
    }
}

TEST_F(ImportConvertTest, ADosEpsStopsAfterItsPostScript) {
    const std::string ps =
        "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator\n%%EndSetup\n"
        "0 0 m 10 0 l\n";
    std::string file(30, '\0');
    const uint8_t magic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    std::memcpy(file.data(), magic, 4);
    bytes::putU32le(reinterpret_cast<uint8_t*>(file.data()) + 4, 30);
    bytes::putU32le(reinterpret_cast<uint8_t*>(file.data()) + 8, uint32_t(ps.size()));
    // What follows the PostScript section would draw if it were read.
    file += ps + "20 20 l 30 30 l\n";
    const Outcome out = run(write("dos.eps", file));
    imptest::expectRecs(out.stream, {{1, 0, 0}, {2, 10 * S, 0}}, "dos");
    EXPECT_EQ(out.stream.size(), 2u);
}

int cancelAtOnce(ProgressBox*) {
    return 0;
}

TEST_F(ImportConvertTest, CancelAndFailuresLeaveNothingBehind) {
    std::string big = "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator\n%%EndSetup\n";
    for (int i = 0; i < 2000; ++i)
        big += "0 0 0 1 k 0 0 m 10 0 l 10 10 l 1 0 0 0 k\n";
    const std::string path = write("big.eps", big);
    const Outcome out = run(path, IMP_RESULT_CANCELLED, cancelAtOnce);
    EXPECT_TRUE(out.stream.empty());
    // The point stream is gone and no path is alive.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(scratch.tempDir()))
        files += e.path().filename().string().rfind("~KA", 0) == 0;
    EXPECT_EQ(files, 0u);
    EXPECT_EQ(list_query(path_getPool()->paths, LIST_Q_COUNT), 0);

    ImportRequest req = request(path, scratch.base + "/nodir/out.tmp");
    ASSERT_EQ(imp_detectType(&req), 0);
    EXPECT_EQ(convert_it(&req, nullptr), IMP_ERR_OUTPUT);
    req = request(scratch.base + "/gone.eps", scratch.base + "/out.tmp");
    EXPECT_EQ(convert_it(&req, nullptr), IMP_ERR_SOURCE);

    // Memory that cannot be had is told with the function's text, never a fatal exit.
    // The file's path is joined before the EPS test gets its ring: the allocations before it
    // are let through.
    req = request(path, scratch.base + "/out.tmp");
    int detected = 0;
    for (int64_t n = 0; n < 20 && detected != IMP_ERR_MEMORY; ++n) {
        kaltest::failAllocationAfter(n);
        try {
            detected = imp_detectType(&req);
        } catch (const std::bad_alloc&) {
            detected = 1;
        }
        kaltest::allowAllocations();
    }
    EXPECT_EQ(detected, IMP_ERR_MEMORY);
    ASSERT_EQ(imp_detectType(&req), 0);
    kaltest::failAllocationAfter(0);
    EXPECT_EQ(convert_it(&req, nullptr), IMP_ERR_MEMORY);
    kaltest::allowAllocations();
    const std::vector<UserReport> told = imp_module().reports.take();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].text, "memory-error: check_eps");
    EXPECT_EQ(told[1].text, "not enough memory: convert_it !");
}

}  // namespace
