/*
 * Backs the settings objects with two seekable streams, one over a memory buffer that grows on
 * write and one that reads a plain file. Each keeps its own position, refuses seeks past its
 * length and answers a short count at the end. The public read() reaches doRead only while the
 * stream has not been ended.
 */
#include "colourmgmt/settings_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

bool MemorySettingsStream::write(const void* buf, size_t n) {
    try {
        // Growing comes before any change to pos_, so a failed allocation leaves the contents and
        // the position as they were.
        if (pos_ + n > data_.size()) data_.resize(pos_ + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (n) std::memcpy(data_.data() + pos_, buf, n);
    pos_ += n;
    return true;
}

bool MemorySettingsStream::seek(uint64_t pos) {
    if (pos > data_.size()) return false;
    pos_ = size_t(pos);
    return true;
}

size_t MemorySettingsStream::doRead(void* buf, size_t n) {
    // At the end of the data the difference is 0, so nothing is copied.
    size_t got = std::min(n, data_.size() - pos_);
    if (got) std::memcpy(buf, data_.data() + pos_, got);
    pos_ += got;
    return got;
}

bool FileSettingsStream::open(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Only a regular file has an st_size that can serve as the length.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    fd_ = std::move(fd);
    pos_ = 0;
    size_ = uint64_t(st.st_size);
    return true;
}

bool FileSettingsStream::seek(uint64_t pos) {
    if (!fd_.valid() || pos > size_) return false;
    pos_ = pos;
    return true;
}

size_t FileSettingsStream::doRead(void* buf, size_t n) {
    size_t got = 0;
    while (fd_.valid() && got < n) {
        // Reading at pos_ + got leaves the descriptor's own offset out of it, so seek only has to
        // set pos_.
        ssize_t r = ::pread(fd_.get(), static_cast<char*>(buf) + got, n - got, off_t(pos_ + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
    }
    pos_ += got;
    return got;
}
