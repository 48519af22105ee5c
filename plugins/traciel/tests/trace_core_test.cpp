/*
 * Checks the preparation of the working image and the boundary tracer that runs on it. Images are
 * written as rows of digits, or left uniform while markPixel places the boundary elements by hand,
 * which isolates the tracing rules from the detection of boundaries. Normally markBoundaries has
 * to run before traceChains, which hands each chain with its colour pair to a callback. Further
 * tests cover the minimum length, shared borders and cancelling.
 */
#include "plugins/traciel/trace_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rows of digits, one palette index per character.
IndexImage imageOf(const std::vector<std::string>& rows) {
    IndexImage image;
    image.height = int32_t(rows.size());
    // The first row sets the width, so there must be at least one row and the others must be
    // equally long.
    image.width = int32_t(rows[0].size());
    for (const std::string& row : rows) {
        for (char c : row) {
            image.pixels.push_back(uint8_t(c - '0'));
        }
    }
    return image;
}

struct Traced {
    std::vector<ChainPoint> points;
    uint16_t key;
};

// Runs both stages in their required order. The callback returns 0 to go on, and each chain is
// copied together with its key for later inspection.
std::vector<Traced> traceAll(const IndexImage& working, int32_t minPixels) {
    BoundaryTracer tracer(working);
    std::vector<Traced> chains;
    EXPECT_EQ(tracer.markBoundaries(), TR_OK);
    EXPECT_EQ(tracer.traceChains(minPixels,
                                 [&](const std::vector<ChainPoint>& chain, uint16_t key) {
                                     chains.push_back(Traced{chain, key});
                                     return 0;
                                 }),
              TR_OK);
    return chains;
}

bool samePoint(ChainPoint a, ChainPoint b) {
    return a.x == b.x && a.y == b.y;
}

// An image of 301 × 101 is halved to 150 × 50, losing the odd row and column, and then doubled to
// 300 × 100. The 80 × 300 image is only doubled, although one side is as long as that of the
// halved 300 × 300 image.
TEST(TraceCore, WorkingImageIsFramedAndDoubledHalvingOnlyLargeImages) {
    struct Case {
        int32_t w, h, ww, wh;
    } cases[] = {{80, 300, 160, 600}, {300, 300, 300, 300}, {301, 101, 300, 100}, {3, 2, 6, 4}};
    for (const Case& c : cases) {
        IndexImage in;
        in.width = c.w;
        in.height = c.h;
        in.pixels.assign(size_t(c.w) * size_t(c.h), 3);
        IndexImage out;
        ASSERT_EQ(tr_prepareImage(in, 7, &out), TR_OK);
        EXPECT_EQ(out.width, c.ww);
        EXPECT_EQ(out.height, c.wh);
        // The frame is background two working pixels wide, the inside keeps its colour.
        EXPECT_EQ(out.at(0, 0), 7);
        EXPECT_EQ(out.at(1, out.height - 2), 7);
        EXPECT_EQ(out.at(out.width - 1, out.height / 2), 7);
        // The 3 × 2 image becomes four rows high, and the frame of two rows above and below leaves
        // no inside to look at.
        if (c.w > 2 && c.h > 2) {
            EXPECT_EQ(out.at(2, 2), 3);
        }
    }
    IndexImage wide;
    wide.width = 40000;
    wide.height = 2;
    wide.pixels.assign(80000, 0);
    IndexImage out;
    EXPECT_EQ(tr_prepareImage(wide, 0, &out), TR_ERR_TOO_LARGE);
    EXPECT_EQ(tr_prepareImage(IndexImage{}, 0, &out), TR_ERR_NO_IMAGE);
}

// elementAt returns the newest element of a pixel, while elementOf looks for one given key, so the
// older pair stays reachable behind the newer one.
TEST(TraceCore, KeyAddedLastComesFirstWithinAPixel) {
    IndexImage image = imageOf({"000", "000"});
    BoundaryTracer tracer(image);
    tracer.markPixel(1, 0, 1, 0x0201);
    tracer.markPixel(1, 0, 1, 0x0301);
    tracer.markPixel(1, 0, 0, 0x0201);  // known already: no second element, flag kept
    tracer.markPixel(0, 5, 1, 0x0201);  // outside: ignored
    ASSERT_EQ(tracer.rowElements(0).size(), 2U);
    EXPECT_EQ(tracer.elementAt(1, 0)->key, 0x0301);
    EXPECT_EQ(tracer.elementOf(1, 0, 0x0201)->flag, 1);
    EXPECT_EQ(tracer.elementAt(0, 5), nullptr);
}

TEST(TraceCore, SquareGivesOneClosedChainAndShortClosedChainsVanish) {
    // Hand-traced: boundary pixels (2,1) (3,1) (1,2) (3,2) (1,3) (2,3) (3,3); the walk keeps
    // one point per odd coordinate and closes next to its start.
    IndexImage image = imageOf({"000000", "000000", "001100", "001100", "000000", "000000"});
    std::vector<Traced> chains = traceAll(image, 0);
    ASSERT_EQ(chains.size(), 1U);
    EXPECT_EQ(chains[0].key, 0x0100);
    std::vector<ChainPoint> want = {{2, 1}, {3, 1}, {3, 3}, {1, 3}, {2, 1}};
    ASSERT_EQ(chains[0].points.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(samePoint(chains[0].points[i], want[i])) << i;
    }
    // The chain has five points because the start is repeated at the end, but it counts as four
    // entries. A minimum of 5 therefore drops it and a minimum of 4 keeps it.
    EXPECT_TRUE(traceAll(image, 5).empty());  // 4 entries, below MinPixels
    EXPECT_EQ(traceAll(image, 4).size(), 1U);
}

TEST(TraceCore, OpenChainIsKeptWhateverItsLength) {
    IndexImage image = imageOf({"00000", "00000", "00000", "00000", "00000"});
    BoundaryTracer tracer(image);
    // Three diagonal pixels form a line with two free ends. They are placed by hand, so
    // markBoundaries is not needed, and the chain stays despite a minimum of 20.
    for (uint16_t i = 1; i <= 3; ++i) {
        tracer.markPixel(i, i, 1, 0x0100);
    }
    std::vector<std::vector<ChainPoint>> chains;
    ASSERT_EQ(tracer.traceChains(20,
                                 [&](const std::vector<ChainPoint>& chain, uint16_t) {
                                     chains.push_back(chain);
                                     return 0;
                                 }),
              TR_OK);
    ASSERT_EQ(chains.size(), 1U);
    EXPECT_EQ(chains[0].size(), 3U);
}

// The image is uniform, so the elements come from the calls below and from what markBoundaries
// derives from them.
TEST(TraceCore, EnclosedPixelLeavesAndJunctionsGetAnElementPerPair) {
    IndexImage image = imageOf({"0000000000", "0000000000", "0000000000", "0000000000",
                                "0000000000", "0000000000", "0000000000", "0000000000"});
    BoundaryTracer tracer(image);
    // A plus of one pair: the centre is enclosed.
    for (auto [x, y] : {std::pair{2, 2}, {3, 2}, {1, 2}, {2, 1}, {2, 3}}) {
        tracer.markPixel(x, y, 1, 0x0100);
    }
    // A T of two pairs: its centre gets the pair of the neighbours to the right and below.
    tracer.markPixel(6, 5, 1, 0x0100);
    tracer.markPixel(5, 5, 1, 0x0100);
    tracer.markPixel(7, 5, 1, 0x0201);
    tracer.markPixel(6, 6, 1, 0x0201);
    ASSERT_EQ(tracer.markBoundaries(), TR_OK);
    // The enclosed centre keeps its element with the flag cleared, while the arm beside it stays
    // set.
    EXPECT_EQ(tracer.elementOf(2, 2, 0x0100)->flag, 0);
    EXPECT_EQ(tracer.elementOf(3, 2, 0x0100)->flag, 1);
    EXPECT_EQ(tracer.elementAt(6, 5)->key, 0x0201);
    EXPECT_EQ(tracer.elementOf(6, 5, 0x0100)->flag, 1);
    // Row 5 holds one element each at x = 5 and x = 7 and two at the junction x = 6, the old pair
    // and the added one.
    EXPECT_EQ(tracer.rowElements(5).size(), 4U);
}

// Two 3 × 3 squares of colours 1 and 2 meet along one edge. That edge must come out once under the
// pair 0x0201, not once for each square; the remaining chains border the background.
TEST(TraceCore, TouchingSquaresShareOneChain) {
    IndexImage reduced = imageOf({"00000000", "01112220", "01112220", "01112220", "00000000"});
    IndexImage working;
    ASSERT_EQ(tr_prepareImage(reduced, 0, &working), TR_OK);
    std::vector<Traced> chains = traceAll(working, 0);
    int shared = 0;
    for (const Traced& c : chains) {
        shared += c.key == 0x0201 ? 1 : 0;
        EXPECT_TRUE(c.key == 0x0201 || c.key == 0x0100 || c.key == 0x0200) << c.key;
    }
    EXPECT_EQ(shared, 1);
}

// Each stage asks its own progress callback, so both are cancelled separately. The second tracer
// completes its marking first, so that the cancel is met in traceChains.
TEST(TraceCore, CancelStopsTheStage) {
    IndexImage image = imageOf({"000000", "001100", "001100", "000000"});
    BoundaryTracer tracer(image);
    EXPECT_EQ(tracer.markBoundaries([](int32_t, int32_t) { return true; }), TR_ERR_CANCELLED);
    BoundaryTracer again(image);
    ASSERT_EQ(again.markBoundaries(), TR_OK);
    EXPECT_EQ(again.traceChains(
                  0, [](const std::vector<ChainPoint>&, uint16_t) { return 0; },
                  [](int32_t, int32_t) { return true; }),
              TR_ERR_CANCELLED);
    IndexImage none;
    BoundaryTracer empty(none);
    EXPECT_EQ(empty.markBoundaries(), TR_ERR_NO_IMAGE);
}

}  // namespace
