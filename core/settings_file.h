// The settings file engine: one text settings file held in memory as sections of named keys,
// looked up and changed in memory and written back whole on request. It knows nothing of what
// the sections and keys mean; it keeps their order, their exact spelling and their values,
// including values of several lines (held with CR LF between the lines).
//
// Text form: "[section]" lines and "key=value" lines, CR LF line ends on write (CR or LF on read),
// ";" outside double quotes starts a comment, a line holds at most 1023 characters, and the
// further lines of a value are written as "key_=line". What was read is written so that it reads
// back the same: a full line read without its '=' or ']' is written without it.
#pragma once

#include <list>
#include <string>

struct IniKey {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    std::list<IniKey> keys;
};

struct IniFile {
    std::string path;
    std::list<IniSection> sections;
    // The file exists but could not be read whole: saving would put what is in memory in the
    // place of settings that were never read, so it is not written over.
    bool unread = false;
};

// Results of the engine: 0 (or the documented count), or one of these.
enum : int {
    INI_ERR_NO_FILE = -1,      // a null file
    INI_ERR_NOT_WRITTEN = -1,  // ini_save: the file cannot be written
    INI_ERR_KEY_MISSING = -2,  // ini_getValue: no such key (the default was copied)
    // ini_setValue
    INI_ERR_NO_SECTION = -2,  // no section name
    INI_ERR_NO_KEY = -3,      // no key name
    // The text form cannot hold the change so that it reads back the same (a ';' outside quotes,
    // a lone LF, a line over the limit, a name with line breaks, '=' or ']', a key that would read
    // as the continuation of the key before it: "A_" after "A").
    INI_ERR_NOT_STORABLE = -4,
    INI_ERR_SECTION_RECORD = -5,
    INI_ERR_KEY_LIST = -6,
    INI_ERR_KEY_RECORD = -7,
};

// The longest line the reader takes whole; a longer line is read as several.
constexpr int INI_LINE_CHARS = 1023;

// Reads the file into a new IniFile. A file that does not exist or cannot be read gives an empty
// one (one that cannot be read, or not to its end, is then never written over); a file that can be
// read but not written is still read. Null only when memory runs out.
IniFile* ini_load(const char* path);
// Writes the file (the result is not reported) and frees it. 0, or INI_ERR_NO_FILE.
int ini_free(IniFile* file);
// Copies the key's value, or the default ("" for null) when the key or its section is missing,
// into buf: at most size - 1 characters and the end mark. The number of characters copied, or
// INI_ERR_KEY_MISSING.
int ini_getValue(IniFile* file, const char* section, const char* key, const char* dflt, char* buf,
                 int size);
// Sets a key: an existing key is removed first, so a key set again moves to the end of its
// section; an empty or null value only deletes it. A missing section is appended at the end of
// the file. 0, or one of the INI_ERR_ codes; a change the text form cannot hold (also a move or a
// deletion that joins two keys into one on reading) is refused with a trace line and nothing
// changes.
int ini_setValue(IniFile* file, const char* section, const char* key, const char* value);
// Writes the whole file: into a temporary file beside it (ini_tempPath), then renamed over it, so
// the old file stays whole when the write fails. 0, INI_ERR_NO_FILE, or INI_ERR_NOT_WRITTEN (also
// when the existing file cannot be opened for writing, or could not be read).
int ini_save(IniFile* file);
// The first key of that name in the first section of that name, or null. The outs (each may be
// null) receive the section (null when it does not exist) and the key (null when it does not).
IniKey* ini_findKey(IniFile* file, const char* section, const char* key, IniSection** sectionOut,
                    IniKey** keyOut);
// Byte-wise comparison of two names, 0 when equal; case matters.
int ini_compareName(const char* a, const char* b);

// The temporary file ini_save writes before it replaces the file at path.
std::string ini_tempPath(const std::string& path);
