/*
 * Moves whole byte ranges between memory and open descriptors, repeating partial transfers until
 * the count is reached or the call fails. FioReader and FioWriter buffer on top of fio_readAt()
 * and fio_writeAt() and keep their own file offsets. Their inline next() and reserve() serve
 * requests from the buffer and come to refill() and makeRoom() only when it does not suffice. A
 * failure is lasting in both classes. FioWriter writes nothing on destruction, so flush() must be
 * the last call.
 */
#include "core/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

int64_t fio_size(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

int64_t fio_tell(int fd) {
    if (fd < 0) return -1;
    return int64_t(::lseek(fd, 0, SEEK_CUR));
}

bool fio_seek(int fd, int64_t offset) {
    return fd >= 0 && offset >= 0 && ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset);
}

bool fio_readAt(int fd, int64_t offset, void* out, size_t n) {
    if (fd < 0 || offset < 0) return false;
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        ssize_t got = ::pread(fd, p, n, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        // A result of 0 is the end of the file with bytes still wanted, thus a failure; out may
        // then be partly filled.
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
        offset += got;
    }
    return true;
}

size_t fio_readUpTo(int fd, void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
    }
    return got;
}

bool fio_writeAt(int fd, int64_t offset, const void* data, size_t n) {
    if (fd < 0 || offset < 0) return false;
    auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t put = ::pwrite(fd, p, n, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, as the loop would otherwise not end.
        if (put <= 0) return false;
        p += put;
        n -= size_t(put);
        offset += put;
    }
    return true;
}

bool fio_fits(int64_t offset, int64_t count, int64_t size, int64_t fileSize) {
    if (offset < 0 || count < 0 || size < 0 || fileSize < 0 || offset > fileSize) return false;
    if (size == 0 || count == 0) return true;
    // Divides instead of multiplying, which could overflow. With offset 100, size 12 and a file of
    // 200 bytes, 100 / 12 gives 8: a count of 8 fits, 9 does not.
    return count <= (fileSize - offset) / size;
}

FioReader::FioReader(int fd, int64_t begin, int64_t end, size_t bufferSize)
    : fd_(fd),
      pos_(begin),
      end_(end),
      // A short range needs no more than itself (readers of many small ranges fill no large
      // buffers).
      buf_(end > begin ? size_t(std::min<int64_t>(end - begin, int64_t(bufferSize))) : 0),
      ok_(fd >= 0 && begin >= 0 && end >= begin) {}

const uint8_t* FioReader::refill(size_t n) {
    // A request larger than the buffer fails the reader for good, even if the range holds enough
    // bytes.
    if (!ok_ || n > buf_.size()) {
        ok_ = false;
        return nullptr;
    }
    if (fill_ - head_ < n) {
        // Move the rest to the front and fill the buffer behind it.
        size_t rest = fill_ - head_;
        std::memmove(buf_.data(), buf_.data() + head_, rest);
        // pos_ belongs to the byte at head_, so with pos_ 1000 and 10 bytes left over, reading
        // goes on at 1010.
        int64_t fileAt = pos_ + int64_t(rest);
        size_t want = buf_.size() - rest;
        // The range ends at end_ even where the file goes on.
        if (int64_t(want) > end_ - fileAt) want = size_t(end_ - fileAt);
        head_ = 0;
        fill_ = rest;
        if (want > 0 && !fio_readAt(fd_, fileAt, buf_.data() + rest, want)) {
            ok_ = false;
            return nullptr;
        }
        fill_ += want;
        if (fill_ < n) {
            ok_ = false;
            return nullptr;
        }
    }
    const uint8_t* p = buf_.data() + head_;
    head_ += n;
    pos_ += int64_t(n);
    return p;
}

FioWriter::FioWriter(int fd, int64_t offset, size_t bufferSize)
    : fd_(fd), start_(offset), capacity_(bufferSize), buf_(new uint8_t[bufferSize]) {
    ok_ = fd >= 0 && offset >= 0;
}

bool FioWriter::put(const void* data, size_t n) {
    uint8_t* p = reserve(n);
    if (!p) return false;
    std::memcpy(p, data, n);
    return true;
}

uint8_t* FioWriter::makeRoom(size_t n) {
    if (!ok_) return nullptr;
    // The buffer is emptied first, which also covers the replacement below: a piece larger than
    // capacity_ always takes this path, so no unwritten bytes are lost with the old buffer.
    // Pointers from earlier reserve() calls must not be used after this.
    if (used_ + n > capacity_ && !flush()) return nullptr;
    if (n > capacity_) {
        // A piece larger than the buffer gets a buffer of its size.
        buf_.reset(new uint8_t[n]);
        capacity_ = n;
    }
    uint8_t* p = buf_.get() + used_;
    used_ += n;
    return p;
}

bool FioWriter::flush() {
    if (!ok_) return false;
    if (used_ > 0) {
        if (!fio_writeAt(fd_, start_, buf_.get(), used_)) {
            ok_ = false;
            return false;
        }
        // Moves on by the amount that used_ loses, so position() is the same before and after a
        // flush.
        start_ += int64_t(used_);
        used_ = 0;
    }
    return true;
}
