/*
 * Fills the placeholders of device strings and passes text and binary data to the portWrite slot
 * with the plotter's port settings. Formatting only builds a string; sending it is a separate
 * call. While no portWrite is bound, the send functions do nothing.
 */
#include "cmdlang/device_text.h"

#include <climits>
#include <cmath>

#include <initializer_list>

#include "output/device.h"
#include "output/output_writers.h"

namespace {

// conversion: 'd' or 's', the one the arguments fill, in order.
std::string format(const char* pattern, char conversion, std::initializer_list<std::string> args) {
    std::string out;
    if (!pattern) return out;
    auto next = args.begin();
    for (const char* p = pattern; *p; ++p) {
        // Both percent signs are consumed together, so "%%d" comes out as "%d" and takes no
        // argument. Placeholders beyond the last argument stay as written: "%d,%d" with only 7
        // gives "7,%d".
        if (*p == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (*p == '%' && p[1] == conversion && next != args.end()) {
            out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

std::string cmdl_formatDeviceString(const char* pattern, int32_t number) {
    return format(pattern, 'd', {std::to_string(number)});
}

std::string cmdl_formatDeviceString(const char* pattern, int32_t first, int32_t second) {
    return format(pattern, 'd', {std::to_string(first), std::to_string(second)});
}

std::string cmdl_formatDeviceString(const char* pattern, const char* text) {
    return format(pattern, 's', {text ? text : ""});
}

void cmdl_sendText(const char* text) {
    if (!text || !*text || !output_writers().portWrite) return;
    // The length is passed as 0, so the text must end at its first zero byte; data that may
    // contain zeros goes through cmdl_sendBytes.
    output_writers().portWrite(&dev_module().plotterSettings.port, text, 0);
}

void cmdl_sendText(const std::string& text) {
    cmdl_sendText(text.c_str());
}

void cmdl_sendBytes(const void* data, int32_t length) {
    if (length > 0 && output_writers().portWrite)
        output_writers().portWrite(&dev_module().plotterSettings.port, data, length);
}

int32_t cmdl_whole(double v) {
    constexpr double lo = INT32_MIN, hi = INT32_MAX;
    // -2.7 gives -2 and 3e9 gives INT32_MAX. NaN fails each comparison and also ends at INT32_MAX.
    return v >= lo && v <= hi ? int32_t(std::trunc(v)) : v < lo ? INT32_MIN : INT32_MAX;
}

double cmdl_resolution() {
    const DeviceRecord* d = dev_module().deviceRecord;
    return d ? d->resolution : 0;
}

void cmdl_tool(int16_t up) {
    if (output_writers().toolUpDown) output_writers().toolUpDown(up);
}
