// BMP file images and the monochrome previews of logo files: what they hold reads back whole,
// every row within the image.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "exchange/bitmap.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"

void fuzz_bmpFile(const uint8_t* data, size_t size) {
    BitmapHandle* bmp = bmp_readBmp(data, size, true);
    if (!bmp) return;
    BitmapInfo info;
    FUZZ_CHECK(bmp_getInfo(bmp, &info) == 0);
    std::vector<uint8_t> row(size_t(info.rowBytes));
    for (int32_t r = 0; r < info.height; ++r)
        FUZZ_CHECK(bmp_getRow(bmp, r, row.data(), row.size()) == 0);
    // Written out again it reads back as the same block.
    const size_t dibSize = bmp_dibSize(bmp->dib);
    if (std::FILE* f = std::tmpfile()) {
        FUZZ_CHECK(bmp_writeBmp(f, bmp->dib) == 0);
        std::vector<uint8_t> again(14 + dibSize);
        std::rewind(f);
        FUZZ_CHECK(bytes::readExact(f, again.data(), again.size()));
        std::fclose(f);
        BitmapHandle* back = bmp_readBmp(again.data(), again.size());
        FUZZ_CHECK(back && bmp_dibSize(back->dib) == dibSize);
        bmp_free(back);
    }
    bmp_free(bmp);
}

void fuzz_logoPreview(const uint8_t* data, size_t size) {
    for (bool logo : {true, false}) {
        const int64_t start = bmp_logoPreviewStart(data, size, logo);
        if (start < 0) continue;
        FUZZ_CHECK(uint64_t(start) < size || (!logo && start == 0));
        void* dib = bmp_readMonoPreview(data + start, size - size_t(start));
        if (!dib) continue;
        BitmapHandle view{0, {}, dib, nullptr};
        BitmapInfo info;
        FUZZ_CHECK(bmp_getInfo(&view, &info) == 0 && info.bits == 1);
        std::free(dib);
    }
}
