#include "shapes/overlap.h"

#include <fcntl.h>
#include <geos_c.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "alloc_failure.h"
#include "core/core_services.h"
#include "core/loop_info.h"
#include "loop_file_support.h"
#include "platform/unique_fd.h"
#include "scratch_temp.h"
#include "shapes/overlap_files.h"
#include "shapes/ui/shape_reports.h"

namespace {

using namespace kaltest;

std::vector<std::string> gMessages;
std::vector<std::pair<int32_t, int32_t>> gFatal;

class Overlap : public ::testing::Test {
  protected:
    ScratchTemp scratch;

    void SetUp() override {
        gMessages.clear();
        gFatal.clear();
        overlap_resetModule();
        CoreServices s{};
        s.version = CORE_SERVICES_VERSION;
        s.size = sizeof s;
        s.showMessage = [](const char* t) { gMessages.push_back(t); };
        s.reportFatalError = [](int32_t code, int32_t value) { gFatal.emplace_back(code, value); };
        ASSERT_EQ(core_installServices(&s), 0);
    }
    void TearDown() override {
        core_installServices(nullptr);
        overlap_resetModule();
    }
    std::string full(const std::string& name) const { return path_join(scratch.tempDir(), name); }

    // The Boolean operation of two sets of rings; the result's loops.
    std::vector<Ring> combine(const std::vector<Ring>& a, const std::vector<Ring>& b, int keepA,
                              int keepB) {
        std::string na = makeLoopFile(loopsPoints(a));
        std::string nb = makeLoopFile(loopsPoints(b));
        EXPECT_EQ(overlap_combineFiles(na.c_str(), nb.c_str(), keepA, keepB, 0, 0, 0), OVL_OK);
        std::vector<Ring> out = splitLoops(readLoopFile(nb));
        EXPECT_EQ(size_t(overlap_module().output.loopCount), out.size());
        return out;
    }
};

const Ring kA = square(0, 0, 10, 10);
const Ring kB = square(5, 5, 15, 15);

TEST_F(Overlap, SegmentResultCodes) {
    struct Case {
        XY p1, p2, p3, p4;
        int code;
        XY at;  // for codes 1 and 2
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}},
        {{0, 0}, {1, 1}, {0, 10}, {10, 0}, 2, {5, 5}},
        // A's start belongs to A, its end does not.
        {{0, 0}, {10, 0}, {0, -5}, {0, 5}, 1, {0, 0}},
        {{0, 0}, {10, 0}, {10, -5}, {10, 5}, 2, {10, 0}},
        {{0, 0}, {0, 10}, {-5, 5}, {5, 5}, 1, {0, 5}},
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 3, {}},
        {{0, 0}, {10, 0}, {20, 0}, {30, 0}, 3, {}},
        // Collinear overlaps: the ends inside the other segment, and coincident ends once one
        // segment lies within the other.
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, 0x63, {}},
        {{0, 0}, {0, 10}, {0, 5}, {0, 15}, 0x63, {}},
        {{2, 0}, {8, 0}, {0, 0}, {10, 0}, 0xC3, {}},
        {{0, 0}, {10, 0}, {0, 0}, {10, 0}, 0x9C3, {}},
        {{0, 0}, {10, 0}, {10, 0}, {0, 0}, 0x6C3, {}},
        {{0, 0}, {10, 0}, {0, 0}, {5, 0}, 0x133, {}},
        {{0, 0}, {10, 0}, {5, 0}, {10, 0}, 0x833, {}},
        {{0, 0}, {10, 0}, {10, 0}, {20, 0}, 0x63, {}},
    };
    for (const Case& c : cases) {
        ContourPoint out{0, -99, -99};
        int r = overlap_intersectSegments({2, c.p1.x, c.p1.y}, {2, c.p2.x, c.p2.y},
                                          {2, c.p3.x, c.p3.y}, {2, c.p4.x, c.p4.y}, &out);
        SCOPED_TRACE(testing::Message() << c.p1.x << "," << c.p1.y << " " << c.p3.x << "," << c.p3.y
                                        << " " << c.p4.x << "," << c.p4.y);
        EXPECT_EQ(r, c.code);
        if (c.code == 1 || c.code == 2) {
            EXPECT_NEAR(out.x, c.at.x, 1e-12);
            EXPECT_NEAR(out.y, c.at.y, 1e-12);
        }
    }
}

TEST_F(Overlap, BooleansOfTwoSquares) {
    struct Case {
        int keepA, keepB;
        double area;
        size_t vertices;
    } cases[] = {{0, 0, 175, 8}, {1, 1, 25, 4}, {0, 1, 75, 6}, {1, 0, 75, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keep " << c.keepA << c.keepB);
        std::vector<Ring> r = combine({kA}, {kB}, c.keepA, c.keepB);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(totalArea(r), c.area, 1e-9);
        EXPECT_EQ(distinctVertices(r), c.vertices);
        EXPECT_FALSE(selfCrossing(r[0]));
    }
    // A minus B is A's part: the corner (0,0) stays, B's far corner does not.
    std::vector<Ring> d = combine({kA}, {kB}, 0, 1);
    std::set<std::pair<double, double>> pts;
    for (const XY& p : d[0])
        pts.insert({p.x, p.y});
    EXPECT_TRUE(pts.count({0, 0}));
    EXPECT_FALSE(pts.count({15, 15}));
}

TEST_F(Overlap, DisjointSquaresKeepOrDropWhole) {
    Ring far = square(20, 0, 30, 10);
    std::vector<Ring> u = combine({kA}, {far}, 0, 0);
    EXPECT_EQ(u.size(), 2u);
    EXPECT_NEAR(totalArea(u), 200, 1e-9);

    std::string na = makeLoopFile(loopsPoints({kA}));
    std::string nb = makeLoopFile(loopsPoints({far}));
    ASSERT_EQ(overlap_combineFiles(na.c_str(), nb.c_str(), 1, 1, 0, 0, 0), OVL_OK);
    EXPECT_EQ(overlap_module().output.loopCount, 0);
    std::string bytes = readFile(full(nb));
    ASSERT_GE(bytes.size(), 90u);
    EXPECT_EQ(bytes.substr(0, 4), "ssZZ");
    EXPECT_EQ(bytes::getU32le(reinterpret_cast<const uint8_t*>(bytes.data()) + 6), 0u);
}

// Coordinates as far out as a double goes overflow the column arithmetic of the ray tests; the
// operation must still end without undefined behaviour (the sanitizers report any).
TEST_F(Overlap, CoordinatesAtTheLimitOfADoubleEndCleanly) {
    Ring huge = {{-1e308, -1e308}, {1e308, -1e308}, {1e308, 1e308}, {-1e308, 1e308}};
    for (int keep : {0, 1}) {
        std::string na = makeLoopFile(loopsPoints({kA}));
        std::string nb = makeLoopFile(loopsPoints({huge}));
        overlap_combineFiles(na.c_str(), nb.c_str(), keep, keep, 0, 0, 0);
    }
}

TEST_F(Overlap, SquaresSharingAnEdgeOrAVertex) {
    // The shared edge also on a later loop of either file.
    Ring left = square(0, 0, 10, 10), right = square(10, 0, 20, 10), far = square(40, 40, 50, 50);
    // Three loops meeting at (10,20): an L of four squares, and in the other file a notched
    // block and a square that touch there.
    Ring ell = {{0, 0},   {10, 0},  {20, 0},  {30, 0}, {30, 10},
                {20, 10}, {10, 10}, {10, 20}, {0, 20}, {0, 10}};
    Ring notched = {{30, 20}, {30, 30}, {20, 30}, {20, 20}, {10, 20}, {10, 10}, {20, 10}, {30, 10}};
    struct Case {
        std::vector<Ring> a, b;
        size_t loops;
        double area;
    } cases[] = {
        {{left}, {right}, 1, 200},
        {{far, left}, {right}, 2, 300},
        {{left}, {far, right}, 2, 300},
        {{far, left}, {far, right}, 2, 300},
        {{ell}, {notched, square(0, 20, 10, 30)}, 1, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.size() << " " << c.b.size());
        std::vector<Ring> u = combine(c.a, c.b, 0, 0);
        EXPECT_EQ(u.size(), c.loops);
        EXPECT_NEAR(totalArea(u), c.area, 1e-9);
        for (const Ring& r : u)
            EXPECT_FALSE(selfCrossing(r));
    }

    std::vector<Ring> corner = combine({square(0, 0, 10, 10)}, {square(10, 10, 20, 20)}, 0, 0);
    ASSERT_FALSE(corner.empty());
    EXPECT_NEAR(totalArea(corner), 200, 1e-9);
    for (const Ring& r : corner)
        EXPECT_FALSE(selfCrossing(r));
    std::vector<Ring> none = combine({square(0, 0, 10, 10)}, {square(10, 10, 20, 20)}, 1, 1);
    EXPECT_NEAR(totalArea(none), 0, 1e-9);
}

// A crossing through a vertex of A is one record, on the segment that starts at the vertex.
TEST_F(Overlap, CrossingAtAVertexIsRecordedOnce) {
    std::string na = makeLoopFile(loopsPoints({kA}));
    std::string nb = makeLoopFile(loopsPoints({{{5, -5}, {15, -5}, {15, 5}}}));
    UniqueFd faFile(::open(full(na).c_str(), O_RDWR)), fbFile(::open(full(nb).c_str(), O_RDWR));
    const int fa = faFile.get(), fb = fbFile.get();
    LoopInfo *ia = nullptr, *ib = nullptr;
    ASSERT_EQ(loop_buildInfos(fa, &ia, 1, 1.5), 1);
    ASSERT_EQ(loop_buildInfos(fb, &ib, 1, 1.5), 1);
    CrossingRecord *ra = nullptr, *rb = nullptr;
    int32_t n = 0;
    ASSERT_EQ(overlap_findIntersections(fa, ia, 1, -1, fb, ib, 1, -1, &ra, &rb, &n, 0), OVL_OK);
    int atVertex = 0;
    for (int32_t i = 0; i < n; ++i)
        if (std::fabs(ra[i].x - 10) < 1e-9 && std::fabs(ra[i].y) < 1e-9) {
            ++atVertex;
            EXPECT_EQ(ra[i].segment, 1);
            EXPECT_EQ(ra[i].distance, 0.0);
        }
    EXPECT_EQ(atVertex, 1);
    EXPECT_EQ(ia[0].spare, n);
    overlap_freeCrossings(ra, rb);
    loop_freeInfos(ia);
    loop_freeInfos(ib);
}

// Records of A that sort as equal (same point, segment, distance and touch) stand in the order a
// plain walk meets them: loop of A, loop of B, segment of A, segment of B. The duplicate pass
// drops the first of them with its partner, a touch first passing its mark on, so which record
// survives shows that order. The segment tree meets later B loops and segments first.
TEST_F(Overlap, DuplicatesAtOnePointFollowTheWalkOrder) {
    struct Kept {
        double x, y;
        int32_t segment;  // A's, and A's distance
        double distance;
        int32_t otherLoop;  // B's loop, and the partner record on B
        int32_t bSegment;
        double bDistance;
        int16_t touch;  // on both records
    };
    struct Case {
        const char* what;
        std::vector<Ring> b;
        std::vector<Kept> kept;
    } cases[] = {
        // Each triangle crosses A only at its corner (10,0): three records on A's segment 1 at
        // distance 0; the one with B's loop 0 goes.
        {"three loops through a vertex",
         {{{2, -4}, {20, -10}, {20, 5}},
          {{5, -5}, {20, -10}, {15, 5}},
          {{8, -6}, {20, -10}, {12, 6}}},
         {{10, 0, 1, 0, 1, 6, std::sqrt(50.0), 0}, {10, 0, 1, 0, 2, 10, std::sqrt(40.0), 0}}},
        // One loop through the corner twice, on its segments 0 and 3: segment 0's crossing goes.
        {"one loop through a vertex twice",
         {{{2, -4}, {20, 5}, {22, -12}, {15, 5}, {5, -5}}},
         {{10, 0, 1, 0, 0, 3, std::sqrt(50.0), 0}}},
        // Two triangles on the same stretch (10,2)-(10,8) of A's edge: at each end two touch
        // records (collinear) before two crossings. Each drop passes the touch mark on, so only
        // the last one stays: loop 1's crossing, marked touch, with its partner.
        {"two loops along an edge",
         {{{10, 8}, {10, 2}, {16, 5}}, {{10, 8}, {10, 2}, {14, 5}}},
         {{10, 2, 1, 2, 1, 5, 0, 1}, {10, 8, 1, 8, 1, 4, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string na = makeLoopFile(loopsPoints({kA}));
        std::string nb = makeLoopFile(loopsPoints(c.b));
        UniqueFd faFile(::open(full(na).c_str(), O_RDWR)), fbFile(::open(full(nb).c_str(), O_RDWR));
        const int fa = faFile.get(), fb = fbFile.get();
        int32_t countB = int32_t(c.b.size());
        LoopInfo *ia = nullptr, *ib = nullptr;
        ASSERT_EQ(loop_buildInfos(fa, &ia, 1, 1.5), 1);
        ASSERT_EQ(loop_buildInfos(fb, &ib, countB, 1.5), 1);
        CrossingRecord *ra = nullptr, *rb = nullptr;
        int32_t n = 0;
        ASSERT_EQ(overlap_findIntersections(fa, ia, 1, -1, fb, ib, countB, -1, &ra, &rb, &n, 0),
                  OVL_OK);
        ASSERT_EQ(size_t(n), c.kept.size());
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const Kept& k = c.kept[size_t(i)];
            const CrossingRecord& r = ra[i];
            EXPECT_NEAR(r.x, k.x, 1e-9);
            EXPECT_NEAR(r.y, k.y, 1e-9);
            EXPECT_EQ(r.segment, k.segment);
            EXPECT_NEAR(r.distance, k.distance, 1e-9);
            EXPECT_EQ(r.otherLoop, k.otherLoop);
            EXPECT_EQ(r.touch, k.touch);
            int32_t p = overlap_findPartner(ra, rb, i);
            ASSERT_LT(p, n);
            EXPECT_EQ(rb[p].segment, k.bSegment);
            EXPECT_NEAR(rb[p].distance, k.bDistance, 1e-9);
            EXPECT_EQ(rb[p].otherLoop, 0);
            EXPECT_EQ(rb[p].touch, k.touch);
        }
        overlap_freeCrossings(ra, rb);
        loop_freeInfos(ia);
        loop_freeInfos(ib);
    }
}

// A trace that cannot close is taken out again and reported; a loop without crossings still
// comes through.
TEST_F(Overlap, AbandonedTraceLeavesNoOpenLoop) {
    std::string na = makeLoopFile(loopsPoints({kA, square(40, 40, 50, 50)}));
    std::string nb = makeLoopFile(loopsPoints({kB}));
    // Raw descriptors: the orientation rewrite hands back descriptors of its own.
    int fa = ::open(full(na).c_str(), O_RDWR), fb = ::open(full(nb).c_str(), O_RDWR);
    LoopInfo *ia = nullptr, *ib = nullptr;
    ASSERT_EQ(loop_buildInfos(fa, &ia, 2, 1.5), 1);
    ASSERT_EQ(loop_buildInfos(fb, &ib, 1, 1.5), 1);
    ASSERT_EQ(loop_orientStream(&fa, na.c_str(), ia, 2, 0, 0), 1);
    ASSERT_EQ(loop_orientStream(&fb, nb.c_str(), ib, 1, 0, 0), 1);
    CrossingRecord *ra = nullptr, *rb = nullptr;
    int32_t n = 0;
    ASSERT_EQ(overlap_findIntersections(fa, ia, 2, -1, fb, ib, 1, -1, &ra, &rb, &n, 0), OVL_OK);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(overlap_classifyLoops(fa, ia, 2, -1, ra, fb, ib, -1, nullptr, 0), OVL_OK);
    ASSERT_EQ(overlap_classifyLoops(fb, ib, 1, -1, rb, fa, ia, -1, nullptr, 0), OVL_OK);
    // Every piece of A claimed inside B, and only the B piece that the trace starts with
    // outside A: that piece is taken, and then nothing leads on.
    for (int32_t i = 0; i < n; ++i) {
        ra[i].inside = 1;
        rb[i].inside = rb[i].serial == ra[0].serial ? 0 : 1;
    }

    char out[64];
    UniqueFd foFile(sys_createTempFile(out, sizeof out));
    const int fo = foFile.get();
    ASSERT_EQ(overlap_startOutput(fo, nullptr), OVL_OK);
    // The loops that closed are written; the one that did not is reported, not passed as done.
    ASSERT_EQ(overlap_traceResult(fa, ia, 2, -1, fb, ib, 1, -1, ra, rb, n, 0, 0, 0), OVL_E_DAMAGED);
    // The library shows nothing itself; the command shows its report.
    EXPECT_EQ(overlap_takeReports(), (std::vector<UserReport>{{OVL_MSG_LOOP_LEFT_OUT, 0, ""}}));
    EXPECT_TRUE(gMessages.empty());
    EXPECT_EQ(overlap_module().output.loopCount, 1);
    std::vector<RawPoint> pts = readLoopFile(out);
    std::vector<Ring> loops = splitLoops(pts);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_NEAR(totalArea(loops), 100, 1e-9);
    EXPECT_EQ(pts.front().code, 1);
    EXPECT_EQ(pts.front().x, pts.back().x);
    EXPECT_EQ(pts.front().y, pts.back().y);
    overlap_freeCrossings(ra, rb);
    loop_freeInfos(ia);
    loop_freeInfos(ib);
    UniqueFd(fa).close();
    UniqueFd(fb).close();
}

TEST_F(Overlap, TempfileWithoutSplinesPassesUnchanged) {
    std::vector<RawPoint> in = {{1, 0, 0},  {2, 10, 0}, {8, 99, 99},  {3, 10, 10}, {0, 5, 5},
                                {6, 0, 10}, {2, 0, 0},  {129, 20, 0}, {7, 30, 0},  {2, 20, 0}};
    std::string name = makeLoopFile(in);
    int32_t loops = -1;
    ASSERT_EQ(draw_tempfile(name.c_str(), &loops, 0), OVL_OK);
    std::vector<RawPoint> expect = in;
    expect.erase(expect.begin() + 4);  // code 0
    expect.erase(expect.begin() + 2);  // code 8
    EXPECT_EQ(readLoopFile(name), expect);
    EXPECT_EQ(loops, 2);

    int32_t none = -1;
    EXPECT_EQ(draw_tempfile("", &none, 0), OVL_OK);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(draw_tempfile("NOSUCH.TMP", &none, 0), OVL_E_OPEN);
    EXPECT_EQ(overlap_takeReports(), (std::vector<UserReport>{{OVL_MSG_NO_TEMPFILE, 0, ""}}));
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(Overlap, TempfileSplineRunsBecomeKnotsAndFillers) {
    // A straight run of equal steps is its own spline: the fillers fall at quarter steps.
    std::vector<RawPoint> in = {{1, 0, 0},  {5, 4, 0},  {5, 8, 0},  {5, 12, 0},
                                {1, 0, 20}, {2, 1, 20}, {2, 1, 21}, {2, 0, 20}};
    std::string name = makeLoopFile(in);
    int32_t loops = 0;
    ASSERT_EQ(draw_tempfile(name.c_str(), &loops, 0), OVL_OK);
    EXPECT_EQ(loops, 2);
    std::vector<RawPoint> out = readLoopFile(name);
    std::vector<RawPoint> expect = {{1, 0, 0}};
    for (int seg = 0; seg < 3; ++seg) {
        for (int k = 1; k <= 3; ++k)
            expect.push_back({15, seg * 4.0 + k, 0});
        // The run's last knot, before the next loop's start, ends it as a line.
        expect.push_back({seg == 2 ? 2 : 5, seg * 4 + 4.0, 0});
    }
    expect.insert(expect.end(), in.begin() + 4, in.end());
    ASSERT_EQ(out.size(), expect.size());
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].code, expect[i].code);
        EXPECT_NEAR(out[i].x, expect[i].x, 1e-9);
        EXPECT_NEAR(out[i].y, expect[i].y, 1e-9);
    }
}

int mergeFile(const std::string& name, const std::string& path) {
    UniqueFd opened(::open(path.c_str(), O_RDWR));
    const int merged = overlap_mergeLoops(opened.get(), name.c_str(), -1, 0);
    // A merge that worked has closed the file or handed it back.
    if (merged >= 0) opened.release();
    return merged;
}

TEST_F(Overlap, MergeOneLoopDropsItsFillers) {
    std::vector<RawPoint> in = {{1, 0, 0}, {15, 5, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 0}};
    std::string name = makeLoopFile(in);
    UniqueFd fdFile(mergeFile(name, full(name)));
    const int fd = fdFile.get();
    ASSERT_GE(fd, 0);
    std::vector<RawPoint> expect = {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 0}};
    EXPECT_EQ(readLoopFile(name), expect);
    EXPECT_EQ(overlap_module().output.loopCount, 1);
}

// The operation shows nothing itself: its internal error waits for the command, which shows it
// in the fatal-error box (with 1 for the merge) after the messages kept before it.
TEST_F(Overlap, AnInternalErrorIsShownByTheCommandAfterWhatCameBefore) {
    // The allocations of the merge fail in turn until one inside it does.
    for (int64_t n = 0; overlap_module().reports.pending.size() < 2 && n < 10000; ++n) {
        overlap_module().reports.pending.clear();
        ovl_report(OVL_MSG_NO_TEMPFILE);
        const std::string name = makeLoopFile(loopsPoints({kA, kB}));
        failAllocationAfter(n);
        try {
            mergeFile(name, full(name));
        } catch (const std::bad_alloc&) {
            // one before the merge's own
        }
        allowAllocations();
    }
    EXPECT_TRUE(gFatal.empty());
    EXPECT_TRUE(gMessages.empty());
    EXPECT_EQ(overlap_module().reports.pending,
              (std::vector<UserReport>{{OVL_MSG_NO_TEMPFILE, 0, ""},
                                       {OVL_MSG_MERGE_INTERNAL_ERROR, OVL_ERR_CROSSINGS, ""}}));
    shapes_tellUser();
    EXPECT_EQ(gMessages, std::vector<std::string>{"can_t open tempfile !!!"});
    EXPECT_EQ(gFatal, (std::vector<std::pair<int32_t, int32_t>>{{OVL_ERR_CROSSINGS, 1}}));
    EXPECT_TRUE(overlap_takeReports().empty());
}

TEST_F(Overlap, MergeJoinsWhatOverlaps) {
    std::vector<Ring> grid;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            grid.push_back(square(i * 10, j * 10, i * 10 + 10, j * 10 + 10));
    struct Case {
        const char* what;
        std::vector<Ring> in;
        size_t loops;
        double area;
    } cases[] = {
        {"apart", {kA, square(20, 0, 30, 10)}, 2, 200},
        {"overlapping", {kA, kB}, 1, 175},
        // The merge's own rule: a loop that meets no other loop is appended as it is, so one
        // inside the union nests there as a hole.
        {"appended inside", {kA, kB, square(1, 1, 2, 2)}, 2, 174},
        {"edges shared", grid, 1, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = makeLoopFile(loopsPoints(c.in));
        UniqueFd fdFile(mergeFile(name, full(name)));
        const int fd = fdFile.get();
        ASSERT_GE(fd, 0);
        std::vector<Ring> r = splitLoops(readLoopFile(name));
        EXPECT_EQ(r.size(), c.loops);
        EXPECT_EQ(overlap_module().output.loopCount, int32_t(c.loops));
        EXPECT_NEAR(totalArea(r), c.area, 1e-9);
        for (const Ring& loop : r)
            EXPECT_FALSE(selfCrossing(loop));
    }
}

// --- Against the oracles ----------------------------------------------------------------------

struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(h);
    ~Geos() {
        GEOSWKTReader_destroy_r(h, reader);
        GEOS_finish_r(h);
    }
    GEOSGeometry* polygon(const Ring& r) {
        std::string wkt = "POLYGON((";
        char buf[64];
        for (size_t i = 0; i <= r.size(); ++i) {
            const XY& p = r[i % r.size()];
            std::snprintf(buf, sizeof buf, "%s%.17g %.17g", i ? "," : "", p.x, p.y);
            wkt += buf;
        }
        wkt += "))";
        return GEOSWKTReader_read_r(h, reader, wkt.c_str());
    }
    double area(const Ring& a, const Ring& b, bool unite) {
        GEOSGeometry* ga = polygon(a);
        GEOSGeometry* gb = polygon(b);
        GEOSGeometry* g = unite ? GEOSUnion_r(h, ga, gb) : GEOSIntersection_r(h, ga, gb);
        double area = -1;
        if (g) GEOSArea_r(h, g, &area);
        GEOSGeom_destroy_r(h, g);
        GEOSGeom_destroy_r(h, ga);
        GEOSGeom_destroy_r(h, gb);
        return area;
    }
};

TEST_F(Overlap, RandomPolygonsAgreeWithClipperAndGeos) {
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> shift(-8, 8);
    Geos geos;
    for (int i = 0; i < 200; ++i) {
        Ring a = randomStar(rng, 0, 0);
        Ring b = randomStar(rng, shift(rng), shift(rng));
        double scale = std::fabs(signedArea(a)) + std::fabs(signedArea(b));
        for (int unite = 0; unite < 2; ++unite) {
            SCOPED_TRACE(testing::Message()
                         << "pair " << i << (unite ? " union" : " intersection"));
            int keep = unite ? 0 : 1;
            std::vector<Ring> r = combine({a}, {b}, keep, keep);
            double ours = totalArea(r);
            double clip =
                clipperArea({a}, {b}, unite ? ClipperLib::ctUnion : ClipperLib::ctIntersection);
            double g = geos.area(a, b, unite != 0);
            EXPECT_NEAR(ours, clip, 1e-6 * scale);
            EXPECT_NEAR(ours, g, 1e-6 * scale);
            for (const Ring& loop : r)
                EXPECT_FALSE(selfCrossing(loop));
        }
    }
    for (const UserReport& r : overlap_takeReports())
        EXPECT_NE(r.code, OVL_MSG_INTERNAL_ERROR) << r.value;
}

TEST_F(Overlap, DirectionOfAVector) {
    struct Case {
        double dx, dy, angle;
    } cases[] = {
        {0, 1, 1.5707963268}, {0, -1, 4.7123889803850005}, {1, 0, 0}, {-1, 0, 3.14159265359},
        {1, 1, M_PI / 4},     {-1, -1, -3 * M_PI / 4}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(overlap_direction(c.dx, c.dy), c.angle);
}

}  // namespace
