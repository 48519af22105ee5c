// Number texts for files, settings and device commands, independent of the process locale:
// Qt sets the locale from the environment, and a German locale would otherwise write decimal
// commas into every file.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// snprintf in the "C" locale. Returns what snprintf returns; the output is always terminated.
int num_snprintf(char* buf, size_t size, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int num_vsnprintf(char* buf, size_t size, const char* fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));
// The same into a string.
std::string num_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// strtod / strtol in the "C" locale (leading white space skipped, *end set as the C functions do).
double num_strtod(const char* text, char** end);
long num_strtol(const char* text, char** end, int base);

// Parses a whole text as a number (surrounding white space allowed); false when anything else is in
// it.
bool num_parseDouble(std::string_view text, double* out);
bool num_parseLong(std::string_view text, long* out);
