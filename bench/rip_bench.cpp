// An A3 page at 300 dpi (text, fills and a 1 500 x 1 000 image) through the RIP's interpreter
// binding into a driver that only counts, screened by Ghostscript and by the colour library's
// error diffusion, beside plain Ghostscript rendering the same PostScript into /dev/null.
// Pages per minute are the figure to compare.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/messages.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_interpreter.h"

extern char** environ;

namespace {

std::string g_dir;
// Settings the host answers with, by key. A key that isn't there reads as an empty text, and the
// lookup adds it.
std::map<std::string, std::string> g_texts;
int64_t g_bands = 0;

// The plugin's calls for services end here. What p1 and p2 mean depends on the code, so b may be
// used only in the settings cases; elsewhere p1 is a buffer, a block or the address of a pointer.
int32_t host(int32_t code, intptr_t p1, intptr_t p2) {
    auto* b = reinterpret_cast<ServiceSettingsBlock*>(p1);
    switch (code) {
        case SVC_MEM_ALLOC:
            *reinterpret_cast<void**>(p1) = std::calloc(1, size_t(p2));
            return 0;
        case SVC_MEM_REALLOC: {
            auto* block = reinterpret_cast<void**>(p1);
            // On failure the old block is still valid and the caller's pointer still names it, so
            // the pointer is replaced only after the check.
            void* moved = std::realloc(*block, size_t(p2));
            if (!moved) return -1;
            *block = moved;
            return 0;
        }
        // Here p1 is the block itself, not the address of a pointer to it as in the two cases
        // above.
        case SVC_MEM_FREE:
            std::free(reinterpret_cast<void*>(p1));
            return 0;
        case SVC_SETTINGS_GET_STRING:
            std::snprintf(b->value.text, sizeof b->value.text, "%s", g_texts[b->key].c_str());
            return 0;
        case SVC_SETTINGS_GET_INT:
        case SVC_SETTINGS_GET_LONG:
            // Numbers read as 0 whatever the key, and the set calls below are accepted and
            // dropped, so a run leaves no settings behind.
            b->value.i32 = 0;
            return 0;
        case SVC_SETTINGS_SET_STRING:
        case SVC_SETTINGS_SET_INT:
        case SVC_SETTINGS_SET_LONG:
        case SVC_WIN_YIELD:
            return 0;
        case SVC_SYS_PROGRAM_DIR:
            std::snprintf(reinterpret_cast<char*>(p1), 256, "%s", KAL_TONWERK_DIR);
            return 0;
        case SVC_FILE_TEMP: {
            std::string path = g_dir + "/~KALXXXXXX";
            // mkstemp writes the final name into path, which is why the copy to the caller follows
            // it. The descriptor is handed over open; the host keeps no record of it.
            const int fd = ::mkstemp(path.data());
            std::snprintf(reinterpret_cast<char*>(p1), 256, "%s", path.c_str());
            *reinterpret_cast<int32_t*>(p2) = fd;
            return fd < 0 ? -1 : 0;
        }
        default:
            return SVC_UNSERVED;
    }
}

// The page: text, fills and an image, as the job's composition would send it.
std::vector<std::string> pageLines() {
    std::vector<std::string> lines = {"<</PageSize [842 1191]>>setpagedevice",
                                      "/Helvetica findfont 28 scalefont setfont"};
    for (int i = 0; i < 40; ++i) {
        const double c = (i % 4) / 3.0, m = (i % 3) / 2.0;
        char line[256];
        std::snprintf(line, sizeof line,
                      "%.3f %.3f 0.2 0.1 setcmykcolor 40 %d moveto (Kalvio signs and letters %d) "
                      "show",
                      c, m, 1150 - i * 28, i);
        lines.push_back(line);
    }
    // The remainders are single digits, so "0.%d" always makes a valid tenth. For i = 7 the colour
    // is 0.7 0.1 0.9 0, the rectangle starts at (150, 110) and the circle's centre is (680, 580).
    for (int i = 0; i < 30; ++i) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "0.%d 0.%d 0.%d 0 setcmykcolor %d %d 120 80 rectfill "
                      "newpath %d %d 50 0 360 arc fill",
                      i % 10, (i * 3) % 10, (i * 7) % 10, 20 + (i % 6) * 130, 20 + (i / 6) * 90,
                      600 + (i % 3) * 80, 500 + (i / 3) * 40);
        lines.push_back(line);
    }
    // One image row of 1 500 RGB pixels, 4 500 bytes: it runs from (0, 128, 255) at the left to
    // (255, 128, 0) at the right. It must be defined before the image line, whose procedure
    // returns it once for each of the 1 000 rows.
    lines.push_back(
        "/row 4500 string def 0 1 1499 {/i exch def row i 3 mul i 255 mul 1499 idiv "
        "put row i 3 mul 1 add 128 put row i 3 mul 2 add 1499 i sub 255 mul 1499 idiv "
        "put} for");
    lines.push_back(
        "gsave 100 300 translate 600 400 scale 1500 1000 8 [1500 0 0 -1000 0 1000] "
        "{row} false 3 colorimage grestore");
    lines.push_back("showpage");
    return lines;
}

// Holds the plugin ready for the length of one benchmark. The directory and RIP_PATH are set
// before the plugin is given host, which answers from them; the driver's slots are set before the
// interpreter starts.
struct Rip {
    Rip() {
        g_dir = std::filesystem::temp_directory_path() / ("ripbench-" + std::to_string(getpid()));
        std::filesystem::create_directories(g_dir);
        g_texts["RIP_PATH"] = g_dir;
        PlugInitRecord record{};
        record.languageSet = 2;
        plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(host),
                     reinterpret_cast<intptr_t>(&record));
        JobContext* job = rip_job();
        BusPrintSetupRecord setup{};
        job->active = 1;
        plugin_entry(PLUG_OP_MESSAGE, MSG_PRINT_DRIVER_SETUP, reinterpret_cast<intptr_t>(&setup));
        job->ops.drvRasterHeader = nullptr;
        // Stands in for the output device: it counts the call, ignores the pixels and reports
        // success.
        job->ops.drvWriteBand = [](int32_t, int32_t, int32_t, int32_t, uint8_t**, int32_t,
                                   int32_t) {
            ++g_bands;
            return 0;
        };
        job->driverRecord = nullptr;
        interp_start(nullptr);
    }
    // Undoes the constructor in reverse; the directory goes last, after interpreter and plugin
    // have ended, as their temporary files lie in it.
    ~Rip() {
        interp_finish(nullptr);
        plugin_entry(PLUG_OP_EXIT, 0, 0);
        std::filesystem::remove_all(g_dir);
    }
};

// Times pages only: the interpreter is started once, before the loop. The device line is sent anew
// for each page and its result checked; for the page's own lines the message flag is looked at
// after the loop.
void printPage(benchmark::State& state, const char* screening) {
    Rip rip;
    const std::vector<std::string> lines = pageLines();
    // The screening text goes in between "reverse;" and "16;", so it must be empty or end in a
    // semicolon.
    const std::string device = std::string("<</OutputDevice (filebandcolour;reverse;") + screening +
                               "16;granularity=32;roll;bits=1;dpi=300;width=1000;height=1000;"
                               "totalsize=4000000)>>setpagedevice";
    g_bands = 0;
    for (auto _ : state) {
        interp_pageBegin(nullptr);
        if (interp_write(device.c_str(), 0) != 0) state.SkipWithError("device line refused");
        for (const std::string& line : lines)
            interp_write(line.c_str(), 0);
        interp_pageEnd(nullptr);
    }
    // Without this check, a page that never reached the driver would pass as a very fast one.
    if (g_bands == 0) state.SkipWithError("no bands came back");
    if (rip_job()->flags & JOB_FLAG_RIP_MESSAGES) state.SkipWithError("the interpreter reported");
    // kIsRate divides by the elapsed seconds: 10 pages in 5 s give 600 / 5 = 120 a minute.
    // UseRealTime makes that wall-clock time.
    state.counters["pages_per_min"] =
        benchmark::Counter(double(state.iterations()) * 60, benchmark::Counter::kIsRate);
}

void BM_RipGhostscriptScreening(benchmark::State& state) {
    printPage(state, "");
}
BENCHMARK(BM_RipGhostscriptScreening)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RipOwnScreening(benchmark::State& state) {
    printPage(state, "tn_raster;ColorMode=1;");
}
BENCHMARK(BM_RipOwnScreening)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page as the debug copy holds it, rendered by Ghostscript on its own through the
// device the binding uses for its screening.
void BM_PlainGhostscript(benchmark::State& state) {
    const std::string file =
        std::filesystem::temp_directory_path() / ("ripbench-" + std::to_string(getpid()) + ".ps");
    {
        // Only the page's lines are written, without the device line of printPage; device and
        // resolution come from the arguments below.
        std::FILE* f = std::fopen(file.c_str(), "wb");
        for (const std::string& line : pageLines())
            std::fprintf(f, "%s\r\n", line.c_str());
        std::fclose(f);
    }
    std::vector<std::string> args = {"gs",        "-q",
                                     "-dSAFER",   "-dBATCH",
                                     "-dNOPAUSE", "-sDEVICE=bitcmyk",
                                     "-r300",     "-sOutputFile=/dev/null",
                                     file};
    // These pointers lead into the strings of args, so args must stay unchanged as long as argv is
    // in use. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Each round is a whole process, so its time includes Ghostscript's start, which the two
    // benchmarks above leave out.
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawnp(&pid, "gs", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("gs not started");
            break;
        }
        // Keeps the round open until the rendering has ended, and reaps the child.
        waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove(file);
    state.counters["pages_per_min"] =
        benchmark::Counter(double(state.iterations()) * 60, benchmark::Counter::kIsRate);
}
// The work is done in another process, whose CPU time isn't this one's; only wall-clock time makes
// the rate comparable.
BENCHMARK(BM_PlainGhostscript)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
