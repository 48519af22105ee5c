// The path-buffer language on test device T: the job header with the document's name, one block
// per path with its points as single-precision device units, paths of a single point dropped,
// and curve runs sent as their knots, marked where the segment's edge cuts them.
#include "cmdlang/pathbuf_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/spline.h"
#include "job_fixture.h"
#include "output/output_geometry.h"
#include "output/path_buffer.h"
#include "platform/bytes.h"
#include "platform/text.h"

namespace {

using kaltest::expectedStream;

// Stores what the output writers send for CMDLANGUAGE=26 and checks it either byte for byte
// against stored streams or after decoding it back into points. One test runs a whole job; the
// others call the writers or the curve function directly, so they also do the binding, beginning
// and flushing that a job would do. Points go in as {y, x} in millimetres and come out as x, y in
// device units, 40 to the millimetre. The path buffer, the plot state and the spline work area are
// shared by the whole program, so each test has to give back what it opened or pointed at its own
// locals.
struct SentPoint {
    int code;
    float x, y;
};

class PathBufferLanguage : public kaltest::JobTest {
  protected:
    void TearDown() override {
        // The path buffer is not owned by the fixture, so it is closed while the base class still
        // holds the document.
        cmdl_pathBufferClose();
        JobTest::TearDown();
    }
    void named(const std::string& name) {
        text_copy(doc->file.name, sizeof doc->file.name, name.c_str());
    }
    // The points of the path blocks in a stream that starts with a block.
    static std::vector<std::vector<SentPoint>> blocks(const std::string& s) {
        std::vector<std::vector<SentPoint>> out;
        const auto* b = reinterpret_cast<const uint8_t*>(s.data());
        size_t at = 0;
        // A block starts with the bytes 0 and 0x20. The walk ends at the first bytes that are
        // something else, such as the end record, or where less than a header is left.
        while (at + PBUF_PATH_HEADER_SIZE <= s.size() && b[at] == 0 && b[at + 1] == 0x20) {
            // The count is little-endian in bytes 3 and 4: 5 and 0 give 5 points, 5 and 1 would
            // give 261.
            const int count = b[at + 3] | b[at + 4] << 8;
            at += PBUF_PATH_HEADER_SIZE;
            std::vector<SentPoint> block;
            // The second condition keeps a stream that breaks off from being read past its end;
            // the block is then returned shorter than its count.
            for (int i = 0; i < count && at + PBUF_POINT_SIZE <= s.size(); ++i) {
                // A point is one code byte, x as a float in bytes 1 to 4 and y in bytes 5 to 8.
                block.push_back({b[at], bytes::getF32le(b + at + 1), bytes::getF32le(b + at + 5)});
                at += PBUF_POINT_SIZE;
            }
            out.push_back(block);
        }
        return out;
    }
};

TEST_F(PathBufferLanguage, TwoSquaresGoAsTwoBlocksAfterTheJobHeader) {
    named("SQUARES8");
    square(10, 10, 10);
    square(30, 10, 10);
    prepare("CMDLANGUAGE=26\n");
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    // The end's move to the window's corner is a path of one point: dropped.
    EXPECT_EQ(spool(),
              expectedStream("pbuf-header-squares8") + expectedStream("pbuf-path-header-5") +
                  expectedStream("pbuf-square-at-10") + expectedStream("pbuf-path-header-5") +
                  expectedStream("pbuf-square-at-30") + expectedStream("pbuf-end"));
    // The job closes the buffer itself, before the fixture's teardown does.
    EXPECT_EQ(cmdl_pathBuffer(), nullptr);
}

TEST_F(PathBufferLanguage, AMoveFollowedByAMoveIsDroppedAndLongNamesAreCut) {
    named(std::string(150, 'N'));
    bindToFile("CMDLANGUAGE=26\n");
    ASSERT_EQ(output_writers().begin(doc.get()), 1);
    // The first number is y and the second x, so b lies at x 20, y 10. The checks below rely on
    // this: b gives x 800 and c gives y 800.
    const double a[2] = {10, 10}, b[2] = {10, 20}, c[2] = {20, 20};
    output_writers().moveTo(doc.get(), a);
    // This second move leaves a as a path of one point, which must not reach the stream; the path
    // that is sent starts at b.
    output_writers().moveTo(doc.get(), b);
    output_writers().drawTo(doc.get(), c);
    output_writers().abort(doc.get());
    output_writers().end(doc.get());
    const std::string s = received();
    // Four leading bytes, the name cut to its maximum, then 20 zero bytes.
    const size_t header = 4 + PBUF_NAME_MAX + 20;
    ASSERT_GT(s.size(), header);
    // The length in bytes 2 and 3 counts what follows the first four bytes: the name and the 20
    // zeros.
    EXPECT_EQ(uint8_t(s[2]) | uint8_t(s[3]) << 8, PBUF_NAME_MAX + 20);
    EXPECT_EQ(s.substr(4, PBUF_NAME_MAX), std::string(PBUF_NAME_MAX, 'N'));
    EXPECT_EQ(s.substr(4 + PBUF_NAME_MAX, 20), std::string(20, '\0'));
    const auto sent = blocks(s.substr(header));
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 2u);
    EXPECT_EQ(sent[0][0].code, PBUF_CODE_MOVE);
    EXPECT_EQ(sent[0][0].x, 800.0f);
    EXPECT_EQ(sent[0][1].code, PBUF_CODE_LINE);
    EXPECT_EQ(sent[0][1].y, 800.0f);
    // Abort and end each close with the end record.
    const std::string end = expectedStream("pbuf-end");
    EXPECT_EQ(s.substr(s.size() - 2 * end.size()), end + end);
}

// A closed run of four knots around (500, 300) mm, 100 mm out, in device units.
TEST_F(PathBufferLanguage, ClosedCurvesSendTheirKnotsAndOnlyUncutOnesAsClosed) {
    ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    // The fifth knot repeats the first, which closes the run. In x it spans 16000 to 24000 units,
    // that is 400 to 600 mm.
    const double along[5] = {24000, 20000, 16000, 20000, 24000};
    const double across[5] = {12000, 16000, 12000, 8000, 12000};
    struct Case {
        const char* name;
        // A Box is given as top, left, bottom, right. A right edge of 560 mm is 22400 units and
        // cuts off the knot at 24000; 1000 mm leaves the whole run inside.
        Box clip;
        bool cut;
    } cases[] = {{"inside", Box{600, 0, 0, 1000}, false}, {"cut", Box{600, 0, 0, 560}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bindToFile("CMDLANGUAGE=26\n");
        plot().clipRect = &c.clip;
        plot().plotState.replayLoopState = PBUF_CODE_LINE;
        ASSERT_EQ(pbuf_begin(doc.get()), 1);
        SplineWork& w = spline_module().splineWork;
        const int32_t first = SPLINE_FIRST_KNOT;
        for (int i = 0; i < 5; ++i) {
            w.knotX[first + i] = along[i];
            w.knotY[first + i] = across[i];
        }
        // Back from units to millimetres and into y, x order: {300, 600}.
        const double start[2] = {across[0] / 40, along[0] / 40};
        // In the cut case the start, at x 600, lies beyond the right edge at 560, so no move is
        // sent for it. The last point and its outcode are still set by hand below.
        if (!c.cut) output_writers().moveTo(doc.get(), start);
        plot().lastOutPoint[0] = start[0];
        plot().lastOutPoint[1] = start[1];
        plot().lastOutcode = plot_pointOutcode(start);
        const int32_t last = spline_solve(first, first + 4, 1);
        pbuf_curveNative(doc.get(), first, last, 1);
        pbuf_flush();
        const std::string s = received();
        // No document name is set here, so the header is just 4 + 20 bytes.
        const auto sent = blocks(s.substr(4 + 20));
        ASSERT_FALSE(sent.empty());
        std::vector<int> codes;
        for (const auto& block : sent)
            for (const SentPoint& p : block) {
                codes.push_back(p.code);
                // Two units, 0.05 mm, are allowed for rounding at the clip edge.
                EXPECT_LE(p.x, c.clip.right * 40 + 2);
            }
        if (!c.cut) {
            // The move, the three inner knots with code 4, and the closing knot with code 2.
            EXPECT_EQ(codes, (std::vector<int>{1, 4, 4, 4, 2}));
            EXPECT_EQ(sent[0][2].x, 16000.0f);
            EXPECT_EQ(sent[0][2].y, 12000.0f);
        } else {
            // A run that was cut may hold no knot of code 4; its knots carry code 5 instead.
            EXPECT_EQ(std::count(codes.begin(), codes.end(), 4), 0);
            EXPECT_GT(std::count(codes.begin(), codes.end(), 5), 2);
        }
        cmdl_pathBufferClose();
        // The clip box is a local of this test, so the pointer to it must not outlive the loop.
        plot().clipRect = nullptr;
    }
    spline_freeWork();
}

}  // namespace
