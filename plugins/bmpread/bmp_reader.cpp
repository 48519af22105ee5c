// The BMP reader: a file's rows run bottom-up like a DIB's and are copied as they are; a file
// stored top-down (negative height) is delivered from the top, each band's rows turned over.
#include "plugins/bmpread/bmp_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace {

// Pixels per metre; 2953 when the file gives none.
int32_t perMetre(int32_t value) {
    return value > 0 ? value : 2953;
}

}  // namespace

int BmpReader::open(const char* path, int32_t) {
    int64_t length = 0;
    if (!bf_openFile(path, &fd_, &length)) return BMPF_E_OPEN;
    uint8_t h[BMPF_FILE_HEADER + BMPF_INFO_HEADER];
    const ssize_t got = ::pread(fd_.get(), h, sizeof h, 0);
    if (got < BMPF_FILE_HEADER) return BMPF_E_SHORT;
    if (bytes::getU16le(h) != 0x4D42) return BMPF_E_TYPE;
    if (got < ssize_t(sizeof h)) return BMPF_E_INFO;
    const uint8_t* info = h + BMPF_FILE_HEADER;
    if (bytes::getU32le(info) != BMPF_INFO_HEADER) return BMPF_E_INFO_SIZE;
    if (bytes::getU32le(info + 16) != 0) return BMPF_E_COMPRESSION;
    const int32_t bits = bytes::getU16le(info + 14);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return BMPF_E_DEPTH;
    const int64_t width = int32_t(bytes::getU32le(info + 4));
    const int64_t height = int32_t(bytes::getU32le(info + 8));
    if (width < 1 || height == 0 || height < -INT32_MAX) return BMPF_E_SIZE;
    image_ = BfImage{};
    image_.width = int32_t(width);
    image_.height = int32_t(height < 0 ? -height : height);
    image_.topDown = height < 0;
    image_.bits = bits;
    // A table of more entries than the depth has values is cut to those, since the host reads
    // that many for a DIB that counts none.
    const uint32_t used = bytes::getU32le(info + 32), most = bits <= 8 ? 1u << bits : 0;
    image_.colours = int32_t(used && used < most ? used : most);
    image_.xResolution = perMetre(int32_t(bytes::getU32le(info + 24)));
    image_.yResolution = perMetre(int32_t(bytes::getU32le(info + 28)));
    uint8_t table[256 * 4] = {};
    const int64_t tableAt = BMPF_FILE_HEADER + BMPF_INFO_HEADER;
    const size_t tableBytes = 4 * size_t(image_.colours);
    if (tableBytes && ::pread(fd_.get(), table, tableBytes, tableAt) < 0) return BMPF_E_INFO;
    std::memcpy(image_.table, table, tableBytes);
    const uint32_t offset = bytes::getU32le(h + 10);
    data_.start(fd_.get(), offset ? int64_t(offset) : tableAt + int64_t(tableBytes), length);
    return 0;
}

bool BmpReader::readRows(uint8_t* pixels, int32_t rows, size_t rowSize) {
    const size_t n = size_t(rows) * rowSize;
    const size_t got = data_.take(pixels, n);
    std::memset(pixels + got, 0, n - got);  // rows the file lacks
    if (image_.topDown)
        for (int32_t i = 0, j = rows - 1; i < j; ++i, --j)
            std::swap_ranges(pixels + size_t(i) * rowSize, pixels + size_t(i + 1) * rowSize,
                             pixels + size_t(j) * rowSize);
    return true;
}
