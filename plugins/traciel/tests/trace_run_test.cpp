/*
 * Runs small pictures built in memory through tr_traceImage and tr_vectorizeImage, then checks the
 * loops that land in the colour layers, the progress values and the error codes. Tests of
 * tr_traceImage make the layers first, one per palette index, and see unjoined chains unless they
 * also call tr_finishLayers. tr_vectorizeImage does both steps itself. LayerTest owns layers_ and
 * releases it after each test.
 */
#include "plugins/traciel/trace_run.h"

#include <gtest/gtest.h>

#include <vector>

#include "traciel_fixture.h"

namespace {

// With a single index no two neighbours differ, so marking adds no element and no chain is ever
// followed.
IndexImage plainWhite() {
    IndexImage image;
    image.width = image.height = 30;
    image.pixels.assign(30 * 30, 0);
    return image;
}

class TraceRun : public LayerTest {
  protected:
    // No tolerance: both layers are expected to hold the result of one fit, so the codes and the
    // order of the points must match too.
    bool same(const std::vector<ContourPoint>& a, const std::vector<ContourPoint>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].code != b[i].code || a[i].x != b[i].x || a[i].y != b[i].y) return false;
        }
        return true;
    }
};

TEST_F(TraceRun, SharedBoundaryIsFittedOnceIntoBothLayers) {
    IndexImage image;
    image.width = 12;
    image.height = 8;
    image.pixels.assign(12 * 8, 0);
    // Two 4 by 4 squares side by side, index 1 in columns 2 to 5 and index 2 in columns 6 to 9.
    // They touch only each other and the background.
    for (int32_t y = 2; y < 6; ++y) {
        for (int32_t x = 2; x < 10; ++x) {
            image.at(x, y) = x < 6 ? 1 : 2;
        }
    }
    ASSERT_EQ(tr_createLayers(3, &layers_), 0);
    TraceSettings settings;
    settings.minPixels = 1;
    ASSERT_EQ(tr_traceImage(image, settings, &layers_), TR_OK);
    EXPECT_EQ(loopCount(0), 0);  // white stays empty
    ASSERT_GT(loopCount(1), 0);
    ASSERT_GT(loopCount(2), 0);
    // The chain between the squares has key 2 * 256 + 1 = 513 and belongs to both layers. The
    // chains against the background have keys 256 and 512, so they concern just one of the two.
    int shared = 0;
    for (int32_t i = 0; i < loopCount(1); ++i) {
        for (int32_t j = 0; j < loopCount(2); ++j) {
            shared += same(points(loopOf(1, i)), points(loopOf(2, j))) ? 1 : 0;
        }
    }
    EXPECT_EQ(shared, 1);
}

TEST_F(TraceRun, NothingTracedLeavesNoLayer) {
    // Radius 0 is a single pixel whose closed chain stays under 20 points, radius 6 gives a chain
    // far below 500, and the plain image has no chain at all.
    struct Case {
        IndexImage image;
        int32_t minPixels;
    } cases[] = {{discImage(30, 0), 20}, {discImage(30, 6), 500}, {plainWhite(), 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(tr_createLayers(2, &layers_), 0);
        TraceSettings settings;
        settings.minPixels = c.minPixels;
        ASSERT_EQ(tr_traceImage(c.image, settings, &layers_), TR_OK);
        ASSERT_EQ(tr_finishLayers(&layers_, settings.scale), TR_OK);
        EXPECT_TRUE(layers_.empty()) << c.minPixels;
    }
}

TEST_F(TraceRun, ProgressGrowsToItsLimitAndCancelStops) {
    ASSERT_EQ(tr_createLayers(2, &layers_), 0);
    std::vector<int32_t> shown;
    ASSERT_EQ(tr_traceImage(discImage(40, 12), TraceSettings{}, &layers_,
                            [&](int32_t value) {
                                shown.push_back(value);
                                return false;
                            }),
              TR_OK);
    ASSERT_FALSE(shown.empty());
    // Strictly greater, because a step that does not raise the shown value is not reported.
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GT(shown[i], shown[i - 1]);
    }
    // Marking ends at step 159 of 160, which shows 20 * 159 / 160 = 19. Tracing then spreads 19 to
    // 60 over its rows, and its last row reaches the limit exactly.
    EXPECT_EQ(shown.back(), TR_PROGRESS_TRACED);
    EXPECT_EQ(loopCount(1), 1);

    std::vector<TraceLayer> more;
    ASSERT_EQ(tr_createLayers(2, &more), 0);
    EXPECT_EQ(tr_traceImage(discImage(40, 12), TraceSettings{}, &more,
                            [](int32_t value) { return value > 10; }),
              TR_ERR_CANCELLED);
    tr_destroyLayers(&more);

    IndexImage wide;
    // Only 3 rows high, so it is not halved, and 40000 doubled is 80000, above 65535.
    wide.width = 40000;
    wide.height = 3;
    wide.pixels.assign(120000, 1);
    EXPECT_EQ(tr_traceImage(wide, TraceSettings{}, &layers_), TR_ERR_TOO_LARGE);
}

}  // namespace

namespace {

using Vectorize = LayerTest;

TEST_F(Vectorize, RedDiscOnWhiteBecomesOneRedLayerWithOneClosedLoop) {
    RgbImage image;
    image.width = image.height = 50;
    IndexImage disc = discImage(50, 15);
    for (uint8_t index : disc.pixels) {
        image.pixels.push_back(index == 1 ? 0xFF0000 : TR_WHITE);
    }
    TraceSettings settings;
    // A 50 pixel image is doubled but not halved, so half a unit per working pixel gives the size
    // in source pixels.
    settings.scale = 0.5;
    VectorizeResult result;
    std::vector<int32_t> shown;
    ASSERT_EQ(tr_vectorizeImage(image, 8, settings, &layers_, &result,
                                [&](int32_t value) {
                                    shown.push_back(value);
                                    return false;
                                }),
              TR_OK);
    ASSERT_EQ(layers_.size(), 1U);
    // The position in layers_ is no palette index once empty layers are gone, so the colour is
    // looked up through the layer's own index.
    EXPECT_EQ(result.palette[size_t(layers_[0].index)], 0xFF0000U);
    EXPECT_EQ(result.palette[size_t(result.background)], TR_WHITE);
    ASSERT_EQ(loopCount(0), 1);
    EXPECT_EQ(contour_isClosed(loopOf(0, 0), nullptr), 1);
    EXPECT_EQ(layers_[0].path->bounds.left, 0);
    EXPECT_EQ(layers_[0].path->bounds.bottom, 0);
    // Scale 0.5 per working pixel: about the disc's 30 pixels across.
    EXPECT_NEAR(layers_[0].path->bounds.right, 30, 2);
    ASSERT_FALSE(shown.empty());
    EXPECT_GT(shown.back(), TR_PROGRESS_TRACED);

    // Cancelled while joining: no layer is left.
    EXPECT_EQ(tr_vectorizeImage(image, 8, settings, &layers_, &result,
                                [](int32_t value) { return value > TR_PROGRESS_TRACED; }),
              TR_ERR_CANCELLED);
    EXPECT_TRUE(layers_.empty());
}

}  // namespace

namespace {

TEST_F(Vectorize, OnePixelNoiseFinishes) {
    // The worst case of short chains and junctions everywhere, in 8 colours.
    RgbImage image;
    image.width = image.height = 160;
    uint32_t seed = 12345;
    for (int32_t i = 0; i < 160 * 160; ++i) {
        // Unsigned overflow wraps, so the fixed seed gives the same picture on each run. The greys
        // go from 0x000000 to 0xE0E0E0.
        seed = seed * 1103515245U + 12345U;
        image.pixels.push_back(0x202020U * ((seed >> 16) % 8));
    }
    VectorizeResult result;
    ASSERT_EQ(tr_vectorizeImage(image, 8, TraceSettings{}, &layers_, &result), TR_OK);
    EXPECT_FALSE(layers_.empty());
}

}  // namespace
