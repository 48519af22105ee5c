// Bounded copies into fixed-size text fields: the one place where a text goes into a char array.
#pragma once

#include <cstddef>
#include <string_view>

// Copies the text into a field of size bytes, cut to size - 1 bytes and always terminated. The
// number of bytes copied (without the end mark): fewer than text.size() when the text was cut.
// Nothing is written to a null field or one of size 0.
size_t text_copy(char* out, size_t size, std::string_view text);
// Copies the text only when it fits whole with its end mark; otherwise the field stays as it was.
bool text_copyWhole(char* out, size_t size, std::string_view text);
// The text of a fixed-size field: up to its first zero, never beyond its size; empty for null.
std::string_view text_view(const char* field, size_t size);
template <size_t N>
std::string_view text_view(const char (&field)[N]) {
    return text_view(field, N);
}
