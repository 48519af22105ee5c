#include "shapes/offset.h"

#include <fcntl.h>
#include <geos_c.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/file_services.h"
#include "core/path.h"
#include "document/doc_object.h"
#include "loop_file_support.h"
#include "scratch_temp.h"

namespace {

using namespace kaltest;

std::vector<std::string> gMessages;

constexpr double kTol = 1e-9;

// A loop as the walk takes it: start, line points, the start again.
std::vector<ContourPoint> loopOf(const Ring& r) {
    std::vector<ContourPoint> out;
    for (const RawPoint& p : loopPoints(r))
        out.push_back({p.code, p.x, p.y});
    return out;
}

std::vector<ContourPoint> polyline(const Ring& r) {
    std::vector<ContourPoint> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back({i == 0 ? 1 : 2, r[i].x, r[i].y});
    return out;
}

class Offset : public ::testing::Test {
  protected:
    ScratchTemp scratch;

    void SetUp() override {
        gMessages.clear();
        contour_resetOffsetModule();
        dbg_resetSwitches();
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        CoreServices s{};
        s.version = CORE_SERVICES_VERSION;
        s.size = sizeof s;
        s.showMessage = [](const char* t) { gMessages.push_back(t); };
        ASSERT_EQ(core_installServices(&s), 0);
        obj = std::make_unique<DocObject>();
        obj_initRecord(obj.get(), OBJ_KIND_POINTDATA, 0);
        obj->width = 10;
    }
    void TearDown() override {
        core_installServices(nullptr);
        dbg_resetSwitches();
        path_cleanupModule();
        contour_cleanupModule();
        contour_resetOffsetModule();
    }

    void distances(std::initializer_list<double> d) {
        std::fill(std::begin(obj->contourDistances), std::end(obj->contourDistances), 0.0);
        std::copy(d.begin(), d.end(), obj->contourDistances);
    }
    // The object's result file after an offset of the points.
    std::vector<RawPoint> offset(std::vector<ContourPoint> pts, int16_t merge = 0) {
        calcContour(obj.get(), pts.data(), int(pts.size()), 1, merge);
        return readLoopFile(obj->tempFile);
    }
    std::string full(const std::string& name) const { return path_join(scratch.tempDir(), name); }
    size_t filesInTemp() const {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(scratch.tempDir()))
            n += e.is_regular_file() || e.is_symlink();
        return n;
    }

    std::unique_ptr<DocObject> obj;
};

// Clockwise (y up): a positive distance lies to the left of travel, outside.
const Ring kSquareCw = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

TEST_F(Offset, ClockwiseSquareOutwardsInwardsAndGone) {
    struct Case {
        double d;
        Ring corners;  // of the result, from its first point on; empty: nothing written
    } cases[] = {
        {2, {{-2, -2}, {-2, 12}, {12, 12}, {12, -2}}},
        {-2, {{2, 2}, {2, 8}, {8, 8}, {8, 2}}},
        {-6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        distances({c.d});
        obj->tempFile[0] = '\0';
        std::vector<RawPoint> out = offset(loopOf(kSquareCw));
        EXPECT_EQ(obj->needsRebuild, 0);
        if (c.corners.empty()) {
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(readFile(full(obj->tempFile)).substr(0, 4), "ssZZ");
            continue;
        }
        std::vector<Ring> loops = splitLoops(out);
        ASSERT_EQ(loops.size(), 1u);
        ASSERT_EQ(loops[0].size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(loops[0][k].x, c.corners[k].x, kTol);
            EXPECT_NEAR(loops[0][k].y, c.corners[k].y, kTol);
        }
        // Closed where it starts, turning the way the source turns.
        EXPECT_EQ(out.front().code, 1);
        EXPECT_NEAR(out.front().x, out.back().x, kTol);
        EXPECT_NEAR(out.front().y, out.back().y, kTol);
        EXPECT_NEAR(signedArea(loops[0]), -std::pow(c.corners[2].x - c.corners[0].x, 2), 1e-9);
    }
}

// A 20 degree spike pointing up from a clockwise outline: cut 1.5 d from the tip, across.
TEST_F(Offset, SharpSpikeIsCutAcrossItsBisector) {
    const double a = 10 * M_PI / 180, len = 30;
    const XY tip{0, 40};
    const XY b1{tip.x - len * std::sin(a), tip.y - len * std::cos(a)};
    const XY b2{tip.x + len * std::sin(a), tip.y - len * std::cos(a)};
    obj->width = 20;
    distances({2});
    std::vector<Ring> loops = splitLoops(offset(loopOf({b1, tip, b2, {b2.x, -10}, {b1.x, -10}})));
    ASSERT_EQ(loops.size(), 1u);
    // Where the cut meets the left side's offset line, found from the side and the cut alone.
    const double t = (3 - 2 * std::sin(a)) / std::cos(a);
    const double xCut = -2 * std::cos(a) + t * std::sin(a);
    std::vector<XY> near;
    for (const XY& p : loops[0]) {
        EXPECT_LE(p.y, 43 + kTol);
        if (p.y > 42) near.push_back(p);
    }
    ASSERT_EQ(near.size(), 2u);
    EXPECT_NEAR(near[0].x, xCut, kTol);
    EXPECT_NEAR(near[1].x, -xCut, kTol);
    EXPECT_NEAR(near[0].y, 43, kTol);
    EXPECT_NEAR(near[1].y, 43, kTol);
    // The right-angle corners below are mitred: one point each.
    ASSERT_EQ(loops[0].size(), 6u);
    EXPECT_NEAR(loops[0][4].x, b2.x + 2, kTol);
    EXPECT_NEAR(loops[0][4].y, -12, kTol);
    EXPECT_NEAR(loops[0][5].x, b1.x - 2, kTol);
    EXPECT_NEAR(loops[0][5].y, -12, kTol);
}

TEST_F(Offset, OpenPolylineEndsOnItsEndNormals) {
    obj->width = 20;
    distances({2});
    // A bend of 0.02 rad counts as straight; the corner at (20,0) turns right, away from the
    // offset side.
    std::vector<RawPoint> out =
        offset(polyline({{0, 0}, {10, 0}, {20, 0.2}, {30, 0.2}, {30, -10}}));
    ASSERT_EQ(out.size(), 5u);
    const double n = 2 / std::hypot(10.0, 0.2);  // unit normal of the bent segment, times 2
    const RawPoint expected[] = {
        {1, 0, 2}, {2, 10, 2}, {2, 20 - 0.2 * n, 0.2 + 10 * n}, {2, 32, 2.2}, {2, 32, -10}};
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out[k].code, expected[k].code);
        EXPECT_NEAR(out[k].x, expected[k].x, 1e-9);
        EXPECT_NEAR(out[k].y, expected[k].y, 1e-9);
    }
}

// Corners that turn straight back, every corner mitred: two vertical segments meet beside the
// corner on the incoming offset line; segments whose slopes differ by at most 0.001 meet on the
// incoming normal.
TEST_F(Offset, TurnsStraightBackJoinOnTheIncomingOffsetLine) {
    obj->cutCorners = 0;
    obj->width = 20;
    distances({2});
    struct Case {
        Ring line;
        XY corner;
    } cases[] = {
        {{{0, 0}, {0, 10}, {0.0005, -10}}, {-2, 10}},
        {{{0, 0}, {10, 0}, {-10, 0.01}}, {10, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner.x);
        obj->tempFile[0] = '\0';
        std::vector<RawPoint> out = offset(polyline(c.line));
        ASSERT_GE(out.size(), 2u);
        EXPECT_NEAR(out[1].x, c.corner.x, kTol);
        EXPECT_NEAR(out[1].y, c.corner.y, kTol);
    }
}

TEST_F(Offset, EmptySlotsWriteAHeaderOnlyOrLeaveTheFileAlone) {
    distances({0.001, -0.0005});
    EXPECT_TRUE(offset(loopOf(kSquareCw)).empty());
    std::string bytes = readFile(full(obj->tempFile));
    ASSERT_EQ(bytes.size(), 90u);
    EXPECT_EQ(bytes.substr(0, 4), "ssZZ");
    EXPECT_EQ(bytes::getU16le(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), 512u);

    // Appending nothing to a file that holds a loop leaves it as it was.
    distances({2});
    offset(loopOf(kSquareCw));
    std::string before = readFile(full(obj->tempFile));
    distances({});
    std::vector<ContourPoint> pts = loopOf(kSquareCw);
    calcContour(obj.get(), pts.data(), int(pts.size()), 0, 0);
    EXPECT_EQ(readFile(full(obj->tempFile)), before);
}

TEST_F(Offset, DistancesAppendTheirLoopsInSlotOrder) {
    distances({2, 0, -2});
    std::vector<Ring> loops = splitLoops(offset(loopOf(kSquareCw)));
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_NEAR(totalArea({loops[0]}), 196, 1e-9);
    EXPECT_NEAR(totalArea({loops[1]}), 36, 1e-9);

    // Appending adds behind what the file holds.
    distances({1});
    std::vector<ContourPoint> pts = loopOf(kSquareCw);
    calcContour(obj.get(), pts.data(), int(pts.size()), 0, 0);
    loops = splitLoops(readLoopFile(obj->tempFile));
    ASSERT_EQ(loops.size(), 3u);
    EXPECT_NEAR(totalArea({loops[2]}), 144, 1e-9);
}

TEST_F(Offset, SinglePointLoopsAreLeftOut) {
    std::vector<ContourPoint> pts = loopOf(kSquareCw);
    pts.push_back({1, 50, 50});
    std::vector<ContourPoint> second = loopOf(square(20, 0, 30, 10));  // counter-clockwise
    pts.insert(pts.end(), second.begin(), second.end());
    pts.push_back({1, 60, 60});
    distances({-2});
    std::vector<Ring> loops = splitLoops(offset(pts));
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_NEAR(signedArea(loops[0]), -36, 1e-9);  // inwards
    EXPECT_NEAR(signedArea(loops[1]), 196, 1e-9);  // to the right of a counter-clockwise loop
}

TEST_F(Offset, DirectionCheckTurnsLoopsByNesting) {
    // Counter-clockwise: a positive distance lies inside, unless the check turns it clockwise.
    struct Case {
        uint32_t flags;
        double area;
    } cases[] = {{0, 36}, {OBJ_D_CHECK_DIRECTION, 196}};
    for (const Case& c : cases) {
        obj->displayFlags = c.flags;
        obj->tempFile[0] = '\0';
        distances({2});
        std::vector<Ring> loops = splitLoops(offset(loopOf(square(0, 0, 10, 10))));
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_NEAR(totalArea(loops), c.area, 1e-9);
    }
}

TEST_F(Offset, MergedResultIsTheUnionOfTheLoops) {
    std::vector<ContourPoint> pts = loopOf(kSquareCw);
    std::vector<ContourPoint> right = loopOf({{12, 0}, {12, 10}, {22, 10}, {22, 0}});
    pts.insert(pts.end(), right.begin(), right.end());
    obj->width = 22;
    distances({2});
    std::vector<Ring> apart = splitLoops(offset(pts, 0));
    EXPECT_EQ(apart.size(), 2u);
    obj->tempFile[0] = '\0';
    std::vector<Ring> merged = splitLoops(offset(pts, 1));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_NEAR(totalArea(merged), 26 * 14, 1e-9);
}

// Names a document may carry: outside the temp directory, or a link out of it.
TEST_F(Offset, ForeignResultAndSourceNamesAreRefused) {
    std::string outside = scratch.base + "/victim.TMP";
    const std::string content = "keep me";
    auto writeVictim = [&] {
        FILE* f = std::fopen(outside.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    };
    writeVictim();
    ASSERT_EQ(::symlink(outside.c_str(), full("~KALINK.TMP").c_str()), 0);
    distances({2});
    const char* names[] = {"../victim.TMP", outside.c_str(), "sub/x.TMP", "~KALINK.TMP"};
    for (int16_t createNew : {1, 0}) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(name) + (createNew ? " new" : " append"));
            size_t files = filesInTemp();
            std::strcpy(obj->tempFile, name);
            obj->needsRebuild = 1;
            std::vector<ContourPoint> pts = loopOf(kSquareCw);
            calcContour(obj.get(), pts.data(), int(pts.size()), createNew, 1);
            EXPECT_EQ(readFile(outside), content);
            EXPECT_EQ(filesInTemp(), files);
            EXPECT_STREQ(obj->tempFile, name);
            EXPECT_EQ(obj->needsRebuild, 0);
        }
    }
    // The source named by the object is read from the temp directory only.
    std::string loopFile = makeLoopFile(loopsPoints({kSquareCw}));
    std::rename(full(loopFile).c_str(), outside.c_str());
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::strcpy(obj->name, name);
        obj->tempFile[0] = '\0';
        calcContour(obj.get(), nullptr, -1, 1, 0);
        EXPECT_EQ(obj->tempFile[0], '\0');
    }
}

TEST_F(Offset, OffsetFileOrientsByNestingAndMerges) {
    // A frame of two loops given both counter-clockwise: the hole is turned, the outer loop too.
    std::string source = makeLoopFile(loopsPoints({square(0, 0, 20, 20), square(5, 5, 15, 15)}));
    char dest[256] = "x";
    int n = contour_offsetFile(source.c_str(), dest, 1, 1);
    ASSERT_NE(dest[0], '\0');
    std::vector<RawPoint> out = readLoopFile(dest);
    EXPECT_EQ(n, int(out.size()));
    std::vector<Ring> loops = splitLoops(out);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_NEAR(totalArea(loops), 22 * 22 - 8 * 8, 1e-9);
    // Every loop start carries its orientation mark.
    for (const RawPoint& p : out)
        EXPECT_TRUE((p.code & 0xF) != 1 || p.code == 1 || p.code == 129);

    // Nothing to offset: no loops, or a name outside the temp directory.
    std::string empty = makeLoopFile({});
    char none[256] = "x";
    EXPECT_EQ(contour_offsetFile(empty.c_str(), none, 1, 1), 0);
    EXPECT_EQ(none[0], '\0');
    EXPECT_EQ(contour_offsetFile("../x.TMP", none, 1, 1), 0);
}

// A circle of knots around (0,0), counter-clockwise from (r,0): the start, then the run.
std::vector<ContourPoint> splineCircle(int knots, double r, bool closedRun) {
    std::vector<ContourPoint> pts = {{1, r, 0}};
    for (int k = 1; k <= knots; ++k) {
        double a = 2 * M_PI * k / knots;
        int32_t code = k == 1 && closedRun ? 4 : 5;
        pts.push_back({code, k == knots ? r : r * std::cos(a), k == knots ? 0 : r * std::sin(a)});
    }
    return pts;
}

TEST_F(Offset, SplineRunsFollowTheirNormalsAndKeepTheirCodes) {
    // Right of a counter-clockwise circle is outside: radius 10 becomes 12. The long run does
    // not fit the spline work arrays and goes on in pieces.
    struct Case {
        int knots;
        bool closedRun;
        double tolerance;
    } cases[] = {{12, true, 0.05}, {12, false, 0.1}, {2500, true, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knots);
        obj->width = 20;
        obj->tempFile[0] = '\0';
        distances({-2});
        std::vector<ContourPoint> in = splineCircle(c.knots, 10, c.closedRun);
        std::vector<RawPoint> out = offset(in);
        ASSERT_EQ(out.size(), in.size());
        for (size_t k = 0; k < out.size(); ++k) {
            EXPECT_EQ(out[k].code, in[k].code);
            // Moved along its radius, as far as the system's spline follows the circle.
            EXPECT_LT(std::hypot(out[k].x - 1.2 * in[k].x, out[k].y - 1.2 * in[k].y), c.tolerance)
                << k;
        }
        EXPECT_EQ(out.front().x, out.back().x);
        EXPECT_EQ(out.front().y, out.back().y);
    }
}

// --- Against the geometry oracles --------------------------------------------------------------

// A star of 2 n points, clockwise: tips at radius 20..40, notches at 8..16. The walk takes an edge
// within 0.001 of vertical as vertical, which moves it by as much: such stars are not drawn.
Ring randomStar(std::mt19937& rng, int n) {
    std::uniform_real_distribution<double> outer(20, 40), inner(8, 16), jitter(-0.2, 0.2);
    for (;;) {
        Ring r;
        for (int k = 0; k < 2 * n; ++k) {
            double a = -2 * M_PI * (k + jitter(rng)) / (2 * n);
            double d = k % 2 ? inner(rng) : outer(rng);
            r.push_back({d * std::cos(a), d * std::sin(a)});
        }
        bool steep = false;
        for (size_t k = 0; k < r.size(); ++k)
            steep = steep || std::fabs(r[k].x - r[(k + 1) % r.size()].x) < 0.01;
        if (!steep) return r;
    }
}

// The oracles' offsets of a region (an outline and its counters), mitred up to the limit (the mitre
// of a corner over its distance), in mm^2. Clipper takes counters running against their outline.
double clipperOffsetArea(std::vector<Ring> rings, double d, double limit) {
    const double scale = 1e6;
    ClipperLib::Paths paths;
    for (Ring& r : rings) {
        if ((signedArea(r) > 0) != (&r == &rings[0])) std::reverse(r.begin(), r.end());
        ClipperLib::Path path;
        for (const XY& p : r)
            path.push_back({ClipperLib::cInt(std::llround(p.x * scale)),
                            ClipperLib::cInt(std::llround(p.y * scale))});
        paths.push_back(path);
    }
    ClipperLib::ClipperOffset co(limit, 0.25);
    co.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths out;
    co.Execute(out, d * scale);
    double a = 0;
    for (const ClipperLib::Path& p : out)
        a += ClipperLib::Area(p);
    return std::fabs(a) / (scale * scale);
}

double geosOffsetArea(const std::vector<Ring>& rings, double d, double limit) {
    GEOSContextHandle_t h = GEOS_init_r();
    auto ring = [h](const Ring& r) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(r.size() + 1), 2);
        for (size_t k = 0; k <= r.size(); ++k)
            GEOSCoordSeq_setXY_r(h, seq, unsigned(k), r[k % r.size()].x, r[k % r.size()].y);
        return GEOSGeom_createLinearRing_r(h, seq);
    };
    std::vector<GEOSGeometry*> holes;
    for (size_t k = 1; k < rings.size(); ++k)
        holes.push_back(ring(rings[k]));
    GEOSGeometry* poly =
        GEOSGeom_createPolygon_r(h, ring(rings[0]), holes.data(), unsigned(holes.size()));
    GEOSGeometry* buffered =
        GEOSBufferWithStyle_r(h, poly, d, 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, limit);
    double a = 0;
    if (buffered) GEOSArea_r(h, buffered, &a);
    GEOSGeom_destroy_r(h, buffered);
    GEOSGeom_destroy_r(h, poly);
    GEOS_finish_r(h);
    return a;
}

// Mitred everywhere (no corner cut), merged: the offset region is the one the oracles make.
TEST_F(Offset, MitredOffsetsOfStarsAgreeWithClipperAndGeos) {
    std::mt19937 rng(101);
    obj->cutCorners = 0;
    obj->width = 80;
    for (int round = 0; round < 40; ++round) {
        Ring star = randomStar(rng, 5 + round % 7);
        for (double d : {1.5, -1.5}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " d " << d);
            distances({d});
            obj->tempFile[0] = '\0';
            std::vector<Ring> loops = splitLoops(offset(loopOf(star), 1));
            ASSERT_FALSE(loops.empty());
            double ours = totalArea(loops);
            for (const Ring& l : loops)
                EXPECT_FALSE(selfCrossing(l));
            EXPECT_NEAR(ours / clipperOffsetArea({star}, d, 1000), 1, 1e-6);
            EXPECT_NEAR(ours / geosOffsetArea({star}, d, 1000), 1, 1e-6);
            file_deleteTemp(obj->tempFile);
        }
    }
}

// A ring sector of n steps per arc from angle a0 to a1 between radii r0 and r1.
Ring sector(double r0, double r1, double a0, double a1, int n) {
    Ring r;
    for (int k = 0; k <= n; ++k) {
        double a = a0 + (a1 - a0) * k / n;
        r.push_back({r1 * std::cos(a), r1 * std::sin(a)});
    }
    for (int k = n; k >= 0; --k) {
        double a = a0 + (a1 - a0) * k / n;
        r.push_back({r0 * std::cos(a), r0 * std::sin(a)});
    }
    return r;
}

// Outlines where the corners of a flattened curve, or whole parts of the offset, overlap: their
// offset files against the oracles, whose mitres are limited where ours are cut (30 degrees).
TEST_F(Offset, OffsetFilesAgreeWithClipperAndGeos) {
    const double limit = 1 / std::sin(15 * M_PI / 180);
    // The outlines of a K and of a 4 with its counter, 10 mm high.
    const Ring letterK = {{0.981445, 7.290039}, {1.967773, 7.290039}, {1.967773, 4.208984},
                          {5.239258, 7.290039}, {6.508789, 7.290039}, {2.890625, 3.891602},
                          {6.767578, 0.000000}, {5.468750, 0.000000}, {1.967773, 3.510742},
                          {1.967773, 0.000000}, {0.981445, 0.000000}};
    const Ring letter4 = {{3.520508, 7.290039}, {4.760742, 7.290039}, {4.760742, 2.539062},
                          {5.800781, 2.539062}, {5.800781, 1.718750}, {4.760742, 1.718750},
                          {4.760742, 0.000000}, {3.779297, 0.000000}, {3.779297, 1.718750},
                          {0.488281, 1.718750}, {0.488281, 2.670898}};
    const Ring counter4 = {{3.779297, 6.430664}, {1.289062, 2.539062}, {3.779297, 2.539062}};
    struct Case {
        const char* name;
        std::vector<Ring> rings;
        double d;
    } cases[] = {
        // Corners 0.1 mm apart on the inner arc, offset by 1 mm.
        {"C outwards", {sector(3, 5, 0.4, 2 * M_PI - 0.4, 96)}, 1},
        // The ends close the gap: the offset encloses a counter.
        {"C closing", {sector(3, 5, 0.15, 2 * M_PI - 0.15, 96)}, 1},
        // Offset edges come to lie on top of each other where the arms meet the stem.
        {"K inwards", {letterK}, -0.2},
        // The counter grows through the outline.
        {"4 inwards", {letter4, counter4}, -0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = makeLoopFile(loopsPoints(c.rings));
        char dest[256];
        ASSERT_GT(contour_offsetFile(source.c_str(), dest, c.d, 1), 0);
        std::vector<Ring> loops = splitLoops(readLoopFile(dest));
        for (const Ring& l : loops)
            EXPECT_FALSE(selfCrossing(l));
        double ours = totalArea(loops);
        EXPECT_NEAR(ours / clipperOffsetArea(c.rings, c.d, limit), 1, 1e-6);
        EXPECT_NEAR(ours / geosOffsetArea(c.rings, c.d, limit), 1, 1e-6);
    }
    // A frame thinner than twice the distance is gone, counter and all.
    const std::vector<Ring> frame = {square(0, 0, 10, 10), square(0.4, 0.4, 9.6, 9.6)};
    std::string source = makeLoopFile(loopsPoints(frame));
    char dest[256];
    EXPECT_EQ(contour_offsetFile(source.c_str(), dest, -0.3, 1), 0);
    EXPECT_EQ(clipperOffsetArea(frame, -0.3, limit), 0);
    EXPECT_EQ(geosOffsetArea(frame, -0.3, limit), 0);
}

}  // namespace
