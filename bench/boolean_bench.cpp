// The Boolean operations and merges of the shape passes side by side with Clipper 1 and GEOS (the
// yardsticks, linked only here), on random, lettering, many-loop and degenerate inputs: random
// stars of 100 to 10 000 vertices, two circles of 5 000, a 1 000-step staircase against itself
// moved one step, a star against its identical copy, a 100 x 100 grid of squares sharing edges,
// 200 overlapping letters flattened from DejaVu Sans, 4 000 small circles, and two jittered circles
// of 100 000 and 500 000 vertices. Ours runs on loop files as the shape commands call it; its
// counter rel_area_diff is |ours - GEOS| / GEOS.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/loop_info.h"
#include "platform/unique_fd.h"
#include "shape_bench_support.h"
#include "shapes/overlap.h"

namespace {

using namespace shapebench;

// A star with its vertices' angles and radii jittered: no two edges parallel by construction.
Ring randomStar(int vertices, double cx, double cy, double radius, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(0, 0.8), depth(0.5, 1);
    Ring r;
    for (int k = 0; k < vertices; ++k) {
        double a = 2 * M_PI * (k + jitter(rng)) / vertices;
        double d = radius * depth(rng);
        r.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
    }
    return r;
}

Ring circle(int vertices, double cx, double cy, double radius, double jitter, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> j(-jitter, jitter);
    Ring r;
    for (int k = 0; k < vertices; ++k) {
        double a = 2 * M_PI * k / vertices, d = radius + (jitter > 0 ? j(rng) : 0);
        r.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
    }
    return r;
}

// Rows of unit height, row j from x = j to x = steps: up the right side, then down the steps.
Ring staircase(int steps, double dx, double dy) {
    Ring r{{dx, dy}, {dx + steps, dy}, {dx + steps, dy + steps}};
    for (int k = steps - 1; k >= 1; --k) {
        r.push_back({dx + k, dy + k + 1.0});
        r.push_back({dx + k, dy + k});
    }
    r.push_back({dx, dy + 1.0});
    return r;
}

std::vector<Ring> gridOfSquares(int n, double side) {
    std::vector<Ring> out;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double x = i * side, y = j * side;
            out.push_back({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
        }
    return out;
}

// 200 letters without counters, placed at random so that they overlap.
std::vector<Ring> letters() {
    std::vector<Ring> out;
    BenchFont font;
    const char* set = "EFGHIJKLMNSTUVWXYZ";
    std::mt19937 rng(53);
    std::uniform_real_distribution<double> pos(0, 120);
    for (int i = 0; i < 200; ++i) {
        double x = pos(rng), y = pos(rng);
        font.letter(FT_ULong(set[i % 18]), 20.0, x, y, out);
    }
    return out;
}

std::vector<Ring> manyCircles(int n) {
    std::vector<Ring> out;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0, 400);
    // Clockwise, as outer loops run, so that the loops the merge keeps as they are count with
    // the same sign as the merged ones in the area.
    for (int i = 0; i < n; ++i) {
        Ring r = circle(32, pos(rng), pos(rng), 4, 0, 0);
        std::reverse(r.begin(), r.end());
        out.push_back(r);
    }
    return out;
}

// --- Cases ------------------------------------------------------------------------------------

struct Case {
    std::vector<Ring> a, b;  // b empty: merge the loops of a
};

using Maker = Case (*)();
Case star100() {
    return {{randomStar(100, 0, 0, 10, 1)}, {randomStar(100, 3, 2, 10, 2)}};
}
Case star1k() {
    return {{randomStar(1000, 0, 0, 100, 3)}, {randomStar(1000, 30, 20, 100, 4)}};
}
Case star10k() {
    return {{randomStar(10000, 0, 0, 100, 5)}, {randomStar(10000, 30, 20, 100, 6)}};
}
Case circles5k() {
    return {{circle(5000, 0, 0, 100, 0, 0)}, {circle(5000, 60, 10, 100, 0, 0)}};
}
Case stairs() {
    return {{staircase(1000, 0, 0)}, {staircase(1000, 0, 1)}};
}
Case identical() {
    Ring s = randomStar(10000, 0, 0, 100, 8);
    return {{s}, {s}};
}
Case grid() {
    return {gridOfSquares(100, 10), {}};
}
Case lettering() {
    return {letters(), {}};
}
Case circles4000() {
    return {manyCircles(4000), {}};
}
Case jittered100k() {
    return {{circle(100000, 0, 0, 100, 0.01, 1)}, {circle(100000, 50, 0, 100, 0.01, 2)}};
}
Case jittered500k() {
    return {{circle(500000, 0, 0, 100, 0.002, 1)}, {circle(500000, 50, 0, 100, 0.002, 2)}};
}

const Case& cached(Maker make) {
    static std::vector<std::pair<Maker, Case>> made;
    for (auto& [m, c] : made)
        if (m == make) return c;
    made.push_back({make, make()});
    return made.back().second;
}

double geosArea(const Case& c, int keep) {
    Geos g;
    GEOSGeometry* a = g.region(c.a);
    GEOSGeometry* r = a;
    GEOSGeometry* b = nullptr;
    if (!c.b.empty()) {
        b = g.region(c.b);
        r = keep ? GEOSIntersection_r(g.h, a, b) : GEOSUnion_r(g.h, a, b);
    }
    double area = g.area(r);
    if (r != a) GEOSGeom_destroy_r(g.h, r);
    GEOSGeom_destroy_r(g.h, a);
    if (b) GEOSGeom_destroy_r(g.h, b);
    return area;
}

void ours(benchmark::State& state, Maker make, int keep) {
    const Case& c = cached(make);
    setup();
    std::vector<ContourPoint> a = streamOf(c.a), b = streamOf(c.b);
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string na = writeFile(a), nb = c.b.empty() ? std::string() : writeFile(b);
        state.ResumeTiming();
        if (c.b.empty()) {
            int fd = ::open(path_join(sys_kindDirectory(FILE_KIND_TEMP), na).c_str(), O_RDWR);
            UniqueFd(overlap_mergeLoops(fd, na.c_str(), -1, 0)).close();
        } else {
            overlap_combineFiles(na.c_str(), nb.c_str(), keep, keep, 0, 0, 0);
        }
        state.PauseTiming();
        area = areaOf(readFile(c.b.empty() ? na : nb));
        removeTemp(na);
        if (!nb.empty()) removeTemp(nb);
        state.ResumeTiming();
    }
    double theirs = geosArea(c, keep);
    state.counters["area"] = area;
    state.counters["rel_area_diff"] = std::fabs(area - theirs) / theirs;
}

void clipper(benchmark::State& state, Maker make, int keep) {
    const Case& c = cached(make);
    constexpr double kScale = 1e7;
    ClipperLib::Paths a = pathsOf(c.a, kScale), b = pathsOf(c.b, kScale);
    for (auto _ : state) {
        ClipperLib::Clipper cl;
        cl.AddPaths(a, ClipperLib::ptSubject, true);
        if (!b.empty()) cl.AddPaths(b, ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        cl.Execute(keep ? ClipperLib::ctIntersection : ClipperLib::ctUnion, out,
                   ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(out);
    }
}

void geos(benchmark::State& state, Maker make, int keep) {
    const Case& c = cached(make);
    Geos g;
    // The inputs as GEOS holds them are made outside the timing: a merge unites a collection of
    // all loops, an operation of two regions combines their polygons.
    GEOSGeometry* a = c.b.empty() ? g.collection(c.a) : g.region(c.a);
    GEOSGeometry* b = c.b.empty() ? nullptr : g.region(c.b);
    for (auto _ : state) {
        GEOSGeometry* r = !b     ? GEOSUnaryUnion_r(g.h, a)
                          : keep ? GEOSIntersection_r(g.h, a, b)
                                 : GEOSUnion_r(g.h, a, b);
        GEOSGeom_destroy_r(g.h, r);
    }
    GEOSGeom_destroy_r(g.h, a);
    if (b) GEOSGeom_destroy_r(g.h, b);
}

struct Entry {
    const char* name;
    Maker make;
    int keep;
};
const Entry kEntries[] = {
    {"RandomStar100Union", star100, 0},
    {"RandomStar1kUnion", star1k, 0},
    {"RandomStar1kIntersection", star1k, 1},
    {"RandomStar10kUnion", star10k, 0},
    {"Circles5kUnion", circles5k, 0},
    {"Staircase1kUnion", stairs, 0},
    {"IdenticalStar10kUnion", identical, 0},
    {"GridMerge", grid, 0},
    {"LetterMerge", lettering, 0},
    {"Circles4000Merge", circles4000, 0},
    {"JitteredCircles100kUnion", jittered100k, 0},
    {"JitteredCircles500kUnion", jittered500k, 0},
};
const bool kRegistered = [] {
    for (const Entry& e : kEntries) {
        std::string n = e.name;
        benchmark::RegisterBenchmark((n + "_Ours").c_str(), ours, e.make, e.keep)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "_Clipper").c_str(), clipper, e.make, e.keep)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((n + "_Geos").c_str(), geos, e.make, e.keep)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
