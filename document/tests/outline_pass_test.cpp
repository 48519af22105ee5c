/*
 * Tests the outline pass from its input, points appended in memory or read from a descriptor, to
 * its effects: slot calls, bus messages, measured boxes, object statistics and a recorded temp
 * file. Most tests send points through a helper that begins, fills, runs and ends a pass, then
 * compare the fixture's log with expected values. The collector is driven directly through the
 * document's slots instead. Log entries pile up within a test, so tests clear the parts they want
 * to compare afresh.
 */
#include "document/outline_pass.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "core/file_services.h"
#include "core/spline.h"
#include "core/system.h"
#include "kal_test.h"
#include "outline_fixture.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "point_files.h"

namespace {

using namespace bytes;
using Points = std::vector<ContourPoint>;

class OutlinePassTest : public OutlineTest {
  protected:
    // Streams the points as an in-memory outline, the way generators of outlines do; the
    // result of run.
    int stream(DocObject* obj, const Points& in, uint32_t flags = 0, double mirrorWidth = 0) {
        // Begin sees the full number of points, then the count goes back to zero before the
        // records are appended. The pass is ended even when the run reports an error, and the
        // run's result is what the caller gets; begin, append and end are checked here.
        OutlinePass pass{};
        pass.flags = OUTLINE_F_BUFFER | OUTLINE_F_POINTS20 | OUTLINE_F_IN_MEMORY | flags;
        pass.pointCount = int32_t(in.size());
        pass.contourCapacity = int32_t(in.size()) + 1;
        pass.mirrorWidth = mirrorWidth;
        EXPECT_EQ(contour_beginOutlinePass(&pass, doc.get(), obj), OUTLINE_OK);
        pass.pointCount = 0;
        for (const ContourPoint& p : in)
            EXPECT_EQ(contour_appendOutlineRecord(&pass, p.code, p.x, p.y), OUTLINE_OK);
        const int rc = contour_runOutlinePass(&pass);
        EXPECT_EQ(contour_endOutlinePass(&pass), OUTLINE_OK);
        return rc;
    }
    // The same with what the slots and the bus saw before forgotten.
    int restream(DocObject* obj, const Points& in) {
        // Only calls and messages are cleared. Tags, documents and the doubles' other records keep
        // growing over several passes, which lets a test check them for all its cases at once.
        out.calls.clear();
        out.messages.clear();
        return stream(obj, in);
    }
};

void expectPoint(const SlotCall& c, char slot, int32_t code, double x, double y) {
    EXPECT_EQ(c.slot, slot);
    EXPECT_EQ(c.code, code);
    EXPECT_NEAR(c.x, x, 1e-9);
    EXPECT_NEAR(c.y, y, 1e-9);
}

TEST_F(OutlinePassTest, PointsReachTheSlotsInWorldCoordinatesWithTheMessagesAroundTheLoops) {
    constexpr uint32_t B = MSG_OUTLINE_BEGIN, E = MSG_OUTLINE_END;
    constexpr uint32_t PB = MSG_OUTLINE_PATH_BEGIN, PE = MSG_OUTLINE_PATH_END;
    struct Case {
        const char* name;
        Points in;
        std::string trace;
        std::vector<int32_t> codes;  // of the point calls
        std::vector<uint32_t> messages;
    } cases[] = {
        {"one loop",
         {{1, 0, 0}, {2, 5, 0}, {2, 5, 5}, {2, 0, 0}},
         "BMLLLE",
         {1, 2, 2, 2},
         {B, PB, PE, E}},
        {"two loops",
         {{1, 0, 0}, {2, 5, 0}, {1, 1, 1}, {2, 2, 2}},
         "BMLMLE",
         {1, 2, 1, 2},
         {B, PB, PE, PB, PE, E}},
        // the flag of loop-file starts goes, 6 is a line, 7 passes unchanged
        {"codes", {{0x81, 0, 0}, {6, 5, 0}, {7, 5, 5}}, "BMLLE", {1, 2, 7}, {B, PB, PE, E}},
    };
    // The object's position is the offset between input and output: with the object at (10, 20),
    // the input point (5, 5) must arrive at (15, 25).
    DocObject* obj = add(OBJ_KIND_FRAME, 10, 20, 40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(restream(obj, c.in), OUTLINE_OK);
        EXPECT_EQ(slotTrace(), c.trace);
        EXPECT_EQ(out.messages, c.messages);
        std::vector<SlotCall> pts = points();
        ASSERT_EQ(pts.size(), c.in.size());
        // The slot is compared with itself because the trace above has already settled it; this
        // call checks the code and the coordinates.
        for (size_t i = 0; i < pts.size(); ++i)
            expectPoint(pts[i], pts[i].slot, c.codes[i], c.in[i].x + 10, c.in[i].y + 20);
    }
    for (int32_t tag : out.messageTags)
        EXPECT_EQ(tag, BUSREC_OBJECT);
    EXPECT_EQ(out.messageDocs.front(), doc.get());
    // The statistics of the last pass replace the object's.
    EXPECT_EQ(obj->statPoints, 3);
    // The last case runs (0, 0), (5, 0), (5, 5): three points, one loop and a length of 5 + 5 =
    // 10. Sums carried over from the earlier cases would show here.
    EXPECT_EQ(obj->statLoops, 1);
    EXPECT_NEAR(obj->statLength, 10.0, 1e-9);
    // The chain is back as it was before the pass.
    EXPECT_EQ(doc->currentTransform.flags, uint32_t(XF_IDENTITY));
    EXPECT_EQ(doc->currentTransform.translateX, 0.0);
}

// Every step of a long outline counts in its length, added up in the order of the points.
TEST_F(OutlinePassTest, ThePathLengthCountsEveryStepOfALongOutline) {
    Points in = {{1, 0, 0}};
    double want = 0;
    for (int i = 1; i < 1000; ++i) {
        const ContourPoint last = in.back();
        // The coordinates are multiples of 0.25, which binary floating point holds exactly, so
        // rounding enters only through the roots and their sum. The first step is 0.75 across and
        // 1.5 up, about 1.677 long.
        in.push_back({2, last.x + 0.5 + (i % 7) * 0.25, (i % 2) ? 1.5 : 0.0});
        const double dx = in.back().x - last.x, dy = in.back().y - last.y;
        want += std::sqrt(dx * dx + dy * dy);
    }
    DocObject* obj = add(OBJ_KIND_FRAME, 0, 0, 40, 30);
    ASSERT_EQ(restream(obj, in), OUTLINE_OK);
    EXPECT_EQ(obj->statPoints, 1000);
    // Compared without a tolerance: the expected sum is built in point order, and adding the same
    // steps in another grouping could change the last bits.
    EXPECT_EQ(obj->statLength, want);
}

// A run takes the point before it as its first knot and the point that ends it as its last. In the
// case ended by a line, (0, 0) to (12, 0) are four knots at indices 2 to 5, and no separate line
// call follows. In the closed loop the next start ends the run but isn't a knot: it opens a new
// loop with its own move call.
TEST_F(OutlinePassTest, CurvesAsSplinesGoToCurveToRunByRun) {
    struct Case {
        const char* name;
        Points in;
        std::string trace;
        int32_t last, closedRun, endsLoop;  // of the curve call
        size_t knotsFrom;  // the run's points in[knotsFrom, knotsTo); the point before them is its
        size_t knotsTo;    // first knot
    } cases[] = {
        // a closed run ended by the next loop's start, which is counted once
        {"closed loop",
         {{1, 0, 0}, {4, 10, 0}, {5, 10, 10}, {5, 0, 10}, {5, 0, 0}, {1, 20, 0}, {2, 30, 0}},
         "BMCMLE",
         6,
         1,
         1,
         1,
         5},
        {"ended by a line", {{1, 0, 0}, {5, 4, 4}, {5, 8, 0}, {2, 12, 0}}, "BMCE", 5, 0, 0, 1, 4},
        {"ended by the outline", {{1, 0, 0}, {5, 4, 4}, {5, 8, 0}}, "BMCE", 4, 0, 1, 1, 3},
    };
    doc->viewFlags |= VIEW_F_SMOOTH_CURVES;
    DocObject* obj = add(OBJ_KIND_FRAME, 0, 0, 40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(restream(obj, c.in), OUTLINE_OK);
        EXPECT_EQ(slotTrace(), c.trace);
        // Index 2 is the curve call in all three cases, behind the object's begin and the move to
        // the start.
        const SlotCall& run = out.calls.at(2);
        EXPECT_EQ(run.first, SPLINE_FIRST_KNOT);
        EXPECT_EQ(run.last, c.last);
        EXPECT_EQ(run.closedRun, c.closedRun);
        EXPECT_EQ(run.endsLoop, c.endsLoop);
        ASSERT_EQ(run.knots.size(), c.knotsTo - c.knotsFrom + 1);
        for (size_t k = 0; k < run.knots.size(); ++k) {
            // For k = 0 this is the point just before the run, hence the minus one.
            const ContourPoint& want = c.in[c.knotsFrom - 1 + k];
            EXPECT_EQ(run.knots[k].x, want.x);
            EXPECT_EQ(run.knots[k].y, want.y);
        }
        // No loop messages while curves are drawn as splines.
        EXPECT_EQ(out.messages, (std::vector<uint32_t>{MSG_OUTLINE_BEGIN, MSG_OUTLINE_END}));
    }
    // The last case has a single loop. The closed case is then sent again and must give 2;
    // counting the start that ends its run twice would give 3.
    EXPECT_EQ(obj->statLoops, 1);
    out.calls.clear();
    stream(obj, cases[0].in);
    EXPECT_EQ(obj->statLoops, 2);
}

// Eight inner points at fixed fractions and the end point make nine pieces, so with the start ten
// points arrive. On the slanted segment the first inner point is at t = 0.05, which is (0.5,
// 0.25).
TEST_F(OutlinePassTest, ASphereObjectsStraightSegmentsAreCutIntoNinePieces) {
    // t = 0.05 + k * 0.9 / 7 along the segment
    const double ts[8] = {0.05, 0.178571, 0.307143, 0.435714, 0.564286, 0.692857, 0.821429, 0.95};
    DocObject* obj = add(OBJ_KIND_FRAME, 0, 0, 40, 30);
    obj->sphere = OBJ_SPHERE_ON | (80 << 8) | 80;
    struct Case {
        const char* name;
        ContourPoint from, to;
    } cases[] = {
        {"slanted", {1, 0, 0}, {2, 10, 5}},
        {"vertical: y follows t", {1, 3, 0}, {3, 3.0005, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.calls.clear();
        ASSERT_EQ(stream(obj, {c.from, c.to}), OUTLINE_OK);
        std::vector<SlotCall> pts = points();
        ASSERT_EQ(pts.size(), 10u);
        expectPoint(pts[0], 'M', 1, c.from.x, c.from.y);
        for (int k = 0; k < 8; ++k) {
            const double t = ts[k];
            EXPECT_EQ(pts[k + 1].code, PT_SPLINE);
            // The fractions in the table are rounded to six digits. Over a span of 10 that shifts
            // a point by up to about 4.3e-6, which the tolerance of 1e-5 covers.
            EXPECT_NEAR(pts[k + 1].x, c.from.x + t * (c.to.x - c.from.x), 1e-5);
            EXPECT_NEAR(pts[k + 1].y, c.from.y + t * (c.to.y - c.from.y), 1e-5);
        }
        // The inner points carry the spline code, while the end point keeps the code it came with,
        // 2 or 3, and its exact position.
        expectPoint(pts[9], 'L', c.to.code, c.to.x, c.to.y);
    }
    // A segment that leaves a curve point stays whole.
    out.calls.clear();
    // Neither segment is cut here: the first ends in a curve point and the second leaves one, so
    // the three input points come out as three.
    stream(obj, {{1, 0, 0}, {5, 5, 5}, {2, 10, 0}});
    EXPECT_EQ(points().size(), 3u);
}

// The document's cache mode decides what a pass does with its points; in the three modes used here
// they only feed a box or an extent. The input lies wholly below zero, so a maximum that wrongly
// started at zero would show up as a top or right of 0.
TEST_F(OutlinePassTest, MeasuringModesDrawNothing) {
    DocObject* obj = add(OBJ_KIND_FRAME, 0, 0, 40, 30);
    const Points square = {{1, -30, -20}, {2, -10, -20}, {2, -10, -5}, {2, -30, -5}};

    // Mode 98: the box of an object lying wholly at negative coordinates.
    doc->screenCacheMode = OUTLINE_MODE_MEASURE;
    ASSERT_EQ(stream(obj, square), OUTLINE_OK);
    // Top holds the greater y and bottom the smaller, so top is -5 and bottom is -20.
    EXPECT_EQ(obj->rawBounds.top, -5);
    EXPECT_EQ(obj->rawBounds.left, -30);
    EXPECT_EQ(obj->rawBounds.bottom, -20);
    EXPECT_EQ(obj->rawBounds.right, -10);
    EXPECT_TRUE(points().empty());
    EXPECT_TRUE(out.messages.empty());

    // Mode 99: the attached object's box grows from what it was by the points, taken in the
    // object's own frame.
    DocObject* path = add(OBJ_KIND_POINTDATA, 100, 50, 40, 30);
    path->attached = obj;
    // Growing from a zero box keeps top and right at 0, as no point exceeds them, while left and
    // bottom move to -30 and -20. If the path's position of 100 were added, x would run from 70 to
    // 90 and left would stay 0.
    obj->rawBounds = Box{0, 0, 0, 0};
    doc->screenCacheMode = OUTLINE_MODE_ATTACHED_BOX;
    ASSERT_EQ(stream(path, square), OUTLINE_OK);
    EXPECT_EQ(obj->rawBounds.top, 0);
    EXPECT_EQ(obj->rawBounds.left, -30);
    EXPECT_EQ(obj->rawBounds.bottom, -20);
    EXPECT_EQ(obj->rawBounds.right, 0);
    path->attached = nullptr;

    // Mode 100: the extent, widened by the first contour distance when the additional contours
    // are on and it is positive.
    struct Case {
        int16_t extraContours;
        double distance;
        float widen;
    } cases[] = {{1, 2.0, 2.0f}, {1, 0.0, 0.0f}, {1, -1.0, 0.0f}, {0, 2.0, 0.0f}};
    doc->screenCacheMode = OUTLINE_MODE_PLOT_EXTENT;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        out.extents.clear();
        obj->extraContours = c.extraContours;
        obj->contourDistances[0] = c.distance;
        ASSERT_EQ(stream(obj, square), OUTLINE_OK);
        ASSERT_EQ(out.extents.size(), 1u);
        // The order is top, left, bottom, right, and widening moves each side outwards. A distance
        // of 2 turns -5, -30, -20, -10 into -3, -32, -22, -8.
        EXPECT_EQ(out.extents[0],
                  (std::vector<float>{-5 + c.widen, -30 - c.widen, -20 - c.widen, -10 + c.widen}));
    }
    // The calls and messages haven't been cleared since the test began, so this covers all three
    // modes.
    EXPECT_TRUE(points().empty());
    EXPECT_TRUE(out.messages.empty());
}

TEST_F(OutlinePassTest, MirroringReflectsThePointsButNotThoseKeptForTheContours) {
    DocObject* obj = add(OBJ_KIND_FRAME, 0, 0, 40, 30);
    obj->mirrorX = 1;
    // A mirror width of 40 maps x to 40 - x and leaves y alone, so 5 becomes 35 and 15 becomes 25.
    // The contour calculation must still receive 5 and 15.
    ASSERT_EQ(stream(obj, {{1, 5, 1}, {2, 15, 2}}, OUTLINE_F_CONTOUR, 40), OUTLINE_OK);
    std::vector<SlotCall> pts = points();
    ASSERT_EQ(pts.size(), 2u);
    expectPoint(pts[0], 'M', 1, 35, 1);
    expectPoint(pts[1], 'L', 2, 25, 2);
    ASSERT_EQ(out.contourInputs.size(), 1u);
    ASSERT_EQ(out.contourInputs[0].size(), 2u);
    EXPECT_EQ(out.contourInputs[0][0].x, 5);
    EXPECT_EQ(out.contourInputs[0][1].x, 15);
}

// The second case announces 5000 points but stores 3000. The pass must deliver the stored ones,
// report success and still send its end message.
TEST_F(OutlinePassTest, AFileIsReadInChunksAndEndsWhereTheFileEnds) {
    struct Case {
        int32_t stored, count;
    } cases[] = {{5000, 5000}, {3000, 5000}};
    DocObject* obj = add(OBJ_KIND_FRAME, 0, 0, 40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<kaltest::RawPoint> stored;
        for (int32_t i = 0; i < c.stored; ++i)
            stored.push_back({i == 0 ? 1 : 2, double(i), double(i % 7)});
        std::vector<uint8_t> bytes = kaltest::rawPointStream(stored);
        const std::string path = scratch.base + "/points.raw";
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        UniqueFd fdFile(::open(path.c_str(), O_RDONLY));
        const int fd = fdFile.get();
        ASSERT_GE(fd, 0);
        // The pass reads from the descriptor's current position, so the stream header has to be
        // skipped before it begins.
        ASSERT_EQ(::lseek(fd, CFILE_STREAM_HEADER_SIZE, SEEK_SET), off_t(CFILE_STREAM_HEADER_SIZE));
        out.calls.clear();
        OutlinePass pass{};
        // Without the in-memory flag, and with a source descriptor set, the points come from the
        // file and nothing is appended by hand.
        pass.flags = OUTLINE_F_BUFFER | OUTLINE_F_POINTS20;
        pass.pointCount = c.count;
        pass.sourceFile = fd;
        contour_beginOutlinePass(&pass, doc.get(), obj);
        // The buffer must stay under the byte limit whatever count is announced, yet hold at least
        // one point, or reading could not advance.
        EXPECT_LT(pass.capacity * int32_t(CFILE_RAW_POINT_SIZE), OUTLINE_BUFFER_LIMIT);
        EXPECT_GT(pass.capacity, 0);
        EXPECT_EQ(contour_runOutlinePass(&pass), OUTLINE_OK);
        contour_endOutlinePass(&pass);
        fdFile.reset();
        std::vector<SlotCall> pts = points();
        ASSERT_EQ(pts.size(), size_t(c.stored));
        for (int32_t i = 0; i < c.stored; ++i) {
            // Since x equals the point's index, a chunk that is lost, repeated or out of order
            // shows at the first wrong point, where the assertion stops the loop.
            ASSERT_EQ(pts[i].x, double(i));
            ASSERT_EQ(pts[i].y, double(i % 7));
        }
        EXPECT_EQ(out.messages.back(), MSG_OUTLINE_END);
    }
}

TEST_F(OutlinePassTest, OutputSkipsObjectsOfOtherSegmentsAndStopsWhenAborted) {
    DocObject* obj = add(OBJ_KIND_FRAME, 0, 0, 40, 30);
    const Points line = {{1, 0, 0}, {2, 5, 0}};
    doc->mode |= DOC_MODE_OUTPUT_COPY;
    out.skipAnswer = 1;
    // Begin still succeeds for a skipped object, as the helper checks; the skip appears only in
    // the result of the run.
    EXPECT_EQ(stream(obj, line), OUTLINE_E_NOTHING);
    EXPECT_EQ(slotTrace(), "");
    EXPECT_TRUE(out.messages.empty());
    // A pass that is never skipped, such as the additional contours of an object.
    EXPECT_EQ(stream(obj, line, OUTLINE_F_NO_SEGMENT_SKIP), OUTLINE_OK);
    EXPECT_EQ(slotTrace(), "BMLE");
    // The services log hasn't been cleared, so this single entry also shows that the skipped pass
    // reported no progress.
    EXPECT_EQ(out.services, std::vector<std::string>{"progress"});

    // Stopped by the user: no point goes out, but the object is ended as usual.
    out.skipAnswer = 0;
    out.abortFlag = 1;
    out.calls.clear();
    out.messages.clear();
    EXPECT_EQ(stream(obj, line), OUTLINE_OK);
    EXPECT_EQ(slotTrace(), "BE");
    // The path messages are missing because no loop was started, but begin and end still come as a
    // pair.
    EXPECT_EQ(out.messages, (std::vector<uint32_t>{MSG_OUTLINE_BEGIN, MSG_OUTLINE_END}));
}

TEST_F(OutlinePassTest, TheCollectorKeeps499PointsAndClosesOnlyOpenLoops) {
    DocObject* shape = add(OBJ_KIND_POINTDATA, 0, 0, 40, 30);
    // Kept so that the slot can be compared after the collection, which replaces it for a while.
    auto moveTo = doc->drawSlots.moveTo;
    struct Case {
        const char* name;
        int32_t points;
        double lastX;  // the last point's x; the first point lies at (0, 0)
        int32_t count;
        double endX;  // x of the last point afterwards
    } cases[] = {
        {"open by 0.002", 10, 0.002, 11, 0.0},
        {"closed within 0.001", 10, 0.0005, 10, 0.0005},
        {"full", 600, 0.5, 499, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutlinePass pass{};
        ASSERT_EQ(contour_beginCollect(doc.get(), shape, &pass), OUTLINE_OK);
        OutlinePass other{};
        // A second collection is refused while the first is active, even with a pass object of its
        // own.
        EXPECT_EQ(contour_beginCollect(doc.get(), shape, &other), OUTLINE_E_NOTHING);
        EXPECT_EQ(pass.flags, OUTLINE_F_NO_SCREEN | OUTLINE_F_NO_OBJECT_SLOTS);
        EXPECT_TRUE(doc->viewFlags & VIEW_F_SMOOTH_CURVES);
        for (int32_t i = 0; i < c.points; ++i) {
            // The last point that fits gets the case's x as well. In the full case the stored
            // outline is thus open by 0.5, although another hundred points are sent after it.
            const bool last = i == c.points - 1 || i == OUTLINE_COLLECT_LIMIT - 1;
            ContourPoint p{PT_START, 0, 0};
            if (i > 0)
                p = last ? ContourPoint{PT_LINE, c.lastX, 0} : ContourPoint{PT_LINE, 1.0 + i, 1};
            (i ? doc->drawSlots.lineTo : doc->drawSlots.moveTo)(doc.get(), &p);
        }
        EXPECT_EQ(pass.collectedCount, std::min(c.points, OUTLINE_COLLECT_LIMIT));
        contour_endCollect(doc.get(), shape, &pass, 1);
        // A gap of 0.002 gets a closing point, which makes 11 out of 10, while a gap of 0.0005
        // counts as closed and adds nothing. In the full case the count stays at 499 and the last
        // stored point comes out at x 0.
        EXPECT_EQ(pass.collectedCount, c.count);
        EXPECT_EQ(pass.collected[c.count - 1].x, c.endX);
        // The slots and the spline setting are back; the points live until freed.
        EXPECT_EQ(doc->drawSlots.moveTo, moveTo);
        EXPECT_FALSE(doc->viewFlags & VIEW_F_SMOOTH_CURVES);
        // Ending gives the slots back but leaves this pass as the current collector with its
        // points; only freeing clears both.
        EXPECT_EQ(contour_currentCollector(), &pass);
        contour_freeCollect(doc.get(), shape, &pass);
        EXPECT_EQ(contour_currentCollector(), nullptr);
        EXPECT_EQ(pass.collected, nullptr);
    }
}

TEST_F(OutlinePassTest, TheCollectorFlattensCurveRunsInQuarters) {
    DocObject* shape = add(OBJ_KIND_POINTDATA, 0, 0, 40, 30);
    OutlinePass pass{};
    // The work arrays must exist before the knots are written into them. This allocation is paired
    // with the release at the end of the test, and TearDown expects the reference count to be
    // zero.
    ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    ASSERT_EQ(contour_beginCollect(doc.get(), shape, &pass), OUTLINE_OK);
    SplineWork& w = spline_module().splineWork;
    const double knots[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        w.knotX[2 + i] = knots[i][0];
        w.knotY[2 + i] = knots[i][1];
    }
    doc->drawSlots.curveTo(doc.get(), 2, 6, 1, 1);
    // Five knots span four intervals, and each yields three spline points and then its end knot as
    // a line point, so 4 * 4 = 16. The first knot isn't collected.
    ASSERT_EQ(pass.collectedCount, 16);
    for (int s = 0; s < 4; ++s) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(pass.collected[4 * s + j].code, PT_SPLINE);
        const ContourPoint& end = pass.collected[4 * s + 3];
        EXPECT_EQ(end.code, PT_LINE);
        EXPECT_EQ(end.x, knots[s + 1][0]);
        EXPECT_EQ(end.y, knots[s + 1][1]);
    }
    // A run of one interval is its last knot.
    w.knotX[2] = 1;
    w.knotX[3] = 2;
    // The run is appended to the same collection, so its only point lands at index 16, right after
    // the sixteen from before.
    doc->drawSlots.curveTo(doc.get(), 2, 3, 0, 0);
    EXPECT_EQ(pass.collected[16].x, 2);
    EXPECT_EQ(pass.collected[16].code, PT_LINE);
    contour_endCollect(doc.get(), shape, &pass, 0);
    contour_freeCollect(doc.get(), shape, &pass);
    spline_freeWork();
}

TEST_F(OutlinePassTest, ATextSetIntoAShapeRecordsItsOutlineIntoANewTempFile) {
    DocObject* shape = add(OBJ_KIND_POINTDATA, 50, 50, 40, 30);
    DocObject* text = add(OBJ_KIND_TEXT, 2, 3, 20, 10);
    text->flags |= OBJ_F_SHAPE_TEXT | OBJ_F_RECORD_OUTLINE | OBJ_F_INTERNAL;
    text->attached = shape;
    char old[256];
    // The file stays on disk under this name, so the check further down can show that the pass
    // removes it.
    UniqueFd(sys_createTempFile(old, sizeof old)).close();  // only the name is wanted
    std::snprintf(text->tempFile, sizeof text->tempFile, "%s", old);
    // The flag is on beforehand so that the check after the pass can tell restoring it from merely
    // clearing it.
    doc->viewFlags |= VIEW_F_SMOOTH_CURVES;

    ASSERT_EQ(stream(text, {{1, 0, 0}, {2, 9, 0}, {5, 9, 9}, {2, 0, 9}}), OUTLINE_OK);
    // Recorded instead of drawn, in the text's own frame.
    EXPECT_EQ(slotTrace(), "BE");
    EXPECT_TRUE(doc->viewFlags & VIEW_F_SMOOTH_CURVES);
    // Recording happens once: the pass clears the request on the object.
    EXPECT_FALSE(text->flags & OBJ_F_RECORD_OUTLINE);
    ASSERT_STRNE(text->tempFile, old);
    EXPECT_FALSE(file_exists(path_join(scratch.tempDir(), old).c_str()));

    const std::string file = kaltest::readFile(path_join(scratch.tempDir(), text->tempFile));
    // A line behind a start or a line comes in nine pieces; behind a curve point it stays whole.
    const int32_t count = 1 + 9 + 1 + 1;
    // The file is a header of 128 bytes, ten bytes for each point and 40 bytes behind them, here
    // 128 + 120 + 40 = 288.
    ASSERT_EQ(file.size(), 128u + 10u * count + 40u);
    const auto* b = reinterpret_cast<const uint8_t*>(file.data());
    EXPECT_EQ(file.substr(0, 4), "ssZZ");
    EXPECT_EQ(getU16le(b + 4), 1024);
    EXPECT_EQ(int32_t(getU32le(b + 8)), count);
    EXPECT_EQ(getU16le(b + 16), 1);
    // The text's position (2, 3) is added to the points, so the greatest x is 2 + 9 = 11 and the
    // greatest y is 3 + 9 = 12. The shape's (50, 50) doesn't enter.
    EXPECT_EQ(getF32le(b + 52), 11.0f);  // reference size: the box's maximum
    EXPECT_EQ(getF32le(b + 56), 12.0f);
    const uint8_t* p = b + 128;
    // A record is a 16-bit code followed by x and y as 32-bit floats, at offsets 2 and 6. The
    // curve point appears as a single record of code 5, not as a flattened run, although smooth
    // curves were on when the pass began.
    const int16_t codes[count] = {1, 5, 5, 5, 5, 5, 5, 5, 5, 2, 5, 2};
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(int16_t(getU16le(p + 10 * i)), codes[i]) << i;
    EXPECT_EQ(getF32le(p + 2), 2.0f);
    EXPECT_NEAR(getF32le(p + 10 + 2), 2 + 0.05f * 9, 1e-5);  // the first piece
    // Offset 90 is point 9, the end of the cut line, and offset 110 is point 11, the last one,
    // whose y is read.
    EXPECT_EQ(getF32le(p + 90 + 2), 11.0f);
    EXPECT_EQ(getF32le(p + 110 + 6), 12.0f);
    text->attached = nullptr;  // unlinked for the clean-up
    text->flags &= ~(OBJ_F_SHAPE_TEXT | OBJ_F_INTERNAL);
}

}  // namespace
