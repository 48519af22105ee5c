// What the plug-ins reach through the host beyond the document model: imports, colour-table files,
// images printed.
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_HOST_SERVICES_VERSION = 2;

struct DocHostServices {
    int32_t version = DOC_HOST_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocHostServices));

    // The import of a file
    // into the document, placed by the flags; the other values are the import's own. Without: -1.
    int (*importFile)(Document* doc, intptr_t second, const char* path, int32_t flags,
                      intptr_t fifth, intptr_t sixth, intptr_t seventh, intptr_t eighth);

    // Colour-table files: writing (ask: the question before an existing file is replaced), the
    // open and save dialogs (1 when a file was chosen). Without: -1.
    int (*writeColourTable)(ColourTable* table, const FileSpec* file, int ask);
    int16_t (*openColourTableDialog)(FileSpec* file);
    int16_t (*saveColourTableDialog)(FileSpec* file);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installHostServices(const DocHostServices* services);
// The installed record; every entry is null before the first install.
const DocHostServices& doc_hostServices();
inline const DocHostServices& docsvc_record(const DocHostServices*) {
    return doc_hostServices();
}
