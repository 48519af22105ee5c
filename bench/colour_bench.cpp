// The colour library's conversions: 10 million pixels through ProcessColorChanges of a job with
// colour-managed tables (ICC device link, then the tone curves) beside LittleCMS's cmsDoTransform
// alone with the same profiles, intent and pixel formats; the curves-only path of an unmanaged
// table; building a link against finding it in the profile cache.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/conversion_table.h"
#include "colourmgmt/link_cache.h"
#include "colourmgmt/settings_storage.h"
#include "colourmgmt/tonwerk_app.h"

namespace {

// The pixel benchmarks push one buffer of pseudo-random samples through a conversion again and
// again, so that the library and LittleCMS get the same input. Job writes profiles, an INI file
// and a settings storage below the temp directory and then starts the library. The tonwerk_
// functions take no job argument, so the Job object has to live as long as they are called. The
// link benchmarks go without Job: they bind single ConversionTable objects to the shared settings
// and attach them to a LinkCache.
const std::string kSrgb = "/usr/share/color/icc/sRGB.icc";
const std::string kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr int kPixels = 10'000'000;
// Has to divide kPixels: 10 000 000 / 10 000 makes 1 000 calls a pass. With a remainder the loops
// would convert more pixels than setCounters reports.
constexpr int kRun = 10'000;  // pixels per call, about a band row

struct Settings {
    CCalibSettings calib;
    CColorSettings colour;
    CRasterSettings raster;
};

// Made at the first call and kept until the program ends, so the three objects outlive the tables
// bound to them.
Settings& settings() {
    static Settings s;
    return s;
}

// One job as the output device runs it: RGB table 1 and CMYK table 1 colour-managed to
// default_cmyk.icc (intent value 2, perceptual), RGB table 2 with its curves only.
class Job {
  public:
    Job() {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() / "colour_bench_job";
        // A run that was broken off leaves its directory behind, and copy_file throws if its
        // target exists.
        fs::remove_all(dir_);
        for (const char* sub : {"/config", "/profiles", "/cache"})
            fs::create_directories(dir_ + sub);
        fs::copy_file(kSrgb, dir_ + "/profiles/sRGB.icc");
        fs::copy_file(kCmyk, dir_ + "/profiles/default_cmyk.icc");
        setenv("KALVIO_CONFIG_DIR", (dir_ + "/config").c_str(), 1);
        // Has to be complete before the library starts below. The stream is a temporary, so the
        // file is flushed and closed at the end of the statement.
        std::ofstream(dir_ + "/config/KAL32.INI")
            << "[Settings]\nInputProfiles=" << dir_ << "/profiles/\nOutputProfiles=" << dir_
            << "/profiles/\nProfileCache=" << dir_ << "/cache/\n";
        CQualSettings quality;
        // TABLE_RGB_2 gets no managed flag here, which leaves it to the curves_only run.
        quality.flags |= QUAL_FLAG_OUTPUT_PROFILE | qual_managedFlag(TABLE_RGB_1) |
                         qual_managedFlag(TABLE_CMYK_1);
        quality.outputProfile = "default_cmyk.icc";
        quality.rgbProfile1 = "sRGB.icc";
        quality.cmykProfile1 = "default_cmyk.icc";
        CCalibSettings calib;
        CColorSettings colour;
        const std::string storage = dir_ + "/job.stg";
        StorageHandle root;
        cm_createStorageFile(&root, storage.c_str(), 0, CM_STGM_CREATE);
        for (CSettings* o : std::initializer_list<CSettings*>{&quality, &calib, &colour}) {
            if (SettingsStream* st =
                    cm_createStream(&root, o->streamName.c_str(), 0, CM_STGM_CREATE)) {
                o->SaveValues(*st);
                cm_closeStream(&root, st);
            }
        }
        // Released before tonwerk_initJob is given the same file by its path.
        cm_releaseStorage(&root);
        tonwerk_start();
        tonwerk_initJob(storage.c_str(), "KAL32.INI");
        // Checked here to keep this work out of the timing loops; managed() tells afterwards
        // whether the link is ready.
        tonwerk_checkProfiles(TABLE_RGB_1);
        tonwerk_checkProfiles(TABLE_CMYK_1);
    }
    // Takes down in reverse: the job, then the library, and the files last.
    ~Job() {
        tonwerk_cleanupJob();
        tonwerk_end();
        std::filesystem::remove_all(dir_);
    }
    // Kinds count from 1 and the tables from 0, so kind 1 reads tables[0].
    bool managed(int kind) const { return tonwerk_app()->tables[size_t(kind - 1)]->linkReady(); }

  private:
    std::string dir_;
};

// A colour-managed table whose link is not made yet.
std::unique_ptr<ConversionTable> managedTable() {
    auto t = std::make_unique<ConversionTable>();
    Settings& s = settings();
    t->bind(s.calib, s.colour, s.raster);
    t->inputProfile = kSrgb;
    t->outputProfile = kCmyk;
    t->flags |= CT_FLAG_MANAGED;
    return t;
}

template <class Sample>
std::vector<Sample> pixels(int channels) {
    std::vector<Sample> px(size_t(kRun) * size_t(channels));
    // The fixed seed gives the same samples at each call. The shift drops the low bits, which
    // repeat after few steps in such a generator, and the cast keeps the lowest 8 or 16 bits of
    // the rest: the first state, 1103527590, gives 4310654, stored as 126 or 50814.
    uint32_t seed = 1;
    for (auto& v : px)
        v = Sample((seed = seed * 1103515245u + 12345u) >> 8);
    return px;
}

void setCounters(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void BM_Rgb8_ProcessColorChanges(benchmark::State& state, int kind) {
    Job job;
    // Only the managed table needs a link. No return is needed, as a timing loop entered after
    // SkipWithError makes no pass.
    if (kind == TABLE_RGB_1 && !job.managed(kind)) state.SkipWithError("no link");
    const std::vector<uint8_t> in = pixels<uint8_t>(3);
    // Four samples a pixel, enough for CMYK output.
    std::vector<uint8_t> out(size_t(kRun) * 4);
    for (auto _ : state) {
        for (int n = 0; n < kPixels; n += kRun)
            tonwerk_processColorChanges(in.data(), out.data(), 3, kRun, kind, 0);
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state);
}

void BM_Cmyk16_ProcessColorChanges(benchmark::State& state) {
    Job job;
    if (!job.managed(TABLE_CMYK_1)) state.SkipWithError("no link");
    const std::vector<uint16_t> in = pixels<uint16_t>(4);
    std::vector<uint16_t> out(size_t(kRun) * 4);
    for (auto _ : state) {
        for (int n = 0; n < kPixels; n += kRun)
            tonwerk_processColorChanges(in.data(), out.data(), 4, kRun, TABLE_CMYK_1,
                                        int(CT_SAMPLES_16));
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state);
}

template <class Sample>
void littleCms(benchmark::State& state, const std::string& input, cmsUInt32Number inFormat,
               cmsUInt32Number outFormat, int channels) {
    cmsHPROFILE in = cmsOpenProfileFromFile(input.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(kCmyk.c_str(), "r");
    // The transform keeps what it needs of the profiles, so both can be closed before it is used.
    cmsHTRANSFORM t = cmsCreateTransform(in, inFormat, out, outFormat, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    // The channel count has to match inFormat, or cmsDoTransform would read past the end of src.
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
        // A new cache for each pass, declared before the table so that it is destroyed after it.
        LinkCache cache;
        cache.cacheDir = dir;
        auto t = managedTable();
        t->cacheDir = dir;
        t->attachCache(&cache);
        t->check();
        // The link files are deleted off the clock, so that the next pass cannot find them and has
        // to build again.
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
        // This table fills the cache and is gone before the timing starts; what the loop finds
        // comes from the cache alone.
        auto t = managedTable();
        t->cacheDir = dir;
        t->attachCache(&cache);
        t->check();
    }
    for (auto _ : state) {
        auto t = managedTable();
        t->attachCache(&cache);
        t->check();
        // Without this check a miss would be timed as if it were a hit.
        if (!(t->flags & CT_FLAG_LINK_LOADED)) state.SkipWithError("no cache hit");
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK_CAPTURE(BM_Rgb8_ProcessColorChanges, icc, int(TABLE_RGB_1))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb8_LittleCms)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rgb8_ProcessColorChanges, curves_only, int(TABLE_RGB_2))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmyk16_ProcessColorChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmyk16_LittleCms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkCacheHit)->Unit(benchmark::kMillisecond);

}  // namespace
