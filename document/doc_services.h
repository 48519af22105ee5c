// What the document model asks of the layers above it: installed and read as core's services
// are (core/core_services.h).
#pragma once

#include <cstdint>

struct Document;

constexpr int32_t DOC_SERVICES_VERSION = 1;

struct DocumentServices {
    int32_t version;  // DOC_SERVICES_VERSION
    int32_t size;     // sizeof(DocumentServices)

    // Around a spline run drawn for output: the running job's plot state learns that a curve run
    // is active and when its last step comes, and the current writers' job hook gets phase 6 (run
    // begins) and 7 (run ends). Without: the job hears nothing of the run.
    void (*setCurveRun)(int16_t active, int16_t lastStep);
    void (*jobHook)(Document* doc, int32_t phase);
};

// Installs a copy of the record; null takes every entry away. 0; -1 for a record of another
// version or size, which changes nothing.
int doc_installServices(const DocumentServices* services);
// The installed record; every entry is null before the first install.
const DocumentServices& doc_services();
