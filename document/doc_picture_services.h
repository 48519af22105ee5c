// Preview pictures as images (the exchange library's user interface fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_PICTURE_SERVICES_VERSION = 1;

struct DocPictureServices {
    int32_t version = DOC_PICTURE_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocPictureServices));

    // A picture of the GUI layer as a packed DIB of the bits per pixel (std::malloc memory) with
    // its size in bytes, or null. Without: no preview can be made.
    void* (*pictureToDib)(XvtWinHandle* picture, int32_t bitsPerPixel, size_t* bytes);

    // A stored preview picture (a BMP file image of size bytes) as the bitmap module's loaded
    // image, null when it cannot be read; and freeing one. Without: stored pictures are skipped.
    void* (*readPreview)(const uint8_t* data, size_t size);
    void (*freePreview)(void* image);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installPictureServices(const DocPictureServices* services);
// The installed record; every entry is null before the first install.
const DocPictureServices& doc_pictureServices();
inline const DocPictureServices& docsvc_record(const DocPictureServices*) {
    return doc_pictureServices();
}
