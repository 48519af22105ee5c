// Small file services: temp-file deletion with the program's count, copying, and the foreign
// number formats and character set of older files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/atomic_file.h"
#include "platform/unique_fd.h"

// Deletes a temp file (a plain name inside the temp directory) and lowers the count; nothing for a
// null or empty name. While tracing, a failed deletion is also kept for the user
// (CORE_REPORT_TEMP_NOT_DELETED, core/user_reports.h).
void file_deleteTemp(const char* name);
// Where a file is written: a new temp file that is the result itself, or a file written aside of
// a named one that takes its place only when complete.
struct WriteTarget {
    AtomicFile aside;
    UniqueFd fresh;
    char freshName[64] = {};

    int fd() const { return fresh.valid() ? fresh.get() : aside.fd(); }
    // A new counted temp file, its name also in name. False, with nothing left behind, when none
    // can be made or name cannot take its name (the caller must learn it, or the file is lost).
    bool openFresh(char* name, size_t nameSize);
    // Drops what was written: a new temp file goes, a named file stays as it was.
    void discard();
};

// Opens a new counted temp file as the one written aside of finalPath (a file in the temp
// directory) that replaces it on commit; given up, it is deleted with the count lowered. False
// when no temp file can be made.
bool file_openTempAside(AtomicFile* aside, const std::string& finalPath);
// 1 when the path is not empty and the file can be opened for reading.
int file_exists(const char* path);
// Results of file_copyKindFile.
enum : int {
    FILE_ERR_SOURCE = -1,  // the source cannot be opened or read whole
    FILE_ERR_DEST = -2,    // the destination cannot be made
    FILE_ERR_MEMORY = -3,  // no copy buffer
    FILE_ERR_WRITE = -4,   // a write failed
};

// Copies a file of a kind within the kind's directory. Both names are plain names; the kind's
// extension is appended where missing (source changed in place). For the temp kind the
// destination is a new temp file whose name is written to dest. 0 done, or a FILE_ERR_ code.
int file_copyKindFile(int32_t kind, char* source, size_t sourceSize, char* dest, size_t destSize);
// Copies any file; the number of bytes copied, or -1. The destination appears only complete.
long file_copy(const char* source, const char* dest);

// The four-byte floating-point format of older documents.
float file_mbfToFloat(const uint8_t bytes[4]);
// The twelve-byte big-endian extended format into a double.
void file_extendedToDouble(const uint8_t in[12], double* out);
// The legacy character table's entry for a byte 0x80-0xFF; other bytes as they are.
uint8_t file_legacyChar(uint8_t c);
// Converts a text of the legacy 8-bit character set in place.
void sys_convertLegacyText(char* text);
