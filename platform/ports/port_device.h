// The devices behind the numbered ports and the serial line set-up: what the program's ports and
// the RIP's output channel and densitometers share. No settings engine here: the caller hands in
// how a stored override is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ports/port_settings.h"

// The numbered port kinds, as the ports number them.
enum : int32_t {
    PORTDEV_SERIAL = 0,
    PORTDEV_PARALLEL = 1,
};

// How a serial line is set: always raw 8-bit input and output, receiver on, modem status lines
// ignored for opening and reading.
struct PortLineSetup {
    int32_t baud;      // bits per second
    int32_t dataBits;  // 5 to 8
    int32_t parity;    // 0 none, 1 even, 2 odd
    int32_t stopBits;  // 1 or 2
    bool rtsCts;       // the driver holds output while CTS is off
    bool xonXoff;      // XON/XOFF flow control in both directions
    uint8_t xonChar;
    uint8_t xoffChar;
};

// The settings key that overrides the device of COM<index + 1> or LPT<index + 1>: "PORT_COM1",
// "PORT_LPT3"; empty for another kind or a negative index.
std::string portdev_key(int32_t kind, int32_t index);
// The stored text of a key of the main section, empty when missing.
using PortDevLookup = std::function<std::string(const char* key)>;
// The device of that port: the override when it holds an absolute path, else /dev/ttyS<index> or
// /dev/lp<index>. 0, or -1 for another kind, a negative index or a path that does not fit.
int portdev_devicePath(int32_t kind, int32_t index, const PortDevLookup& lookup, char* out,
                       size_t size);

// The line of a port record's indexes: data bits 5 to 8, parity none, even, odd, and one stop
// bit or two (one and a half go out as two, which termios lacks); hardware handshake holds the
// output by CTS, else XON/XOFF with the record's characters. 0, 1 when 1.5 stop bits were taken
// as 2, -1 for an index outside its table.
int portdev_lineSetup(const PortSettings& port, PortLineSetup* out);

// Sets the serial line of an open terminal (termios2, speeds outside the standard codes by
// BOTHER). 0, or -1 when its state cannot be read or set.
int portdev_setLine(int fd, const PortLineSetup* setup);
// Waits until a terminal's driver has sent what it holds (tcdrain). 0 or -1.
int portdev_drain(int fd);
