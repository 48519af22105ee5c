#include "exchange/ui/doc_provider.h"

#include "document/doc_host_services.h"
#include "document/doc_picture_services.h"
#include "exchange/bitmap.h"
#include "exchange/colour.h"
#include "exchange/ui/bitmap_object.h"
#include "exchange/ui/colour_files.h"
#include "exchange/ui/dib_convert.h"

void bmp_installDocUiServices() {
    DocPictureServices picture{};
    picture.readPreview = [](const uint8_t* data, size_t size) -> void* {
        return bmp_readBmp(data, size);
    };
    picture.freePreview = [](void* image) { bmp_free(static_cast<BitmapHandle*>(image)); };
    picture.pictureToDib = bmp_ddbToDib;
    doc_installPictureServices(&picture);
    bmp_installObjectKind();
}

void col_installDocUiServices() {
    // The record's import entry comes with the import of files.
    DocHostServices host{};
    host.writeColourTable = [](ColourTable* table, const FileSpec* file, int ask) {
        if (!file) return int(COL_ERR_NONE);
        FileSpec named = *file;
        return col_askWriteTable(table, &named, ask);
    };
    host.openColourTableDialog = col_openTableDialog;
    host.saveColourTableDialog = col_saveTableDialog;
    doc_installHostServices(&host);
}
