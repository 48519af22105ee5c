// The perspective and sphere set-ups of transforms (the shapes library fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_TRANSFORM_SERVICES_VERSION = 1;

struct DocTransformServices {
    int32_t version = DOC_TRANSFORM_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocTransformServices));

    // The perspective and sphere set-ups of a transform record (their point mappings are core's
    // services). Without: no special mapping is set up.
    void (*beginPerspective)(const DocObject* obj, int withPosition, Transform* t);
    void (*endPerspective)(Transform* t);
    void (*beginSphere)(const DocObject* obj, Transform* t);
    void (*endSphere)(Transform* t);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installTransformServices(const DocTransformServices* services);
// The installed record; every entry is null before the first install.
const DocTransformServices& doc_transformServices();
inline const DocTransformServices& docsvc_record(const DocTransformServices*) {
    return doc_transformServices();
}
