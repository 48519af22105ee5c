// The text file that lists every font or logo with its directory, for plug-ins.
#pragma once

#include <cstdint>

// Results of font_writeDirListFile.
enum : int {
    FONT_LISTFILE_E_CREATE = -20,  // the file cannot be created or written
    FONT_LISTFILE_E_LIST = -30,    // no such list
};

// Longest line of the file, its CR LF included.
constexpr int FONT_LISTFILE_LINE_MAX = 1023;

// Writes one line "flags,display name,path,file" ended by CR LF per file of every entry of the
// list, directory by directory in list order, files in file-list order. In an ordinary directory
// the file name is cut at its first "."; a pseudo directory's names stay whole. A longer line is
// cut to FONT_LISTFILE_LINE_MAX bytes. 0, FONT_LISTFILE_E_CREATE, FONT_LISTFILE_E_LIST.
int font_writeDirListFile(int32_t list, const char* path);
