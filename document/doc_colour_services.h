// Colours of objects (the exchange library fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_COLOUR_SERVICES_VERSION = 1;

struct DocColourServices {
    int32_t version = DOC_COLOUR_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocColourServices));

    // The colour entry of a colour 0x00RRGGBB. Without: the entry stays cleared.
    void (*rgbToCmyk)(const uint32_t* colour, ColourEntry* out);

    // The colour name of an object for the object-information file (into out, size bytes).
    // Without: empty.
    void (*colourName)(const DocObject* obj, char* out, int32_t size);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installColourServices(const DocColourServices* services);
// The installed record; every entry is null before the first install.
const DocColourServices& doc_colourServices();
inline const DocColourServices& docsvc_record(const DocColourServices*) {
    return doc_colourServices();
}
