/*
 * Reads and writes fixed-size fields in memory and moves whole buffers through stdio. Reader's
 * field methods go through take(), which checks the remaining length and advances pos_; once it
 * fails, ok_ stays false and later reads give zero values. Writer's multi-byte numbers are encoded
 * into a small array and appended by bytes().
 */
#include "platform/bytes.h"

namespace bytes {

// An offset equal to the size is accepted and leaves nothing to read.
bool Reader::seek(size_t offset) {
    if (!ok_ || offset > data_.size()) {
        ok_ = false;
        return false;
    }
    pos_ = offset;
    return true;
}

bool Reader::skip(size_t n) {
    if (!ok_) return false;
    return n == 0 || take(n) != nullptr;
}

const uint8_t* Reader::take(size_t n) {
    // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + n could. With 10
    // bytes and pos_ at 8, take(4) fails as 4 > 2, and pos_ stays at 8.
    if (!ok_ || n > data_.size() - pos_) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
}

uint8_t Reader::u8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
}
uint16_t Reader::u16le() {
    const uint8_t* p = take(2);
    return p ? getU16le(p) : 0;
}
uint32_t Reader::u32le() {
    const uint8_t* p = take(4);
    return p ? getU32le(p) : 0;
}
uint16_t Reader::u16be() {
    const uint8_t* p = take(2);
    return p ? getU16be(p) : 0;
}
uint32_t Reader::u32be() {
    const uint8_t* p = take(4);
    return p ? getU32be(p) : 0;
}
float Reader::f32le() {
    const uint8_t* p = take(4);
    return p ? getF32le(p) : 0.0f;
}
double Reader::f64le() {
    const uint8_t* p = take(8);
    return p ? getF64le(p) : 0.0;
}

bool Reader::read(void* out, size_t n) {
    if (n == 0) return ok_;
    const uint8_t* p = take(n);
    if (!p) {
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, p, n);
    return true;
}

std::string Reader::text(size_t n) {
    if (n == 0) return {};
    const uint8_t* p = take(n);
    if (!p) return {};
    size_t len = 0;
    // All n bytes are consumed even when the text ends sooner, so the next read starts after the
    // whole field.
    while (len < n && p[len] != 0)
        ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

void Writer::u16le(uint16_t v) {
    uint8_t b[2];
    putU16le(b, v);
    bytes(b, 2);
}
void Writer::u32le(uint32_t v) {
    uint8_t b[4];
    putU32le(b, v);
    bytes(b, 4);
}
void Writer::u16be(uint16_t v) {
    uint8_t b[2];
    putU16be(b, v);
    bytes(b, 2);
}
void Writer::u32be(uint32_t v) {
    uint8_t b[4];
    putU32be(b, v);
    bytes(b, 4);
}
void Writer::f32le(float v) {
    uint8_t b[4];
    putF32le(b, v);
    bytes(b, 4);
}
void Writer::f64le(double v) {
    uint8_t b[8];
    putF64le(b, v);
    bytes(b, 8);
}
void Writer::bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
}
void Writer::text(std::string_view s, size_t n) {
    if (n == 0) return;
    // One byte is kept for a NUL: in a field of 8, "abc" gives 3 bytes and 5 zeros, a ten-letter
    // text 7 bytes and 1 zero.
    size_t len = s.size() < n - 1 ? s.size() : n - 1;
    bytes(s.data(), len);
    zeros(n - len);
}
bool Writer::patchU32le(size_t offset, uint32_t v) {
    if (offset > buf_.size() || buf_.size() - offset < 4) return false;
    putU32le(buf_.data() + offset, v);
    return true;
}

bool readExact(std::FILE* f, void* out, size_t n) {
    return n == 0 || (f && std::fread(out, 1, n, f) == n);
}

bool writeAll(std::FILE* f, const void* data, size_t n) {
    return n == 0 || (f && std::fwrite(data, 1, n, f) == n);
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, f);
        out.insert(out.end(), chunk, chunk + n);
        // A short read means end of file or an error, told apart by ferror; a file of exactly
        // 65536 bytes takes a second, empty read.
        if (n < sizeof chunk) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

}  // namespace bytes
