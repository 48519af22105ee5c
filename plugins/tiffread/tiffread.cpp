// tiffread: the import filter of TIFF images on the filters' common part.
#include "plugins/framework/bitmap_filter.h"
#include "plugins/tiffread/tiff_reader.h"

extern const ResSet tiffread_resources;

namespace {

const BfFormat kFormat = {0x11000009, "Bitmap (TIFF)", 209, bf_newReader<TiffReader>};

}  // namespace

const PfPlugin pf_plugin = {bf_initHandler<kFormat>, bf_exit, bf_message, bf_info,
                            &tiffread_resources};
