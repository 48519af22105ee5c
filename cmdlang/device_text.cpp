#include "cmdlang/device_text.h"

#include "output/device.h"
#include "output/output_writers.h"

namespace {

// conversion: 'd' or 's', the one the argument fills.
std::string format(const char* pattern, char conversion, const std::string& argument) {
    std::string out;
    if (!pattern) return out;
    bool used = false;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (*p == '%' && p[1] == conversion && !used) {
            out += argument;
            used = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

std::string cmdl_formatDeviceString(const char* pattern, int32_t number) {
    return format(pattern, 'd', std::to_string(number));
}

std::string cmdl_formatDeviceString(const char* pattern, const char* text) {
    return format(pattern, 's', text ? text : "");
}

void cmdl_sendText(const char* text) {
    if (!text || !*text || !outputWriters.portWrite) return;
    outputWriters.portWrite(&dev_module().plotterSettings.port, text, 0);
}

void cmdl_sendText(const std::string& text) {
    cmdl_sendText(text.c_str());
}
