// Positioned, buffered record I/O on open descriptors, for the stored point files (contour files,
// loop files). Reads and writes address absolute file offsets (pread/pwrite), so the descriptor's
// own position is only changed where a caller moves it on purpose. Every short read or write is a
// failure, never a partly filled record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The size of the open file, or -1.
int64_t fio_size(int fd);
// The descriptor's current position, or -1.
int64_t fio_tell(int fd);
bool fio_seek(int fd, int64_t offset);
// Exactly n bytes at offset; false on a short read or write.
bool fio_readAt(int fd, int64_t offset, void* out, size_t n);
// Up to n bytes from the descriptor's own position (which moves on); fewer only at the end of
// the data or on an error.
size_t fio_readUpTo(int fd, void* out, size_t n);
bool fio_writeAt(int fd, int64_t offset, const void* data, size_t n);
// Whether [offset, offset + count * size) lies inside a file of fileSize bytes (no overflow).
bool fio_fits(int64_t offset, int64_t count, int64_t size, int64_t fileSize);

// Hands out fixed-size records from [begin, end) of a file through a buffer.
class FioReader {
  public:
    FioReader(int fd, int64_t begin, int64_t end, size_t bufferSize = 64 * 1024);
    // The next n bytes (n at most the buffer size), or null when they cannot all be read; the
    // reader then stays failed.
    const uint8_t* next(size_t n) {
        if (!ok_ || fill_ - head_ < n) return refill(n);
        const uint8_t* p = buf_.data() + head_;
        head_ += n;
        pos_ += int64_t(n);
        return p;
    }
    // File offset of the next byte to be handed out.
    int64_t position() const { return pos_; }
    bool ok() const { return ok_; }

  private:
    const uint8_t* refill(size_t n);

    int fd_;
    int64_t pos_;  // file offset of buf_[head_]
    int64_t end_;
    std::vector<uint8_t> buf_;
    size_t head_ = 0;
    size_t fill_ = 0;
    bool ok_;
};

// Collects bytes for consecutive file offsets and writes them in large pieces. The first failed
// write fails the writer; flush() reports it.
class FioWriter {
  public:
    FioWriter(int fd, int64_t offset, size_t bufferSize = 64 * 1024);
    bool put(const void* data, size_t n);
    // Room for n bytes at the end of the buffer, to be filled by the caller; null after a failure.
    uint8_t* reserve(size_t n) {
        if (!ok_ || used_ + n > capacity_) return makeRoom(n);
        uint8_t* p = buf_.get() + used_;
        used_ += n;
        return p;
    }
    bool flush();
    // File offset behind the last byte put.
    int64_t position() const { return start_ + int64_t(used_); }
    bool ok() const { return ok_; }

  private:
    uint8_t* makeRoom(size_t n);

    int fd_;
    int64_t start_;  // file offset of buf_[0]
    size_t capacity_;
    std::unique_ptr<uint8_t[]> buf_;  // capacity_ bytes, used_ of them put
    size_t used_ = 0;
    bool ok_ = true;
};
