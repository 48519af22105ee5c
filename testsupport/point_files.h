// Point files built byte by byte for the tests, independent of the code that writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/file_io.h"
#include "core/system.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"

namespace kaltest {

// One 20-byte point of a raw point stream.
struct RawPoint {
    int32_t code;
    double x, y;
    bool operator==(const RawPoint&) const = default;
};

// The extent of a raw point stream's header: min x, min y, max x, max y.
struct StreamExtent {
    double minX = -1, minY = -2, maxX = 30, maxY = 40;
};

// A raw point stream (version 512): its 90-byte header with the count (the number of points
// unless given), the extent ((-1, -2)..(30, 40) unless given) and the same frame, then the points.
inline std::vector<uint8_t> rawPointStream(const std::vector<RawPoint>& points, int32_t count = -1,
                                           StreamExtent e = {}) {
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(512);
    w.i32le(count < 0 ? int32_t(points.size()) : count);
    // min x, min y, max x, max y; the frame's left, right, bottom, top
    for (double v : {e.minX, e.minY, e.maxX, e.maxY, e.minX, e.maxX, e.minY, e.maxY})
        w.f64le(v);
    w.zeros(16);
    for (const RawPoint& p : points) {
        w.i32le(p.code);
        w.f64le(p.x);
        w.f64le(p.y);
    }
    return w.data();
}

// A new file in the private temp directory holding rawPointStream(points, -1, e); its plain name,
// empty when it could not be written.
inline std::string rawPointFile(const std::vector<RawPoint>& points, StreamExtent e = {}) {
    const std::vector<uint8_t> data = rawPointStream(points, -1, e);
    char name[64] = "";
    const UniqueFd fd(sys_createTempFile(name, sizeof name));
    if (!fd.valid()) return "";
    return fio_writeAt(fd.get(), 0, data.data(), data.size()) ? name : "";
}

// One point of a compact contour file.
struct CompactRec {
    int16_t code;
    float x, y;
};

// A compact contour file (version 1024): the header with the count, point offset 128 and the
// reference size, then the points; no loop table.
inline std::vector<uint8_t> compactFile(const std::vector<CompactRec>& points, float refW = 0,
                                        float refH = 0) {
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(1024);
    w.zeros(2);
    w.i32le(int32_t(points.size()));
    w.i32le(128);
    w.zeros(128 - 16);
    for (const CompactRec& p : points) {
        w.i16le(p.code);
        w.f32le(p.x);
        w.f32le(p.y);
    }
    std::vector<uint8_t> b = w.data();
    bytes::putF32le(b.data() + 52, refW);
    bytes::putF32le(b.data() + 56, refH);
    return b;
}

// The points of a compact file (count at offset 8, 10-byte points from offset 128) or of a raw
// stream (count at offset 6, 20-byte points from offset 90).
inline std::vector<RawPoint> storedPoints(const std::string& file, bool raw) {
    size_t countAt = raw ? 6 : 8, first = raw ? 90 : 128, size = raw ? 20 : 10;
    std::vector<RawPoint> out;
    if (file.size() < first) return out;
    auto p = reinterpret_cast<const uint8_t*>(file.data());
    int32_t n = int32_t(bytes::getU32le(p + countAt));
    for (int32_t i = 0; i < n && first + size * size_t(i + 1) <= file.size(); ++i) {
        const uint8_t* q = p + first + size * size_t(i);
        out.push_back(raw ? RawPoint{int32_t(bytes::getU32le(q)), bytes::getF64le(q + 4),
                                     bytes::getF64le(q + 12)}
                          : RawPoint{int16_t(bytes::getU16le(q)), bytes::getF32le(q + 2),
                                     bytes::getF32le(q + 6)});
    }
    return out;
}
inline std::vector<RawPoint> compactPoints(const std::string& file) {
    return storedPoints(file, false);
}
inline std::vector<RawPoint> rawPoints(const std::string& file) {
    return storedPoints(file, true);
}

}  // namespace kaltest
