// The BMP reader of the bmpread filter: uncompressed files with the 40-byte info header at 1, 4,
// 8, 24 and 32 bits, their rows handed on as they are stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/unique_fd.h"
#include "plugins/framework/bitmap_filter.h"

// Results of BmpReader::open besides 0.
enum : int {
    BMPF_E_OPEN = -1,         // the file cannot be opened
    BMPF_E_SHORT = -2,        // fewer than 14 bytes
    BMPF_E_TYPE = -3,         // not "BM"
    BMPF_E_INFO = -4,         // no info header
    BMPF_E_INFO_SIZE = -5,    // an info header of another size than 40 bytes
    BMPF_E_COMPRESSION = -6,  // compressed rows
    BMPF_E_DEPTH = -7,        // a bit count the host does not draw
    BMPF_E_SIZE = -8,         // no pixels, or more rows than the records hold
};

constexpr int64_t BMPF_FILE_HEADER = 14;
constexpr int64_t BMPF_INFO_HEADER = 40;

class BmpReader final : public BfReader {
  public:
    int open(const char* path, int32_t flags) override;
    const BfImage& image() const override { return image_; }
    bool readRows(uint8_t* pixels, int32_t rows, size_t rowSize) override;

  private:
    UniqueFd fd_;
    BfImage image_;
    BfFileBytes data_{65536};
};
