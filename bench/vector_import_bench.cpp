// The vector import on a 40 MB EPS of the Illustrator dialect (200 000 loops of four curves,
// written into TMPDIR before the first run, with a prolog that defines its operators for
// Ghostscript): detection and conversion to paths, beside Ghostscript's bbox device on the same
// file. The conversion's memory besides the paths is the rise of the process's peak resident size
// over the run (counter peak_mb).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_identity.h"
#include "core/path.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "exchange/import.h"
#include "exchange/import_convert.h"

extern char** environ;

namespace {

constexpr int kLoops = 200000;

std::string tmpDir() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp ? tmp : "/tmp";
}

// Four curves round a circle per loop, the circles on a grid, in points with two decimals.
std::string file() {
    const std::string p = tmpDir() + "/bench_row5.eps";
    if (std::filesystem::exists(p)) return p;
    std::ofstream out(p, std::ios::binary);
    out << "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n"
           "%%BoundingBox: 0 0 20000 20000\n%%BeginProlog\n"
           "/m {moveto} bind def /c {curveto} bind def /k {setcmykcolor} bind def\n"
           "/f {fill} bind def\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n0 0 0 1 k\n";
    char line[160];
    for (int i = 0; i < kLoops; ++i) {
        const double cx = 50 + (i % 400) * 50.0, cy = 50 + (i / 400) * 40.0, r = 15 + i % 7;
        const double k = 0.5523 * r;
        std::snprintf(line, sizeof line, "%.2f %.2f m\n", cx + r, cy);
        out << line;
        const double pts[4][6] = {
            {cx + r, cy + k, cx + k, cy + r, cx, cy + r},
            {cx - k, cy + r, cx - r, cy + k, cx - r, cy},
            {cx - r, cy - k, cx - k, cy - r, cx, cy - r},
            {cx + k, cy - r, cx + r, cy - k, cx + r, cy},
        };
        for (const auto& q : pts) {
            std::snprintf(line, sizeof line, "%.2f %.2f %.2f %.2f %.2f %.2f c\n", q[0], q[1], q[2],
                          q[3], q[4], q[5]);
            out << line;
        }
        out << "f\n";
    }
    out << "%%Trailer\n%%EOF\n";
    return p;
}

struct Setup {
    Setup() {
        cfg_initIdentity();
        sys_initTempDirectory();
        path_initModule();
    }
    ~Setup() {
        path_cleanupModule();
        cfg_freeIdentity();
    }
};

int64_t statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key) {
            int64_t kb = 0;
            status >> kb;
            return kb;
        }
    return 0;
}

int toPaths(ImportRequest*, ImportConversion* c) {
    Path* path = contour_readRawFile(c->stream.name, nullptr);
    benchmark::DoNotOptimize(path);
    if (path) path_destroy(path);
    return 0;
}

int noPaths(ImportRequest*, ImportConversion* c) {
    benchmark::DoNotOptimize(c->stream.count);
    return 0;
}

void convert(benchmark::State& state, const std::string& p, ImportResultStep step) {
    ImportRequest req{};
    req.type = 1;
    fsys_splitPath(p.c_str(), &req.sourceFile);
    fsys_splitPath((tmpDir() + "/bench_import.out").c_str(), &req.outputFile);
    if (imp_detectType(&req) != IMP_OK || req.creatorId != 5) state.SkipWithError("not detected");
    if (convert_it(&req, nullptr, step) != IMP_OK) state.SkipWithError("not converted");
}

// The conversion alone, and the rise of the peak resident size while it runs; first, before
// any path was read back.
void BM_ConversionMemory(benchmark::State& state) {
    Setup setup;
    const std::string p = file();
    int64_t rise = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = statusKb("VmRSS:");
        convert(state, p, noPaths);
        rise = std::max(rise, statusKb("VmHWM:") - before);
    }
    state.counters["peak_mb"] = double(rise) / 1024;
}
BENCHMARK(BM_ConversionMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DetectAndConvertToPaths(benchmark::State& state) {
    Setup setup;
    const std::string p = file();
    for (auto _ : state)
        convert(state, p, toPaths);
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(p)));
}
BENCHMARK(BM_DetectAndConvertToPaths)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GhostscriptBbox(benchmark::State& state) {
    std::string p = file();
    for (auto _ : state) {
        std::string args[] = {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", p};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                        args[4].data(), args[5].data(), nullptr};
        pid_t pid = -1;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 0, 0);
        if (posix_spawnp(&pid, "gs", &fa, nullptr, argv, environ) != 0)
            state.SkipWithError("gs did not start");
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(p)));
}
BENCHMARK(BM_GhostscriptBbox)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
