// Offset contours side by side with Clipper 1's ClipperOffset (mitred joins): lines of DejaVu
// Sans text flattened into an outline of 100 000 points, offset by +1 mm and by -0.5 mm. Ours runs
// as the shape commands call it, on loop files (orientation by nesting, the offset walk, the
// self-crossing removal and the merge of the result); its counter rel_area_diff is
// |ours - Clipper| / Clipper. Clipper squares corners whose mitre is longer than the one of a
// 30 degree corner, at the distance; ours cuts them at 1.5 times the distance.
#include <benchmark/benchmark.h>

#include <cmath>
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

void ours(benchmark::State& state, double d) {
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

void clipper(benchmark::State& state, double d) {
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

const bool kRegistered = [] {
    for (double d : {1.0, -0.5}) {
        std::string name = d > 0 ? "Plus1mm" : "Minus0.5mm";
        benchmark::RegisterBenchmark(("Offset" + name + "_Files").c_str(), ours, d)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Offset" + name + "_Clipper").c_str(), clipper, d)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
