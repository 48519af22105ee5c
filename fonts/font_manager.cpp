/*
 * Keeps the two directory lists and answers from them where a name is found, which path it has and
 * which driver opens it. At the start the drivers come up, then each list is read from the
 * settings and scanned; the scan fills the file lists that the lookups search. Work on the font
 * files themselves goes to the drivers as message requests, whose arg fields carry both question
 * and answer. Entries are copied out by value, but their fileList pointer is the list's own, so
 * changes made through a copy reach the list, and the pointer dies when the list is read again,
 * set or freed.
 */
#include "fonts/font_manager.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_identity.h"
#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/services_record.h"
#include "core/settings_access.h"
#include "core/settings_file.h"
#include "core/system.h"
#include "fonts/fnt_driver.h"
#include "fonts/font_services.h"
#include "fonts/logo_driver.h"
#include "fonts/tt_driver.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

FontManager* gManager = nullptr;
UserReports gReports;  // what is to be told, kept while no manager is started as well

// What outlives one start of the manager.
struct FontModuleOptions {
    bool builtinDrivers = true;  // the drivers of the program come up with the manager
};
constinit FontModuleOptions gOptions;

// Built paths hold at most this many characters.
constexpr size_t kMaxPath = 254;
// Above this many names in one directory the scan shows the please-wait box.
constexpr int32_t kWaitBoxNames = 500;
// Points of a new font's buffer.
constexpr int32_t kPointCapacity = 1000;

bool validList(int32_t list) {
    return list == FONT_LIST_FONTS || list == FONT_LIST_LOGOS;
}

// A missing string resource falls back to a fixed name, so the settings keys can still be formed.
// The list must be valid already: any value but FONT_LIST_FONTS gives the logo group.
std::string groupName(int32_t list) {
    char buf[32];
    int id = list == FONT_LIST_FONTS ? RES_STR_FONTPATH : RES_STR_LOGOPATH;
    if (!res_getString(id, buf, sizeof buf))
        return list == FONT_LIST_FONTS ? "FONTPATH" : "LOGOPATH";
    return buf;
}

// The wait cursor is an optional service: without it the scan goes on and only a trace is left.
// endWait follows the same rule.
void beginWait() {
    if (auto begin = font_services().beginWait) return begin();
    core_traceMissingService("beginWait");
}

void endWait() {
    if (auto end = font_services().endWait) return end();
    core_traceMissingService("endWait");
}

// This order decides which file findFileIndex meets first when several names begin alike.
int compareFileNames(const void* a, const void* b) {
    return strcasecmp(static_cast<const FontFileEntry*>(a)->name,
                      static_cast<const FontFileEntry*>(b)->name);
}

DynArray* newFileList() {
    DynArray* files = arr_create(20, int32_t(sizeof(FontFileEntry)));
    if (files) arr_setCompare(files, compareFileNames);
    return files;
}

// Brings an entry from the settings into stored form: the path is converted from Windows spelling
// and loses its trailing separators, but a lone "/" stays. The entry owns a new file list, which
// is null when memory is short, so code that uses fileList has to test it.
FontDirEntry makeEntry(int32_t flags, std::string_view name, std::string_view path) {
    FontDirEntry e{};
    e.flags = flags;
    text_copy(e.displayName, sizeof e.displayName, name);
    std::string p = path_fromWindows(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    text_copy(e.path, sizeof e.path, p);
    e.fileList = newFileList();
    return e;
}

// Ends the file lists along with the array that points to them. Another array that shares them,
// such as one from font_copyDirList, is left with dead pointers.
void destroyEntries(DynArray* array) {
    if (!array) return;
    for (int32_t i = 0; i < array->count; ++i) {
        FontDirEntry e;
        if (arr_get(array, i, &e) == 0 && e.fileList) arr_destroy(e.fileList);
    }
    arr_destroy(array);
}

// Splits "flags,display name,path"; false when a field is missing.
bool splitValue(const std::string& value, int32_t* flags, std::string* name, std::string* path) {
    // Only the first two commas separate, so a path may hold commas and a display name may not:
    // "2,Own,/a,b" gives 2, "Own" and "/a,b". The outputs stay untouched when a comma is missing.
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

// The items of a text separated by ";".
std::vector<std::string_view> splitItems(std::string_view text) {
    // The items are views into the caller's text, which must outlive them. An empty item between
    // two separators is kept, a trailing separator adds none: "a;;b;" gives "a", "" and "b".
    std::vector<std::string_view> items;
    while (!text.empty()) {
        size_t end = text.find(';');
        items.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return items;
}

// A name that does not fit is left out of the list with a trace, and the listing goes on with the
// next one.
bool addFile(FontDirEntry& entry, int32_t dirIndex, std::string_view name, int16_t kind) {
    FontFileEntry f{};
    // A name cut to the field would name another file.
    if (!text_copyWhole(f.name, sizeof f.name, name)) {
        dbg_trace("font_scanDirList : name too long: %.*s", int(name.size()), name.data());
        return false;
    }
    f.dirIndex = dirIndex;
    f.kind = kind;
    return arr_append(entry.fileList, &f) == 0;
}

struct FilterItem {
    std::string pattern;
    int16_t mask;
};

// Reads items of the form "pattern,mask" with the mask in hexadecimal: "*.FNT,10;*.LGO" gives
// "*.FNT" with 16 and "*.LGO" with 0. An item without a pattern is dropped.
std::vector<FilterItem> parseFilter(const char* text) {
    std::vector<FilterItem> items;
    for (std::string_view item : splitItems(text)) {
        size_t comma = item.find(',');
        FilterItem f{std::string(item.substr(0, comma)), 0};
        if (comma != std::string_view::npos) {
            std::string mask(item.substr(comma + 1));
            f.mask = int16_t(num_strtol(mask.c_str(), nullptr, 16));
        }
        if (!f.pattern.empty()) items.push_back(f);
    }
    return items;
}

// The files of a directory on disk that match the filter; hidden files, directories and other
// special files are not fonts.
void listDirectory(FontDirEntry& entry, int32_t dirIndex, const std::vector<FilterItem>& filter) {
    // A directory that cannot be opened is no error: its entry stays in the list with no files.
    DIR* dir = ::opendir(entry.path);
    if (!dir) return;
    while (dirent* d = ::readdir(dir)) {
        std::string_view name = d->d_name;
        if (name.empty() || name.front() == '.' || !path_isPlainName(name)) continue;
        struct stat st;
        std::string full = path_join(entry.path, name);
        bool checked = false;
        // Each matching item adds a record of its own, so a file that two patterns match is listed
        // twice, once with each mask.
        for (const FilterItem& item : filter) {
            if (::fnmatch(item.pattern.c_str(), d->d_name, FNM_CASEFOLD) != 0) continue;
            if (!checked) {
                // The disk is asked only after a pattern has matched, and once per name. stat
                // follows links, so a link to a regular file counts as a file; anything else
                // leaves the loop, as no other pattern could make it one.
                if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) break;
                checked = true;
            }
            addFile(entry, dirIndex, name, item.mask);
        }
    }
    ::closedir(dir);
}

// The names of a pseudo directory, from the driver that claims its path.
void listPseudoDirectory(FontDirEntry& entry, int32_t dirIndex) {
    // Takes three exchanges: the claim brings the node of the responsible driver in arg24, and
    // that driver alone is then asked for the size of its list and for the names. Without a
    // driver, a usable size or memory the entry simply lists no names.
    FontDriverMessage claim = font_newRequest();
    claim.arg16 = reinterpret_cast<intptr_t>(entry.path);
    message_send(FONT_DRV_CLAIM_PATH, reinterpret_cast<intptr_t>(&claim), 0);
    auto* driver = reinterpret_cast<ListNode*>(claim.arg24);
    if (!driver) return;
    FontDriverMessage sizeRequest = font_newRequest();
    message_sendTo(driver, FONT_DRV_LIST_SIZE, reinterpret_cast<intptr_t>(&sizeRequest));
    intptr_t size = sizeRequest.arg24;
    if (size <= 0 || size >= INT32_MAX) return;
    // One byte more than the driver fills, so that the last name ends.
    std::unique_ptr<char[]> names(new (std::nothrow) char[size_t(size) + 1]());
    if (!names) return;
    FontDriverMessage listRequest = font_newRequest();
    listRequest.arg24 = reinterpret_cast<intptr_t>(names.get());
    message_sendTo(driver, FONT_DRV_LIST, reinterpret_cast<intptr_t>(&listRequest));
    for (std::string_view name : splitItems(names.get())) {
        // Blanks after a separator are not part of a name: "A; B" gives "A" and "B". Blanks inside
        // or behind a name stay.
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        if (!name.empty()) addFile(entry, dirIndex, name, FONT_KIND_PSEUDO);
    }
}

// The position of the first file whose name begins with the given one; -1.
int32_t findFileIndex(const FontDirEntry& entry, const char* name) {
    if (!entry.fileList) return -1;
    // Only as many characters as the asked name has are compared, so "ROMAN" finds "ROMAN.FNT"
    // without its extension. Of several matches the first in the sorted list wins: "ROMAN.FNT"
    // comes before "ROMAN2.FNT", as "." sorts before "2".
    size_t n = std::strlen(name);
    // TrueType's full names are told apart by case ("TrueType" or a leading part of it, the
    // empty name included).
    std::string_view display = entry.displayName;
    // The constant is cut to the display name's length and compared: "True" meets "True", so case
    // counts, while "Fonts" meets "TrueT" and case is ignored.
    bool exactCase = std::string_view("TrueType").substr(0, display.size()) == display;
    for (int32_t i = 0; i < entry.fileList->count; ++i) {
        FontFileEntry f;
        arr_get(entry.fileList, i, &f);
        int differs = exactCase ? std::strncmp(f.name, name, n) : strncasecmp(f.name, name, n);
        if (differs == 0) return i;
    }
    return -1;
}

// The position of the entry with exactly that display name; -1.
int32_t findDirIndexExact(DynArray* array, const char* displayName) {
    // A null array or a null name skips the loop and gives -1.
    for (int32_t i = 0; array && displayName && i < array->count; ++i) {
        FontDirEntry e;
        arr_get(array, i, &e);
        if (std::strcmp(e.displayName, displayName) == 0) return i;
    }
    return -1;
}

int32_t currentTime() {
    return int32_t(std::time(nullptr));
}

}  // namespace

FontManager* font_manager() {
    return gManager;
}

UserReports& font_reports() {
    return gReports;
}

// Starts are not counted: a second call while the manager runs only answers 0, and a single
// font_cleanupModule ends it.
int font_initModule() {
    if (gManager) return 0;
    // The directory lists are arrays: the manager holds its own start of the array module.
    if (arr_initModule() != 0) return FONT_ERR_MEMORY;
    // The drivers must be on the bus before the lists are read, because reading asks them for
    // their pseudo directories and scanning asks for their file filters.
    if (gOptions.builtinDrivers) {
        lgo_registerDriver();
        fnt_registerDriver();
        tt_registerDriver();
    }
    gManager = new (std::nothrow) FontManager{};
    if (!gManager) {
        fnt_unregisterDriver();
        lgo_unregisterDriver();
        tt_unregisterDriver();
        arr_cleanupModule();
        return FONT_ERR_MEMORY;
    }
    gManager->tickCount = sys_tickCount;
    gManager->now = currentTime;
    // gManager has to be set by now, since font_readDirList refuses to work without it. The scan
    // follows the read because it fills the file lists that the read has just created.
    for (int32_t list : {FONT_LIST_FONTS, FONT_LIST_LOGOS}) {
        font_readDirList(list, groupName(list).c_str());
        font_scanDirList(list);
    }
    font_initCache();
    return 0;
}

int font_cleanupModule() {
    if (!gManager) return 0;
    // Saving comes before freeing, as it takes its values from the entries. The cache is ended
    // below while the record that holds its list still exists.
    for (int32_t list : {FONT_LIST_FONTS, FONT_LIST_LOGOS}) {
        font_writeDirList(list, groupName(list).c_str());
        font_freeDirList(list);
    }
    font_cleanupCache();
    delete gManager;
    gManager = nullptr;
    fnt_unregisterDriver();
    lgo_unregisterDriver();
    tt_unregisterDriver();
    // Gives back the array module start taken in font_initModule, and must follow the freeing of
    // the lists, which are arrays.
    arr_cleanupModule();
    return 0;
}

// Only sets the option that font_initModule looks at, so a change made while the manager runs
// waits for the next start.
int font_useBuiltinDrivers(int use) {
    int before = gOptions.builtinDrivers ? 1 : 0;
    gOptions.builtinDrivers = use != 0;
    return before;
}

int font_resolveLibraryPath(const char* name, const char* dirName, std::string* pathOut) {
    return int(font_resolvePath(FONT_LIST_LOGOS, name, dirName, pathOut));
}

int font_readDirList(int32_t list, const char* group) {
    if (!gManager || !validList(list) || !group) return FONT_E_ARGUMENT;
    const char* section = cfg_iniSection();
    int32_t count = 0;
    ini_getInt(section, (std::string(group) + "_CNT").c_str(), &count, 0);
    // The count is a number in a text file: it sizes nothing (the array grows as entries are
    // appended), and the entries end at the first key that is not there, as they are written
    // without gaps.
    DynArray* array = arr_create(2, int32_t(sizeof(FontDirEntry)));
    if (!array) return FONT_E_ARGUMENT;
    // The counter is 64 bits wide because the count may be any int32_t: at INT32_MAX a 32-bit
    // counter could never pass it and would overflow.
    for (int64_t n = 1; n <= count; ++n) {
        // Flags and display name come on top of a path that fills its field: the whole line.
        char value[INI_LINE_CHARS + 1];
        std::string key = num_format("%s_%d", group, int(n));
        ini_getString(section, key.c_str(), value, sizeof value, "NONE");
        // "NONE" marks a missing key. It cannot be mistaken for an entry, as font_writeDirList
        // begins each value with a number.
        if (std::strcmp(value, "NONE") == 0) break;
        int32_t flags = 0;
        std::string name, path;
        // A value with too few commas is passed over and reading continues, whereas a missing key
        // ends it.
        if (!splitValue(value, &flags, &name, &path)) continue;
        FontDirEntry e = makeEntry(flags, name, path);
        arr_append(array, &e);
    }
    // A count key that is missing reads as 0 and so leads here too.
    if (count <= 0) {
        // The program's own directory under its data directory, where the user's fonts and
        // logos are written.
        const char* sub = list == FONT_LIST_FONTS ? "Fonts" : "Logos";
        std::string name = std::string(cfg_productName()) + "-" + sub;
        std::string path = path_join(path_join(sys_userDataDir(), "KalData"), sub);
        FontDirEntry e = makeEntry(0, name, path);
        arr_append(array, &e);
    }
    // The pseudo directories go behind the stored ones, so entry 0, which serves as the fallback,
    // stays an ordinary directory whenever there is one.
    font_addDriverSources(list, array);
    // The old list ends only when the new one is complete; the early returns above leave it in
    // place. Pointers got from font_getDirList before this call are dead afterwards.
    destroyEntries(gManager->dirs[list]);
    gManager->dirs[list] = array;
    return 0;
}

int font_addDriverSources(int32_t list, DynArray* array) {
    if (!array) return 0;
    // The buffer begins as an empty text, so nothing is appended when no driver answers.
    std::vector<char> text(65536, 0);
    FontDriverMessage request = font_newRequest();
    request.arg24 = reinterpret_cast<intptr_t>(text.data());
    request.arg28 = list;
    message_send(FONT_DRV_LIST_SOURCES, reinterpret_cast<intptr_t>(&request), 0);
    // Keeps the text inside the buffer even when it was filled to the last byte.
    text.back() = 0;
    for (std::string_view item : splitItems(text.data())) {
        // The path comes first here, the other way round than in the settings: "src,My fonts"
        // gives the path "src" and the display name "My fonts". The path is taken as it stands,
        // without makeEntry's conversion, because it is a driver's own text. An item without a
        // comma is skipped.
        size_t comma = item.find(',');
        if (comma == std::string_view::npos) continue;
        FontDirEntry e{};
        e.flags = FONT_DIR_PSEUDO;
        text_copy(e.path, sizeof e.path, item.substr(0, comma));
        text_copy(e.displayName, sizeof e.displayName, item.substr(comma + 1));
        e.fileList = newFileList();
        arr_append(array, &e);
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
        // Numbered by the stored entries, so that a pseudo directory that is not last (a
        // dialog's array with a directory added behind it) leaves no gap the reader stops at.
        std::string key = num_format("%s_%d", group, int(++stored));
        std::string value = num_format("%ld,%s,%s", long(e.flags), e.displayName, e.path);
        ini_putString(section, key.c_str(), value.c_str());
    }
    // Nothing removes the keys of a longer earlier list; the count shuts them out. After five
    // entries shrink to three, keys 4 and 5 remain, but font_readDirList stops at 3.
    ini_putInt(section, (std::string(group) + "_CNT").c_str(), stored);
    FontDirEntry first;
    // The first directory is also stored under a key of its own, which keeps its old value when
    // the list is empty or begins with a pseudo directory.
    if (array->count > 0 && arr_get(array, 0, &first) == 0 && !(first.flags & FONT_DIR_PSEUDO))
        ini_putString(section, list == FONT_LIST_FONTS ? "FONTDIR" : "SYMBOLDIR", first.path);
    return 0;
}

int font_freeDirList(int32_t list) {
    if (!gManager || !validList(list)) return 0;
    destroyEntries(gManager->dirs[list]);
    // With the slot null, later lookups find no list instead of a destroyed array.
    gManager->dirs[list] = nullptr;
    return 0;
}

// The drivers add to the text already in the buffer, so it must come in ending in a NUL, if only
// as an empty text.
int font_appendFileFilter(int32_t list, char* buffer) {
    if (!buffer) return FONT_E_ARGUMENT;
    FontDriverMessage request = font_newRequest();
    request.arg24 = reinterpret_cast<intptr_t>(buffer);
    request.arg28 = list;
    message_send(FONT_DRV_FILE_FILTER, reinterpret_cast<intptr_t>(&request), 0);
    return 0;
}

int font_scanDirList(int32_t list) {
    DynArray* array = font_getDirList(list);
    if (!array) return FONT_E_ARGUMENT;
    beginWait();
    char filterText[256] = {};
    font_appendFileFilter(list, filterText);
    filterText[sizeof filterText - 1] = 0;
    const std::vector<FilterItem> filter = parseFilter(filterText);
    bool boxShown = false;
    void* box = nullptr;
    for (int32_t i = 0; i < array->count; ++i) {
        FontDirEntry e;
        arr_get(array, i, &e);
        if (!e.fileList) continue;
        // e is a copy, but its file list is the one in the array, so clearing, filling and sorting
        // it here changes the list itself and nothing has to be stored back.
        arr_clear(e.fileList);
        if (e.flags & FONT_DIR_PSEUDO)
            listPseudoDirectory(e, i);
        else
            listDirectory(e, i, filter);
        // Looked at after a directory has been listed, so the box opens once, behind the first
        // directory with 501 names or more, and stays up for the remaining ones.
        if (!boxShown && e.fileList->count > kWaitBoxNames) {
            boxShown = true;
            if (auto open = font_services().openWaitBox)
                box = open(RES_STR_BUILDING_FONT_LISTS);
            else
                core_traceMissingService("openWaitBox");
            // The box may have taken the cursor.
            beginWait();
        }
        // Both ways of listing append in the order of their source; the lookups by leading part
        // expect name order.
        arr_sort(e.fileList);
    }
    // box is still null when no directory was large enough or the service gave no box, and there
    // is nothing to close then.
    if (box) {
        if (auto close = font_services().closeWaitBox)
            close(box);
        else
            core_traceMissingService("closeWaitBox");
    }
    endWait();
    return 0;
}

DynArray* font_getDirList(int32_t list) {
    return gManager && validList(list) ? gManager->dirs[list] : nullptr;
}

// The caller destroys the array alone. Its entries carry the file list pointers of the live list,
// which would lose its files if they were destroyed as well.
DynArray* font_copyDirList(int32_t list) {
    DynArray* array = font_getDirList(list);
    return array ? arr_clone(array) : nullptr;
}

int font_setDirList(int32_t list, const DynArray* array) {
    if (!array) return FONT_E_ARGUMENT;
    if (!font_getDirList(list)) return FONT_E_NO_LIST;
    // Only the entries' own fields are taken: an editing copy shares the file lists that go
    // with the old list, and the new list gets its own by the scan.
    DynArray* entries = arr_create(array->count + 1, int32_t(sizeof(FontDirEntry)));
    if (!entries) return FONT_E_ARGUMENT;
    for (int32_t i = 0; i < array->count; ++i) {
        FontDirEntry e;
        arr_get(array, i, &e);
        e.fileList = nullptr;
        arr_append(entries, &e);
    }
    // The entries have been taken out by now and the given array is not used again, so it may even
    // be the list's own.
    destroyEntries(gManager->dirs[list]);
    gManager->dirs[list] = entries;
    std::string group = groupName(list);
    // The bare entries serve as the list just long enough to be stored. Reading back replaces them
    // by entries with file lists of their own, and since pseudo directories are skipped in writing
    // and reported anew by the drivers, none of them doubles.
    font_writeDirList(list, group.c_str());
    font_readDirList(list, group.c_str());
    font_scanDirList(list);
    return 0;
}

int font_getDefaultDirName(int32_t list, char* out) {
    FontDirEntry e;
    // A null name together with the fallback selects entry 0.
    if (!out || font_getDirEntry(list, nullptr, &e, 1) != 0) return FONT_E_ARGUMENT;
    text_copy(out, sizeof e.displayName, e.displayName);
    return 0;
}

int font_getDirEntry(int32_t list, const char* displayName, FontDirEntry* out, int fallback) {
    DynArray* array = font_getDirList(list);
    if (!array || !out) return FONT_E_NOT_FOUND;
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
    // An empty list has no entry 0 to fall back on, so even a call with fallback can fail.
    if (!fallback || array->count == 0) return FONT_E_NOT_FOUND;
    return arr_get(array, 0, out) == 0 ? 0 : FONT_E_NOT_FOUND;
}

int font_findFileInDir(const FontDirEntry* entry, const char* name, FontFileEntry* out) {
    if (out) *out = FontFileEntry{};
    if (!entry) return FONT_E_NOT_FOUND;
    // An empty name has to be refused here, because as a leading part of length 0 it would match
    // the first file of the directory.
    if (!name || !*name) return FONT_E_EMPTY_NAME;
    int32_t i = findFileIndex(*entry, name);
    if (i < 0) return FONT_E_NOT_FOUND;
    if (out) arr_get(entry->fileList, i, out);
    return 0;
}

int font_locateName(int32_t list, const char* name, char* dirName, int searchAll) {
    FontDirEntry e;
    // The named directory goes first, so a name that several directories hold stays with the one
    // asked for. dirName keeps its text in this case, even if entry 0 stood in for an unknown
    // name; font_resolvePath falls back in the same way.
    if (font_getDirEntry(list, dirName, &e, 1) == 0 && font_findFileInDir(&e, name, nullptr) == 0)
        return 1;
    DynArray* array = font_getDirList(list);
    if (!searchAll || !array) return 0;
    for (int32_t i = 0; i < array->count; ++i) {
        arr_get(array, i, &e);
        if (font_findFileInDir(&e, name, nullptr) != 0) continue;
        if (dirName) text_copy(dirName, sizeof e.displayName, e.displayName);
        return 1;
    }
    return 0;
}

int16_t font_resolvePath(int32_t list, const char* name, const char* displayName,
                         std::string* pathOut) {
    // Cleared before the first check, so a failed call never leaves an earlier path behind.
    if (pathOut) pathOut->clear();
    if (!name || !*name) return FONT_E_BAD_NAME;
    // Names come from documents, plug-ins and library files: they may name a file, never a place.
    if (!path_isPlainName(name)) {
        dbg_trace("font_resolvePath : not a file name: %s", name);
        return FONT_E_BAD_NAME;
    }
    FontDirEntry entry;
    if (!pathOut || font_getDirEntry(list, displayName, &entry, 1) != 0) return FONT_E_ARGUMENT;
    std::string path;
    // The cache's copy takes precedence over the original. The joined path is only put together;
    // whether a file is there shows when a driver opens it.
    if (font_findCacheFile(list, displayName, name, &path) != 0) path = path_join(entry.path, name);
    // 254 characters pass and 255 are refused. Cutting the path instead would make it name another
    // file.
    if (path.size() > kMaxPath) return FONT_E_ARGUMENT;
    *pathOut = path;
    return 0;
}

int32_t font_probeFile(int32_t list, const char* name, const char* dirName) {
    FontDirEntry entry;
    if (font_getDirEntry(list, dirName, &entry, 1) != 0 ||
        font_findFileInDir(&entry, name, nullptr) != 0)
        return FONT_E_NOT_FOUND;
    std::string path;
    if (font_resolvePath(list, name, dirName, &path) != 0) return FONT_E_NO_PATH;
    FontDriverMessage request = font_newRequest();
    request.arg16 = reinterpret_cast<intptr_t>(path.c_str());
    // Sending stops at the first driver with a positive answer, the one that recognises the file.
    // The answer itself only says so; the kind is read from arg24.
    int32_t answer = message_send(FONT_DRV_PROBE, reinterpret_cast<intptr_t>(&request),
                                  MSG_SEND_STOP_AT_POSITIVE);
    if (answer < 0) return FONT_E_SEND;
    return answer > 0 ? int32_t(request.arg24) : 0;
}

FontHandle* font_open(int32_t list, char* name, const char* dirName, int32_t flags) {
    std::unique_ptr<FontHandle> font(new (std::nothrow) FontHandle{});
    if (!font) return nullptr;
    // Failure before the end needs no clean-up of the handle, which the unique_ptr frees on
    // return.
    auto fail = [name](int status) -> FontHandle* {
        dbg_trace("font_open : %s : %d", name ? name : "", status);
        return nullptr;
    };
    if (!name || !*name) return fail(FONT_E_NO_FONT_NAME);
    FontDirEntry entry;
    if (font_getDirEntry(list, dirName, &entry, 1) != 0) return fail(FONT_E_NOT_FOUND);
    // Ordinary directories hold files whose drivers add their own extension; a pseudo
    // directory's names are used whole.
    if (!(entry.flags & FONT_DIR_PSEUDO)) {
        // Cuts at the last dot, "A.B.FNT" to "A.B", in the caller's buffer. The shortened name is
        // then used for the cache, the path and the handle alike.
        if (char* dot = std::strrchr(name, '.')) *dot = 0;
    }
    // Copying has to come before font_resolvePath, which prefers the cache's copy, so that this
    // very open already uses it. The result is not needed: without a copy the path of the original
    // is found.
    if ((flags & 1) && gManager->cacheUsage != FONT_CACHE_UNUSED && (entry.flags & FONT_DIR_COPY))
        font_copyToCache(list, name, dirName);
    std::string path;
    if (font_resolvePath(list, name, dirName, &path) != 0) return fail(FONT_E_NO_PATH);
    FontDriverMessage request = font_newRequest();
    request.arg16 = reinterpret_cast<intptr_t>(path.c_str());
    int32_t answer = message_send(FONT_DRV_OPEN, reinterpret_cast<intptr_t>(&request),
                                  MSG_SEND_STOP_AT_POSITIVE);
    if (answer < 0) return fail(FONT_E_SEND);
    // An answer that is not negative may still mean that no driver took the file, so both the
    // driver's font and its node must have been filled in.
    if (request.arg20 == 0 || request.arg24 == 0) return fail(FONT_E_NO_DRIVER_FONT);
    font->driverFont = request.arg20;
    font->driver = reinterpret_cast<ListNode*>(request.arg24);
    font->fontName = name;
    font->dirName = dirName ? dirName : "";
    // When memory is short the buffer is halved until it fits: 1000, 500, 250 and so on down to 1.
    // Users of the points must go by pointCapacity, not by the first figure.
    for (int32_t capacity = kPointCapacity; capacity > 0 && !font->points; capacity /= 2) {
        font->points.reset(new (std::nothrow) GlyphPoint[size_t(capacity)]);
        font->pointCapacity = font->points ? capacity : 0;
    }
    if (!font->points) {
        // The driver has its font open by now, so font_close must tell it; freeing the handle
        // alone would leave that font open. release gives up ownership because font_close deletes
        // the handle.
        font_close(font.release());
        return fail(FONT_E_ARGUMENT);
    }
    return font.release();
}

int font_close(FontHandle* font) {
    if (!font) return 0;
    FontDriverMessage request = font_newRequest();
    // driverFont means something only to the driver that gave it, so the message goes to that
    // driver alone, and before the handle holding both is deleted.
    request.arg20 = font->driverFont;
    message_sendTo(font->driver, FONT_DRV_CLOSE, reinterpret_cast<intptr_t>(&request));
    delete font;
    return 0;
}

int font_registerFile(int32_t list, const char* name, const char* dirName, int16_t kind) {
    DynArray* array = font_getDirList(list);
    if (!array) return FONT_E_ARGUMENT;
    FontFileEntry file{};
    if (!name || !path_isPlainName(name) || !text_copyWhole(file.name, sizeof file.name, name))
        return FONT_E_BAD_NAME;
    // Unlike font_getDirEntry this respects case and does not fall back to entry 0, so a file is
    // never entered under a directory other than the named one.
    int32_t index = findDirIndexExact(array, dirName);
    if (index < 0) return FONT_E_NO_DIR;
    // toupper is undefined for negative values, which a plain char may hold for letters beyond
    // ASCII; hence the cast.
    for (char* c = file.name; *c; ++c)
        *c = char(std::toupper(static_cast<unsigned char>(*c)));
    FontDirEntry entry;
    arr_get(array, index, &entry);
    if (!entry.fileList) return FONT_E_ARGUMENT;
    for (int32_t i = 0; i < entry.fileList->count; ++i) {
        FontFileEntry f;
        arr_get(entry.fileList, i, &f);
        // Whole names are compared here, not leading parts as in the lookups, so a listed
        // "ROMAN2.FNT" does not keep out "ROMAN".
        if (strcasecmp(f.name, file.name) == 0) return FONT_ALREADY_KNOWN;
    }
    file.dirIndex = index;
    file.kind = kind;
    if (arr_append(entry.fileList, &file) != 0) return FONT_E_ARGUMENT;
    // The new record was appended at the end, and findFileIndex relies on name order to choose
    // among matches.
    arr_sort(entry.fileList);
    return 0;
}

int font_deleteFile(int32_t list, const char* name, const char* dirName, int16_t kind) {
    // The drivers delete by this name in a directory of their own.
    if (!name || !path_isPlainName(name)) return FONT_E_BAD_NAME;
    // The copy goes before the drivers are asked, so it is gone even if they refuse. The original
    // then still serves, as font_resolvePath falls back to the directory.
    font_dropCacheEntry(list, dirName, name);
    FontDriverMessage request = font_newRequest();
    request.arg16 = reinterpret_cast<intptr_t>(name);
    request.arg24 = reinterpret_cast<intptr_t>(dirName ? dirName : "");
    request.arg28 = list;
    request.arg32 = kind;
    if (message_send(FONT_DRV_DELETE, reinterpret_cast<intptr_t>(&request), 0) < 0)
        return FONT_E_NOT_DELETED;
    FontDirEntry entry;
    int32_t index = -1;
    // Asked without fallback: for an unknown directory entry 0 would otherwise stand in and lose a
    // name from its list.
    if (font_getDirEntry(list, dirName, &entry, 0) == 0) index = findFileIndex(entry, name);
    if (index < 0 || arr_delete(entry.fileList, index, 1) != 0) return FONT_E_NOT_LISTED;
    return 0;
}

std::string font_deleteFailureText(int result) {
    if (result == FONT_E_NOT_LISTED) return "Fehler!";
    // Success and the remaining codes, FONT_E_BAD_NAME among them, give an empty text, so the
    // command shows nothing for them.
    if (result != FONT_E_NOT_DELETED) return {};
    char text[256] = "";
    res_getString(RES_STR_DELETE_FAILED, text, sizeof text);
    return text;
}
