// The Boolean operations of the shape passes side by side with Clipper 1 (the yardstick, linked
// only here): union and intersection of two 10 000-vertex stars, the union of a 100 x 100 grid of
// squares sharing edges, and the merge of 200 overlapping letters flattened from DejaVu Sans.
// Each case runs our operation on loop files (as the shape commands call it), our operation on
// loops already in memory, and Clipper; the counter rel_area_diff is |ours - Clipper| / Clipper.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/loop_info.h"
#include "platform/unique_fd.h"
#include "shape_bench_support.h"
#include "shapes/overlap.h"
#include "shapes/overlap_engine.h"

namespace {

using namespace shapebench;

Ring star(int vertices, double cx, double cy, double outer, double inner, double turn) {
    Ring r;
    for (int k = 0; k < vertices; ++k) {
        double a = turn + 2 * M_PI * k / vertices;
        double d = k % 2 ? inner : outer;
        r.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
    }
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

// --- Clipper ----------------------------------------------------------------------------------

constexpr double kScale = 1e7;

ClipperLib::Paths clip(const std::vector<Ring>& a, const std::vector<Ring>* b,
                       ClipperLib::ClipType type) {
    ClipperLib::Clipper c;
    c.AddPaths(pathsOf(a, kScale), ClipperLib::ptSubject, true);
    if (b) c.AddPaths(pathsOf(*b, kScale), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(type, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

// --- Cases ------------------------------------------------------------------------------------

struct Case {
    std::vector<Ring> a, b;  // b empty: merge the loops of a
    int keep;
};

const Case& starCase() {
    static Case c{
        {star(10000, 0, 0, 100, 50, 0)}, {star(10000, 0, 0, 103, 48, 0.37 * 2 * M_PI / 10000)}, 0};
    return c;
}
const Case& gridCase() {
    static Case c{gridOfSquares(100, 10), {}, 0};
    return c;
}
const Case& letterCase() {
    static Case c{letters(), {}, 0};
    return c;
}

// Our operation on loop files, as the shape commands run it.
double runFiles(const Case& c, int keep, benchmark::State& state) {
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
    return area;
}

// Our operation on loops already in memory and turned the right way.
double runMemory(const Case& c, int keep, benchmark::State& state) {
    LoopSet a, b;
    a.pts = streamOf(c.a);
    b.pts = streamOf(c.b);
    ovl_buildInfos(a, 1.5);
    ovl_buildInfos(b, 1.5);
    double area = 0;
    for (auto _ : state) {
        LoopSet x = a, y = b;
        CrossingLists lists;
        ovl_findCrossings(x, -1, y, -1, lists);
        ovl_classify(x, -1, lists.a, y, -1, 0);
        ovl_classify(y, -1, lists.b, x, -1, 0);
        PassOutput out{};
        ovl_resetOutput(out, -1);
        ovl_trace(x, -1, y, -1, lists, keep, keep, 0, out);
        area = areaOf(out.buffer);
    }
    return area;
}

enum class Run { Files, Memory, Clipper };

// One case one way; ours report the area and its relative difference from Clipper's.
void bench(benchmark::State& state, const Case& (*which)(), int keep, Run run) {
    const Case& c = which();
    auto type = keep ? ClipperLib::ctIntersection : ClipperLib::ctUnion;
    const std::vector<Ring>* b = c.b.empty() ? nullptr : &c.b;
    if (run == Run::Clipper) {
        for (auto _ : state)
            benchmark::DoNotOptimize(clip(c.a, b, type));
        return;
    }
    setup();
    double ours = run == Run::Files ? runFiles(c, keep, state) : runMemory(c, keep, state);
    double theirs = clipperArea(clip(c.a, b, type), kScale);
    state.counters["area"] = ours;
    state.counters["rel_area_diff"] = std::fabs(ours - theirs) / theirs;
}

struct Entry {
    const char* name;
    const Case& (*which)();
    int keep;
    Run run;
};
const Entry kEntries[] = {
    {"StarUnion_Files", starCase, 0, Run::Files},
    {"StarUnion_Memory", starCase, 0, Run::Memory},
    {"StarUnion_Clipper", starCase, 0, Run::Clipper},
    {"StarIntersection_Files", starCase, 1, Run::Files},
    {"StarIntersection_Clipper", starCase, 1, Run::Clipper},
    {"GridUnion_Files", gridCase, 0, Run::Files},
    {"GridUnion_Clipper", gridCase, 0, Run::Clipper},
    {"LetterMerge_Files", letterCase, 0, Run::Files},
    {"LetterMerge_Clipper", letterCase, 0, Run::Clipper},
};
const bool kRegistered = [] {
    for (const Entry& e : kEntries)
        benchmark::RegisterBenchmark(e.name, bench, e.which, e.keep, e.run)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
