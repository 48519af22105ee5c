// Rounding the corners of a closed staircase outline: five points per corner (four on each step's
// straight run, one at its corner), so 20 000 corners make an outline of 100 000 points. Twice the
// corners should take about twice the time.
#include <benchmark/benchmark.h>

#include "core/contour.h"
#include "core/path.h"
#include "shapes/corner_round.h"

namespace {

Contour* staircase(int32_t corners) {
    Contour* c = contour_create(corners * 5 + 4);
    auto add = [c](int32_t code, double x, double y) {
        ContourPoint p{code, x, y};
        contour_addPoint(c, &p);
    };
    add(PT_START, 0, 0);
    double x = 0, y = 0;
    for (int32_t k = 0; k < corners; ++k) {
        const bool across = k % 2 == 0;
        for (int i = 1; i <= 5; ++i)
            add(PT_LINE, across ? x + 2 * i : x, across ? y : y + 2 * i);
        (across ? x : y) += 10;
    }
    add(PT_LINE, x, 0);
    add(PT_LINE, 0, 0);
    return c;
}

void BM_RoundStaircaseCorners(benchmark::State& state) {
    contour_initModule();
    path_initModule();
    Contour* source = staircase(int32_t(state.range(0)));
    const double radius = 1;
    int64_t points = 0;
    for (auto _ : state) {
        Contour* out = round_roundCorners(source, &radius, ROUND_OUTER | ROUND_INNER);
        points = contour_query(out, CONTOUR_Q_COUNT, nullptr);
        benchmark::DoNotOptimize(contour_getPointData(out));
        if (out != source) contour_destroy(out);
    }
    state.counters["corners"] = double(state.range(0));
    state.counters["points_out"] = double(points);
    contour_destroy(source);
    path_cleanupModule();
    contour_cleanupModule();
}
BENCHMARK(BM_RoundStaircaseCorners)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
