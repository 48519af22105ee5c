// Loop files for the Boolean tests: written into the private temp directory byte by byte, read
// back as loops, and measured independently of the code under test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/system.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "point_files.h"

namespace kaltest {

struct XY {
    double x, y;
};
using Ring = std::vector<XY>;  // without the closing point

// A loop as the stream holds it: start code 1, line points, the start again to close.
inline std::vector<RawPoint> loopPoints(const Ring& r) {
    std::vector<RawPoint> out;
    for (size_t i = 0; i < r.size(); ++i)
        out.push_back({i == 0 ? 1 : 2, r[i].x, r[i].y});
    out.push_back({2, r[0].x, r[0].y});
    return out;
}

inline std::vector<RawPoint> loopsPoints(const std::vector<Ring>& rings) {
    std::vector<RawPoint> out;
    for (const Ring& r : rings) {
        auto p = loopPoints(r);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A new temp file holding the points; its plain name.
inline std::string makeLoopFile(const std::vector<RawPoint>& points) {
    std::string name = rawPointFile(points);
    EXPECT_FALSE(name.empty());
    return name;
}

inline std::vector<RawPoint> readLoopFile(const std::string& name) {
    std::string s = readFile(path_join(sys_kindDirectory(FILE_KIND_TEMP), name));
    std::vector<RawPoint> out;
    if (s.size() < 90) return out;
    auto* b = reinterpret_cast<const uint8_t*>(s.data());
    int32_t n = int32_t(bytes::getU32le(b + 6));
    for (int32_t i = 0; i < n && 90 + 20 * size_t(i + 1) <= s.size(); ++i) {
        const uint8_t* p = b + 90 + 20 * i;
        out.push_back(
            {int32_t(bytes::getU32le(p)), bytes::getF64le(p + 4), bytes::getF64le(p + 12)});
    }
    return out;
}

// The loops of a stream: a code-1 point opens one; the closing point is left off when it repeats
// the start.
inline std::vector<Ring> splitLoops(const std::vector<RawPoint>& pts) {
    std::vector<Ring> out;
    for (const RawPoint& p : pts) {
        if ((p.code & 0xF) == 1 || out.empty()) out.emplace_back();
        out.back().push_back({p.x, p.y});
    }
    for (Ring& r : out)
        if (r.size() > 1 && std::fabs(r.front().x - r.back().x) < 1e-9 &&
            std::fabs(r.front().y - r.back().y) < 1e-9)
            r.pop_back();
    return out;
}

inline double signedArea(const Ring& r) {
    double a = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const XY& p = r[i];
        const XY& q = r[(i + 1) % r.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Area of consistently oriented loops (holes run against their outer loop).
inline double totalArea(const std::vector<Ring>& rings) {
    double a = 0;
    for (const Ring& r : rings)
        a += signedArea(r);
    return std::fabs(a);
}

inline size_t distinctVertices(const std::vector<Ring>& rings) {
    std::set<std::pair<double, double>> seen;
    for (const Ring& r : rings)
        for (const XY& p : r)
            seen.insert({p.x, p.y});
    return seen.size();
}

// Whether two non-adjacent edges of the loop cross or touch.
inline bool selfCrossing(const Ring& r) {
    size_t n = r.size();
    auto orient = [](XY a, XY b, XY c) {
        double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        return v > 1e-12 ? 1 : v < -1e-12 ? -1 : 0;
    };
    auto onSeg = [](XY a, XY b, XY p) {
        return std::min(a.x, b.x) - 1e-12 <= p.x && p.x <= std::max(a.x, b.x) + 1e-12 &&
               std::min(a.y, b.y) - 1e-12 <= p.y && p.y <= std::max(a.y, b.y) + 1e-12;
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            if (j == i + 1 || (i == 0 && j == n - 1)) continue;
            XY a = r[i], b = r[(i + 1) % n], c = r[j], d = r[(j + 1) % n];
            int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a),
                o4 = orient(c, d, b);
            if (o1 != o2 && o3 != o4 && o1 * o2 <= 0 && o3 * o4 <= 0 && (o1 || o2 || o3 || o4))
                return true;
            if ((o1 == 0 && onSeg(a, b, c)) || (o2 == 0 && onSeg(a, b, d)) ||
                (o3 == 0 && onSeg(c, d, a)) || (o4 == 0 && onSeg(c, d, b)))
                return true;
        }
    return false;
}

inline Ring randomStar(std::mt19937& rng, double cx, double cy) {
    // One vertex in each of n equal sectors: the gaps stay below half a turn, so the loop is
    // simple around its centre.
    std::uniform_int_distribution<int> count(5, 24);
    std::uniform_real_distribution<double> jitter(0, 0.9), radius(2, 10);
    int n = count(rng);
    Ring r;
    for (int k = 0; k < n; ++k) {
        double a = (k + jitter(rng)) * 2 * M_PI / n;
        double d = radius(rng);
        r.push_back({cx + d * std::cos(a), cy + d * std::sin(a)});
    }
    return r;
}

inline Ring square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The oracle's area of subject after the operation with clip, both regions by the even-odd rule.
inline double clipperArea(const std::vector<Ring>& subject, const std::vector<Ring>& clip,
                          ClipperLib::ClipType type) {
    constexpr double kScale = 1e9;
    auto paths = [](const std::vector<Ring>& rings) {
        ClipperLib::Paths out;
        for (const Ring& r : rings) {
            ClipperLib::Path p;
            for (const XY& q : r)
                p.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(q.x * kScale)),
                                                 ClipperLib::cInt(std::llround(q.y * kScale))));
            out.push_back(p);
        }
        return out;
    };
    ClipperLib::Clipper c;
    c.AddPaths(paths(subject), ClipperLib::ptSubject, true);
    c.AddPaths(paths(clip), ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(type, out, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    double area = 0;
    for (const auto& p : out)
        area += ClipperLib::Area(p);
    return std::fabs(area) / (kScale * kScale);
}

}  // namespace kaltest
