// The print queue: its entries, the timer that sends the current file piece by piece through the
// output channel, pausing, cancelling and moving on to the next copy or entry.
#include "rip/rip_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_channel.h"

namespace {

// Sends queued files to the output channel in small steps driven by a timer. spool_nextEntry moves
// the head of the queue into currentFile, and spool_startFile opens the channel, the file and a
// buffer, reads the first block and starts the timer. After that a tick either sends a piece,
// refills the buffer or, with nothing left, reports to the queue window or moves on by itself. The
// progress lives in the job context: bufferSent and bufferFill describe the block, fileLeft the
// bytes not yet sent. spool_closeFile is the common way out for finishing, cancelling and failing.
constexpr size_t kPathRoom = sizeof JobContext::currentFile;
constexpr size_t kShortPath = 20;

void onTick(long, void*) {
    tn_spool_timer();
}

// Without a toolkit the answer is 0, which spool_startTimer takes as a failure.
long toolkitCreate(long intervalMs) {
    const PlugToolkit* tk = pf_toolkit();
    return tk ? tk->timerCreateProc(intervalMs, onTick, nullptr) : 0;
}

void toolkitDestroy(long id) {
    if (const PlugToolkit* tk = pf_toolkit()) tk->timerDestroy(id);
}

constexpr SpoolTimers kToolkitTimers = {toolkitCreate, toolkitDestroy};

const SpoolTimers& timers() {
    return spool_module().timers ? *spool_module().timers : kToolkitTimers;
}

// An operation set in the job context takes precedence over the built-in channel; closeChannel and
// spoolWrite choose the same way, each for itself.
int32_t openChannel(JobContext* job) {
    return job->ops.spoolOpen ? job->ops.spoolOpen() : chan_spoolOpen();
}

void closeChannel(JobContext* job) {
    if (job->ops.spoolClose)
        job->ops.spoolClose();
    else
        chan_spoolClose();
}

int32_t spoolWrite(JobContext* job, const void* data, int32_t length) {
    return job->ops.spoolWrite ? job->ops.spoolWrite(data, length) : chan_write(data, length);
}

// The largest send buffer to be had, halving down to the least that is worth a tick.
void* takeBuffer(int32_t* size) {
    for (int32_t s = SPOOL_BUFFER; s >= SPOOL_MIN_BUFFER; s /= 2) {
        if (void* b = pf_alloc(size_t(s))) {
            *size = s;
            return b;
        }
    }
    return nullptr;
}

// The file cannot be sent: the channel goes at once, as Cancel would leave it, and the file is
// dropped; the entries behind it stay queued.
int32_t dropFile(JobContext* job, int32_t code) {
    // Closes the channel and clears JOB_FLAG_SPOOLING too. With currentFile empty and no copies
    // left, the next spool_nextEntry takes the head of the queue instead of trying this file
    // again.
    spool_closeFile();
    job->currentFile[0] = 0;
    job->currentCopies = 0;
    return code;
}

}  // namespace

SpoolModule& spool_module() {
    static SpoolModule m;
    return m;
}

int32_t tn_spool_timer() {
    SpoolModule& m = spool_module();
    JobContext* job = rip_job();
    // A tick that arrives while another is still at work, for instance from inside a write,
    // returns at once, so no block is sent twice.
    if (!job || m.inTimer) return 1;
    m.inTimer = 1;
    if (job->bufferSent < job->bufferFill) {
        const int32_t n = std::min(job->bufferFill - job->bufferSent, SPOOL_BUFFER);
        const auto* buffer = static_cast<const char*>(job->queueBuffer);
        const int32_t sent = buffer ? spoolWrite(job, buffer + job->bufferSent, n) : 0;
        // A short write is normal: with 1000 bytes in the buffer and 600 taken, the next tick
        // offers the other 400. When nothing is taken the counters stand still and the same bytes
        // are offered again.
        if (sent > 0) {
            job->bufferSent += sent;
            job->fileLeft -= sent;
        }
    } else if (job->fileLeft == 0) {
        if (job->queueWindow) {
            spool_notifyWindow(SPOOL_NOTE_FILE_DONE);
        } else {
            // The order matters: the file and channel are closed before currentFile changes and
            // spool_startFile opens them anew.
            spool_finishFile();
            spool_nextEntry();
            if (job->currentFile[0]) spool_startFile();
        }
    } else {
        spool_readNext();
    }
    m.inTimer = 0;
    return 1;
}

int32_t spool_startTimer() {
    JobContext* job = rip_job();
    if (!job) return 0;
    // A timer still running is destroyed first, so that no more than one drives the queue. -1
    // stands for no timer.
    if (job->queueTimer != -1) timers().destroy(job->queueTimer);
    const long id = timers().create(SPOOL_TICK_MS);
    job->queueTimer = id > 0 ? int32_t(id) : -1;
    return job->queueTimer != -1 ? 1 : 0;
}

// The flag that keeps jobs off the channel stays while the queue holds it, paused too; it goes
// when the queue closes the channel.
int32_t spool_stopTimer() {
    JobContext* job = rip_job();
    if (!job) return 0;
    if (job->queueTimer != -1) timers().destroy(job->queueTimer);
    job->queueTimer = -1;
    return 0;
}

// Only the timer goes; channel, file and buffer stay open, so spool_resume continues at
// bufferSent.
int32_t spool_pause() {
    JobContext* job = rip_job();
    if (!job || job->queueTimer == -1) return 0;
    spool_stopTimer();
    pf_host(SVC_WIN_YIELD, 0, 0);
    job->queuePaused = 1;
    return 1;
}

int32_t spool_resume() {
    JobContext* job = rip_job();
    if (!job || !job->queuePaused) return 0;
    spool_startTimer();
    job->queuePaused = 0;
    return 1;
}

void spool_nextEntry() {
    JobContext* job = rip_job();
    if (!job) return;
    // The same file stays current until its copies are used up: with 3 copies, two calls count
    // down to 1 and the third takes the next entry.
    if (job->currentCopies > 1 && job->currentFile[0]) {
        --job->currentCopies;
        return;
    }
    if (job->queueCount > 0) {
        text_copy(job->currentFile, kPathRoom, job->queueFiles[0]);
        job->currentCopies = job->queueCopies[0];
        spool_removeEntry(0);
        return;
    }
    job->currentFile[0] = 0;
    job->currentCopies = 0;
}

int32_t spool_startFile() {
    JobContext* job = rip_job();
    if (!job) return SPOOL_E_CHANNEL;
    // On failure nothing has changed yet and currentFile is kept. Once the channel is open,
    // failures leave through dropFile, which closes it.
    if (openChannel(job) != 0) return SPOOL_E_CHANNEL;
    // From here on the channel is the queue's.
    job->flags |= JOB_FLAG_SPOOLING;
    const int fd = ::open(job->currentFile, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Closed here because queueFile does not hold the descriptor yet, and spool_closeFile
        // closes only queueFile.
        if (fd >= 0) ::close(fd);
        return dropFile(job, SPOOL_E_FILE);
    }
    job->queueFile = fd;
    // The counters are 32 bits wide, so the length is held to INT32_MAX.
    job->fileLength = int32_t(std::min<off_t>(st.st_size, INT32_MAX));
    job->fileLeft = job->fileLength;
    int32_t room = 0;
    job->queueBuffer = takeBuffer(&room);
    if (!job->queueBuffer) return dropFile(job, SPOOL_E_NO_BUFFER);
    spool_module().bufferRoom = room;
    job->bufferFill = room;
    // Sent equal to filled marks the buffer as used up; otherwise spool_readNext would return
    // without reading. It takes bufferFill as the amount to read.
    job->bufferSent = job->bufferFill;
    // Keeps the first read from sending a progress note.
    job->queueShowing = 0;
    spool_readNext();
    job->queueShowing = 1;
    spool_startTimer();
    return 0;
}

void spool_readNext() {
    JobContext* job = rip_job();
    if (!job || job->bufferSent < job->bufferFill || job->fileLeft <= 0) return;
    // The last block shrinks to what is left: 2500 bytes with a 1000-byte buffer are read as 1000,
    // 1000 and 500.
    if (job->fileLeft < job->bufferFill) job->bufferFill = job->fileLeft;
    auto* buffer = static_cast<char*>(job->queueBuffer);
    int32_t got = 0;
    // read may deliver less than asked, so it is repeated until the block is full, the file ends
    // or an error occurs.
    while (buffer && got < job->bufferFill) {
        const ssize_t n = ::read(job->queueFile, buffer + got, size_t(job->bufferFill - got));
        if (n <= 0) break;
        got += int32_t(n);
    }
    // A file that shrank while it was sent ends with what could be read.
    if (got < job->bufferFill) {
        job->bufferFill = got;
        // fileLeft now covers just this block, so it reaches 0 when the block is sent and the next
        // tick ends the file.
        job->fileLeft = got;
    }
    job->bufferSent = 0;
    // Counts what was sent before this block: 1500 of 2500 bytes left gives 40. The 64-bit product
    // avoids an overflow from about 21 MB on, and an empty file would divide by zero.
    if (job->fileLength > 0)
        job->percentDone = 100 - int32_t(int64_t(job->fileLeft) * 100 / job->fileLength);
    if (job->queueShowing && job->queueWindow) spool_notifyWindow(SPOOL_NOTE_PROGRESS);
}

void spool_finishFile() {
    JobContext* job = rip_job();
    if (!job) return;
    job->queueShowing = 0;
    if (!job->queuePaused) spool_stopTimer();
    spool_closeFile();
}

void spool_closeFile() {
    JobContext* job = rip_job();
    if (!job) return;
    pf_free(job->queueBuffer);
    job->queueBuffer = nullptr;
    spool_module().bufferRoom = 0;
    if (job->queueFile >= 0) ::close(job->queueFile);
    job->queueFile = -1;
    job->bufferSent = job->bufferFill = 0;
    job->fileLeft = 0;
    // The flag is cleared only after the channel is closed, so jobs are kept off it until then.
    closeChannel(job);
    job->flags &= ~uint32_t(JOB_FLAG_SPOOLING);
}

void spool_cancel() {
    JobContext* job = rip_job();
    if (!job) return;
    if (!job->queuePaused) spool_stopTimer();
    // Set before the channel is closed. The waiting entries are not touched.
    job->outputAborted = 1;
    spool_closeFile();
    job->queuePaused = 0;
}

void spool_free() {
    JobContext* job = rip_job();
    if (!job) return;
    spool_stopTimer();
    // spool_closeFile closes the channel without asking who holds it, so it is called only while
    // the queue does.
    if (job->flags & JOB_FLAG_SPOOLING) spool_closeFile();
    job->queuePaused = 0;
    const PlugToolkit* tk = pf_toolkit();
    if (job->queueWindow && tk) tk->destroy(job->queueWindow);
    job->queueWindow = nullptr;
}

bool spool_addEntry(const char* path) {
    JobContext* job = rip_job();
    // A path that does not fit with its ending zero is refused, not cut, since a cut path would
    // name another file.
    if (!job || !path || job->queueCount >= RIP_QUEUE_ROOM || std::strlen(path) >= kPathRoom)
        return false;
    text_copy(job->queueFiles[job->queueCount], kPathRoom, path);
    job->queueCopies[job->queueCount] = 1;
    ++job->queueCount;
    return true;
}

void spool_removeEntry(int32_t index) {
    JobContext* job = rip_job();
    if (!job || index < 0 || index >= job->queueCount) return;
    // Files and copies move down together, which keeps the order: removing entry 0 of 3 moves
    // entries 1 and 2 to 0 and 1, and slot 2 is cleared.
    for (int32_t i = index; i + 1 < job->queueCount; ++i) {
        std::memcpy(job->queueFiles[i], job->queueFiles[i + 1], kPathRoom);
        job->queueCopies[i] = job->queueCopies[i + 1];
    }
    --job->queueCount;
    job->queueFiles[job->queueCount][0] = 0;
    job->queueCopies[job->queueCount] = 0;
}

void spool_swapEntries(int32_t index, int32_t other) {
    JobContext* job = rip_job();
    if (!job || index < 0 || other < 0 || index >= job->queueCount || other >= job->queueCount)
        return;
    std::swap(job->queueFiles[index], job->queueFiles[other]);
    std::swap(job->queueCopies[index], job->queueCopies[other]);
}

void spool_setCopies(int32_t index, int32_t copies) {
    JobContext* job = rip_job();
    if (!job || index < 0 || index >= job->queueCount) return;
    // At least one copy remains: 0 becomes 1.
    job->queueCopies[index] = std::clamp(copies, 1, SPOOL_MAX_COPIES);
}

std::string spool_displayPath(const char* path) {
    const std::string p = path ? path : "";
    const size_t first = p.find('/');
    if (p.size() <= kShortPath || first == std::string::npos) return p;
    // Keeps the start up to the first slash and the file name: "/home/user/jobs/print.ps" has 24
    // characters and becomes "/.../print.ps".
    return p.substr(0, first + 1) + "..." + p.substr(p.rfind('/'));
}
