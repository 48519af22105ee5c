// The port record that the program's ports, the port settings dialog and the plug-ins share:
// the kind, the serial line by indexes into the line tables, the parallel port and the name of
// a named port.
#pragma once

#include <cstdint>

enum : int32_t {
    PORT_KIND_SERIAL = 0,
    PORT_KIND_PARALLEL = 1,
    PORT_KIND_NAMED = 3,
};

// Baud rates by baud index.
constexpr int32_t PORT_BAUD_RATES[] = {300,  600,  1200,  1800,  2400,  3600,  4800,
                                       7200, 9600, 19200, 38400, 56000, 128000};
constexpr int32_t PORT_BAUD_COUNT = int32_t(sizeof PORT_BAUD_RATES / sizeof PORT_BAUD_RATES[0]);

struct PortSettings {
    int32_t kind = PORT_KIND_SERIAL;
    int32_t flags = 0;
    int handle = -1;            // -1 while closed
    int32_t normalTimeout = 0;  // tenths of a second, in force after the first write or line
    int32_t timeout = 0;        // milliseconds, in force now
    int32_t comIndex = 0;       // serial port number - 1
    int32_t baudIndex = 0;      // indexes into the serial line tables
    int32_t dataBitsIndex = 0;
    int32_t stopBitsIndex = 0;
    int32_t parityIndex = 0;
    int16_t hardwareHandshake = 0;  // 1 hardware flow control, 0 XON/XOFF
    int32_t ctsHandshake = 0;       // 1 output flow by CTS, 0 by DSR
    int32_t xonChar = 0;
    int32_t xoffChar = 0;
    int32_t lptIndex = 0;  // parallel port number - 1
    // The name opened for a named port: an absolute path (a device, a FIFO or an existing file)
    // or the name of a print queue, which gets the job as one raw job when the port closes.
    char portName[128] = "";
    // The name of the job being sent: the title of a print queue's job (the product name without).
    char jobName[128] = "";
};
