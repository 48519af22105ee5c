// TIFF files as the TIFF filter reads them: a file it opens describes an image the host can take,
// and its rows decode in bands within their buffers, whatever the strips claim.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "plugins/tiffread/tiff_reader.h"

void fuzz_tiffFile(const uint8_t* data, size_t size) {
    const std::string path = fuzz_writeFile("fuzz.tif", data, size);
    for (int32_t flags : {0, int32_t(BMPREQ_DEVICE_COLOUR)}) {
        TiffReader reader;
        if (reader.open(path.c_str(), flags) != 0) continue;
        const BfImage& image = reader.image();
        FUZZ_CHECK(image.width > 0 && image.height > 0);
        FUZZ_CHECK(image.bits == 1 || image.bits == 4 || image.bits == 8 || image.bits == 24 ||
                   image.bits == 32);
        FUZZ_CHECK(image.colours == (image.bits <= 8 ? 1 << image.bits : 0));
        const int64_t rowSize = bf_rowSize(image.bits, image.width);
        FUZZ_CHECK(rowSize > 0 && rowSize <= 4 * TIF_DECODE_BUFFER);
        // Bands of up to 16 rows, a few megabytes of pixels in all.
        std::vector<uint8_t> band;
        int64_t budget = 4 << 20;
        for (int32_t done = 0; done < image.height && budget > 0;) {
            const int32_t rows = image.height - done < 16 ? image.height - done : 16;
            band.assign(size_t(rows) * size_t(rowSize), 0);
            // A compression the filter claims but does not decode fails every band.
            if (!reader.readRows(band.data(), rows, size_t(rowSize))) break;
            done += rows;
            budget -= rows * rowSize + 1;
        }
    }
}
