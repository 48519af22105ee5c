/*
 * Exercises the code that works on loops of points stored in a binary file: marking their
 * direction, building a table of them, reversing them by nesting depth, dropping filler points and
 * refusing damaged files. The tests write a stream with make, run an operation on the open
 * descriptor and decode the file from disk with points. Marking comes before the table where
 * direction matters, since the table takes it from the start codes, and the reversing step then
 * works from that table. Reports kept for the user are emptied around each test.
 */
#include "core/loop_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "core/file_io.h"
#include "core/system.h"
#include "core/user_reports.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "point_files.h"
#include "scratch_temp.h"

namespace {

using RP = kaltest::RawPoint;

using Points = std::vector<RP>;

// A square as five points: code 1 opens the loop, code 2 continues it, and the fifth point repeats
// the first so that the loop is closed.
Points ccw(double x0, double y0, double s) {
    return {{1, x0, y0}, {2, x0 + s, y0}, {2, x0 + s, y0 + s}, {2, x0, y0 + s}, {2, x0, y0}};
}
// The same square the other way round: it goes up first, where ccw goes right.
Points cw(double x0, double y0, double s) {
    return {{1, x0, y0}, {2, x0, y0 + s}, {2, x0 + s, y0 + s}, {2, x0 + s, y0}, {2, x0, y0}};
}
// Puts several loops into one stream, where the start codes are what tells them apart.
Points join(std::initializer_list<Points> parts) {
    Points out;
    for (const Points& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The codes of what core kept for the user.
std::vector<int32_t> reported() {
    std::vector<int32_t> codes;
    for (const UserReport& r : core_reports().pending)
        codes.push_back(r.code);
    return codes;
}

class LoopInfoTest : public ::testing::Test {
  protected:
    ScratchTemp scratch;
    std::string name;
    int fd = -1;

    // take empties the pending reports, so a test sees only what its own calls reported.
    void SetUp() override { core_reports().take(); }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
        core_reports().take();
    }
    // Creates the loop file as a temp file and keeps it open in fd.
    void make(const std::vector<uint8_t>& data) {
        char n[64];
        fd = sys_createTempFile(n, sizeof n);
        ASSERT_GE(fd, 0);
        name = n;
        ASSERT_TRUE(fio_writeAt(fd, 0, data.data(), data.size()));
    }
    std::string fullPath() const { return path_join(scratch.tempDir(), name); }
    std::vector<uint8_t> bytesOnDisk() const {
        std::string s = kaltest::readFile(fullPath());
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    // Reads the file afresh from disk. The point count is a little-endian integer at byte 6 and
    // the points start at byte 90. Each takes 20 bytes, a 4-byte code and two 8-byte coordinates,
    // so point 2 starts at byte 130.
    Points points() const {
        std::vector<uint8_t> b = bytesOnDisk();
        Points out;
        int32_t n = int32_t(bytes::getU32le(b.data() + 6));
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = b.data() + 90 + 20 * i;
            out.push_back(
                {int32_t(bytes::getU32le(p)), bytes::getF64le(p + 4), bytes::getF64le(p + 12)});
        }
        return out;
    }
};

TEST_F(LoopInfoTest, StartCodesMarkCounterClockwiseLoops) {
    make(kaltest::rawPointStream(join({ccw(0, 0, 10), cw(20, 0, 10), ccw(40, 0, 1)})));
    int32_t loops = 0;
    ASSERT_EQ(loop_markOrientation(fd, -1, &loops), 1);
    EXPECT_EQ(loops, 3);
    // The descriptor is left just behind the last point: 90 + 20 * 15 = 390.
    EXPECT_EQ(fio_tell(fd), 90 + 20 * 15);
    Points p = points();
    // 129 is the start code 1 with the 0x80 bit added. The clockwise loop at point 5 keeps its
    // plain 1.
    EXPECT_EQ(p[0], (RP{129, 0, 0}));
    EXPECT_EQ(p[5], (RP{1, 20, 0}));
    EXPECT_EQ(p[10], (RP{129, 40, 0}));
    // Only start codes change.
    Points want = join({ccw(0, 0, 10), cw(20, 0, 10), ccw(40, 0, 1)});
    want[0].code = want[10].code = 129;
    EXPECT_EQ(p, want);
}

TEST_F(LoopInfoTest, ClosureSnapsTheLastPointOntoTheStart) {
    Points loop = {{1, 0, 0}, {2, 5, 0}, {2, 5, 5}, {3, 0.001, 0}};
    // The last point lies 0.001 from the start. A tolerance of 0.01 closes the loop, but one of
    // 0.001 does not, so a gap equal to the tolerance counts as open.
    for (double tol : {0.01, 0.001}) {
        SCOPED_TRACE(tol);
        // make overwrites fd, so the file of the previous pass has to be closed first.
        if (fd >= 0) ::close(fd);
        make(kaltest::rawPointStream(loop));
        LoopInfo* t = nullptr;
        ASSERT_EQ(loop_buildInfos(fd, &t, 1, tol), 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[0].firstIndex, 0);
        EXPECT_EQ(t[0].pointCount, 4);
        EXPECT_EQ(t[0].maxX, 5.0);
        EXPECT_EQ(t[0].maxY, 5.0);
        if (tol == 0.01) {
            EXPECT_EQ(t[0].closed, 1);
            // Snapping rewrites the point in the file and turns its code from 3 into 2. An open
            // loop leaves the point as it was.
            EXPECT_EQ(points()[3], (RP{2, 0, 0}));
        } else {
            EXPECT_EQ(t[0].closed, 0);
            EXPECT_EQ(points()[3], loop[3]);
        }
        loop_freeInfos(t);
    }
    EXPECT_TRUE(reported().empty());
}

TEST_F(LoopInfoTest, NestedClosedLoopsGetTheirDepth) {
    // An outer square, a hole in it, an island in the hole, an open line inside everything, and a
    // first point coded 2 that still opens the first loop.
    Points outer = ccw(0, 0, 100);
    outer[0].code = 2;
    Points hole = cw(10, 10, 50);
    // The hole runs clockwise but is marked 129, while the outer square runs counter-clockwise
    // without a mark. The table must follow the codes and not work out the direction itself.
    hole[0].code = 129;
    Points open = {{1, 30, 30}, {2, 31, 35}};
    make(kaltest::rawPointStream(join({outer, hole, ccw(20, 20, 10), open})));
    LoopInfo* t = nullptr;
    ASSERT_EQ(loop_buildInfos(fd, &t, 4, 0.01), 1);
    struct Want {
        int32_t first, count;
        int16_t positive, closed;
        int32_t depth;
    };
    // first is the running sum of the counts: 0, 5, 10, 15. depth is the number of closed loops
    // around a closed loop, so the island gets 2. The open line stays at 0 although it lies inside
    // all three.
    const Want want[] = {{0, 5, 0, 1, 0}, {5, 5, 0x80, 1, 1}, {10, 5, 0, 1, 2}, {15, 2, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].firstIndex, want[i].first);
        EXPECT_EQ(t[i].pointCount, want[i].count);
        EXPECT_EQ(t[i].positive, want[i].positive);
        EXPECT_EQ(t[i].closed, want[i].closed);
        EXPECT_EQ(t[i].depth, want[i].depth);
    }
    EXPECT_EQ(t[1].firstX, 10.0);
    loop_freeInfos(t);
}

TEST_F(LoopInfoTest, TableIsSizedFromTheLoopsFound) {
    make(kaltest::rawPointStream(join({ccw(0, 0, 1), ccw(2, 0, 1), ccw(4, 0, 1)})));
    LoopInfo* t = nullptr;
    int32_t found = 0;
    // The caller expects one loop and the file holds three: the call still succeeds, but the
    // difference is reported.
    ASSERT_EQ(loop_buildInfos(fd, &t, 1, 0.01, &found), 1);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(reported(), std::vector<int32_t>{CORE_REPORT_LOOPS_ABOVE});
    // Every loop has its own record (the sanitizers see a write past a short table).
    EXPECT_EQ(t[2].firstIndex, 10);
    EXPECT_EQ(t[2].firstX, 4.0);
    loop_freeInfos(t);

    core_reports().take();
    // The other way round, five expected and three found, the table keeps five records.
    ASSERT_EQ(loop_buildInfos(fd, &t, 5, 0.01, &found), 1);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(reported(), std::vector<int32_t>{CORE_REPORT_LOOPS_BELOW});
    EXPECT_EQ(t[4].pointCount, 0);  // room for what the caller expects, zeroed
    loop_freeInfos(t);

    // Expecting no loops gives 0 and no table. A descriptor of -1 still gives a table of the
    // expected size, with zeroed records.
    EXPECT_EQ(loop_buildInfos(fd, &t, 0, 0.01), 0);
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(loop_buildInfos(-1, &t, 2, 0.01), 1);
    EXPECT_EQ(t[1].pointCount, 0);
    loop_freeInfos(t);
}

TEST_F(LoopInfoTest, OrientationRewriteReversesLoopsAgainstTheirDepth) {
    // Outer counter-clockwise (positive, depth 0) and hole clockwise (depth 1): both reversed.
    Points outer = ccw(0, 0, 10), hole = cw(2, 2, 3), other = cw(20, 0, 1);
    make(kaltest::rawPointStream(join({outer, hole, other})));
    int32_t loops = 0;
    // The marks have to be in the file before the table is built, and the loop count found here
    // gives the table its size.
    ASSERT_EQ(loop_markOrientation(fd, -1, &loops), 1);
    LoopInfo* t = nullptr;
    ASSERT_EQ(loop_buildInfos(fd, &t, loops, 0.01), 1);
    // The rewrite must leave as many temp files as there were, with the result under the old name,
    // where points reads it.
    int before = sys_module().tempFileCount;
    ASSERT_EQ(loop_orientStream(&fd, name.c_str(), t, loops, 0, 0), 1);
    EXPECT_EQ(sys_module().tempFileCount, before);
    EXPECT_EQ(t[0].positive, 0);
    // loop_buildInfos stores 0x80 for a positive loop, but a loop turned here gets 1, so positive
    // should be tested for nonzero rather than against one value.
    EXPECT_EQ(t[1].positive, 1);
    EXPECT_EQ(t[2].positive, 0);

    // The coordinates come in reverse order, but the codes do not simply travel along: the new
    // first point of a loop gets 1 and the old one, now last, gets 2.
    Points want = {{1, 0, 0}, {2, 0, 10}, {2, 10, 10}, {2, 10, 0}, {2, 0, 0},
                   {1, 2, 2}, {2, 5, 2},  {2, 5, 5},   {2, 2, 5},  {2, 2, 2}};
    Points rest = cw(20, 0, 1);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(points(), want);
    // The descriptor reads the new file.
    uint8_t code[4];
    ASSERT_TRUE(fio_readAt(fd, 90, code, 4));
    EXPECT_EQ(bytes::getU32le(code), 1u);
    loop_freeInfos(t);

    // keep only normalises the starts; invert turns every decision round.
    LoopInfo keep[1] = {};
    keep[0].pointCount = 5;
    keep[0].positive = 0x80;
    if (fd >= 0) ::close(fd);
    Points marked = ccw(0, 0, 1);
    marked[0].code = 129;
    make(kaltest::rawPointStream(marked));
    // With the last argument set the points keep their order, and only the start code changes from
    // 129 to 1.
    ASSERT_EQ(loop_orientStream(&fd, name.c_str(), keep, 1, 0, 1), 1);
    EXPECT_EQ(points(), ccw(0, 0, 1));
    ASSERT_EQ(loop_orientStream(&fd, name.c_str(), keep, 1, 1, 0), 1);
    EXPECT_EQ(points(), ccw(0, 0, 1));  // positive, depth 0 would turn; inverted it stays
}

TEST_F(LoopInfoTest, OrientationRewriteReversesLoopsLongerThanItsBuffer) {
    Points big = {{1, 0, 0}};
    // 4000 points of 20 bytes make 80000 bytes in a single loop. Varying codes and coordinates
    // make a point that ends up in the wrong place show.
    for (int i = 1; i < 4000; ++i)
        big.push_back({i % 3 == 0 ? 5 : 2, double(i), double(i % 11)});
    make(kaltest::rawPointStream(big));
    LoopInfo info{};
    info.pointCount = int32_t(big.size());
    info.positive = 1;
    ASSERT_EQ(loop_orientStream(&fd, name.c_str(), &info, 1, 0, 0), 1);
    Points p = points();
    ASSERT_EQ(p.size(), big.size());
    for (size_t i = 0; i < big.size(); ++i) {
        // Between the two ends a point keeps its own code. Point 3999 has code 5 and becomes 1 as
        // the new start, and point 0 has code 1 and becomes 2 as the new end.
        RP want = big[big.size() - 1 - i];
        if (i == 0) want.code = 1;
        if (i == big.size() - 1) want.code = 2;
        ASSERT_EQ(p[i], want) << i;
    }
}

TEST_F(LoopInfoTest, CompactionDropsFillerPoints) {
    Points pts = {{1, 0, 0}, {15, 1, 1}, {0x8F, 2, 2}, {0x82, 3, 3}, {15, 4, 4}, {2, 5, 5}};
    std::vector<uint8_t> data = kaltest::rawPointStream(pts);
    make(data);
    // Only points coded exactly 15 are dropped, here the second and the fifth. The kept ones lose
    // the 0x80 bit, so 0x8F stays in the file as 15 and 0x82 becomes 2.
    ASSERT_EQ(loop_compactStream(fd), 4);
    std::vector<uint8_t> b = bytesOnDisk();
    EXPECT_EQ(b.size(), data.size());  // not shortened
    // With the file's length unchanged, the count in the header is what tells a reader where the
    // valid points end.
    EXPECT_EQ(bytes::getU32le(b.data() + 6), 4u);
    EXPECT_EQ(0, std::memcmp(b.data() + 10, data.data() + 10, 80));  // rest of the header kept
    Points want = {{1, 0, 0}, {15, 2, 2}, {2, 3, 3}, {2, 5, 5}};
    EXPECT_EQ(points(), want);
}

TEST_F(LoopInfoTest, DamagedLoopFilesAreRefusedAndLeftAsTheyWere) {
    std::vector<uint8_t> data =
        kaltest::rawPointStream(ccw(0, 0, 1), 9);  // the header promises 9 points
    make(data);
    int32_t loops = -1;
    LoopInfo* t = nullptr;
    EXPECT_EQ(loop_markOrientation(fd, -1, &loops), CFILE_E_DAMAGED);
    EXPECT_EQ(loop_markOrientation(fd, 6, &loops), CFILE_E_DAMAGED);
    EXPECT_EQ(loop_buildInfos(fd, &t, 1, 0.01), CFILE_E_DAMAGED);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(loop_compactStream(fd), CFILE_E_DAMAGED);
    LoopInfo info{};
    info.pointCount = 5;
    EXPECT_EQ(loop_orientStream(&fd, name.c_str(), &info, 1, 0, 0), CFILE_E_DAMAGED);
    // Comparing the whole file shows that each call refused it before writing anything.
    EXPECT_EQ(bytesOnDisk(), data);

    // A table whose loops reach past the file's points.
    ::close(fd);
    make(kaltest::rawPointStream(ccw(0, 0, 1)));
    int before = sys_module().tempFileCount;
    // Five points from index 3 would reach index 7, but the file ends at index 4.
    info.firstIndex = 3;
    EXPECT_EQ(loop_orientStream(&fd, name.c_str(), &info, 1, 0, 0), CFILE_E_DAMAGED);
    info.firstIndex = 0;
    // A name that leads out of the temp directory is refused even though the descriptor and the
    // table are good.
    EXPECT_EQ(loop_orientStream(&fd, "../x", &info, 1, 0, 0), CFILE_E_OPEN);
    EXPECT_EQ(sys_module().tempFileCount, before);
    EXPECT_EQ(points(), ccw(0, 0, 1));
}

}  // namespace
