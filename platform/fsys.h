// The toolkit's file-system records: a directory record and a file record, with their text
// forms. No GUI here: the settings engine, the font converter and the file dialogs share them.
#pragma once

#include <cstddef>

// A directory as the toolkit keeps it: the path text, at most 260 characters.
struct DirRecord {
    char path[261];
};

// A file: its directory, type text (the extension, at most 5 characters), name and creator. The
// record crosses the plug-in boundary as it is (530 bytes, the name at byte 267).
struct FileSpec {
    DirRecord dir;
    char type[6];
    char name[256];
    char creator[7];
};
static_assert(sizeof(FileSpec) == 530);
static_assert(offsetof(FileSpec, name) == 267);

// The directory's text into buf (at most size - 1 characters and the end mark). False for a null
// or empty record or when the text does not fit.
bool xvtk_fsys_convert_dir_to_str(const DirRecord* dir, char* buf, int size);
// A directory text into a record. Stored Windows paths are accepted (backslashes, a drive letter).
// False for an empty text or one that does not fit; the record is then unchanged.
bool xvtk_fsys_convert_str_to_dir(const char* text, DirRecord* dir);

// Result of the path helpers: a path that does not fit, or a directory text or name that is not
// accepted.
enum : int { FSYS_ERR_PATH = -1 };

// The path of a file: the directory text, a separator unless it ends with one, and the name; the
// name alone when the directory is empty. 0, or FSYS_ERR_PATH when it does not fit into size.
int fsys_joinPath(const FileSpec* spec, char* out, size_t size);
// Splits a path at its last separator ('/' or '\'): the name after it, the directory from the text
// before it. A path without a separator is all name with an empty directory; an empty path gives
// a cleared record. 0, or FSYS_ERR_PATH (record cleared) when the directory text or the name is not
// accepted.
int fsys_splitPath(const char* path, FileSpec* spec);
