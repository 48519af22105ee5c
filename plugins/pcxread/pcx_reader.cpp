// The PCX reader: the data are read as one stream from the end of the header, so that a band
// goes on where the one before it stopped, inside a run too; bytes the data lack read as zero.
#include "plugins/pcxread/pcx_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace {

// The 16 colours of version 3 files (red, green, blue), which carry no palette of their own.
constexpr uint8_t kDefaultPalette[16][3] = {
    {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},  {128, 0, 0}, {128, 0, 128},
    {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 255},    {0, 255, 0}, {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255}};

// Pixels per metre of the dots per inch; 2953 when the file gives none.
int32_t perMetre(uint32_t dpi) {
    return dpi ? int32_t(dpi * 39.3701) : 2953;
}

void setEntry(uint8_t* entry, const uint8_t* rgb) {
    entry[0] = rgb[2];
    entry[1] = rgb[1];
    entry[2] = rgb[0];
    entry[3] = 0;
}

}  // namespace

int PcxReader::open(const char* path, int32_t) {
    int64_t length = 0;
    if (!bf_openFile(path, &fd_, &length)) return PCX_E_OPEN;
    uint8_t h[PCX_HEADER];
    if (length < PCX_HEADER || ::pread(fd_.get(), h, sizeof h, 0) != ssize_t(sizeof h))
        return PCX_E_SHORT;
    if (h[0] != 10) return PCX_E_MAKER;
    const int64_t width = int64_t(bytes::getU16le(h + 8)) - bytes::getU16le(h + 4) + 1;
    const int64_t height = int64_t(bytes::getU16le(h + 10)) - bytes::getU16le(h + 6) + 1;
    if (width < PCX_MIN_SIDE || height < PCX_MIN_SIDE) return PCX_E_SIZE;
    planeBits_ = h[3];
    planes_ = h[65];
    // Only these layouts: other planes of the same product would be read past the line.
    int32_t bits = 0;
    if (planes_ == 1 && planeBits_ == 1) bits = 1;
    if (planes_ == 4 && planeBits_ == 1) bits = 4;
    if (planes_ == 1 && planeBits_ == 8) bits = 8;
    if (planes_ == 3 && planeBits_ == 8) bits = 24;
    lineBytes_ = bytes::getU16le(h + 66);
    if (!bits || int64_t(lineBytes_) * 8 < width * planeBits_) return PCX_E_LAYOUT;
    encoded_ = h[2] != 0;
    image_ = BfImage{};
    image_.width = int32_t(width);
    image_.height = int32_t(height);
    image_.bits = bits;
    image_.colours = bits <= 8 ? 1 << bits : 0;
    image_.xResolution = perMetre(bytes::getU16le(h + 12));
    image_.yResolution = perMetre(bytes::getU16le(h + 14));
    int64_t end = length;
    paletteMissing_ = false;
    if (bits == 8) {
        uint8_t tail[PCX_PALETTE_TAIL];
        const int64_t at = end - PCX_PALETTE_TAIL;
        paletteMissing_ = at < PCX_HEADER ||
                          ::pread(fd_.get(), tail, sizeof tail, at) != ssize_t(sizeof tail) ||
                          tail[0] != 12;
        if (!paletteMissing_) {
            for (int i = 0; i < 256; ++i)
                setEntry(image_.table[i], tail + 1 + 3 * i);
            end = at;
        }
    } else if (bits <= 4) {
        for (int32_t i = 0; i < image_.colours; ++i)
            setEntry(image_.table[i], h + 16 + 3 * i);
        if (bits == 1 && std::memcmp(h + 16, h + 19, 3) == 0) {
            setEntry(image_.table[0], kDefaultPalette[0]);
            setEntry(image_.table[1], kDefaultPalette[15]);
        }
        if (h[1] == 3)
            for (int32_t i = 0; i < image_.colours; ++i)
                setEntry(image_.table[i], kDefaultPalette[i]);
    }
    data_.start(fd_.get(), PCX_HEADER, end);
    runLeft_ = 0;
    line_.assign(size_t(planes_) * lineBytes_, 0);
    return 0;
}

// The planes of the next scan line into line_; false when raw data end before it.
bool PcxReader::nextLine() {
    const size_t n = line_.size();
    if (!encoded_) return data_.take(line_.data(), n) == n;
    size_t got = 0;
    while (got < n) {
        if (runLeft_) {
            const size_t k = std::min(runLeft_, n - got);
            std::memset(line_.data() + got, runValue_, k);
            got += k;
            runLeft_ -= k;
            continue;
        }
        const int c = data_.byte();
        if (c < 0) break;
        if ((c & 0xC0) != 0xC0) {
            line_[got++] = uint8_t(c);
            continue;
        }
        const int v = data_.byte();
        if (v < 0) break;
        runLeft_ = size_t(c & 0x3F);
        runValue_ = uint8_t(v);
    }
    std::memset(line_.data() + got, 0, n - got);
    return true;
}

// The scan line as a DIB row; the row's padding zeroed.
void PcxReader::placeRow(uint8_t* out, size_t rowSize) const {
    const size_t w = size_t(image_.width);
    const uint8_t* l = line_.data();
    size_t used = 0;
    switch (image_.bits) {
        case 1:
            used = (w + 7) / 8;
            std::memcpy(out, l, used);
            break;
        case 8:
            used = w;
            std::memcpy(out, l, used);
            break;
        case 24:
            used = 3 * w;
            for (size_t x = 0; x < w; ++x) {
                out[3 * x] = l[2 * lineBytes_ + x];
                out[3 * x + 1] = l[lineBytes_ + x];
                out[3 * x + 2] = l[x];
            }
            break;
        default:  // plane p holds bit p of each pixel's value
            used = (w + 1) / 2;
            std::memset(out, 0, used);
            for (size_t x = 0; x < w; ++x) {
                const uint8_t mask = uint8_t(0x80 >> (x % 8));
                uint8_t v = 0;
                for (size_t p = 0; p < 4; ++p)
                    if (l[p * lineBytes_ + x / 8] & mask) v |= uint8_t(1 << p);
                out[x / 2] |= x % 2 ? v : uint8_t(v << 4);
            }
            break;
    }
    std::memset(out + used, 0, rowSize - used);
}

bool PcxReader::readRows(uint8_t* pixels, int32_t rows, size_t rowSize) {
    if (paletteMissing_) return false;
    for (int32_t d = 0; d < rows; ++d) {
        if (!nextLine()) return false;
        placeRow(pixels + size_t(rows - 1 - d) * rowSize, rowSize);
    }
    return true;
}
