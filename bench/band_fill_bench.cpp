// The band fill of one large path side by side with a plain in-memory scan-line fill of the same
// lines: 1 000 circles of 50 edges (50 000 edges) over a 2 000 x 1 000 mm area, filled at 0.25 mm.
// The counters give the strokes and their total length after the 50 % inset for both, which must
// agree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contour.h"
#include "core/path.h"
#include "output/band_fill.h"

namespace {

constexpr double kD = 0.25;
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

// The yardstick: a plain scan-line fill of the same lines in memory (edges sorted once, an active
// list swept along x, the crossings of each line sorted and paired, the same inset).
void BM_ScanLineFill(benchmark::State& state) {
    struct Edge {
        double x1, y1, x2, y2;
    };
    const auto rings = circles();
    int64_t strokes = 0;
    double length = 0;
    for (auto _ : state) {
        // The edges from the loops, the smaller x first; vertical ones cross no line.
        std::vector<Edge> sorted;
        double xMin = HUGE_VAL, xMax = -HUGE_VAL;
        for (const auto& ring : rings)
            for (size_t k = 0; k < ring.size(); ++k) {
                XY p = ring[k], q = ring[(k + 1) % ring.size()];
                if (p.x > q.x) std::swap(p, q);
                xMin = std::min(xMin, p.x), xMax = std::max(xMax, q.x);
                if (p.x < q.x) sorted.push_back({p.x, p.y, q.x, q.y});
            }
        std::sort(sorted.begin(), sorted.end(),
                  [](const Edge& a, const Edge& b) { return a.x1 < b.x1; });
        std::vector<const Edge*> active;
        std::vector<double> ys;
        std::vector<XY> out;
        size_t next = 0;
        strokes = 0;
        length = 0;
        for (double x = xMin + kD / 2; x < xMax - kD / 2; x += kD) {
            for (; next < sorted.size() && sorted[next].x1 <= x; ++next)
                active.push_back(&sorted[next]);
            active.erase(std::remove_if(active.begin(), active.end(),
                                        [x](const Edge* e) { return e->x2 <= x; }),
                         active.end());
            ys.clear();
            for (const Edge* e : active)
                ys.push_back(e->y1 + (e->y2 - e->y1) * (x - e->x1) / (e->x2 - e->x1));
            std::sort(ys.begin(), ys.end());
            for (size_t i = 0; i + 1 < ys.size(); i += 2)
                if (ys[i + 1] - ys[i] > kD) {
                    out.push_back({x, ys[i] + kD / 2});
                    out.push_back({x, ys[i + 1] - kD / 2});
                    ++strokes;
                    length += ys[i + 1] - ys[i] - kD;
                }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["strokes"] = double(strokes);
    state.counters["length_mm"] = length;
}

BENCHMARK(BM_BandFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLineFill)->Unit(benchmark::kMillisecond);

}  // namespace
