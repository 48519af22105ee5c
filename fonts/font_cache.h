// The font cache: local copies of the fonts and logos of directories marked for copying
// (FONT_DIR_COPY), made by the driver of the file's format when a font is opened for drawing and
// preferred by font_resolvePath from then on. The copies lie in a directory of the cache's own
// below the user data directory, named by eight digits and the driver's extension; what each copy
// is lives in the manager's cache list, stored at exit in the list file. The cache is trimmed to
// a size and a count limit, oldest copies first.
#pragma once

#include <cstdint>
#include <string>

constexpr char FONT_CACHE_LIST_FILE[] = "FNTCACHE.ZFC";
constexpr char FONT_CACHE_MAGIC[4] = {'c', 'f', 'z', 'Z'};
constexpr int32_t FONT_CACHE_LIST_VERSION = 256;
// Sizes of the stored records (little-endian): the header, then count entries.
constexpr size_t FONT_CACHE_HEADER_SIZE = 12;
constexpr size_t FONT_CACHE_ENTRY_SIZE = 172;

// Header of the list file: magic, version, number of entries.
struct FontCacheHeader {
    char magic[4];
    int32_t version;
    int32_t count;
};

// One cached copy; stored field by field in this order.
struct FontCacheEntry {
    int32_t reserved;
    int32_t created;    // seconds since 1970; the oldest copies go first
    int32_t size;       // bytes, as the copying driver answered
    char dirName[32];   // directory display name
    char name[64];      // font or logo name, without extension in ordinary directories
    char baseName[64];  // eight digits: the copy's files are this name, a dot and any extension
};

// Usage modes (FONTCACHE_USAGE).
enum : int32_t {
    FONT_CACHE_UNUSED = 0,       // no copies; the stored list is not read
    FONT_CACHE_KEEP = 1,         // copies made and kept from run to run
    FONT_CACHE_FRESH = 2,        // copies made; each run starts with an empty cache
    FONT_CACHE_PER_SESSION = 3,  // copies made and deleted at exit
};

// String resources of the cache: its settings keys and its message.
enum : int {
    RES_STR_FONTCACHE_PATH = 4002,
    RES_STR_FONTCACHE_LIMIT = 4003,
    RES_STR_FONTCACHE_MAXCOUNT = 4004,
    RES_STR_FONTCACHE_USAGE = 4005,
    RES_STR_FONTCACHE_DIR_FAILED = 2068,
};

// Reads the cache settings, makes the cache directory and reads the list. Part of the manager's
// start. A directory that cannot be made (or that does not lie below the user data directory)
// is kept once as FONT_REPORT_CACHE_DIR_FAILED; the cache is then off.
int font_initCache();
// Writes the list and the cache settings. Part of the manager's end.
int font_cleanupCache();

// Reads the list file (in the modes that keep copies) and trims with force. 0; FONT_E_NOT_FOUND
// for a missing list file or while the cache is off; FONT_E_DAMAGED for a file that is not a
// cache list or is shorter than its count (the list is then empty). Entries whose names do not
// fit their fields or whose base name is not eight digits are left out.
int font_readCacheList();
// Writes the list file, emptying the list; in FONT_CACHE_PER_SESSION every copy and the list
// file are deleted afterwards. 0; FONT_E_NOT_FOUND when the file cannot be written or while the
// cache is off.
int font_writeCacheList();
// Trims on every tenth call, or at once with force. With force the files of the cache directory
// that no entry has are deleted first (only names of eight digits, a dot and an extension, and
// the list file), and entries without a file are dropped. Then the oldest copies go until the
// size and count limits hold. 0.
int font_trimCache(int force);
// The path (without extension) of the copy of (directory display name, name); the list's first
// directory when the display name is null or empty; both compared exactly. 0, FONT_E_NOT_FOUND.
int font_findCacheFile(int32_t list, const char* dirName, const char* name, std::string* pathOut);
// Removes the entry and deletes its files. 0.
int font_dropCacheEntry(int32_t list, const char* dirName, const char* name);
// A new base name in the cache directory, as its full path without extension: the tick count as
// eight digits (its last eight), counted on while a name is taken. The name is held by an empty
// file of that name (created exclusively), which the caller deletes when its copy is made.
// 0; FONT_E_ARGUMENT for a null out or while the cache is off; FONT_E_NO_FREE_NAME after 5000
// names.
int font_makeCacheFileName(std::string* pathOut);
// Offers a font to the cache when it opens for drawing: a copy through FONT_DRV_COPY, recorded
// and followed by a trim. Failures are silent. 1 when a copy was made, else 0.
int font_copyToCache(int32_t list, const char* name, const char* dirName);

// Compare callbacks on entries: key is an entry with the directory display name and the name;
// a base name (const char*); another entry (by creation time).
int font_cacheEntryMatchesKey(const void* entry, const void* key);
int font_cacheEntryHasFile(const void* entry, const void* baseName);
int font_compareCacheTime(const void* a, const void* b);
