#include "core/debug_trace.h"

#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "core/system.h"

int16_t traceOn = 0;
int16_t debugFlag1 = 0;
int16_t debugFlag2 = 0;
int16_t debugFlag3 = 0;
int16_t debugFlag4 = 0;

namespace {

constexpr int kLineChars = 253;

void put(char* out, int size, int& n, char c) {
    if (n < size - 1) out[n] = c;
    ++n;
}

// The formatter of the trace: %d %i %u %x %X %c %s %% with '-', '0', width and (for texts)
// precision, and the 'l' and 'h' sizes; "%ld" is a 32-bit value. Unknown conversions such as %f
// are written as their letter and take no argument.
int formatTrace(char* out, int size, const char* fmt, va_list ap) {
    int n = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            put(out, size, n, *p);
            continue;
        }
        ++p;
        bool left = false, zero = false;
        while (*p == '-' || *p == '0') {
            if (*p == '-')
                left = true;
            else
                zero = true;
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        int prec = -1;
        if (*p == '.') {
            prec = 0;
            ++p;
            while (*p >= '0' && *p <= '9')
                prec = prec * 10 + (*p++ - '0');
        }
        bool half = false;
        while (*p == 'l' || *p == 'h')
            half = (*p++ == 'h') || half;
        if (!*p) break;
        char tmp[64];
        const char* s = tmp;
        int len = 0;
        switch (*p) {
            case 'd':
            case 'i': {
                int32_t v = va_arg(ap, int);
                if (half) v = int16_t(v);
                len = std::snprintf(tmp, sizeof tmp, "%ld", long(v));
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                uint32_t v = va_arg(ap, unsigned);
                if (half) v = uint16_t(v);
                len = std::snprintf(tmp, sizeof tmp,
                                    *p == 'u'   ? "%lu"
                                    : *p == 'x' ? "%lx"
                                                : "%lX",
                                    static_cast<unsigned long>(v));
                break;
            }
            case 'c':
                tmp[0] = char(va_arg(ap, int));
                len = 1;
                break;
            case 's':
                s = va_arg(ap, const char*);
                if (!s) s = "(null)";
                len = int(std::strlen(s));
                if (prec >= 0 && prec < len) len = prec;
                zero = false;
                break;
            case '%':
                put(out, size, n, '%');
                continue;
            default:
                put(out, size, n, *p);
                continue;
        }
        int pad = width > len ? width - len : 0;
        if (!left) {
            // zero padding goes after a sign
            if (zero && len > 0 && s[0] == '-') {
                put(out, size, n, '-');
                ++s;
                --len;
            }
            for (int i = 0; i < pad; ++i)
                put(out, size, n, zero ? '0' : ' ');
        }
        for (int i = 0; i < len; ++i)
            put(out, size, n, s[i]);
        if (left)
            for (int i = 0; i < pad; ++i)
                put(out, size, n, ' ');
    }
    if (size > 0) out[n < size ? n : size - 1] = 0;
    return n;
}

void writeLine(const char* line) {
    std::string out(line);
    out += "\r\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

std::string nowText() {
    std::time_t t = std::time(nullptr);
    char buf[32];
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", std::localtime(&t));
    return buf;
}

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

int dbg_format(char* out, int size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = formatTrace(out, size, format, ap);
    va_end(ap);
    return n;
}

int dbg_trace(const char* format, ...) {
    if (!traceOn || !format) return 1;
    char line[kLineChars + 1];
    va_list ap;
    va_start(ap, format);
    formatTrace(line, sizeof line, format, ap);
    va_end(ap);
    writeLine(line);
    return 1;
}

int dbg_begin() {
    if (const char* e = std::getenv("KALVIO_TRACE"); e && std::strcmp(e, "1") == 0) traceOn = 1;
    if (traceOn) {
        dbg_trace("%s\n\r**** debug started @ %s", std::string(37, '*').c_str(), nowText().c_str());
    }
    return 0;
}

int dbg_end() {
    if (traceOn) {
        dbg_trace("open tempfiles: %i", tempFileCount);
        dbg_trace("**** finished @ %s\r%s", nowText().c_str(), std::string(37, '*').c_str());
    }
    return 0;
}

void dbg_break() {
    if (traceOn && debuggerAttached()) ::raise(SIGTRAP);
}
