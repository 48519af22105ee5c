/*
 * Connects the stages from a picture to finished layers. tr_traceImage prepares the working image,
 * marks it and passes each chain through the fitter into the layers. tr_vectorizeImage puts colour
 * reduction, palette cleaning and layer creation before it and the joining after it. One shown
 * value runs through the stages, so progress only rises, and a negative code ends the run.
 */
#include "plugins/traciel/trace_run.h"

#include "plugins/traciel/fit_core.h"

namespace {

// Spreads a stage's steps between the shown value and its limit.
TraceStep stageSteps(const ProgressSink& progress, int32_t* shown, int32_t limit) {
    if (!progress) {
        return {};
    }
    // Fixed when the step is made, so it must be made after the stage before has ended.
    int32_t from = *shown;
    return [&progress, shown, from, limit](int32_t done, int32_t total) {
        // From 19 to 60, step 40 of 80 gives 19 + 41 * 40 / 80 = 39. The product is taken in 64
        // bits.
        int32_t value = total > 0 ? from + int32_t(int64_t(limit - from) * done / total) : limit;
        if (value > *shown) {
            *shown = value;
            return progress(value);
        }
        return false;
    };
}

}  // namespace

int tr_traceImage(const IndexImage& reduced, const TraceSettings& settings,
                  std::vector<TraceLayer>* layers, const ProgressSink& progress, int32_t* shown) {
    int32_t start = 0;
    if (shown == nullptr) {
        shown = &start;
    }
    IndexImage working;
    int rc = tr_prepareImage(reduced, uint8_t(settings.background), &working);
    if (rc < 0) {
        return rc;
    }
    // The tracer keeps a reference, so working must stay unchanged until tracing ends.
    BoundaryTracer tracer(working);
    rc = tracer.markBoundaries(stageSteps(progress, shown, TR_PROGRESS_MARKED));
    if (rc < 0) {
        return rc;
    }
    ChainFitter fitter(fit_tolerance(settings.curveFit), settings.scale / 256);
    std::vector<ContourPoint> loop;
    return tracer.traceChains(
        settings.minPixels,
        [&](const std::vector<ChainPoint>& chain, uint16_t key) {
            fitter.fitChain(chain, &loop);
            // A negative result stops the tracing and becomes the result of the whole call.
            return tr_addChainLoop(loop, key, settings.background, layers);
        },
        stageSteps(progress, shown, TR_PROGRESS_TRACED));
}

int tr_vectorizeImage(const RgbImage& image, int32_t colours, const TraceSettings& settings,
                      std::vector<TraceLayer>* layers, VectorizeResult* result,
                      const ProgressSink& progress) {
    IndexImage reduced;
    int rc = tr_reduceColours(image, colours, &reduced, &result->palette);
    if (rc < 0) {
        return rc;
    }
    // Takes both palette and image, as the indexes have to match. Its count decides how many
    // layers are made.
    CleanPalette clean = tr_cleanPalette(&result->palette, &reduced);
    result->background = clean.background;
    rc = tr_createLayers(clean.count, layers);
    if (rc < 0) {
        return rc;
    }
    TraceSettings run = settings;
    // The background found by the cleaning replaces the caller's value.
    run.background = clean.background;
    int32_t shown = 0;
    rc = tr_traceImage(reduced, run, layers, progress, &shown);
    if (rc == 0) {
        // The joining takes half of what remains.
        int32_t from = shown;
        // With 60 shown the limit is 60 + 40 / 2 = 80.
        int32_t limit = from + (100 - from) / 2;
        rc = tr_finishLayers(layers, settings.scale, [&](int32_t done, int32_t total) {
            int32_t value = total > 0 ? from + (limit - from) * done / total : limit;
            if (progress && value > shown) {
                shown = value;
                return progress(value);
            }
            return false;
        });
    }
    if (rc < 0) {
        tr_destroyLayers(layers);
    }
    return rc;
}
