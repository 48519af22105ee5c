/*
 * Moves bytes to and from serial, parallel and named ports in loops that try a system call, run
 * the window events, look for a stop, compare the clock with the time-out and sleep a short slice.
 * port_open enters the descriptor in gModule.open, where the loops find it by port and handle.
 * Events run inside a loop may call back into these functions, so WaitHold marks the entry busy: a
 * nested open, read or write is refused and a nested close is postponed. A stop reaches the rest
 * of the job through the plot module's abortRequested and portError.
 */
#include "output/port.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/app_identity.h"
#include "core/debug_trace.h"
#include "core/file_services.h"
#include "core/program_settings.h"
#include "core/services_record.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "output/device.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port_system.h"
#include "platform/numtext.h"
#include "platform/ports/port_device.h"
#include "platform/ports/raw_job.h"
#include "platform/text.h"

// Kind numbers go to the portdev functions unconverted, so the two enumerations must agree; a
// mismatch ends the build.
static_assert(int(PORT_KIND_SERIAL) == int(PORTDEV_SERIAL) &&
              int(PORT_KIND_PARALLEL) == int(PORTDEV_PARALLEL));

namespace {

PortModule gModule;

// Waits are cut into slices so that window events run at least this often.
constexpr int SLICE_MS = 50;
// A serial piece goes to the driver only while its queue and the piece stay within this.
constexpr int32_t SERIAL_QUEUE_LIMIT = 1024;
// writePieces looks for an abort between two pieces, so the piece size bounds what one call can
// still hand over.
constexpr size_t PARALLEL_PIECE = 128;
constexpr size_t NAMED_PIECE = 1024;
// Means no time limit. waitSlice tests for it before its arithmetic and then uses the full slice.
constexpr uint64_t NO_DEADLINE = std::numeric_limits<uint64_t>::max();

const PortSystem& sys() {
    return gModule.system ? *gModule.system : port_linuxSystem();
}

uint64_t now() {
    const PortSystem& s = sys();
    return s.now(s.user);
}

// The handle must match as well as the port, so an entry stops counting once the settings hold
// another handle or -1. The pointer is good only until gModule.open gains or loses an entry; look
// it up again after events have run.
PortOpen* findOpen(const PortSettings* port) {
    for (PortOpen& o : gModule.open)
        if (o.port == port && o.handle == port->handle) return &o;
    return nullptr;
}

bool isBusy(const PortSettings* port) {
    const PortOpen* o = findOpen(port);
    return o && o->busy;
}

// The flag belongs to the whole job, not to one port: once it is set, waits on every port end.
bool aborted() {
    const PlotModule& m = plot_module();
    return m.abortRequested;
}

// Stopping the job: the write loops and the job runner end, and no abort or end commands go out.
void stopJob() {
    {
        PlotModule& m = plot_module();
        m.abortRequested = 1;
        m.plotState.portError = 1;
    }
}

// A wait on the port ends when the job is aborted or a close of the port came meanwhile.
bool interrupted(const PortSettings* port) {
    // A negative handle counts too, so a loop whose port was closed by an event stops before it
    // uses the descriptor again.
    if (port->handle < 0 || aborted()) return true;
    const PortOpen* o = findOpen(port);
    return o && o->closeAsked;
}

// The handler can ask for a close or an abort, which is why the write loops and the line read call
// interrupted() again right after this.
void pumpEvents() {
    if (auto run = output_services().processEvents) run();
}

// Nonzero means stop. With nobody to ask the answer is 1, because 0 would restart the time-out
// over and over on a dead device.
int askStop() {
    if (auto ask = output_services().askStop) return ask();
    core_traceMissingService("askStop");
    return 1;
}

// The loops compare with >, so a time-out of 0 expires once a single millisecond has passed.
uint64_t timeoutMs(const PortSettings* port) {
    return port->timeout > 0 ? uint64_t(port->timeout) : 0;
}

// With the flag set the asking loops wait without limit. port_readByte does not consult it and
// applies the time-out all the same.
bool mayAsk(const PortSettings* port) {
    return !(port->flags & PORT_F_NO_TIMEOUT_QUESTION);
}

uint64_t deadline(const PortSettings* port, uint64_t since) {
    return mayAsk(port) ? since + timeoutMs(port) : NO_DEADLINE;
}

// Lets up to a slice pass until the descriptor has the events (fd -1: only the time), ending
// just past the deadline.
void waitSlice(int fd, short events, uint64_t until) {
    const PortSystem& s = sys();
    uint64_t t = s.now(s.user);
    int ms = SLICE_MS;
    // One millisecond past the deadline, because the callers test with >. At time 6980 with a
    // deadline of 7000 the slice is 21 ms and ends at 7001, the first moment that counts as late.
    // A deadline already past leaves the full slice.
    if (until != NO_DEADLINE && until >= t && until - t + 1 < uint64_t(ms)) ms = int(until - t + 1);
    int got = s.poll(s.user, fd, events, ms);
    // A line that hung up or failed reports at once; the slice passes all the same, so the wait
    // does not spin.
    if (got < 0 || (got & (POLLHUP | POLLERR | POLLNVAL))) s.poll(s.user, -1, 0, ms);
}

// Marks the port as inside a wait for as long as it lives, so that calls from the events run
// meanwhile neither write between its bytes nor take its descriptor away. A close asked for
// meanwhile follows when the wait is over.
class WaitHold {
  public:
    explicit WaitHold(PortSettings* port) : port_(port) {
        if (PortOpen* o = findOpen(port)) o->busy = true;
        // Traced here once per wait, since pumpEvents passes over an absent handler silently.
        if (!output_services().processEvents) core_traceMissingService("processEvents");
    }
    // Looks the entry up anew because the wait may have closed the port, which leaves nothing to
    // do. busy must be cleared before port_close, which would otherwise only note the request
    // again.
    ~WaitHold() {
        PortOpen* o = findOpen(port_);
        if (!o) return;
        o->busy = false;
        if (o->closeAsked) {
            o->closeAsked = false;
            port_close(port_);
        }
    }
    // For the close itself, which is about to happen anyway.
    void dropCloseRequest() {
        // A request left set would make the destructor run a second port_close, with another
        // drain, inside the first.
        if (PortOpen* o = findOpen(port_)) o->closeAsked = false;
    }
    // A copy would clear busy while the original is still waiting.
    WaitHold(const WaitHold&) = delete;
    WaitHold& operator=(const WaitHold&) = delete;

  private:
    // Not owned: the settings must stay alive until the destructor has run.
    PortSettings* port_;
};

// A nested call is turned away, not queued: its caller gets that function's own failure value and
// the outer wait carries on.
bool refuseNested(const PortSettings* port, const char* what) {
    if (!isBusy(port)) return false;
    dbg_trace("port: %s during a wait on the port refused", what);
    return true;
}

// Runs after a whole transfer, so the first time-out covers all pieces of the first write. After
// port_open(port, 450, 20) that write may stall for 45000 ms, later ones for 2000 ms.
void afterFirstWrite(PortSettings* port) {
    if (!gModule.firstWrite) return;
    gModule.firstWrite = false;
    port_setTimeouts(port, port->normalTimeout);
}

// Closes the descriptor; a print queue gets the spooled job when submit is set. The handle
// becomes -1.
void closeHandle(PortSettings* port, bool submit) {
    // Closing a closed port does nothing, so port_open and the clean-up can call this without a
    // check.
    if (port->handle < 0) return;
    int fd = port->handle;
    PortOpen entry{};
    auto it = std::find_if(gModule.open.begin(), gModule.open.end(),
                           [&](const PortOpen& o) { return o.port == port && o.handle == fd; });
    if (it != gModule.open.end()) {
        // Moved out before the erase, because the queue and spool names are still needed below.
        entry = std::move(*it);
        gModule.open.erase(it);
    }
    if (submit && !entry.queue.empty()) {
        const char* title = port->jobName[0] ? port->jobName : cfg_productName();
        // The transfer gets the descriptor itself, so it has to run before the close, and the temp
        // file goes last. A refusal is only noted; the port is closed regardless.
        if (rawjob_sendFile(entry.queue.c_str(), *title ? title : entry.queue.c_str(), fd) < 0) {
            dbg_trace("raw job to %s: %s", entry.queue.c_str(), rawjob_lastError());
            outrep_keep(PORT_STR_TRANSFER_FAILED);
        }
    }
    const PortSystem& s = sys();
    s.close(s.user, fd, port->kind);
    port->handle = -1;
    if (!entry.spoolName.empty()) file_deleteTemp(entry.spoolName.c_str());
}

// The line of the settings; false for an index outside its table.
bool lineSetup(const PortSettings& p, PortLineSetup* out) {
    // A negative result refuses the settings; 0 and 1 both leave a usable line in out.
    const int r = portdev_lineSetup(p, out);
    if (r < 0)
        dbg_trace("port: no line for baud %d, data bits %d, stop bits %d, parity %d",
                  int(p.baudIndex), int(p.dataBitsIndex), int(p.stopBitsIndex), int(p.parityIndex));
    if (r == 1) dbg_trace("port: 1.5 stop bits go out as 2");
    return r >= 0;
}

int openPath(const char* path, int32_t kind) {
    const PortSystem& s = sys();
    int fd = s.open(s.user, path, kind);
    if (fd < 0) dbg_trace("port: %s cannot be opened (%s)", path, std::strerror(errno));
    return fd;
}

int openSerial(const PortSettings& port, uint32_t* overruns) {
    char path[256];
    PortLineSetup setup{};
    // Path and line settings are settled before the device is opened, so a bad index touches no
    // hardware.
    if (port_devicePath(PORT_KIND_SERIAL, port.comIndex, path, sizeof path) != 0 ||
        !lineSetup(port, &setup))
        return -1;
    int fd = openPath(path, PORT_KIND_SERIAL);
    if (fd < 0) return -1;
    const PortSystem& s = sys();
    if (s.setLine(s.user, fd, &setup) != 0) {
        dbg_trace("port: the line of %s cannot be set", path);
        s.close(s.user, fd, PORT_KIND_SERIAL);
        return -1;
    }
    // Drops input the driver already held, so that the first read does not return bytes from
    // before this open.
    s.flush(s.user, fd, PORT_FLUSH_INPUT);
    PortLineStatus status{};
    // The baseline for port_readByte, which reports an overrun when the count differs from it. If
    // the status call fails it stays at the 0 port_open put there.
    if (s.status(s.user, fd, &status) == 0) *overruns = status.overruns;
    return fd;
}

// A named port: a path, or a print queue whose job spools to a temp file until the close.
int openNamed(const PortSettings& port, std::string* queue, std::string* spoolName) {
    // The length is bounded because portName may fill its array without a NUL.
    std::string name(port.portName, strnlen(port.portName, sizeof port.portName));
    if (name.empty()) return -1;
    if (name[0] == '/') return openPath(name.c_str(), PORT_KIND_NAMED);
    // Tested at the open, so that a wrong name fails now and not after a whole job was spooled.
    if (!rawjob_queueExists(name.c_str())) {
        dbg_trace("port: no print queue %s", name.c_str());
        return -1;
    }
    char spool[64];
    int fd = sys_createTempFile(spool, sizeof spool);
    // Queue and spool name are filled in only after this check, so a failed open leaves no job to
    // submit or delete.
    if (fd < 0) return -1;
    *queue = name;
    *spoolName = spool;
    return fd;
}

// Parallel and named ports: pieces of plain writes; any progress restarts the time-out.
int32_t writePieces(PortSettings* port, const char* data, size_t len) {
    const PortSystem& s = sys();
    // On a parallel port 300 bytes go out as 128, 128 and 44.
    size_t piece = port->kind == PORT_KIND_NAMED ? NAMED_PIECE : PARALLEL_PIECE;
    size_t done = 0;
    uint64_t since = now();
    while (done < len) {
        // An interrupted write returns 0 even when some pieces have gone out; only a complete one
        // returns its count.
        if (interrupted(port)) return 0;
        ssize_t wrote = s.write(s.user, port->handle, data + done, std::min(piece, len - done));
        if (wrote > 0) {
            done += size_t(wrote);
            since = now();
            continue;
        }
        // A full device and a failed write are treated alike here: both wait for progress or for
        // the time-out question.
        pumpEvents();
        if (interrupted(port)) return 0;
        if (mayAsk(port) && now() - since > timeoutMs(port)) {
            if (askStop()) {
                // Closed without submitting, so that a print queue does not receive half a job.
                closeHandle(port, false);
                stopJob();
                return 0;
            }
            since = now();
        }
        waitSlice(port->handle, POLLOUT, deadline(port, since));
    }
    if (done > 0) afterFirstWrite(port);
    return int32_t(done);
}

// Waits until the driver's output queue is empty, then until its last bytes went out. Nothing
// written is discarded unless the user stops on the time-out. A line that reports no queue (a
// pty, many USB adapters) holds bytes all the same: they are left to the driver's own drain.
void drain(PortSettings* port) {
    const PortSystem& s = sys();
    uint64_t since = now();
    for (;;) {
        PortLineStatus status{};
        // After an abort nothing more is waited for; port_close goes on to close the port.
        if (aborted()) return;
        const bool known = s.status(s.user, port->handle, &status) == 0;
        if (!known || status.outQueue <= 0) {
            if (known && status.outQueue == 0 && s.drain) s.drain(s.user, port->handle);
            return;
        }
        pumpEvents();
        // The period runs from the start of the drain or the last answer. A shrinking queue does
        // not restart it, unlike progress in the write loops.
        if (mayAsk(port) && now() - since > timeoutMs(port)) {
            if (askStop()) {
                // The port is not closed here, because port_close does that as soon as drain
                // returns.
                s.flush(s.user, port->handle, PORT_FLUSH_BOTH);
                stopJob();
                return;
            }
            since = now();
        }
        // Only time is waited for: POLLOUT can report room while bytes are still queued, and the
        // loop would spin.
        waitSlice(-1, 0, deadline(port, since));
    }
}

}  // namespace

PortModule& port_module() {
    return gModule;
}

void port_resetModule() {
    // Each round removes one entry: closeHandle erases the one it closes, and an entry whose
    // settings moved on to another handle is just dropped. The settings behind every entry must
    // still exist.
    while (!gModule.open.empty()) {
        PortOpen& o = gModule.open.back();
        if (o.port->handle == o.handle)
            closeHandle(o.port, false);
        else
            gModule.open.pop_back();
    }
    // The block has to be freed before the record is overwritten, or its pointer would be lost.
    port_cleanupModule();
    gModule = PortModule{};
}

PortBlock* port_block() {
    return gModule.block;
}

int port_initModule() {
    // A repeated call keeps the block and with it the state of its ports.
    if (!gModule.block) {
        gModule.block = new (std::nothrow) PortBlock;
        if (!gModule.block) return PORT_ERR_NO_BLOCK;
    }
    // Closed is any negative handle; 0 would pass for an open descriptor.
    dev_module().plotterSettings.port.handle = -1;
    return PORT_OK;
}

int port_cleanupModule() {
    if (gModule.block) {
        // No open port may outlive its record.
        closeHandle(&gModule.block->sendFilePort, false);
        closeHandle(&gModule.block->tabletPort, false);
        // Done before the delete, while the address range still belongs to the block.
        cfg_unbindRange(gModule.block, sizeof *gModule.block);
        delete gModule.block;
        gModule.block = nullptr;
    }
    return PORT_OK;
}

int port_devicePath(int32_t kind, int32_t index, char* out, size_t size) {
    // portdev_devicePath decides between stored and default path; the callback only supplies the
    // stored text, empty when the setting is absent.
    return portdev_devicePath(
        kind, index,
        [](const char* key) {
            char stored[256] = "";
            ini_getString(cfg_iniSection(), key, stored, sizeof stored, "");
            return std::string(stored);
        },
        out, size);
}

int port_setDevicePath(int32_t kind, int32_t index, const char* path) {
    const std::string key = portdev_key(kind, index);
    if (key.empty()) return -1;
    if (!path) path = "";
    if (*path && *path != '/') return -1;
    return ini_putString(cfg_iniSection(), key.c_str(), path) == 0 ? 0 : -1;
}

int32_t port_open(PortSettings* port, int32_t firstTimeout, int32_t normalTimeout) {
    if (!port) return PORT_ERR_FILE;
    // Kinds other than serial, unknown ones included, fail with PORT_ERR_FILE.
    int32_t failure = port->kind == PORT_KIND_SERIAL ? PORT_ERR_SERIAL : PORT_ERR_FILE;
    // Opening again would take the descriptor from under the wait.
    if (refuseNested(port, "open")) return failure;
    // A job still spooled for a print queue is submitted, but serial and parallel output is not
    // drained as port_close would do.
    closeHandle(port, true);

    // The handle starts at -1, so a kind that opens nothing ends in the failure return below.
    PortOpen entry{port, -1, 0, false, false, {}, {}};
    switch (port->kind) {
        case PORT_KIND_SERIAL:
            entry.handle = openSerial(*port, &entry.overruns);
            break;
        case PORT_KIND_PARALLEL: {
            char path[256];
            if (port_devicePath(PORT_KIND_PARALLEL, port->lptIndex, path, sizeof path) == 0)
                entry.handle = openPath(path, PORT_KIND_PARALLEL);
            break;
        }
        case PORT_KIND_NAMED:
            entry.handle = openNamed(*port, &entry.queue, &entry.spoolName);
            break;
        default:
            dbg_trace("port: kind %d cannot be opened", int(port->kind));
            break;
    }
    if (entry.handle < 0) return failure;
    // Settings and entry must hold the same handle, or findOpen misses the port and no wait on it
    // would be marked busy.
    port->handle = entry.handle;
    gModule.open.push_back(std::move(entry));
    port->normalTimeout = normalTimeout;
    port_setTimeouts(port, firstTimeout);
    gModule.firstWrite = gModule.firstLineRead = true;
    return PORT_OK;
}

void port_setTimeouts(PortSettings* port, int32_t tenths) {
    if (!port) return;
    // Multiplied in 64 bits and then clamped: 20 gives 2000 ms, a negative value 0, and 30000000
    // is held at 2147483647 instead of overflowing.
    int64_t ms = std::clamp<int64_t>(int64_t(tenths) * 100, 0, std::numeric_limits<int32_t>::max());
    port->timeout = int32_t(ms);
    if (port->handle >= 0 && port->kind == PORT_KIND_SERIAL) {
        const PortSystem& s = sys();
        // Any change of time-out on an open serial port clears a break as well, also when it comes
        // from the first write or the first line read.
        s.clearBreak(s.user, port->handle);
    }
}

int32_t port_write(PortSettings* port, const void* data, int32_t len) {
    if (!port || port->handle < 0 || !data || len < 0) return 0;
    const char* bytes = static_cast<const char*>(data);
    // An empty text keeps length 0, which a serial port answers with 1 and the other kinds with 0.
    if (len == 0) len = int32_t(std::strlen(bytes));
    if (port->kind == PORT_KIND_SERIAL) {
        int32_t wrote = port_writeSerial(port, bytes, len);
        return wrote > 0 ? wrote : 0;
    }
    if (aborted() || refuseNested(port, "write")) return 0;
    WaitHold hold(port);
    return writePieces(port, bytes, size_t(len));
}

int32_t port_writeSerial(PortSettings* port, const char* data, int32_t len) {
    if (!port || port->handle < 0) return 0;
    // Answers 1, not 0, so that an empty write is not taken for a failure.
    if (!data || len <= 0) return 1;
    if (refuseNested(port, "write")) return 0;
    WaitHold hold(port);
    const PortSystem& s = sys();
    bool hardware = port->hardwareHandshake != 0;
    size_t done = 0, total = size_t(len);
    uint64_t since = now();
    while (done < total) {
        // Leaving the loop here returns the bytes written so far, where writePieces would return
        // 0.
        if (interrupted(port)) break;
        pumpEvents();
        if (interrupted(port)) break;
        PortLineStatus status{};
        bool known = s.status(s.user, port->handle, &status) == 0;
        // An unknown or negative queue counts as empty, so a line that reports none is written
        // without waiting for room.
        int32_t queued = known && status.outQueue > 0 ? status.outQueue : 0;
        size_t piece = std::min(total - done, size_t(SERIAL_QUEUE_LIMIT));
        // CTS is also held by the driver; DSR has no driver flow control and is watched here.
        bool held = hardware && known && status.modemLines &&
                    (port->ctsHandshake ? !status.cts : !status.dsr);
        // Stays 0 while a handshake or a full queue holds the output. Then only time is waited
        // for, because POLLOUT might report at once and make the loop spin.
        short waitFor = 0;
        // While 1024 bytes or more remain, the piece is 1024 and the queue must be empty first. A
        // last piece of 100 bytes goes once at most 924 are queued.
        if (!held && size_t(queued) + piece <= size_t(SERIAL_QUEUE_LIMIT)) {
            ssize_t wrote = s.write(s.user, port->handle, data + done, piece);
            // Saved at once, because later calls may change errno.
            int error = errno;
            if (wrote > 0) {
                done += size_t(wrote);
                since = now();
                // A short write means the driver took what it could, so the loop goes on to wait
                // for room before offering the rest.
                if (size_t(wrote) == piece) continue;
            } else if (wrote < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
                // The line itself failed (a device gone, a hang-up): no time-out to wait for.
                dbg_trace("port: serial write failed (%s)", std::strerror(error));
                // Asked at once, even with PORT_F_NO_TIMEOUT_QUESTION set. Going on offers the
                // same bytes again; stopping leaves the port open, unlike the time-out below.
                if (askStop()) {
                    stopJob();
                    return PORT_ERR_STOPPED;
                }
                since = now();
                continue;
            }
            waitFor = POLLOUT;
        } else if (dbg_switches().debugFlag1) {
            s.clearBreak(s.user, port->handle);
            s.resumeOutput(s.user, port->handle);
        }
        if (mayAsk(port) && now() - since > timeoutMs(port)) {
            if (askStop()) {
                s.flush(s.user, port->handle, PORT_FLUSH_BOTH);
                // This erases the entry, so the destructor of hold finds none and does nothing
                // more.
                closeHandle(port, false);
                stopJob();
                return 0;
            }
            since = now();
        }
        waitSlice(waitFor ? port->handle : -1, waitFor, deadline(port, since));
    }
    if (done > 0) afterFirstWrite(port);
    return int32_t(done);
}

int32_t port_writeByte(PortSettings* port, char c) {
    // The explicit length 1 lets a NUL byte go out as data; a length of 0 would measure a text.
    return port_write(port, &c, 1);
}

int16_t port_readLine(PortSettings* port, char* line, int32_t size) {
    if (!line || size <= 0) return PORT_READ_NONE;
    // Set before the port is checked, so that a refused read also leaves a terminated text.
    line[0] = 0;
    if (!port || port->handle < 0 || port->kind != PORT_KIND_SERIAL) return PORT_READ_NONE;
    if (refuseNested(port, "line read")) return PORT_READ_NONE;
    WaitHold hold(port);
    // Replaces the first time-out given to port_open: 45000 ms for a slow device, else 2000 ms.
    if (gModule.firstLineRead)
        port_setTimeouts(port, (port->flags & PORT_F_SLOW_FIRST_LINE) ? 450 : 20);
    const PortSystem& s = sys();
    int32_t kept = 0;
    bool cut = false, ended = false;
    uint64_t since = now();
    while (!ended && !interrupted(port)) {
        uint8_t c;
        const bool got = s.read(s.user, port->handle, &c, 1) == 1;
        if (got) {
            // With size 8 seven bytes are kept. The rest is read and dropped up to the CR, so that
            // the next read starts on a new line.
            if (kept < size - 1)
                line[kept++] = char(c);
            else
                cut = true;
            ended = c == '\r';
            if (ended) break;
        }
        // Whether bytes come or not (end of file and errors are nothing): a device that sends
        // without end is no line, and the user must be able to stop it.
        pumpEvents();
        if (interrupted(port)) break;
        // since is not moved by arriving bytes: the time-out covers the whole line, not the gap
        // between two bytes.
        if (mayAsk(port) && now() - since > timeoutMs(port)) {
            // Stopping here only ends the read: the port stays open and the job is not marked as
            // stopped.
            if (askStop()) break;
            since = now();
        }
        // After a byte the next is tried without a pause, as more may already be waiting.
        if (!got) waitSlice(port->handle, POLLIN, deadline(port, since));
    }
    line[kept] = 0;
    // The part that did arrive stays in line, but the result says that there is no line.
    if (!ended) return PORT_READ_NONE;
    // Reached only with a complete line, so the first-line time-out holds until one has come.
    if (gModule.firstLineRead) {
        gModule.firstLineRead = false;
        port_setTimeouts(port, port->normalTimeout);
    }
    if (cut) {
        dbg_trace("port: a line longer than %d bytes was cut", int(size - 1));
        return PORT_READ_CUT;
    }
    return PORT_READ_LINE;
}

int16_t port_readByte(PortSettings* port, uint8_t* out) {
    if (!port || !out || port->handle < 0 || port->kind != PORT_KIND_SERIAL) return 0;
    if (refuseNested(port, "byte read")) return 0;
    WaitHold hold(port);
    const PortSystem& s = sys();
    uint64_t since = now();
    while (!interrupted(port)) {
        uint8_t c;
        if (s.read(s.user, port->handle, &c, 1) == 1) {
            *out = c;
            return 1;
        }
        PortLineStatus status{};
        PortOpen* o = findOpen(port);
        // Looked at only when no byte was there, so bytes already received are handed out first.
        // Storing the new count reports each change once.
        if (o && s.status(s.user, port->handle, &status) == 0 && status.overruns != o->overruns) {
            o->overruns = status.overruns;
            dbg_trace("port: receive overrun");
            return 0;
        }
        if (now() - since > timeoutMs(port)) return 0;
        pumpEvents();
        waitSlice(port->handle, POLLIN, since + timeoutMs(port));
    }
    return 0;
}

void port_purgeInput(PortSettings* port) {
    if (!port || port->handle < 0 || port_isFileLike(port)) return;
    const PortSystem& s = sys();
    s.flush(s.user, port->handle, PORT_FLUSH_INPUT);
}

void port_close(PortSettings* port) {
    if (!port || port->handle < 0) return;
    if (PortOpen* o = findOpen(port); o && o->busy) {
        // The running wait sees this through interrupted(), and its WaitHold calls port_close
        // again when it ends.
        o->closeAsked = true;
        dbg_trace("port: close after the wait on the port");
        return;
    }
    if (port->kind == PORT_KIND_SERIAL || port->kind == PORT_KIND_PARALLEL) {
        // Held during the drain, so that events cannot write more or close the port under it. The
        // hold ends with this block, before closeHandle.
        WaitHold hold(port);
        drain(port);
        hold.dropCloseRequest();
    }
    closeHandle(port, true);
}

void port_abortAndClose(PortSettings* port, Document* doc) {
    if (!port || port->handle < 0) return;
    // Called before the close, while the port can still take what the abort writer sends.
    if (output_writers().abort) output_writers().abort(doc);
    port_close(port);
}

uint64_t port_tickCount() {
    return now();
}

int port_busyWait(int32_t n) {
    // A negative n counts as 0, and n = 5 gives 50 ms. Events run at least once even then, and an
    // abort wins over time that has passed.
    const uint64_t until = now() + uint64_t(std::max(n, 0)) * 10;
    for (;;) {
        pumpEvents();
        if (aborted()) return 0;
        const uint64_t t = now();
        if (t >= until) return 1;
        const PortSystem& s = sys();
        s.poll(s.user, -1, 0, int(std::min<uint64_t>(until - t, SLICE_MS)));
    }
}

bool port_hasRoom(PortSettings* port, int32_t len) {
    if (!port || port->handle < 0) return false;
    if (!port_isSerial(port)) return true;
    const PortSystem& s = sys();
    PortLineStatus status{};
    // A line whose status cannot be read counts as having room, just as port_writeSerial treats
    // it.
    if (s.status(s.user, port->handle, &status) != 0) return true;
    const int32_t queued = status.outQueue > 0 ? status.outQueue : 0;
    const bool held = port->hardwareHandshake && status.modemLines &&
                      (port->ctsHandshake ? !status.cts : !status.dsr);
    // With 1000 bytes queued, 24 more fit and 25 do not. More than 1024 never fit, although
    // port_writeSerial would send them in pieces.
    return !held && queued + len <= SERIAL_QUEUE_LIMIT;
}

bool port_isSerial(const PortSettings* port) {
    return port && port->kind == PORT_KIND_SERIAL;
}

bool port_isFileLike(const PortSettings* port) {
    return port && (port->kind == 2 || port->kind == PORT_KIND_NAMED);
}
