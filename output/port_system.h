// The operating-system side of the ports: the clock and the calls on a port's descriptor. The
// port module reaches the system only through this record, so that tests can run it on a clock of
// their own and on a serial line that reports queues and modem lines as they script them.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/ports/port_device.h"

// What the driver reports of a serial line.
struct PortLineStatus {
    int32_t outQueue;  // bytes waiting in the output queue; -1 when the line cannot tell
    bool modemLines;   // cts and dsr are known
    bool cts;
    bool dsr;
    uint32_t overruns;  // receive overruns counted since the line was opened by anyone
};

// Queues for flush.
enum : int {
    PORT_FLUSH_INPUT = 1,
    PORT_FLUSH_OUTPUT = 2,
    PORT_FLUSH_BOTH = 3,
};

// Every call gets the record's user pointer first. Calls answer as their POSIX counterparts
// (-1 with errno on failure).
struct PortSystem {
    void* user;
    // Milliseconds of a monotonic clock.
    uint64_t (*now)(void* user);
    // Waits at most ms for events (poll's) on fd; fd -1 only lets the time pass. The events
    // that came, 0 when the time ran out.
    int (*poll)(void* user, int fd, short events, int ms);
    // Opens a device of the port kind (PORT_KIND_*) for exclusive, non-blocking use; never
    // creates a file.
    int (*open)(void* user, const char* path, int32_t kind);
    // Sets the serial line; 0, or -1 when its state cannot be read or set.
    int (*setLine)(void* user, int fd, const PortLineSetup* setup);
    int (*status)(void* user, int fd, PortLineStatus* out);
    ssize_t (*read)(void* user, int fd, void* buf, size_t size);
    ssize_t (*write)(void* user, int fd, const void* data, size_t size);
    int (*flush)(void* user, int fd, int queues);
    // Waits until the driver has sent what it holds (tcdrain); called once its output queue
    // reports empty, so only the last bytes on their way out are waited for.
    int (*drain)(void* user, int fd);
    // Ends a break condition, and output held by a received XOFF.
    int (*clearBreak)(void* user, int fd);
    int (*resumeOutput)(void* user, int fd);
    int (*close)(void* user, int fd, int32_t kind);
};

// The system of this machine: termios2 lines (speeds outside the standard codes by BOTHER),
// poll and CLOCK_MONOTONIC.
const PortSystem& port_linuxSystem();
