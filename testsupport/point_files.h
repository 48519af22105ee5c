// Point files built byte by byte for the tests, independent of the code that writes them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bytes.h"

namespace kaltest {

// One 20-byte point of a raw point stream.
struct RawPoint {
    int32_t code;
    double x, y;
    bool operator==(const RawPoint&) const = default;
};

// A raw point stream (version 512): its 90-byte header with the count (the number of points
// unless given), the extent (-1, -2)..(30, 40) and the same frame, then the points.
inline std::vector<uint8_t> rawPointStream(const std::vector<RawPoint>& points,
                                           int32_t count = -1) {
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(512);
    w.i32le(count < 0 ? int32_t(points.size()) : count);
    // min x, min y, max x, max y; the frame's left, right, bottom, top
    for (double v : {-1.0, -2.0, 30.0, 40.0, -1.0, 30.0, -2.0, 40.0})
        w.f64le(v);
    w.zeros(16);
    for (const RawPoint& p : points) {
        w.i32le(p.code);
        w.f64le(p.x);
        w.f64le(p.y);
    }
    return w.data();
}

}  // namespace kaltest
