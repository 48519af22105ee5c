// Foreign font and logo files that the converter reads, written byte by byte from outlines the
// tests define, for the tests and the fuzz seeds: FDS fonts, IK fonts with their DK kerning files,
// and URW logos. Independent of the code that reads them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"

namespace kaltest {

using Bytes = std::vector<uint8_t>;

// A point with the foreign formats' code: 12 loop start, 13 corner, 14 curve, others joint.
struct ForeignPoint {
    int code;
    int x, y;
};
using ForeignOutline = std::vector<ForeignPoint>;

inline void put16(Bytes& b, size_t at, int v) {
    bytes::putU16le(b.data() + at, uint16_t(v));
}
inline void put32(Bytes& b, size_t at, int64_t v) {
    bytes::putU32le(b.data() + at, uint32_t(v));
}

// A closed rectangle loop: start, three corners and the start again as a corner.
inline ForeignOutline box(int x0, int y0, int x1, int y1) {
    return {{12, x0, y0}, {13, x1, y0}, {13, x1, y1}, {13, x0, y1}, {13, x0, y0}};
}
inline ForeignOutline joined(ForeignOutline a, const ForeignOutline& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- FDS fonts --------------------------------------------------------------------------------

struct FdsChar {
    int16_t value = 500;  // +0: 0 .. 1000
    int16_t left = 0, width = 0, right = 0;
    int16_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    ForeignOutline points;  // none: the entry's point offset is 0
};

// Kerning matrix, 100 entries, and each character's points followed by its 26-byte header.
inline Bytes fdsFile(const std::map<int, FdsChar>& chars,
                     const std::vector<std::pair<std::pair<int, int>, int>>& kerning = {}) {
    Bytes b(20000 + 2600, 0);
    for (const auto& [pair, v] : kerning)
        put16(b, size_t(pair.first * 100 + pair.second) * 2, v);
    for (const auto& [e, c] : chars) {
        const size_t at = 20000 + size_t(e) * 26;
        put16(b, at, c.value);
        put16(b, at + 2, int(c.points.size()));
        put16(b, at + 4, c.left);
        put16(b, at + 6, c.width);
        put16(b, at + 8, c.right);
        put16(b, at + 10, c.xMin);
        put16(b, at + 12, c.xMax);
        put16(b, at + 14, c.yMin);
        put16(b, at + 16, c.yMax);
        if (c.points.empty()) continue;
        const size_t points = b.size();
        b.resize(points + c.points.size() * 6 + 26, 0);
        for (size_t k = 0; k < c.points.size(); ++k) {
            put16(b, points + k * 6, c.points[k].code);
            put16(b, points + k * 6 + 2, c.points[k].x);
            put16(b, points + k * 6 + 4, c.points[k].y);
        }
        put32(b, at + 18, int64_t(points) - 20000);
        put32(b, at + 22, int64_t(points + c.points.size() * 6) - 20000);
    }
    return b;
}
// Where an FDS entry keeps its point offset.
inline size_t fdsPointOffsetAt(int entry) {
    return 20000 + size_t(entry) * 26 + 18;
}

// --- IK fonts and DK kerning files --------------------------------------------------------------

struct IkChar {
    uint16_t number = 0;  // URW character number
    uint16_t used = 0;    // +0 of the table entry; 65535: not in use
    bool record = true;   // false: block 0
    int16_t xMin = 0, xMax = 0, leftRef = 0, rightRef = 0, yMin = 0;
    ForeignOutline points;
};

// The 256-byte header ("SIGNUS P" at 11, the name at 146), the 256-entry character table at 288
// and each character's record on a 32-byte block.
inline Bytes ikFile(const std::vector<IkChar>& chars, const std::string& name = "TESTFONT.IK") {
    Bytes b(288 + 256 * 10, 0);
    std::memcpy(b.data() + 11, "SIGNUS P", 8);
    for (size_t k = 0; k < 12; ++k)
        b[146 + k] = k < name.size() ? uint8_t(name[k]) : uint8_t(' ');
    for (int e = 0; e < 256; ++e)
        put16(b, 288 + size_t(e) * 10, 65535);
    for (size_t e = 0; e < chars.size() && e < 256; ++e) {
        const IkChar& c = chars[e];
        const size_t entry = 288 + e * 10;
        put16(b, entry, c.used);
        put16(b, entry + 2, c.number);
        if (!c.record) continue;
        b.resize((b.size() + 31) / 32 * 32, 0);
        const size_t at = b.size();
        put16(b, entry + 6, int(at / 32));
        const size_t n = c.points.size();
        b.resize(at + 14 + n + (n & 1) + 4 * n, 0);
        put16(b, at, int(n));
        put16(b, at + 2, c.xMin);
        put16(b, at + 4, c.xMax);
        put16(b, at + 6, c.leftRef);
        put16(b, at + 8, c.rightRef);
        put16(b, at + 12, c.yMin);
        const size_t xs = at + 14 + n + (n & 1), ys = xs + 2 * n;
        for (size_t k = 0; k < n; ++k) {
            b[at + 14 + k] = uint8_t(c.points[k].code);
            put16(b, xs + 2 * k, c.points[k].x);
            put16(b, ys + 2 * k, c.points[k].y);
        }
    }
    return b;
}
// Where the record of the table entry e starts (its block times 32).
inline size_t ikRecordAt(const Bytes& ik, int e) {
    return size_t(bytes::getU16le(ik.data() + 288 + size_t(e) * 10 + 6)) * 32;
}

// The block table at 288 and 19 blocks of 5 rows of 95 kerning values for the printable codes.
inline Bytes dkFile(const std::vector<std::pair<std::pair<char, char>, int>>& pairs) {
    Bytes b(288 + 44 * 10, 0);
    for (int block = 0; block < 19; ++block) {
        b.resize((b.size() + 31) / 32 * 32, 0);
        put16(b, 288 + size_t(block) * 10 + 6, int(b.size() / 32));
        b.resize(b.size() + 4 + 5 * 95 * 2, 0);
    }
    for (const auto& [pair, v] : pairs) {
        const int c1 = pair.first - 32, c2 = pair.second - 32;
        const size_t block = size_t(bytes::getU16le(b.data() + 288 + size_t(c1 / 5) * 10 + 6)) * 32;
        put16(b, block + 4 + size_t((c1 % 5) * 95 + c2) * 2, v);
    }
    return b;
}

// --- URW logos --------------------------------------------------------------------------------

struct LogoRecord {
    int type;
    int dx, dy;
};

// "o", 0, blank, "2", the header up to 156 and the 6-byte records.
inline Bytes urwLogo(const std::vector<LogoRecord>& records) {
    Bytes b(156, 0);
    b[0] = 111;
    b[2] = 32;
    b[3] = 50;
    for (const LogoRecord& r : records) {
        const size_t at = b.size();
        b.resize(at + 6, 0);
        b[at] = uint8_t(r.type);
        put16(b, at + 2, r.dx);
        put16(b, at + 4, r.dy);
    }
    return b;
}
// A logo of the outline's points (codes 12 to 15 as record types), moved to from the origin,
// behind a section mark and ended by a type-0 record.
inline Bytes urwLogoOf(const ForeignOutline& points) {
    std::vector<LogoRecord> r{{11, 0, 0}};
    int x = 0, y = 0;
    for (const ForeignPoint& p : points) {
        r.push_back({p.code, p.x - x, p.y - y});
        x = p.x;
        y = p.y;
    }
    r.push_back({0, 0, 0});
    return urwLogo(r);
}

// --- 2.x fonts and logos ----------------------------------------------------------------------

// A point of the 2.x files: code byte, x, y.
struct V2Point {
    int code;
    int x, y;
};

struct V2Glyph {
    int16_t left = 0, right = 0, width = 0;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    uint8_t scale[4] = {0, 0, 0, 0x81};  // 1.0 in the older floating-point format
    std::vector<V2Point> points;
};

// The three files of a 2.x font set: INX (header with the point total + 1 at +7, the two texts
// at +32 and +62, then 145 records of 30 bytes), SPT (3 bytes, then the kerning rows) and DAT
// (the glyphs' points in slot order, 5 bytes each).
struct V2FontSet {
    Bytes inx, spt, dat;
};
inline V2FontSet v2Font(const std::map<int, V2Glyph>& glyphs,
                        const std::vector<std::pair<std::pair<int, int>, int>>& kerning = {},
                        const std::string& text = "Converted for tests",
                        const std::string& name = "Testschrift") {
    V2FontSet f;
    f.inx.assign(90 + 145 * 30, 0);
    f.spt.assign(3 + 145 * 145, 0);
    for (size_t k = 0; k < 28; ++k) {
        f.inx[32 + k] = k < text.size() ? uint8_t(text[k]) : uint8_t(' ');
        f.inx[62 + k] = k < name.size() ? uint8_t(name[k]) : uint8_t(' ');
    }
    for (const auto& [pair, v] : kerning)
        f.spt[3 + size_t(pair.first) * 145 + size_t(pair.second)] = uint8_t(int8_t(v));
    int next = 1;
    for (const auto& [slot, g] : glyphs) {
        const size_t at = 90 + size_t(slot) * 30;
        f.inx[at] = uint8_t(slot);
        put16(f.inx, at + 1, g.left);
        put16(f.inx, at + 3, g.right);
        put16(f.inx, at + 5, g.width);
        put16(f.inx, at + 7, g.points.empty() ? 0 : next);
        std::memcpy(f.inx.data() + at + 9, g.scale, 4);
        put16(f.inx, at + 13, g.xMin);
        put16(f.inx, at + 15, g.yMin);
        put16(f.inx, at + 17, g.xMax);
        put16(f.inx, at + 19, g.yMax);
        put16(f.inx, at + 21, int(g.points.size()));
        for (const V2Point& p : g.points) {
            const size_t d = f.dat.size();
            f.dat.resize(d + 5, 0);
            f.dat[d] = uint8_t(p.code);
            put16(f.dat, d + 1, p.x);
            put16(f.dat, d + 3, p.y);
            ++next;
        }
    }
    put16(f.inx, 7, next);
    return f;
}
// Where the INX record of a slot keeps its first point and its point count.
inline size_t v2FirstPointAt(int slot) {
    return 90 + size_t(slot) * 30 + 7;
}
inline size_t v2CountAt(int slot) {
    return 90 + size_t(slot) * 30 + 21;
}

// A 2.x logo: the header (a = 4 at +1, b = a + the point count at +3, the reference size at +6
// and +8) and the 5-byte points in 1/40 of the logo unit.
inline Bytes v2Logo(const std::vector<V2Point>& points, int refWidth = 0, int refHeight = 0) {
    Bytes b(15, 0);
    put16(b, 1, 4);
    put16(b, 3, 4 + int(points.size()));
    put16(b, 6, refWidth);
    put16(b, 8, refHeight);
    for (const V2Point& p : points) {
        const size_t at = b.size();
        b.resize(at + 5, 0);
        b[at] = uint8_t(p.code);
        put16(b, at + 1, p.x);
        put16(b, at + 3, p.y);
    }
    return b;
}

// --- Tafelon (big-endian) fonts and logos -------------------------------------------------------

inline void reverseBytes(Bytes& b, size_t at, size_t n) {
    std::reverse(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
}

// A font file of the system turned into Tafelon's layout: numbers big-endian, the character
// records 32 bytes long (their 16-bit fields at even offsets, the first two unused bytes at
// +24), the records at 109, the kerning table and the points behind them. backwards: the glyphs'
// points are stored from the last slot to the first.
inline Bytes tafelonFont(const Bytes& fnt, bool backwards = false) {
    const uint8_t* f = fnt.data();
    const size_t records = bytes::getU32le(f + 8), kerning = bytes::getU32le(f + 12),
                 points = bytes::getU32le(f + 16);
    const size_t kerningOut = 109 + 145 * 32, pointsOut = kerningOut + 145 * 145;
    Bytes b(pointsOut, 0);
    std::memcpy(b.data(), f, 109);
    reverseBytes(b, 0, 4);
    for (size_t at : {4, 6})
        reverseBytes(b, at, 2);
    for (size_t at : {8, 12, 16, 20})
        reverseBytes(b, at, 4);
    bytes::putU32be(b.data() + 8, 109);
    bytes::putU32be(b.data() + 12, uint32_t(kerningOut));
    bytes::putU32be(b.data() + 16, uint32_t(pointsOut));
    std::memcpy(b.data() + kerningOut, f + kerning, 145 * 145);
    for (int k = 0; k < 145; ++k) {
        const size_t slot = size_t(backwards ? 144 - k : k);
        const uint8_t* r = f + records + slot * 30;
        uint8_t* out = b.data() + 109 + slot * 32;
        out[0] = r[0];
        // left, right, width, first point at +2 .. +8; box and count at +14 .. +22; +24.
        const size_t from[] = {1, 3, 5, 7, 13, 15, 17, 19, 21, 23};
        const size_t to[] = {2, 4, 6, 8, 14, 16, 18, 20, 22, 24};
        for (size_t i = 0; i < 10; ++i)
            bytes::putU16be(out + to[i], bytes::getU16le(r + from[i]));
        for (size_t i = 0; i < 4; ++i)
            out[10 + i] = r[9 + 3 - i];
        const size_t count = bytes::getU16le(r + 21), first = bytes::getU16le(r + 7);
        if (count == 0) continue;
        bytes::putU16be(out + 8, uint16_t((b.size() - pointsOut) / 6 + 1));
        for (size_t i = 0; i < count * 3; ++i) {
            b.resize(b.size() + 2);
            bytes::putU16be(b.data() + b.size() - 2,
                            bytes::getU16le(f + points + (first - 1) * 6 + i * 2));
        }
    }
    return b;
}

// A compact contour file of the system turned into Tafelon's byte order: the header's numbers
// and the points; the loop table and what follows are left as they are (never read).
inline Bytes tafelonLogo(const Bytes& lgo) {
    Bytes b = lgo;
    const size_t count = bytes::getU32le(lgo.data() + 8), at = bytes::getU32le(lgo.data() + 12);
    const size_t fields[][2] = {{0, 4},  {4, 2},  {6, 2},  {8, 4},  {12, 4}, {16, 2},
                                {18, 4}, {22, 2}, {24, 4}, {28, 2}, {32, 4}, {36, 4},
                                {40, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 4}};
    for (const auto& fld : fields)
        reverseBytes(b, fld[0], fld[1]);
    for (size_t i = 0; i < count; ++i) {
        reverseBytes(b, at + i * 10, 2);
        reverseBytes(b, at + i * 10 + 2, 4);
        reverseBytes(b, at + i * 10 + 6, 4);
    }
    return b;
}

// --- Grafitronic logos --------------------------------------------------------------------------

// One segment: kind 5 (arc) with its ten floats, any other kind with its items (x, y); count
// overrides the stored number of items (or, for a loop's first segment, nothing).
struct GtSegment {
    int kind;
    std::vector<std::pair<float, float>> items;
    std::vector<float> arc;  // start x, y, end x, y, centre x, y, radius, 2 unread, sweep
    int count = -100000;     // the stored item count when not -100000
};
using GtLoop = std::vector<GtSegment>;

inline GtSegment gtArc(float sx, float sy, float ex, float ey, float cx, float cy, float radius,
                       float sweep) {
    return GtSegment{5, {}, {sx, sy, ex, ey, cx, cy, radius, 0, 0, sweep}};
}
inline GtSegment gtPolyline(std::vector<std::pair<float, float>> items) {
    return GtSegment{4, std::move(items), {}};
}

// Header bytes 0 and 1 = 1 (the others 0), the loop count at 96 (loopCount when given), the loops
// from 128: segment count, then per segment its kind and an arc record or an item count and items.
inline Bytes grafitronicLogo(const std::vector<GtLoop>& loops, int loopCount = -100000,
                             int segmentCount = -100000) {
    Bytes b(128, 0);
    b[0] = b[1] = 1;
    put16(b, 96, loopCount != -100000 ? loopCount : int(loops.size()));
    auto f32 = [&](float v) {
        b.resize(b.size() + 4);
        bytes::putF32le(b.data() + b.size() - 4, v);
    };
    auto i16 = [&](int v) {
        b.resize(b.size() + 2);
        put16(b, b.size() - 2, v);
    };
    for (const GtLoop& loop : loops) {
        i16(segmentCount != -100000 ? segmentCount : int(loop.size()));
        for (const GtSegment& s : loop) {
            i16(s.kind);
            if (s.kind == 5) {
                for (float v : s.arc)
                    f32(v);
                continue;
            }
            i16(s.count != -100000 ? s.count : int(s.items.size()));
            for (const auto& [x, y] : s.items) {
                f32(x);
                f32(y);
            }
        }
    }
    return b;
}

}  // namespace kaltest
