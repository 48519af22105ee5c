// The vectoriser's loops as outlines: each fitted chain goes to the layers of its two colours,
// and the layers are then joined, cleaned and moved to the origin for the import.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "codecs/contour_codec.h"
#include "core/contour.h"
#include "core/path.h"
#include "plugins/traciel/trace_core.h"

constexpr int32_t TR_LOOP_CAPACITY = 250;
constexpr int32_t TR_MIN_LOOP_POINTS = 4;  // loops of 3 points or fewer are dropped

// One colour's loops; index is the palette index.
struct TraceLayer {
    int32_t index;
    Path* path;
};

// A layer with an empty path for each of count palette indices; TR_ERR_MEMORY (nothing left)
// when a path cannot be made.
int tr_createLayers(int32_t count, std::vector<TraceLayer>* layers);
void tr_destroyLayers(std::vector<TraceLayer>* layers);

// The fitted loop of a chain, copied to the layers of both colours of the key except the
// background.
int tr_addChainLoop(const std::vector<ContourPoint>& loop, uint16_t key, int32_t background,
                    std::vector<TraceLayer>* layers);

Box tr_unionBounds(const Box& a, const Box& b);

// Called per layer with the layers done and in all; true cancels.
using LayerStep = std::function<bool(int32_t done, int32_t total)>;

// Drops empty layers, joins each layer's open loops within tolerance (one working pixel),
// drops loops of 3 points or fewer and layers left empty, then moves everything so the drawing
// starts at the origin and gives every path the union of the bounds. TR_ERR_CANCELLED (-11).
int tr_finishLayers(std::vector<TraceLayer>* layers, double tolerance, const LayerStep& step = {});
