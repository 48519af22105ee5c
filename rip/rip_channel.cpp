// The output channel: the job's open and close, the writers with their passes, yields and
// time-out question, the print files and the channel's settings.
#include "rip/rip_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/atomic_file.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/ports/port_device.h"
#include "platform/ports/raw_job.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_progress.h"

namespace {

// Moves the job's bytes to whichever destination the settings or the print-file dialog name.
// chan_create makes the one channel record and chan_loadSettings fills it; opening then picks a
// descriptor by kind, and chan_outOpen or chan_spoolOpen puts the matching writer into the job
// table. chan_write works in small passes and runs host events between them, so a stop or a close
// can arrive in the middle of a write; outputAborted and the descriptor are therefore read again
// as it goes. A print queue receives its job at close, from a spool file.
enum : int32_t {
    STR_TIMEOUT = 11,
    STR_PRINT_FILES = 34,
    HOST_STR_OPEN_TITLE = 2101,
    HOST_STR_SAVE_TITLE = 2104,
};
constexpr uint32_t kYieldMs = 2000;
constexpr int kWaitSliceMs = 50;
// chan_write looks for a stop before each pass, so the pass size bounds what still goes out after
// one.
constexpr size_t kPortPass = 128;
constexpr size_t kPrinterPass = 1024;
constexpr size_t kFilePiece = 32768;
constexpr const char* kUntitled = "untitled";
constexpr const char* kJobTitle = "KalRip - ";

uint64_t machineNow(void*) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// A descriptor of -1 polls nothing, which makes this a plain sleep of ms.
void machineWait(void*, int fd, int ms) {
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, fd >= 0 ? 1 : 0, ms);
}

ssize_t machineWrite(void*, int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

constexpr ChannelSystem kMachine = {nullptr, machineNow, machineWait, machineWrite};

const ChannelSystem& sys() {
    return chan_module().system ? *chan_module().system : kMachine;
}

uint64_t now() {
    return sys().now(sys().user);
}

// The host runs its pending events at most every 2000 ms of writing.
void yieldWhenDue(JobContext* job) {
    // The unsigned difference survives the wrap of the 32-bit tick: from 4294967000 to 704 is 1000
    // ms, not yet due.
    const uint32_t tick = uint32_t(now());
    if (tick - job->lastYield <= kYieldMs) return;
    pf_host(SVC_WIN_YIELD, 0, 0);
    job->lastYield = uint32_t(now());
}

// Yes to "Timeout during output ! Abort ?".
bool askStop() {
    char text[PF_STRING_ROOM] = {};
    pf_loadString(STR_TIMEOUT, text);
    int16_t answer = 1;
    if (pf_host(SVC_DLG_ASK_YES_NO, intptr_t(text), intptr_t(&answer)) != 0) return false;
    return answer == 1;
}

// Takes an exclusive lock without waiting, so a destination locked elsewhere fails at once. A
// failed open passes through as -1.
int lockedOrClosed(int fd) {
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A path: a device node, a FIFO or a file; an existing one first, else a new private file. A
// file holds this job only.
int openPath(const char* path) {
    if (!*path) return -1;
    // Non-blocking, so a full device returns to chan_write at once, which can then run events and
    // watch its time-out.
    constexpr int kMode = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path, kMode);
    if (fd < 0) fd = ::open(path, kMode | O_CREAT | O_EXCL, 0600);
    fd = lockedOrClosed(fd);
    struct stat st;
    // Truncated only once the lock is held; O_TRUNC at open would empty a file that another holder
    // is still writing.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int openPort(int32_t lptIndex) {
    char device[256];
    if (portdev_devicePath(PORTDEV_PARALLEL, lptIndex, chan_mainSetting, device, sizeof device) !=
        0)
        return -1;
    return lockedOrClosed(::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

// A port's queued bytes go out before it closes, unless the output was stopped.
void drainPort(int fd) {
    if (!::isatty(fd)) {
        ::fsync(fd);
        return;
    }
    JobContext* job = rip_job();
    int queued = 0;
    // Events run between the looks at the queue so that the user can still stop the output; a stop
    // ends the wait and skips the final drain.
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && !(job && job->outputAborted)) {
        pf_host(SVC_WIN_YIELD, 0, 0);
        sys().wait(sys().user, -1, kWaitSliceMs);
    }
    if (!(job && job->outputAborted)) portdev_drain(fd);
}

int32_t openPrinter(OutputChannel* c) {
    std::string name;
    if (!chan_printerName(c->queueConnect, &name)) {
        rip_errorBox(RIP_ERRBOX_NO_QUEUE, 0);
        return CHAN_E_NO_PRINTER;
    }
    int fd = rawjob_queueExists(name.c_str()) ? pf_createTempFile(c->spoolPath) : -1;
    if (fd < 0) {
        c->spoolPath[0] = 0;
        rip_errorBox(RIP_ERRBOX_NO_QUEUE, 0);
        return CHAN_E_NO_QUEUE;
    }
    // Kept apart from the settings, so closePrinter sends to the queue checked here even if
    // queueConnect changes meanwhile.
    text_copy(c->printer, sizeof c->printer, name);
    c->spoolFile = fd;
    return 0;
}

void closePrinter(OutputChannel* c) {
    if (c->spoolFile < 0) return;
    const JobContext* job = rip_job();
    // A stopped job is thrown away with its spool file instead of being printed in part.
    if (!(job && job->outputAborted)) {
        const std::string title = std::string(kJobTitle) + (c->jobName ? c->jobName : "");
        rawjob_sendFile(c->printer, title.c_str(), c->spoolFile);
    }
    ::close(c->spoolFile);
    c->spoolFile = -1;
    pf_deleteTempFile(c->spoolPath);
    c->spoolPath[0] = 0;
}

// The descriptor that the writes of the open channel go to; -1 when closed.
int openDescriptor(const OutputChannel& c) {
    return c.type == CHAN_KIND_PRINTER ? c.spoolFile : c.handle;
}

std::string documentTitle(Document* document) {
    char title[256] = {};
    if (document && pf_host(SVC_DOC_TITLE, intptr_t(document), intptr_t(title)) == 0 && *title)
        return title;
    return kUntitled;
}

}  // namespace

ChannelModule& chan_module() {
    static ChannelModule m;
    return m;
}

std::string chan_mainSetting(const char* key) {
    HostInfoRecord info{};
    info.header = {1, int32_t(sizeof info)};
    if (pf_host(SVC_SYS_HOST_INFO, intptr_t(&info), 0) != 0) return {};
    // One byte more than the record's field, and zeroed, so the name is terminated even when it
    // fills the field.
    char section[sizeof info.section + 1] = {};
    std::memcpy(section, info.section, sizeof info.section);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, section);
    char value[128] = {};
    pf_settingsGetString(&b, key, value, sizeof value);
    return value;
}

OutputChannel* chan_channel() {
    return chan_module().channel;
}

// Makes the one channel; a second call keeps the existing one. The record is published only when
// both blocks were allocated.
int32_t chan_create() {
    ChannelModule& m = chan_module();
    if (m.channel) return 0;
    auto* c = static_cast<OutputChannel*>(pf_alloc(sizeof(OutputChannel)));
    char* name = static_cast<char*>(pf_alloc(CHAN_JOBNAME_ROOM));
    if (!c || !name) {
        pf_free(c);
        pf_free(name);
        return CHAN_E_NO_PRINTER;
    }
    c->jobName = name;
    // 0 is a valid descriptor, so closed has to be -1, or chan_close would close descriptor 0.
    c->handle = -1;
    c->spoolFile = -1;
    c->printFile = -1;
    m.channel = c;
    if (JobContext* job = rip_job()) job->portOpen = 0;
    return 0;
}

int32_t chan_free() {
    ChannelModule& m = chan_module();
    if (!m.channel) return 0;
    // Comes first because chan_close works through the module's channel and may still send a spool
    // file titled with jobName.
    chan_close();
    if (m.channel->printFile >= 0) ::close(m.channel->printFile);
    pf_free(m.channel->jobName);
    pf_free(m.channel);
    m.channel = nullptr;
    return 0;
}

int32_t chan_loadSettings(const char* section) {
    OutputChannel* c = chan_channel();
    if (!c || !section) return 0;
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, section);
    c->type = pf_settingsGetInt(&b, "COMM_TYPE");
    // Kinds 2 and 4 pass this test and fail later in chan_open; a value such as 7 becomes the port
    // kind.
    if (c->type < 0 || c->type > 4) c->type = CHAN_KIND_PORT;
    c->lptIndex = pf_settingsGetInt(&b, "COMM_PORT");
    if (c->lptIndex < 0 || c->lptIndex > 2) c->lptIndex = 0;
    c->timeoutMs = uint32_t(pf_settingsGetLong(&b, "COMM_TIMEOUT"));
    if (c->timeoutMs == 0) c->timeoutMs = CHAN_DEFAULT_TIMEOUT_MS;
    pf_settingsGetString(&b, "COMM_QUEUE", c->queueName, sizeof c->queueName);
    pf_settingsGetString(&b, "COMM_QUEUE_CONNECT", c->queueConnect, sizeof c->queueConnect);
    return 0;
}

int32_t chan_saveSettings(const char* section) {
    const OutputChannel* c = chan_channel();
    if (!c || !section) return 0;
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, section);
    pf_settingsSetInt(&b, "COMM_TYPE", c->type);
    pf_settingsSetInt(&b, "COMM_PORT", c->lptIndex);
    pf_settingsSetLong(&b, "COMM_TIMEOUT", int32_t(c->timeoutMs));
    pf_settingsSetString(&b, "COMM_QUEUE", c->queueName);
    pf_settingsSetString(&b, "COMM_QUEUE_CONNECT", c->queueConnect);
    return 0;
}

// Chooses the writer along with the destination: chan_writeFile for a print file, chan_write for
// the channel. While the print queue is sending, the channel is refused with CHAN_E_BUSY; a print
// file does not use the channel's descriptor, so it is handled before that test.
int32_t chan_outOpen(Document* document) {
    JobContext* job = rip_job();
    OutputChannel* c = chan_channel();
    if (!job || !c) return CHAN_E_OPEN;
    job->lastYield = uint32_t(now());
    if (job->flags & JOB_FLAG_PRINT_FILE) {
        char path[PF_PATH_ROOM] = {};
        if (chan_askPrintFile(path, 1) != 0) return CHAN_E_BUSY;
        // Streamed as the job renders: a device such as a printer node may stand there too.
        int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return CHAN_E_PORT;
        if (c->printFile >= 0) ::close(c->printFile);
        c->printFile = fd;
        job->ops.outWrite = chan_writeFile;
        return 0;
    }
    if (job->flags & JOB_FLAG_SPOOLING) return CHAN_E_BUSY;
    job->ops.outWrite = chan_write;
    const int32_t r = chan_open(documentTitle(document).c_str());
    if (r == 0) job->flags |= JOB_FLAG_PORT_OPEN;
    return r;
}

// Branches on the same flags as chan_outOpen, so JOB_FLAG_PRINT_FILE must not change between the
// two calls.
int32_t chan_outClose(Document*) {
    JobContext* job = rip_job();
    OutputChannel* c = chan_channel();
    if (!job || !c) return 0;
    if (job->flags & JOB_FLAG_PRINT_FILE) {
        if (c->printFile >= 0) ::close(c->printFile);
        c->printFile = -1;
        return 0;
    }
    if (job->flags & JOB_FLAG_SPOOLING) return CHAN_E_BUSY;
    chan_close();
    job->flags &= ~uint32_t(JOB_FLAG_PORT_OPEN);
    return 0;
}

int32_t chan_pageNothing(Document*) {
    return 0;
}

int32_t chan_nothing() {
    return 0;
}

int32_t chan_spoolOpen() {
    JobContext* job = rip_job();
    if (!job) return CHAN_E_OPEN;
    job->ops.spoolWrite = chan_write;
    // A stop left over from an earlier job would make chan_write return 0 at once.
    job->outputAborted = 0;
    return chan_open(kUntitled);
}

int32_t chan_spoolClose() {
    return chan_close();
}

// Expects a closed channel, since handle is replaced without closing the old one. A null jobName
// keeps the previous name, which chan_reopen uses. portOpen is set only on success.
int32_t chan_open(const char* jobName) {
    OutputChannel* c = chan_channel();
    JobContext* job = rip_job();
    if (!c || !job) return CHAN_E_OPEN;
    if (jobName) text_copy(c->jobName, CHAN_JOBNAME_ROOM, jobName);
    int32_t r = 0;
    switch (c->type) {
        case CHAN_KIND_QUEUE:
            c->handle = openPath(c->queueName);
            if (c->handle < 0) r = CHAN_E_OPEN;
            break;
        case CHAN_KIND_PORT:
            text_copy(c->portName, sizeof c->portName, num_format("LPT%d:", int(c->lptIndex) + 1));
            c->handle = openPort(c->lptIndex);
            if (c->handle < 0) r = CHAN_E_PORT;
            break;
        case CHAN_KIND_PRINTER:
            // Its failures have shown their message already.
            r = openPrinter(c);
            if (r == 0) break;
            return r;
        default:
            // Kinds 2 and 4 name no channel.
            r = CHAN_E_OPEN;
            break;
    }
    if (r != 0) {
        rip_errorBox(RIP_ERRBOX_NO_QUEUE, 0);
        return r;
    }
    job->portOpen = 1;
    return 0;
}

// Can be repeated: closed descriptors are -1 and skipped. A port drains before its descriptor
// closes, and a print queue gets its job here.
int32_t chan_close() {
    OutputChannel* c = chan_channel();
    JobContext* job = rip_job();
    if (!c) return 0;
    if (c->handle >= 0) {
        if (c->type == CHAN_KIND_PORT) drainPort(c->handle);
        ::close(c->handle);
        c->handle = -1;
    }
    closePrinter(c);
    if (job) job->portOpen = 0;
    return 0;
}

// For a print queue this sends what was written so far as one job and starts a new spool file.
int32_t chan_reopen() {
    chan_close();
    chan_open(nullptr);
    return 0;
}

void chan_describe(char* out, size_t size) {
    const OutputChannel* c = chan_channel();
    if (!c || !out) return;
    if (c->type == CHAN_KIND_QUEUE) text_copy(out, size, c->queueName);
    if (c->type == CHAN_KIND_PORT) text_copy(out, size, num_format("LPT%d:", int(c->lptIndex) + 1));
    if (c->type == CHAN_KIND_PRINTER) text_copy(out, size, c->queueConnect);
}

int32_t chan_write(const void* data, int32_t length) {
    JobContext* job = rip_job();
    OutputChannel* c = chan_channel();
    if (!job || !c || !data || length < 0 || job->outputAborted) return 0;
    yieldWhenDue(job);
    const char* p = static_cast<const char*>(data);
    // A length of 0 means zero-terminated text, which is measured here.
    size_t left = length == 0 ? std::strlen(p) : size_t(length);
    const int fd = openDescriptor(*c);
    if (fd < 0) return 0;
    const size_t pass = c->type == CHAN_KIND_PRINTER ? kPrinterPass : kPortPass;
    const bool spooling = (job->flags & JOB_FLAG_SPOOLING) != 0;
    uint64_t since = now();
    int32_t total = 0;
    bool stopped = false;
    // A stop from the events run meanwhile is read before each pass.
    while (left > 0 && !stopped && !job->outputAborted) {
        // 300 bytes to a port go as 128, 128 and 44 if each pass is taken whole; a short write
        // moves p on by n. Zero and errors both count as an empty pass.
        const ssize_t n = sys().write(sys().user, fd, p, std::min(pass, left));
        if (n > 0) {
            p += n;
            left -= size_t(n);
            total += int32_t(n);
            // Progress restarts the clock, so timeoutMs limits a stall and not the whole write.
            since = now();
            continue;
        }
        // The print queue is not kept waiting: the first empty pass returns the count so far,
        // without the question.
        if (spooling) break;
        // The clock is not restarted: after No the question comes at the next empty pass.
        if (now() - since > c->timeoutMs && askStop()) {
            stopped = true;
            break;
        }
        yieldWhenDue(job);
        // The events may have closed the channel meanwhile.
        if (openDescriptor(*c) != fd) break;
        sys().wait(sys().user, fd, kWaitSliceMs);
    }
    if (stopped) {
        rip_errorBox(RIP_ERRBOX_ABORT, 0);
        return CHAN_E_STOPPED;
    }
    return total;
}

// All or nothing for the caller: the full size when every piece was written, else 0. 70000 bytes
// go as 32768, 32768 and 4464.
int32_t chan_writeFile(const void* data, int32_t length) {
    JobContext* job = rip_job();
    OutputChannel* c = chan_channel();
    if (!job || !c || !data || length < 0 || job->outputAborted || c->printFile < 0) return 0;
    yieldWhenDue(job);
    const char* p = static_cast<const char*>(data);
    const size_t size = length == 0 ? std::strlen(p) : size_t(length);
    for (size_t done = 0; done < size; done += kFilePiece) {
        // A short print file is never counted as written: the driver stops at 0.
        if (!fd_writeAll(c->printFile, p + done, std::min(kFilePiece, size - done))) {
            rip_errorBox(RIP_ERRBOX_NO_SPOOL, 0);
            return 0;
        }
    }
    return int32_t(size);
}

// path needs PF_PATH_ROOM bytes; it goes in holding the last directory and comes back with the
// chosen file. Only a host result of 2 with a non-empty path counts as a choice, and only then is
// the directory remembered.
int32_t chan_askPrintFile(char* path, int16_t save) {
    const std::string filter = rip_fileFilter(STR_PRINT_FILES);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, RIP_NAME);
    pf_settingsGetString(&b, "LastSpoolFileDir", path, PF_PATH_ROOM);
    SvcFileRecord rec{};
    rec.header = {1, int32_t(sizeof rec)};
    rec.path = path;
    rec.title = save ? HOST_STR_SAVE_TITLE : HOST_STR_OPEN_TITLE;
    rec.filter = filter.c_str();
    if (pf_host(save ? SVC_DLG_SAVE_FILE : SVC_DLG_OPEN_FILE, intptr_t(&rec), 0) != 2 || !*path)
        return CHAN_E_BUSY;
    pf_settingsSetString(&b, "LastSpoolFileDir", path_dirName(path).c_str());
    return 0;
}

bool chan_printerName(const char* connect, std::string* name) {
    const char* at = connect ? std::strchr(connect, '@') : nullptr;
    if (!at) return false;
    // "Laser  @ lp0" gives "Laser"; " @ lp0" has nothing but a blank before the "@" and fails.
    std::string n(connect, size_t(at - connect));
    while (!n.empty() && n.back() == ' ')
        n.pop_back();
    if (n.empty()) return false;
    if (name) *name = n;
    return true;
}

// Joined in the form that chan_printerName takes apart, so an entry can serve as a connect string.
std::vector<std::string> chan_printerList() {
    std::vector<RawQueue> queues;
    rawjob_listQueues(&queues);
    std::vector<std::string> out;
    for (const RawQueue& q : queues)
        out.push_back(q.name + " @ " + q.deviceUri);
    return out;
}
