// The shape operations on the cases of tests/data/shape_cases.txt, and on random cases, checked
// against their expected areas and loop counts and against GEOS as an oracle: the area of the same
// operation and points sampled over the regions.
#include <fcntl.h>
#include <geos_c.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/path.h"
#include "loop_file_support.h"
#include "scratch_temp.h"
#include "shapes/offset.h"
#include "shapes/overlap.h"
#include "shapes/shadow.h"

namespace {

using namespace kaltest;

// What the core passes to showMessage. The callback lambda captures nothing, so the list lives at
// file scope where both the callback and the tests can reach it; SetUp empties it.
std::vector<std::string> gMessages;

enum class Op { Union, Intersection, AMinusB, BMinusA, Merge, Offset, Shadow };

// One operation with its inputs and what is expected of it. Merge, Offset and Shadow work on a
// alone, so b matters only to the four operations that combine two regions.
struct Case {
    std::string name;
    Op op = Op::Union;
    // Signed: for Offset a negative value shrinks the loops. For Shadow it is the growth of the
    // object, where 0 means a plain shadow without a grown outline.
    double distance = 0;
    double dx = 0, dy = 0;  // the shadow's offset
    std::vector<Ring> a, b;
    // Set by an expect line. Random cases leave it false and rest on the oracle alone.
    bool haveExpect = false;
    double area = 0, tolerance = 0;
    // Compared exactly, while the area has a tolerance: a right area cut into the wrong number of
    // loops still fails.
    size_t loops = 0;
    std::string rule;  // a rule of the operation decides: no oracle
};

// Gives 2n points, the even ones at radius r1 and the odd ones at r2, spaced pi / n apart from the
// angle turn on. With n = 5 that is ten points 36 degrees apart.
Ring star(int n, double r1, double r2, double cx, double cy, double turn) {
    Ring r;
    for (int k = 0; k < 2 * n; ++k) {
        double a = turn + k * M_PI / n, d = k % 2 ? r2 : r1;
        r.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
    }
    return r;
}

// Each point's radius is moved by its own draw from -jitter to jitter. The generator is seeded
// from the arguments, so a data line yields the same ring on each run; a jitter of 0 gives a
// regular polygon.
Ring circle(int n, double radius, double cx, double cy, double jitter, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> j(-jitter, jitter);
    Ring r;
    for (int k = 0; k < n; ++k) {
        double a = 2 * M_PI * k / n, d = radius + j(rng);
        r.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
    }
    return r;
}

// A circle whose radius runs teeth times through a sine wave of the amplitude, sampled at points
// per tooth.
Ring wave(int teeth, int points, double radius, double amplitude, double cx, double cy) {
    Ring r;
    const int n = teeth * points;
    for (int k = 0; k < n; ++k) {
        // The sine completes one period every points samples while a runs once round the circle.
        // With 3 teeth of 8 points, n is 24 and k = 2 lies at 30 degrees on the first crest, at
        // radius + amplitude.
        double a = 2 * M_PI * k / n, d = radius + amplitude * std::sin(2 * M_PI * k / points);
        r.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
    }
    return r;
}

// Reads the rest of a data line as one loop: either a generator's name with its parameters, or
// bare x y pairs.
Ring parseLoop(std::istringstream& in) {
    std::string first;
    in >> first;
    if (first == "star") {
        int n;
        double r1, r2, cx, cy, turn;
        in >> n >> r1 >> r2 >> cx >> cy >> turn;
        return star(n, r1, r2, cx, cy, turn);
    }
    if (first == "circle") {
        int n;
        double r, cx, cy, jitter;
        unsigned seed;
        in >> n >> r >> cx >> cy >> jitter >> seed;
        return circle(n, r, cx, cy, jitter, seed);
    }
    if (first == "wave") {
        int teeth, points;
        double r, amplitude, cx, cy;
        in >> teeth >> points >> r >> amplitude >> cx >> cy;
        return wave(teeth, points, r, amplitude, cx, cy);
    }
    Ring r;
    // The first word is already taken from the stream, so here it has to be the first x; std::stod
    // throws if it is not a number.
    double x = std::stod(first), y;
    while (in >> y) {
        r.push_back({x, y});
        // Fetches the x of the next point ahead of its y. At the end of the line the loop stops,
        // and an x without a y is dropped.
        if (!(in >> x)) break;
    }
    return r;
}

// Works line by line: a case line opens a new record and the lines after it fill that record in
// until the next one. A file that cannot be opened fails the expectation and yields an empty list,
// which the calling test refuses.
std::vector<Case> readCases(const std::string& file) {
    std::ifstream in(std::string(KAL_TEST_DATA_DIR) + "/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::vector<Case> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "case") {
            out.emplace_back();
            // Takes the whole remainder as the name, spaces included; std::ws drops the gap after
            // the key.
            std::getline(s >> std::ws, out.back().name);
            continue;
        }
        // Keys before the first case line have no record to go into.
        if (out.empty()) continue;
        Case& c = out.back();
        if (key == "op") {
            std::string op;
            s >> op;
            // The last branch takes every word not listed, so an offset needs no comparison of its
            // own.
            c.op = op == "union"          ? Op::Union
                   : op == "intersection" ? Op::Intersection
                   : op == "a-b"          ? Op::AMinusB
                   : op == "b-a"          ? Op::BMinusA
                   : op == "merge"        ? Op::Merge
                   : op == "shadow"       ? Op::Shadow
                                          : Op::Offset;
            if (c.op == Op::Offset) s >> c.distance;
            // The distance is optional. With only two numbers on the line the third read fails and
            // the distance is 0, which means a shadow without growth.
            if (c.op == Op::Shadow && s >> c.dx >> c.dy) s >> c.distance;
        } else if (key == "a") {
            c.a.push_back(parseLoop(s));
        } else if (key == "b") {
            // Looks at the text after "b " without moving the stream, so either branch below still
            // reads from just behind the key. The offset 2 relies on the key standing at the start
            // of the line with one space after it.
            std::string peek = s.str().substr(2);
            if (peek.rfind("copy", 0) == 0) {
                std::string w;
                double dx, dy;
                s >> w >> dx >> dy;
                // Shifts the loops of a that have been read so far, so the a lines must stand
                // before a copy line. One such line adds as many loops to b as a holds.
                for (Ring r : c.a) {
                    for (XY& p : r) {
                        p.x += dx;
                        p.y += dy;
                    }
                    c.b.push_back(r);
                }
            } else {
                c.b.push_back(parseLoop(s));
            }
        } else if (key == "expect") {
            c.haveExpect = true;
            s >> c.area >> c.loops >> c.tolerance;
        } else if (key == "oracle") {
            // Takes up the word after the key, which is not used. The text behind it becomes the
            // rule, and only a rule that is not empty makes check leave out the oracle.
            std::string none;
            s >> none;
            std::getline(s >> std::ws, c.rule);
        }
    }
    return out;
}

// --- GEOS --------------------------------------------------------------------------------------

struct Geos {
    // The context that the calls below work in. The destructor closes it, so geometries have to be
    // destroyed while the Geos object is still alive.
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }

    // Turns a loop into a GEOS geometry that the caller must destroy. The loop needs at least
    // three points; evenOdd and unionOf filter out shorter ones first.
    GEOSGeometry* polygon(const Ring& r) {
        // GEOS wants a closed ring, so there is one point more than in the loop: at k = r.size()
        // the remainder is 0 and the first point is written again.
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(r.size() + 1), 2);
        for (size_t k = 0; k <= r.size(); ++k)
            GEOSCoordSeq_setXY_r(h, seq, unsigned(k), r[k % r.size()].x, r[k % r.size()].y);
        GEOSGeometry* p =
            GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
        // Overlay operations need valid input, and a loop may cross itself or be flat. The
        // repaired geometry is a new one, so p is released here; p in turn owns the ring and its
        // coordinates.
        GEOSGeometry* v = GEOSMakeValid_r(h, p);
        GEOSGeom_destroy_r(h, p);
        return v;
    }
    GEOSGeometry* empty() { return GEOSGeom_createEmptyPolygon_r(h); }
    // Combines and destroys both.
    GEOSGeometry* apply(GEOSGeometry* a, GEOSGeometry* b,
                        GEOSGeometry* (*f)(GEOSContextHandle_t, const GEOSGeometry*,
                                           const GEOSGeometry*)) {
        // The result is a geometry of its own, so both inputs can go at once. That lets calls be
        // nested and lets a loop write g = apply(g, ...) without leaking the earlier value.
        GEOSGeometry* r = f(h, a, b);
        GEOSGeom_destroy_r(h, a);
        GEOSGeom_destroy_r(h, b);
        return r;
    }
    // The region of loops by the even-odd rule.
    GEOSGeometry* evenOdd(const std::vector<Ring>& rings) {
        // A symmetric difference keeps the points covered an odd number of times, whatever the
        // order or direction of the loops. A 10 x 10 square with a 4 x 4 square inside it gives
        // 100 - 16 = 84.
        GEOSGeometry* g = empty();
        for (const Ring& r : rings)
            if (r.size() >= 3) g = apply(g, polygon(r), GEOSSymDifference_r);
        return g;
    }
    // Here overlaps count once: two equal squares give that square, while evenOdd would give
    // nothing.
    GEOSGeometry* unionOf(const std::vector<Ring>& rings) {
        GEOSGeometry* g = empty();
        for (const Ring& r : rings)
            if (r.size() >= 3) g = apply(g, polygon(r), GEOSUnion_r);
        return g;
    }
    double area(const GEOSGeometry* g) {
        // No region has the area -1, so a call that fails does not look like an empty region.
        double a = -1;
        GEOSArea_r(h, g, &a);
        return a;
    }
};

// The oracle's region for the case.
GEOSGeometry* oracle(Geos& g, const Case& c) {
    // Builds the wanted region with GEOS alone, from the case's input loops. The caller owns the
    // geometry and must destroy it.
    switch (c.op) {
        case Op::Merge:
            return g.unionOf(c.a);
        case Op::Offset: {
            // Every loop on its own, the results united (the loops are not nested).
            GEOSGeometry* r = g.empty();
            for (const Ring& ring : c.a) {
                GEOSGeometry* p = g.polygon(ring);
                // Mitre joins keep corners sharp, up to a mitre limit of 10. A unit square at
                // distance 0.25 becomes 1.5 x 1.5 with area 2.25, and at -0.25 it becomes 0.5 x
                // 0.5 with area 0.25.
                GEOSGeometry* b = GEOSBufferWithStyle_r(g.h, p, c.distance, 8, GEOSBUF_CAP_FLAT,
                                                        GEOSBUF_JOIN_MITRE, 10);
                GEOSGeom_destroy_r(g.h, p);
                r = g.apply(r, b, GEOSUnion_r);
            }
            return r;
        }
        case Op::Shadow: {
            // The region swept along the offset (the region, its moved copy and every edge's
            // parallelogram) less the region.
            std::vector<Ring> moved = c.a;
            for (Ring& r : moved)
                for (XY& p : r) {
                    p.x += c.dx;
                    p.y += c.dy;
                }
            GEOSGeometry* swept = g.apply(g.evenOdd(c.a), g.evenOdd(moved), GEOSUnion_r);
            // The region and its moved copy are not enough: a square of side 10 moved by 20 leaves
            // a gap between the two, which the parallelograms of its edges fill.
            for (const Ring& r : c.a)
                for (size_t i = 0; i < r.size(); ++i) {
                    const XY &p = r[i], &q = r[(i + 1) % r.size()];
                    // The corners are listed in the order that walks round the parallelogram;
                    // swapping the last two would make a bow tie that crosses itself.
                    Ring quad{p, q, {q.x + c.dx, q.y + c.dy}, {p.x + c.dx, p.y + c.dy}};
                    swept = g.apply(swept, g.polygon(quad), GEOSUnion_r);
                }
            // A grown object cuts its mitred offset out of the region its outline swept.
            GEOSGeometry* object = g.evenOdd(c.a);
            if (c.distance != 0) {
                GEOSGeometry* grown = GEOSBufferWithStyle_r(
                    g.h, object, c.distance, 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, 10);
                GEOSGeom_destroy_r(g.h, object);
                object = grown;
            }
            return g.apply(swept, object, GEOSDifference_r);
        }
        case Op::Union:
            return g.apply(g.evenOdd(c.a), g.evenOdd(c.b), GEOSUnion_r);
        case Op::Intersection:
            return g.apply(g.evenOdd(c.a), g.evenOdd(c.b), GEOSIntersection_r);
        case Op::AMinusB:
            return g.apply(g.evenOdd(c.a), g.evenOdd(c.b), GEOSDifference_r);
        case Op::BMinusA:
            // A difference depends on the order of its operands, so b comes first here.
            return g.apply(g.evenOdd(c.b), g.evenOdd(c.a), GEOSDifference_r);
    }
    return nullptr;
}

// Whether the point lies inside the loops by the even-odd rule.
bool insideEvenOdd(const std::vector<Ring>& rings, double x, double y) {
    bool in = false;
    for (const Ring& r : rings)
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
            const XY& p = r[i];
            const XY& q = r[j];
            // Follows a ray from the point towards larger x, and each edge it crosses flips the
            // answer. The two comparisons with y count a corner lying on the ray once and skip
            // horizontal edges, so the division has no zero divisor. For (5, 5) in a square from 0
            // to 10 only the right edge counts, giving inside.
            if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
        }
    return in;
}

// Whether two edges of the loops cross properly (touching at points is allowed).
bool properCrossing(const std::vector<Ring>& rings) {
    std::vector<std::pair<XY, XY>> edges;
    for (const Ring& r : rings)
        for (size_t i = 0; i < r.size(); ++i)
            edges.push_back({r[i], r[(i + 1) % r.size()]});
    // Every pair of edges is compared, about 8 million pairs at 4000 edges. Larger results are not
    // searched and count as having no crossing.
    if (edges.size() > 4000) return false;
    auto orient = [](XY a, XY b, XY c) {
        // The sign tells on which side of the line through a and b the point c lies; 0 means on
        // the line.
        double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    };
    for (size_t i = 0; i < edges.size(); ++i)
        for (size_t j = i + 1; j < edges.size(); ++j) {
            auto [a, b] = edges[i];
            auto [c, d] = edges[j];
            // Each edge must have the ends of the other strictly on opposite sides. A touch or a
            // collinear overlap makes a product 0, so the corner that neighbouring edges share is
            // not taken for a crossing.
            if (orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0)
                return true;
        }
    return false;
}

// Runs a case through the real operation on loop files (run) and compares the loops read back with
// the expectation and with GEOS (check).
class ShapeCases : public ::testing::Test {
  protected:
    // As a member it is set up before SetUp and outlives TearDown, so the directory is there for
    // the whole test.
    ScratchTemp scratch;

    void SetUp() override {
        gMessages.clear();
        // The modules keep their state outside the fixture, so it is put back before each test as
        // well as after it.
        overlap_resetModule();
        contour_resetOffsetModule();
        dbg_resetSwitches();
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        // Starts out zeroed, so services that are not set here stay null; version and size are
        // filled in before the structure is installed.
        CoreServices s{};
        s.version = CORE_SERVICES_VERSION;
        s.size = sizeof s;
        s.showMessage = [](const char* t) { gMessages.push_back(t); };
        ASSERT_EQ(core_installServices(&s), 0);
    }
    void TearDown() override {
        core_installServices(nullptr);
        dbg_resetSwitches();
        // The modules are cleaned up in the reverse of the order in which SetUp initialised them.
        path_cleanupModule();
        contour_cleanupModule();
        contour_resetOffsetModule();
        overlap_resetModule();
    }

    // The result loops of the case's operation.
    std::vector<Ring> run(const Case& c) {
        std::string na = makeLoopFile(loopsPoints(c.a));
        if (c.op == Op::Merge) {
            int fd = ::open(path_join(scratch.tempDir(), na).c_str(), O_RDWR);
            // Merges in place: the result is read back under the same name. The returned
            // descriptor takes the place of fd, so that one is closed, and fd only after a
            // failure.
            int merged = overlap_mergeLoops(fd, na.c_str(), -1, 0);
            EXPECT_GE(merged, 0);
            ::close(merged >= 0 ? merged : fd);
            return splitLoops(readLoopFile(na));
        }
        if (c.op == Op::Offset) {
            char dest[256] = "";
            contour_offsetFile(na.c_str(), dest, c.distance, 1);
            // A dest that is still empty means there is no result file, which counts as a result
            // without loops.
            return dest[0] ? splitLoops(readLoopFile(dest)) : std::vector<Ring>{};
        }
        if (c.op == Op::Shadow) {
            // A grown object: its offset outline comes from a copy of its loop file, as the
            // shadow command makes it.
            char dest[256] = "", grown[256] = "";
            if (c.distance != 0) {
                // The offset works on a copy, since the file na is still needed as the object for
                // the passes below.
                std::string copy = makeLoopFile(loopsPoints(c.a));
                EXPECT_GT(contour_offsetFile(copy.c_str(), grown, std::fabs(c.distance), 1), 0);
                // dest has two roles: it goes in as the name of the grown outline, or empty when
                // there is no growth, and comes back as the name of the result.
                std::snprintf(dest, sizeof dest, "%s", grown);
            }
            EXPECT_EQ(shadow_runPasses(na.c_str(), dest, c.dx, c.dy, c.distance, SHADOW_BLOCK),
                      OVL_OK);
            return dest[0] ? splitLoops(readLoopFile(dest)) : std::vector<Ring>{};
        }
        std::string nb = makeLoopFile(loopsPoints(c.b));
        // A flag is 1 where the result is bounded by that input's edges inside the other one. A
        // union has 0 and 0, an intersection 1 and 1, a - b has 0 and 1, b - a has 1 and 0.
        int keepA = c.op == Op::Intersection || c.op == Op::BMinusA;
        int keepB = c.op == Op::Intersection || c.op == Op::AMinusB;
        EXPECT_EQ(overlap_combineFiles(na.c_str(), nb.c_str(), keepA, keepB, 0, 0, 0), OVL_OK);
        // The combined loops replace the contents of the second file. The count kept by the module
        // must agree with what was written there.
        std::vector<Ring> out = splitLoops(readLoopFile(nb));
        EXPECT_EQ(size_t(overlap_module().output.loopCount), out.size());
        return out;
    }

    // Checks the result of a case against its expectation and the oracle.
    void check(Geos& g, const Case& c, const std::vector<Ring>& got, int samples) {
        // Measured by the even-odd rule, so that holes are subtracted whichever way the loops run.
        GEOSGeometry* ours = g.evenOdd(got);
        double area = g.area(ours);
        if (c.haveExpect) {
            EXPECT_NEAR(area, c.area, c.tolerance);
            EXPECT_EQ(got.size(), c.loops);
        }
        EXPECT_FALSE(properCrossing(got));
        // Such a case ends with the checks above, because GEOS does not follow the operation's own
        // rule. The geometry has to be released on this way out too.
        if (!c.rule.empty()) {
            GEOSGeom_destroy_r(g.h, ours);
            return;
        }
        GEOSGeometry* want = oracle(g, c);
        ASSERT_NE(want, nullptr);
        // Makes the tolerance relative for areas above 1 and absolute below: an area of 400 may be
        // off by 0.0004, an area of 0.01 by 0.000001.
        double scale = std::max(1.0, g.area(want));
        EXPECT_NEAR(area, g.area(want), 1e-6 * scale) << "oracle area " << g.area(want);
        // The two regions differ by no more than the tolerance anywhere.
        GEOSGeometry* diff = GEOSSymDifference_r(g.h, ours, want);
        ASSERT_NE(diff, nullptr);
        // Equal areas may still lie in different places: two unit squares side by side have the
        // same area, but their symmetric difference is 2.
        EXPECT_LT(g.area(diff), 1e-6 * scale)
            << "ours " << area << " oracle " << g.area(want) << " loops " << got.size() << " pts "
            << (got.empty() ? 0 : got[0].size());
        GEOSGeom_destroy_r(g.h, diff);
        if (samples > 0) {
            double x0, y0, x1, y1;
            GEOSGeom_getXMin_r(g.h, want, &x0);
            GEOSGeom_getYMin_r(g.h, want, &y0);
            GEOSGeom_getXMax_r(g.h, want, &x1);
            GEOSGeom_getYMax_r(g.h, want, &y1);
            // The fixed seed samples the same sequence again when a failing case is repeated.
            std::mt19937 rng(17);
            // The margin of 1 around the oracle's bounds puts some points outside the region,
            // where stray loops would show.
            std::uniform_real_distribution<double> ux(x0 - 1, x1 + 1), uy(y0 - 1, y1 + 1);
            // The prepared geometry refers to want, so it has to be destroyed before want.
            const GEOSPreparedGeometry* prep = GEOSPrepare_r(g.h, want);
            GEOSGeometry* edge = GEOSBoundary_r(g.h, want);
            int wrong = 0;
            for (int i = 0; i < samples; ++i) {
                double x = ux(rng), y = uy(rng);
                GEOSGeometry* p = GEOSGeom_createPointFromXY_r(g.h, x, y);
                double dist = 0;
                if (edge) GEOSDistance_r(g.h, p, edge, &dist);
                // So close to the boundary rounding may decide either way, so those points are
                // left out. The others are tested against the raw loops, without the repair GEOS
                // made to them.
                if (dist > 1e-6)
                    wrong +=
                        (GEOSPreparedContains_r(g.h, prep, p) == 1) != insideEvenOdd(got, x, y);
                GEOSGeom_destroy_r(g.h, p);
            }
            EXPECT_EQ(wrong, 0);
            GEOSGeom_destroy_r(g.h, edge);
            GEOSPreparedGeom_destroy_r(g.h, prep);
        }
        GEOSGeom_destroy_r(g.h, want);
        GEOSGeom_destroy_r(g.h, ours);
    }
};

// The trace names the case in each failure. Messages and reports are checked inside the loop, so
// that an unexpected one is put down to the case that caused it.
TEST_F(ShapeCases, CasesOfTheDataFile) {
    Geos geos;
    std::vector<Case> cases = readCases("shape_cases.txt");
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gMessages.clear();
        std::vector<Ring> got = run(c);
        check(geos, c, got, 100);
        EXPECT_TRUE(gMessages.empty()) << gMessages.front();
        EXPECT_TRUE(overlap_takeReports().empty());
    }
}

// --- Random cases -------------------------------------------------------------------------------

// Some cells of a 4 x 4 grid of unit squares (at least one), each starting at a random corner
// and running either way.
std::vector<Ring> randomCells(std::mt19937& rng) {
    std::vector<Ring> out;
    std::uniform_int_distribution<int> coin(0, 1), corner(0, 3);
    // Each of the 16 cells is taken with a chance of one half. The grid is drawn again if none was
    // taken, about once in 65536 tries.
    while (out.empty())
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                if (!coin(rng)) continue;
                Ring r = square(i, j, i + 1, j + 1);
                std::rotate(r.begin(), r.begin() + corner(rng), r.end());
                if (coin(rng)) std::reverse(r.begin(), r.end());
                out.push_back(r);
            }
    return out;
}

// A few hundred operations on random stars, on grid cells that share edges and corners, on
// copies laid on or next to their originals, merges of cells and offsets of cells.
TEST_F(ShapeCases, RandomCasesAgreeWithGeos) {
    Geos geos;
    // The fixed seed makes the cases repeatable. All draws come from this one sequence, so adding
    // or removing a draw changes the cases that follow it.
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<double> shift(-8, 8), tiny(-1e-4, 1e-4);
    std::uniform_int_distribution<int> kind(0, 2), pick(0, 3);
    const Op ops[] = {Op::Union, Op::Intersection, Op::AMinusB, Op::BMinusA};
    for (int i = 0; i < 240; ++i) {
        Case c;
        // Taking the operations in turn gives each of them 60 of the 240 cases, whatever kind of
        // input is drawn.
        c.op = ops[i % 4];
        switch (kind(rng)) {
            case 0:
                c.a = {randomStar(rng, 0, 0)};
                c.b = {randomStar(rng, shift(rng), shift(rng))};
                break;
            case 1:
                c.a = randomCells(rng);
                c.b = randomCells(rng);
                break;
            default: {
                c.a = {randomStar(rng, 0, 0)};
                // Each shift is exactly 0 in one case out of four, so about one copy in 16 lies
                // exactly on its original. The others are off by at most 0.0001 per axis, which
                // gives nearly coincident edges.
                double dx = pick(rng) ? tiny(rng) : 0, dy = pick(rng) ? tiny(rng) : 0;
                Ring b = c.a[0];
                for (XY& p : b) {
                    p.x += dx;
                    p.y += dy;
                }
                // Moves the start by up to three points, so that equal corners need not have equal
                // indices in the two loops.
                std::rotate(b.begin(), b.begin() + pick(rng), b.end());
                c.b = {b};
                break;
            }
        }
        c.name = "random case " + std::to_string(i);
        SCOPED_TRACE(c.name);
        check(geos, c, run(c), 10);
    }
    for (int i = 0; i < 40; ++i) {
        Case c;
        c.name = "random merge " + std::to_string(i);
        SCOPED_TRACE(c.name);
        c.op = Op::Merge;
        c.a = randomCells(rng);
        std::vector<Ring> more = randomCells(rng);
        // A cell drawn in both sets appears twice in a. The union behind the oracle counts it
        // once, so the merge has to do the same.
        c.a.insert(c.a.end(), more.begin(), more.end());
        check(geos, c, run(c), 10);
    }
    // Staying below 0.5 keeps every unit cell alive: at -0.45 a side of 0.1 remains. At 0.45 the
    // side is 1.9, so neighbouring cells overlap and have to be united.
    std::uniform_real_distribution<double> distance(-0.45, 0.45);
    for (int i = 0; i < 40; ++i) {
        Case c;
        c.name = "random offset " + std::to_string(i);
        SCOPED_TRACE(c.name);
        c.op = Op::Offset;
        c.distance = distance(rng);
        c.a = randomCells(rng);
        check(geos, c, run(c), 10);
    }
    // Nothing clears the list between these cases, so one check at the end covers all three loops.
    EXPECT_TRUE(gMessages.empty()) << gMessages.front();
    EXPECT_TRUE(overlap_takeReports().empty());
}

}  // namespace
