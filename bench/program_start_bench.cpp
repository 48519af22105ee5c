// What a user waits for when the program starts on a real desktop: from the start of the program
// to the first picture it paints. Each run is a new process of this
// executable that starts the program's own task window; it reports through a pipe when it has
// painted. Run on the xcb platform under a desktop:
// QT_QPA_PLATFORM=xcb scripts/desktop build-bench/bench/program_start_bench
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/xvt/xvt.h"
#include "shell/app_program.h"
#include "shell/ui/app.h"

namespace {

int64_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// ---- the program's side: a run started by the benchmark ----

int gReportFd = -1;

void report(int64_t value) {
    if (::write(gReportFd, &value, sizeof value) != ssize_t(sizeof value)) _exit(2);
    app_stopInstanceServer();
    _exit(0);
}

// The moment of the first picture.
void firstPainted() {
    report(now());
}

// Sees the first paint event of any of the program's windows; what follows it is queued so that
// it runs once that paint is done.
class PaintWatch : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            QMetaObject::invokeMethod(qApp, firstPainted, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
};

long watchedTask(WINDOW win, EVENT* ep) {
    // Before the start-up runs: it may already show a window of its own.
    static PaintWatch watch;
    if (ep->type == E_CREATE) qApp->installEventFilter(&watch);
    return app_task_win_cb(win, ep);
}

int runProgram(const char* fd) {
    alarm(30);  // a run that hangs ends, and the benchmark reports it
    gReportFd = std::atoi(fd);
    char name[] = "kal32";
    char* argv[] = {name, nullptr};
    app_connectProgram();
    return app_run(1, argv, watchedTask);
}

// ---- the benchmark's side ----

// Settings, data, runtime and temp directories of their own for the program's runs.
struct ProgramScratch {
    std::string dir;
    ProgramScratch() {
        dir = (std::filesystem::temp_directory_path() / "program-bench-XXXXXX").string();
        if (!mkdtemp(dir.data())) {
            dir.clear();
            return;
        }
        for (const char* sub : {"config", "data", "runtime", "tmp"})
            ::mkdir((dir + "/" + sub).c_str(), 0700);
    }
    ~ProgramScratch() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

// One run of the program; what it reported through the pipe, -1 when it reported nothing.
int64_t runOnce(const ProgramScratch& scratch, int64_t* started) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    *started = now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        setenv("KAL_BENCH_REPORT_FD", std::to_string(fds[1]).c_str(), 1);
        setenv("KALVIO_CONFIG_DIR", (scratch.dir + "/config").c_str(), 1);
        setenv("KALVIO_DATA_DIR", (scratch.dir + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (scratch.dir + "/runtime").c_str(), 1);
        setenv("TMPDIR", (scratch.dir + "/tmp").c_str(), 1);
        ::execl("/proc/self/exe", "program_start_bench", nullptr);
        _exit(127);
    }
    ::close(fds[1]);
    int64_t value = -1;
    if (pid < 0 || ::read(fds[0], &value, sizeof value) != ssize_t(sizeof value)) value = -1;
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return value;
}

void BM_StartToFirstPaint(benchmark::State& state) {
    ProgramScratch scratch;
    for (auto _ : state) {
        int64_t started = 0;
        const int64_t painted = runOnce(scratch, &started);
        if (painted < 0) {
            state.SkipWithError("the program did not paint");
            return;
        }
        state.SetIterationTime(double(painted - started) / 1e9);
    }
}

BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

// A run of the program when the benchmark started this process for one, else the benchmarks.
int main(int argc, char** argv) {
    if (const char* fd = std::getenv("KAL_BENCH_REPORT_FD")) return runProgram(fd);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
