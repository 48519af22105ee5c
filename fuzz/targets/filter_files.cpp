// Image files as the import filters read them: a file a reader opens describes an image the host
// can take, and its rows decode in bands within their buffers, whatever the headers claim; a
// small image reduces to a preview as well.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugins/bmpread/bmp_reader.h"
#include "plugins/pcxread/pcx_reader.h"
#include "plugins/tiffread/tiff_reader.h"

// The readers run here outside any plug-in: the framework's plug-in record stays empty.
const PfPlugin pf_plugin = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

// A few megabytes of pixels in all.
constexpr int64_t kBudget = 4 << 20;

// The probe, then the bands of up to 16 rows a load reads; and the preview of a small image.
template <class Reader>
void readImage(const std::string& path, int32_t flags) {
    Reader reader;
    if (reader.open(path.c_str(), flags) != 0) return;
    const BfImage& image = reader.image();
    if (!bf_imageFits(image)) return;  // the common part refuses it
    // Rows longer than the whole budget are left unread.
    const int64_t rowSize = bf_rowSize(image.bits, image.width);
    if (rowSize > kBudget) return;
    const int64_t bandRows = kBudget / rowSize < 16 ? kBudget / rowSize : 16;
    std::vector<uint8_t> band;
    int64_t budget = kBudget;
    for (int32_t done = 0; done < image.height && budget > 0;) {
        const int32_t rows =
            int32_t(image.height - done < bandRows ? image.height - done : bandRows);
        band.assign(size_t(rows) * size_t(rowSize), 0);
        // A layout the reader claims but cannot decode fails every band.
        if (!reader.readRows(band.data(), rows, size_t(rowSize))) break;
        done += rows;
        budget -= rows * rowSize + 1;
    }
    if (rowSize * image.height > kBudget || image.bits == 32) return;
    Reader again;
    FUZZ_CHECK(again.open(path.c_str(), flags) == 0);
    int32_t rows = 0;
    std::free(bf_reduce(again, BF_MIN_PREVIEW_LIMIT, nullptr, &rows));
}

}  // namespace

void fuzz_tiffFile(const uint8_t* data, size_t size) {
    const std::string path = fuzz_writeFile("fuzz.tif", data, size);
    for (int32_t flags : {0, int32_t(BMPREQ_DEVICE_COLOUR)}) {
        TiffReader reader;
        if (reader.open(path.c_str(), flags) != 0) continue;
        const BfImage& image = reader.image();
        FUZZ_CHECK(bf_imageFits(image));
        FUZZ_CHECK(image.colours == (image.bits <= 8 ? 1 << image.bits : 0));
        FUZZ_CHECK(bf_rowSize(image.bits, image.width) <= 4 * TIF_DECODE_BUFFER);
        readImage<TiffReader>(path, flags);
    }
}

void fuzz_pcxFile(const uint8_t* data, size_t size) {
    const std::string path = fuzz_writeFile("fuzz.pcx", data, size);
    PcxReader reader;
    if (reader.open(path.c_str(), 0) != 0) return;
    const BfImage& image = reader.image();
    FUZZ_CHECK(bf_imageFits(image) && image.bits != 32);
    FUZZ_CHECK(image.width >= PCX_MIN_SIDE && image.height >= PCX_MIN_SIDE && image.topDown);
    readImage<PcxReader>(path, 0);
}

void fuzz_bmpImportFile(const uint8_t* data, size_t size) {
    const std::string path = fuzz_writeFile("fuzz.bmp", data, size);
    BmpReader reader;
    if (reader.open(path.c_str(), 0) != 0) return;
    const BfImage& image = reader.image();
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(image.colours >= 0 && image.colours <= (image.bits <= 8 ? 1 << image.bits : 0));
    readImage<BmpReader>(path, 0);
}
