// The job log and the temporary file of the running job.
#include "rip/rip_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"

namespace {

// Keeps the job log by means of two files: the lines of the running job are appended to a
// temporary file, and joblog_commit puts them in front of the log and trims its tail.
// joblog_create must run first, since without a temporary path writing and committing return
// JOBLOG_E_TEMP; joblog_beginJob then empties the file for each job. The path and size limit of
// the log come from the job context, the temporary path from the module record. No file stays open
// between calls.
enum : int32_t {
    STR_SEE_LOG = 42,
};
constexpr size_t kSeparatorLength = 38;
// The search for a cut starts this far before RIP_MAXLOG.
constexpr int32_t kCutSearchBack = 1024;

const char* tempPath() {
    const char* p = joblog_module().tempPath;
    return p ? p : "";
}

// The whole file into out; false when it cannot be opened or read.
bool readWhole(const char* path, std::string* out) {
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return false;
    out->clear();
    char piece[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), piece, sizeof piece);
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(piece, size_t(n));
    }
}

bool writeWhole(const std::string& path, const std::string& text) {
    AtomicFile f;
    return f.openUnique(path) && fd_writeAll(f.fd(), text.data(), text.size()) && f.commit();
}

// Where the log is cut: before the first separator line from maxLog - 1024 on. A line ends at
// CR or LF, a CR LF or LF CR pair being one end; an empty line or a last line without its end
// stops the search. npos when there is no cut.
size_t cutPoint(const std::string& log, int32_t maxLog) {
    // With a maxLog of 64000 the search begins at 62976. A start in the middle of a line only
    // passes over its rest, as a match needs all 38 characters.
    size_t at = size_t(std::max(0, maxLog - kCutSearchBack));
    while (at < log.size()) {
        const size_t end = log.find_first_of("\r\n", at);
        if (end == std::string::npos) return std::string::npos;
        const std::string_view line(log.data() + at, end - at);
        if (line.empty()) return std::string::npos;
        if (line.size() == kSeparatorLength && line == JOBLOG_SEPARATOR) return at;
        at = end + 1;
        // Skips the second half of a CR LF or LF CR pair. Two equal characters are two line ends,
        // so the next round finds an empty line and stops.
        if (at < log.size() && log[at] != log[end] && (log[at] == '\r' || log[at] == '\n')) ++at;
    }
    return std::string::npos;
}

}  // namespace

JobLogModule& joblog_module() {
    static JobLogModule m;
    return m;
}

int32_t joblog_create() {
    JobLogModule& m = joblog_module();
    if (!m.tempPath) m.tempPath = static_cast<char*>(pf_alloc(PF_PATH_ROOM));
    if (!m.tempPath) return 0;
    // Only the name is needed, so the descriptor is closed at once; each later write opens the
    // file anew. On failure the empty path stands for "no temporary file".
    const int fd = pf_createTempFile(m.tempPath);
    if (fd >= 0)
        ::close(fd);
    else
        m.tempPath[0] = 0;
    return 0;
}

int32_t joblog_free() {
    JobLogModule& m = joblog_module();
    if (m.tempPath && *m.tempPath) pf_deleteTempFile(m.tempPath);
    pf_free(m.tempPath);
    // From here on tempPath() answers "", so a late joblog_writeLine returns JOBLOG_E_TEMP instead
    // of using freed memory.
    m.tempPath = nullptr;
    return 0;
}

int32_t joblog_beginJob() {
    // Trimming also creates a missing log, without which joblog_commit would have nothing to read
    // and would return JOBLOG_E_LOG.
    joblog_trim();
    if (*tempPath()) {
        UniqueFd emptied(::open(tempPath(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    }
    return 0;
}

int32_t joblog_writeLine(const char* text, int32_t length) {
    if (!*tempPath()) return JOBLOG_E_TEMP;
    UniqueFd fd(::open(tempPath(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!fd.valid()) return JOBLOG_E_TEMP;
    std::string line;
    // A positive length is taken as it stands; otherwise the text must be zero-ended. Null text
    // gives an empty line.
    if (text) line.assign(text, length > 0 ? size_t(length) : std::strlen(text));
    line += "\r\n";
    fd_writeAll(fd.get(), line.data(), line.size());
    return 0;
}

int32_t joblog_writeDateTime() {
    char date[256] = {}, time[256] = {};
    pf_host(SVC_SYS_DATE_TEXT, intptr_t(date), 0);
    pf_host(SVC_SYS_TIME_TEXT, intptr_t(time), 0);
    // Puts an end to both texts even if the host filled the buffers.
    date[254] = time[254] = 0;
    const std::string line = std::string("Date: ") + date + " Time: " + time;
    joblog_writeLine(line.c_str(), 0);
    return 0;
}

int32_t joblog_commit() {
    const JobContext* job = rip_job();
    if (!job) return 0;
    std::string lines, log;
    if (!*tempPath() || !readWhole(tempPath(), &lines)) return JOBLOG_E_TEMP;
    if (!readWhole(job->logPath, &log)) return JOBLOG_E_LOG;
    // The new lines go first, so that cutting the end in joblog_trim drops the oldest jobs.
    if (!writeWhole(job->logPath, lines + log)) return JOBLOG_E_LOG;
    return joblog_trim();
}

int32_t joblog_trim() {
    const JobContext* job = rip_job();
    if (!job) return 0;
    std::string log;
    if (!readWhole(job->logPath, &log)) {
        UniqueFd created(::open(job->logPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        return created.valid() ? JOBLOG_OK : JOBLOG_E_NO_LOG;
    }
    if (log.size() <= size_t(job->maxLog)) return JOBLOG_OK;
    const size_t cut = cutPoint(log, job->maxLog);
    // Without a separator in the searched part the log keeps its full length.
    if (cut == std::string::npos) return JOBLOG_E_LOG;
    log.resize(cut);
    return writeWhole(job->logPath, log) ? JOBLOG_OK : JOBLOG_E_LOG;
}

int32_t joblog_offerShow() {
    pf_host(SVC_WIN_BEEP, 0, 0);
    char text[PF_STRING_ROOM] = {};
    pf_loadString(STR_SEE_LOG, text);
    int16_t answer = 1;
    // The answer starts as 1, so a host that returns 0 without writing it counts as a yes.
    if (pf_host(SVC_DLG_ASK_YES_NO, intptr_t(text), intptr_t(&answer)) == 0 && answer == 1)
        joblog_show();
    return 0;
}

int32_t joblog_show() {
    const JobContext* job = rip_job();
    const PlugToolkit* tk = pf_toolkit();
    if (job && tk && tk->openDocument) tk->openDocument(job->logPath);
    return 0;
}
