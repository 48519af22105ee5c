// Bounded little- and big-endian access to stored records.
//
// Stored records are read and written field by field with their exact sizes; a read past the end
// of the data never returns garbage: it fails, and the reader stays failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace bytes {

inline uint16_t getU16le(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t getU32le(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t getU64le(const uint8_t* p) {
    return uint64_t(getU32le(p)) | (uint64_t(getU32le(p + 4)) << 32);
}
inline uint16_t getU16be(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t getU32be(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline float getF32le(const uint8_t* p) {
    uint32_t u = getU32le(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double getF64le(const uint8_t* p) {
    uint64_t u = getU64le(p);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

inline void putU16le(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putU32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void putU64le(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void putU16be(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void putU32be(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void putF32le(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putU32le(p, u);
}
inline void putF64le(uint8_t* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    putU64le(p, u);
}

// Reads fields from a buffer. Every read checks the remaining length; after the first short read
// ok() is false and every further read answers zero.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    Reader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data), size) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t size() const { return data_.size(); }
    size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    // Moves to an absolute offset; an offset past the end fails the reader.
    bool seek(size_t offset);
    bool skip(size_t n);

    uint8_t u8();
    int8_t i8() { return int8_t(u8()); }
    uint16_t u16le();
    int16_t i16le() { return int16_t(u16le()); }
    uint32_t u32le();
    int32_t i32le() { return int32_t(u32le()); }
    uint16_t u16be();
    int16_t i16be() { return int16_t(u16be()); }
    uint32_t u32be();
    int32_t i32be() { return int32_t(u32be()); }
    float f32le();
    double f64le();
    // Copies n bytes; on a short read the destination is zeroed.
    bool read(void* out, size_t n);
    // A fixed-size text field: at most n bytes, cut at the first NUL.
    std::string text(size_t n);

  private:
    const uint8_t* take(size_t n);
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends fields to a growing buffer.
class Writer {
  public:
    Writer() = default;
    const std::vector<uint8_t>& data() const { return buf_; }
    std::vector<uint8_t>& data() { return buf_; }
    size_t size() const { return buf_.size(); }

    void u8(uint8_t v) { buf_.push_back(v); }
    void i8(int8_t v) { u8(uint8_t(v)); }
    void u16le(uint16_t v);
    void i16le(int16_t v) { u16le(uint16_t(v)); }
    void u32le(uint32_t v);
    void i32le(int32_t v) { u32le(uint32_t(v)); }
    void u16be(uint16_t v);
    void u32be(uint32_t v);
    void f32le(float v);
    void f64le(double v);
    void bytes(const void* p, size_t n);
    void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }
    // A fixed-size text field: the text cut to n - 1 bytes, padded with NULs to n.
    void text(std::string_view s, size_t n);
    // Overwrites already written bytes (back-patching offsets); false when out of range.
    bool patchU32le(size_t offset, uint32_t v);

  private:
    std::vector<uint8_t> buf_;
};

// Whole-buffer I/O on stdio streams. A short read or write is a failure.
bool readExact(std::FILE* f, void* out, size_t n);
bool writeAll(std::FILE* f, const void* data, size_t n);
// Reads a whole file; false when it cannot be opened or read.
bool readFile(const std::string& path, std::vector<uint8_t>& out);

}  // namespace bytes
