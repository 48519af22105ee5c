// The shell's object geometry dialog and file dialogs (the shell's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_DIALOG_SERVICES_VERSION = 1;

struct DocDialogServices {
    int32_t version = DOC_DIALOG_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocDialogServices));

    // The object geometry dialog on the values, which it writes back: non-zero when confirmed.
    // Without: cancelled.
    int (*objectGeometryDialog)(Document* doc, ObjectGeometryValues* values);

    // The shell's open and save dialogs on the file record (in/out): title and filter string ids,
    // the filter index counted from 0 (in/out) and the option bits (in/out; 2 the preview check
    // box); the open dialog asks preview for the picture of the file under the cursor. 2 chosen, 1
    // cancelled, 0 failed. Without: cancelled.
    int (*openFileDialog)(FileSpec* spec, int titleId, int filterId, int32_t* filterIndex,
                          int32_t* options, void* (*preview)(const char* path, long ignored));
    int (*saveFileDialog)(FileSpec* spec, int titleId, int filterId, int32_t* filterIndex,
                          int32_t* options);

    // The shell's open dialog with a title string id and a filter text (descriptions and patterns,
    // each followed by '|') on the file record (in/out): non-zero when a file was chosen. Without:
    // cancelled.
    int (*chooseFile)(FileSpec* spec, int titleId, const char* filter);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installDialogServices(const DocDialogServices* services);
// The installed record; every entry is null before the first install.
const DocDialogServices& doc_dialogServices();
inline const DocDialogServices& docsvc_record(const DocDialogServices*) {
    return doc_dialogServices();
}
