/*
 * Checks the layers from creation to the finished outlines. Small hand-made loops with known
 * coordinates go through tr_addChainLoop and tr_finishLayers, so that joining, culling, moving and
 * cancelling can each be told apart by counts and end points. The last test runs the whole way
 * from an index image through tracing and fitting to a single closed loop. Expected positions
 * after finishing are those after the shift to the origin.
 */
#include "plugins/traciel/loop_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "plugins/traciel/fit_core.h"
#include "plugins/traciel/trace_core.h"

#include "traciel_fixture.h"

namespace {

using LoopOutput = LayerTest;

// The first point becomes the start and the rest become line points, so one call makes exactly one
// loop.
std::vector<ContourPoint> run(std::initializer_list<std::pair<double, double>> xy) {
    std::vector<ContourPoint> out;
    for (auto [x, y] : xy) {
        out.push_back(ContourPoint{out.empty() ? PT_START : PT_LINE, x, y});
    }
    return out;
}

// Key 0x0201 names colours 1 and 2, key 0x0100 names 0 and 1. With 0 as background, layer 1
// receives both loops, layer 2 one and layer 0 none.
TEST_F(LoopOutput, ChainLoopGoesToBothColoursButNotTheBackground) {
    ASSERT_EQ(tr_createLayers(3, &layers_), 0);
    std::vector<ContourPoint> loop = run({{0, 0}, {4, 0}, {4, 4}, {0, 0}});
    ASSERT_EQ(tr_addChainLoop(loop, 0x0201, 0, &layers_), 0);
    ASSERT_EQ(tr_addChainLoop(loop, 0x0100, 0, &layers_), 0);
    EXPECT_EQ(loopCount(0), 0);
    EXPECT_EQ(loopCount(1), 2);
    EXPECT_EQ(loopCount(2), 1);
    // Copies with the same points, each layer its own.
    EXPECT_NE(loopOf(1, 0), loopOf(2, 0));
    std::vector<ContourPoint> a = points(loopOf(1, 0));
    std::vector<ContourPoint> b = points(loopOf(2, 0));
    ASSERT_EQ(a.size(), 4U);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
    }
}

TEST_F(LoopOutput, OpenLoopsJoinAtTheirMeetingEnds) {
    // L runs from (0, 0) to (10, 10); each M meets one of its ends. A reversed append takes
    // all of M's points, a forward one skips M's first. The ends are given after the move to
    // the origin.
    struct Case {
        std::vector<ContourPoint> m;
        size_t count;
        ContourPoint first, last;
    } cases[] = {
        {run({{0.5, 0}, {0, -10}, {-10, -10}}), 6, {0, 20, 20}, {0, 0, 0}},  // 14
        {run({{-10, -10}, {0, -10}, {0.5, 0}}), 7, {0, 20, 20}, {0, 0, 0}},  // 15
        {run({{10.5, 10}, {20, 10}, {20, 20}}), 6, {0, 0, 0}, {0, 20, 20}},  // 12
        {run({{20, 20}, {20, 10}, {10.5, 10}}), 7, {0, 0, 0}, {0, 20, 20}},  // 13
    };
    // In the first case M starts near L's first point, so L is reversed and M follows without its
    // first point: 4 + 2 = 6 points. The lowest corner (-10, -10) moves to the origin, which puts
    // L's old end (10, 10) at (20, 20). In the second case M ends there instead and is appended
    // reversed, giving 4 + 3 = 7.
    for (const Case& c : cases) {
        ASSERT_EQ(tr_createLayers(2, &layers_), 0);
        tr_addChainLoop(run({{0, 0}, {5, 0}, {10, 0}, {10, 10}}), 0x0100, 0, &layers_);
        tr_addChainLoop(c.m, 0x0100, 0, &layers_);
        // The gap of 0.5 is within the tolerance of 1.0. M has only 3 points, so it would be
        // dropped as too short if the join did not come first.
        ASSERT_EQ(tr_finishLayers(&layers_, 1.0), 0);
        // The empty background layer is gone, so the layer of colour 1 now stands at position 0.
        ASSERT_EQ(layers_.size(), 1U);
        ASSERT_EQ(loopCount(0), 1);
        std::vector<ContourPoint> got = points(loopOf(0, 0));
        EXPECT_EQ(got.size(), c.count);
        EXPECT_EQ(got.front().x, c.first.x);
        EXPECT_EQ(got.front().y, c.first.y);
        EXPECT_EQ(got.back().x, c.last.x);
        EXPECT_EQ(got.back().y, c.last.y);
        tr_destroyLayers(&layers_);
    }
    // Exactly one unit apart in x: no join, both loops stay.
    ASSERT_EQ(tr_createLayers(2, &layers_), 0);
    tr_addChainLoop(run({{0, 0}, {5, 0}, {10, 0}, {10, 10}}), 0x0100, 0, &layers_);
    // Four points let this loop outlast the length check by itself, so a count of 2 shows that no
    // join took place.
    tr_addChainLoop(run({{11, 10}, {20, 10}, {20, 15}, {20, 20}}), 0x0100, 0, &layers_);
    ASSERT_EQ(tr_finishLayers(&layers_, 1.0), 0);
    EXPECT_EQ(loopCount(0), 2);
}

TEST_F(LoopOutput, FinishMovesToTheOriginWithTheUnionOfBounds) {
    ASSERT_EQ(tr_createLayers(4, &layers_), 0);
    tr_addChainLoop(run({{5, 7}, {9, 7}, {9, 12}, {5, 7}}), 0x0100, 0, &layers_);
    tr_addChainLoop(run({{20, 30}, {25, 30}, {25, 40}, {20, 30}}), 0x0300, 0, &layers_);
    // Layer 2 has a loop when finishing starts and loses it only to the length check, whereas
    // layer 0 is empty from the beginning; both must disappear.
    tr_addChainLoop(run({{20, 30}, {25, 30}, {20, 30}}), 0x0200, 0, &layers_);  // too short
    ASSERT_EQ(tr_finishLayers(&layers_, 1.0), 0);
    ASSERT_EQ(layers_.size(), 2U);
    EXPECT_EQ(layers_[0].index, 1);
    EXPECT_EQ(layers_[1].index, 3);
    // The union runs from (5, 7) to (25, 40), so the shift is (-5, -7) and both paths carry the
    // box 20 wide and 33 high. The second loop's start (20, 30) lands on (15, 23) and not on the
    // origin.
    for (const TraceLayer& layer : layers_) {
        EXPECT_EQ(layer.path->bounds.left, 0);
        EXPECT_EQ(layer.path->bounds.bottom, 0);
        EXPECT_EQ(layer.path->bounds.right, 20);
        EXPECT_EQ(layer.path->bounds.top, 33);
    }
    EXPECT_EQ(points(loopOf(0, 0))[0].x, 0);
    EXPECT_EQ(points(loopOf(0, 0))[0].y, 0);
    EXPECT_EQ(points(loopOf(1, 0))[0].x, 15);
    EXPECT_EQ(points(loopOf(1, 0))[0].y, 23);
}

TEST_F(LoopOutput, CancelAndEmptyLayers) {
    ASSERT_EQ(tr_createLayers(2, &layers_), 0);
    EXPECT_EQ(tr_finishLayers(&layers_, 1.0), 0);  // nothing traced: no layer left
    EXPECT_TRUE(layers_.empty());
    ASSERT_EQ(tr_createLayers(2, &layers_), 0);
    // One layer must hold a loop, because the step is called only for layers that are not empty at
    // the start.
    tr_addChainLoop(run({{0, 0}, {4, 0}, {4, 4}, {0, 0}}), 0x0100, 0, &layers_);
    EXPECT_EQ(tr_finishLayers(&layers_, 1.0, [](int32_t, int32_t) { return true; }),
              TR_ERR_CANCELLED);
}

TEST_F(LoopOutput, RedDiscOnWhiteGivesOneRedLoop) {
    IndexImage working;
    ASSERT_EQ(tr_prepareImage(discImage(60, 20), 0, &working), TR_OK);
    ASSERT_EQ(tr_createLayers(2, &layers_), 0);
    BoundaryTracer tracer(working);
    ASSERT_EQ(tracer.markBoundaries(), TR_OK);
    ChainFitter fitter(fit_tolerance(2), 1.0 / 256);
    std::vector<ContourPoint> loop;
    ASSERT_EQ(tracer.traceChains(20,
                                 [&](const std::vector<ChainPoint>& chain, uint16_t key) {
                                     fitter.fitChain(chain, &loop);
                                     // The result of adding the loop is handed back to the tracer,
                                     // so a failure there is not lost.
                                     return tr_addChainLoop(loop, key, 0, &layers_);
                                 }),
              TR_OK);
    ASSERT_EQ(tr_finishLayers(&layers_, 1.0), 0);
    ASSERT_EQ(layers_.size(), 1U);
    EXPECT_EQ(layers_[0].index, 1);
    ASSERT_EQ(loopCount(0), 1);
    EXPECT_EQ(contour_isClosed(loopOf(0, 0), nullptr), 1);
}

}  // namespace
