// The PostScript interpreter binding: starts the interpreter per job, feeds it the job's
// PostScript, takes its text, ticks and raster back through the callbacks, and ends it.
#include "rip/rip_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "core/ui/progress.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_bands.h"
#include "rip/rip_ghostscript.h"
#include "rip/rip_log.h"
#include "rip/rip_progress.h"

namespace {

enum : int32_t {
    STR_GENERATING = 18,
    STR_PRINT_TIME = 19,
};
constexpr int32_t kOutputRoom = 255;
constexpr int32_t kErrorRoom = 1024;
// A device line must match both ends exactly; whatever stands between the parentheses becomes the
// raster options.
constexpr const char* kDevicePrefix = "<</OutputDevice (";
constexpr const char* kDeviceSuffix = ")>>setpagedevice";

ProgressBox* progressBox() {
    JobContext* job = rip_job();
    return job ? static_cast<ProgressBox*>(job->progress) : nullptr;
}

// Polled, not signalled: a cancel takes effect only when the page begin or one of the raster
// callbacks asks here.
bool userCancelled() {
    ProgressBox* box = progressBox();
    return box && box->cancel;
}

// Interrupts the interpreter once; from then on the page's input and raster are refused.
void cancel() {
    JobContext* job = rip_job();
    InterpreterBinding* b = interp_binding();
    if (!job || job->ripAborted) return;
    // The interrupt needs a loaded interpreter, but the flag below is set either way. That flag
    // makes later writes and headers return RIP_ERR_ABORTED, and it also stops a second interrupt.
    if (b && b->loaded && b->loaded->interrupt) b->loaded->interrupt(0);
    job->ripAborted = 1;
    rip_progressClose();
}

void showProgress(const char* text, int32_t percent) {
    ProgressBox* box = progressBox();
    if (!box) return;
    text_copy(box->subtext, sizeof box->subtext, text);
    pf_progressSet(box, percent);
}

// Fills the first three %s in order and copies everything else unchanged, so a loaded string is
// never used as a printf format. "%s:%s:%s" with 00, 01, 30 gives "00:01:30"; a fourth %s would
// stay as text.
std::string printTimeText(const char* format, const char* h, const char* m, const char* s) {
    std::string out;
    const char* parts[] = {h, m, s};
    int next = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && next < 3) {
            out += parts[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Shared by the output and error callbacks. Text beyond room is cut: 300 bytes of output log only
// the first 255. Null or empty text, or a failed allocation, leaves the job log alone and prints
// only a dash mark. The answer is 0 in every case, so logging cannot fail the job.
int32_t logStream(const char* text, int32_t length, int32_t room, const char* title) {
    char* block = nullptr;
    if (text && length >= 1) {
        const int32_t n = length < room ? length : room;
        block = static_cast<char*>(pf_alloc(size_t(n) + 10));
        if (block) std::memcpy(block, text, size_t(n));
    }
    if (block) {
        joblog_writeLine(title, 0);
        joblog_writeLine(block, 0);
        joblog_writeLine("******************", 0);
        if (JobContext* job = rip_job()) job->flags |= JOB_FLAG_RIP_MESSAGES;
        pf_debugPrint("%s", block);
        pf_free(block);
    } else {
        pf_debugPrint(" --- ");
    }
    return 0;
}

// Yields to the host on one tick in ten: a counter at 10 reaches 0 on the tenth call, yields and
// is set back to 10. Code and render ticks pass separate counters, so neither hurries the other.
int32_t tick(int32_t* counter) {
    if (--*counter < 1) {
        pf_host(SVC_WIN_YIELD, 0, 0);
        *counter = 10;
    }
    return 0;
}

const InterpreterBackend* chosenBackend() {
    const InterpreterModule& m = interp_module();
    return m.backend ? m.backend : gs_backend();
}

void unload(InterpreterBinding* b) {
    if (b->loaded && b->loaded->unload) b->loaded->unload();
    b->loaded = nullptr;
}

// Sends bytes to the job's copy file when it has one, and the interpreter then sees none of them;
// otherwise to the interpreter and, if open, the DBGPS file. The input entry may run the raster
// callbacks before it returns, so the page can be cancelled while this call is still under way.
int32_t feed(InterpreterBinding* b, const char* bytes, int32_t length) {
    JobContext* job = rip_job();
    if (job && job->copyFile >= 0) {
        for (int32_t done = 0; done < length;) {
            // write may take fewer bytes than asked, so the loop goes on from where the last one
            // stopped.
            const ssize_t w = ::write(job->copyFile, bytes + done, size_t(length - done));
            if (w <= 0) return INTERP_E_LOAD;
            done += int32_t(w);
        }
        return 0;
    }
    if (b->loaded->input(bytes, length) != 0) return INTERP_E_LOAD;
    if (b->debugFile >= 0) (void)!::write(b->debugFile, bytes, size_t(length));
    // A cancel during this input ends the page's work here.
    if (job && job->ripAborted) return RIP_ERR_CANCEL;
    return 0;
}

}  // namespace

InterpreterModule& interp_module() {
    static InterpreterModule m;
    return m;
}

InterpreterBinding* interp_binding() {
    return interp_module().binding;
}

// Calling it again keeps the existing record and answers 0. The callbacks are set here because
// interp_start hands these fields to the interpreter.
int32_t interp_create() {
    InterpreterModule& m = interp_module();
    if (m.binding) return 0;
    void* block = pf_alloc(sizeof(InterpreterBinding));
    if (!block) return -1;
    auto* b = new (block) InterpreterBinding{};
    b->output = jaws_ps_output;
    b->error = jaws_ps_stderr;
    b->rasterHeader = jaws_ps_rasterheader;
    b->rasterBits = jaws_ps_rasterbits;
    b->codeTick = jaws_ps_codetick;
    b->renderTick = jaws_ps_rendertick;
    b->debugFile = -1;
    for (int i = 0; i < 256; ++i)
        b->reverse[i] = interp_reversed(uint8_t(i));
    m.binding = b;
    return 0;
}

int32_t interp_free() {
    InterpreterModule& m = interp_module();
    InterpreterBinding* b = m.binding;
    if (!b) return 0;
    // The module must still point at the record here, since interp_finish finds it through
    // interp_binding(); the pointer is cleared only after the memory is released.
    interp_finish(nullptr);
    bands_free(b);
    b->~InterpreterBinding();
    pf_free(b);
    m.binding = nullptr;
    return 0;
}

// With the path C:\rip the text begins "%lib%+C:/rip/lib;%resource%+C:/rip/resource;" and ends
// with "%temp%=" and the temporary folder.
void interp_resourceText(const char* ripPath, const char* tempDir, char* out, size_t size) {
    std::string t;
    for (const char* folder : {"lib", "resource", "font", "default"})
        t += std::string("%") + folder + "%+" + ripPath + "/" + folder + ";";
    t += std::string("%temp%=") + tempDir;
    for (char& c : t)
        if (c == '\\') c = '/';
    text_copy(out, size, t);
}

bool interp_deviceOptions(const char* line, char* out, size_t size) {
    const std::string_view s = line ? line : "";
    const std::string_view prefix = kDevicePrefix, suffix = kDeviceSuffix;
    if (s.size() < prefix.size() + suffix.size() || !s.starts_with(prefix) || !s.ends_with(suffix))
        return false;
    const std::string_view options =
        s.substr(prefix.size(), s.size() - prefix.size() - suffix.size());
    // A parenthesis inside means the line is more than one plain string, so it is refused and the
    // caller feeds it as ordinary PostScript.
    if (options.find_first_of("()") != std::string_view::npos) return false;
    text_copy(out, size, std::string(options));
    return true;
}

int32_t interp_start(Document*) {
    InterpreterBinding* b = interp_binding();
    JobContext* job = rip_job();
    if (!b || !job) return 0;
    // A job that was never finished is ended first, so two interpreters never share the record.
    if (b->loaded) interp_finish(nullptr);
    const InterpreterBackend* i = chosenBackend();
    if (!i || (i->load && i->load() != 0)) return INTERP_E_LOAD;
    // Set before the entries are checked, so that a failure further down can be undone by
    // unload().
    b->loaded = i;
    int32_t r = 0;
    if (!i->startup)
        r = INTERP_E_NO_STARTUP;
    else if (!i->finish)
        r = INTERP_E_NO_FINISH;
    else if (!i->callbacks)
        r = INTERP_E_NO_CALLBACKS;
    else if (!i->input)
        r = INTERP_E_NO_INPUT;
    else if (!i->eof)
        r = INTERP_E_NO_EOF;
    else if (!i->interrupt)
        r = INTERP_E_NO_INTERRUPT;
    else if (i->callbacks(b->output, b->error, b->codeTick, b->renderTick, b->rasterHeader,
                          b->rasterBits) != 0)
        r = INTERP_E_CALLBACKS;
    if (r == 0) {
        const std::string memory = num_format("%dm", job->memory);
        // b->text is scratch space: it holds the resource text here, then the DBGPS path, and
        // later each line sent by interp_write.
        interp_resourceText(job->ripPath, dir_temp().c_str(), b->text, sizeof b->text);
        if (i->startup(memory.c_str(), "", b->text) != 0) r = INTERP_E_STARTUP;
    }
    if (r != 0) {
        unload(b);
        return r;
    }
    ServiceSettingsBlock s;
    pf_settingsOpen(&s, RIP_NAME);
    if (pf_settingsGetInt(&s, "DBGPS") != 0) {
        text_copy(b->text, sizeof b->text, std::string(job->ripPath) + "/dbgps.txt");
        // A failed open leaves -1, the same value as no debug file, so the job runs on without the
        // copy.
        b->debugFile = ::open(b->text, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
        pf_debugPrint("tintorel-dbgps: %s", b->text);
    }
    return 0;
}

int32_t interp_write(const void* data, int32_t length) {
    InterpreterBinding* b = interp_binding();
    JobContext* job = rip_job();
    if (!b || !b->loaded || !data) return 0;
    if (job && job->ripAborted) return RIP_ERR_ABORTED;
    if (length > 0) return feed(b, static_cast<const char*>(data), length);
    const char* line = static_cast<const char*>(data);
    // The device line names the raster; the interpreter itself does not know it.
    char options[512];
    // A recognised device line goes to setRaster alone and reaches neither the interpreter's input
    // nor the DBGPS file.
    if (b->loaded->setRaster && interp_deviceOptions(line, options, sizeof options))
        return b->loaded->setRaster(options) == 0 ? 0 : INTERP_E_LOAD;
    const size_t n = std::strlen(line);
    // Room is needed for CR, LF and the closing zero, so the longest line is 15997 characters; a
    // longer one is refused, not cut.
    if (n + 3 > sizeof b->text) return INTERP_E_LOAD;
    std::memcpy(b->text, line, n);
    // Three bytes copy the zero too, but only n + 2 are fed.
    std::memcpy(b->text + n, "\r\n", 3);
    return feed(b, b->text, int32_t(n + 2));
}

int32_t interp_pageEnd(Document*) {
    InterpreterBinding* b = interp_binding();
    if (!b || !b->loaded) return 0;
    return b->loaded->eof() == 0 ? 0 : INTERP_E_LOAD;
}

int32_t interp_finish(Document*) {
    InterpreterBinding* b = interp_binding();
    if (!b || !b->loaded) return 0;
    // After a cancel this write is refused, yet the steps below still run and the refusal is
    // returned at the end.
    const int32_t r = interp_write("true () startjob quit ", 0);
    b->loaded->finish();
    // Freed only after finish(), during which the interpreter may still call back with raster.
    bands_free(b);
    unload(b);
    if (b->debugFile >= 0) ::close(b->debugFile);
    b->debugFile = -1;
    return r < 0 ? r : 0;
}

int32_t interp_pageBegin(Document*) {
    InterpreterBinding* b = interp_binding();
    JobContext* job = rip_job();
    if (!b || !job) return 0;
    // Clears the previous page's cancel; without this every later page would be refused.
    job->ripAborted = 0;
    b->separationCount = 0;
    b->separationsReceived = 0;
    b->pageRasterStarted = 0;
    char text[PF_STRING_ROOM] = {};
    pf_loadString(STR_GENERATING, text);
    showProgress(text, PROGRESS_UNKNOWN);
    if (userCancelled()) {
        cancel();
        return RIP_ERR_CANCEL;
    }
    return 0;
}

int32_t jaws_ps_output(const char* text, int32_t length) {
    return logStream(text, length, kOutputRoom, "*** RIP_OUTPUT ***");
}

int32_t jaws_ps_stderr(const char* text, int32_t length) {
    return logStream(text, length, kErrorRoom, "*** RIP_ERROR! ***");
}

int32_t jaws_ps_codetick() {
    return tick(&interp_module().codeTicks);
}

int32_t jaws_ps_rendertick() {
    return tick(&interp_module().renderTicks);
}

int32_t jaws_ps_rasterheader(int32_t width, int32_t height, int32_t bits, int32_t planeId) {
    InterpreterBinding* b = interp_binding();
    JobContext* job = rip_job();
    if (!b || !job) return 0;
    if (job->ripAborted) return RIP_ERR_ABORTED;
    if (!b->pageRasterStarted) {
        b->pageRasterStarted = 1;
        char format[PF_STRING_ROOM] = {};
        pf_loadString(STR_PRINT_TIME, format);
        text_copy(b->progressText, sizeof b->progressText, format);
        showProgress(printTimeText(b->progressText, "00", "00", "00").c_str(), 0);
        if (userCancelled()) {
            cancel();
            return RIP_ERR_CANCEL;
        }
        // Taken from the page's first header, so progress spans all planes: 4 planes of 1000 rows
        // make 4000.
        b->rowsTotal = bands_planeCount() * height;
        b->rowsDone = 0;
    }
    // The plug-in holds no more; the interpreter learns why from the log.
    if (b->separationCount >= INTERP_MAX_SEPARATIONS) {
        joblog_writeLine("*** RIP_ERROR! ***", 0);
        joblog_writeLine(
            num_format("more than %d separations on one page", int(INTERP_MAX_SEPARATIONS)).c_str(),
            0);
        joblog_writeLine("******************", 0);
        job->flags |= JOB_FLAG_RIP_MESSAGES;
        return -1;
    }
    b->bitsPerPixel = job->rasterMethod.convertBand ? 1 : bits;
    b->width = width;
    b->planeId = planeId;
    ++b->separationCount;
    // Rows are padded to whole 32-bit words: 100 pixels at 1 bit give 131 / 32 = 4 words, or 16
    // bytes.
    b->rowBytes = (b->bitsPerPixel * width + 31) / 32 * 32 / 8;
    // The driver is told the size scaled back up: a reduction of 1 doubles width and height, while
    // b->width keeps the interpreter's own figure.
    const int32_t f = job->raster.resolutionReduction + 1;
    if (job->ops.drvRasterHeader)
        return job->ops.drvRasterHeader(width * f, height * f, b->bitsPerPixel, planeId);
    return 0;
}

int32_t jaws_ps_rasterbits(int32_t firstRow, int32_t endRow, const uint8_t* data) {
    InterpreterBinding* b = interp_binding();
    JobContext* job = rip_job();
    // After a cancel, rows are dropped quietly with 0, unlike the header, which answers
    // RIP_ERR_ABORTED.
    if (!b || !job || job->ripAborted) return 0;
    const bool handed = bands_store(b, firstRow, endRow, data);
    // endRow is exclusive: rows 0 to 64 count as 64.
    b->rowsDone += endRow - firstRow;
    ProgressBox* box = progressBox();
    // Widened to 64 bits because rows times 100 can pass the 32-bit range.
    int32_t percent = b->rowsTotal > 0 ? int32_t(int64_t(b->rowsDone) * 100 / b->rowsTotal) : 0;
    // Requiring more than 0 also keeps the division by percent below valid.
    if (box && percent > 0 && percent != box->percent) {
        if (percent > 100) percent = 100;
        if (handed) {
            const uint32_t elapsed = clock_tickCount() / 1000 - job->ripStart;
            // Assumes a steady pace: 30 seconds at 25 percent means 120 in total, so 90 remain,
            // shown as 00, 01, 30.
            const uint32_t remaining = elapsed * 100 / uint32_t(percent) - elapsed;
            const std::string h = num_format("%02u", remaining / 3600);
            const std::string m = num_format("%02u", (remaining % 3600) / 60);
            const std::string s = num_format("%02u", remaining % 60);
            showProgress(printTimeText(b->progressText, h.c_str(), m.c_str(), s.c_str()).c_str(),
                         percent);
        } else {
            pf_progressSet(box, percent);
        }
        // Runs inside the interpreter's input call; feed() sees the flag once that returns and
        // reports RIP_ERR_CANCEL.
        if (userCancelled()) cancel();
    }
    return 0;
}
