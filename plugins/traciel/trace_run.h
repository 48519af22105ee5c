// The vectoriser's middle from the reduced index image to the colour layers: the working image,
// the boundary marks, and every chain fitted into the layers of its two colours.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plugins/traciel/colour_reduce.h"
#include "plugins/traciel/loop_output.h"
#include "plugins/traciel/trace_core.h"

constexpr int32_t TR_PROGRESS_MARKED = 20;
constexpr int32_t TR_PROGRESS_TRACED = 60;

// Shown progress in percent; true cancels. Called only when the value grew.
using ProgressSink = std::function<bool(int32_t percent)>;

struct TraceSettings {
    int32_t minPixels = 20;
    int32_t curveFit = 2;
    double scale = 1.0;  // output units per pixel of the working image
    int32_t background = 0;
};

// Traces the reduced image into layers (made beforehand, one per palette index): 0, or
// TR_ERR_TOO_LARGE, TR_ERR_NO_IMAGE, TR_ERR_CANCELLED, TR_ERR_MEMORY. progress runs from
// *shown up to TR_PROGRESS_TRACED.
int tr_traceImage(const IndexImage& reduced, const TraceSettings& settings,
                  std::vector<TraceLayer>* layers, const ProgressSink& progress = {},
                  int32_t* shown = nullptr);

// The whole run on a colour image: reduced to colours (1 to 128) entries, the palette cleaned,
// traced into layers (one per palette colour, its index naming the palette entry), then the
// layers joined, cleaned and moved to the origin with progress up to 100. On failure no layer
// is left.
struct VectorizeResult {
    std::vector<uint32_t> palette;  // 0x00RRGGBB, white included
    int32_t background = 0;
};
int tr_vectorizeImage(const RgbImage& image, int32_t colours, const TraceSettings& settings,
                      std::vector<TraceLayer>* layers, VectorizeResult* result,
                      const ProgressSink& progress = {});
