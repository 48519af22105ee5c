// HP-GL, DXF, SALI and SCANVEC files converted whole: the points each dialect writes.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "import_support.h"
#include "platform/bytes.h"

namespace {

using imptest::ImportTest;
using imptest::Rec;
using imptest::Recs;

constexpr double U = 0.025;
constexpr double kRad = 3.14159265358979323846 / 180;

using imptest::capture;
using imptest::gOutcome;
using imptest::Outcome;

class ImportDialects : public ImportTest {
  protected:
    void TearDown() override {
        imp_settings().hpglUnitX = imp_settings().hpglUnitY = 0.025;
        ImportTest::TearDown();
    }
    // The file converted as the type detection gives it (expected), or as the type given.
    Recs convert(const std::string& bytes, int32_t type = 0, const char* name = "drawing",
                 int (*progress)(ProgressBox*) = nullptr) {
        return convertFile(write(name, bytes), type, progress);
    }
    Recs convertFile(const std::string& path, int32_t type = 0,
                     int (*progress)(ProgressBox*) = nullptr) {
        Outcome out;
        gOutcome = &out;
        ImportRequest req = request(path, scratch.base + "/out.tmp");
        req.progress = progress;
        if (type) {
            req.type = type;
            imp_module().creatorId = -1;
            imp_module().startPosition = 0;
            imp_module().psLength = 0;
        } else {
            EXPECT_EQ(imp_detectType(&req), 0) << path;
        }
        EXPECT_EQ(convert_it(&req, nullptr, capture), 0) << path;
        gOutcome = nullptr;
        EXPECT_TRUE(out.sections.empty());
        return out.stream;
    }
};

void expectExactly(const Recs& got, const Recs& want, const char* what) {
    EXPECT_EQ(got.size(), want.size()) << what;
    imptest::expectRecs(got, want, what);
}

TEST_F(ImportDialects, HpglPensModesAndTheCarriedText) {
    struct Case {
        const char* file;
        Recs want;
    } cases[] = {
        {"PU0,0;PD100,0,100,100;", {{1, 0, 0}, {2, 100 * U, 0}, {2, 100 * U, 100 * U}}},
        // Pen-up moves in a row leave the last; relative ones add up.
        {"PU10,10;PU20,20;PD30,30;", {{1, 20 * U, 20 * U}, {2, 30 * U, 30 * U}}},
        {"PR5,5;PU5,5;PD5,0;", {{1, 10 * U, 10 * U}, {2, 15 * U, 10 * U}}},
        // The next file token continues the last number: "1 5" is 15.
        {"PU0,0;PD1 5,7;", {{1, 0, 0}, {2, 15 * U, 7 * U}}},
        // A pair split over a ';' and over file tokens still forms a pair.
        {"PU 0,0;PD 10\n,\n20;", {{1, 0, 0}, {2, 10 * U, 20 * U}}},
        // A group with a word where a number belongs is skipped whole.
        {"PU0,0;PD5,XX,8,8;", {{1, 0, 0}, {2, 8 * U, 8 * U}}},
        // Numbers without a mode and unknown mnemonics change nothing; the mode stays on.
        {"SP1;12,13;PU0,0,4,4;PD6,4;LT;7,7;", {{1, 4 * U, 4 * U}, {2, 6 * U, 4 * U}}},
    };
    for (const Case& c : cases)
        expectExactly(convert(c.file, IMP_TYPE_HPGL), c.want, c.file);

    // A circle around the current point: its start on the right, no loop start at the centre.
    const Recs circle = convert("PU100,100;CI50;", IMP_TYPE_HPGL);
    ASSERT_EQ(circle.size(), 23u);
    imptest::expectRecs({circle.front(), circle.back()},
                        {{1, 150 * U, 100 * U}, {2, 150 * U, 100 * U}}, "circle");
    for (const Rec& r : circle)
        EXPECT_NEAR(std::hypot(r.x - 100 * U, r.y - 100 * U), 50 * U, 1e-9);

    // An arc by its centre and sweep; the next pair ends the run in a corner.
    const Recs arc = convert("PU10,0;AA0,0,90;PD0,20;", IMP_TYPE_HPGL);
    ASSERT_GE(arc.size(), 4u);
    EXPECT_EQ(arc[arc.size() - 2].code, 2);
    EXPECT_NEAR(arc[arc.size() - 2].x, 0, 1e-9);
    EXPECT_NEAR(arc[arc.size() - 2].y, 10 * U, 1e-9);
    expectExactly({arc.back()}, {{2, 0, 20 * U}}, "after the arc");

    // The units come from the settings.
    imp_settings().hpglUnitX = 0.1;
    imp_settings().hpglUnitY = 0.05;
    expectExactly(convert("PU10,10;PD20,10;", IMP_TYPE_HPGL), {{1, 1, 0.5}, {2, 2, 0.5}}, "units");
}

TEST_F(ImportDialects, HpglLongRunsAreBoundedAndReadInLinearTime) {
    // A number run far beyond the carried text's bound costs no more than its length and leaves
    // the rest of the file readable.
    std::string file = "IN;SP1;LT;" + std::string(200000, '7') + ";PU0,0;PD10,0;";
    const auto started = std::chrono::steady_clock::now();
    expectExactly(convert(file), {{1, 0, 0}, {2, 10 * U, 0}}, "long number");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // More than a hundred groups in one file token.
    std::string many = "IN;SP1;PU0,0;PD";
    for (int i = 1; i <= 300; ++i)
        many += std::to_string(i) + ",0,";
    many.back() = ';';
    const Recs got = convert(many);
    ASSERT_EQ(got.size(), 301u);
    expectExactly({got.back()}, {{2, 300 * U, 0}}, "many pairs");
}

TEST_F(ImportDialects, TheSquareJobsSpoolFileImportsAsTheSquare) {
    const Recs got = convertFile(std::string(KAL_SOURCE_DIR) + "/cmdlang/tests/data/square-23.spo");
    expectExactly(got, {{1, 10, 10}, {2, 20, 10}, {2, 20, 20}, {2, 10, 20}, {2, 10, 10}}, "square");
}

// A DXF text of group-code/value pairs.
std::string dxf(std::initializer_list<std::pair<int, const char*>> pairs) {
    std::string out;
    for (const auto& [code, value] : pairs)
        out += "  " + std::to_string(code) + "\r\n" + value + "\r\n";
    return out;
}

std::string entities(const std::string& body) {
    return dxf({{0, "SECTION"}, {2, "ENTITIES"}}) + body + dxf({{0, "ENDSEC"}, {0, "EOF"}});
}

std::string line(double x1, double y1, double x2, double y2) {
    std::ostringstream s;
    s << "  0\nLINE\n  8\n0\n 10\n"
      << x1 << "\n 20\n"
      << y1 << "\n 11\n"
      << x2 << "\n 21\n"
      << y2 << "\n";
    return s.str();
}

TEST_F(ImportDialects, DxfLinesContinueReverseOrStartLoops) {
    const std::string file = entities(line(0, 0, 10, 0) + line(10, 0, 10, 10) +
                                      line(0, 10, 10, 10) + line(50, 50, 60, 50));
    expectExactly(convert(file),
                  {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {1, 50, 50}, {2, 60, 50}},
                  "lines");
    // BLOCKS are not drawn, and an entity missing a value is skipped.
    const std::string blocks = dxf({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}}) +
                               line(100, 100, 200, 200) + dxf({{0, "ENDBLK"}, {0, "ENDSEC"}}) +
                               entities(line(0, 0, 5, 0) + "  0\nLINE\n 10\n1\n 20\n1\n 11\n9\n");
    expectExactly(convert(blocks), {{1, 0, 0}, {2, 5, 0}}, "blocks");
}

TEST_F(ImportDialects, DxfValuesAreReadByTheirGroupCodes) {
    // Handles that read like coordinate codes, layers named like entities or with blanks, and a
    // vertex flag of 1: the pairs keep each in its place.
    const std::string body = dxf(
        {{0, "LINE"},   {5, "10"},       {8, "LINE"}, {10, "1"},       {20, "2"},    {11, "3"},
         {21, "2"},     {0, "CIRCLE"},   {5, "40"},   {8, "My Layer"}, {10, "20"},   {20, "0"},
         {40, "5"},     {0, "POLYLINE"}, {5, "20"},   {8, "0"},        {66, "1"},    {70, "0"},
         {0, "VERTEX"}, {8, "0"},        {10, "30"},  {20, "0"},       {70, "1"},    {0, "VERTEX"},
         {8, "0"},      {10, "40"},      {20, "0"},   {70, "1"},       {0, "SEQEND"}});
    const Recs got = convert(entities(body));
    // The polyline stays open: no segment back to its first vertex.
    ASSERT_EQ(got.size(), 2u + 23u + 2u);
    imptest::expectRecs({got[0], got[1], got[2], got[24], got[25], got[26]},
                        {{1, 1, 2}, {2, 3, 2}, {1, 25, 0}, {2, 25, 0}, {1, 30, 0}, {2, 40, 0}},
                        "pairs");
}

TEST_F(ImportDialects, DxfArcsAndBulges) {
    // From 350 to 10 degrees: a sweep of 20 through 0 degrees.
    const std::string arc =
        dxf({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "10"}, {50, "350"}, {51, "10"}});
    const Recs got = convert(entities(arc));
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front().code, 1);
    EXPECT_NEAR(got.front().x, 10 * std::cos(-10 * kRad), 1e-6);
    EXPECT_NEAR(got.front().y, 10 * std::sin(-10 * kRad), 1e-6);
    EXPECT_EQ(got.back().code, 2);
    EXPECT_NEAR(got.back().x, 10 * std::cos(10 * kRad), 1e-6);
    EXPECT_NEAR(got.back().y, 10 * std::sin(10 * kRad), 1e-6);
    for (const Rec& r : got) {
        EXPECT_NEAR(std::hypot(r.x, r.y), 10, 1e-6);
        EXPECT_GT(r.x, 9.8);
    }

    // A closed square with bulge 1 everywhere: four semicircles, the closing one included.
    std::string poly = dxf({{0, "POLYLINE"}, {66, "1"}, {70, "1"}});
    const double corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (const auto& p : corners) {
        poly += dxf({{0, "VERTEX"}, {42, "1"}});
        poly += dxf({{10, std::to_string(p[0]).c_str()}, {20, std::to_string(p[1]).c_str()}});
    }
    poly += dxf({{0, "SEQEND"}});
    const Recs bulged = convert(entities(poly));
    const double centres[4][2] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    double least = 1e9;
    for (const Rec& r : bulged) {
        bool onOne = false;
        for (const auto& m : centres)
            onOne = onOne || std::fabs(std::hypot(r.x - m[0], r.y - m[1]) - 5) < 1e-6;
        EXPECT_TRUE(onOne) << r.x << "," << r.y;
        least = std::min(least, r.x);
    }
    EXPECT_NEAR(least, -5, 0.05);  // the closing semicircle bulges out to the left
    expectExactly({bulged.front(), bulged.back()}, {{1, 0, 0}, {2, 0, 0}}, "closed");
}

TEST_F(ImportDialects, DxfFilesOfAnotherWriterLandWhereItReadsThem) {
    // The writer saves a drawing in two versions and lists the points it reads back from each:
    // the ends of lines and arcs, each circle's rightmost point, the vertices of polylines.
    const std::string script = R"(
import sys, math, ezdxf
for version in ("R12", "R2000"):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_line((1.25, 2.5), (30.125, 2.5), dxfattribs={"layer": "My Layer"})
    msp.add_arc((40, 40), 8, 30, 120)
    msp.add_circle((80.5, 10.25), 4.125)
    msp.add_polyline2d([(100, 0, 0, 0, 0.5), (120, 0, 0, 0, -1), (120, 20, 0, 0, 0)],
                       format="xyseb")
    name = sys.argv[1] + "/" + version + ".dxf"
    doc.saveas(name)
    with open(name + ".points", "w") as out:
        for e in ezdxf.readfile(name).modelspace():
            t = e.dxftype()
            if t == "LINE":
                pts = [e.dxf.start, e.dxf.end]
            elif t == "ARC":
                pts = [e.start_point, e.end_point]
            elif t == "CIRCLE":
                pts = [e.dxf.center + (e.dxf.radius, 0, 0)]
            else:
                pts = [v.dxf.location for v in e.vertices]
            for p in pts:
                out.write("%.9f %.9f\n" % (p[0], p[1]))
)";
    const std::string py = write("write.py", script);
    // Debian's interpreter, which the packaged writer is installed for.
    ASSERT_EQ(imptest::runProgram({"/usr/bin/python3", py, scratch.base}), 0);
    for (const char* version : {"R12", "R2000"}) {
        SCOPED_TRACE(version);
        const Recs got = convertFile(scratch.base + "/" + version + ".dxf");
        std::istringstream points(kaltest::readFile(scratch.base + "/" + version + ".dxf.points"));
        int found = 0, wanted = 0;
        for (double x, y; points >> x >> y;) {
            ++wanted;
            for (const Rec& r : got)
                if (std::fabs(r.x - x) <= 1e-6 && std::fabs(r.y - y) <= 1e-6) {
                    ++found;
                    break;
                }
        }
        EXPECT_EQ(wanted, 8);
        EXPECT_EQ(found, wanted);
        // Arcs and bulges stay on their circles: no point of the drawing strays far.
        for (const Rec& r : got) {
            EXPECT_GE(r.x, 0.5);
            EXPECT_LE(r.x, 135);
        }
    }
}

std::string fixture(const char* name) {
    return std::string(KAL_TEST_DATA_DIR) + "/import/" + name;
}

// The loops of a stream, each from its loop start.
std::vector<Recs> loopsOf(const Recs& recs) {
    std::vector<Recs> loops;
    for (const Rec& r : recs) {
        if (r.code == 1 || loops.empty()) loops.emplace_back();
        loops.back().push_back(r);
    }
    return loops;
}

bool passesThrough(const Recs& loop, double x, double y) {
    for (const Rec& r : loop)
        if (std::fabs(r.x - x) < 1e-6 && std::fabs(r.y - y) < 1e-6) return true;
    return false;
}

TEST_F(ImportDialects, TheFixturesOfEachDialect) {
    {
        // Lines, an absolute arc over the top, a circle, relative lines and a clockwise
        // relative arc.
        const std::vector<Recs> loops = loopsOf(convertFile(fixture("arcs.plt")));
        ASSERT_EQ(loops.size(), 3u);
        EXPECT_TRUE(passesThrough(loops[0], 10, 10));
        EXPECT_TRUE(passesThrough(loops[0], 5, 15));
        expectExactly({loops[0].front(), loops[0].back()}, {{1, 0, 0}, {2, 0, 0}}, "first");
        EXPECT_EQ(loops[1].size(), 23u);
        expectExactly({loops[1].front()}, {{1, 30, 25}}, "circle");
        expectExactly({loops[2][0], loops[2][1], loops[2][2], loops[2].back()},
                      {{1, 40, 25}, {2, 40, 15}, {2, 30, 15}, {2, 25, 20}}, "relative");
        // The arc bends down from (30, 15) before it ends at (25, 20).
        for (size_t i = 3; i < loops[2].size(); ++i) {
            EXPECT_LE(loops[2][i].y, 20 + 1e-9);
            EXPECT_LE(loops[2][i].x, 30 + 1e-9);
        }
    }
    {
        // The block's line is not drawn; the closed polyline bulges out to the right between its
        // second and third vertex; the arc continues the line.
        const std::vector<Recs> loops = loopsOf(convertFile(fixture("drawing.dxf")));
        ASSERT_EQ(loops.size(), 2u);
        EXPECT_TRUE(passesThrough(loops[0], 40, 20));
        expectExactly({loops[0].front(), loops[0].back()}, {{1, 10, 10}, {2, 10, 10}}, "polyline");
        EXPECT_TRUE(passesThrough(loops[1], 80, 20));
        expectExactly({loops[1].front(), loops[1].back()}, {{1, 50, 10}, {2, 70, 30}}, "arc");
        for (const Recs& loop : loops)
            for (const Rec& r : loop) {
                EXPECT_LE(r.x, 80 + 1e-9);
                EXPECT_LE(r.y, 30 + 1e-9);
            }
    }
    expectExactly(convertFile(fixture("loops.sali")),
                  {{1, 10, 0},
                   {4, 20, 10},
                   {4, 10, 20},
                   {2, 0, 10},
                   {1, 30, 0},
                   {2, 40, 0},
                   {2, 40, 10},
                   {5, 35, 15},
                   {2, 30, 0}},
                  "sali");
}

std::string sali(const std::string& groups) {
    std::string head;
    for (int i = 0; i < 11; ++i)
        head += "header line " + std::to_string(i) + "\r\n\r\n";
    return head + "------- ------- -------\r\n" + groups;
}

TEST_F(ImportDialects, SaliLoopsOfSplinePointsCloseAsSplineRuns) {
    struct Case {
        const char* groups;
        Recs want;
    } cases[] = {
        {"12 0 0\r\n14 400 0\r\n14 400 400\r\n14 0 400\r\n",
         {{1, 0, 0}, {4, 10, 0}, {4, 10, 10}, {2, 0, 10}}},
        // A line point ends the spline loop; an unknown code and a group cut short are unused.
        {"12 0 0 14 400 0 13 400 400 99 1 1 14 0 400 12 0",
         {{1, 0, 0}, {5, 10, 0}, {2, 10, 10}, {5, 0, 10}}},
        // The next loop start closes the loop before it.
        {"12 0 0 14 40 0 14 40 40 12 400 400 15 440 400",
         {{1, 0, 0}, {4, 1, 0}, {2, 1, 1}, {1, 10, 10}, {2, 11, 10}}},
    };
    for (const Case& c : cases)
        expectExactly(convert(sali(c.groups)), c.want, c.groups);
}

std::string scanvec(int32_t count, std::initializer_list<std::array<float, 3>> records) {
    std::string file(74, '\0');
    std::memcpy(file.data(), "SCANVEC!!", 10);
    auto* head = reinterpret_cast<uint8_t*>(file.data());
    bytes::putU32le(head + 10, 74);
    bytes::putU32le(head + 50, uint32_t(count));
    for (const auto& r : records)
        for (float v : r) {
            uint8_t b[4];
            bytes::putU32le(b, std::bit_cast<uint32_t>(v));
            file.append(reinterpret_cast<const char*>(b), 4);
        }
    return file;
}

TEST_F(ImportDialects, ScanvecRecords) {
    const float kStart = 7777.7f;
    // Two loop starts in a row: a loop of one point.
    expectExactly(convert(scanvec(3, {{0, 0, kStart}, {5, 5, kStart}, {10, 5, 0}})),
                  {{1, 0, 0}, {1, 5, 5}, {2, 10, 5}}, "starts");
    // The count cannot reach beyond the records there; a short record ends them.
    std::string file = scanvec(1000000, {{0, 0, kStart}, {10, 0, 0}, {10, 10, 0}}) + "abcd";
    expectExactly(convert(file), {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}}, "count");
    // An arc of 180 degrees to the right of its chord; a zero chord and a full turn draw lines.
    const Recs half = convert(scanvec(2, {{0, 0, kStart}, {10, 0, 180}}));
    double lowest = 0;
    for (const Rec& r : half) {
        EXPECT_NEAR(std::hypot(r.x - 5, r.y), 5, 1e-6);
        lowest = std::min(lowest, r.y);
    }
    EXPECT_NEAR(lowest, -5, 0.05);
    expectExactly({half.back()}, {{2, 10, 0}}, "half");
    expectExactly(convert(scanvec(3, {{0, 0, kStart}, {0, 0, 90}, {10, 0, 360}})),
                  {{1, 0, 0}, {2, 10, 0}}, "degenerate");
}

int cancelAtOnce(ProgressBox*) {
    return 0;
}

TEST_F(ImportDialects, CancelStopsEveryDialect) {
    std::string hpgl = "IN;PU0,0;", dxfBody;
    for (int i = 0; i < 2000; ++i) {
        hpgl += "PD" + std::to_string(i) + ",0;\n";
        dxfBody += line(i, 0, i + 1, 0);
    }
    for (const std::string& file : {hpgl, entities(dxfBody)}) {
        Outcome out;
        gOutcome = &out;
        ImportRequest req = request(write("big", file), scratch.base + "/out.tmp");
        req.progress = cancelAtOnce;
        ASSERT_EQ(imp_detectType(&req), 0);
        EXPECT_EQ(convert_it(&req, nullptr, capture), IMP_RESULT_CANCELLED);
        EXPECT_TRUE(out.stream.empty());
        gOutcome = nullptr;
    }
}

}  // namespace
