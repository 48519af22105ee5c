// The TIFF filter's reader delivering 10 000 x 10 000 images in the filter's bands (15 000 000
// bytes each, a new block a band), side by side with libtiff reading the same files scanline by
// scanline; and the reduction of each to a 500 kB preview. Grey and RGB, uncompressed and
// PackBits (bench/tiff_bench_support.h).
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/framework/bitmap_filter.h"
#include "plugins/tiffread/tiff_reader.h"
#include "tiff_bench_support.h"

// The framework wants the record of a plug-in; the benchmark is none and shows no progress.
const PfPlugin pf_plugin = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

constexpr uint32_t kSide = kalbench::kTiffSide;

std::string file(bool rgb, bool packbits) {
    return kalbench::benchTiff(rgb, packbits);
}

void BM_FilterBands(benchmark::State& state) {
    const std::string p = file(state.range(0), state.range(1));
    for (auto _ : state) {
        TiffReader reader;
        if (reader.open(p.c_str(), 0) != 0) state.SkipWithError("not opened");
        const BfImage& image = reader.image();
        const int64_t rowSize = bf_rowSize(image.bits, image.width);
        for (int32_t done = 0; done < image.height;) {
            const int32_t rows =
                int32_t(std::min<int64_t>(BF_BAND_MEMORY / rowSize, image.height - done));
            auto* band = static_cast<uint8_t*>(std::malloc(size_t(rows * rowSize)));
            reader.readRows(band, rows, size_t(rowSize));
            benchmark::DoNotOptimize(band[0]);
            std::free(band);
            done += rows;
        }
    }
}

void BM_LibtiffScanlines(benchmark::State& state) {
    const std::string p = file(state.range(0), state.range(1));
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(p.c_str(), "r");
        std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; y < kSide; ++y)
            TIFFReadScanline(tif, row.data(), y, 0);
        benchmark::DoNotOptimize(row[0]);
        TIFFClose(tif);
    }
}

void BM_Preview500k(benchmark::State& state) {
    const std::string p = file(state.range(0), state.range(1));
    for (auto _ : state) {
        TiffReader reader;
        if (reader.open(p.c_str(), 0) != 0) state.SkipWithError("not opened");
        int32_t rows = 0;
        std::free(bf_reduce(reader, 500000, nullptr, &rows));
    }
}

}  // namespace

// Arguments: RGB, PackBits.
BENCHMARK(BM_FilterBands)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffScanlines)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview500k)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
