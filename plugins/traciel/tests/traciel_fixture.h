// What the vectoriser's tests share: index images and colour layers on started contour and path
// modules.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "plugins/traciel/loop_output.h"
#include "plugins/traciel/trace_core.h"

// A disc of index 1 on background 0, centred in a square image.
inline IndexImage discImage(int32_t size, int32_t radius) {
    IndexImage image;
    image.width = image.height = size;
    image.pixels.assign(size_t(size) * size_t(size), 0);
    // For size 50 and radius 15 the centre is 25 and the disc covers columns 10 to 40, 31 pixels
    // across.
    int32_t c = size / 2;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            if ((x - c) * (x - c) + (y - c) * (y - c) <= radius * radius) {
                image.at(x, y) = 1;
            }
        }
    }
    return image;
}

// Starts the contour module before the path module for each test and stops them in reverse order.
// The layers go first, while both modules are still running.
class LayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
    }
    void TearDown() override {
        tr_destroyLayers(&layers_);
        path_cleanupModule();
        contour_cleanupModule();
    }

    static std::vector<ContourPoint> points(const Contour* loop) {
        // The cast only satisfies the query's signature. A count of zero or less gives an empty
        // vector, as a negative one would turn into a huge size.
        int32_t n = contour_query(const_cast<Contour*>(loop), CONTOUR_Q_COUNT, nullptr);
        std::vector<ContourPoint> out(size_t(n > 0 ? n : 0));
        if (n > 0) {
            contour_getPoints(loop, 0, out.data(), n);
        }
        return out;
    }
    // The layer is a position in layers_, which equals the palette index only until finishing
    // removes layers.
    Contour* loopOf(int32_t layer, int32_t index) {
        Contour* loop = nullptr;
        path_getLoop(layers_[size_t(layer)].path, index, &loop);
        return loop;
    }
    int32_t loopCount(int32_t layer) {
        return path_query(layers_[size_t(layer)].path, PATH_Q_LOOPS, nullptr);
    }

    std::vector<TraceLayer> layers_;
};
