// The font manager: the one way to fonts (*.FNT), TrueType fonts and symbol libraries (*.LGO).
// It keeps two directory lists, fonts and logos, each an ordered list of directories with the
// display names that documents store and the files found in them; it resolves a name in such a
// directory to a path (or to the font cache's copy); and it opens fonts by asking the font
// drivers on the message bus (fonts/font_driver.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/array.h"
#include "core/user_reports.h"
#include "fonts/font_cache.h"
#include "fonts/font_driver.h"

enum : int32_t {
    FONT_LIST_FONTS = 0,
    FONT_LIST_LOGOS = 1,
};

// Flags of a directory entry; other bits are stored and read back as they are.
enum : int32_t {
    FONT_DIR_PSEUDO = 0x1,  // a driver's own source (TrueType), not a directory on disk
    FONT_DIR_COPY = 0x2,    // fonts opened for drawing are copied into the font cache
};

// Kind bits of a file entry: the mask of the file filter that found it.
enum : int16_t {
    FONT_KIND_LISTED = 0x1,    // offered by the font and symbol choosers
    FONT_KIND_WRITABLE = 0x2,  // characters may be written into it
    FONT_KIND_SPACING = 0x8,   // its spacing may be edited
    FONT_KIND_PSEUDO = 5,      // a name of a pseudo directory
};

// One file found in a directory of a list.
struct FontFileEntry {
    int32_t reserved;
    char name[64];  // with its extension as found on disk, or a driver's font name
    int32_t dirIndex;
    int16_t kind;
};

// One directory of a list; copied by value in and out of the list's array.
struct FontDirEntry {
    int32_t flags;
    char path[256];        // without a trailing separator; a pseudo directory's own text
    char displayName[32];  // what users see and documents store
    DynArray* fileList;    // FontFileEntry records, sorted by name ignoring case
};

// The manager's record, from font_initModule to font_cleanupModule.
struct FontManager {
    DynArray* dirs[2];       // FontDirEntry arrays, by list index
    int64_t cacheSizeLimit;  // bytes
    int32_t cacheEntryLimit;
    std::string cacheDir;  // empty while the cache is off
    int32_t trimCountdown;
    int32_t cacheUsage;
    std::vector<FontCacheEntry> cacheList;
    // The clocks of the cache; tests put their own here.
    uint32_t (*tickCount)();
    int32_t (*now)();
};
// Null while the manager is not started.
FontManager* font_manager();
// What the font library keeps to tell the user (fonts/ui/font_reports.h shows it).
enum : int32_t {
    FONT_REPORT_NO_INFO_TABLE = 1,  // no memory for the shared table of a font's characters
    FONT_REPORT_CACHE_DIR_FAILED,   // the cache directory cannot be made: text it (message 2068)
    FONT_REPORT_NO_SPLINES,         // no memory for splines: outlines are drawn without
    FONT_REPORT_NOT_FOUND,          // a symbol's or shape's file will not open: text its name
    FONT_REPORT_NO_LINE_WIDTHS,     // no memory for a text's line widths: value the line count
};
// The record of the font library's reports, not yet shown.
UserReports& font_reports();

// String resources naming the key groups of the two lists in the settings, and the texts of the
// manager.
enum : int {
    RES_STR_FONTPATH = 4000,
    RES_STR_LOGOPATH = 4001,
    RES_STR_BUILDING_FONT_LISTS = 2200,
    RES_STR_DELETE_FAILED = 2363,
};

// Result codes of the manager's start.
enum : int { FONT_ERR_MEMORY = -1 };

// Starts the manager: both lists read from the settings and scanned, then the font cache.
// 0; FONT_ERR_MEMORY without memory.
int font_initModule();
// Writes both lists back to the settings and frees them, then the cache list and settings. 0.
int font_cleanupModule();
// Whether the next start registers the program's own drivers (symbol libraries, *.FNT fonts and
// TrueType) before the lists are read; tests that put doubles on the bus in their place start
// without them. The setting before.
int font_useBuiltinDrivers(int use);

// Builds the list from the settings keys <group>_CNT and <group>_1 ... ("flags,display name,path"),
// or the default entry when there are none, followed by the drivers' pseudo directories. 0;
// FONT_E_ARGUMENT before the start or for a bad list.
int font_readDirList(int32_t list, const char* group);
// Writes the stored entries (pseudo directories are not stored) and FONTDIR / SYMBOLDIR. 0.
int font_writeDirList(int32_t list, const char* group);
// Appends the pseudo directories that the font drivers report. 0.
int font_addDriverSources(int32_t list, DynArray* array);
int font_freeDirList(int32_t list);
// Rebuilds every entry's file list: the files that match the drivers' filters (found ignoring
// case; directories and hidden files are not), or the names a pseudo directory's driver lists.
// 0; FONT_E_ARGUMENT for a bad list.
int font_scanDirList(int32_t list);
// Appends the drivers' filter items for the list to the text in buffer (256 bytes). 0;
// FONT_E_ARGUMENT for a null buffer.
int font_appendFileFilter(int32_t list, char* buffer);
// The list's array (null for a bad list index).
DynArray* font_getDirList(int32_t list);
// A copy of the list's array for an editing dialog (the copies share the file lists); null for a
// bad list index. The caller destroys the array.
DynArray* font_copyDirList(int32_t list);
// Replaces the list's entries by those of the array, writes the list to the settings, reads it
// again (with the pseudo directories) and scans it; the file lists that an editing copy shares
// with the old list end with it. 0; FONT_E_ARGUMENT for a null array, FONT_E_NO_LIST for a bad
// list.
int font_setDirList(int32_t list, const DynArray* array);
// Copies entry 0's display name (32 bytes). 0, FONT_E_ARGUMENT.
int font_getDefaultDirName(int32_t list, char* out);
// Copies the entry with that display name (ignoring case); with fallback, entry 0 when the name is
// empty or unknown. 0, or FONT_E_NOT_FOUND.
int font_getDirEntry(int32_t list, const char* displayName, FontDirEntry* out, int fallback);

// The first file of the entry (in name order) whose name begins with the given one, ignoring case
// except in the TrueType pseudo directory; copied to out when given (zeroed when none). 0;
// FONT_E_NOT_FOUND for a null entry or no such file; FONT_E_EMPTY_NAME.
int font_findFileInDir(const FontDirEntry* entry, const char* name, FontFileEntry* out);
// 1 when the directory with that display name (entry 0 when there is none) holds the name. Else,
// with searchAll, the first directory that holds it: its display name goes to dirName (32 bytes)
// and the answer is 1. Otherwise 0.
int font_locateName(int32_t list, const char* name, char* dirName, int searchAll);
// The path of a font or logo file: the cache's copy of (display name, name) when there is one,
// else the directory of the entry with that display name (entry 0 when there is none) joined with
// the name. 0; FONT_E_BAD_NAME for an empty name or one that is not a plain file name;
// FONT_E_ARGUMENT for a bad list or a path that does not fit.
int16_t font_resolvePath(int32_t list, const char* name, const char* displayName,
                         std::string* pathOut);
// The path of a symbol library in the logo list (font_resolvePath): core's resolveLibraryPath
// service, through which contour files find their libraries. Not 0 while the manager is not
// started.
int font_resolveLibraryPath(const char* name, const char* dirName, std::string* pathOut);
// The kind the driver that recognises the file answers, 0 when none does; FONT_E_NOT_FOUND when
// the name is not in the directory's file list, FONT_E_NO_PATH, FONT_E_SEND.
int32_t font_probeFile(int32_t list, const char* name, const char* dirName);
// Opens a font or logo through the first driver that takes it; null when none does. In an
// ordinary directory the name loses its extension in place (the caller's text too). With flags
// bit 0 (drawing) a font of a directory marked FONT_DIR_COPY is copied into the cache first.
FontHandle* font_open(int32_t list, char* name, const char* dirName, int32_t flags);
// Tells the owning driver and frees the handle. 0; null is ignored.
int font_close(FontHandle* font);
// Adds a newly written file to the list of the directory with exactly that display name, upper
// case, without a rescan. 0; FONT_ALREADY_KNOWN; FONT_E_ARGUMENT for a bad list; FONT_E_BAD_NAME
// for a name that is not a plain file name or does not fit; FONT_E_NO_DIR.
int font_registerFile(int32_t list, const char* name, const char* dirName, int16_t kind);
// Drops the cached copy and has the drivers delete the file; a refusal leaves the file list as it
// was, otherwise the name leaves the directory's file list. 0; FONT_E_NOT_DELETED for a refusal,
// FONT_E_NOT_LISTED when the deleted name was not listed, FONT_E_BAD_NAME for a name that is not
// a plain file name (nothing is deleted).
int font_deleteFile(int32_t list, const char* name, const char* dirName, int16_t kind);
// The text that tells the user of a deletion's failure (empty for none): the command shows it.
std::string font_deleteFailureText(int result);
