#include "fonts/font_manager.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/settings_access.h"
#include "core/settings_file.h"
#include "core/system.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

struct FontManager {
    DynArray* dirs[2];
};

FontManager* gManager = nullptr;

// Built paths hold at most this many characters.
constexpr size_t kMaxPath = 254;

bool validList(int32_t list) {
    return list == FONT_LIST_FONTS || list == FONT_LIST_LOGOS;
}

std::string groupName(int32_t list) {
    char buf[32];
    int id = list == FONT_LIST_FONTS ? RES_STR_FONTPATH : RES_STR_LOGOPATH;
    if (!res_getString(id, buf, sizeof buf))
        return list == FONT_LIST_FONTS ? "FONTPATH" : "LOGOPATH";
    return buf;
}

FontDirEntry makeEntry(int32_t flags, const std::string& name, const std::string& path) {
    FontDirEntry e{};
    e.flags = flags;
    text_copy(e.displayName, sizeof e.displayName, name);
    std::string p = path_fromWindows(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    text_copy(e.path, sizeof e.path, p);
    e.fileList = arr_create(20, int32_t(sizeof(FontFileEntry)));
    return e;
}

void destroyEntries(DynArray* array) {
    if (!array) return;
    for (int32_t i = 0; i < array->count; ++i) {
        FontDirEntry e;
        if (arr_get(array, i, &e) == 0) arr_destroy(e.fileList);
    }
    arr_destroy(array);
}

// Splits "flags,display name,path"; false when a field is missing.
bool splitValue(const std::string& value, int32_t* flags, std::string* name, std::string* path) {
    size_t c1 = value.find(',');
    if (c1 == std::string::npos) return false;
    size_t c2 = value.find(',', c1 + 1);
    if (c2 == std::string::npos) return false;
    std::string f = value.substr(0, c1);
    char* end = nullptr;
    long v = num_strtol(f.c_str(), &end, 0);  // decimal, 0x hexadecimal or leading-0 octal
    *flags = int32_t(v);
    *name = value.substr(c1 + 1, c2 - c1 - 1);
    *path = value.substr(c2 + 1);
    return true;
}

}  // namespace

int font_initModule() {
    if (gManager) return 0;
    // The directory lists are arrays: the manager holds its own start of the array module.
    if (arr_initModule() != 0) return -1;
    gManager = new (std::nothrow) FontManager{};
    if (!gManager) {
        arr_cleanupModule();
        return -1;
    }
    font_readDirList(FONT_LIST_FONTS, groupName(FONT_LIST_FONTS).c_str());
    font_readDirList(FONT_LIST_LOGOS, groupName(FONT_LIST_LOGOS).c_str());
    return 0;
}

int font_cleanupModule() {
    if (!gManager) return 0;
    for (int32_t list : {FONT_LIST_FONTS, FONT_LIST_LOGOS}) {
        font_writeDirList(list, groupName(list).c_str());
        font_freeDirList(list);
    }
    delete gManager;
    gManager = nullptr;
    arr_cleanupModule();
    return 0;
}

int font_resolveLibraryPath(const char* name, const char* dirName, std::string* pathOut) {
    return int(font_resolvePath(FONT_LIST_LOGOS, name, dirName, pathOut));
}

int font_readDirList(int32_t list, const char* group) {
    if (!gManager || !validList(list) || !group) return -10;
    const char* section = cfg_iniSection();
    int32_t count = 0;
    ini_getInt(section, (std::string(group) + "_CNT").c_str(), &count, 0);
    // The count is a number in a text file: it sizes nothing (the array grows as entries are
    // appended), and the entries end at the first key that is not there, as they are written
    // without gaps.
    DynArray* array = arr_create(2, int32_t(sizeof(FontDirEntry)));
    if (!array) return -10;
    for (int64_t n = 1; n <= count; ++n) {
        // Flags and display name come on top of a path that fills its field: the whole line.
        char value[INI_LINE_CHARS + 1];
        std::string key = num_format("%s_%d", group, int(n));
        ini_getString(section, key.c_str(), value, sizeof value, "NONE");
        if (std::strcmp(value, "NONE") == 0) break;
        int32_t flags = 0;
        std::string name, path;
        if (!splitValue(value, &flags, &name, &path)) continue;
        FontDirEntry e = makeEntry(flags, name, path);
        arr_append(array, &e);
    }
    if (count <= 0) {
        // The program's own directory under its data directory.
        const char* sub = list == FONT_LIST_FONTS ? "Fonts" : "Logos";
        std::string name = std::string(cfg_productName()) + "-" + sub;
        std::string path = path_join(path_join(sys_programDir(), "KalData"), sub);
        FontDirEntry e = makeEntry(0, name, path);
        arr_append(array, &e);
    }
    font_addDriverSources(list, array);
    destroyEntries(gManager->dirs[list]);
    gManager->dirs[list] = array;
    return 0;
}

int font_addDriverSources(int32_t list, DynArray* array) {
    if (!array) return 0;
    std::vector<char> text(65536, 0);
    struct {
        BusRecordHeader header;
        char* buffer;
        int32_t size;
        int32_t list;
    } request{};
    request.header.tag = BUSREC_FONT_DRV;
    request.header.size = int32_t(sizeof request);
    request.buffer = text.data();
    request.size = int32_t(text.size());
    request.list = list;
    message_send(FONT_DRV_LIST_SOURCES, reinterpret_cast<intptr_t>(&request), 0);
    text.back() = 0;
    std::string all = text.data();
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(start, end - start);
        size_t comma = item.find(',');
        if (comma != std::string::npos) {
            FontDirEntry e{};
            e.flags = FONT_DIR_PSEUDO;
            text_copy(e.path, sizeof e.path, item.substr(0, comma));
            text_copy(e.displayName, sizeof e.displayName, item.substr(comma + 1));
            e.fileList = arr_create(20, int32_t(sizeof(FontFileEntry)));
            arr_append(array, &e);
        }
        start = end + 1;
    }
    return 0;
}

int font_writeDirList(int32_t list, const char* group) {
    DynArray* array = font_getDirList(list);
    if (!array || !group) return 0;
    const char* section = cfg_iniSection();
    int32_t stored = 0;
    for (int32_t i = 0; i < array->count; ++i) {
        FontDirEntry e;
        arr_get(array, i, &e);
        if (e.flags & FONT_DIR_PSEUDO) continue;
        ++stored;
        std::string key = num_format("%s_%d", group, int(i + 1));
        std::string value = num_format("%ld,%s,%s", long(e.flags), e.displayName, e.path);
        ini_putString(section, key.c_str(), value.c_str());
    }
    ini_putInt(section, (std::string(group) + "_CNT").c_str(), stored);
    FontDirEntry first;
    if (array->count > 0 && arr_get(array, 0, &first) == 0 && !(first.flags & FONT_DIR_PSEUDO))
        ini_putString(section, list == FONT_LIST_FONTS ? "FONTDIR" : "SYMBOLDIR", first.path);
    return 0;
}

int font_freeDirList(int32_t list) {
    if (!gManager || !validList(list)) return 0;
    destroyEntries(gManager->dirs[list]);
    gManager->dirs[list] = nullptr;
    return 0;
}

DynArray* font_getDirList(int32_t list) {
    return gManager && validList(list) ? gManager->dirs[list] : nullptr;
}

int font_getDirEntry(int32_t list, const char* displayName, FontDirEntry* out, int fallback) {
    DynArray* array = font_getDirList(list);
    if (!array || !out) return -10;
    if (displayName && *displayName) {
        for (int32_t i = 0; i < array->count; ++i) {
            FontDirEntry e;
            arr_get(array, i, &e);
            if (strcasecmp(e.displayName, displayName) == 0) {
                *out = e;
                return 0;
            }
        }
    }
    if (!fallback || array->count == 0) return -10;
    return arr_get(array, 0, out) == 0 ? 0 : -10;
}

int16_t font_resolvePath(int32_t list, const char* name, const char* displayName,
                         std::string* pathOut) {
    if (pathOut) pathOut->clear();
    if (!name || !*name) return -5;
    // Names come from documents and library files: they may name a file, never a place.
    if (!path_isPlainName(name)) {
        dbg_trace("font_resolvePath : not a file name: %s", name);
        return -5;
    }
    FontDirEntry entry;
    if (!pathOut || font_getDirEntry(list, displayName, &entry, 1) != 0) return -10;
    std::string path = path_join(entry.path, name);
    if (path.size() > kMaxPath) return -10;
    *pathOut = path;
    return 0;
}
