// What the document model asks of the layers above it: installed and read as core's services
// are (core/core_services.h).
#pragma once

#include <cstdint>

struct Document;
struct DocObject;

constexpr int32_t DOC_SERVICES_VERSION = 2;

struct DocumentServices {
    int32_t version;  // DOC_SERVICES_VERSION
    int32_t size;     // sizeof(DocumentServices)

    // Around a spline run drawn for output: the running job's plot state learns that a curve run
    // is active and when its last step comes, and the current writers' job hook gets phase 6 (run
    // begins) and 7 (run ends). Without: the job hears nothing of the run.
    void (*setCurveRun)(int16_t active, int16_t lastStep);
    void (*jobHook)(Document* doc, int32_t phase);
    // The node editor's loop building, through which loops are read from contour files: a point
    // (mm) into the loop being built, code 1 opening a new loop; the spline run first .. last of
    // the spline work arrays as curve points, its last knot with lastCode; the end of the loop
    // being built. Flags: 1 the finished loops go into the open undo step, 2 the points are
    // selected. Without: no loops are read.
    int (*nodeAddPoint)(Document* doc, DocObject* obj, int32_t code, double x, double y,
                        int32_t flags);
    int (*nodeAddCurveRun)(Document* doc, DocObject* obj, int32_t first, int32_t last,
                           int16_t closed, int32_t lastCode, int32_t flags);
    void (*nodeFinishLoop)(Document* doc, int32_t flags);
};

// Installs a copy of the record; null takes every entry away. 0; -1 for a record of another
// version or size, which changes nothing.
int doc_installServices(const DocumentServices* services);
// The installed record; every entry is null before the first install.
const DocumentServices& doc_services();
