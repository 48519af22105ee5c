// What a user waits for when the program starts on a real desktop: from the start of the program
// to the first picture it paints; and, in a program that has started, from opening a document of
// 100 texts (200 000 characters) to the first picture of its window. Each run is a new process of
// this executable that starts the program's own task window; it reports through a pipe when it
// has painted. Run on the xcb platform under a desktop:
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
#include <memory>
#include <string>
#include <vector>

#include "document/doc_file.h"
#include "document/doc_font_file_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/ui/documents.h"
#include "fonts/text_object.h"
#include "fonts/tt_driver.h"
#include "output/device.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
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

// What a run reports instead of a time.
constexpr int64_t kNoFont = -2, kNotOpened = -3, kNotWritten = -4;

// The document of the open benchmark: 100 texts of 40 lines of 50 characters in DejaVu Sans.
constexpr int kTexts = 100, kLines = 40, kLineLength = 50;
constexpr char kFont[] = "DejaVu Sans";

std::string textOf(int index) {
    const std::string letters =
        "Schilder und Beschriftungen fuer Werkstatt, Laden & Fahrzeug 0123456789 AVWAToyly";
    std::string text;
    for (int line = 0, at = index; line < kLines; ++line) {
        if (line > 0) text += "\r\n";
        for (int k = 0; k < kLineLength; ++k, ++at)
            text += letters[size_t(at) % letters.size()];
    }
    return text;
}

// Writes the document with the program's own objects and writer; a run of its own, so that the
// timed runs find no font or file in the caches.
int64_t writeDocument(const std::string& path) {
    auto doc = std::make_unique<Document>();
    doc_initRecord(doc.get(), DOC_F_NEW);
    doc->pageWidth = 1200;
    doc->pageHeight = 1000;
    for (int i = 0; i < kTexts; ++i) {
        DocObject* obj = obj_new(doc.get(), OBJ_KIND_TEXT);
        if (!obj) return kNotWritten;
        obj->id = obj_newId(doc.get());
        text_copy(obj->name, sizeof obj->name, kFont);
        text_copy(obj->dirName, sizeof obj->dirName, TT_DISPLAY_NAME);
        obj->height = 2;
        obj->widthFactor = 1;
        obj->textRefV = 2;
        obj->posX = 10 + (i % 10) * 118;
        obj->posY = 990 - (i / 10) * 99;
        obj->kindData.text.lineSpacing = 2.4;
        obj->kindData.text.text = strdup(textOf(i).c_str());
        text_updateLineCount(obj);
        obj_rebuild(obj);
        obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc.get(), obj);
    }
    std::vector<uint8_t> bytes;
    AtomicFile file;
    const bool ok = docfile_encode(doc.get(), 0, DOCFILE_BINARY, bytes) == DOCFILE_OK &&
                    file.openUnique(path) && fd_writeAll(file.fd(), bytes.data(), bytes.size()) &&
                    file.commit();
    while (doc->firstObject)
        obj_delete(doc.get(), doc->firstObject, 0, 1);
    return ok ? 0 : kNotWritten;
}

// The document being opened and when its opening began.
WINDOW gOpened = NULL_WIN;
int64_t gOpenStart = 0;
bool gPainting = false;

// Opens the document as the open command does once a file is chosen; its window's first picture
// ends the run.
void openDocument(const std::string& path) {
    // A font that is not found would be asked for: a question, no time.
    char dir[sizeof(DocObject::dirName)];
    text_copy(dir, sizeof dir, TT_DISPLAY_NAME);
    const auto locate = doc_fontFileServices().locateName;
    if (!locate || !locate(0, kFont, dir, 0)) report(kNoFont);
    FileSpec spec{};
    text_copy(spec.dir.path, sizeof spec.dir.path, path_dirName(path));
    text_copy(spec.name, sizeof spec.name, path_baseName(path));
    gOpenStart = now();
    Document* doc = doc_create(&spec, DOC_CREATE_OPEN);
    if (!doc || !doc->window || doc->objectCount != kTexts) report(kNotOpened);
    gOpened = static_cast<WINDOW>(doc->window);
    gPainting = true;
}

// The moment of the first picture.
void firstPainted() {
    report(now());
}

// A run that writes or opens the document does so once the program has started.
const char* gWrite = nullptr;
const char* gOpen = nullptr;

void started() {
    if (gWrite) report(writeDocument(gWrite));
    openDocument(gOpen);
}

// Sees the first paint event of any of the program's windows, or the first one after the opened
// document's window has drawn itself; what follows is queued so that it runs once that paint is
// done.
class PaintWatch : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen && !gWrite && !gOpen) {
            seen = true;
            QMetaObject::invokeMethod(qApp, firstPainted, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Paint && gPainting &&
                   !xvt_dwin_is_update_needed(gOpened, nullptr)) {
            gPainting = false;
            QMetaObject::invokeMethod(
                qApp, [] { report(now() - gOpenStart); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
};

long watchedTask(WINDOW win, EVENT* ep) {
    // Before the start-up runs: it may already show a window of its own.
    static PaintWatch watch;
    if (ep->type == E_CREATE) qApp->installEventFilter(&watch);
    const long rc = app_task_win_cb(win, ep);
    if (ep->type == E_CREATE && (gWrite || gOpen))
        QMetaObject::invokeMethod(qApp, started, Qt::QueuedConnection);
    return rc;
}

int runProgram(const char* fd) {
    alarm(30);  // a run that hangs ends, and the benchmark reports it
    gReportFd = std::atoi(fd);
    gWrite = std::getenv("KAL_BENCH_WRITE");
    gOpen = std::getenv("KAL_BENCH_OPEN");
    // The device list the program ships beside itself; without it the start-up stops at a
    // message.
    dev_module().definitionFile = KAL_SOURCE_DIR "/resources/plotter.def";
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

// One run of the program, with the variables of its task; what it reported through the pipe, -1
// when it reported nothing.
int64_t runOnce(const ProgramScratch& scratch, int64_t* started,
                const std::vector<std::pair<std::string, std::string>>& task = {}) {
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
        for (const auto& [name, value] : task)
            setenv(name.c_str(), value.c_str(), 1);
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

void BM_OpenHundredTextsToFirstPaint(benchmark::State& state) {
    ProgramScratch scratch;
    const std::string path = scratch.dir + "/data/Hundert Texte.KAL";
    int64_t started = 0;
    if (int64_t w = runOnce(scratch, &started, {{"KAL_BENCH_WRITE", path}}); w != 0) {
        fprintf(stderr, "w=%ld\n", long(w));
        state.SkipWithError("the document could not be written");
        return;
    }
    for (auto _ : state) {
        const int64_t took = runOnce(scratch, &started, {{"KAL_BENCH_OPEN", path}});
        if (took < 0) {
            state.SkipWithError(took == kNoFont ? "DejaVu Sans is not found"
                                                : "the document was not opened and painted");
            return;
        }
        state.SetIterationTime(double(took) / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * kTexts * kLines * kLineLength);
}

BENCHMARK(BM_OpenHundredTextsToFirstPaint)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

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
