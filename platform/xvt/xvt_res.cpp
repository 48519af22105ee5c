// Strings and menu trees from the current resource set; directory records and text comparison.

#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xvt/xvt.h"
#include "resources/res_set.h"

namespace {

char* dupText(const char* s) {
    size_t n = std::strlen(s);
    char* out = new char[n + 1];
    std::memcpy(out, s, n + 1);
    return out;
}

// Builds the items of one level from position i at the given depth; i moves past them.
MENU_ITEM* buildLevel(const ResMenu& m, int& i, int depth) {
    int count = 0;
    for (int k = i; k < m.itemCount && m.items[k].depth >= depth; ++k)
        if (m.items[k].depth == depth) ++count;
    auto* items = new MENU_ITEM[count + 1]{};
    int n = 0;
    while (i < m.itemCount && m.items[i].depth >= depth) {
        const ResMenuItem& r = m.items[i++];
        MENU_ITEM& it = items[n++];
        it.tag = r.tag;
        it.text = dupText(r.text);
        it.mkey = r.mkey;
        it.enabled = !(r.flags & RES_MENU_DISABLED);
        it.checkable = r.flags & RES_MENU_CHECKABLE;
        it.checked = r.flags & RES_MENU_CHECKED;
        it.separator = r.tag == 0 && r.text[0] == 0;
        if (r.tag == 0 && r.text[0] != 0) it.child = buildLevel(m, i, depth + 1);
    }
    return items;
}

void freeLevel(MENU_ITEM* items) {
    for (MENU_ITEM* it = items; it->text || it->tag; ++it) {
        delete[] it->text;
        if (it->child) freeLevel(it->child);
    }
    delete[] items;
}

}  // namespace

char* xvt_res_get_str(int id, char* buf, int size) {
    return res_getString(id, buf, size);
}

MENU_ITEM* xvt_res_get_menu(int id) {
    const ResMenu* m = res_findMenu(id);
    if (!m) return nullptr;
    int i = 0;
    return buildLevel(*m, i, 0);
}

void xvt_res_free_menu_tree(MENU_ITEM* tree) {
    if (tree) freeLevel(tree);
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
