// Where the font and symbol files are (the font library fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_FONT_FILE_SERVICES_VERSION = 1;

struct DocFontFileServices {
    int32_t version = DOC_FONT_FILE_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocFontFileServices));

    // Whether a font (list 0) or symbol (list 1) is found in its directory; with searchAll in any,
    // and the directory's name is written back. Without: everything is found.
    int (*locateName)(int32_t list, const char* name, char* dirName, int16_t searchAll);

    // The full path of a font (list 0) or symbol (list 1) file by its name and directory name,
    // into out (size bytes): non-zero when the file was found. Without: never found.
    int (*resolveFontPath)(int32_t list, const char* name, const char* dirName, char* out,
                           int32_t size);

    // The name of the first directory of the font (list 0) or symbol (list 1) directories, into
    // out (32 bytes). Without: empty.
    void (*defaultDirName)(int32_t list, char* out);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installFontFileServices(const DocFontFileServices* services);
// The installed record; every entry is null before the first install.
const DocFontFileServices& doc_fontFileServices();
inline const DocFontFileServices& docsvc_record(const DocFontFileServices*) {
    return doc_fontFileServices();
}
