// Offset contours side by side with Clipper 1's ClipperOffset and GEOS's buffer (mitred joins):
// lines of DejaVu Sans text flattened into an outline of 100 000 points, offset by +1 mm and by
// -0.5 mm; a random star of 1 000 vertices and a lattice of 400 circles of 64 vertices, offset by
// +1 mm. Ours runs
// as the shape commands call it, on loop files (orientation by nesting, the offset walk, the
// self-crossing removal and the merge of the result); its counter rel_area_diff is
// |ours - Clipper| / Clipper. Clipper squares corners whose mitre is longer than the one of a
// 30 degree corner, at the distance; ours cuts them at 1.5 times the distance.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "shape_bench_support.h"
#include "shapes/offset.h"

namespace {

using namespace shapebench;

constexpr size_t kPoints = 100000;
constexpr double kScale = 1e6;
// The mitre of a 30 degree corner: 1 / sin 15 degrees times the distance.
constexpr double kMiterLimit = 3.8637033051562732;

// Lines of text, 20 mm letters, until the outline holds 100 000 points.
const std::vector<Ring>& text() {
    static std::vector<Ring> rings = [] {
        std::vector<Ring> out;
        BenchFont font;
        const std::string line = "Offset contours around every letter of a sign, 0123456789 & more";
        size_t points = 0;
        double y = 0;
        while (points < kPoints && font.ok()) {
            double x = 0;
            for (char ch : line) {
                size_t before = out.size();
                double advance =
                    font.letter(FT_ULong(static_cast<unsigned char>(ch)), 20, x, y, out);
                if (advance > 0) x += advance + 1;
                for (size_t k = before; k < out.size(); ++k)
                    points += out[k].size() + 1;
                if (points >= kPoints) break;
            }
            y -= 26;
        }
        return out;
    }();
    return rings;
}

// A star with jittered angles and radii, 1 000 vertices.
const std::vector<Ring>& star() {
    static std::vector<Ring> rings = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> jitter(0, 0.8), depth(0.5, 1);
        Ring r;
        for (int k = 0; k < 1000; ++k) {
            double a = 2 * M_PI * (k + jitter(rng)) / 1000, d = 100 * depth(rng);
            r.push_back({d * std::cos(a), d * std::sin(a)});
        }
        return std::vector<Ring>{r};
    }();
    return rings;
}

// 20 x 20 circles of radius 4, 10 mm apart.
const std::vector<Ring>& lattice() {
    static std::vector<Ring> rings = [] {
        std::vector<Ring> out;
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 20; ++i) {
                Ring r;
                for (int k = 0; k < 64; ++k) {
                    double a = 2 * M_PI * k / 64;
                    r.push_back({10 * i + 4 * std::cos(a), 10 * j + 4 * std::sin(a)});
                }
                out.push_back(r);
            }
        return out;
    }();
    return rings;
}

using Input = const std::vector<Ring>& (*)();

void ours(benchmark::State& state, Input text, double d) {
    setup();
    const std::vector<ContourPoint> pts = streamOf(text());
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string source = writeFile(pts);
        char dest[256];
        state.ResumeTiming();
        contour_offsetFile(source.c_str(), dest, d, 1);
        state.PauseTiming();
        area = areaOf(readFile(dest));
        removeTemp(source);
        removeTemp(dest);
        state.ResumeTiming();
    }
    ClipperLib::ClipperOffset co(kMiterLimit);
    co.AddPaths(pathsOf(text(), kScale), ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths theirs;
    co.Execute(theirs, d * kScale);
    double reference = clipperArea(theirs, kScale);
    state.counters["points"] = double(pts.size());
    state.counters["area"] = area;
    state.counters["rel_area_diff"] = std::fabs(area - reference) / reference;
}

void clipper(benchmark::State& state, Input text, double d) {
    const ClipperLib::Paths paths = pathsOf(text(), kScale);
    double area = 0;
    for (auto _ : state) {
        ClipperLib::ClipperOffset co(kMiterLimit);
        co.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        ClipperLib::Paths out;
        co.Execute(out, d * kScale);
        area = clipperArea(out, kScale);
    }
    state.counters["area"] = area;
}

// The buffer of the region (the loops united first, outside the timing).
void geos(benchmark::State& state, Input text, double d) {
    Geos g;
    GEOSGeometry* region = g.region(text());
    double area = 0;
    for (auto _ : state) {
        GEOSGeometry* r = GEOSBufferWithStyle_r(g.h, region, d, 8, GEOSBUF_CAP_FLAT,
                                                GEOSBUF_JOIN_MITRE, kMiterLimit);
        area = g.area(r);
        GEOSGeom_destroy_r(g.h, r);
    }
    GEOSGeom_destroy_r(g.h, region);
    state.counters["area"] = area;
}

struct Entry {
    const char* name;
    Input input;
    double d;
};
const Entry kEntries[] = {{"TextPlus1mm", text, 1.0},
                          {"TextMinus0.5mm", text, -0.5},
                          {"Star1kPlus1mm", star, 1.0},
                          {"CircleLatticePlus1mm", lattice, 1.0}};

const bool kRegistered = [] {
    for (const Entry& e : kEntries) {
        std::string name = e.name;
        benchmark::RegisterBenchmark((name + "_Ours").c_str(), ours, e.input, e.d)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "_Clipper").c_str(), clipper, e.input, e.d)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "_Geos").c_str(), geos, e.input, e.d)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
