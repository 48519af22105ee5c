// The PCX reader of the pcxread filter: 1 bit, 4 bits in four planes, 8 bits with the palette
// at the end of the file and 24 bits in three planes, run-length encoded or raw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/unique_fd.h"
#include "plugins/framework/bitmap_filter.h"

// Results of PcxReader::open besides 0.
enum : int {
    PCX_E_OPEN = -1,    // the file cannot be opened
    PCX_E_SHORT = -2,   // fewer than 128 bytes
    PCX_E_MAKER = -3,   // the manufacturer byte is not 10
    PCX_E_SIZE = -4,    // width or height below 4 pixels
    PCX_E_LAYOUT = -5,  // planes and bits the filter does not read, or lines too short
};

constexpr int64_t PCX_HEADER = 128;
// The marker byte 12 and 256 colour triples end an 8-bit file.
constexpr int64_t PCX_PALETTE_TAIL = 769;
constexpr int32_t PCX_MIN_SIDE = 4;

class PcxReader final : public BfReader {
  public:
    int open(const char* path, int32_t flags) override;
    const BfImage& image() const override { return image_; }
    bool readRows(uint8_t* pixels, int32_t rows, size_t rowSize) override;

  private:
    bool nextLine();
    void placeRow(uint8_t* out, size_t rowSize) const;

    UniqueFd fd_;
    BfImage image_;
    bool encoded_ = false;
    bool paletteMissing_ = false;  // an 8-bit file without its palette: no band is read
    int32_t planes_ = 0, planeBits_ = 0;
    size_t lineBytes_ = 0;  // bytes per line of one plane
    BfFileBytes data_{65536};
    std::vector<uint8_t> line_;  // a decoded scan line
    size_t runLeft_ = 0;         // of a run begun in an earlier line or band
    uint8_t runValue_ = 0;
};
