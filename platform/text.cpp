/*
 * Cuts or refuses texts too long for a fixed-size char field, and reads such fields back even when
 * no zero ends them.
 */
#include "platform/text.h"

#include <cstring>

size_t text_copy(char* out, size_t size, std::string_view text) {
    if (!out || size == 0) return 0;
    // A size of 4 cuts "abcd" to n = 3.
    size_t n = text.size() < size ? text.size() : size - 1;
    if (n) std::memcpy(out, text.data(), n);
    out[n] = 0;
    return n;
}

bool text_copyWhole(char* out, size_t size, std::string_view text) {
    if (!out || text.size() >= size) return false;
    text_copy(out, size, text);
    return true;
}

std::string_view text_view(const char* field, size_t size) {
    return field ? std::string_view(field, strnlen(field, size)) : std::string_view();
}
