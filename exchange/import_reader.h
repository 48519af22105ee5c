// The import's reading of a source file: binary, buffered, with the position in the file kept, so
// that the conversion can read tokens, read lines ahead and go back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/unique_fd.h"

class ImportReader {
  public:
    // Opens the file for reading; false when it cannot be opened.
    bool open(const char* path);
    bool isOpen() const { return fd_.valid(); }
    void close() { fd_.reset(); }
    // The file's size, 0 when unknown.
    int64_t size() const { return size_; }
    int64_t tell() const { return pos_ + int64_t(at_); }
    // Positions the reading at offset (kept within the file); false when the file refuses it.
    bool seek(int64_t offset);
    // The next byte, -1 at the end of the file.
    int get() {
        if (at_ == have_ && !fill()) return -1;
        return buf_[at_++];
    }
    // Looks at the next byte without taking it; -1 at the end.
    int peek() {
        if (at_ == have_ && !fill()) return -1;
        return buf_[at_];
    }
    // Up to n bytes; the number read.
    size_t read(void* out, size_t n);
    // The next run of at most max characters that are neither white space nor zero, after the
    // white space before it, into out with its end mark (out holds max + 1). Its length; 0 at the
    // end of the file.
    size_t readToken(char* out, size_t max);

  private:
    bool fill();

    UniqueFd fd_;
    int64_t size_ = 0;
    int64_t pos_ = 0;  // file offset of buf_[0]
    size_t at_ = 0, have_ = 0;
    unsigned char buf_[32768];
};
