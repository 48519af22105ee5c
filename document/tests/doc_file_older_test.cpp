#include "document/doc_file_older.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "core/system.h"
#include "doc_fixture.h"
#include "document/contour_object.h"
#include "document/doc_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "scratch_temp.h"

namespace {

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
Bytes wwzzFile(int version = 0x101) {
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
Bytes zzmmFile() {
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
Bytes olderPointsFile() {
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

class OlderFormTest : public DocTest {
  protected:
    ScratchTemp scratch;

    int read(const Bytes& b) { return docfile_read(b.data(), b.size(), doc.get(), 0); }
    // The part file of the object: its header, and its points and loop records.
    ContourFileHeader partFile(const DocObject* o, Bytes* out) {
        EXPECT_NE(o->partFiles, nullptr);
        if (!o->partFiles) return {};
        EXPECT_TRUE(bytes::readFile(path_join(scratch.tempDir(), o->partFiles[0].name), *out));
        EXPECT_GE(out->size(), CFILE_HEADER_SIZE);
        if (out->size() < CFILE_HEADER_SIZE) return {};
        return cfile_decodeHeader(out->data());
    }
};

TEST_F(OlderFormTest, Wwzz16BitValuesReadSignedAndSaveAsCurrentForm) {
    ASSERT_EQ(read(wwzzFile()), DOCFILE_OK) << (log.messages.empty() ? "" : log.messages[0]);
    EXPECT_EQ(doc->screenCacheMode, -1);
    EXPECT_EQ(doc->pageWidth, 210.0);
    EXPECT_STREQ(doc->editor, "Meier");
    ASSERT_NE(doc->signFrame, nullptr);
    EXPECT_EQ(doc->signFrame->kindData.frame.frameShape, 3);
    ASSERT_EQ(doc->objectCount, 1);
    DocObject* frame = doc->firstObject;
    EXPECT_EQ(frame->id, 77);
    EXPECT_EQ(frame->kindData.frame.frameShape, 3);
    EXPECT_EQ(frame->widthFactor, 1.0);
    EXPECT_TRUE(log.questions.empty());

    Bytes saved;
    ASSERT_EQ(docfile_encode(doc.get(), 0, DOCFILE_BINARY, saved), DOCFILE_OK);
    ASSERT_EQ(Bytes(saved.begin(), saved.begin() + 4), Bytes({'X', 'W', 'Z', 'Z'}));
    for (const Bytes& field : {Bytes{0x0B, 0xE1, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                               Bytes{0x2C, 0xD1, 0, 0, 1, 0, 0, 0, 77, 0, 0, 0}})
        EXPECT_NE(std::search(saved.begin(), saved.end(), field.begin(), field.end()), saved.end());
}

TEST_F(OlderFormTest, AnOlderVersionIsOpenedOnlyWhenTheUserSaysSo) {
    log.twoAnswer = 1;  // "Abbrechen"
    EXPECT_EQ(read(wwzzFile(0x100)), DOCFILE_ERR_FAILED);
    ASSERT_EQ(log.questions.size(), 1u);
    EXPECT_EQ(log.questions[0].rfind("\xD6"
                                     "ffnen|Abbrechen|Die angw\xE4hlte Datei",
                                     0),
              0u);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(doc->objectCount, 0);
    log.twoAnswer = 0;
    EXPECT_EQ(read(wwzzFile(0x100)), DOCFILE_OK);
    EXPECT_EQ(doc->objectCount, 1);
}

TEST_F(OlderFormTest, ZzmmIsBigEndianWithExtendedNumbersAndLegacyCharacters) {
    ASSERT_EQ(read(zzmmFile()), DOCFILE_OK) << (log.messages.empty() ? "" : log.messages[0]);
    EXPECT_EQ(doc->pageWidth, 210.5);
    EXPECT_EQ(doc->pageHeight, -297.25);
    EXPECT_EQ(doc->screenCacheMode, 1);  // 0x0100 shifted right by 8
    ASSERT_EQ(doc->objectCount, 1);
    DocObject* o = doc->firstObject;
    EXPECT_EQ(o->kind, OBJ_KIND_POINTDATA);
    EXPECT_EQ(o->id, 300);
    EXPECT_EQ(o->colour, 0x123456u);
    EXPECT_EQ(o->posY, 12.5);
    EXPECT_EQ(o->posX, -3.0);
    EXPECT_EQ(std::string(o->name), "M\xE4ller");  // 166 through the legacy table
    EXPECT_EQ(o->kindData.pointData.naturalWidth, 10.0);

    Bytes file;
    const ContourFileHeader h = partFile(o, &file);
    EXPECT_EQ(h.pointCount, 5);
    ASSERT_EQ(h.loopCount, 1);
    ASSERT_EQ(file.size(),
              CFILE_HEADER_SIZE + 5 * CFILE_COMPACT_POINT_SIZE + CFILE_LOOP_RECORD_SIZE);
    const CompactPoint p = cfile_decodeCompactPoint(file.data() + CFILE_HEADER_SIZE + 20);
    EXPECT_EQ(p.code, 2);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 5.0f);
    const ContourLoopRecord r = cfile_decodeLoopRecord(file.data() + h.loopTableOffset);
    EXPECT_EQ(r.pointCount, 5);
    EXPECT_EQ(r.offset, 138);
    EXPECT_EQ(r.maxX, 10.0f);
    EXPECT_EQ(r.maxY, 5.0f);
}

TEST_F(OlderFormTest, OlderPointsBecomeCompactFilesWithTheirOwnLoopTables) {
    ASSERT_EQ(read(olderPointsFile()), DOCFILE_OK) << (log.messages.empty() ? "" : log.messages[0]);
    ASSERT_EQ(doc->objectCount, 2);
    struct Expected {
        double width, height;
        std::vector<int32_t> loopPoints;
    };
    const Expected expected[2] = {{10, 8, {3, 2}}, {1, 1, {2}}};
    DocObject* o = doc->firstObject;
    for (const Expected& e : expected) {
        ASSERT_NE(o, nullptr);
        SCOPED_TRACE(e.width);
        const PointDataPart& p = o->kindData.pointData;
        EXPECT_TRUE(o->flags & 0x80);
        EXPECT_FLOAT_EQ(float(p.naturalWidth), float(e.width));
        EXPECT_FLOAT_EQ(float(p.naturalHeight), float(e.height));
        EXPECT_EQ(p.extentBox[0], 0.0);
        EXPECT_EQ(p.extentBox[1], 0.0);
        EXPECT_FLOAT_EQ(float(p.extentBox[2]), float(e.width));
        Bytes file;
        const ContourFileHeader h = partFile(o, &file);
        ASSERT_EQ(h.loopCount, e.loopPoints.size());
        EXPECT_EQ(o->statLoops, int32_t(e.loopPoints.size()));
        for (size_t i = 0; i < e.loopPoints.size(); ++i)
            EXPECT_EQ(
                cfile_decodeLoopRecord(file.data() + h.loopTableOffset + i * CFILE_LOOP_RECORD_SIZE)
                    .pointCount,
                e.loopPoints[i]);
        // The points start at the extent's lower left.
        const CompactPoint first = cfile_decodeCompactPoint(file.data() + CFILE_HEADER_SIZE);
        EXPECT_EQ(first.x, 0.0f);
        EXPECT_EQ(first.y, 0.0f);
        o = o->next;
    }
}

TEST_F(OlderFormTest, TheScrambledContainerIsRefused) {
    Bytes klxb = {'K', 'L', 'X', 'B', '0', '1', '.', '0', '0', ' ', '1', '2', '3', '4', 0, 0};
    bytes::Writer w;
    w.i32le(4);
    w.bytes("\x11\x22\x33\x44", 4);
    klxb.insert(klxb.end(), w.data().begin(), w.data().end());
    EXPECT_EQ(read(klxb), DOCFILE_ERR_FAILED);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("nicht gelesen"), std::string::npos);
    EXPECT_EQ(doc->objectCount, 0);
}

TEST_F(OlderFormTest, CutFilesStopWithoutReadingPastTheirEnd) {
    for (const Bytes& whole : {wwzzFile(), zzmmFile(), olderPointsFile()}) {
        for (size_t cut = 31; cut < whole.size(); cut += 31) {
            // A copy of exactly the cut length, so the sanitizers see any read past it.
            const Bytes part(whole.begin(), whole.begin() + long(cut));
            auto back = std::make_unique<Document>();
            doc_initRecord(back.get(), DOC_F_NEW);
            EXPECT_EQ(docfile_read(part.data(), part.size(), back.get(), 0), DOCFILE_ERR_FAILED)
                << cut;
            while (back->firstObject)
                obj_delete(back.get(), back->firstObject, 0, 1);
            if (back->signFrame) obj_delete(back.get(), back->signFrame, 0, 0);
        }
    }
    EXPECT_TRUE(log.questions.empty());
}

}  // namespace
