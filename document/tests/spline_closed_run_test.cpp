// Closed spline runs with repeated knots, through every consumer of a run: the screen drawing, the
// flattener (plain copy and spline flattening) and the contour file written through the flattener.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "contour_points.h"
#include "core/contour_file.h"
#include "core/file_services.h"
#include "core/flatten.h"
#include "core/path.h"
#include "core/spline.h"
#include "document/document.h"
#include "document/spline_draw.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "scratch_temp.h"

namespace {

using P = ContourPoint;

std::vector<P> gLines;

class SplineClosedRunTest : public ::testing::Test {
  protected:
    ScratchTemp scratch;
    std::unique_ptr<Document> doc;

    void SetUp() override {
        gLines.clear();
        ASSERT_EQ(path_initModule(), 0);
        ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
        doc = std::make_unique<Document>();
        ASSERT_EQ(doc_initRecord(doc.get(), 0), 0);
        doc->pixelsPerMmX = 4;  // segments in thirds
        doc->drawSlots.lineTo = [](Document*, const ContourPoint* p) { gLines.push_back(*p); };
    }
    void TearDown() override {
        spline_freeWork();
        EXPECT_EQ(spline_module().refCount, 0);
        EXPECT_EQ(path_cleanupModule(), 0);
    }

    static std::vector<P> flattened(const std::vector<P>& loop, uint32_t flags) {
        FlattenRequest rq{};
        rq.flags = flags;
        rq.source = kaltest::makeContour(loop);
        rq.splineCode = rq.arcCode = rq.circleCode = PT_LINE;
        rq.splineTolerance = 0.1;
        Contour* out = contour_flatten(&rq);
        std::vector<P> pts = out ? kaltest::contourPoints(out) : std::vector<P>{};
        contour_destroy(out);
        contour_destroy(rq.source);
        return pts;
    }
    // The loop written to a new temp file through contour_writeFromPath; the points read back.
    std::vector<P> writtenToFile(const std::vector<P>& loop) {
        Path* path = path_create(1);
        path_addLoop(path, kaltest::makeContour(loop));
        char name[64] = "";
        ContourFileHeader h{};
        if (contour_writeFromPath(path, name, sizeof name, nullptr, CFILE_DEST_TEMP, &h, nullptr,
                                  0) != 0) {
            ADD_FAILURE() << "not written";
            return {};
        }
        std::string b = kaltest::readFile(path_join(scratch.tempDir(), name));
        file_deleteTemp(name);
        std::vector<P> out;
        if (b.size() < CFILE_HEADER_SIZE) return out;
        const auto* d = reinterpret_cast<const uint8_t*>(b.data());
        const uint32_t n = bytes::getU32le(d + 8);
        for (uint32_t i = 0; i < n && 128 + 10 * (i + 1) <= b.size(); ++i) {
            const uint8_t* q = d + 128 + 10 * i;
            out.push_back(
                {int16_t(bytes::getU16le(q)), bytes::getF32le(q + 2), bytes::getF32le(q + 6)});
        }
        return out;
    }
};

// Every knot stands in `got` in the run's order (a repeat once); no point is lost to a division
// by a zero chord.
void expectKnotsInOrder(const std::vector<P>& knots, const std::vector<P>& got) {
    size_t at = 0;
    for (size_t k = 0; k < knots.size(); ++k) {
        if (k > 0 && knots[k].x == knots[k - 1].x && knots[k].y == knots[k - 1].y) continue;
        while (at < got.size() && !(got[at].x == knots[k].x && got[at].y == knots[k].y))
            ++at;
        EXPECT_LT(at, got.size()) << "knot " << k << " (" << knots[k].x << "," << knots[k].y
                                  << ") missing";
    }
    for (const P& p : got)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(SplineClosedRunTest, EveryKnotOfAClosedRunWithRepeatsIsDrawnAndKept) {
    const int32_t S = PT_START, K = PT_SPLINE_CLOSED, L = PT_LINE;
    struct Case {
        const char* what;
        std::vector<P> run;  // the point before the run, its knots and the point ending it
        bool endsByLoopStart;
    };
    const Case cases[] = {
        {"square, repeat 1-2",
         {{S, 0, 0}, {K, 10, 0}, {K, 10, 0}, {K, 10, 10}, {K, 0, 10}, {L, 0, 0}},
         false},
        {"repeat 0-1",
         {{S, 0, 0}, {K, 0, 0}, {K, 10, 0}, {K, 10, 10}, {K, 0, 10}, {L, 0, 0}},
         false},
        {"repeat in the middle",
         {{S, 0, 0}, {K, 10, 0}, {K, 10, 10}, {K, 10, 10}, {K, 0, 10}, {L, 0, 0}},
         false},
        {"repeat before the closure",
         {{S, 0, 0}, {K, 10, 0}, {K, 10, 10}, {K, 0, 10}, {K, 0, 10}, {L, 0, 0}},
         false},
        {"repeat of the last two",
         {{S, 0, 0}, {K, 10, 0}, {K, 10, 10}, {K, 0, 10}, {K, 0, 0}, {L, 0, 0}},
         false},
        {"P K K", {{S, 0, 0}, {K, 10, 0}, {L, 10, 0}}, false},
        // not back at its start: the closure joins (10,0) to a copy of (10,0)
        {"repeat across the closure", {{S, 0, 0}, {K, 10, 0}, {K, 10, 10}, {L, 10, 0}}, false},
        {"P K K ended by a loop start", {{S, 0, 0}, {K, 10, 0}, {K, 10, 0}}, true},
        {"two knots ended by a loop start", {{S, 0, 0}, {K, 10, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop: the run, then (behind a new loop start where the run ends by one) an arc,
        // so that the contour file goes through the flattener.
        std::vector<P> loop = c.run;
        if (c.endsByLoopStart) loop.push_back({S, 20, 20});
        const P end = loop.back();
        loop.push_back({PT_ARC, end.x - 5, end.y + 5});
        loop.push_back({L, end.x, end.y + 10});

        gLines.clear();
        SplineWork& w = spline_module().splineWork;
        int32_t last = SPLINE_FIRST_KNOT - 1;
        for (const P& p : c.run) {
            ++last;
            w.knotX[last] = p.x;
            w.knotY[last] = p.y;
        }
        spline_emitToDevice(doc.get(), SPLINE_FIRST_KNOT, last, 1, 1);
        // drawn from the point before the run on (where the pen stands) to the run's last knot
        std::vector<P> drawn = {c.run.front()};
        drawn.insert(drawn.end(), gLines.begin(), gLines.end());
        expectKnotsInOrder(c.run, drawn);
        EXPECT_EQ(drawn.back().x, c.run.back().x);
        EXPECT_EQ(drawn.back().y, c.run.back().y);

        expectKnotsInOrder(loop, flattened(loop, 0));
        expectKnotsInOrder(loop, flattened(loop, FLAT_SPLINES));
        expectKnotsInOrder(c.run, writtenToFile(loop));  // the arc itself is flattened
    }
}

}  // namespace
