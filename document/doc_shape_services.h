// Contours, sphere effects and frames (the shapes library's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_SHAPE_SERVICES_VERSION = 1;

struct DocShapeServices {
    int32_t version = DOC_SHAPE_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocShapeServices));

    // Switches the object's sphere effect off with undo. Without: nothing happens.
    void (*removeSphereEffect)(Document* doc, DocObject* obj);

    // The additional (offset) contours of the object's loops from the pass's points, into the
    // object's raw temp file (tempFile). Without: none are computed.
    void (*calcContour)(DocObject* obj, ContourPoint* points, int32_t count, int32_t outputFlag);

    // The frame dialog on the selection head (a frame object): non-zero when confirmed.
    // Without: cancelled.
    int (*editFrame)(Document* doc);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installShapeServices(const DocShapeServices* services);
// The installed record; every entry is null before the first install.
const DocShapeServices& doc_shapeServices();
inline const DocShapeServices& docsvc_record(const DocShapeServices*) {
    return doc_shapeServices();
}
