/*
 * Checks the stored contour formats byte by byte: the compact file with its header, points and
 * loop table, the raw point stream, and the older forms that can still be read. Most tests build a
 * file image in memory, put it into a scratch file, run one operation on its descriptor or path,
 * and compare the bytes or the returned header. In a compact file the header takes 128 bytes, a
 * point 10 and a loop record 40, and the expected offsets are worked out from these sizes. Damaged
 * input has to give an error code, and where a file could have been changed, its content is
 * checked as well.
 */
#include "core/contour_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"
#include "point_files.h"
#include "scratch_temp.h"

namespace {

using Bytes = std::vector<uint8_t>;

using CP = kaltest::CompactRec;

using RP = kaltest::RawPoint;
using kaltest::compactFile;

// A closed outline of five points: code 1 at the start, then code 2 for the other three corners
// and for the return to the start.
std::vector<CP> square(float x0, float y0, float side) {
    return {{1, x0, y0},
            {2, x0 + side, y0},
            {2, x0 + side, y0 + side},
            {2, x0, y0 + side},
            {2, x0, y0}};
}

// The members are public because the free helpers tabledFile() and convert() use the fixture from
// outside the class.
class ContourFileTest : public ::testing::Test {
  public:
    ScratchTemp scratch;
    int n = 0;

    // The running number keeps the names apart, so one test can put several files without
    // overwriting an earlier one.
    std::string path(const char* tag) { return scratch.base + "/" + tag + std::to_string(++n); }
    // Writes the bytes to a new file and returns its path. The descriptor is closed before
    // returning, so the caller opens the file afresh at position 0.
    std::string put(const Bytes& data) {
        std::string p = path("f");
        UniqueFd fdFile(::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
        const int fd = fdFile.get();
        EXPECT_TRUE(fio_writeAt(fd, 0, data.data(), data.size()));
        fdFile.reset();
        return p;
    }
    static Bytes get(const std::string& p) {
        std::string s = kaltest::readFile(p);
        return Bytes(s.begin(), s.end());
    }
    // Opens without O_CREAT, so the file has to come from put() first; the caller takes over the
    // descriptor.
    static int openRw(const std::string& p) { return ::open(p.c_str(), O_RDWR | O_CLOEXEC); }
};

int32_t i32At(const Bytes& b, size_t at) {
    return int32_t(bytes::getU32le(b.data() + at));
}
float f32At(const Bytes& b, size_t at) {
    return bytes::getF32le(b.data() + at);
}

TEST_F(ContourFileTest, InitHeaderGivesTheCompactMagicVersionAndPointOffset) {
    ContourFileHeader h;
    // Fills the header with a nonzero pattern first, so a field that contour_initHeader leaves
    // unset shows up in the zero check below.
    std::memset(&h, 0x5A, sizeof h);
    ASSERT_EQ(contour_initHeader(&h), 0);
    uint8_t raw[CFILE_HEADER_SIZE];
    cfile_encodeHeader(h, raw);
    // The magic "ssZZ", version 0x0400 (1024), a zero word, a point count of 0 and the point
    // offset 0x80, which is 128; numbers are stored low byte first.
    const uint8_t begin[16] = {0x73, 0x73, 0x5A, 0x5A, 0x00, 0x04, 0x00, 0x00,
                               0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(raw, begin, 16));
    for (size_t i = 16; i < CFILE_HEADER_SIZE; ++i)
        ASSERT_EQ(raw[i], 0) << "byte " << i;
}

TEST_F(ContourFileTest, RecordsHaveTheirStoredLayout) {
    ContourFileHeader h;
    contour_initHeader(&h);
    // Each byte of this count differs, so a swapped byte order cannot pass. The loop count below
    // lies above 32767 and checks that the top bit of its 16-bit field survives.
    h.pointCount = 0x01020304;
    h.loopCount = 0xA0B0;
    h.loopTableOffset = 0x11223344;
    h.previewSize = 7;
    h.previewOffset = 9;
    h.minX = 1.5f;
    h.minY = 2.5f;
    h.maxX = 3.5f;
    h.maxY = 4.5f;
    h.refWidth = 5.5f;
    h.refHeight = 6.5f;
    uint8_t raw[CFILE_HEADER_SIZE];
    cfile_encodeHeader(h, raw);
    Bytes b(raw, raw + sizeof raw);
    EXPECT_EQ(i32At(b, 8), 0x01020304);
    EXPECT_EQ(bytes::getU16le(raw + 16), 0xA0B0);
    EXPECT_EQ(i32At(b, 18), 0x11223344);  // not aligned
    EXPECT_EQ(i32At(b, 28), 7);
    EXPECT_EQ(i32At(b, 32), 9);
    const float floats[6] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
    // The six floats stand four bytes apart from byte 36 to 56: the box minimum, the box maximum,
    // then the reference size.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f32At(b, 36 + 4 * i), floats[i]);
    ContourFileHeader back = cfile_decodeHeader(raw);
    EXPECT_EQ(back.loopTableOffset, h.loopTableOffset);
    EXPECT_EQ(back.loopCount, h.loopCount);
    EXPECT_EQ(back.refHeight, h.refHeight);

    uint8_t rec[CFILE_LOOP_RECORD_SIZE];
    cfile_encodeLoopRecord({3, 138, -1.f, -2.f, 8.f, 9.f}, rec);
    Bytes r(rec, rec + sizeof rec);
    // The OR of the four words is zero only if every one of them is zero, so one check covers all
    // the fields that hold no data.
    EXPECT_EQ(i32At(r, 0) | i32At(r, 4) | i32At(r, 16) | i32At(r, 36), 0);
    EXPECT_EQ(i32At(r, 8), 3);
    EXPECT_EQ(i32At(r, 12), 138);
    EXPECT_EQ(f32At(r, 20), -1.f);
    EXPECT_EQ(f32At(r, 32), 9.f);

    // The frame group is stored left, right, bottom, top.
    PointStreamHeader s = cfile_makeStreamHeader(5, 1, 2, 3, 4);
    uint8_t sraw[CFILE_STREAM_HEADER_SIZE];
    cfile_encodeStreamHeader(s, sraw);
    EXPECT_EQ(bytes::getU16le(sraw + 4), 512);
    EXPECT_EQ(bytes::getU32le(sraw + 6), 5u);
    // The four frame values are stored twice, first in the order passed and then with the second
    // and third exchanged. Eight doubles from byte 10 end at 74, and the rest of the 90-byte
    // header is zero.
    const double values[8] = {1, 2, 3, 4, 1, 3, 2, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes::getF64le(sraw + 10 + 8 * i), values[i]);
    for (int i = 74; i < 90; ++i)
        EXPECT_EQ(sraw[i], 0);

    // A compact point is a 16-bit code and two floats, 10 bytes; a raw point is a 32-bit code and
    // two doubles, 20 bytes.
    uint8_t cp[10], rp[20];
    cfile_encodeCompactPoint({5, 1.25f, -2.5f}, cp);
    EXPECT_EQ(bytes::getU16le(cp), 5);
    EXPECT_EQ(bytes::getF32le(cp + 2), 1.25f);
    EXPECT_EQ(bytes::getF32le(cp + 6), -2.5f);
    cfile_encodeRawPoint({129, 1.25, -2.5}, rp);
    EXPECT_EQ(bytes::getU32le(rp), 129u);
    EXPECT_EQ(bytes::getF64le(rp + 4), 1.25);
    EXPECT_EQ(bytes::getF64le(rp + 12), -2.5);
}

TEST_F(ContourFileTest, LoopTableHoldsOneRecordPerStartBehindThePoints) {
    std::vector<CP> pts = square(0, 0, 10);
    // Reaches further left and higher than the square but not as far right, so the box over both
    // loops, (-5,0) to (10,20), takes values from each of them.
    std::vector<CP> second = {{1, -5, 2}, {2, 3, 20}, {2, -5, 2}};
    pts.insert(pts.end(), second.begin(), second.end());
    std::string p = put(compactFile(pts));
    UniqueFd fdFile(openRw(p));
    const int fd = fdFile.get();
    ContourFileHeader h;
    contour_initHeader(&h);
    h.pointCount = int32_t(pts.size());
    ASSERT_EQ(contour_writeLoopTable(fd, &h, CFILE_TABLE_REF_FROM_BOX), 0);
    fdFile.reset();

    Bytes b = get(p);
    // Eight points put the table at 128 + 80 = 208, and its two records end the file at 288.
    const size_t table = 128 + 10 * pts.size();
    ASSERT_EQ(b.size(), table + 2 * 40);
    EXPECT_EQ(i32At(b, 18), int32_t(table));
    EXPECT_EQ(bytes::getU16le(b.data() + 16), 2);
    // Header box over all loops; the reference size is its maximum.
    EXPECT_EQ(f32At(b, 36), -5.f);
    EXPECT_EQ(f32At(b, 40), 0.f);
    EXPECT_EQ(f32At(b, 44), 10.f);
    EXPECT_EQ(f32At(b, 48), 20.f);
    EXPECT_EQ(f32At(b, 52), 10.f);
    EXPECT_EQ(f32At(b, 56), 20.f);
    // Each record: count, the position of the loop's second point, the loop's box.
    EXPECT_EQ(i32At(b, table + 8), 5);
    EXPECT_EQ(i32At(b, table + 12), 138);
    EXPECT_EQ(f32At(b, table + 28), 10.f);
    EXPECT_EQ(i32At(b, table + 40 + 8), 3);
    // The second loop starts behind five points, at 128 + 50 = 178, so its second point stands at
    // 188.
    EXPECT_EQ(i32At(b, table + 40 + 12), 128 + 60);
    EXPECT_EQ(f32At(b, table + 40 + 20), -5.f);
    EXPECT_EQ(f32At(b, table + 40 + 24), 2.f);
    EXPECT_EQ(f32At(b, table + 40 + 28), 3.f);
    EXPECT_EQ(f32At(b, table + 40 + 32), 20.f);
    EXPECT_EQ(h.loopTableOffset, int32_t(table));
    EXPECT_EQ(h.refHeight, 20.f);
}

TEST_F(ContourFileTest, LoopTableWithoutPointsKeepsTheEmptyBox) {
    std::string p = put(compactFile({}, 3, 4));
    UniqueFd fdFile(openRw(p));
    const int fd = fdFile.get();
    ContourFileHeader h;
    contour_initHeader(&h);
    h.refWidth = 3;
    h.refHeight = 4;
    // Without the flag the reference size in the header is kept, here 3 by 4. Taken from the empty
    // box it would be -FLT_MAX.
    ASSERT_EQ(contour_writeLoopTable(fd, &h, 0), 0);
    fdFile.reset();
    Bytes b = get(p);
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(bytes::getU16le(b.data() + 16), 0);
    // With no point to widen it, the box stays inverted, its minimum at the largest float and its
    // maximum at the smallest. No records are written, so the file ends with its header.
    EXPECT_EQ(f32At(b, 36), FLT_MAX);
    EXPECT_EQ(f32At(b, 44), -FLT_MAX);
    EXPECT_EQ(f32At(b, 52), 3.f);
}

TEST_F(ContourFileTest, ManyLoopsMakeOneContiguousTable) {
    // 2000 records take 80000 bytes, while 65520 bytes hold 1638, so the table has to go on
    // seamlessly from one buffer to the next.
    const int loops = 2000;  // more than one 65520-byte buffer of records
    std::vector<CP> pts;
    for (int i = 0; i < loops; ++i) {
        pts.push_back({1, float(i), 0});
        pts.push_back({2, float(i), 1});
        pts.push_back({2, float(i) + 0.5f, 0});
    }
    std::string p = put(compactFile(pts));
    UniqueFd fdFile(openRw(p));
    const int fd = fdFile.get();
    ContourFileHeader h;
    contour_initHeader(&h);
    h.pointCount = int32_t(pts.size());
    ASSERT_EQ(contour_writeLoopTable(fd, &h, 0), 0);
    fdFile.reset();
    Bytes b = get(p);
    const size_t table = 128 + 10 * pts.size();
    ASSERT_EQ(b.size(), table + 40 * loops);
    EXPECT_EQ(bytes::getU16le(b.data() + 16), loops);
    for (int i = 0; i < loops; ++i) {
        size_t r = table + 40 * size_t(i);
        ASSERT_EQ(i32At(b, r + 8), 3) << i;
        // Each loop has three points, 30 bytes, so loop i starts at 128 + 30 * i and its second
        // point stands 10 bytes further. For i = 1999 that is 60108.
        ASSERT_EQ(i32At(b, r + 12), int32_t(128 + 30 * i + 10)) << i;
        ASSERT_EQ(f32At(b, r + 20), float(i)) << i;
    }
}

TEST_F(ContourFileTest, LoopTableRefusesPointsBeyondTheFile) {
    Bytes data = compactFile(square(0, 0, 1));
    std::string p = put(data);
    UniqueFd fdFile(openRw(p));
    const int fd = fdFile.get();
    ContourFileHeader h;
    contour_initHeader(&h);
    // Six points would need 188 bytes, but the file ends at 178.
    h.pointCount = 6;  // one more than the file holds
    EXPECT_EQ(contour_writeLoopTable(fd, &h, 0), CFILE_E_DAMAGED);
    h.pointCount = 5;
    h.pointOffset = -10;
    EXPECT_EQ(contour_writeLoopTable(fd, &h, 0), CFILE_E_DAMAGED);
    fdFile.reset();
    // Both refusals come before the first write, so the file is still byte for byte what was put
    // there.
    EXPECT_EQ(get(p), data);
}

// /dev/full fails every write with "no space left", which gives a write error without filling a
// disk. The point count is still 0, so no point data is needed to get that far.
TEST_F(ContourFileTest, LoopTableWriteFailureIsReported) {
    UniqueFd fdFile(::open("/dev/full", O_RDWR | O_CLOEXEC));
    const int fd = fdFile.get();
    ASSERT_GE(fd, 0);
    ContourFileHeader h;
    contour_initHeader(&h);
    h.pointOffset = 0;  // /dev/full reads as zeros and has no size
    EXPECT_EQ(contour_writeLoopTable(fd, &h, 0), CFILE_E_WRITE);
}

// --- Reading the header of every form -------------------------------------------------------

Bytes legacyFile(int16_t version, int32_t count, int16_t minX, int16_t minY, int16_t maxX,
                 int16_t maxY, size_t dataAt) {
    // Builds the older form: an 18-byte header of magic, version, count and box, then zeros up to
    // dataAt, then 6-byte points of three 16-bit numbers. dataAt must be at least 18, since the
    // size of the gap is unsigned and would wrap.
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(version);
    w.i32le(count);
    for (int16_t v : {minX, minY, maxX, maxY})
        w.i16le(v);
    w.zeros(dataAt - 18);
    for (int i = 0; i < count; ++i) {
        w.i16le(i == 0 ? 1 : 2);
        w.i16le(int16_t(i * 40));
        w.i16le(int16_t(i * 80));
    }
    return w.data();
}

TEST_F(ContourFileTest, ReadInfoReportsEveryForm) {
    // One file form with the values contour_readInfo should report: version, origin, size, point
    // count, data offset, and the box as minX, minY, maxX, maxY.
    struct Case {
        const char* name;
        Bytes data;
        int16_t version;
        double ox, oy, w, h;
        int32_t count, offset;
        float box[4];
    };
    // The reference width 0 is reported as 0.001, while the height 7 passes through. The box
    // patched in below does not fit the points, which shows that it is read from the header and
    // not worked out from them.
    Bytes compact = compactFile(square(0, 0, 1), 0, 7);  // reference width 0
    bytes::putF32le(compact.data() + 36, 2.f);
    bytes::putF32le(compact.data() + 40, 3.f);
    bytes::putF32le(compact.data() + 44, 4.f);
    bytes::putF32le(compact.data() + 48, 5.f);
    Bytes headerless(10 + 3 * 6, 0);
    bytes::putU16le(headerless.data() + 1, 2);  // first record 2: at offset 6
    bytes::putU16le(headerless.data() + 3, 5);  // three records
    // These two words come back as the size, 120 by 80, as they stand. In the legacy forms with a
    // header the coordinates are divided by 40 instead: a box from 40 to 440 becomes 1 to 11, and
    // the width 10.
    bytes::putU16le(headerless.data() + 6, 120);
    bytes::putU16le(headerless.data() + 8, 80);
    const Case cases[] = {
        {"1024", compact, 1024, 2, 3, 0.001, 7, 5, 128, {2, 3, 4, 5}},
        {"512",
         kaltest::rawPointStream({{1, 0, 0}, {2, 1, 1}}),
         512,
         -1,
         -2,
         31,
         42,
         2,
         90,
         {0, 0, 31, 42}},
        {"768", legacyFile(768, 3, 40, 80, 440, 880, 46), 768, 1, 2, 10, 20, 3, 46, {1, 2, 11, 22}},
        {"256", legacyFile(256, 3, 40, 80, 440, 880, 18), 256, 1, 2, 10, 20, 3, 18, {1, 2, 11, 22}},
        {"other as 256",
         legacyFile(300, 2, 0, 0, 400, 400, 18),
         256,
         0,
         0,
         10,
         10,
         2,
         18,
         {0, 0, 10, 10}},
        {"headerless", headerless, 256, 0, 0, 120, 80, 3, 6, {0, 0, 120, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContourFileInfo info;
        ASSERT_EQ(contour_readInfo(put(c.data).c_str(), &info), 0);
        EXPECT_EQ(info.header.version, c.version);
        EXPECT_DOUBLE_EQ(info.originX, c.ox);
        EXPECT_DOUBLE_EQ(info.originY, c.oy);
        EXPECT_DOUBLE_EQ(info.width, c.w);
        EXPECT_DOUBLE_EQ(info.height, c.h);
        EXPECT_EQ(info.pointCount, c.count);
        EXPECT_EQ(info.header.pointCount, c.count);
        EXPECT_EQ(info.dataOffset, c.offset);
        EXPECT_FLOAT_EQ(info.header.minX, c.box[0]);
        EXPECT_FLOAT_EQ(info.header.minY, c.box[1]);
        EXPECT_FLOAT_EQ(info.header.maxX, c.box[2]);
        EXPECT_FLOAT_EQ(info.header.maxY, c.box[3]);
        // For the older forms the reader fills in a compact header: the point offset is the data
        // offset and the reference size is the box maximum. The compact case is left out because
        // its stored reference size, 0 by 7, differs from its box.
        if (c.version != 1024) {
            EXPECT_EQ(info.header.pointOffset, c.offset);
            EXPECT_FLOAT_EQ(info.header.refWidth, c.box[2]);
            EXPECT_FLOAT_EQ(info.header.refHeight, c.box[3]);
        }
    }
}

// A compact file of two loops with its table, as the writer leaves it.
Bytes tabledFile(ContourFileTest& t) {
    // Two closed squares give ten points, so the table stands at 228 and the file is 308 bytes
    // long. The tests below rely on these two loops when they step through the records.
    std::vector<CP> pts = square(0, 0, 10);
    std::vector<CP> more = square(2, 2, 3);
    pts.insert(pts.end(), more.begin(), more.end());
    std::string p = t.put(compactFile(pts));
    UniqueFd fdFile(::open(p.c_str(), O_RDWR));
    const int fd = fdFile.get();
    ContourFileHeader h;
    contour_initHeader(&h);
    h.pointCount = int32_t(pts.size());
    EXPECT_EQ(contour_writeLoopTable(fd, &h, 1), 0);
    fdFile.reset();
    std::string s = kaltest::readFile(p);
    return Bytes(s.begin(), s.end());
}

TEST_F(ContourFileTest, DamagedFilesGiveAnErrorResult) {
    Bytes good = tabledFile(*this);
    ContourFileInfo info;
    ASSERT_EQ(contour_readInfo(put(good).c_str(), &info), 0);

    struct Case {
        const char* name;
        Bytes data;
    };
    // Returns a copy of the good file with one 32-bit word replaced, so each such case has a
    // single damaged field.
    auto patched = [&](size_t at, int32_t v) {
        Bytes b = good;
        bytes::putU32le(b.data() + at, uint32_t(v));
        return b;
    };
    // Takes 60 of the 80 table bytes away, so even the first record is cut. The next one ends in
    // the middle of the fourth point, and the third inside the header.
    Bytes cutInTable(good.begin(), good.end() - 60);
    Bytes cutInPoints(good.begin(), good.begin() + 128 + 35);
    Bytes headerOnly(good.begin(), good.begin() + 60);
    Bytes headerless(10, 0);
    // Claims 40 records of 6 bytes from record 1 on, 240 bytes in a file of 10.
    bytes::putU16le(headerless.data() + 1, 1);
    bytes::putU16le(headerless.data() + 3, 40);
    Bytes legacy768Cut = legacyFile(768, 3, 0, 0, 1, 1, 46);
    legacy768Cut.pop_back();
    Bytes legacy256Big = legacyFile(256, 2, 0, 0, 1, 1, 18);
    // The count stands at byte 6 in this form. Times 6 bytes per point it no longer fits in 32
    // bits, so a check done in 32-bit arithmetic could wrap and let the file through.
    bytes::putU32le(legacy256Big.data() + 6, 0x7FFFFFFF);
    const Case cases[] = {
        {"cut in the loop table", cutInTable},
        {"cut in the points", cutInPoints},
        {"cut in the header", headerOnly},
        {"point count past the end", patched(8, 1000)},
        {"negative point count", patched(8, -3)},
        {"point offset past the end", patched(12, 1 << 30)},
        {"negative point offset", patched(12, -128)},
        {"table offset past the end", patched(18, int32_t(good.size()) - 39)},
        {"768 points past the end", legacy768Cut},
        {"256 count too large", legacy256Big},
        {"raw points past the end", kaltest::rawPointStream({{1, 0, 0}}, 2)},
        {"headerless records past the end", headerless},
        {"empty", Bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contour_readInfo(put(c.data).c_str(), &info), CFILE_E_DAMAGED);
        // The good read above left a count of 10 in the same object, so 0 shows that a failed read
        // clears it.
        EXPECT_EQ(info.pointCount, 0);
    }
    EXPECT_EQ(contour_readInfo((scratch.base + "/missing").c_str(), &info), CFILE_E_OPEN);
}

// --- Copies of a compact file inside another file -------------------------------------------

TEST_F(ContourFileTest, CopyToAPositionMovesEveryOffset) {
    Bytes file = tabledFile(*this);
    // Bytes the copy does not interpret go over as they stand.
    file[100] = 0x42;
    // The last word of the second loop record. Like the header byte above it is normally zero, so
    // a copy that rebuilt the structures instead of carrying their bytes over would lose it.
    file[size_t(i32At(file, 18)) + 40 + 36] = 0x17;
    std::string src = put(file);
    std::string dst = put(Bytes(1000, 0xEE));
    UniqueFd sFile(openRw(src)), dFile(openRw(dst));
    const int s = sFile.get(), d = dFile.get();
    // The copy starts at the current position of the destination, not at its beginning; the
    // offsets inside it become positions in the holding file.
    ASSERT_TRUE(fio_seek(d, 1000));
    ASSERT_EQ(cfile_copyStream(s, d), 0);
    EXPECT_EQ(fio_tell(d), int64_t(1000 + file.size()));
    sFile.reset();
    dFile.reset();

    Bytes out = get(dst);
    ASSERT_EQ(out.size(), 1000 + file.size());
    Bytes copy(out.begin() + 1000, out.end());
    // The points of the copy stand at 1000 + 128. The table offset and the position in each loop
    // record move by the same 1000.
    EXPECT_EQ(i32At(copy, 12), 1128);
    EXPECT_EQ(i32At(copy, 18), i32At(file, 18) + 1000);
    size_t table = size_t(i32At(file, 18));
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(i32At(copy, table + 40 * r + 12), i32At(file, table + 40 * r + 12) + 1000);
    // Everything else is copied as it stands.
    Bytes a = copy, b = file;
    // Blanks the fields that were moved, the two header offsets and one position per record, in
    // both images, so that one comparison covers every remaining byte.
    for (Bytes* x : {&a, &b}) {
        std::memset(x->data() + 12, 0, 4);
        std::memset(x->data() + 18, 0, 4);
        for (int r = 0; r < 2; ++r)
            std::memset(x->data() + table + 40 * r + 12, 0, 4);
    }
    EXPECT_EQ(a, b);

    // Copied out again to the start of a file it is the original once more.
    UniqueFd eFile(openRw(dst));
    const int e = eFile.get();
    std::string back = put(Bytes());
    UniqueFd oFile(openRw(back));
    const int o = oFile.get();
    // The source is read from its current position too. Its offsets count from the start of the
    // holding file, so 1000 is taken off again: 1128 becomes 128.
    ASSERT_TRUE(fio_seek(e, 1000));
    ASSERT_EQ(cfile_copyStream(e, o), 0);
    EXPECT_EQ(fio_tell(e), int64_t(1000 + file.size()));
    eFile.reset();
    oFile.reset();
    EXPECT_EQ(get(back), file);

    // The holding file loses its first 600 bytes: told so, the copy comes out whole all the same;
    // untold, its offsets name places where its data no longer stand.
    Bytes held = get(dst);
    std::string cut = put(Bytes(held.begin() + 600, held.end()));
    for (int64_t shift : {600, 0}) {
        SCOPED_TRACE(shift);
        UniqueFd cFile(openRw(cut));
        const int c = cFile.get();
        std::string again = put(Bytes());
        UniqueFd aFile(openRw(again));
        const int a = aFile.get();
        // The contour data now start at 400, but their offsets still say 1128. With the shift, 400
        // + 600 gives the old start 1000 and the points are found at 128. Without it they would be
        // looked for at 1128 - 400 = 728, behind the 308 bytes that are there.
        ASSERT_TRUE(fio_seek(c, 400));
        const int rc = cfile_copyStream(c, a, shift);
        cFile.reset();
        aFile.reset();
        if (shift) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(get(again), file);
        } else {
            EXPECT_EQ(rc, CFILE_E_DAMAGED);
        }
    }
}

TEST_F(ContourFileTest, CopyOfADamagedSourceIsRefused) {
    Bytes good = tabledFile(*this);
    // Cuts the last loop record in half; the header and the points are still whole.
    Bytes cut(good.begin(), good.end() - 20);
    Bytes pastEnd = good;
    bytes::putU32le(pastEnd.data() + 12, 5000);
    Bytes notCompact =
        kaltest::rawPointStream({{1, 0, 0}, {2, 1, 1}, {2, 2, 0}, {2, 0, 0}, {2, 3, 3}});
    for (const Bytes& data : {cut, pastEnd, notCompact}) {
        UniqueFd sFile(openRw(put(data)));
        const int s = sFile.get();
        std::string dst = put(Bytes());
        UniqueFd dFile(openRw(dst));
        const int d = dFile.get();
        EXPECT_EQ(cfile_copyStream(s, d), CFILE_E_DAMAGED);
        sFile.reset();
        dFile.reset();
        // The source is checked before anything is written, so a refused copy leaves the
        // destination empty.
        EXPECT_TRUE(get(dst).empty());
    }
}

// --- Point streams to compact files ---------------------------------------------------------

struct Converted {
    // Result of convert(): the return code, the header handed back and the points read from the
    // written file. The points stay empty when the conversion fails.
    int rc;
    ContourFileHeader h;
    std::vector<CP> points;
};

Converted convert(ContourFileTest& t, const Bytes& stream, double ox, double oy, double rw,
                  double rh) {
    // Puts the stream into one scratch file, converts it into a second empty one and reads that
    // back once both descriptors are closed. A failure is left to the caller to judge, as two of
    // the tests expect one.
    Converted c{};
    UniqueFd sFile(::open(t.put(stream).c_str(), O_RDWR));
    const int s = sFile.get();
    std::string dst = t.put(Bytes());
    UniqueFd dFile(::open(dst.c_str(), O_RDWR));
    const int d = dFile.get();
    c.rc = cfile_convertPointStream(s, d, ox, oy, rw, rh, &c.h);
    sFile.reset();
    dFile.reset();
    std::string raw = kaltest::readFile(dst);
    Bytes b(raw.begin(), raw.end());
    if (c.rc == 0) {
        // The header, the points and the loop table have to follow each other with no gap and
        // nothing behind them.
        EXPECT_EQ(b.size(), 128 + 10 * size_t(c.h.pointCount) + 40 * size_t(c.h.loopCount));
        for (int32_t i = 0; i < c.h.pointCount; ++i) {
            const uint8_t* p = b.data() + 128 + 10 * i;
            c.points.push_back(
                {int16_t(bytes::getU16le(p)), bytes::getF32le(p + 2), bytes::getF32le(p + 6)});
        }
    }
    return c;
}

std::vector<int16_t> codesOf(const std::vector<CP>& points) {
    std::vector<int16_t> out;
    for (const CP& p : points)
        out.push_back(p.code);
    return out;
}

TEST_F(ContourFileTest, LongSplineRunsAreBrokenEvery180Points) {
    // One start and 400 spline points. Neighbours differ in x, so none is dropped as a duplicate
    // and the index in the output equals the index in the stream.
    std::vector<RP> pts = {{1, 0, 0}};
    for (int i = 1; i <= 400; ++i)
        pts.push_back({5, double(i), double(i % 7)});
    Converted c = convert(*this, kaltest::rawPointStream(pts), 0, 0, 0, 0);
    ASSERT_EQ(c.rc, 0);
    ASSERT_EQ(c.points.size(), 401u);
    for (int i = 1; i <= 400; ++i) {
        // After 180 points coded 5 the next one gets code 3: points 1 to 180, then 181, then 182
        // to 361, then 362. The last point gets code 2 because it ends the loop.
        int16_t want = (i == 181 || i == 362) ? 3 : (i == 400 ? 2 : 5);
        ASSERT_EQ(c.points[size_t(i)].code, want) << "run point " << i;
    }
}

TEST_F(ContourFileTest, StreamConversionJoinsEndsDropsDuplicatesAndMovesToTheOrigin) {
    const std::vector<RP> pts = {
        {129, 10, 20}, {2, 20, 20}, {5, 20, 30}, {5, 20, 30},  // duplicate spline point: dropped
        {2, 20, 30},                                           // line on the spline point: replaces
        {4, 15, 35},                                           // ends the loop as code 2 below
        {1, 50, 50},   {1, 60, 50},  // a start behind a start joins the loop before
        {2, 60, 60},   {2, 50, 50},
    };
    Converted c = convert(*this, kaltest::rawPointStream(pts), 10, 20, 0, 0);
    // Ten stream points leave eight. The duplicate is dropped and the line point takes the place
    // of the spline point before it. The start at (50,50) becomes the last point of the first
    // loop, so the second loop begins with (60,50).
    ASSERT_EQ(c.rc, 0);
    const std::vector<int16_t> codes = {1, 2, 2, 2, 2, 1, 2, 2};
    EXPECT_EQ(codesOf(c.points), codes);
    // Coordinates are taken relative to the origin (10,20): y 30 becomes 10, x 15 becomes 5 and x
    // 60 becomes 50.
    EXPECT_EQ(c.points[2].y, 10.f);
    EXPECT_EQ(c.points[3].x, 5.f);
    EXPECT_EQ(c.points[5].x, 50.f);
    EXPECT_EQ(c.h.loopCount, 2);
    EXPECT_EQ(c.h.minX, 0.f);
    EXPECT_EQ(c.h.maxX, 50.f);
    EXPECT_EQ(c.h.maxY, 40.f);
    // Without a reference height the box's maximum is the reference size.
    EXPECT_EQ(c.h.refWidth, 50.f);
    EXPECT_EQ(c.h.refHeight, 40.f);

    // With a reference size passed in, the box no longer decides it; the same points give 70 by 80
    // instead of 50 by 40.
    Converted sized = convert(*this, kaltest::rawPointStream(pts), 10, 20, 70, 80);
    EXPECT_EQ(sized.h.refWidth, 70.f);
    EXPECT_EQ(sized.h.refHeight, 80.f);
}

TEST_F(ContourFileTest, DamagedStreamIsRefused) {
    // The header claims three points where two follow.
    EXPECT_EQ(convert(*this, kaltest::rawPointStream({{1, 0, 0}, {2, 1, 1}}, 3), 0, 0, 0, 0).rc,
              CFILE_E_DAMAGED);
    Bytes shortHeader = kaltest::rawPointStream({});
    // Ends inside the 90-byte stream header, so there is no complete header to take a count from.
    shortHeader.resize(50);
    EXPECT_EQ(convert(*this, shortHeader, 0, 0, 0, 0).rc, CFILE_E_DAMAGED);
}

}  // namespace
