// pcxread: the import filter of PCX images on the filters' common part.
#include "plugins/framework/bitmap_filter.h"
#include "plugins/pcxread/pcx_reader.h"

extern const ResSet pcxread_resources;

namespace {

const BfFormat kFormat = {0x1100000a, "Bitmap (PCX)", 208, bf_newReader<PcxReader>};

}  // namespace

const PfPlugin pf_plugin = {bf_initHandler<kFormat>, bf_exit, bf_message, bf_info,
                            &pcxread_resources};
