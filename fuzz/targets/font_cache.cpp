// The font cache's list file: read at the manager's start, written at its end.
#include <cstring>

#include "core/message_bus.h"
#include "fonts/font_cache.h"
#include "fonts/font_manager.h"
#include "fuzz/fuzz_support.h"
#include "platform/paths.h"

namespace {

bool fitsField(const char* field, size_t size) {
    return std::memchr(field, 0, size) != nullptr;
}

void startManager() {
    static bool done = false;
    if (done) return;
    // The list needs no font drivers (the TrueType one would hold the font configuration).
    message_initModule();
    font_useBuiltinDrivers(0);
    FUZZ_CHECK(font_initModule() == 0);
    FUZZ_CHECK(font_manager() && !font_manager()->cacheDir.empty());
    done = true;
}

}  // namespace

void fuzz_fontCache(const uint8_t* data, size_t size) {
    startManager();
    FontManager* m = font_manager();
    std::string list = path_join(m->cacheDir, FONT_CACHE_LIST_FILE);
    std::string path = fuzz_writeFile("cache.zfc", data, size);
    FUZZ_CHECK(std::rename(path.c_str(), list.c_str()) == 0);
    int r = font_readCacheList();
    FUZZ_CHECK(r == 0 || r == FONT_E_DAMAGED);
    for (const FontCacheEntry& e : m->cacheList) {
        FUZZ_CHECK(fitsField(e.dirName, sizeof e.dirName) && fitsField(e.name, sizeof e.name));
        FUZZ_CHECK(std::strlen(e.baseName) == 8);
    }
    // What was kept is written and read back the same.
    std::vector<FontCacheEntry> kept = m->cacheList;
    FUZZ_CHECK(font_writeCacheList() == 0);
    FUZZ_CHECK(font_readCacheList() == 0);
    FUZZ_CHECK(m->cacheList.size() == kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        FUZZ_CHECK(std::memcmp(&m->cacheList[i], &kept[i], sizeof kept[i]) == 0);
    m->cacheList.clear();
}
