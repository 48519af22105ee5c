// The plug-ins' data of objects and the plug-ins that own objects (the plug-in host fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_PLUG_DATA_SERVICES_VERSION = 1;

struct DocPlugDataServices {
    int32_t version = DOC_PLUG_DATA_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocPlugDataServices));

    // Per-object plug-in data. Without: a copy has none; nothing is freed.
    PlugDataList* (*copyPlugData)(const PlugDataList* list);
    void (*freePlugData)(PlugDataList** list);

    // The list in its copy format at the descriptor's position (0, negative when not every byte
    // was written), and a new list read back from there (null for none). Without: no data goes
    // with a copy; the writer writes the format's end mark alone and the reader passes over it.
    int32_t (*writePlugData)(int fd, const PlugDataList* list);
    PlugDataList* (*readPlugData)(int fd);

    // The document file's view of a list: the slot at index (0; negative past the last slot) with
    // its id, flags and block, and storing a block read from a file into a slot for the id (0;
    // negative, nothing stored, when that plug-in is not loaded or memory is short). The block is
    // size bytes, the first count of them from data. Without: documents save and read no plug-in
    // data.
    int32_t (*plugDataItem)(const PlugDataList* list, int32_t index, int32_t* id, int32_t* flags,
                            const void** data, int32_t* size);
    int32_t (*storePlugData)(PlugDataList** list, int32_t id, int32_t size, const void* data,
                             int32_t count);

    // The bus listener of the loaded plug-in with the id, which owns its plug-in objects.
    // Without: none.
    MessageListener* (*findPluginOwner)(int32_t plugId);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installPlugDataServices(const DocPlugDataServices* services);
// The installed record; every entry is null before the first install.
const DocPlugDataServices& doc_plugDataServices();
inline const DocPlugDataServices& docsvc_record(const DocPlugDataServices*) {
    return doc_plugDataServices();
}
