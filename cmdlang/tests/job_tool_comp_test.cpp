// The order check in a job on test device T: an object's loops are held back while they are
// captured and cut together once its path is complete, in the cutting order of nesting and
// with outer boundary and hole running opposite ways.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "job_fixture.h"
#include "output/job_runner.h"
#include "shapes/tool_comp.h"

namespace {

using kaltest::gStrokes;
using kaltest::Stroke;

void bindRecording(Document* d) {
    cmdl_bindWriters(d);
    kaltest::recordMovesAndDraws();
}

// Twice the signed area of each run of strokes that starts with a move and draws, and the first
// point of each, in stroke order.
struct Loop {
    double area2;
    double across, along;
};
std::vector<Loop> loopsOf(const std::vector<Stroke>& strokes) {
    std::vector<Loop> out;
    for (size_t i = 0; i < strokes.size(); ++i) {
        if (strokes[i].kind == 'M') {
            out.push_back({0, strokes[i].across, strokes[i].along});
        } else if (!out.empty() && i > 0) {
            const Stroke& a = strokes[i - 1];
            const Stroke& b = strokes[i];
            out.back().area2 += a.across * b.along - b.across * a.along;
        }
    }
    // The move home at the end draws nothing.
    std::erase_if(out, [](const Loop& l) { return l.area2 == 0; });
    return out;
}

class ToolCompJob : public kaltest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        bindWritersWith(bindRecording);
        ASSERT_EQ(comp_initModule(), 0);
    }
    void TearDown() override {
        comp_cleanupModule();
        JobTest::TearDown();
    }
    std::vector<Loop> run() {
        gStrokes.clear();
        prepare("CMDLANGUAGE=23\n", 200, 100);
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        return loopsOf(gStrokes);
    }
};

TEST_F(ToolCompJob, OrderCheckCutsTheObjectsLoopsSortedAndOriented) {
    // A frame 0 .. 40 with a hole 10 .. 30, both drawn the same way round.
    loop(10, 10, 40, 40,
         {{1, 0, 0},
          {2, 10, 0},
          {2, 10, 10},
          {2, 0, 10},
          {2, 0, 0},
          {1, 2.5f, 2.5f},
          {2, 7.5f, 2.5f},
          {2, 7.5f, 7.5f},
          {2, 2.5f, 7.5f},
          {2, 2.5f, 2.5f}});
    CompSettings& s = *comp_module().settings;

    const std::vector<Loop> drawn = run();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_GT(drawn[0].area2 * drawn[1].area2, 0);  // as drawn: the same way round

    s.orderCheckOn = 1;
    const std::vector<Loop> ordered = run();
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_LT(ordered[0].area2 * ordered[1].area2, 0);  // opposite ways round
    // Cutting order: the hole before the boundary that holds it.
    EXPECT_NEAR(std::fabs(ordered[0].area2), 2 * 400, 1e-6);
    EXPECT_NEAR(std::fabs(ordered[1].area2), 2 * 1600, 1e-6);

    // With the compensation on as well, both are offset away from the material: the frame grows
    // by 2 on each side, the hole shrinks by 2.
    s.compensationOn = 1;
    const std::vector<Loop> cut = run();
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_LT(cut[0].area2 * cut[1].area2, 0);
    EXPECT_NEAR(std::fabs(cut[0].area2) / 2, 16 * 16, 1e-6);
    EXPECT_NEAR(std::fabs(cut[1].area2) / 2, 44 * 44, 1e-6);

    // A second copy comes from the path cache: it is cut as the first was.
    plot().copiesAlong = 2;
    plot().copyGapAlong = 10;
    const std::vector<Loop> copies = run();
    ASSERT_EQ(copies.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(std::fabs(copies[i].area2) / 2, i % 2 ? 44 * 44 : 16 * 16, 1e-6) << i;
}

}  // namespace
