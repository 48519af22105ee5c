/*
 * Sends a chosen file to the device's port in small chunks, one timer tick at a time. send_start
 * opens port, file and buffer, fills the buffer and starts the timer; each tick then goes through
 * timer_cb to send_timerProc, which writes a chunk, refills the buffer or marks the end. The end
 * reaches send_stop through the dialog's event handler, or directly when no dialog is open.
 * gModule holds the shared state, while the plot module's sendActive flag tells whether a transfer
 * is on. That flag decides whether the state outlives a closed dialog.
 */
#include "output/ui/send_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/ui/ui_messages.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/tool_table.h"
#include "output/ui/output_reports.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

SendModule gModule;

// Both tables are indexed by priority and together cap the rate: low sends at most 128 bytes every
// 200 ms (640 bytes/s), middle 192 every 150 ms (1280), high 256 every 100 ms (2560).
constexpr int32_t kIntervals[3] = {200, 150, 100};
constexpr int32_t kChunks[3] = {128, 192, 256};
constexpr int32_t kBufferSize = 4096, kSmallestBuffer = 256;
constexpr int kProgressEvent = 19;

// Keeps the table lookups in range: -1 gives 0 and 7 gives 2.
int32_t priorityIndex(int32_t priority) {
    return priority < 0 ? 0 : priority > 2 ? 2 : priority;
}

PortSettings* sendPort() {
    PortBlock* block = port_block();
    return block ? &block->sendFilePort : nullptr;
}

void setActive(int16_t on) {
    plot_module().sendActive = on;
}

bool active() {
    const PlotModule& p = plot_module();
    return p.sendActive;
}

// Without a dialog this does nothing, so a tick may call it after the user has closed the window.
void setText(int id, const char* text) {
    if (!gModule.dialog) return;
    if (WINDOW ctl = xvt_win_get_ctl(gModule.dialog, id)) xvt_vobj_set_title(ctl, text);
}

void showFile() {
    const SendState* s = gModule.state;
    if (!s || !s->file.name[0]) {
        for (int id : {SEND_CTL_FILE, SEND_CTL_SIZE, SEND_CTL_PERCENT})
            setText(id, "");
        return;
    }
    setText(SEND_CTL_FILE, s->file.name);
    setText(SEND_CTL_SIZE, std::to_string(s->fileSize).c_str());
    setText(SEND_CTL_PERCENT, "");
}

void setButtons() {
    if (!gModule.dialog) return;
    const SendState* s = gModule.state;
    // The choice is locked while a transfer runs, because send_chooseFile overwrites the name,
    // size and running flag that the transfer uses.
    if (WINDOW choose = xvt_win_get_ctl(gModule.dialog, SEND_CTL_CHOOSE))
        xvt_vobj_set_enabled(choose, !(s && s->running));
    if (WINDOW start = xvt_win_get_ctl(gModule.dialog, SEND_CTL_START)) {
        xvt_vobj_set_enabled(start, s && s->file.name[0]);
        char text[64];
        xvt_vobj_set_title(
            start, res_getString(active() ? SEND_STR_STOP : SEND_STR_START, text, sizeof text));
    }
}

void send_killTimer() {
    if (gModule.timer > 0) xvt_timer_destroy(gModule.timer);
    // -1 stands for no timer; timer_cb compares ids with this field, so a late tick of a destroyed
    // timer is ignored.
    gModule.timer = -1;
}

// The transfer's end, seen on the GUI thread after the tick that found the file sent.
void noteFinished() {
    if (!gModule.finished) return;
    if (gModule.dialog) {
        EVENT e{};
        e.type = E_CONTROL;
        e.v.ctl.id = SEND_CTL_END;
        // The handler of SEND_CTL_END calls send_stop as the other branch does, and also refreshes
        // the fields and buttons.
        xvt_win_dispatch_event(gModule.dialog, &e);
    } else {
        send_stop();
    }
}

long timer_cb(WINDOW, EVENT* ep) {
    if (ep->type != E_TIMER || ep->v.timer.id != gModule.timer) return 0;
    // Makes the tick a command of its own, so that output reports kept during it are told when it
    // returns.
    OutputReportShown shown;
    // The program's stop question asks a running transfer to stop through the job's flag.
    // The flag would keep the abort string from the port; the stop clears it anyway.
    if (PlotModule& p = plot_module(); p.abortRequested) {
        p.abortRequested = 0;
        send_stopNow();
        return 0;
    }
    send_timerProc();
    noteFinished();
    return 0;
}

// The invisible window is created once and reused. The interval is fixed here, whereas
// send_timerProc looks up the chunk limit on each tick, so a priority changed during a transfer
// affects only the chunk size until the next start.
void send_startTimer() {
    send_killTimer();
    if (!gModule.timerWindow) {
        RCT r{0, 0, 1, 1};
        gModule.timerWindow =
            xvt_win_create(W_PLAIN, &r, "", 0, TASK_WIN, WSF_INVISIBLE, EM_TIMER, timer_cb, 0);
    }
    if (gModule.timerWindow && gModule.state)
        gModule.timer =
            xvt_timer_create(gModule.timerWindow, send_interval(gModule.state->priority));
}

void showStartFailure(int32_t result) {
    if (result == SEND_ERR_PORT) {
        ui_messageId(SEND_STR_PORT_BUSY);
    } else {
        char format[128], text[160];
        res_getString(SEND_STR_SPOOLER_ERROR, format, sizeof format);
        tooltab_fillNumber(format, result, text, sizeof text);
        ui_messageText(text);
    }
}

std::string filePath(const FileSpec& file) {
    char path[1024];
    return fsys_joinPath(&file, path, sizeof path) == 0 ? std::string(path) : std::string();
}

// Opens the port, then the file, then the buffer, and returns at the first failure without undoing
// the earlier steps; send_start leaves that to send_close.
int32_t openTransfer(SendState& s) {
    PortSettings* port = sendPort();
    if (!port) return SEND_ERR_PORT;
    *port = dev_module().plotterSettings.port;
    // The copied settings bring their own handle along. With -1 the check after port_open sees
    // only this open's result, and send_close cannot close a handle taken over from the copy.
    port->handle = -1;
    text_copy(port->jobName, sizeof port->jobName, s.file.name);
    port->flags |= PORT_F_NO_TIMEOUT_QUESTION;
    const DeviceRecord* d = dev_module().deviceRecord;
    port_open(port, 20, d ? d->timeout : 450);
    if (port->handle < 0) return SEND_ERR_PORT;

    const std::string path = filePath(s.file);
    s.input.reset(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!s.input.valid()) return SEND_ERR_FILE;
    const int fd = s.input.get();
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Sizes and positions are kept in int32_t, so a larger file is refused. The second seek
    // returns to the start for the first read.
    if (size < 0 || size > INT32_MAX || ::lseek(fd, 0, SEEK_SET) != 0) return SEND_ERR_FILE;
    s.fileSize = s.remaining = int32_t(size);

    // A replacement allocator must return memory that std::free accepts, since send_close and
    // send_freeState release the buffer with it.
    void* (*allocate)(size_t) = gModule.allocate ? gModule.allocate : std::malloc;
    // Halves the request until one succeeds: 4096, 2048, 1024, 512, 256. If the first two fail,
    // bufferFill ends as 1024, the buffer's real size. The loop relies on buffer being null on
    // entry, as send_close leaves it.
    for (int32_t n = kBufferSize; n >= kSmallestBuffer && !s.buffer; n /= 2) {
        s.buffer = static_cast<char*>(allocate(size_t(n)));
        s.bufferFill = n;
    }
    if (!s.buffer) return SEND_ERR_BUFFER;
    return SEND_OK;
}

}  // namespace

SendModule& send_module() {
    return gModule;
}

void send_resetModule() {
    // The timer goes first so that no tick meets a state being torn down. Closing the transfer
    // clears sendActive, which lets the dialog's E_DESTROY free the state; send_freeState accepts
    // that it is already gone.
    send_killTimer();
    if (gModule.state && active()) send_close();
    if (gModule.dialog) xvt_vobj_destroy(gModule.dialog);
    send_freeState();
    if (gModule.timerWindow) xvt_vobj_destroy(gModule.timerWindow);
    gModule = SendModule{};
}

int32_t send_interval(int32_t priority) {
    return kIntervals[priorityIndex(priority)];
}

int32_t send_chunkLimit(int32_t priority) {
    return kChunks[priorityIndex(priority)];
}

int32_t send_openDialog() {
    if (!gModule.dialog) {
        // The state must exist before the dialog, whose E_CREATE reads it. One left by a transfer
        // that went on without a dialog is taken up again, with its file and priority.
        if (!gModule.state) {
            gModule.state = new (std::nothrow) SendState{};
            if (!gModule.state) return SEND_ERR_MEMORY;
        }
        gModule.dialog = xvt_dlg_create_res(WD_MODELESS, SEND_RES_DIALOG, EM_ALL, send_dlg_cb, 0);
        if (!gModule.dialog) return SEND_OK;
    }
    xvt_vobj_set_visible(gModule.dialog, true);
    xvt_scr_set_focus_vobj(gModule.dialog);
    xvt_vobj_raise(gModule.dialog);
    return SEND_OK;
}

int32_t send_chooseFile() {
    SendState* s = gModule.state;
    if (!s) return 0;
    FileSpec chosen = s->file;
    chosen.name[0] = 0;
    chosen.dir = plot_module().spoolFile.dir;
    const DeviceRecord* d = dev_module().deviceRecord;
    const bool ownExtension = d && d->strSpoolExt && d->strSpoolExt[0];
    char filter[256] = "";
    // The general filter text is loaded only when the device record names no spool extension of
    // its own; otherwise the chooser gets an empty filter.
    if (!ownExtension) res_getString(SEND_STR_SPOOL_FILTER, filter, sizeof filter);
    if (!docsvc_call<&DocDialogServices::chooseFile>("chooseFile", 0, &chosen, SEND_STR_OPEN_TITLE,
                                                     static_cast<const char*>(filter)))
        return 0;
    const std::string path = filePath(chosen);
    // Opened only to prove it readable and to measure it; openTransfer opens and measures the file
    // again.
    UniqueFd fd(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return 0;
    const off_t size = ::lseek(fd.get(), 0, SEEK_END);
    s->fileSize = size < 0 || size > INT32_MAX ? 0 : int32_t(size);
    s->running = 0;
    // Stored only after the open succeeded, so a cancelled dialog or an unreadable file leaves the
    // earlier choice in place.
    s->file = chosen;
    return 1;
}

int32_t send_start() {
    SendState* s = gModule.state;
    if (!s) return SEND_ERR_MEMORY;
    const int32_t result = openTransfer(*s);
    if (result != SEND_OK) {
        // Nothing stays open after a failure: the next start opens the port again.
        send_close();
        showStartFailure(result);
        return result;
    }
    // Marks the buffer as used up, which send_refillBuffer requires before it reads. With running
    // still 0, this first fill sends no progress event to the dialog.
    s->position = s->bufferFill;
    s->running = 0;
    send_refillBuffer();
    s->running = 1;
    gModule.finished = 0;
    send_startTimer();
    setActive(1);
    return SEND_OK;
}

void send_stopNow() {
    if (!(gModule.state && gModule.state->paused)) send_killTimer();
    if (PortSettings* port = sendPort()) {
        const DeviceRecord* d = dev_module().deviceRecord;
        // The abort string has to go out before send_close, which closes the port.
        if (d && d->strAbort && d->strAbort[0]) port_write(port, d->strAbort, 0);
    }
    if (gModule.state) gModule.state->running = 0;
    send_close();
}

void send_stop() {
    if (gModule.state) gModule.state->running = 0;
    gModule.finished = 0;
    send_killTimer();
    send_close();
}

// Also fits a half-opened transfer: a negative handle is skipped and std::free takes null. The
// timer and the running flag are left to the callers, and the state with the chosen file stays for
// another start.
void send_close() {
    setActive(0);
    if (PortSettings* port = sendPort(); port && port->handle >= 0) port_close(port);
    if (SendState* s = gModule.state) {
        s->input.reset();
        std::free(s->buffer);
        s->buffer = nullptr;
    }
    plot_module().abortRequested = 0;
}

void send_freeState() {
    if (!gModule.state) return;
    std::free(gModule.state->buffer);
    delete gModule.state;
    gModule.state = nullptr;
}

void send_refillBuffer() {
    SendState* s = gModule.state;
    if (!s || s->position != s->bufferFill || s->remaining <= 0 || !s->buffer) return;
    // bufferFill only ever shrinks, so a read cannot pass the end of the allocation. A file of
    // 10000 bytes with a 4096-byte buffer is read as 4096, 4096 and 1808 when the reads are
    // complete.
    if (s->remaining < s->bufferFill) s->bufferFill = s->remaining;
    const ssize_t got = ::read(s->input.get(), s->buffer, size_t(s->bufferFill));
    if (got <= 0) {
        // The file got shorter since it was measured: what is left of it is sent.
        s->remaining = 0;
        return;
    }
    s->bufferFill = int32_t(got);
    s->position = 0;
    gModule.finished = 0;
    // remaining is above 0 here and started equal to fileSize, so the divisor is not 0. The
    // product needs 64 bits: times 100 it would overflow int32_t from about 21 MB.
    s->percent = 100 - int32_t(int64_t(s->remaining) * 100 / s->fileSize);
    if (s->running && gModule.dialog) {
        EVENT e{};
        e.type = E_USER;
        e.v.user.id = kProgressEvent;
        xvt_win_dispatch_event(gModule.dialog, &e);
    }
}

void send_timerProc() {
    SendState* s = gModule.state;
    PortSettings* port = sendPort();
    if (!s || !port) return;
    // A tick that finds the buffer used up writes nothing. At middle priority a 300-byte file
    // takes three ticks: 192 bytes, 108 bytes, then the end. An empty file is finished on the
    // first.
    if (s->position >= s->bufferFill) {
        if (s->remaining > 0)
            send_refillBuffer();
        else
            gModule.finished = 1;
        return;
    }
    const int32_t chunk = std::min(s->bufferFill - s->position, send_chunkLimit(s->priority));
    // When the serial queue lacks room nothing advances, and the next tick tries again from the
    // same position.
    if (port_isSerial(port) && !port_hasRoom(port, chunk)) return;
    // The result's sign is dropped and its size counted as bytes written; after a partial write
    // the next chunk starts at the first unsent byte.
    const int32_t wrote = std::abs(port_write(port, s->buffer + s->position, chunk));
    s->position += wrote;
    s->remaining -= wrote;
    s->percent = s->fileSize ? int32_t(int64_t(s->fileSize - s->remaining) * 100 / s->fileSize) : 0;
    if (gModule.progressOn && s->running)
        setText(SEND_CTL_PERCENT, std::to_string(s->percent).c_str());
}

long send_dlg_cb(WINDOW win, EVENT* ep) {
    OutputReportShown shown;
    SendState* s = gModule.state;
    switch (ep->type) {
        case E_CREATE:
            // Set here because showFile and setButtons below already need the handle, before
            // xvt_dlg_create_res has returned it.
            gModule.dialog = win;
            for (int i = 0; i < 3; ++i)
                gModule.radios[i] = xvt_win_get_ctl(win, SEND_CTL_LOW + i);
            gModule.progressOn = 1;
            if (s)
                xvt_ctl_check_radio_button(gModule.radios[priorityIndex(s->priority)],
                                           gModule.radios, 3);
            showFile();
            setButtons();
            break;
        case E_CONTROL: {
            const int id = ep->v.ctl.id;
            if (id == SEND_CTL_START) {
                // One button serves both ways: sendActive decides between stop and start, and
                // setButtons then changes its caption to match.
                if (active()) {
                    send_stopNow();
                    setText(SEND_CTL_PERCENT, "");
                } else {
                    send_start();
                    gModule.progressOn = 1;
                }
                setButtons();
            } else if (id == SEND_CTL_CLOSE) {
                gModule.progressOn = 0;
                xvt_vobj_destroy(win);
            } else if (id == SEND_CTL_CHOOSE) {
                send_chooseFile();
                showFile();
                setButtons();
            } else if (id >= SEND_CTL_LOW && id < SEND_CTL_LOW + 3 && s) {
                // The three ids are consecutive, so SEND_CTL_LOW + 1 gives priority 1.
                s->priority = id - SEND_CTL_LOW;
                xvt_ctl_check_radio_button(gModule.radios[s->priority], gModule.radios, 3);
            } else if (id == SEND_CTL_END) {
                gModule.progressOn = 0;
                send_stop();
                showFile();
                setButtons();
            }
            break;
        }
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        case E_USER:
            if (ep->v.user.id == kProgressEvent) gModule.progressOn = 1;
            break;
        case E_DESTROY:
            gModule.dialog = NULL_WIN;
            for (WINDOW& r : gModule.radios)
                r = NULL_WIN;
            // A running transfer still needs the state for its ticks, so it is freed only when
            // nothing is being sent.
            if (!active()) send_freeState();
            break;
        default:
            break;
    }
    return 0;
}
