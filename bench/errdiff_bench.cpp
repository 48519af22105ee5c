// Error diffusion of a wide band as the output device screens it: four channels with the noise
// of the default method, and the ink splits of the six- and eight-ink modes on the same band.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "colourmgmt/error_diffusion.h"

namespace {

// Times two steps on the same band size: errdiff_do, called for one channel after another, and
// errdiff_prepareOutputData, which gets all planes of an ink mode at once. Both work on buffers
// the benchmark hands over for writing, so the pictures are kept apart and copied in again with
// the timer paused. Contexts come from started() and go back through errdiff_cleanup.
constexpr int32_t kWidth = 20000;
constexpr int kRows = 1024;
constexpr size_t kPlane = size_t(kWidth) * kRows;  // a multiple of 4: no padding

// A smooth picture with some grain, every level from paper white to full ink.
std::vector<uint8_t> picture(unsigned seed) {
    std::vector<uint8_t> p(kPlane);
    uint32_t s = seed;
    for (int r = 0; r < kRows; ++r) {
        for (int x = 0; x < kWidth; ++x) {
            s = s * 1664525u + 1013904223u;
            // The ramp, the row term and three random bits add up to at most 255 + 127 + 7 = 389.
            // Values above 255 are folded back instead of wrapping, so 300 becomes 211 and the
            // picture has no hard edge from white to full ink.
            const int v = (x * 255 / (kWidth - 1) + r / 8 + int(s >> 29)) & 0x1FF;
            p[size_t(r) * kWidth + x] = uint8_t(v > 255 ? 511 - v : v);
        }
    }
    return p;
}

// Returns a context the caller must release with errdiff_cleanup. All values are set before
// errdiff_start; the row size of 20000 / 8 = 2500 bytes is one bit per pixel.
ErrDiffContext* started(int32_t mode) {
    ErrDiffContext* cx = nullptr;
    errdiff_init(&cx);
    const int32_t width = kWidth;
    const int32_t rowBytes = kWidth / 8;
    const double noise = 65.0;
    errdiff_setValue(cx, ERRDIFF_WIDTH, &width);
    errdiff_setValue(cx, ERRDIFF_ROW_BYTES, &rowBytes);
    errdiff_setValue(cx, ERRDIFF_NOISE, &noise);
    errdiff_setValue(cx, ERRDIFF_COLOUR_MODE, &mode);
    errdiff_start(cx);
    return cx;
}

void BM_DiffuseFourChannels(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> source;
    for (unsigned c = 0; c < 4; ++c)
        source.push_back(picture(c + 1));
    std::vector<uint8_t> band(kPlane);
    ErrDiffContext* cx = started(0x1);
    for (auto _ : state) {
        for (int c = 0; c < 4; ++c) {
            state.PauseTiming();
            std::memcpy(band.data(), source[c].data(), kPlane);
            state.ResumeTiming();
            if (errdiff_do(cx, band.data(), 0, kRows, c) != ERRDIFF_OK) state.SkipWithError("do");
            benchmark::DoNotOptimize(band.data());
        }
    }
    // Counts every channel: 4 x 20.48 = 81.92 million pixels per iteration, turned into a rate by
    // the library.
    state.counters["MPix"] = benchmark::Counter(
        double(state.iterations()) * 4 * double(kPlane) / 1e6, benchmark::Counter::kIsRate);
    errdiff_cleanup(&cx);
}
BENCHMARK(BM_DiffuseFourChannels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SplitInks(benchmark::State& state) {
    const int32_t mode = int32_t(state.range(0));
    // The mode decides the number of planes. It must be at least four, because the four source
    // pictures are copied into the first planes.
    const int planes = errdiff_channels(mode);
    std::vector<std::vector<uint8_t>> source;
    for (unsigned c = 0; c < 4; ++c)
        source.push_back(picture(c + 1));
    std::vector<std::vector<uint8_t>> band(planes, std::vector<uint8_t>(kPlane));
    std::vector<uint8_t*> ptrs;
    for (auto& p : band)
        ptrs.push_back(p.data());
    ErrDiffContext* cx = started(mode);
    for (auto _ : state) {
        state.PauseTiming();
        // Planes beyond the fourth are not reset and still hold what the previous iteration left
        // there.
        for (int c = 0; c < 4; ++c)
            std::memcpy(band[c].data(), source[c].data(), kPlane);
        state.ResumeTiming();
        if (errdiff_prepareOutputData(cx, ptrs.data(), 0, kRows, 4) != ERRDIFF_OK) {
            state.SkipWithError("split");
        }
        benchmark::DoNotOptimize(ptrs.data());
    }
    // Counts the band once, whatever the number of planes, so this rate is not comparable with
    // that of the four-channel run.
    state.counters["MPix"] = benchmark::Counter(double(state.iterations()) * double(kPlane) / 1e6,
                                                benchmark::Counter::kIsRate);
    errdiff_cleanup(&cx);
}
BENCHMARK(BM_SplitInks)
    ->Arg(0x4)
    ->Arg(0x10)
    ->Arg(0x20)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
