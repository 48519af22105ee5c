// The line is set through termios2, whose BOTHER speed takes the rates that have no standard
// code; <termios.h> would clash with it, so this file never includes it.
#include "platform/ports/port_device.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "platform/numtext.h"
#include "platform/text.h"

namespace {

// The standard speed code of a rate, or BOTHER.
tcflag_t speedCode(int32_t baud) {
    struct Code {
        int32_t baud;
        tcflag_t code;
    };
    static constexpr Code kCodes[] = {{300, B300},   {600, B600},     {1200, B1200},
                                      {1800, B1800}, {2400, B2400},   {4800, B4800},
                                      {9600, B9600}, {19200, B19200}, {38400, B38400}};
    for (const Code& c : kCodes)
        if (c.baud == baud) return c.code;
    // Of the rates in PORT_BAUD_RATES, 3600, 7200, 56000 and 128000 end here.
    return BOTHER;
}

}  // namespace

std::string portdev_key(int32_t kind, int32_t index) {
    if (index < 0 || (kind != PORTDEV_SERIAL && kind != PORTDEV_PARALLEL)) return {};
    return num_format("PORT_%s%ld", kind == PORTDEV_SERIAL ? "COM" : "LPT", long(index) + 1);
}

int portdev_devicePath(int32_t kind, int32_t index, const PortDevLookup& lookup, char* out,
                       size_t size) {
    // An empty key also marks an unknown kind or a negative index, so the code below only has to
    // tell serial from parallel.
    const std::string key = portdev_key(kind, index);
    if (!out || size == 0 || key.empty()) return -1;
    const std::string stored = lookup ? lookup(key.c_str()) : std::string();
    // A stored text that is not an absolute path is ignored. Keys count from 1 and devices from 0:
    // serial index 2 has the key PORT_COM3 and the default /dev/ttyS2.
    const std::string path =
        !stored.empty() && stored[0] == '/'
            ? stored
            : num_format(kind == PORTDEV_SERIAL ? "/dev/ttyS%d" : "/dev/lp%d", int(index));
    return text_copyWhole(out, size, path) ? 0 : -1;
}

int portdev_lineSetup(const PortSettings& p, PortLineSetup* out) {
    // Every index is checked before the first write, so *out is unchanged on failure.
    if (!out || p.baudIndex < 0 || p.baudIndex >= PORT_BAUD_COUNT || p.dataBitsIndex < 0 ||
        p.dataBitsIndex > 3 || p.stopBitsIndex < 0 || p.stopBitsIndex > 2 || p.parityIndex < 0 ||
        p.parityIndex > 2)
        return -1;
    out->baud = PORT_BAUD_RATES[p.baudIndex];
    out->dataBits = 5 + p.dataBitsIndex;
    out->parity = p.parityIndex;
    out->stopBits = p.stopBitsIndex == 0 ? 1 : 2;
    out->rtsCts = p.hardwareHandshake && p.ctsHandshake;
    // The two kinds of flow control exclude each other: hardware handshake turns XON/XOFF off even
    // when CTS is not used.
    out->xonXoff = !p.hardwareHandshake;
    out->xonChar = uint8_t(p.xonChar);
    out->xoffChar = uint8_t(p.xoffChar);
    return p.stopBitsIndex == 1 ? 1 : 0;
}

// Reads the current state, clears the bits decided here, sets them anew and writes the state back,
// so settings not named here keep their values.
int portdev_setLine(int fd, const PortLineSetup* s) {
    termios2 t;
    if (!s || s->dataBits < 5 || s->dataBits > 8 || ::ioctl(fd, TCGETS2, &t) != 0) return -1;
    // Turns off input translation, such as CR to NL, so that binary data arrives as sent. IXON and
    // IXOFF return below when asked for.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC |
                           IXON | IXOFF | IXANY | INPCK | IMAXBEL);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    // Size and speed are fields of several bits, so the old values must go before new ones are
    // ORed in.
    t.c_cflag &=
        ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= CREAD | CLOCAL | kSizes[s->dataBits - 5];
    if (s->parity == 1) t.c_cflag |= PARENB;
    // PARODD only chooses the kind of parity and PARENB turns it on, so odd parity needs both.
    if (s->parity == 2) t.c_cflag |= PARENB | PARODD;
    if (s->stopBits == 2) t.c_cflag |= CSTOPB;
    // The input speed follows the output speed (its field stays 0).
    t.c_cflag |= speedCode(s->baud);
    // With BOTHER the driver takes the rate from these fields.
    t.c_ospeed = t.c_ispeed = speed_t(s->baud);
    if (s->rtsCts) t.c_cflag |= CRTSCTS;
    if (s->xonXoff) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = cc_t(s->xonChar);
        t.c_cc[VSTOP] = cc_t(s->xoffChar);
    }
    // With both at 0 a read returns at once with whatever has arrived, even nothing, so any
    // waiting is up to the caller.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // TCSETS2 acts at once, without waiting for pending output. Call portdev_drain first if
    // earlier bytes must leave with the old settings.
    return ::ioctl(fd, TCSETS2, &t) == 0 ? 0 : -1;
}

int portdev_drain(int fd) {
    // TCSBRK with a non-zero argument waits for the output and sends no break.
    return ::ioctl(fd, TCSBRK, 1);
}
