// Strings from the current resource set; directory records and text comparison.

#include <string>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xvt/xvt.h"
#include "resources/res_set.h"

char* xvt_res_get_str(int id, char* buf, int size) {
    return res_getString(id, buf, size);
}

bool xvt_fsys_convert_str_to_dir(const char* text, DIRECTORY* dir) {
    if (!dir) return false;
    if (text && !*text) {
        dir->path[0] = 0;  // an empty directory text is the empty record
        return true;
    }
    return xvtk_fsys_convert_str_to_dir(text, dir);
}

bool xvt_fsys_convert_dir_to_str(const DIRECTORY* dir, char* buf, int size) {
    if (buf && size > 0) buf[0] = 0;
    if (dir && !dir->path[0]) return buf && size > 0;
    return xvtk_fsys_convert_dir_to_str(dir, buf, size);
}

int xvt_str_compare_ignoring_case(const char* a, const char* b) {
    if (!a || !b) return a == b ? 0 : a ? 1 : -1;
    // Windows-1252 letters fold through their Unicode lower case (only the Latin-1 range and
    // the few extra letters of the code page matter).
    auto fold = [](unsigned char c) -> char32_t {
        char32_t u = cp_ansiToUnicode(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return u + 32;
        if (u == 0x160 || u == 0x17D || u == 0x152) return u + 1;
        if (u == 0x178) return 0xFF;
        return u;
    };
    for (;; ++a, ++b) {
        char32_t x = fold(static_cast<unsigned char>(*a)), y = fold(static_cast<unsigned char>(*b));
        if (x != y) return x < y ? -1 : 1;
        if (!*a) return 0;
    }
}
