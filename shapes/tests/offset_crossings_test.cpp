/*
 * Tests the removal of self-crossings from offset loops, first from file to file through
 * calc_intersect, then in memory through contour_removeSelfCrossings. The in-memory call has two
 * results, and the tests look at both: the source contour, into which the crossing points are
 * inserted, and a returned path holding the pieces that are kept. Loop table, side, closing
 * tolerance and debug switches live in module-wide state, so the fixture resets them around each
 * test and a test sets what it needs before the call. The last test compares the inserted points
 * with a plain pairwise search written here.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/path.h"
#include "loop_file_support.h"
#include "platform/unique_fd.h"
#include "scratch_temp.h"
#include "shapes/offset.h"

namespace {

using namespace kaltest;

class OffsetCrossings : public ::testing::Test {
  protected:
    ScratchTemp scratch;

    void SetUp() override {
        // The resets come first because a test leaves its loop table, tolerance and debugFlag3
        // behind in module state, which would otherwise carry over into the next test.
        contour_resetOffsetModule();
        dbg_resetSwitches();
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
    }
    void TearDown() override {
        dbg_resetSwitches();
        // Clean-up runs in the reverse order of the set-up: path before contour.
        path_cleanupModule();
        contour_cleanupModule();
        contour_resetOffsetModule();
    }

    // The caller owns the contour and has to destroy it. The removal does not free it, which lets
    // the tests read the inserted crossings from it afterwards.
    static Contour* contourOf(const std::vector<ContourPoint>& pts) {
        Contour* c = contour_create(100);
        contour_setPoints(c, 0, pts.data(), int32_t(pts.size()));
        return c;
    }
    // The count is asked for first, since the buffer must have its full size before the points are
    // copied into it.
    static std::vector<ContourPoint> pointsOf(const Contour* c) {
        std::vector<ContourPoint> out(
            size_t(contour_query(const_cast<Contour*>(c), CONTOUR_Q_COUNT, nullptr)));
        contour_getPoints(c, 0, out.data(), int32_t(out.size()));
        return out;
    }
    // The pieces the in-memory removal keeps.
    static std::vector<std::vector<ContourPoint>> pieces(Path* path) {
        std::vector<std::vector<ContourPoint>> out;
        for (int32_t l = 0; l < path_query(path, PATH_Q_LOOPS, nullptr); ++l) {
            Contour* c = nullptr;
            path_getLoop(path, l, &c);
            out.push_back(pointsOf(c));
        }
        path_destroy(path);
        return out;
    }
};

// The square (0,0)..(10,10), clockwise, offset by -2 before the removal: two points at each
// corner and the small reversed loops between them.
const std::vector<RawPoint> kRawSquare = {{1, 2, 0}, {2, 2, 10}, {2, 0, 8}, {2, 10, 8}, {2, 8, 10},
                                          {2, 8, 0}, {2, 10, 2}, {2, 0, 2}, {2, 2, 0}};

TEST_F(OffsetCrossings, LoopsOfTheTableGoThroughOneByOne) {
    // A loop of one point and a closed loop of two are copied; the square after them is cut.
    std::vector<RawPoint> raw = {{1, 50, 50}, {1, 20, 20}, {2, 20, 20}};
    raw.insert(raw.end(), kRawSquare.begin(), kRawSquare.end());
    std::string scratchName = makeLoopFile(raw);
    struct Case {
        int16_t flag3;
        std::vector<RawPoint> square;
    } cases[] = {
        {0, {{1, 2, 2}, {2, 2, 8}, {2, 8, 8}, {2, 8, 2}, {6, 2, 2}}},
        {1, kRawSquare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag3);
        dbg_switches().debugFlag3 = c.flag3;
        OffsetRun& run = contour_offsetModule().run;
        // The first two numbers of an entry are the indices of the loop's first and last point,
        // both inclusive. Three points precede the nine of the square, so its range is 3 to 11.
        run.loops = {{0, 0, 1, 0, 0}, {1, 2, 1, 1, 0}, {3, 11, 1, 1, 0}};
        run.loopCount = 3;
        run.side = 0;
        run.closingTolerance = 0.05;
        UniqueFd inFile(::open(path_join(scratch.tempDir(), scratchName).c_str(), O_RDONLY));
        const int in = inFile.get();
        char resultName[64];
        UniqueFd outFile(sys_createTempFile(resultName, sizeof resultName));
        const int out = outFile.get();
        // Point records start at byte 90, behind the header. The output position has to be set
        // here, as the check after the call expects it to end at 90 plus 20 bytes for each point
        // written.
        ASSERT_TRUE(fio_seek(out, 90));
        int written = calc_intersect(in, out);
        EXPECT_EQ(fio_tell(out), 90 + 20 * written);
        std::vector<uint8_t> bytes(size_t(written) * 20);
        ASSERT_TRUE(fio_readAt(out, 90, bytes.data(), bytes.size()));
        inFile.reset();
        outFile.reset();

        std::vector<RawPoint> expected = {{1, 50, 50}, {1, 20, 20}, {2, 20, 20}};
        expected.insert(expected.end(), c.square.begin(), c.square.end());
        ASSERT_EQ(size_t(written), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE(k);
            // A record is 20 bytes, little-endian: a 4-byte code, x as a double at offset 4 and y
            // as a double at offset 12.
            const uint8_t* p = bytes.data() + 20 * k;
            EXPECT_EQ(int32_t(bytes::getU32le(p)), expected[k].code);
            EXPECT_NEAR(bytes::getF64le(p + 4), expected[k].x, 1e-12);
            EXPECT_NEAR(bytes::getF64le(p + 12), expected[k].y, 1e-12);
        }
        EXPECT_EQ(run.loopCount, 3);
    }
}

// Two lobes through one crossing: the right lobe runs clockwise and stays; at the crossing the
// trace goes on where another piece starts, when the two points agree within the tolerance.
TEST_F(OffsetCrossings, TracerJoinsAtACrossingWithinTheTolerance) {
    // The second segment, (10,0)-(0,10), meets the fourth, (0,0)-(10,10), at (5,5). The left lobe
    // (5,5), (0,10), (0,0) runs counter-clockwise and is missing from the expected pieces in both
    // cases.
    const std::vector<ContourPoint> eight = {
        {1, 10, 10}, {2, 10, 0}, {2, 0, 10}, {2, 0, 0}, {2, 10, 10}};
    struct Case {
        double tolerance;
        std::vector<std::vector<ContourPoint>> pieces;
    } cases[] = {
        {0.01, {{{1, 10, 10}, {2, 10, 0}, {2, 5, 5}, {2, 10, 10}}}},
        {0, {{{1, 10, 10}, {2, 10, 0}, {6, 5, 5}}, {{1, 5, 5}, {2, 10, 10}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        contour_offsetModule().run.closingTolerance = c.tolerance;
        Contour* loop = contourOf(eight);
        OffsetLoopInfo info{0, 4, 1, 1, 0};
        std::vector<std::vector<ContourPoint>> got =
            pieces(contour_removeSelfCrossings(loop, &info, 0));
        // The crossing went into the loop itself, once for each of its segments.
        EXPECT_EQ(contour_query(loop, CONTOUR_Q_COUNT, nullptr), 7);
        contour_destroy(loop);
        ASSERT_EQ(got.size(), c.pieces.size());
        for (size_t p = 0; p < got.size(); ++p) {
            ASSERT_EQ(got[p].size(), c.pieces[p].size());
            for (size_t k = 0; k < got[p].size(); ++k) {
                EXPECT_EQ(got[p][k].code, c.pieces[p][k].code);
                EXPECT_NEAR(got[p][k].x, c.pieces[p][k].x, 1e-12);
                EXPECT_NEAR(got[p][k].y, c.pieces[p][k].y, 1e-12);
            }
        }
    }
}

TEST_F(OffsetCrossings, OverlappingVerticalSegmentsCrossAtTheirEnds) {
    // (0,2)-(0,8) lies on (0,13)-(0,-2): both its ends are crossings of the two, besides the
    // crossings of its neighbours, which end and start there.
    Contour* loop = contourOf({{1, -5, 2},
                               {2, 0, 2},
                               {2, 0, 8},
                               {2, 5, 9},
                               {2, 5, 13},
                               {2, 0, 13},
                               {2, 0, -2},
                               {2, -5, 2}});
    OffsetLoopInfo info{0, 7, 1, 1, 0};
    path_destroy(contour_removeSelfCrossings(loop, &info, 0));
    std::vector<ContourPoint> after = pointsOf(loop);
    contour_destroy(loop);
    // Eight points plus eight insertions. The two overlapping verticals cross at (0,2) and (0,8),
    // the first segment meets the long vertical at (0,2) and the third meets it at (0,8); these
    // four crossings go in twice each.
    EXPECT_EQ(after.size(), 16u);
    for (double y : {2.0, 8.0})
        EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                [y](const ContourPoint& p) { return p.x == 0 && p.y == y; }),
                  5);
}

// The crossings of the plain pairwise search over all non-adjacent segments, as the removal
// defines them: the reference the faster search must match.
std::vector<std::pair<double, double>> pairwiseCrossings(const std::vector<ContourPoint>& p) {
    struct Seg {
        double x0, y0, x1, y1, m, b;
        bool vertical;
        double lo(bool y) const { return y ? std::min(y0, y1) : std::min(x0, x1); }
        double hi(bool y) const { return y ? std::max(y0, y1) : std::max(x0, x1); }
        // The box is widened by 0.001 to take in crossings at a segment's end despite rounding.
        // Lower bounds are inclusive and upper bounds exclusive.
        bool holds(double x, double y) const {
            return lo(false) - 0.001 <= x && x < hi(false) + 0.001 && lo(true) - 0.001 <= y &&
                   y < hi(true) + 0.001;
        }
    };
    std::vector<Seg> s;
    for (size_t k = 0; k + 1 < p.size(); ++k) {
        // A segment spanning less than 0.001 in x counts as vertical; its m and b stay 0 and must
        // not be used.
        Seg g{p[k].x, p[k].y, p[k + 1].x, p[k + 1].y, 0, 0, std::fabs(p[k].x - p[k + 1].x) < 0.001};
        if (!g.vertical) {
            g.m = (p[k].y - p[k + 1].y) / (p[k].x - p[k + 1].x);
            g.b = p[k].y - g.m * p[k].x;
        }
        s.push_back(g);
    }
    std::vector<std::pair<double, double>> out;
    size_t n = s.size();
    // Starting at i + 2 leaves out the next segment, which shares an end point with this one. The
    // first and last segments share the loop's closing point and are left out below for the same
    // reason.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const Seg &a = s[i], &b = s[j];
            if (a.hi(false) < b.lo(false) || b.hi(false) < a.lo(false) || a.hi(true) < b.lo(true) ||
                b.hi(true) < a.lo(true))
                continue;
            double x, y;
            if (a.vertical || b.vertical) continue;  // random data has none
            // Nearly parallel lines are passed over before the division by the difference of their
            // slopes.
            if (std::fabs(a.m - b.m) < 0.0001) continue;
            // Setting both lines equal gives x: for y = x and y = -x + 10 it is (10 - 0) / (1 -
            // (-1)) = 5, and y = -5 + 10 = 5. The results are later compared bit for bit, so even
            // rearranging these formulas could make the test fail.
            x = (b.b - a.b) / (a.m - b.m);
            y = b.m * x + b.b;
            // Two copies, because the removal inserts a crossing once for each of the two
            // segments.
            if (a.holds(x, y) && b.holds(x, y)) out.insert(out.end(), 2, {x, y});
        }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(OffsetCrossings, SweepFindsTheCrossingsOfThePairwiseSearch) {
    std::mt19937 rng(54);
    std::uniform_real_distribution<double> coord(0, 100);
    for (int round = 0; round < 20; ++round) {
        std::vector<ContourPoint> pts;
        for (int k = 0; k < 150; ++k)
            pts.push_back({k ? 2 : 1, coord(rng), coord(rng)});
        pts.push_back({2, pts[0].x, pts[0].y});
        std::vector<std::pair<double, double>> expected = pairwiseCrossings(pts);
        // Guards against a comparison of nearly empty lists, which would prove little.
        ASSERT_GT(expected.size(), 1000u);

        Contour* loop = contourOf(pts);
        OffsetLoopInfo info{0, int32_t(pts.size()) - 1, 1, 1, 0};
        path_destroy(contour_removeSelfCrossings(loop, &info, 1));
        std::vector<ContourPoint> after = pointsOf(loop);
        contour_destroy(loop);
        // The loop's own points keep their order; what was inserted are the crossings.
        std::vector<std::pair<double, double>> inserted;
        size_t k = 0;
        for (const ContourPoint& p : after) {
            // Only an exact match with the next expected point advances k. If an original point
            // were moved, lost or reordered, k would stall there and the check after the loop
            // would fail.
            if (k < pts.size() && p.x == pts[k].x && p.y == pts[k].y) {
                ++k;
                continue;
            }
            inserted.push_back({p.x, p.y});
        }
        EXPECT_EQ(k, pts.size());
        // Insertions follow the loop's course while the reference follows the pair order, so both
        // are sorted before the comparison, which is exact and allows no tolerance.
        std::sort(inserted.begin(), inserted.end());
        EXPECT_EQ(inserted, expected) << "round " << round;
    }
}

}  // namespace
