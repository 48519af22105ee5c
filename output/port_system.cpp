// The Linux side of the ports. <termios.h> would clash with the termios2 calls of the ioctls
// below, so this file never includes it.
#include "output/port_system.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "output/port.h"
#include "platform/unique_fd.h"

namespace {

uint64_t linuxNow(void*) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

int linuxPoll(void*, int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, fd >= 0 ? 1 : 0, ms < 0 ? 0 : ms);
    if (n < 0) return errno == EINTR ? 0 : -1;
    return n == 0 ? 0 : p.revents;
}

int linuxOpen(void*, const char* path, int32_t kind) {
    bool serial = kind == PORT_KIND_SERIAL;
    // Parallel and named ports are only written; a FIFO without a reader then fails to open
    // rather than swallow the job.
    int mode = serial ? O_RDWR : O_WRONLY;
    UniqueFd fd(::open(path, mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return -1;
    if (serial && ::ioctl(fd.get(), TIOCEXCL) != 0) return -1;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return -1;
    // A file as a named port holds this job only, not the tail of a longer one before it.
    struct stat st;
    if (!serial && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::ftruncate(fd.get(), 0) != 0)
        return -1;
    return fd.release();
}

int linuxSetLine(void*, int fd, const PortLineSetup* s) {
    return portdev_setLine(fd, s);
}

int linuxStatus(void*, int fd, PortLineStatus* out) {
    *out = PortLineStatus{};
    int queued = 0;
    out->outQueue = ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
    int lines = 0;
    out->modemLines = ::ioctl(fd, TIOCMGET, &lines) == 0;
    out->cts = (lines & TIOCM_CTS) != 0;
    out->dsr = (lines & TIOCM_DSR) != 0;
    serial_icounter_struct counts{};
    if (::ioctl(fd, TIOCGICOUNT, &counts) == 0)
        out->overruns = uint32_t(counts.overrun) + uint32_t(counts.buf_overrun);
    return 0;
}

ssize_t linuxRead(void*, int fd, void* buf, size_t size) {
    return ::read(fd, buf, size);
}

ssize_t linuxWrite(void*, int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int linuxFlush(void*, int fd, int queues) {
    int which = queues == PORT_FLUSH_INPUT    ? TCIFLUSH
                : queues == PORT_FLUSH_OUTPUT ? TCOFLUSH
                                              : TCIOFLUSH;
    return ::ioctl(fd, TCFLSH, which);
}

int linuxDrain(void*, int fd) {
    return portdev_drain(fd);
}

int linuxClearBreak(void*, int fd) {
    return ::ioctl(fd, TIOCCBRK);
}

int linuxResumeOutput(void*, int fd) {
    return ::ioctl(fd, TCXONC, TCOON);
}

int linuxClose(void*, int fd, int32_t kind) {
    // The exclusive mark outlives this descriptor while another one holds the line open.
    if (kind == PORT_KIND_SERIAL) ::ioctl(fd, TIOCNXCL);
    return ::close(fd);
}

constexpr PortSystem kLinux = {
    nullptr,    linuxNow,   linuxPoll,  linuxOpen,       linuxSetLine,      linuxStatus, linuxRead,
    linuxWrite, linuxFlush, linuxDrain, linuxClearBreak, linuxResumeOutput, linuxClose,
};

}  // namespace

const PortSystem& port_linuxSystem() {
    return kLinux;
}
