// The TIFF reader of the tiffread filter: baseline TIFF, plain or as the TIFF section of a DOS
// EPS file; the first directory, strips of chunky samples, uncompressed or PackBits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/unique_fd.h"
#include "plugins/framework/bitmap_filter.h"

// Results of TiffReader::open besides 0.
enum : int {
    TIF_E_OPEN = -1,        // the file cannot be opened
    TIF_E_HEADER = -2,      // the TIFF header cannot be read, or no directory
    TIF_E_BYTE_ORDER = -3,  // neither "II" nor "MM"
    TIF_E_VERSION = -4,     // not 42, or an empty image
    TIF_E_LAYOUT = -5,      // a directory or layout the filter does not read
    TIF_E_SHORT = -100,     // fewer than 30 bytes
    TIF_E_EPS = -101,       // a DOS EPS header without a TIFF section
};

// The longest row of samples a strip may hold.
constexpr int64_t TIF_DECODE_BUFFER = 2000000;
constexpr size_t TIF_RAW_BUFFER = 500000;

class TiffReader final : public BfReader {
  public:
    ~TiffReader() override;
    int open(const char* path, int32_t flags) override;
    const BfImage& image() const override { return image_; }
    bool readRows(uint8_t* pixels, int32_t rows, size_t rowSize) override;

  private:
    bool readAt(int64_t offset, void* out, size_t n) const;
    bool u16At(int64_t offset, uint32_t* value) const;
    bool u32At(int64_t offset, uint32_t* value) const;
    int readDirectory(uint32_t ifd);
    bool stripEntry(int64_t array, uint32_t type, uint32_t index, uint32_t* value) const;
    bool startStrip(uint32_t strip);
    void nextSamples(uint8_t* out);
    void placeRow(uint8_t* samples, uint8_t* out, size_t rowSize);

    UniqueFd fd_;
    BfImage image_;
    bool little_ = true, deviceColour_ = false;
    int64_t base_ = 0, end_ = 0;
    // the tags
    uint32_t width_ = 0, height_ = 0, bitsPerSample_ = 1, samples_ = 1, compression_ = 1,
             photometric_ = 0, rowsPerStrip_ = 0, predictor_ = 1;
    int64_t offsetsAt_ = -1, countsAt_ = -1;
    uint32_t offsetsCount_ = 0, countsCount_ = 0, offsetsType_ = 4, countsType_ = 4;
    // reading the strips
    int64_t sampleBytes_ = 0;  // of one row
    uint32_t strips_ = 0, strip_ = 0, rowsTaken_ = 0;
    bool stripOpen_ = false;
    BfFileBytes raw_{TIF_RAW_BUFFER};
    std::vector<uint8_t> row_;
    int32_t runLiteral_ = 0, runRepeat_ = 0;  // a PackBits item not yet used up
    uint8_t runValue_ = 0;
    void* lab_ = nullptr;  // the CIELab to screen transform
};
