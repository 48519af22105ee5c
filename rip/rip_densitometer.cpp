// Densitometers: the table of instruments with their serial settings and line parsers, their
// serial lines, the measurement's line buffer and the linearisation table computed from it.
#include "rip/rip_densitometer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <asm/termbits.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/ports/port_device.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_channel.h"

// Turns the output of a density instrument on a serial line into new linearisation rows. The block
// of instrument records must exist before the register functions can fill or hand out its rows.
// During a measurement the module record holds the port, the line buffer and the chosen
// instrument: bytes are gathered up to the instrument's terminator and each finished line goes to
// the window. Once the window ends confirmed, the densities become dot areas and the checked inks'
// rows are recomputed. The port is closed before the buffer is freed.
struct DensBlock {
    DensitometerRecord rows[DENS_ROW_COUNT];
    char noneName[PF_STRING_ROOM];
};

namespace {

enum : int32_t { STR_NO_DENSITOMETER = 26 };
constexpr int kPollMs = 2;

// ---- numbers ----

// A decimal number with a point: leading blanks, then as much as belongs to the number, within
// the first width characters (0: no limit); 0.0 when there is none.
double readNumber(const char* p, size_t width = 0) {
    const char* end = p + (width ? strnlen(p, width) : std::strlen(p));
    while (p < end && *p == ' ')
        ++p;
    if (p < end && *p == '+') ++p;
    double value = 0.0;
    // from_chars ignores the locale, so the point stays the decimal sign, and it leaves value at
    // 0.0 when no number starts here. It does not accept a leading plus, hence the step above.
    std::from_chars(p, end, value, std::chars_format::fixed);
    return value;
}

// ---- line parsers ----

int16_t parseMacBeth(const char* line, int32_t ink, double* value) {
    // The length includes the terminator, which dens_readLine leaves on the line. Fields start 7
    // characters apart after the first character, so ink 2 is read from offset 1 + 7 * 2 = 15.
    if (std::strlen(line) != 29) return 0;
    *value = readNumber(line + 1 + 7 * ink);
    return 1;
}

// The line has to start with a line feed and a 1. Fields of 4 characters lie 5 apart, so ink 3 is
// read from offset 18; the length test keeps a short line from being read past its end.
int16_t parseTechkon(const char* line, int32_t ink, double* value) {
    if (line[0] != '\n' || line[1] != '1') return 0;
    const size_t at = size_t(3 + 5 * ink);
    if (std::strlen(line) < at) return 0;
    *value = readNumber(line + at, 4);
    return 1;
}

// Finds the value by its ink letter, not by position: the number lies within the 5 characters
// after the letter's first occurrence. Without the letter, value stays untouched.
int16_t parseLetters(const char* line, char letter, double* value) {
    const char* at = std::strchr(line, letter);
    if (!at) return 0;
    *value = readNumber(at + 1, 5);
    return 1;
}

int16_t parseGretag(const char* line, int32_t ink, double* value) {
    return parseLetters(line, "CMYB"[ink & 3], value);
}

int16_t parseXRite(const char* line, int32_t ink, double* value) {
    return parseLetters(line, "CMYV"[ink & 3], value);
}

// ---- settings ----

void saveSettings(const char* section, DensitometerRecord* r) {
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, section);
    const PortSettings& p = r->port;
    pf_settingsSetInt(&b, "BAUDRATE", p.baudIndex);
    pf_settingsSetInt(&b, "STOPBITS", p.stopBitsIndex);
    pf_settingsSetInt(&b, "DATABITS", p.dataBitsIndex);
    pf_settingsSetInt(&b, "PARITY", p.parityIndex);
    pf_settingsSetInt(&b, "PORT", p.comIndex);
    pf_settingsSetInt(&b, "HARDPROT", p.hardwareHandshake);
    pf_settingsSetInt(&b, "HARDPROTTYPE", p.ctsHandshake);
    pf_settingsSetInt(&b, "XONCHAR", p.xonChar);
    pf_settingsSetInt(&b, "XOFFCHAR", p.xoffChar);
}

// Baud index, XON and XOFF all being 0 counts as an empty section, and then the whole port is
// replaced by defaultPort. The caller must therefore fill r->defaultPort first.
void loadSettings(const char* section, DensitometerRecord* r) {
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, section);
    PortSettings& p = r->port;
    p.baudIndex = pf_settingsGetInt(&b, "BAUDRATE");
    p.dataBitsIndex = pf_settingsGetInt(&b, "DATABITS");
    p.stopBitsIndex = pf_settingsGetInt(&b, "STOPBITS");
    p.parityIndex = pf_settingsGetInt(&b, "PARITY");
    p.comIndex = pf_settingsGetInt(&b, "PORT");
    p.hardwareHandshake = int16_t(pf_settingsGetInt(&b, "HARDPROT"));
    p.ctsHandshake = pf_settingsGetInt(&b, "HARDPROTTYPE");
    p.xonChar = pf_settingsGetInt(&b, "XONCHAR");
    p.xoffChar = pf_settingsGetInt(&b, "XOFFCHAR");
    // Nothing saved yet.
    if (p.xoffChar == 0 && p.xonChar == 0 && p.baudIndex == 0) p = r->defaultPort;
}

int32_t noInterface() {
    return 0;
}

// ---- the rows ----

struct RowDefaults {
    const char* name;  // null: text 26
    char terminator;
    int32_t baudIndex;
    int16_t (*parse)(const char*, int32_t, double*);
};
constexpr int32_t kBaud1200 = 2;
constexpr int32_t kBaud4800 = 6;
// initRow picks an entry by row number, so the order must follow DENS_NONE to DENS_XRITE.
constexpr RowDefaults kRows[DENS_ROW_COUNT] = {
    {nullptr, 0, 0, nullptr},
    {"MacBeth", 13, kBaud1200, parseMacBeth},
    {"Techkon", 11, kBaud4800, parseTechkon},
    {"Gretag", 13, kBaud1200, parseGretag},
    {"X-Rite", 13, kBaud1200, parseXRite},
};

// COM1, 8 data bits, 1 stop bit, no parity, no hardware handshake, XON 19 and XOFF 17.
PortSettings defaultPort(int32_t baudIndex) {
    PortSettings p;
    p.baudIndex = baudIndex;
    p.dataBitsIndex = 3;
    p.xonChar = 19;
    p.xoffChar = 17;
    return p;
}

// The name and defaultPort are set before the load at the end, which uses the one as its section
// and falls back on the other. Row 0 has its text loaded into the block, so the name pointer stays
// valid as long as the row does.
void initRow(int32_t row, DensBlock* block) {
    DensitometerRecord& r = block->rows[row];
    const RowDefaults& d = kRows[row];
    r = DensitometerRecord{};
    if (!d.name) {
        pf_loadString(STR_NO_DENSITOMETER, block->noneName);
        r.name = block->noneName;
        return;
    }
    r.name = d.name;
    r.defaultPort = defaultPort(d.baudIndex);
    r.port = r.defaultPort;
    r.terminator = d.terminator;
    r.saveSettings = saveSettings;
    r.loadSettings = loadSettings;
    r.interfaceHook = noInterface;
    r.parseLine = d.parse;
    r.loadSettings(r.name, &r);
}

// The argument chooses the action: DENS_DESTROY does nothing, DENS_CREATE fills the row if the
// block exists, and any other value is taken as the address of a record pointer to write. Without
// a block that pointer becomes null.
template <int32_t Row>
int32_t registerRow(intptr_t arg) {
    DensBlock* block = dens_module().block;
    if (arg == DENS_DESTROY) return 0;
    if (arg == DENS_CREATE) {
        if (block) initRow(Row, block);
        return Row == DENS_NONE ? 1 : 0;
    }
    *reinterpret_cast<DensitometerRecord**>(arg) = block ? &block->rows[Row] : nullptr;
    return 0;
}

// ---- the line ----

int openLine(const PortSettings& port) {
    char path[256];
    if (portdev_devicePath(PORTDEV_SERIAL, port.comIndex, chan_mainSetting, path, sizeof path) != 0)
        return -1;
    // O_NONBLOCK makes reads return at once when no byte waits, which ends the loop in
    // dens_readLine. O_NOCTTY keeps the line from becoming the controlling terminal.
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !::isatty(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

const DensRegister dens_table[] = {registerRow<DENS_NONE>,    registerRow<DENS_MACBETH>,
                                   registerRow<DENS_TECHKON>, registerRow<DENS_GRETAG>,
                                   registerRow<DENS_XRITE>,   nullptr};

int32_t dens_countRows() {
    int32_t n = 0;
    while (dens_table[n])
        ++n;
    return n;
}

DensModule& dens_module() {
    static DensModule m;
    return m;
}

// A second call keeps the existing block. The object is built in place in pf_alloc's memory, so
// dens_freeBlock has to run the destructor by hand.
int32_t dens_createBlock() {
    DensModule& m = dens_module();
    if (m.block) return 0;
    void* block = pf_alloc(sizeof(DensBlock));
    if (!block) return DENS_E_NO_MEMORY;
    m.block = new (block) DensBlock{};
    return 0;
}

void dens_freeBlock() {
    DensModule& m = dens_module();
    if (!m.block) return;
    m.block->~DensBlock();
    pf_free(m.block);
    m.block = nullptr;
}

DensitometerRecord* dens_record(int32_t index) {
    if (index < 0 || index >= dens_countRows()) return nullptr;
    DensitometerRecord* r = nullptr;
    dens_table[index](reinterpret_cast<intptr_t>(&r));
    return r;
}

int32_t dens_interfaceDialog(int32_t index) {
    DensitometerRecord* r = dens_record(index);
    if (!r || !r->interfaceHook) return 0;
    SvcPortRecord rec{};
    rec.header = {1, int32_t(sizeof rec)};
    rec.title = r->name;
    rec.port = &r->port;
    rec.kinds = 0;
    return pf_host(SVC_DLG_PORT_SETTINGS, intptr_t(&rec), 0);
}

// The device is opened and locked before the port is allocated and the line set; a failure after
// that closes it again. The caller owns the result and ends it with com_close.
ComPort* com_open(const PortSettings* port, int32_t drainTimeoutMs, int32_t spare,
                  ComCallback callback) {
    if (!port) return nullptr;
    PortLineSetup setup{};
    const int line = portdev_lineSetup(*port, &setup);
    if (line < 0) return nullptr;
    if (line == 1) pf_debugPrint("densitometer: 1.5 stop bits go out as 2");
    // Output flow by DSR has no termios counterpart: the line holds it by CTS, and nothing is
    // ever written to an instrument anyway.
    setup.rtsCts = port->hardwareHandshake != 0;
    const int fd = openLine(*port);
    if (fd < 0) return nullptr;
    auto* p = static_cast<ComPort*>(pf_alloc(sizeof(ComPort)));
    if (!p || portdev_setLine(fd, &setup) != 0) {
        pf_free(p);
        ::close(fd);
        return nullptr;
    }
    p->flags =
        uint32_t(COM_FLAG_OPEN) | (port->hardwareHandshake ? uint32_t(COM_FLAG_HANDSHAKE) : 0u);
    p->handle = fd;
    p->drainTimeoutMs = drainTimeoutMs;
    p->spare = spare;
    p->callback = callback;
    com_purge(fd);
    return p;
}

int16_t com_readByte(ComPort* port, uint8_t* byte) {
    if (!port || !byte || port->handle < 0) return 0;
    return ::read(port->handle, byte, 1) == 1 ? 1 : 0;
}

void com_purge(int handle) {
    if (handle >= 0) ::ioctl(handle, TCFLSH, TCIOFLUSH);
}

// Polls until the output queue is empty. With a limit of 2 ms the callback is asked with event 3
// after one step: 0 starts a new waiting period, anything else purges the queue and reports event
// 0. Without a callback the first timeout ends the wait.
void com_close(ComPort* port) {
    if (!port) return;
    // What the line still holds to send goes first; a callback may give up waiting for it.
    int waited = 0;
    int queued = 0;
    while (::ioctl(port->handle, TIOCOUTQ, &queued) == 0 && queued > 0) {
        if (waited >= port->drainTimeoutMs) {
            const int16_t stop = port->callback ? port->callback(port, 3, 0) : 1;
            if (stop) {
                com_purge(port->handle);
                if (port->callback) port->callback(port, 0, 0);
                break;
            }
            waited = 0;
        }
        ::usleep(kPollMs * 1000);
        waited += kPollMs;
    }
    ::close(port->handle);
    pf_free(port);
}

void dens_readLine() {
    DensModule& m = dens_module();
    if (!m.port || !m.line || !m.instrument) return;
    uint8_t byte = 0;
    while (com_readByte(m.port, &byte)) {
        m.line[m.lineFill++] = char(byte);
        // Past this test lineFill is at most DENS_LINE_ROOM - 1, so the closing zero below fits. A
        // terminator that arrives as byte 1024 is dropped with the rest.
        if (m.lineFill >= DENS_LINE_ROOM) {
            // Nothing that long is a measurement: what the line holds goes too.
            com_purge(m.port->handle);
            m.lineFill = 0;
            continue;
        }
        if (char(byte) == m.instrument->terminator) {
            // The terminator stays on the line because parseMacBeth counts it in its length. An
            // unfinished line simply waits in the buffer for the next call.
            m.line[m.lineFill] = 0;
            m.lineFill = 0;
            if (m.window) dens_lineToWindow(m.window, m.line);
        }
    }
}

int32_t dens_measure(WINDOW parent, CalibrationRecord* record) {
    JobContext* job = rip_job();
    DensModule& m = dens_module();
    if (!record || !job) return DENS_E_CANCELLED;
    auto* measure = static_cast<MeasureRecord*>(pf_alloc(sizeof(MeasureRecord)));
    m.line = static_cast<char*>(pf_alloc(DENS_LINE_ROOM + 1));
    if (!measure || !m.line) {
        pf_free(measure);
        pf_free(m.line);
        m.line = nullptr;
        return DENS_E_NO_MEMORY;
    }
    new (measure) MeasureRecord{};
    m.lineFill = 0;
    m.instrument =
        job->densitometerIndex != DENS_NONE ? dens_record(job->densitometerIndex) : nullptr;
    // Without the instrument's line the values are typed in.
    if (m.instrument) {
        m.port = com_open(&m.instrument->port, 2, 2,
                          [](ComPort*, int32_t, int32_t) -> int16_t { return 0; });
        const PlugToolkit* tk = pf_toolkit();
        if (m.port && tk)
            tk->watchInput(
                m.port->handle, [](int, void*) { dens_readLine(); }, nullptr);
    }
    const int32_t end = dens_runWindow(parent, measure);
    if (m.port) {
        // The watch ends before the descriptor is closed, or its callback could fire on a closed
        // or reused handle.
        if (const PlugToolkit* tk = pf_toolkit()) tk->unwatchInput(m.port->handle);
        com_close(m.port);
        m.port = nullptr;
    }
    m.instrument = nullptr;
    m.window = nullptr;
    int32_t result = DENS_E_CANCELLED;
    if (end < 0)
        result = DENS_E_WINDOW;
    else if (measure->flags & MEASURE_CONFIRMED) {
        dens_computeTable(*measure, record);
        result = 0;
    }
    pf_free(m.line);
    m.line = nullptr;
    pf_free(measure);
    return result;
}

// For each checked ink the new entry is the point on the old row where the measured curve reaches
// the target area T. Entry 0 is never written, and a target that lies in no measured interval
// leaves its entry as it was.
void dens_computeTable(const MeasureRecord& measure, CalibrationRecord* record) {
    constexpr double n = 0.67, c = 0.13;
    const double A = 100.0 * (1.0 - std::pow(c, 1.0 / n));
    const double B = 1.0 - std::pow(1.0 - A / 100.0, 1.0 / n);
    for (int32_t i = 0; i < DENS_INKS; ++i) {
        if (!measure.checked[size_t(i)]) continue;
        const auto& D = measure.density[size_t(i)];
        const double S = std::pow(10.0, -(D[11] - D[0]));
        // A full ink as dense as the paper gives no dot areas: its row stays.
        if (1.0 - S == 0.0) continue;
        // Dot areas by the Murray-Davies formula: with paper 0.10, full ink 1.10 and a patch of
        // 0.40, S is 0.1 and the area is 100 * (1 - 0.501) / 0.9, about 55.4.
        double a[11];
        for (int k = 0; k <= 10; ++k)
            a[k] = 100.0 * (1.0 - std::pow(10.0, -(D[size_t(k)] - D[0]))) / (1.0 - S);
        const auto P = record->density[size_t(i)];
        auto& row = record->density[size_t(i)];
        for (int j = 1; j <= 10; ++j) {
            // For j = 5 the target is about 62.6. At j = 10 the formula gives 100 only up to
            // rounding, so the value is set outright.
            const double T =
                j == 10 ? 100.0 : 100.0 * (1.0 - std::pow(1.0 - j * A / 1000.0, 1.0 / n)) / B;
            for (int k = 0; k < 10; ++k) {
                if (!(a[k] < T && T <= a[k + 1])) continue;
                // Equal table values would make the slope below divide by zero.
                if (P[size_t(k + 1)] == P[size_t(k)]) {
                    row[size_t(j)] = P[size_t(k)];
                } else {
                    // A straight line through both points, solved for the table value: areas 60
                    // and 72 at values 500 and 600 give s = 0.12 and b = 0, so T = 62.6 gives
                    // 521.7, cut to 521.
                    const double s = (a[k + 1] - a[k]) / (P[size_t(k + 1)] - P[size_t(k)]);
                    const double b = a[k] - s * P[size_t(k)];
                    const double v = std::trunc((T - b) / s);
                    // Clamped while still a double, because converting a value outside the range
                    // of int16_t is undefined.
                    row[size_t(j)] = int16_t(std::clamp(v, -32768.0, 32767.0));
                }
                break;
            }
        }
    }
}
