// The colour library's conversions: 10 million pixels through a colour-managed conversion table
// (ICC device link, then the tone curves) beside LittleCMS's cmsDoTransform alone with the same
// profiles, intent and pixel formats; the curves-only path; building a link against finding it in
// the profile cache.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/conversion_table.h"
#include "colourmgmt/link_cache.h"

namespace {

const std::string kSrgb = "/usr/share/color/icc/sRGB.icc";
const std::string kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr int kPixels = 10'000'000;
constexpr int kRun = 10'000;  // pixels per call, about a band row

struct Settings {
    CCalibSettings calib;
    CColorSettings colour;
    CRasterSettings raster;
};

Settings& settings() {
    static Settings s;
    return s;
}

enum Path { CURVES_ONLY, BUILT_LINK, CACHED_LINK };

std::unique_ptr<ConversionTable> table(const std::string& input, Path path) {
    auto t = std::make_unique<ConversionTable>();
    Settings& s = settings();
    t->bind(s.calib, s.colour, s.raster);
    t->inputProfile = input;
    t->outputProfile = kCmyk;
    if (path == CURVES_ONLY) return t;
    t->flags |= CT_FLAG_MANAGED;
    if (path == CACHED_LINK) {
        // Built and written once, then read back from the cache as a later job does.
        static LinkCache cache;
        const std::string dir = std::filesystem::temp_directory_path() / "colour_bench_links/";
        std::filesystem::create_directories(dir);
        cache.cacheDir = dir;
        ConversionTable first;
        first.bind(s.calib, s.colour, s.raster);
        first.inputProfile = input;
        first.outputProfile = kCmyk;
        first.flags |= CT_FLAG_MANAGED;
        first.cacheDir = dir;
        first.attachCache(&cache);
        first.check();
        t->attachCache(&cache);
    }
    t->check();
    return t;
}

template <class Sample>
std::vector<Sample> pixels(int channels) {
    std::vector<Sample> px(size_t(kRun) * size_t(channels));
    uint32_t seed = 1;
    for (auto& v : px)
        v = Sample((seed = seed * 1103515245u + 12345u) >> 8);
    return px;
}

void setCounters(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void BM_Rgb8_Table(benchmark::State& state, Path path) {
    auto t = table(kSrgb, path);
    if (path != CURVES_ONLY && !t->linkReady()) state.SkipWithError("no link");
    const std::vector<uint8_t> in = pixels<uint8_t>(3);
    std::vector<uint8_t> out(size_t(kRun) * 4);
    for (auto _ : state) {
        for (int n = 0; n < kPixels; n += kRun)
            t->process(in.data(), out.data(), 3, kRun, 1, 0);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state);
}

void BM_Cmyk16_Table(benchmark::State& state, Path path) {
    auto t = table(kCmyk, path);
    if (!t->linkReady()) state.SkipWithError("no link");
    const std::vector<uint16_t> in = pixels<uint16_t>(4);
    std::vector<uint16_t> out(size_t(kRun) * 4);
    for (auto _ : state) {
        for (int n = 0; n < kPixels; n += kRun)
            t->process(in.data(), out.data(), 4, kRun, 3, CT_SAMPLES_16);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state);
}

template <class Sample>
void littleCms(benchmark::State& state, const std::string& input, cmsUInt32Number inFormat,
               cmsUInt32Number outFormat, int channels) {
    cmsHPROFILE in = cmsOpenProfileFromFile(input.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(kCmyk.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, inFormat, out, outFormat, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    const std::vector<Sample> src = pixels<Sample>(channels);
    std::vector<Sample> dst(size_t(kRun) * 4);
    for (auto _ : state) {
        for (int n = 0; n < kPixels; n += kRun)
            cmsDoTransform(t, src.data(), dst.data(), kRun);
        benchmark::DoNotOptimize(dst.data());
    }
    cmsDeleteTransform(t);
    setCounters(state);
}

void BM_Rgb8_LittleCms(benchmark::State& state) {
    littleCms<uint8_t>(state, kSrgb, TYPE_RGB_8, TYPE_CMYK_8, 3);
}

void BM_Cmyk16_LittleCms(benchmark::State& state) {
    littleCms<uint16_t>(state, kCmyk, TYPE_CMYK_16, TYPE_CMYK_16, 4);
}

// Building a link and writing it into the cache, against loading it from there.
void BM_LinkBuild(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path() / "colour_bench_cache/";
    std::filesystem::create_directories(dir);
    for (auto _ : state) {
        LinkCache cache;
        cache.cacheDir = dir;
        auto t = table(kSrgb, CURVES_ONLY);
        t->flags |= CT_FLAG_MANAGED;
        t->cacheDir = dir;
        t->attachCache(&cache);
        t->check();
        state.PauseTiming();
        for (const auto& e : cache.entries)
            std::filesystem::remove(e->linkFile);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}

void BM_LinkCacheHit(benchmark::State& state) {
    const std::string dir = std::filesystem::temp_directory_path() / "colour_bench_cache/";
    std::filesystem::create_directories(dir);
    LinkCache cache;
    cache.cacheDir = dir;
    {
        auto t = table(kSrgb, CURVES_ONLY);
        t->flags |= CT_FLAG_MANAGED;
        t->cacheDir = dir;
        t->attachCache(&cache);
        t->check();
    }
    for (auto _ : state) {
        auto t = table(kSrgb, CURVES_ONLY);
        t->flags |= CT_FLAG_MANAGED;
        t->attachCache(&cache);
        t->check();
        if (!(t->flags & CT_FLAG_LINK_LOADED)) state.SkipWithError("no cache hit");
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK_CAPTURE(BM_Rgb8_Table, built_link, BUILT_LINK)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rgb8_Table, cached_link, CACHED_LINK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb8_LittleCms)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rgb8_Table, curves_only, CURVES_ONLY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cmyk16_Table, built_link, BUILT_LINK)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cmyk16_Table, cached_link, CACHED_LINK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmyk16_LittleCms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkCacheHit)->Unit(benchmark::kMillisecond);

}  // namespace
