// bmpread: the import filter of BMP images on the filters' common part.
#include "plugins/bmpread/bmp_reader.h"
#include "plugins/framework/bitmap_filter.h"

extern const ResSet bmpread_resources;

namespace {

const BfFormat kFormat = {0x11000008, "Bitmap (BMP)", 210, bf_newReader<BmpReader>};

}  // namespace

const PfPlugin pf_plugin = {bf_initHandler<kFormat>, bf_exit, bf_message, bf_info,
                            &bmpread_resources};
