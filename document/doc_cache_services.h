// The screen cache of the objects (the shell's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_CACHE_SERVICES_VERSION = 1;

struct DocCacheServices {
    int32_t version = DOC_CACHE_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocCacheServices));

    // The object's screen-cache record and image. Without: objects have no cache record, nothing
    // is drawn from a cache.
    int (*allocObjectCache)(Document* doc, DocObject* obj);
    void (*freeObjectCache)(Document* doc, DocObject* obj);
    void (*invalidateObjectCache)(Document* doc, DocObject* obj);  // obj null: every object
    int (*beginDocumentDraw)(Document* doc);                       // negative: already drawing
    void (*endDocumentDraw)(Document* doc);
    int (*drawCachedObject)(Document* doc, DocObject* obj);  // 0 drawn from the cache

    // The screen-cache records of the document's objects, kept aside around a drawing that must
    // leave them as they were, and put back (which frees what was kept). Without: nothing kept.
    void* (*saveCacheRecords)(Document* doc);
    void (*restoreCacheRecords)(Document* doc, void* saved);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installCacheServices(const DocCacheServices* services);
// The installed record; every entry is null before the first install.
const DocCacheServices& doc_cacheServices();
inline const DocCacheServices& docsvc_record(const DocCacheServices*) {
    return doc_cacheServices();
}
