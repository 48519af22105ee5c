// Program settings: the one place where the program-wide settings are read from and written to
// the settings file (main section: cfg_iniSection(); the current device's own section).
//
// The values live in records of the subsystems that use them, most of them above core. Core keeps
// the table of keys (section, type, default, range rule and order); each owner binds its fields to
// the keys at start-up, before the first cfg_loadSettings, and unbinds them before it frees them.
// A key nobody has bound is neither read nor written. What is an operation rather than a value
// (the current device with its section, the recent documents, the recent colour tables) is done
// through core's services (core/core_services.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fsys.h"

// Opens the settings file named by the application identity (ini_openSettings); its result.
int cfg_openSettings();
// Writes and frees the settings file (ini_closeSettings); its result.
int cfg_closeSettings();
// Reads every bound key of the main section and, through the loadDevice service, the current
// device with its section: deviceId, or -1 for the stored AKT_PLOTTER_ID.
void cfg_loadSettings(int32_t deviceId);
// Reads one bound key of the main section as cfg_loadSettings does, for a module that needs its
// values before the settings are loaded. 0, or CFG_ERR_NO_KEY for a key unknown or not bound.
int cfg_loadKey(const char* key);
// Writes every bound key (each put moves its key to the end of its section, so the file lists the
// keys in this order) and flushes the file. 0, or INI_ERR_NOT_WRITTEN (core/settings_file.h).
int cfg_saveSettings();
// BMPDIR (default the program directory) and BMPTYPE (default 0) of the main section. 0.
int cfg_loadBitmapDir(DirRecord* dir, int32_t* type);
// Writes them (the removable-medium rule of ini_putDirectory applies); no flush. 0.
int cfg_saveBitmapDir(DirRecord* dir, int32_t type);

// Results of the bindings: 0, or one of these.
enum : int {
    CFG_ERR_NO_KEY = -1,    // an unknown key, or a null target
    CFG_ERR_KEY_TYPE = -2,  // the key is not of that type, or has no companion field
};

// Binding a field to a key of the main section. 0, or a CFG_ERR_ code. Integer keys take 32- or
// 16-bit fields; a text key takes a buffer of the given size (the key's own limit applies as
// well).
int cfg_bindInt(const char* key, int32_t* target);
int cfg_bindShort(const char* key, int16_t* target);
int cfg_bindDouble(const char* key, double* target);
int cfg_bindText(const char* key, char* target, size_t size);
int cfg_bindDirectory(const char* key, DirRecord* target);
int cfg_bindFileSpec(const char* key, FileSpec* target);
// A second field that a key's load sets: TAB_ID sets the tablet-present flag (TAB_ID != -1),
// TAB_HARDPROT clears the tablet port's CTS/DSR selector, DOC_INFOLABEL_8 sets the flag that the
// labels were read. CFG_ERR_KEY_TYPE for a key without such a field.
int cfg_bindCompanion(const char* key, int16_t* target);
int cfg_bindCompanion(const char* key, int32_t* target);
// Drops every binding whose field lies inside [begin, begin + size).
void cfg_unbindRange(const void* begin, size_t size);
// Drops every binding (shutdown, tests).
void cfg_unbindAll();
