// The font manager's directory lists: for fonts and for logos, an ordered list of directories with
// the display names that documents store, and the resolution of a name in such a directory to a
// file path.
#pragma once

#include <cstdint>
#include <string>

#include "core/array.h"

enum : int32_t {
    FONT_LIST_FONTS = 0,
    FONT_LIST_LOGOS = 1,
};

enum : int32_t {
    FONT_DIR_PSEUDO = 0x1,  // a driver's own source (TrueType), not a directory on disk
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
    DynArray* fileList;    // FontFileEntry records of the files found in the directory
};

// String resources naming the key groups of the two lists in the settings.
enum : int {
    RES_STR_FONTPATH = 4000,
    RES_STR_LOGOPATH = 4001,
};

// Starts the manager with both lists read from the settings. 0, -1 without memory.
int font_initModule();
// Writes both lists back to the settings and frees them. 0.
int font_cleanupModule();

// Builds the list from the settings keys <group>_CNT and <group>_1 ... ("flags,display name,path"),
// or the default entry when there are none, followed by the drivers' pseudo directories. 0.
int font_readDirList(int32_t list, const char* group);
// Writes the stored entries (pseudo directories are not stored) and FONTDIR / SYMBOLDIR. 0.
int font_writeDirList(int32_t list, const char* group);
// Appends the pseudo directories that the font drivers report. 0.
int font_addDriverSources(int32_t list, DynArray* array);
int font_freeDirList(int32_t list);
// The list's array (null for a bad list index).
DynArray* font_getDirList(int32_t list);
// Copies the entry with that display name (ignoring case); with fallback, entry 0 when the name is
// empty or unknown. 0, or -10.
int font_getDirEntry(int32_t list, const char* displayName, FontDirEntry* out, int fallback);
// The path of a font or logo file: the directory of the entry with that display name (entry 0
// when there is none) joined with the name. 0; -5 for an empty name or one that is not a plain
// file name; -10 for a bad list or a path that does not fit.
int16_t font_resolvePath(int32_t list, const char* name, const char* displayName,
                         std::string* pathOut);
// The path of a symbol library in the logo list (font_resolvePath): core's resolveLibraryPath
// service, through which contour files find their libraries. Not 0 while the manager is not
// started.
int font_resolveLibraryPath(const char* name, const char* dirName, std::string* pathOut);
