// One object of 1 000 000 points printed on a PostScript printer: a filled ring of two loops of
// 500 000 points each, 100 and 50 mm across, tiled under the default point limit of 1 000; and
// the same path unfilled, written in chunks. Items per second are path records.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "output/output_writers.h"
#include "output/path_buffer.h"
#include "output/print.h"

namespace {

constexpr int kLoopPoints = 500000;
int64_t gBytes;

void fillPath() {
    cmdl_pathBufferOpen(nullptr, PATHBUF_F_LOOP_BOXES);
    for (double radius : {50.0, 25.0})
        for (int i = 0; i < kLoopPoints; ++i) {
            const double a = 2 * M_PI * double(i % (kLoopPoints - 1)) / (kLoopPoints - 1);
            const double p[2] = {100 + radius * std::sin(a), 100 + radius * std::cos(a)};
            cmdl_pathBufferAdd(nullptr, i == 0 ? 1 : 2, p);
        }
    cmdl_pathBufferAdd(nullptr, 0, nullptr);
}

void printRing(benchmark::State& state) {
    fillPath();
    prn_module().record = std::make_unique<PrintRecord>();
    PrintRecord& r = *prn_record();
    r.isPostScript = 1;
    r.xScale = r.yScale = 600 / 25.4;
    r.xUnit = 0.01 / r.xScale;
    r.yUnit = 0.01 / r.yScale;
    r.capabilities[0] = 1;
    r.pointLimit = 1000;
    output_writers().portWrite = [](PortSettings*, const void*, int32_t length) -> int32_t {
        gBytes += length ? length : 24;
        return 0;
    };
    int32_t tiles = 0;
    for (auto _ : state) {
        gBytes = 0;
        r.fillObjects = int16_t(state.range(0));
        prn_emitPath(nullptr, nullptr);
        tiles = r.tileCount;
    }
    state.SetItemsProcessed(state.iterations() * 2 * kLoopPoints);
    state.counters["tiles"] = tiles;
    state.counters["retries"] = r.retryCount;
    state.counters["bytes"] = double(gBytes);
    prn_module().record.reset();
    cmdl_pathBufferClose();
}
BENCHMARK(printRing)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
