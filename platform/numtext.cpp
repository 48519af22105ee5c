/*
 * Formats and parses numbers with the "C" locale set for the calling thread alone, so the process
 * locale and other threads are not affected. Formatting ends in num_vsnprintf and parsing in
 * num_strtod or num_strtol; there a scope object switches the locale and restores it on return.
 */
#include "platform/numtext.h"

#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

locale_t cLocale() {
    // Created on first use and kept until the process ends, since later scopes use the same
    // object.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// Switches the calling thread to the "C" locale for its lifetime.
class CLocaleScope {
  public:
    // uselocale returns the thread's previous setting, so nested scopes unwind correctly.
    CLocaleScope() : old_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(old_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t old_;
};

bool onlySpace(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    return *p == 0;
}

}  // namespace

int num_vsnprintf(char* buf, size_t size, const char* fmt, va_list ap) {
    CLocaleScope scope;
    int n = std::vsnprintf(buf, size, fmt, ap);
    if (n < 0 && size > 0) buf[0] = 0;
    return n;
}

int num_snprintf(char* buf, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = num_vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

std::string num_format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first pass uses up ap, so a second pass needs its own copy.
    va_copy(ap2, ap);
    char small[128];
    int n = num_vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(ap2);
        return out;
    }
    if (size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
    } else {
        // A 200-character result does not fit into small: the string grows to 201 for the end
        // mark, then shrinks to 200.
        out.resize(size_t(n) + 1);
        num_vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(size_t(n));
    }
    va_end(ap2);
    return out;
}

double num_strtod(const char* text, char** end) {
    CLocaleScope scope;
    return std::strtod(text, end);
}

long num_strtol(const char* text, char** end, int base) {
    CLocaleScope scope;
    return std::strtol(text, end, base);
}

bool num_parseDouble(std::string_view text, double* out) {
    std::string s(text);
    char* end = nullptr;
    double v = num_strtod(s.c_str(), &end);
    // An unmoved end means that no number was found. "12 " passes, "12x" fails, and on failure
    // *out is not touched.
    if (end == s.c_str() || !onlySpace(end)) return false;
    *out = v;
    return true;
}

bool num_parseLong(std::string_view text, long* out) {
    std::string s(text);
    char* end = nullptr;
    long v = num_strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || !onlySpace(end)) return false;
    *out = v;
    return true;
}
