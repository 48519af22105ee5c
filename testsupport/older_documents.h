// Document files of the older programs built field by field for the tests and the fuzz seeds,
// independent of the code that reads them: "WWZZ" and "ZZMM" files, and 2.x signs (*.SCH).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/contour_file.h"
#include "document/doc_object.h"
#include "document/legacy_import.h"
#include "platform/bytes.h"

namespace kaltest {

using Bytes = std::vector<uint8_t>;

// Writes "WWZZ" and "ZZMM" files field by field as the older program laid them out: 16-bit tags,
// counts and type-1 values; "ZZMM" big-endian with 12-byte extended doubles.
class OlderFile {
  public:
    OlderFile(bool swapped, int version, int blocks) : swapped_(swapped) {
        const char* magic = swapped ? "ZZMM" : "WWZZ";
        bytes.insert(bytes.end(), magic, magic + 4);
        u16(uint16_t(version));
        u16(uint16_t(blocks));
        bytes.resize(bytes.size() + 4 * size_t(blocks));
    }
    void mark(uint16_t tag) { u16(tag); }
    void i16(uint16_t tag, int v) {  // types 1 and 3
        head(tag, 1);
        u16(uint16_t(v));
    }
    void i32(uint16_t tag, uint32_t v) {  // type 6
        head(tag, 1);
        u32(v);
    }
    void f32(uint16_t tag, float v) {  // type 8
        head(tag, 1);
        flt(v);
    }
    void dbl(uint16_t tag, double v) {  // type 2
        head(tag, 1);
        number(v);
    }
    void point(uint16_t tag, double y, double x) {  // type 5
        head(tag, 1);
        number(y);
        number(x);
    }
    void str(uint16_t tag, const std::string& s) {  // type 4: the zero byte, even length
        const size_t n = (s.size() + 2) & ~size_t(1);
        head(tag, uint16_t(n));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.resize(bytes.size() + n - s.size());
    }
    // 9703 with compact points and their loop records (type-1 fields 16 bits wide).
    struct Loop {
        int32_t count, offset;
        float box[4];
    };
    void compact(const std::vector<CompactPoint>& pts, const std::vector<Loop>& loops) {
        head(0x9703, uint16_t(pts.size()));
        for (const CompactPoint& p : pts) {
            u16(uint16_t(p.code));
            flt(p.x);
            flt(p.y);
        }
        for (const Loop& l : loops) {
            u16(0);
            u16(0);
            u32(uint32_t(l.count));
            u32(uint32_t(l.offset));
            u16(0);
            for (float v : l.box)
                flt(v);
            u16(0);
        }
    }
    // 9703 with points of three int16 (code, x, y in 1/40 mm).
    void older(const std::vector<LegacyPoint>& pts) {
        head(0x9703, uint16_t(pts.size()));
        for (const LegacyPoint& p : pts) {
            u16(uint16_t(p.code));
            u16(uint16_t(p.x));
            u16(uint16_t(p.y));
        }
    }

    Bytes bytes;

  private:
    void head(uint16_t tag, uint16_t count) {
        u16(tag);
        u16(count);
    }
    void u16(uint16_t v) {
        uint8_t b[2];
        swapped_ ? bytes::putU16be(b, v) : bytes::putU16le(b, v);
        bytes.insert(bytes.end(), b, b + 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4];
        swapped_ ? bytes::putU32be(b, v) : bytes::putU32le(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void flt(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    }
    void number(double d) {
        if (!swapped_) {
            uint8_t b[8];
            bytes::putF64le(b, d);
            bytes.insert(bytes.end(), b, b + 8);
            return;
        }
        // Sign and 15-bit exponent, two bytes of padding, the mantissa with its integer bit.
        uint8_t b[12] = {};
        if (d != 0) {
            int e = 0;
            const double m = std::frexp(std::fabs(d), &e);
            const uint16_t se = uint16_t((e - 1 + 16383) | (d < 0 ? 0x8000 : 0));
            const uint64_t mant = uint64_t(std::ldexp(m, 64));
            bytes::putU16be(b, se);
            for (int i = 0; i < 8; ++i)
                b[4 + i] = uint8_t(mant >> (56 - 8 * i));
        }
        bytes.insert(bytes.end(), b, b + 12);
    }
    bool swapped_;
};

// A sign frame and a frame object, with the values that older programs stored shifted or zero.
inline Bytes wwzzFile(int version = 0x101) {
    OlderFile f(false, version, 2);
    f.mark(0xF0FE);
    f.dbl(0xE201, 210);
    f.dbl(0xE202, 297);
    f.i16(0xE10B, 0xFFFF);
    f.i16(0xE305, 1);
    f.i16(0xE106, 768);
    f.str(0xE414, "Meier");
    f.mark(0xF0FF);
    f.mark(0xF0FE);
    f.i16(0xD101, OBJ_KIND_FRAME);
    f.i16(0xD12C, 77);
    f.dbl(0xD204, 30);
    f.dbl(0xD205, 20);
    f.dbl(0xD206, 0.0);
    f.i16(0xA101, 768);
    f.mark(0xF0FF);
    return f.bytes;
}

// A point-data object with its compact contour file of one loop, and the values whose byte order
// or width differ in "ZZMM".
inline Bytes zzmmFile() {
    OlderFile f(true, 0x101, 2);
    f.mark(0xF0FE);
    f.dbl(0xE201, 210.5);
    f.dbl(0xE202, -297.25);
    f.i16(0xE10B, 0x0100);
    f.mark(0xF0FF);
    f.mark(0xF0FE);
    f.i16(0xD101, OBJ_KIND_POINTDATA);
    f.i16(0xD12C, 300);
    f.i16(0xD12F, 0x80);
    f.i32(0xD610, 0x123456);
    f.point(0xD503, 12.5, -3.0);
    f.str(0xD402, "M\xA6ller");
    f.dbl(0x9201, 10);
    f.dbl(0x9202, 5);
    f.f32(0x9811, 0);
    f.f32(0x9812, 0);
    f.f32(0x9813, 10);
    f.f32(0x9814, 5);
    f.i32(0x9608, 5);
    f.i16(0x9115, 1);
    f.i16(0xD119, 0);
    f.compact({{1, 0, 0}, {2, 10, 0}, {2, 10, 5}, {2, 0, 5}, {2, 0, 0}}, {{5, 138, {0, 0, 10, 5}}});
    f.mark(0xF0FF);
    return f.bytes;
}

// Two point-data objects of the oldest kind: int16 points, no compact flag, no loop records.
inline Bytes olderPointsFile() {
    OlderFile f(false, 0x101, 3);
    f.mark(0xF0FE);
    f.mark(0xF0FF);
    f.mark(0xF0FE);
    f.i16(0xD101, OBJ_KIND_POINTDATA);
    f.older({{1, 40, 80}, {2, 440, 80}, {2, 440, 280}, {1, 40, 280}, {2, 40, 400}});
    f.mark(0xF0FF);
    f.mark(0xF0FE);
    f.i16(0xD101, OBJ_KIND_POINTDATA);
    f.older({{1, 0, 0}, {2, 40, 40}});
    f.mark(0xF0FF);
    return f.bytes;
}

// One 128-byte record of the older program, its numbers in the four-byte Microsoft format.
struct Rec {
    uint8_t b[LEGACY_RECORD_SIZE] = {};
    Rec& type(int t) {
        b[0] = uint8_t(t);
        return *this;
    }
    Rec& f(int k, float v) {
        uint8_t* p = b + 8 + 4 * k;
        if (v == 0) return *this;
        int e = 0;
        const double m = std::frexp(std::fabs(double(v)), &e);
        const uint32_t mant = uint32_t((m - 0.5) * 16777216.0);
        p[0] = uint8_t(mant);
        p[1] = uint8_t(mant >> 8);
        p[2] = uint8_t(((mant >> 16) & 0x7F) | (v < 0 ? 0x80 : 0));
        p[3] = uint8_t(e + 128);
        return *this;
    }
    Rec& text(size_t at, const std::string& s) {
        std::memcpy(b + at, s.data(), s.size());
        return *this;
    }
};

// A sign of the older program: the header, page and information records, then the objects and,
// behind them, one point block.
struct LegacyWriter {
    std::vector<Rec> records;
    Bytes pointBlock;

    Bytes bytes() const {
        Bytes out;
        for (const Rec& r : records)
            out.insert(out.end(), r.b, r.b + LEGACY_RECORD_SIZE);
        out.insert(out.end(), pointBlock.begin(), pointBlock.end());
        return out;
    }
};

inline std::string sample(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char('a' + i % 26);
    s[0] = char(166);  // a legacy character
    return s;
}

// Five objects that convert, one of an unknown type, one of an unknown variant and an empty one.
inline Bytes legacySign(float scale, const char* pageName) {
    LegacyWriter w;
    w.records.push_back(Rec().type(5).text(12, "18.12.26").text(20, "Meier   \r\n"));
    w.records[0].b[1] = 9;  // eight object records
    w.records.push_back(
        Rec().type(3).f(1, 297).f(2, 210).f(17, 2.5f).f(20, scale).text(108, pageName));
    Rec info1, info2;
    info1.text(0, "Kunde   ").text(60, "Auftrag 7");
    info2.text(90, "Text acht");
    w.records.push_back(info1);
    w.records.push_back(info2);

    const std::string t = sample(150);
    Rec text = Rec().type(1).f(3, 5).f(4, 6).f(10, 0.8f).f(16, 0.25f).text(118, t.substr(0, 10));
    text.b[2] = 0x8;  // below its arc
    text.b[5] = 1;    // relative spacing
    text.b[6] = 150;
    text.b[7] = 1;  // an extension record follows
    w.records.push_back(text);
    w.records.push_back(Rec().text(0, t.substr(10, 128)));
    w.records.push_back(Rec().text(0, t.substr(138)));
    w.records.push_back(Rec().f(0, 90));

    w.records.push_back(Rec().type(3).f(10, 0).f(17, 1.5f).f(18, 2.5f).f(19, 3).text(108, "E12"));
    w.records.push_back(Rec().type(3).f(10, 2).f(15, 4).text(108, "R7"));
    w.records.push_back(Rec().type(4).f(18, 2).text(108, "PLAN.SCH"));
    Rec points = Rec().type(5).f(16, 3 + 4).text(108, "KREIS");
    const size_t pointsAt = w.records.size();
    w.records.push_back(points);
    w.records.push_back(Rec().type(9));
    Rec variant = Rec().type(2);
    variant.b[1] = 3;
    w.records.push_back(variant);
    w.records.push_back(Rec());

    // The block behind the records, at a whole 5-byte unit: a 15-byte head with the reference
    // size, then code, x, y of each point in 1/40 mm; code 6 is an older line point.
    const size_t end = w.records.size() * LEGACY_RECORD_SIZE;
    w.pointBlock.resize((5 - end % 5) % 5);
    const size_t blockAt = end + w.pointBlock.size();
    w.records[pointsAt].f(15, float(blockAt / 5 + 1));
    Bytes head(15);
    bytes::putU16le(head.data() + 6, 300);
    bytes::putU16le(head.data() + 8, 200);
    w.pointBlock.insert(w.pointBlock.end(), head.begin(), head.end());
    for (const LegacyPoint& p :
         {LegacyPoint{1, 40, 80}, LegacyPoint{6, 440, 80}, LegacyPoint{2, 440, 280}}) {
        uint8_t b[5] = {uint8_t(p.code)};
        bytes::putU16le(b + 1, uint16_t(p.x));
        bytes::putU16le(b + 3, uint16_t(p.y));
        w.pointBlock.insert(w.pointBlock.end(), b, b + 5);
    }
    return w.bytes();
}

}  // namespace kaltest
