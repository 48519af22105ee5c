// The program's identity: the names under which it presents itself and stores its files, taken
// from string resources so that a differently named build only changes its resources.
#pragma once

#include <cstdint>

struct AppIdentity {
    int32_t aboutPictureId;
    int32_t toolCount;
    int32_t paletteColumns;
    int32_t paletteRows;
    char productName[32];
    char iniFileName[32];
    char tempPrefix[10];
    char documentExtension[10];
    char helpFileBase[10];
    char iniSection[32];
    char clipboardFile[32];
};

// String resource ids of the identity texts.
enum : int {
    RES_STR_HELP_FILE_BASE = 1992,
    RES_STR_DOCUMENT_EXTENSION = 1993,
    RES_STR_TEMP_PREFIX = 1995,
    RES_STR_CLIPBOARD_FILE = 1996,
    RES_STR_INI_SECTION = 1997,
    RES_STR_INI_FILE_NAME = 1998,
    RES_STR_PRODUCT_NAME = 1999,
};

// The identity texts come from the string resources of the current language (core's
// identityString service); without it, from the program's own built-in texts. The built-in text
// of resource `id` goes into buf (at most size - 1 characters and a NUL): buf, or null when there
// is none.
const char* cfg_builtinIdentityString(int id, char* buf, int size);

// Result of cfg_initIdentity: no memory for the record.
enum : int { CFG_ERR_IDENTITY = -1 };

// Makes the record from the identity texts. 0, or CFG_ERR_IDENTITY.
int cfg_initIdentity();
int cfg_freeIdentity();

// Getters; texts point into the record and stay valid until cfg_freeIdentity. Without a record
// the texts are empty and the numbers 0.
const char* cfg_productName();
const char* cfg_tempPrefix();
const char* cfg_clipboardFile();
const char* cfg_iniFileName();
const char* cfg_iniSection();
const char* cfg_documentExtension();
const char* cfg_helpFileBase();
int32_t cfg_aboutPictureId();
int32_t cfg_toolCount();
int32_t cfg_paletteColumns();
int32_t cfg_paletteRows();

// The program's version (the project's version in CMake); null pointers are skipped.
void sys_programVersion(int32_t* major, int32_t* minor, int32_t* build);

// Constant answers other modules consult.
int cfg_isOwnDocument(int32_t value);
int cfg_returnZero();
void cfg_ignoreString(const char* text);
int sys_true4();
