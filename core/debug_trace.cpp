/*
 * Writes diagnostic lines to standard error while gSwitches.traceOn is not 0, and formats them
 * with a printf-like formatter of its own. dbg_trace() and dbg_format() share formatTrace(), which
 * builds each converted value as text and then pads it; the start and end banners go through
 * dbg_trace() as well. dbg_begin() can set the switch from the environment, so lines traced
 * earlier are dropped unless a caller has set it through dbg_switches(). The switch record is
 * plain shared data without a lock.
 */
#include "core/debug_trace.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "core/system.h"

namespace {

DebugSwitches gSwitches = {};

// Counts text only: the buffer in dbg_trace() has one byte more for the terminator, and CR LF is
// added later by writeLine().
constexpr int kLineChars = 253;
constexpr int kMaxWidth = 1024;  // widths and precisions beyond a line are of no use

// n counts dropped characters too, so it ends as the full length of the text. The last byte of the
// buffer is kept for the terminator.
void put(char* out, int size, int& n, char c) {
    if (n < size - 1) out[n] = c;
    ++n;
}

// The cap is applied at each digit, so v * 10 cannot overflow however long the number is: "99999"
// is read to its end and gives 1024.
int readNumber(const char*& p) {
    int v = 0;
    while (*p >= '0' && *p <= '9')
        v = std::min(v * 10 + (*p++ - '0'), kMaxWidth);
    return v;
}

// The formatter of the trace, as the system's own one: %d %i %u %x %X %p %c %s %% with the flags
// '-', '0' and '#', a width and a precision (least digits for numbers, most characters for
// texts), and the 'l' and 'h' sizes; "%ld" is a 32-bit value. It has no floating-point
// conversions: an unknown conversion such as %f is written as its letter and takes no argument.
__attribute__((format(printf, 3, 0))) int formatTrace(char* out, int size, const char* fmt,
                                                      va_list ap) {
    int n = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            put(out, size, n, *p);
            continue;
        }
        ++p;
        bool left = false, zero = false, alt = false;
        for (;; ++p) {
            if (*p == '-')
                left = true;
            else if (*p == '0')
                zero = true;
            else if (*p == '#')
                alt = true;
            else
                break;
        }
        int width = readNumber(p);
        int prec = -1;
        if (*p == '.') {
            ++p;
            prec = readNumber(p);
        }
        bool half = false;
        // The increment stands before the || so that it runs even when half is already set;
        // otherwise the loop would not move on.
        while (*p == 'l' || *p == 'h')
            half = (*p++ == 'h') || half;
        // A format that ends inside a conversion stops here, before the loop's ++p could step over
        // the terminator.
        if (!*p) break;
        std::string text;         // the converted value without padding
        const char* prefix = "";  // sign or 0x, kept in front of zero padding
        const char* s = nullptr;
        int len = 0;
        switch (*p) {
            case 'd':
            case 'i': {
                int32_t v = va_arg(ap, int);
                // Only the low 16 bits count: 65535 with %hd is written as -1.
                if (half) v = int16_t(v);
                if (v < 0) prefix = "-";
                // Widened before the sign is changed, as the smallest 32-bit value has no positive
                // counterpart in 32 bits.
                text = std::to_string(v < 0 ? -int64_t(v) : int64_t(v));
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                uint32_t v = va_arg(ap, unsigned);
                if (half) v = uint16_t(v);
                char tmp[16];
                std::snprintf(tmp, sizeof tmp, *p == 'u' ? "%u" : *p == 'x' ? "%x" : "%X", v);
                text = tmp;
                // Zero gets no prefix, as in C: %#x writes 255 as 0xff but 0 as 0.
                if (alt && *p != 'u' && v != 0) prefix = *p == 'x' ? "0x" : "0X";
                break;
            }
            case 'p': {
                char tmp[32];
                // Two digits per byte with leading zeros, so all pointers have the same width in
                // the trace.
                std::snprintf(tmp, sizeof tmp, "%0*llX", int(2 * sizeof(void*)),
                              static_cast<unsigned long long>(
                                  reinterpret_cast<uintptr_t>(va_arg(ap, void*))));
                text = tmp;
                break;
            }
            case 'c':
                text.assign(1, char(va_arg(ap, int)));
                zero = false;
                break;
            case 's':
                s = va_arg(ap, const char*);
                if (!s) s = "(null)";
                // Reads no further than the precision, so a text without a terminator can be
                // written with %.*s-like limits given as digits, such as %.8s.
                len = int(strnlen(s, prec >= 0 ? size_t(prec) : SIZE_MAX));
                zero = false;
                break;
            case '%':
                put(out, size, n, '%');
                // Goes on with the outer loop, so neither width nor padding applies to this
                // character.
                continue;
            default:
                put(out, size, n, *p);
                continue;
        }
        if (!s) {
            // The zeros go in before the prefix is put in front, so %.4d writes -7 as -0007.
            if (prec >= 0 && int(text.size()) < prec)
                text.insert(0, size_t(prec) - text.size(), '0');
            text.insert(0, prefix);
            s = text.c_str();
            len = int(text.size());
        }
        int pad = width > len ? width - len : 0;
        if (!left) {
            // A precision turns zero padding off, as in C. Without one, %06d of -42 has three
            // characters and a pad of 3: the sign goes out first, then 000, then 42, giving
            // -00042.
            if (zero && prec < 0) {
                // zero padding goes after a sign or 0x
                int keep = int(std::strlen(prefix));
                for (int i = 0; i < keep; ++i)
                    put(out, size, n, s[i]);
                s += keep;
                len -= keep;
            }
            for (int i = 0; i < pad; ++i)
                put(out, size, n, zero && prec < 0 ? '0' : ' ');
        }
        for (int i = 0; i < len; ++i)
            put(out, size, n, s[i]);
        if (left)
            for (int i = 0; i < pad; ++i)
                put(out, size, n, ' ');
    }
    // The result can exceed what was stored: "hello" into 4 bytes leaves "hel" and returns 5,
    // which tells the caller that the text was cut.
    if (size > 0) out[n < size ? n : size - 1] = 0;
    return n;
}

void writeLine(const char* line) {
    std::string out(line);
    out += "\r\n";
    // Text and line end go out in one call and are flushed at once, so the line is not left in a
    // buffer if the program stops.
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

// The time as ctime writes it ("Thu Dec 17 18:57:32 2026"), in English whatever the locale.
std::string nowText() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = std::time(nullptr);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return "?";
    char buf[48];
    // %3d pads the day with a blank, as ctime does, where the other fields take zeros. The
    // remainders keep the indexes inside the name tables.
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday % 7],
                  kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  1900 + tm.tm_year);
    return buf;
}

// Reads the status file word by word until the key, whose next word is the tracer's process
// number, 0 for none. Where the file cannot be opened the loop does not run and the answer is
// false.
bool debuggerAttached() {
    std::ifstream f("/proc/self/status");
    std::string key;
    while (f >> key) {
        if (key == "TracerPid:") {
            int pid = 0;
            f >> pid;
            return pid != 0;
        }
    }
    return false;
}

}  // namespace

DebugSwitches& dbg_switches() {
    return gSwitches;
}

void dbg_resetSwitches() {
    gSwitches = DebugSwitches{};
}

int dbg_format(char* out, int size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = formatTrace(out, size, format, ap);
    va_end(ap);
    return n;
}

int dbg_trace(const char* format, ...) {
    // Tested before any formatting, so a trace call costs little while tracing is off.
    if (!gSwitches.traceOn || !format) return 1;
    char line[kLineChars + 1];
    va_list ap;
    va_start(ap, format);
    formatTrace(line, sizeof line, format, ap);
    va_end(ap);
    writeLine(line);
    return 1;
}

int dbg_begin() {
    // Only the exact text 1 switches tracing on; other values leave the switch as it is rather
    // than clearing it.
    if (const char* e = std::getenv("KALVIO_TRACE"); e && std::strcmp(e, "1") == 0)
        gSwitches.traceOn = 1;
    if (gSwitches.traceOn) {
        dbg_trace("%s\n\r**** debug started @ %s", std::string(37, '*').c_str(), nowText().c_str());
    }
    return 0;
}

int dbg_end() {
    if (gSwitches.traceOn) {
        dbg_trace("open tempfiles: %i", sys_module().tempFileCount);
        dbg_trace("**** finished @ %s\r%s", nowText().c_str(), std::string(37, '*').c_str());
    }
    return 0;
}

void dbg_break() {
    // Without a debugger SIGTRAP would by default end the process, hence the check first.
    if (gSwitches.traceOn && debuggerAttached()) ::raise(SIGTRAP);
}
