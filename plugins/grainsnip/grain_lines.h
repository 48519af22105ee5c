// The photo cut's geometry, free of the host: pixel rows turned into grey levels, the range of
// stripe thicknesses, the line patterns that turn rows into loops, and the weeding border.
// Lengths are millimetres.
#pragma once

#include <cstdint>

#include "core/path.h"

enum : int32_t {
    PATTERN_STRIPES_TOP = 0,
    PATTERN_STRIPES_BOTTOM = 1,
    PATTERN_STRIPES_CENTRED = 2,
    PATTERN_STRIPES_PAIRED = 3,
    PATTERN_DOTS = 4,
    PATTERN_SQUARES = 5,
    PATTERN_COUNT = 6,
};

// Room behind the last pixel of a grey row: the 1- and 4-bit rows fill whole bytes.
constexpr int32_t GREY_ROW_SLACK = 32;

// The stored settings of the photo cut, as read (brightness and contrast -5 to 5).
struct GrainSettings {
    int32_t type = PATTERN_STRIPES_TOP;
    int32_t importType = 0;  // 0 a symbol, 1 point data
    int32_t brightness = 0;
    int32_t contrast = 0;
    double lineDist = 3.0;
    int32_t reduction = 1;
    int32_t stepCount = 16;
    int16_t weeding = 0;
};
// Stored values that cannot be used read as the defaults: a pattern outside the six, no stripe
// distance, a reduction below 1, and a step count of 1 or below (no increment between steps).
void gs_settingsSane(GrainSettings* settings);

// The number of places a luminance is shifted right for a step count.
int32_t gs_greyShift(int32_t stepCount);
// (77 r + 151 g + 28 b) / 256.
int32_t gs_luminance(uint32_t red, uint32_t green, uint32_t blue);
// One pixel row of the given depth (1, 4, 8 or 24 bits; 24 as blue, green, red) into grey
// levels from index 0. Indexed pixels look up the palette (red, green, blue triples); an index
// beyond the table counts as black. Another depth leaves the grey row as it was.
void gs_convertRow(const uint8_t* pixels, int32_t width, int32_t bits, const uint8_t* palette,
                   int32_t paletteEntries, int32_t shift, uint8_t* grey);

struct GrainThickness {
    double widthMin;  // Hn: a white cell
    double widthMax;  // Hx: a black cell
};
GrainThickness gs_thickness(double lineDist, int32_t brightness, int32_t contrast);

// Fetches pixel row `row` (0 the bottom row) as grey levels into `grey`; the answer is ignored,
// and on failure the row keeps its previous levels.
using GrainRowSource = int (*)(void* context, int32_t row, uint8_t* grey);
// Sets the percentage of the pass; nonzero when the user cancelled.
using GrainProgress = int (*)(void* context, int32_t percent);

struct GrainJob {
    int32_t type = PATTERN_STRIPES_TOP;
    double lineDist = 3.0;   // D
    int32_t reduction = 1;   // R
    int32_t stepCount = 16;  // S, at least 2
    int32_t width = 0;
    int32_t height = 0;
    GrainThickness thickness{};
    uint8_t* grey = nullptr;  // width + GREY_ROW_SLACK bytes
    GrainRowSource fetch = nullptr;
    void* fetchContext = nullptr;
};

// Rows advance by this many times the reduction per row call.
int32_t gs_rowStep(int32_t type);
// Adds the loops of the row (two rows for the paired stripes) starting at pixel row `row`.
void gs_patternRow(const GrainJob& job, Path* path, int32_t row);
// Runs the pattern over the whole image with progress 2, ..., 100; 0 when cancelled, else 1.
int gs_patternPass(const GrainJob& job, Path* path, GrainProgress progress, void* context);
// Adds the weeding border of the job's pattern to the finished path.
void gs_weed(const GrainJob& job, Path* path);
