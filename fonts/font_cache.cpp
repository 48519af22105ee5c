/*
 * Keeps copies of font files in a directory below the user data directory and finds them again by
 * directory display name and font name. The font manager's record holds the shared state: the
 * directory, the limits and the entry list, each entry naming its files by eight digits.
 * font_initCache sets all of this up and must come first; font_copyToCache adds copies,
 * font_trimCache keeps them within the limits, and font_cleanupCache saves list and settings. An
 * empty cacheDir means that there is no cache, and the functions working on its files then give up
 * early.
 */
#include "fonts/font_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/app_identity.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "core/settings_file.h"
#include "fonts/font_manager.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/dirs.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "resources/res_set.h"

namespace {

// The settings hold the size limit in megabytes, the record in bytes.
constexpr int32_t kMegabyte = 1048576;
constexpr int kNameTries = 5000;
// Unforced trims run on every this many calls.
constexpr int32_t kTrimEvery = 10;

// Reading and saving a setting must pass the same id and builtin name, or the saved value is not
// found at the next start.
std::string keyName(int id, const char* builtin) {
    char buf[32];
    return res_getString(id, buf, sizeof buf) ? std::string(buf) : std::string(builtin);
}

bool isBaseName(std::string_view name) {
    return name.size() == 8 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name the cache made: eight digits, a dot and an extension. Nothing else in the cache
// directory is the cache's to delete.
bool isCacheFileName(std::string_view name) {
    // "00012345.FNT" passes. "00012345" and "00012345." are too short, and "00012345.A.B" has a
    // second dot.
    if (name.size() < 10 || name[8] != '.' || !isBaseName(name.substr(0, 8))) return false;
    return name.find('.', 9) == std::string_view::npos;
}

// lstat does not follow links, so a symbolic link is not a regular file here and is left alone by
// the deleting functions.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular files in the cache directory.
std::vector<std::string> cacheFiles(const std::string& dir) {
    // The names are gathered before the caller acts on them, so files can be deleted without
    // disturbing the directory scan.
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    // An unreadable directory looks empty, which makes a forced trim drop its entries.
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (isRegularFile(path_join(dir, name))) names.push_back(name);
    }
    ::closedir(d);
    return names;
}

// The dot is part of the prefix, so the bare name claimed by font_makeCacheFileName does not count
// as a cached file.
bool hasFiles(const std::string& dir, const char* baseName) {
    std::string prefix = std::string(baseName) + ".";
    for (const std::string& name : cacheFiles(dir))
        if (name.compare(0, prefix.size(), prefix) == 0 && isCacheFileName(name)) return true;
    return false;
}

// Deletes the files of that number whatever their extension. The check up front keeps a base name
// of another form from selecting anything.
void deleteFiles(const std::string& dir, const char* baseName) {
    if (!isBaseName(baseName)) return;
    std::string prefix = std::string(baseName) + ".";
    for (const std::string& name : cacheFiles(dir)) {
        if (name.compare(0, prefix.size(), prefix) == 0 && isCacheFileName(name))
            ::unlink(path_join(dir, name).c_str());
    }
}

// The list's first directory stands for a missing display name.
std::string keyDirName(int32_t list, const char* dirName) {
    if (dirName && *dirName) return dirName;
    // Zeroed first, so the name is empty if the call fills in nothing.
    char first[32] = {};
    font_getDefaultDirName(list, first);
    return first;
}

std::vector<FontCacheEntry>::iterator findEntry(FontManager* m, int32_t list, const char* dirName,
                                                const char* name) {
    FontCacheEntry key{};
    text_copy(key.dirName, sizeof key.dirName, keyDirName(list, dirName));
    text_copy(key.name, sizeof key.name, name ? name : "");
    return std::find_if(m->cacheList.begin(), m->cacheList.end(), [&](const FontCacheEntry& e) {
        return font_cacheEntryMatchesKey(&e, &key) == 0;
    });
}

// An entry read from the list file; false when one of its names does not end inside its field or
// its base name is not one the cache makes.
bool readEntry(bytes::Reader& r, FontCacheEntry* e) {
    // The order and widths of the fields must stay the same as in writeEntry.
    e->reserved = r.i32le();
    e->created = r.i32le();
    e->size = r.i32le();
    r.read(e->dirName, sizeof e->dirName);
    r.read(e->name, sizeof e->name);
    r.read(e->baseName, sizeof e->baseName);
    // All fields have been read by now, so the reader stands at the next entry even when this one
    // is refused.
    auto ends = [](const char* field, size_t n) { return std::memchr(field, 0, n) != nullptr; };
    return ends(e->dirName, sizeof e->dirName) && ends(e->name, sizeof e->name) &&
           ends(e->baseName, sizeof e->baseName) && isBaseName(e->baseName);
}

void writeEntry(bytes::Writer& w, const FontCacheEntry& e) {
    w.i32le(e.reserved);
    w.i32le(e.created);
    w.i32le(e.size);
    w.text(e.dirName, sizeof e.dirName);
    w.text(e.name, sizeof e.name);
    w.text(e.baseName, sizeof e.baseName);
}

// Whether path lies strictly below dir, by the names (no "..") and on disk (no link leading out).
bool liesBelow(const std::string& path, const std::string& dir) {
    namespace fs = std::filesystem;
    auto below = [](const fs::path& p, const fs::path& d) {
        // Compares whole path elements: "/a/bc/x" is not below "/a/b", though the string begins
        // with it. A path equal to d leaves no element over and is not below it either.
        auto [di, pi] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
        // A trailing separator of d leaves an empty last element.
        bool dirDone = di == d.end() || (std::next(di) == d.end() && di->empty());
        return dirDone && pi != p.end() && !pi->empty();
    };
    fs::path p = fs::path(path).lexically_normal(), d = fs::path(dir).lexically_normal();
    // The comparison by name comes first and needs no disk access; lexically_normal has folded any
    // ".." by then.
    if (!below(p, d)) return false;
    std::error_code ec1, ec2;
    // weakly_canonical resolves links in the part of the path that exists, so a directory still to
    // be created can be tested. An error counts as not below.
    fs::path realP = fs::weakly_canonical(p, ec1), realD = fs::weakly_canonical(d, ec2);
    return !ec1 && !ec2 && below(realP, realD);
}

// The cache directory: the stored one when it lies below the user data directory, else
// FNTCACHE there. Empty when there is no user data directory.
std::string chooseCacheDir(const char* stored) {
    std::string data = dir_userData();
    if (data.empty()) return {};
    std::string fallback = path_join(data, "FNTCACHE");
    if (!stored || !*stored) return fallback;
    // A stored path may be in Windows form and is converted before it is compared.
    std::string dir = path_fromWindows(stored);
    if (liesBelow(dir, data)) return dir;
    dbg_trace("font cache: %s is not below %s", dir.c_str(), data.c_str());
    return fallback;
}

void reportDirectoryFailed(const std::string& dir) {
    font_reports().keep(FONT_REPORT_CACHE_DIR_FAILED, 0, dir);
}

}  // namespace

// Returns 0 for a match, as strcmp does, so callers test for == 0. Upper and lower case differ.
int font_cacheEntryMatchesKey(const void* entry, const void* key) {
    auto* e = static_cast<const FontCacheEntry*>(entry);
    auto* k = static_cast<const FontCacheEntry*>(key);
    return std::strcmp(e->dirName, k->dirName) != 0 || std::strcmp(e->name, k->name) != 0;
}

// 0 when the entry owns the files of that base name.
int font_cacheEntryHasFile(const void* entry, const void* baseName) {
    return std::strcmp(static_cast<const FontCacheEntry*>(entry)->baseName,
                       static_cast<const char*>(baseName));
}

// Orders older before newer. The times are compared, not subtracted, since a difference could
// overflow 32 bits.
int font_compareCacheTime(const void* a, const void* b) {
    int32_t ta = static_cast<const FontCacheEntry*>(a)->created;
    int32_t tb = static_cast<const FontCacheEntry*>(b)->created;
    return ta < tb ? -1 : ta > tb ? 1 : 0;
}

int font_initCache() {
    FontManager* m = font_manager();
    if (!m) return FONT_E_ARGUMENT;
    const char* section = cfg_iniSection();
    int32_t megabytes = 5;
    ini_getInt(section, keyName(RES_STR_FONTCACHE_LIMIT, "FONTCACHE_LIMIT").c_str(), &megabytes, 5);
    // Multiplied in 64 bits: 4096 megabytes are 4294967296 bytes, more than 32 bits hold.
    m->cacheSizeLimit = int64_t(megabytes) * kMegabyte;
    ini_getInt(section, keyName(RES_STR_FONTCACHE_MAXCOUNT, "FONTCACHE_MAXCOUNT").c_str(),
               &m->cacheEntryLimit, 100);
    ini_getInt(section, keyName(RES_STR_FONTCACHE_USAGE, "FONTCACHE_USAGE").c_str(), &m->cacheUsage,
               1);
    char stored[INI_LINE_CHARS + 1];
    ini_getString(section, keyName(RES_STR_FONTCACHE_PATH, "FONTCACHE_PATH").c_str(), stored,
                  sizeof stored, "");
    // The trim deletes in this directory: it is one of the cache's own, never the program's.
    std::string dir = chooseCacheDir(stored);
    int error = 0;
    // Tested again after the directories are made, because only then can the whole path be
    // resolved on disk. Mode 0700 keeps new directories to the user.
    if (dir.empty() || !path_makeDirectories(dir, 0700, &error) ||
        !liesBelow(dir, dir_userData())) {
        reportDirectoryFailed(dir);
        // From here on the other functions see that there is no cache. The start itself still
        // succeeds with 0.
        m->cacheDir.clear();
    } else {
        m->cacheDir = dir;
    }
    // Comes last because reading the list also trims, which needs the directory, the limits and
    // the usage set above.
    font_readCacheList();
    return 0;
}

int font_cleanupCache() {
    FontManager* m = font_manager();
    if (!m) return 0;
    font_writeCacheList();
    // font_writeCacheList empties the list only after a successful write; this covers the other
    // cases.
    m->cacheList.clear();
    const char* section = cfg_iniSection();
    // A limit set from whole megabytes comes back exactly: 5242880 / 1048576 = 5.
    ini_putInt(section, keyName(RES_STR_FONTCACHE_LIMIT, "FONTCACHE_LIMIT").c_str(),
               int32_t(m->cacheSizeLimit / kMegabyte));
    ini_putInt(section, keyName(RES_STR_FONTCACHE_MAXCOUNT, "FONTCACHE_MAXCOUNT").c_str(),
               m->cacheEntryLimit);
    ini_putInt(section, keyName(RES_STR_FONTCACHE_USAGE, "FONTCACHE_USAGE").c_str(), m->cacheUsage);
    // Without a cache directory the path in the settings is left as it stands.
    if (!m->cacheDir.empty())
        ini_putString(section, keyName(RES_STR_FONTCACHE_PATH, "FONTCACHE_PATH").c_str(),
                      m->cacheDir.c_str());
    return 0;
}

int font_readCacheList() {
    FontManager* m = font_manager();
    if (!m) return FONT_E_ARGUMENT;
    int rc = 0;
    m->cacheList.clear();
    std::vector<uint8_t> data;
    if (m->cacheDir.empty() ||
        !bytes::readFile(path_join(m->cacheDir, FONT_CACHE_LIST_FILE), data)) {
        rc = FONT_E_NOT_FOUND;
    } else {
        bytes::Reader r(data);
        FontCacheHeader header{};
        r.read(header.magic, sizeof header.magic);
        header.version = r.i32le();
        header.count = r.i32le();
        bool isList = r.ok() && std::memcmp(header.magic, FONT_CACHE_MAGIC, 4) == 0 &&
                      header.version == FONT_CACHE_LIST_VERSION && header.count >= 0;
        // In these two modes the old entries are passed over, and the trim at the end then deletes
        // their files as unlisted.
        if (m->cacheUsage == FONT_CACHE_UNUSED || m->cacheUsage == FONT_CACHE_FRESH)
            header.count = 0;
        // The room left is divided by the entry size instead of multiplying the count, so a huge
        // count cannot overflow. A negative one has already made isList false before the cast.
        if (!isList || r.remaining() / FONT_CACHE_ENTRY_SIZE < size_t(header.count)) {
            dbg_trace("font_readCacheList : damaged list");
            rc = FONT_E_DAMAGED;
        } else {
            for (int32_t i = 0; i < header.count; ++i) {
                FontCacheEntry e{};
                if (readEntry(r, &e))
                    m->cacheList.push_back(e);
                else
                    dbg_trace("font_readCacheList : entry %d left out", int(i));
            }
        }
    }
    // Runs after a failed read too: with no entries in memory, the files left in the cache belong
    // to nobody and go. The list file goes as well, so if the program ends without writing it
    // again, the next start begins with an empty cache.
    font_trimCache(1);
    return rc;
}

// Meant for the end of a session: a successful write also empties the list in memory, after which
// nothing cached is found any more.
int font_writeCacheList() {
    FontManager* m = font_manager();
    if (!m || m->cacheDir.empty()) return FONT_E_NOT_FOUND;
    bytes::Writer w;
    w.bytes(FONT_CACHE_MAGIC, sizeof FONT_CACHE_MAGIC);
    w.i32le(FONT_CACHE_LIST_VERSION);
    w.i32le(int32_t(m->cacheList.size()));
    for (const FontCacheEntry& e : m->cacheList)
        writeEntry(w, e);
    AtomicFile file;
    if (!file.openUnique(path_join(m->cacheDir, FONT_CACHE_LIST_FILE)) ||
        !fd_writeAll(file.fd(), w.data().data(), w.size()) || !file.commit()) {
        dbg_trace("font_writeCacheList : %s not written", FONT_CACHE_LIST_FILE);
        return FONT_E_NOT_FOUND;
    }
    m->cacheList.clear();
    // The list is empty at this point, so this trim deletes all the cache's files along with the
    // list file just written.
    if (m->cacheUsage == FONT_CACHE_PER_SESSION) font_trimCache(1);
    return 0;
}

int font_trimCache(int force) {
    FontManager* m = font_manager();
    if (!m) return 0;
    // The countdown also moves on forced calls. After a reset to 10, nine unforced calls return
    // here and the tenth does the work.
    if (--m->trimCountdown > 0 && !force) return 0;
    m->trimCountdown = kTrimEvery;
    if (m->cacheDir.empty()) return 0;
    std::vector<FontCacheEntry>& list = m->cacheList;
    // Only a forced trim compares directory and list; an unforced one goes by the entries alone.
    if (force) {
        for (const std::string& name : cacheFiles(m->cacheDir)) {
            bool listFile = name == FONT_CACHE_LIST_FILE;
            // A file with a name of another form is skipped, whoever put it there.
            if (!listFile && !isCacheFileName(name)) continue;
            std::string base = name.substr(0, 8);
            bool listed = std::any_of(list.begin(), list.end(), [&](const FontCacheEntry& e) {
                return font_cacheEntryHasFile(&e, base.c_str()) == 0;
            });
            if (listFile || !listed) ::unlink(path_join(m->cacheDir, name).c_str());
        }
        // The opposite case: an entry whose files have vanished would otherwise be found and lead
        // to nothing.
        std::erase_if(list,
                      [&](const FontCacheEntry& e) { return !hasFiles(m->cacheDir, e.baseName); });
    }
    int64_t total = 0;
    for (const FontCacheEntry& e : list)
        total += e.size;
    // Size and number must both be within their limits; a value equal to its limit still fits.
    auto fits = [&] {
        return total <= m->cacheSizeLimit && int64_t(list.size()) <= m->cacheEntryLimit;
    };
    if (fits()) return 0;
    // Puts the oldest copies first. Being stable, it keeps entries of the same time in their
    // present order.
    std::stable_sort(list.begin(), list.end(),
                     [](const FontCacheEntry& a, const FontCacheEntry& b) {
                         return font_compareCacheTime(&a, &b) < 0;
                     });
    // With a limit of 5 MB and copies of 3, 2 and 2 MB, oldest first, the total of 7 drops to 4
    // after one removal. The empty test ends the loop even for a limit that nothing can meet.
    while (!list.empty() && !fits()) {
        total -= list.front().size;
        deleteFiles(m->cacheDir, list.front().baseName);
        list.erase(list.begin());
    }
    return 0;
}

// pathOut may be null to ask just whether a copy is listed, as font_copyToCache does.
int font_findCacheFile(int32_t list, const char* dirName, const char* name, std::string* pathOut) {
    FontManager* m = font_manager();
    if (!m || m->cacheDir.empty() || !name) return FONT_E_NOT_FOUND;
    auto it = findEntry(m, list, dirName, name);
    if (it == m->cacheList.end()) return FONT_E_NOT_FOUND;
    // The path ends in the eight digits, without an extension.
    if (pathOut) *pathOut = path_join(m->cacheDir, it->baseName);
    return 0;
}

// Returns 0 whether or not there was a copy, so callers can drop one before a change without
// asking first.
int font_dropCacheEntry(int32_t list, const char* dirName, const char* name) {
    FontManager* m = font_manager();
    if (!m || m->cacheDir.empty() || !name) return 0;
    auto it = findEntry(m, list, dirName, name);
    if (it == m->cacheList.end()) return 0;
    // The files go before the entry, which holds the base name needed to find them.
    deleteFiles(m->cacheDir, it->baseName);
    m->cacheList.erase(it);
    return 0;
}

int font_makeCacheFileName(std::string* pathOut) {
    FontManager* m = font_manager();
    if (!pathOut || !m || m->cacheDir.empty()) return FONT_E_ARGUMENT;
    // Without a tick function the numbers start at 0.
    const uint32_t tick = m->tickCount ? m->tickCount() : 0;
    // The tick count stands still between tries: the counter moves on from it.
    for (uint32_t n = 0; n < kNameTries; ++n) {
        std::string digits = num_format("%08lu", static_cast<unsigned long>(tick + n));
        // The last eight digits are kept: a tick of 4294967295 gives 94967295.
        digits = digits.substr(digits.size() - 8);
        if (hasFiles(m->cacheDir, digits.c_str())) continue;
        std::string path = path_join(m->cacheDir, digits);
        // The empty file holds the name against every other maker, this program's other
        // instances included.
        UniqueFd claim(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        // Usually the name exists already; the next number is tried.
        if (!claim.valid()) continue;
        *pathOut = path;
        // The descriptor closes here but the empty file stays, and the caller has to remove it.
        return 0;
    }
    return FONT_E_NO_FREE_NAME;
}

// 1 when a copy was added; 0 when there is one already, when there is no cache, or when a step
// failed.
int font_copyToCache(int32_t list, const char* name, const char* dirName) {
    FontManager* m = font_manager();
    if (!m || m->cacheDir.empty() || font_findCacheFile(list, dirName, name, nullptr) == 0)
        return 0;
    std::string source, destination;
    if (font_resolvePath(list, name, dirName, &source) != 0) return 0;
    if (font_makeCacheFileName(&destination) != 0) return 0;
    FontDriverMessage request = font_newRequest();
    // The request carries pointers into these two strings, so they must outlive the call to
    // message_send.
    request.arg16 = reinterpret_cast<intptr_t>(source.c_str());
    request.arg24 = reinterpret_cast<intptr_t>(destination.c_str());
    int32_t answer = message_send(FONT_DRV_COPY, reinterpret_cast<intptr_t>(&request),
                                  MSG_SEND_STOP_AT_POSITIVE);
    ::unlink(destination.c_str());
    // The claim is gone by now in either case. After a successful copy, the file with its
    // extension holds the number, since hasFiles looks for that.
    if (answer <= 0) return 0;
    FontCacheEntry e{};
    e.created = m->now ? m->now() : 0;
    // The byte count comes back in arg32; one beyond 32 bits is held at INT32_MAX.
    e.size = int32_t(std::clamp<intptr_t>(request.arg32, 0, INT32_MAX));
    text_copy(e.dirName, sizeof e.dirName, keyDirName(list, dirName));
    text_copy(e.name, sizeof e.name, name);
    text_copy(e.baseName, sizeof e.baseName, path_baseName(destination));
    m->cacheList.push_back(e);
    // Unforced, so the cache may stand above its limits for a few copies until the countdown runs
    // out.
    font_trimCache(0);
    return 1;
}
