// Language bundles: the strings, dialogs and menus of one language set in a file of their own,
// which the program loads at start in place of its built-in German set. The pictures are the
// same for every language: the loader takes them from the built-in set.
//
// File (little-endian): "KRES", u16 version 1, i32 language set, the language's name (32 bytes,
// Windows-1252, NUL-padded), u32 counts of strings, dialogs and menus; then the strings (i32 id,
// text), the dialogs (i32 id, text title, i16 x, y, width, height, u32 control count, controls:
// i32 kind, i32 id, text, i16 x, y, width, height, i32 flags, i32 limit) and the menus (i32 id,
// u32 item count, items: i32 depth, i32 tag, text, i16 key, u16 modifiers, u32 flags), each table
// sorted by id without repeats. A text is a u16 length and its bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "resources/res_set.h"

#include <vector>

// Tables that own their rows, and the resource set over them.
struct ResTables {
    std::vector<ResString> strings;
    std::vector<std::vector<ResControl>> controls;  // one row per dialog
    std::vector<ResDialog> dialogs;
    std::vector<std::vector<ResMenuItem>> items;  // one row per menu
    std::vector<ResMenu> menus;
    ResSet set{};
    // Points the dialogs, the menus and the set at the rows; after the last change to them.
    void link();
};

struct ResBundle;

struct ResBundleDeleter {
    void operator()(ResBundle* bundle) const;
};
using ResBundlePtr = std::unique_ptr<ResBundle, ResBundleDeleter>;

enum : int {
    RES_BUNDLE_NAME_SIZE = 32,
    RES_BUNDLE_MAX_SIZE = 16 << 20,
};

// Reads a bundle; its set takes the pictures of `pictures` (none for null). Null when the file
// cannot be read or is not a whole, well-formed bundle (every count, length and id checked
// against the file).
ResBundlePtr res_loadBundle(const std::string& path, const ResSet* pictures);
// The bundle's language set and name.
int32_t res_bundleLanguage(const ResBundle* bundle);
const char* res_bundleName(const ResBundle* bundle);
// Its tables as a resource set; valid as long as the bundle.
const ResSet* res_bundleSet(const ResBundle* bundle);

// Writes the strings, dialogs and menus of a set as a bundle of that language set and name (cut
// to 31 characters), written aside and renamed. False when it cannot be written.
bool res_writeBundle(const std::string& path, const ResSet& set, int32_t language,
                     const char* name);
