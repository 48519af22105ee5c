/*
 * Reads a file through a buffer that is a window onto it: pos_ is the file offset of the window's
 * first byte and at_ the next byte to take, so their sum is the reading position. Taking bytes,
 * singly, in blocks or as tokens, refills through fill once at_ reaches have_, while seek moves
 * the window without reading.
 */
#include "exchange/import_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/file_io.h"

namespace {

// The blanks between tokens: white space, and a zero byte, which no token can hold.
constexpr bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0;
}

}  // namespace

bool ImportReader::open(const char* path) {
    fd_.reset(::open(path, O_RDONLY | O_CLOEXEC));
    pos_ = 0;
    at_ = have_ = 0;
    size_ = 0;
    if (!fd_.valid()) return false;
    const int64_t s = fio_size(fd_.get());
    size_ = s > 0 ? s : 0;
    return true;
}

bool ImportReader::fill() {
    if (!fd_.valid()) return false;
    // The window is used up here, so adding have_ before clearing it keeps tell unchanged, even
    // when the read then fails at the end.
    pos_ += int64_t(have_);
    at_ = have_ = 0;
    for (;;) {
        const ssize_t n = ::pread(fd_.get(), buf_, sizeof buf_, pos_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        have_ = size_t(n);
        return true;
    }
}

bool ImportReader::seek(int64_t offset) {
    if (!fd_.valid()) return false;
    offset = std::clamp<int64_t>(offset, 0, std::max<int64_t>(size_, 0));
    // A target inside the window or just at its end keeps the buffered bytes.
    if (offset >= pos_ && offset <= pos_ + int64_t(have_)) {
        at_ = size_t(offset - pos_);
        return true;
    }
    pos_ = offset;
    at_ = have_ = 0;
    return true;
}

size_t ImportReader::read(void* out, size_t n) {
    auto* o = static_cast<unsigned char*>(out);
    size_t done = 0;
    while (done < n) {
        if (at_ == have_ && !fill()) break;
        const size_t k = std::min(n - done, have_ - at_);
        std::memcpy(o + done, buf_ + at_, k);
        at_ += k;
        done += k;
    }
    return done;
}

size_t ImportReader::readToken(char* out, size_t max) {
    int c;
    do {
        c = get();
    } while (c >= 0 && isBlank(c));
    size_t n = 0;
    while (c >= 0) {
        out[n++] = char(c);
        if (n == max) break;
        c = peek();
        if (c < 0 || isBlank(c)) break;
        // The peeked character is taken; a blank that ends the token stays unread. With max 4,
        // "abcdef" gives "abcd", then "ef".
        ++at_;
    }
    out[n] = '\0';
    return n;
}
