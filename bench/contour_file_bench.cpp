// A compact contour file of one million points (10 000 loops of 100 points): written from a path
// (each loop through the flattener, then the loop table) and read back point by point.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/app_identity.h"
#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/path.h"
#include "core/system.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace {

// makePath builds the loops in memory, contour_writeFromPath turns them into a file in the temp
// directory and hands back its name, and readBack opens that file by its full path. Setup has to
// exist before any of this, as it prepares the temp directory and the path module. The three
// benchmarks time the writing, the reading, and both in one pass.
constexpr int kLoops = 10000;
constexpr int kPerLoop = 100;

Path* makePath() {
    Path* p = path_create(kLoops);
    for (int l = 0; l < kLoops; ++l) {
        Contour* c = contour_create(kPerLoop);
        // A grid of 100 columns, 30 apart: loop 205 has its centre at (150, 60). With a radius of
        // 10 the circles stay clear of each other.
        double cx = (l % 100) * 30.0, cy = (l / 100) * 30.0;
        for (int i = 0; i < kPerLoop; ++i) {
            // Divided by kPerLoop - 1, so that the last point, i = 99, comes to the full turn and
            // closes the loop on the first.
            double a = 2 * M_PI * i / (kPerLoop - 1);
            ContourPoint pt{i == 0 ? PT_START : PT_LINE, cx + 10 * std::cos(a),
                            cy + 10 * std::sin(a)};
            contour_addPoint(c, &pt);
        }
        path_addLoop(p, c);
    }
    return p;
}

// Reads every point of a compact file; the sum of the coordinates.
double readBack(const std::string& file) {
    // Gives -1 if the file's info cannot be read, and the sum so far if the data ends early.
    ContourFileInfo info;
    if (contour_readInfo(file.c_str(), &info) != 0) return -1;
    const UniqueFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // The end is worked out in 64 bits, at 10 bytes a point: one million points take 10 000 000
    // bytes from dataOffset on.
    FioReader in(opened.get(), info.dataOffset, info.dataOffset + int64_t(info.pointCount) * 10);
    double sum = 0;
    for (int32_t i = 0; i < info.pointCount; ++i) {
        const uint8_t* p = in.next(CFILE_COMPACT_POINT_SIZE);
        if (!p) break;
        CompactPoint cp = cfile_decodeCompactPoint(p);
        sum += cp.x + cp.y;
    }
    return sum;
}

struct Setup {
    Setup() {
        cfg_initIdentity();
        sys_initTempDirectory();
        path_initModule();
    }
    // Undoes the constructor in reverse order.
    ~Setup() {
        path_cleanupModule();
        cfg_freeIdentity();
    }
};

void BM_WriteCompactFileOfAMillionPoints(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        state.PauseTiming();
        Path* p = makePath();
        // Empty on entry and filled in by the write; the deletion below needs it.
        char name[64] = "";
        state.ResumeTiming();
        ContourFileHeader h;
        if (contour_writeFromPath(p, name, sizeof name, nullptr, CFILE_DEST_TEMP, &h, nullptr, 0) !=
            0)
            state.SkipWithError("write failed");
        state.PauseTiming();
        file_deleteTemp(name);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLoops * kPerLoop);
}
BENCHMARK(BM_WriteCompactFileOfAMillionPoints)->Unit(benchmark::kMillisecond);

void BM_ReadBackCompactFileOfAMillionPoints(benchmark::State& state) {
    Setup setup;
    char name[64] = "";
    ContourFileHeader h;
    // Written once before the timing, so the passes read the same file.
    contour_writeFromPath(makePath(), name, sizeof name, nullptr, CFILE_DEST_TEMP, &h, nullptr, 0);
    std::string file = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    for (auto _ : state)
        benchmark::DoNotOptimize(readBack(file));
    file_deleteTemp(name);
    state.SetItemsProcessed(state.iterations() * kLoops * kPerLoop);
}
BENCHMARK(BM_ReadBackCompactFileOfAMillionPoints)->Unit(benchmark::kMillisecond);

void BM_WriteAndReadBackAMillionPoints(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        state.PauseTiming();
        Path* p = makePath();
        char name[64] = "";
        state.ResumeTiming();
        ContourFileHeader h;
        contour_writeFromPath(p, name, sizeof name, nullptr, CFILE_DEST_TEMP, &h, nullptr, 0);
        // Stays inside the timed part, so a pass covers writing, opening and decoding, but not
        // building the path or deleting the file.
        benchmark::DoNotOptimize(readBack(path_join(sys_kindDirectory(FILE_KIND_TEMP), name)));
        state.PauseTiming();
        file_deleteTemp(name);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLoops * kPerLoop);
}
BENCHMARK(BM_WriteAndReadBackAMillionPoints)->Unit(benchmark::kMillisecond);

}  // namespace
