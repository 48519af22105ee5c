#include "document/doc_calls.h"

#include <string>

#include "core/core_services.h"
#include "platform/numtext.h"
#include "resources/res_set.h"

void docsvc_showText(const char* text) {
    if (auto show = core_services().showMessage) return show(text);
    core_traceMissingService("showMessage");
    dbg_trace("%s", text);
}

void docsvc_showMessage(int id) {
    char text[260];
    if (!res_getString(id, text, sizeof text)) num_snprintf(text, sizeof text, "# %d", id);
    docsvc_showText(text);
}

std::string docsvc_stringWith(int id, const char* argument) {
    char format[260];
    if (!res_getString(id, format, sizeof format)) {
        num_snprintf(format, sizeof format, "# %d", id);
        return format;
    }
    std::string text = format;
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument ? argument : "");
    return text;
}

std::string docsvc_fillPercents(const char* text, const std::function<const char*(char)>& fill) {
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        const char* with = p[0] == '%' && p[1] ? (p[1] == '%' ? "%" : fill(p[1])) : nullptr;
        if (with) {
            out += with;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void docsvc_showMessageWith(int id, const char* argument) {
    std::string text = docsvc_stringWith(id, argument);
    // The message box shows at most 259 characters.
    if (text.size() > 259) text.resize(259);
    docsvc_showText(text.c_str());
}
