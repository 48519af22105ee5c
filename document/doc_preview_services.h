// The document's preview picture (the document library's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_PREVIEW_SERVICES_VERSION = 1;

struct DocPreviewServices {
    int32_t version = DOC_PREVIEW_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocPreviewServices));

    // The document's preview picture as a packed 8-bit DIB (std::malloc memory, the caller's to
    // free) with size its size as a BMP file (DIB + 14); null (size 0) when none can be made.
    // Without: documents are saved without a preview.
    void* (*renderPreview)(Document* doc, int32_t* size);

    // While the preview picture is drawn: an object its owner does not draw, shown as the window
    // rectangle of the box with both diagonals. Without: it is left out of the picture.
    void (*drawPreviewPlaceholder)(Document* doc, DocObject* obj, const Box* box);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installPreviewServices(const DocPreviewServices* services);
// The installed record; every entry is null before the first install.
const DocPreviewServices& doc_previewServices();
inline const DocPreviewServices& docsvc_record(const DocPreviewServices*) {
    return doc_previewServices();
}
