// The settings file: whatever is read is written so that it reads back the same, and a file
// written once is written again byte for byte.
#include <cstring>
#include <iterator>
#include <vector>

#include "core/settings_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// Every key's value as ini_getValue answers it, for the keys it finds (the first of each name in
// the first section of each name).
void checkLookups(IniFile* file) {
    std::vector<char> buf(64 * 1024);
    for (IniSection& s : file->sections)
        for (IniKey& k : s.keys) {
            IniSection* section = nullptr;
            IniKey* found = ini_findKey(file, s.name.c_str(), k.name.c_str(), &section, nullptr);
            // A later section or key of the same name is shadowed by the first.
            if (section != &s) continue;
            FUZZ_CHECK(found != nullptr);
            if (found != &k || k.value.size() >= buf.size()) continue;
            int n =
                ini_getValue(file, s.name.c_str(), k.name.c_str(), "", buf.data(), int(buf.size()));
            // Compared as texts: a value may hold a NUL byte read from the file.
            FUZZ_CHECK(n >= 0 && std::strcmp(buf.data(), k.value.c_str()) == 0);
        }
}

bool sameContent(const IniFile& a, const IniFile& b) {
    if (a.sections.size() != b.sections.size()) return false;
    for (auto sa = a.sections.begin(), sb = b.sections.begin(); sa != a.sections.end();
         ++sa, ++sb) {
        if (sa->name != sb->name || sa->keys.size() != sb->keys.size()) return false;
        for (auto ka = sa->keys.begin(), kb = sb->keys.begin(); ka != sa->keys.end(); ++ka, ++kb)
            if (ka->name != kb->name || ka->value != kb->value) return false;
    }
    return true;
}

}  // namespace

void fuzz_settingsFile(const uint8_t* data, size_t size) {
    std::string path = fuzz_writeFile("fuzz.ini", data, size);
    IniFile* first = ini_load(path.c_str());
    FUZZ_CHECK(first != nullptr && !first->unread);
    checkLookups(first);
    FUZZ_CHECK(ini_save(first) == 0);
    std::string written = fuzz_readFile(path);

    IniFile* second = ini_load(path.c_str());
    FUZZ_CHECK(second != nullptr);
    FUZZ_CHECK(sameContent(*first, *second));
    FUZZ_CHECK(ini_save(second) == 0);
    FUZZ_CHECK(fuzz_readFile(path) == written);

    // A key set anew reads back from the file written, or is refused with nothing changed. Not
    // for names the text interface cannot give (a NUL inside), nor for a key with a duplicate
    // behind it: the duplicate answers then.
    if (!first->sections.empty() && !first->sections.front().keys.empty()) {
        IniSection& s = first->sections.front();
        std::string key = s.keys.front().name;
        size_t same = 0;
        for (const IniKey& k : s.keys)
            same += ini_compareName(k.name.c_str(), key.c_str()) == 0;
        bool nameable = s.name.find('\0') == std::string::npos &&
                        key.find('\0') == std::string::npos && !s.name.empty() && !key.empty();
        if (nameable && same == 1) {
            int r = ini_setValue(first, s.name.c_str(), key.c_str(), "fuzz value");
            if (r == 0) {
                FUZZ_CHECK(ini_save(first) == 0);
                IniFile* third = ini_load(path.c_str());
                FUZZ_CHECK(third != nullptr);
                char buf[32];
                FUZZ_CHECK(ini_getValue(third, s.name.c_str(), key.c_str(), "", buf, sizeof buf) ==
                           10);
                FUZZ_CHECK(std::strcmp(buf, "fuzz value") == 0);
                ini_free(third);
            } else {
                FUZZ_CHECK(sameContent(*first, *second));
            }
        }
    }
    ini_free(second);
    ini_free(first);
}
