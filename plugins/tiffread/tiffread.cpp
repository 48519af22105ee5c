// tiffread: the import filter of TIFF images on the filters' common part.
#include "plugins/framework/bitmap_filter.h"
#include "plugins/tiffread/tiff_reader.h"

extern const ResSet tiffread_resources;

namespace {

BfReader* makeReader() {
    return new (std::nothrow) TiffReader;
}

const BfFormat kTiff = {0x11000009, "Bitmap (TIFF)", 209, true, makeReader};

int16_t tiffInit(PlugHostService host, PlugInitRecord* record) {
    return bf_init(&kTiff, host, record);
}
int32_t tiffExit(intptr_t, intptr_t) {
    return bf_exit();
}
int32_t tiffInfo(intptr_t, intptr_t) {
    return 0;
}

}  // namespace

const PfPlugin pf_plugin = {tiffInit, tiffExit, bf_message, tiffInfo, &tiffread_resources};
