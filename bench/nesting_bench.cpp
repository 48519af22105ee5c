// Nesting depths of 2000 glyph-like loops of 50 points: 1000 letters, each an outline with a
// hole, set in lines like a page of text.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/path.h"

namespace {

Contour* ring(double cx, double cy, double radius, bool hole) {
    Contour* c = contour_create(50);
    for (int i = 0; i < 50; ++i) {
        double a = (i == 49 ? 0 : i) * 2 * M_PI / 49 * (hole ? -1 : 1);
        double r = radius * (1 + 0.08 * std::sin(5 * a));  // a little wobble, like a glyph
        ContourPoint p{i == 0 ? PT_START : PT_LINE, cx + r * std::cos(a),
                       cy + 1.3 * r * std::sin(a)};
        contour_addPoint(c, &p);
    }
    return c;
}

void BM_Nesting2000Loops(benchmark::State& state) {
    path_initModule();
    Path* page = path_create(2000);
    for (int letter = 0; letter < 1000; ++letter) {
        double cx = (letter % 40) * 12.0, cy = (letter / 40) * 16.0;
        path_addLoop(page, ring(cx, cy, 5, false));
        path_addLoop(page, ring(cx, cy, 2.5, true));
    }
    int32_t deepest = 0;
    for (auto _ : state) {
        deepest = path_computeNesting(page, 0.001);
        benchmark::DoNotOptimize(deepest);
    }
    state.counters["deepest"] = deepest;
    state.SetItemsProcessed(state.iterations() * 2000);
    path_cleanupModule();
}
BENCHMARK(BM_Nesting2000Loops)->Unit(benchmark::kMillisecond);

}  // namespace
