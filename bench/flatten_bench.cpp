// Flattening a contour of 10 000 three-point arcs and 10 000 spline knots into line points.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/contour.h"
#include "core/flatten.h"

namespace {

Contour* makeSource() {
    Contour* c = contour_create(30100);
    auto add = [c](int32_t code, double x, double y) {
        ContourPoint p{code, x, y};
        contour_addPoint(c, &p);
    };
    add(PT_START, 0, 0);
    double x = 0;
    // 10 000 half circles of radius 2 along the x axis
    for (int i = 0; i < 10000; ++i) {
        add(PT_ARC, x + 2, 2);
        add(PT_BREAK, x + 4, 0);
        x += 4;
    }
    // 10 000 knots of a wave, in runs of 100 knots ended by a break
    for (int i = 1; i <= 10000; ++i) {
        add(i % 100 == 0 ? PT_BREAK : PT_SPLINE, x + 3.0 * i, 5 * std::sin(i * 0.7));
    }
    add(PT_LINE, x + 30003, 0);
    return c;
}

void BM_Flatten10000Arcs10000Knots(benchmark::State& state) {
    contour_initModule();
    Contour* source = makeSource();
    int64_t produced = 0;
    for (auto _ : state) {
        FlattenRequest rq{};
        rq.flags = FLAT_SPLINES | FLAT_ARCS | FLAT_CIRCLES;
        rq.source = source;
        rq.splineCode = rq.arcCode = rq.circleCode = PT_LINE;
        rq.splineTolerance = 0.05;
        rq.arcTolerance = 0.05;
        rq.circleTolerance = 0.05;
        Contour* out = contour_flatten(&rq);
        produced = arr_query(out->points, ARR_Q_COUNT);
        benchmark::DoNotOptimize(contour_getPointData(out));
        contour_destroy(out);
    }
    state.counters["points"] = double(produced);
    state.SetItemsProcessed(state.iterations() * produced);
    contour_cleanupModule();
}
BENCHMARK(BM_Flatten10000Arcs10000Knots)->Unit(benchmark::kMillisecond);

}  // namespace
