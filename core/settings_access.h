// Settings access: the program-wide typed front of the settings file. One file is open for the
// whole run; every module reads and writes its settings by section and key name (exact case).
// Changes stay in memory until the file is flushed or closed. A missing key is answered with the
// caller's default; a stored "NONE" (exact case) counts as missing for the typed readers. Values
// read through the typed accessors hold at most 253 characters. Numbers are written and read
// independently of the process locale.
#pragma once

#include <cstdint>

#include "platform/fsys.h"

// Results of the access calls: 0, or one of these; writes that fail answer the engine's codes
// (INI_ERR_NOT_WRITTEN, those of ini_setValue).
enum : int {
    INI_ERR_NO_ACCESS = -1,   // ini_openSettings: no memory for the access record
    INI_ERR_NOT_LOADED = -2,  // ini_openSettings: the file cannot be loaded
    INI_ERR_NO_VALUE = -1,    // a typed reader: no usable value under the key; *out has the default
    INI_ERR_NULL_RECORD = -1,  // a null directory or file record to store
    INI_ERR_TOO_LONG = -1,     // ini_putFileSpec: the path is longer than a value may be
};

// Opens the named settings file in the Windows directory. 0, INI_ERR_NO_ACCESS, or
// INI_ERR_NOT_LOADED (the program then runs without settings: readers answer their defaults,
// writers change nothing).
int ini_openSettings(const char* fileName);
// Writes the file and frees it. 0 (also when nothing is open), INI_ERR_NOT_WRITTEN when the write
// failed.
int ini_closeSettings();
// Writes the file when one is open. 0, INI_ERR_NOT_WRITTEN when the write failed.
int ini_flushSettings();

// The value, or the default ("" for null), cut to the buffer.
void ini_getString(const char* section, const char* key, char* buffer, int size, const char* dflt);
// Stores the value as it stands; an empty value deletes the key. 0, or the negative result of
// the settings file engine (a value its text form cannot hold is refused).
int ini_putString(const char* section, const char* key, const char* value);

// Number readers: 0 when the key exists (text that does not begin with a number leaves *out as it
// was), else *out = the default and INI_ERR_NO_VALUE. The integer writers answer 0.
int ini_getInt(const char* section, const char* key, int32_t* out, int32_t dflt);
int ini_putInt(const char* section, const char* key, int32_t value);
int ini_getLong(const char* section, const char* key, int32_t* out, int32_t dflt);
int ini_putLong(const char* section, const char* key, int32_t value);
// Doubles are stored with six decimals ("2.500000"). A value whose text would not fit a value
// (magnitudes from about 1e246) is refused with INI_ERR_NOT_STORABLE and the old value stays.
int ini_getDouble(const char* section, const char* key, double* out, double dflt);
int ini_putDouble(const char* section, const char* key, double value);

// 0 when the key exists and its text is a directory; else *out = the default (cleared for null)
// and INI_ERR_NO_VALUE.
int ini_getDirectory(const char* section, const char* key, DirRecord* out, const DirRecord* dflt);
// Stores the directory's text. Unless the integer key SAVE_ALL_PATH of the same section is set, a
// directory on a removable medium or a network mount is replaced by the program directory, in the
// caller's record too. 0, INI_ERR_NULL_RECORD.
int ini_putDirectory(const char* section, const char* key, DirRecord* dir);
// 0 when the key exists and its text is a path (an empty text gives a cleared record); else
// *out = the default (cleared for null) and INI_ERR_NO_VALUE.
int ini_getFileSpec(const char* section, const char* key, FileSpec* out, const FileSpec* dflt);
// Stores the joined path. 0, INI_ERR_NULL_RECORD, or INI_ERR_TOO_LONG.
int ini_putFileSpec(const char* section, const char* key, const FileSpec* spec);

// The program directory as a directory record (cleared when it is not known).
DirRecord ini_programDirectory();

// Tests replace the removable-medium test of ini_putDirectory; null restores sys_isRemovablePath.
using IniRemovableTest = bool (*)(const char* path);
void ini_setRemovableTest(IniRemovableTest test);
