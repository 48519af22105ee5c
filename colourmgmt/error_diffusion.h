// Error diffusion for the interpreter's output device: 8-bit ink planes (255 no ink, 0 full ink)
// become 1-bit dot planes band by band, in place, after an optional split of four process inks
// into six or eight inks. One context per print; everything it needs lives in the context.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

// Parameter ids of errdiff_setValue / errdiff_getValue; the noise is a double, the others int32.
enum : int {
    ERRDIFF_WIDTH = 1,
    ERRDIFF_PARAM2 = 2,
    ERRDIFF_ROW_BYTES = 3,
    ERRDIFF_NOISE = 4,
    ERRDIFF_PARAM5 = 5,
    ERRDIFF_COLOUR_MODE = 6,
};

// Results. Start answers -1 ... -4 for the weight tables, -1 for the noise table and -(c + 1)
// for the error line of channel c; the others are named here.
enum : int {
    ERRDIFF_OK = 0,
    ERRDIFF_ERR_MEMORY = -1,       // no memory for a new context
    ERRDIFF_ERR_LINE_ARRAY = -5,   // no memory for the array of error lines
    ERRDIFF_ERR_INK_TABLES = -30,  // no memory for the eight-ink tables
    ERRDIFF_ERR_CONTEXT = -40,     // no context, or a band before a successful start
    ERRDIFF_ERR_CHANGED = -41,     // width or colour mode changed since start
    ERRDIFF_ERR_CHANNEL = -42,     // channel outside the colour mode's channels
    ERRDIFF_ERR_ROW_BYTES = -43,   // output row distance not within ceil(W / 8) ... S / 2
    ERRDIFF_ERR_DATA = -44,        // a null plane, data or value pointer, or fewer than 4 planes
    ERRDIFF_ERR_WIDTH = -45,       // a negative width at start
};

constexpr int ERRDIFF_NOISE_VALUES = 29999;
constexpr int ERRDIFF_WEIGHTS = 512;  // index e + 255 for an error e of -255 ... 256
constexpr int ERRDIFF_MAX_CHANNELS = 8;

// The run-time library's random generator whose sequence the noise table follows: seeded with 1,
// it gives 41, 18467, 6334, ...
struct ErrDiffRandom {
    uint32_t state = 1;
    int next() {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

using ErrDiffInkTables = std::array<std::array<uint8_t, 256>, ERRDIFF_MAX_CHANNELS>;

struct ErrDiffContext {
    double noiseAmplitude = 0;
    int32_t param2 = 0;  // kept for the caller
    int32_t param5 = 8;  // kept for the caller
    int32_t colourMode = 0;
    // One line of W + 2 entries per channel; entry x + 1 belongs to pixel x, 0 and W + 1 are
    // borders.
    std::unique_ptr<std::unique_ptr<int16_t[]>[]> errorLines;
    int32_t started = 0;
    int32_t width = 0;
    int32_t outRowBytes = 0;
    std::unique_ptr<int16_t[]> weight1;  // e / 16
    std::unique_ptr<int16_t[]> weight4;  // 4e / 16
    std::unique_ptr<int16_t[]> weight8;  // 8e / 16
    std::unique_ptr<int16_t[]> weight3;  // the rest of e
    // The same shares by the value v a pixel ends with (e = v for a dot, else v - 255): 8/16,
    // 1/16, 4/16 and the rest, side by side for the inner loop.
    std::array<std::array<int16_t, 4>, 256> sharesByValue{};
    int32_t noiseIndex = 0;  // runs on across bands and channels
    std::unique_ptr<int16_t[]> noise;
    std::array<uint8_t, 8> bitMasks{};
    std::unique_ptr<ErrDiffInkTables> inkTables;
    // What the error lines were built for: the caller keeps both fixed after start.
    int32_t startWidth = 0;
    int32_t startMode = 0;
    int32_t lineCount = 0;
};

// The channels of a colour mode.
int errdiff_channels(int32_t colourMode);

int errdiff_init(ErrDiffContext** context) noexcept;
int errdiff_setValue(ErrDiffContext* context, int id, const void* value) noexcept;
int errdiff_getValue(const ErrDiffContext* context, int id, void* value) noexcept;
// Builds the weight, noise and error tables; a started context is left as it is.
int errdiff_start(ErrDiffContext* context) noexcept;
// Splits black, cyan, magenta and yellow (planes 0 ... 3) into the inks of the colour mode for
// rows first ... end - 1; planes holds a pointer for each channel, the first n carry the input.
// Rows are W bytes at a distance of S = W rounded up to a multiple of 4.
int errdiff_prepareOutputData(ErrDiffContext* context, uint8_t* const* planes, int first, int end,
                              int n) noexcept;
// Diffuses rows first ... end - 1 of one channel in place: input row r at data + r * S, output row
// r at data + r * outRowBytes, most significant bit first.
int errdiff_do(ErrDiffContext* context, uint8_t* data, int first, int end, int channel) noexcept;
int errdiff_cleanup(ErrDiffContext** context) noexcept;
