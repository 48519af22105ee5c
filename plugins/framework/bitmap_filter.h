// The common part of the bitmap import filters: registering, the three import messages, the
// place in a file between load calls, bands cut to the configured memory, and previews reduced
// to a byte limit. A filter supplies its format's reader and its identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "exchange/bitmap_records.h"
#include "platform/unique_fd.h"
#include "plugins/framework/plugin_framework.h"

// What a reader tells of the file it opened.
struct BfImage {
    int32_t width = 0, height = 0;
    int32_t bits = 0;                          // of the DIB: 1, 4, 8, 24 or 32
    int32_t colours = 0;                       // colour-table entries
    int32_t xResolution = 0, yResolution = 0;  // pixels per metre
    int32_t flags = 0;                         // BMPREQ_CIELAB
    bool topDown = true;         // rows delivered from the top of the image, else from its bottom
    uint8_t table[256][4] = {};  // blue, green, red, 0
};

// A format's reader of one file, made for one load or one preview.
class BfReader {
  public:
    virtual ~BfReader() = default;
    // Reads the file's headers with the request flags (BMPREQ_DEVICE_COLOUR); 0 or negative.
    virtual int open(const char* path, int32_t flags) = 0;
    virtual const BfImage& image() const = 0;
    // The next rows in delivery order into pixels, a DIB's pixel area of rows rows of rowSize
    // bytes, bottom row first (with topDown the band's last row, else its first); false when
    // they could not be decoded.
    virtual bool readRows(uint8_t* pixels, int32_t rows, size_t rowSize) = 0;
};

// Opens the image file read-only into fd and tells its length; false when it cannot be opened.
bool bf_openFile(const char* path, UniqueFd* fd, int64_t* length);

// The bytes of an open file from a position up to an end, read ahead through a buffer (made at
// the first read); a run of at least BF_DIRECT_READ bytes goes straight into the caller's memory.
constexpr size_t BF_DIRECT_READ = 4096;
class BfFileBytes {
  public:
    explicit BfFileBytes(size_t bufferSize) : size_(bufferSize) {}
    // Reads from now on at pos, up to end, of fd; what the buffer held is dropped.
    void start(int fd, int64_t pos, int64_t end);
    // Up to n bytes into out; fewer at the end or on a failing read.
    size_t take(uint8_t* out, size_t n);
    // The next byte, -1 at the end.
    int byte() {
        uint8_t b;
        return at_ < held_ ? buffer_[at_++] : take(&b, 1) ? b : -1;
    }

  private:
    size_t size_;
    int fd_ = -1;
    int64_t pos_ = 0, end_ = 0;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, held_ = 0;
};

struct BfFormat {
    int32_t id;
    const char* name;  // also the settings section
    int32_t priority;
    BfReader* (*makeReader)();
};

// Band memory without a BANDMAXMEM setting, and while a preview is reduced.
constexpr int64_t BF_BAND_MEMORY = 15000000;
constexpr int64_t BF_PREVIEW_BAND_MEMORY = 2000000;
constexpr int32_t BF_MIN_PREVIEW_LIMIT = 100000;
// Base ids of each filter's strings: its pattern text and the preview's progress title.
constexpr int32_t BF_STRING_FILTER_TEXT = 1;
constexpr int32_t BF_STRING_PREVIEW_TITLE = 2;

// The handlers of a filter's pf_plugin, which names its format and resources:
//   const PfPlugin pf_plugin = {bf_initHandler<kFormat>, bf_exit, bf_message, bf_info, &res};
int16_t bf_init(const BfFormat* format, PlugHostService host, PlugInitRecord* record);
int32_t bf_exit(intptr_t, intptr_t);
int32_t bf_message(int32_t code, intptr_t data);
int32_t bf_info(intptr_t, intptr_t);
template <const BfFormat& format>
int16_t bf_initHandler(PlugHostService host, PlugInitRecord* record) {
    return bf_init(&format, host, record);
}
// A BfFormat's makeReader: a new reader of the type, null without memory.
template <class Reader>
BfReader* bf_newReader() {
    return new (std::nothrow) Reader;
}

// ((bits x width + 31) / 32) x 4, in 64 bits.
inline int64_t bf_rowSize(int32_t bits, int64_t width) {
    return (bits * width + 31) / 32 * 4;
}
// Whether an opened reader's image is one the host takes: both sides at least 1, a depth of 1,
// 4, 8, 24 or 32 with at most 2^bits colours, and a row size that the records' 32 bits hold.
bool bf_imageFits(const BfImage& image);
// The reduced sides of a preview: factor sqrt(S / limit) + 1, S = rowSize x height; each side at
// least 1. False for an empty image.
bool bf_previewSize(int64_t rowSize, int32_t width, int32_t height, int32_t limit, double* factor,
                    int32_t* newWidth, int32_t* newHeight);
// The opened reader's whole image reduced by that factor in one new DIB (std::malloc), its rows
// read in bands of BF_PREVIEW_BAND_MEMORY; reduced pixel (k, j) is the source's (trunc(x),
// trunc(y)) as x and y add up the factor from 0.0, both counted in delivery order. With a
// progress file the host's progress window shows it, the file's path on its second line. Null for
// a depth other than 1, 4, 8 or 24, a decoding failure or without memory; *rows the reduced
// height.
uint8_t* bf_reduce(BfReader& reader, int32_t limit, const char* progressFile, int32_t* rows);
