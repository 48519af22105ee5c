#include "exchange/ui/doc_provider.h"

#include "document/doc_picture_services.h"
#include "exchange/bitmap.h"
#include "exchange/ui/dib_convert.h"

void bmp_installDocUiServices() {
    DocPictureServices picture{};
    picture.readPreview = [](const uint8_t* data, size_t size) -> void* {
        return bmp_readBmp(data, size);
    };
    picture.freePreview = [](void* image) { bmp_free(static_cast<BitmapHandle*>(image)); };
    picture.pictureToDib = bmp_ddbToDib;
    doc_installPictureServices(&picture);
}
