/*
 * Fills placeholders in texts by plain replacement, copying whatever it does not recognise.
 */
#include "document/doc_calls.h"

#include <string>

#include "platform/numtext.h"
#include "resources/res_set.h"

std::string docsvc_stringWith(int id, const char* argument) {
    char format[260];
    if (!res_getString(id, format, sizeof format)) {
        num_snprintf(format, sizeof format, "# %d", id);
        return format;
    }
    std::string text = format;
    // Only the first match is replaced; a "%s" inside the argument stays.
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, argument ? argument : "");
    return text;
}

std::string docsvc_fillPercents(const char* text, const std::function<const char*(char)>& fill) {
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        // A % ending the text is copied. With fill answering "8" for n, "50%% of %n" becomes "50%
        // of 8".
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
