// The vector import of the formats besides EPS: a 12 MB HP-GL file of 200 000 squares from the
// detection to the paths, beside hp2xx turning the same file into EPS, and a file of 60 000
// squares (a point-data object holds at most 65 535 loops) on to the object in a document; DXF
// files of 1 000 000 and 2 000 000 LINE entities from the detection to the paths, whose times grow
// linearly. The files are written into TMPDIR before the first run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/app_identity.h"
#include "core/array.h"
#include "core/contour.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/objects.h"
#include "exchange/import.h"
#include "exchange/import_convert.h"
#include "exchange/import_objects.h"
#include "resources/res_set.h"

// Handed to posix_spawnp so that hp2xx runs with this process's environment.
extern char** environ;

namespace {

std::string tmpDir() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp ? tmp : "/tmp";
}

// Squares of 500 units on a grid, each a pen-up move and four pen-down lines.
std::string hpglFile(int squares) {
    // The count is part of the name, so the files of 60 000 and 200 000 squares exist side by
    // side. An existing file is reused without looking at its contents.
    const std::string p = tmpDir() + "/bench_squares_" + std::to_string(squares) + ".plt";
    if (std::filesystem::exists(p)) return p;
    std::ofstream out(p, std::ios::binary);
    out << "IN;SP1;PA;\n";
    char line[160];
    for (int i = 0; i < squares; ++i) {
        // 500 squares to a row at a pitch of 700 units, which leaves gaps of 200 between sides of
        // 500. Square 501 starts at x = 1700, y = 1700.
        const int x = 1000 + (i % 500) * 700, y = 1000 + (i / 500) * 700;
        std::snprintf(line, sizeof line, "PU%d,%d;PD%d,%d,%d,%d,%d,%d,%d,%d;\n", x, y, x + 500, y,
                      x + 500, y + 500, x, y + 500, x, y);
        out << line;
    }
    out << "PU0,0;SP0;\n";
    return p;
}

// A zigzag of LINE entities, each starting where the one before it ended.
std::string dxfFile(int64_t lines) {
    const std::string p = tmpDir() + "/bench_lines_" + std::to_string(lines) + ".dxf";
    if (std::filesystem::exists(p)) return p;
    std::ofstream out(p, std::ios::binary);
    out << "  0\nSECTION\n  2\nENTITIES\n";
    char entity[200];
    for (int64_t i = 0; i < lines; ++i) {
        std::snprintf(entity, sizeof entity,
                      "  0\nLINE\n  8\n0\n 10\n%lld.0\n 20\n%d.0\n 11\n%lld.0\n 21\n%d.0\n",
                      static_cast<long long>(i), int(i % 2), static_cast<long long>(i + 1),
                      int((i + 1) % 2));
        out << entity;
    }
    out << "  0\nENDSEC\n  0\nEOF\n";
    return p;
}

struct Setup {
    Setup() {
        cfg_initIdentity();
        sys_initTempDirectory();
        res_useBuiltinSet();
        arr_initModule();
        path_initModule();
        message_initModule();
        contour_initModule();
    }
    // Shuts the modules down in the reverse of the order in which they were started.
    ~Setup() {
        contour_cleanupModule();
        message_cleanupModule();
        path_cleanupModule();
        arr_cleanupModule();
        cfg_freeIdentity();
    }
};

// Runs the detection as part of building the request. A failed detection, or a type other than the
// expected one, is reported as type -1, which callers test before converting.
ImportRequest requestFor(const std::string& p, int32_t type) {
    ImportRequest req{};
    req.type = 1;
    fsys_splitPath(p.c_str(), &req.sourceFile);
    fsys_splitPath((tmpDir() + "/bench_dialects.out").c_str(), &req.outputFile);
    if (imp_detectType(&req) != IMP_OK || req.type != type) req.type = -1;
    return req;
}

void BM_HpglToObject(benchmark::State& state) {
    Setup setup;
    const std::string p = hpglFile(60000);
    for (auto _ : state) {
        // Every iteration starts from a reset object module and a new document, so the count of
        // one object checked below holds for each of them.
        obj_resetModule();
        auto doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        ImportRequest req = requestFor(p, IMP_TYPE_HPGL);
        // The document is what separates this request from those of the path benchmarks;
        // imp_placeResult puts the converted object into it.
        req.document = doc.get();
        if (req.type < 0) {
            state.SkipWithError("not detected");
            break;
        }
        const int r = convert_it(&req, nullptr, imp_placeResult);
        // The whole file has to arrive as one object, which is why it has 60 000 squares and stays
        // below the limit of 65 535 loops.
        if (r != IMP_OK || doc->objectCount != 1) {
            const std::string why = "not converted: " + std::to_string(r) + ", " +
                                    std::to_string(doc->objectCount) + " objects";
            state.SkipWithError(why.c_str());
            break;
        }
        // Deleting the imported object is kept out of the measured time.
        state.PauseTiming();
        while (DocObject* o = doc->firstObject)
            obj_delete(doc.get(), o, 0, 1);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(p)));
}
BENCHMARK(BM_HpglToObject)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Hp2xxToEps(benchmark::State& state) {
    std::string p = hpglFile(200000);
    for (auto _ : state) {
        // argv needs writable char pointers, so the arguments are held as strings that live until
        // the child has been waited for. The EPS goes to /dev/null, which keeps disk writes out of
        // the comparison.
        std::string args[] = {"hp2xx", "-q", "-m", "eps", "-f", "/dev/null", p};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                        args[4].data(), args[5].data(), args[6].data(), nullptr};
        pid_t pid = -1;
        if (posix_spawnp(&pid, "hp2xx", nullptr, nullptr, argv, environ) != 0)
            state.SkipWithError("hp2xx did not start");
        int status = 0;
        // Waiting inside the loop makes an iteration last until hp2xx has finished, and leaves no
        // zombie process behind.
        waitpid(pid, &status, 0);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(p)));
}
// Real time is needed here because the work happens in a child process, whose CPU time the
// benchmark's own clock does not include.
BENCHMARK(BM_Hp2xxToEps)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Stands in for imp_placeResult as the last step of convert_it: it reads the converted stream into
// a path and frees it again. No object is made, so the limit on loops does not apply.
int toPaths(ImportRequest*, ImportConversion* c) {
    Path* path = contour_readRawFile(c->stream.name, nullptr);
    benchmark::DoNotOptimize(path);
    if (path) path_destroy(path);
    return 0;
}

// Uses the same 200 000 squares as BM_Hp2xxToEps, so the two rates in bytes per second can be
// compared directly.
void BM_HpglToPaths(benchmark::State& state) {
    Setup setup;
    const std::string p = hpglFile(200000);
    for (auto _ : state) {
        ImportRequest req = requestFor(p, IMP_TYPE_HPGL);
        if (req.type < 0) state.SkipWithError("not detected");
        if (convert_it(&req, nullptr, toPaths) != IMP_OK) state.SkipWithError("not converted");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(p)));
}
BENCHMARK(BM_HpglToPaths)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DxfLinesToPaths(benchmark::State& state) {
    Setup setup;
    // The file is written before the loop, so creating it on the first run is not measured.
    const std::string p = dxfFile(state.range(0));
    for (auto _ : state) {
        ImportRequest req = requestFor(p, IMP_TYPE_DXF);
        if (req.type < 0) state.SkipWithError("not detected");
        if (convert_it(&req, nullptr, toPaths) != IMP_OK) state.SkipWithError("not converted");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The second size doubles the first: with linear growth the time doubles and the items per second
// stay about the same.
BENCHMARK(BM_DxfLinesToPaths)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
