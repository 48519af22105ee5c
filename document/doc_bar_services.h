// The item bars of document windows (the shell's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_BAR_SERVICES_VERSION = 1;

struct DocBarServices {
    int32_t version = DOC_BAR_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocBarServices));

    // The item bar of a document window: made with count empty items, an item's description
    // set, and freed. Without: the window has no bar.
    ItemBar* (*newItemBar)(XvtWinHandle* window, int32_t count, int32_t flags,
                           DocBarCallback callback);
    void (*setItemBarItem)(ItemBar* bar, int32_t index, const DocBarItem* item);
    void (*freeItemBar)(ItemBar* bar);

    // An item bar of a document window shown (1) or kept out of sight in its window's chain (0),
    // and the text of a bar's text item (at most 19 characters). Without: the bar stays as it is.
    void (*showItemBar)(ItemBar* bar, int16_t shown);
    void (*setItemBarText)(ItemBar* bar, int32_t id, const char* text);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installBarServices(const DocBarServices* services);
// The installed record; every entry is null before the first install.
const DocBarServices& doc_barServices();
inline const DocBarServices& docsvc_record(const DocBarServices*) {
    return doc_barServices();
}
