/*
 * Checks the curve fit from its small rules up to whole chains. Lengths, tolerances and type codes
 * are compared with fixed numbers, then splitting and segment output are driven by hand through
 * setChain, findSplit, makeSegment and emitSegment. Random chains compare fitChain with a
 * recursive reference built from those same pieces, and a traced disc runs the path from image to
 * closed loop. Since both sides of the random comparison share the pieces, it tests the order and
 * the flags, not the pieces themselves.
 */
#include "plugins/traciel/fit_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/contour.h"

#include "traciel_fixture.h"

namespace {

constexpr double kPixel = 1.0 / 256;  // output scale that gives pixel coordinates

std::vector<ChainPoint> line(uint16_t x0, uint16_t x1, uint16_t y) {
    std::vector<ChainPoint> points;
    // Both ends are included. The counter is wider than the coordinates, so an x1 of 65535 would
    // still end the loop.
    for (uint32_t x = x0; x <= x1; ++x) {
        points.push_back(ChainPoint{uint16_t(x), y});
    }
    return points;
}

TEST(FitCore, LengthRuleAndTolerances) {
    // The octagonal length runs a little short: 246 for a true 256, and 348 for a diagonal of
    // about 362.
    EXPECT_EQ(fit_length(256, 0), 246);
    EXPECT_EQ(fit_length(256, 256), 348);
    EXPECT_EQ(fit_length(-256, 0), 246);
    // In pixels these are 7, 3, about 1.4, 1 and about 0.7, each value divided by 65536.
    const int32_t want[FIT_CHOICES] = {458752, 196608, 91750, 65536, 45875};
    for (int32_t i = 0; i < FIT_CHOICES; ++i) {
        EXPECT_EQ(fit_tolerance(i), want[i]) << i;
    }
    const int32_t codes[][2] = {{64, PT_START}, {3, PT_LINE},  {4, PT_SPLINE},
                                {128, PT_LINE}, {2, PT_BREAK}, {5, PT_SPLINE_CLOSED}};
    for (const auto& c : codes) {
        EXPECT_EQ(fit_contourCode(c[0]), c[1]) << c[0];
    }
}

// Even a single point yields a start and a line point, both at the same place. The second call
// reuses the filled loop and still expects two points, so fitChain has to replace the old
// contents.
TEST(FitCore, OnePointAndStraightChainsGiveTheirEnds) {
    ChainFitter fitter(fit_tolerance(2), kPixel);
    std::vector<ContourPoint> loop;
    fitter.fitChain({{7, 9}}, &loop);
    ASSERT_EQ(loop.size(), 2U);
    EXPECT_EQ(loop[0].code, PT_START);
    EXPECT_EQ(loop[1].code, PT_LINE);
    EXPECT_EQ(loop[1].x, 7.0);
    EXPECT_EQ(loop[1].y, 9.0);
    EXPECT_EQ(loop[0].x, 7.0);

    // The last piece's chord ends at the chain's last point, so the line is not split.
    fitter.fitChain(line(1000, 1100, 1000), &loop);
    ASSERT_EQ(loop.size(), 2U);
    EXPECT_EQ(loop[0].x, 1000.0);
    EXPECT_EQ(loop[1].x, 1100.0);
    EXPECT_EQ(loop[1].y, 1000.0);
}

TEST(FitCore, PieceLengthRatioDecidesCornerOrSpline) {
    struct Case {
        int32_t second;
        int32_t code;
    } cases[] = {{31, PT_LINE}, {25, PT_SPLINE}, {3, PT_LINE}, {4, PT_SPLINE}};
    for (const Case& c : cases) {
        // A new fitter for each case keeps the previous segment of one case out of the next.
        ChainFitter fitter(fit_tolerance(2), kPixel);
        fitter.setChain(line(0, uint16_t(10 + c.second), 0));
        std::vector<ContourPoint> loop;
        // The pieces must be emitted in chain order, because the type of the junction at x = 10
        // depends on both neighbours and is known only once the second piece arrives.
        fitter.emitSegment(fitter.makeSegment(0, 10), FIT_FIRST_PIECE, &loop);
        fitter.emitSegment(fitter.makeSegment(10, 10 + c.second), FIT_LAST_PIECE, &loop);
        ASSERT_EQ(loop.size(), 3U);
        EXPECT_EQ(loop[1].code, c.code) << c.second;
        EXPECT_EQ(loop[1].x, 10.0);
        EXPECT_EQ(loop[2].x, double(10 + c.second));
    }
}

TEST(FitCore, ManySmallDeviationsToOneSideSplitTheRun) {
    // Ends on a line, 63 072 inner points one pixel off (each 68 096): the summed deviation
    // passes the 32-bit range and splits by the square-root rule.
    std::vector<ChainPoint> chain = line(0, 63073, 1);
    chain.front().y = 0;
    chain.back().y = 0;
    ChainFitter fitter(fit_tolerance(2), kPixel);
    fitter.setChain(chain);
    // Each deviation of 68 096 is below the tolerance of 91 750, so no single point forces the
    // split. The sum, 63 072 × 68 096 = 4 294 950 912, is beyond a signed 32-bit integer and needs
    // 64 bits. With equal deviations the first inner point is chosen.
    EXPECT_EQ(fitter.findSplit(0, 63073, fit_tolerance(2)), 1);
    // A single point bent by more than the tolerance splits there; within it, no split.
    std::vector<ChainPoint> bent = line(0, 20, 0);
    bent[13].y = 8;
    fitter.setChain(bent);
    // Eight pixels are far over the tolerance of about 1.4; the one pixel set below counts as 68
    // 096 and stays under it.
    EXPECT_EQ(fitter.findSplit(0, 20, fit_tolerance(2)), 13);
    bent[13].y = 1;
    fitter.setChain(bent);
    EXPECT_EQ(fitter.findSplit(0, 20, fit_tolerance(2)), FIT_NONE);
}

// The recursive subdivision as the fit is defined, for comparison with the explicit stack.
void fitRecursive(ChainFitter& fitter, int32_t p, int32_t q, int32_t marker, int32_t tolerance,
                  std::vector<ContourPoint>* loop) {
    int32_t s = fitter.findSplit(p, q, tolerance);
    if (s == FIT_NONE) {
        // q is excluded, so the piece ends at q - 1 and the next one starts at s. The marker
        // equals the point count, which makes q == marker true only for the last piece; a chain
        // that is never split carries both flags.
        uint32_t flags = (p == 0 ? FIT_FIRST_PIECE : 0) | (q == marker ? FIT_LAST_PIECE : 0);
        fitter.emitSegment(fitter.makeSegment(p, q - 1), flags, loop);
        return;
    }
    // The left half goes first, since emitSegment needs the pieces in chain order.
    fitRecursive(fitter, p, s, marker, tolerance, loop);
    fitRecursive(fitter, s, q, marker, tolerance, loop);
}

TEST(FitCore, PiecesMatchTheRecursiveSubdivision) {
    // The fixed seed makes a failure repeatable; the chain number printed with it identifies the
    // case.
    std::mt19937 random(1234);
    for (int n = 0; n < 1000; ++n) {
        int32_t count = 1 + int32_t(random() % 300);
        std::vector<ChainPoint> chain;
        int32_t x = 1000;
        int32_t y = 1000;
        for (int32_t i = 0; i < count; ++i) {
            // Steps of -1 to 3 in x and -2 to 2 in y over at most 300 points keep the coordinates
            // between 400 and 1900, well inside 16 bits.
            x += int32_t(random() % 5) - 1;
            y += int32_t(random() % 5) - 2;
            chain.push_back(ChainPoint{uint16_t(x), uint16_t(y)});
        }
        int32_t curveFit = int32_t(random() % FIT_CHOICES);
        ChainFitter fitter(fit_tolerance(curveFit), kPixel);
        std::vector<ContourPoint> got;
        fitter.fitChain(chain, &got);
        ChainFitter reference(fit_tolerance(curveFit), kPixel);
        reference.setChain(chain);
        std::vector<ContourPoint> want;
        fitRecursive(reference, 0, count, count, fit_tolerance(curveFit), &want);
        ASSERT_EQ(got.size(), want.size()) << n;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].code, want[i].code) << n << " " << i;
            ASSERT_EQ(got[i].x, want[i].x) << n << " " << i;
            ASSERT_EQ(got[i].y, want[i].y) << n << " " << i;
        }
    }
}

TEST(FitCore, TracedDiscGivesOneClosedLoopTighterWithMorePoints) {
    IndexImage working;
    // Preparation doubles this small image, so centre 40 and radius 30 become 80 and 60 in the
    // traced coordinates.
    ASSERT_EQ(tr_prepareImage(discImage(80, 30), 0, &working), TR_OK);
    BoundaryTracer tracer(working);
    ASSERT_EQ(tracer.markBoundaries(), TR_OK);
    std::vector<std::vector<ChainPoint>> chains;
    ASSERT_EQ(tracer.traceChains(20,
                                 [&](const std::vector<ChainPoint>& chain, uint16_t key) {
                                     EXPECT_EQ(key, 0x0100);
                                     chains.push_back(chain);
                                     return 0;
                                 }),
              TR_OK);
    ASSERT_EQ(chains.size(), 1U);
    std::vector<ContourPoint> loose;
    std::vector<ContourPoint> tight;
    ChainFitter(fit_tolerance(0), kPixel).fitChain(chains[0], &loose);
    ChainFitter(fit_tolerance(4), kPixel).fitChain(chains[0], &tight);
    // A smaller tolerance splits the chain more often, hence the higher point count.
    EXPECT_GT(tight.size(), loose.size());
    for (const auto* loop : {&loose, &tight}) {
        EXPECT_EQ(loop->front().code, PT_START);
        EXPECT_EQ(loop->front().x, loop->back().x);
        EXPECT_EQ(loop->front().y, loop->back().y);
        for (const ContourPoint& p : *loop) {
            // On the disc's edge in working pixels (radius 60 about 80, within two pixels).
            double r = std::hypot(p.x - 80, p.y - 80);
            EXPECT_NEAR(r, 60, 3);
        }
    }
}

}  // namespace
