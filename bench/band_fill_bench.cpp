// The band fill of one large path side by side with Clipper 1 (the yardstick, linked only here)
// clipping the same scan lines as open paths: 1 000 circles of 50 edges (50 000 edges) over a
// 2 000 x 1 000 mm area, filled at 0.25 mm. The counters give the strokes and their total length
// after the 50 % inset for both, which must agree.
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contour.h"
#include "core/path.h"
#include "output/band_fill.h"

namespace {

constexpr double kD = 0.25;
constexpr double kScale = 1000;  // Clipper works in micrometres
constexpr int kColumns = 40, kRows = 25, kSides = 50;

struct XY {
    double x, y;
};

// The circles of radius 18 mm, 50 mm apart along and 40 mm across; no corner lies on a scan line.
std::vector<std::vector<XY>> circles() {
    std::vector<std::vector<XY>> out;
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const double cx = 25 + 50 * i + 0.0371, cy = 20 + 40 * j;
            std::vector<XY> ring;
            for (int k = 0; k < kSides; ++k) {
                const double a = 2 * M_PI * (k + 0.31) / kSides;
                ring.push_back({cx + 18 * std::cos(a), cy + 18 * std::sin(a)});
            }
            out.push_back(ring);
        }
    return out;
}

struct Modules {
    Modules() {
        contour_initModule();
        path_initModule();
    }
    ~Modules() {
        path_cleanupModule();
        contour_cleanupModule();
    }
};

Path* pathOf(const std::vector<std::vector<XY>>& rings) {
    Path* path = path_create(int32_t(rings.size()));
    for (const auto& ring : rings) {
        Contour* loop = contour_create(int32_t(ring.size()) + 1);
        for (size_t k = 0; k <= ring.size(); ++k) {
            const XY& p = ring[k % ring.size()];
            const ContourPoint q{k == 0 ? PT_START : PT_LINE, p.x, p.y};
            contour_addPoint(loop, &q);
        }
        path_addLoop(path, loop);
    }
    return path;
}

void BM_BandFill(benchmark::State& state) {
    Modules modules;
    Path* path = pathOf(circles());
    int64_t strokes = 0;
    double length = 0;
    for (auto _ : state) {
        Path* fill = band_fillPath(path, kD, BAND_START_PERCENT, BAND_INSET_PERCENT);
        Contour* loop = nullptr;
        path_getLoop(fill, 0, &loop);
        const int32_t n = contour_query(loop, CONTOUR_Q_COUNT, nullptr);
        const ContourPoint* p = contour_getPointData(loop);
        strokes = n / 2;
        length = 0;
        for (int32_t i = 0; i + 1 < n; i += 2)
            length += std::fabs(p[i + 1].y - p[i].y);
        path_destroy(fill);
    }
    path_destroy(path);
    state.counters["strokes"] = double(strokes);
    state.counters["length_mm"] = length;
}

void BM_ClipperScanLines(benchmark::State& state) {
    const auto rings = circles();
    ClipperLib::Paths loops;
    double xMin = HUGE_VAL, xMax = -HUGE_VAL, yMin = HUGE_VAL, yMax = -HUGE_VAL;
    for (const auto& ring : rings) {
        ClipperLib::Path p;
        for (const XY& q : ring) {
            p.push_back({ClipperLib::cInt(std::llround(q.x * kScale)),
                         ClipperLib::cInt(std::llround(q.y * kScale))});
            xMin = std::min(xMin, q.x), xMax = std::max(xMax, q.x);
            yMin = std::min(yMin, q.y), yMax = std::max(yMax, q.y);
        }
        loops.push_back(p);
    }
    int64_t strokes = 0;
    double length = 0;
    for (auto _ : state) {
        ClipperLib::Paths lines;
        for (double x = xMin + kD / 2; x < xMax - kD / 2; x += kD) {
            const auto X = ClipperLib::cInt(std::llround(x * kScale));
            lines.push_back({{X, ClipperLib::cInt((yMin - 1) * kScale)},
                             {X, ClipperLib::cInt((yMax + 1) * kScale)}});
        }
        ClipperLib::Clipper c;
        c.AddPaths(lines, ClipperLib::ptSubject, false);
        c.AddPaths(loops, ClipperLib::ptClip, true);
        ClipperLib::PolyTree tree;
        c.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        ClipperLib::Paths open;
        ClipperLib::OpenPathsFromPolyTree(tree, open);
        // The same inset as the fill: strokes no longer than twice the inset are left out.
        strokes = 0;
        length = 0;
        for (const ClipperLib::Path& p : open) {
            const double l = double(std::llabs(p.back().Y - p.front().Y)) / kScale;
            if (l > kD) {
                ++strokes;
                length += l - kD;
            }
        }
    }
    state.counters["strokes"] = double(strokes);
    state.counters["length_mm"] = length;
}

BENCHMARK(BM_BandFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperScanLines)->Unit(benchmark::kMillisecond);

}  // namespace
