// Questions, the wait cursor, progress windows and the multiple-copy dialog (the document library's
// user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_QUESTION_SERVICES_VERSION = 1;

struct DocQuestionServices {
    int32_t version = DOC_QUESTION_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocQuestionServices));

    // The wait cursor around long work. Without: the cursor stays.
    void (*beginWait)();
    void (*endWait)();

    // The multiple-copy dialog on the values: non-zero when confirmed. Without: cancelled.
    int (*multipleCopyDialog)(Document* doc, MultipleCopyValues* values);

    // A yes/no question with the text (shown as it stands, never a format): 1 yes, 0 no.
    // Without: the default answer.
    int (*askYesNo)(int defaultYes, const char* text);

    // A question with two buttons, the text shown as it stands: 0 for the first button, 1 for
    // the second. Without: 1 (the second button is the way out).
    int (*askTwo)(const char* first, const char* second, const char* text);

    // A cancellable progress window with a title and a subtext, stepped through core's
    // progressStep service, and its end. Without: no window (null), and the work runs to its end.
    ProgressBox* (*openProgress)(const char* title, const char* subtext);
    void (*closeProgress)(ProgressBox* box);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installQuestionServices(const DocQuestionServices* services);
// The installed record; every entry is null before the first install.
const DocQuestionServices& doc_questionServices();
inline const DocQuestionServices& docsvc_record(const DocQuestionServices*) {
    return doc_questionServices();
}
