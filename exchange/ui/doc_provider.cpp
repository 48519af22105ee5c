/*
 * Connects the document model to the exchange user interface through two tables of function
 * pointers, one for pictures and one for host services. Each installer starts from an empty table,
 * fills in the entries provided here and passes it on, with small lambdas adapting signatures
 * where they differ.
 */
#include "exchange/ui/doc_provider.h"

#include "document/doc_host_services.h"
#include "document/doc_picture_services.h"
#include "exchange/bitmap.h"
#include "exchange/colour.h"
#include "exchange/import_objects.h"
#include "exchange/ui/bitmap_object.h"
#include "exchange/ui/colour_files.h"
#include "exchange/ui/dib_convert.h"

void bmp_installDocUiServices() {
    DocPictureServices picture{};
    picture.readPreview = [](const uint8_t* data, size_t size) -> void* {
        return bmp_readBmp(data, size);
    };
    // The image arrives as an untyped pointer, so it must be one that readPreview returned.
    picture.freePreview = [](void* image) { bmp_free(static_cast<BitmapHandle*>(image)); };
    picture.pictureToDib = bmp_ddbToDib;
    doc_installPictureServices(&picture);
    bmp_installObjectKind();
}

void col_installDocUiServices() {
    DocHostServices host{};
    // Plug-ins hand loops over as a Path*, a source object or colour entry as the eighth value.
    host.importFile = [](Document* doc, intptr_t loops, const char* name, int32_t flags,
                         intptr_t undoCode, intptr_t file, intptr_t outline, intptr_t source) {
        return imp_importFile(doc, reinterpret_cast<Path*>(loops), name, flags, int32_t(undoCode),
                              reinterpret_cast<const FileSpec*>(file), int32_t(outline),
                              reinterpret_cast<void*>(source));
    };
    // The writer works on a copy, so nothing it does to the file spec reaches the caller's.
    // Without a file nothing is written and no error is reported.
    host.writeColourTable = [](ColourTable* table, const FileSpec* file, int ask) {
        if (!file) return int(COL_ERR_NONE);
        FileSpec named = *file;
        return col_askWriteTable(table, &named, ask);
    };
    host.openColourTableDialog = col_openTableDialog;
    host.saveColourTableDialog = col_saveTableDialog;
    doc_installHostServices(&host);
}
