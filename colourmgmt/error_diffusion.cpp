#include "colourmgmt/error_diffusion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The colour modes that split the process inks.
constexpr int32_t MODE_ORANGE_GREEN = 0x4;
constexpr int32_t MODE_LIGHT_CM = 0x10;
constexpr int32_t MODE_EIGHT_INKS = 0x20;

constexpr int PLANE_CYAN = 1;
constexpr int PLANE_MAGENTA = 2;
constexpr int PLANE_YELLOW = 3;

int16_t* newLine(size_t n) {
    return new (std::nothrow) int16_t[n]();
}

// A double as the run-time library stores it into an integer: truncated, and the "integer
// indefinite" value for what does not fit.
int16_t noiseValue(double t) {
    int32_t q = (t >= -2147483648.0 && t <= 2147483647.0) ? int32_t(t) : INT32_MIN;
    return int16_t(q);
}

// S: input rows start at multiples of the width rounded up to 4 bytes.
size_t inputStride(int32_t width) {
    return (size_t(width) + 3) & ~size_t(3);
}

// One row of one channel. LeftToRight picks the scan direction; the error line's slot of pixel x
// is x + 1, "ahead" is the next pixel of the scan and "behind" the one before it.
template <bool LeftToRight>
void diffuseRow(ErrDiffContext& cx, const uint8_t* in, uint8_t* out, int16_t* line) {
    const int w = cx.width;
    const auto& shares = cx.sharesByValue;
    const int16_t* noise = cx.noise.get();
    int idx = cx.noiseIndex;
    line[0] = 255;
    line[w + 1] = 255;
    // The first slot of the scan hands its error on and keeps it.
    int32_t carry = LeftToRight ? line[1] : line[w];
    unsigned bits = 0;
    for (int n = 0; n < w; ++n) {
        const int x = LeftToRight ? n : w - 1 - n;
        if (++idx == ERRDIFF_NOISE_VALUES) idx = 0;
        int v = in[x];
        // Paper white and full ink stay what they are.
        if (unsigned(v - 1) < 254u) {
            v += noise[idx] + carry;
            v = v >= 255 ? 255 : (v <= 0 ? 0 : v);
        }
        const bool dot = v <= 127;
        // 0 and 255 are the values without error.
        if (unsigned(v - 1) < 254u) {
            const std::array<int16_t, 4>& share = shares[v];
            int16_t* ahead = line + (LeftToRight ? x + 2 : x);
            int16_t* behind = line + (LeftToRight ? x : x + 2);
            carry = *ahead + share[0];
            *behind = int16_t(*behind + share[1]);
            line[x + 1] = int16_t(line[x + 1] + share[2]);
            *ahead = share[3];
        } else {
            carry = 0;
        }
        if (LeftToRight) {
            bits = (bits << 1) | unsigned(dot);
            if ((x & 7) == 7) {
                out[x >> 3] = uint8_t(bits);
                bits = 0;
            }
        } else {
            bits |= unsigned(dot) << (7 - (x & 7));
            if ((x & 7) == 0) {
                out[x >> 3] = uint8_t(bits);
                bits = 0;
            }
        }
    }
    if (LeftToRight && (w & 7) != 0) out[w >> 3] = uint8_t(bits << (8 - (w & 7)));
    cx.noiseIndex = idx;
}

void buildInkTables(ErrDiffInkTables& t) {
    for (int i = 0; i < 256; ++i) {
        const int a = 255 - i;
        int light = a < 70 ? a : a < 90 ? 70 : a < 110 ? 340 - 3 * a : 0;
        const int rest = a - light;
        int medium = 0;
        if (a > 70 && a <= 140) {
            medium = rest;
        } else if (a > 140 && a <= 165) {
            medium = 140;
        } else if (a > 165 && a <= 185) {
            medium = 1295 - 7 * a;
        }
        if (medium > 140) medium = 140;
        const int dark = rest - medium;
        t[0][i] = t[3][i] = uint8_t(i);
        t[1][i] = t[2][i] = uint8_t(255 - dark);
        t[4][i] = t[5][i] = uint8_t(255 - int(double(medium) * 1.3));
        t[6][i] = t[7][i] = uint8_t(255 - int(double(light) * 2.2));
    }
}

// The planes of one row; the caller hands distinct buffers.
struct SplitRow {
    uint8_t* cyan;
    uint8_t* magenta;
    uint8_t* yellow;
    uint8_t* p4;
    uint8_t* p5;
    uint8_t* p6;
    uint8_t* p7;
};

// The splits work in 16 bits, whose lanes the compiler packs eight to a vector register.
using u16 = uint16_t;

u16 minU16(u16 a, u16 b) {
    return a < b ? a : b;
}

// trunc(y * 1.25) and trunc(g * 0.8) for amounts of 0 ... 255, without division.
u16 fiveQuarters(u16 y) {
    return u16(y + (y >> 2));
}
u16 fourFifths(u16 g) {
    return u16(u16(g * 205) >> 8);
}

// Orange (t) and green (g) take what cyan, magenta and yellow share, in an order that depends on
// whether magenta outweighs cyan; both orders are worked out and one kept, so the loop has no
// branches.
void splitOrangeGreen(const SplitRow& r, int w) {
    uint8_t* __restrict cp = r.cyan;
    uint8_t* __restrict mp = r.magenta;
    uint8_t* __restrict yp = r.yellow;
    uint8_t* __restrict tp = r.p4;
    uint8_t* __restrict gp = r.p5;
    for (int x = 0; x < w; ++x) {
        const u16 c = u16(255 - cp[x]);
        const u16 m = u16(255 - mp[x]);
        const u16 y = u16(255 - yp[x]);
        // magenta first
        const u16 tA = minU16(m, y);
        const u16 yA1 = u16(y - tA);
        const u16 gA = minU16(fiveQuarters(yA1), c);
        const u16 yA = u16(yA1 - fourFifths(gA));
        // green first
        const u16 gB = minU16(fiveQuarters(y), c);
        const u16 yB1 = u16(y - fourFifths(gB));
        const u16 tB = minU16(m, yB1);
        const u16 yB = u16(yB1 - tB);
        const bool magentaFirst = c < m;
        const u16 t = magentaFirst ? tA : tB;
        const u16 g = magentaFirst ? gA : gB;
        cp[x] = uint8_t(255 - (c - g));
        mp[x] = uint8_t(255 - (m - t));
        yp[x] = uint8_t(255 - (magentaFirst ? yA : yB));
        tp[x] = uint8_t(255 - t);
        gp[x] = uint8_t(255 - g);
    }
}

// The light share of an ink amount for the light cyan and light magenta inks.
u16 lightShare(u16 a) {
    return a < 90 ? u16(2 * a) : a < 160 ? u16(180) : a < 230 ? u16(2 * (250 - a)) : u16(0);
}

void splitLightInks(const SplitRow& r, int w) {
    uint8_t* __restrict cp = r.cyan;
    uint8_t* __restrict mp = r.magenta;
    uint8_t* __restrict lcp = r.p4;
    uint8_t* __restrict lmp = r.p5;
    for (int x = 0; x < w; ++x) {
        const u16 c = u16(255 - cp[x]);
        const u16 m = u16(255 - mp[x]);
        const u16 lc = lightShare(c);
        const u16 lm = lightShare(m);
        cp[x] = uint8_t(255 - (c - (lc >> 1)));
        mp[x] = uint8_t(255 - (m - (lm >> 1)));
        lcp[x] = uint8_t(255 - lc);
        lmp[x] = uint8_t(255 - lm);
    }
}

void splitEightInks(const ErrDiffInkTables& t, const SplitRow& r, int w) {
    for (int x = 0; x < w; ++x) {
        const uint8_t c = r.cyan[x];
        const uint8_t m = r.magenta[x];
        r.cyan[x] = t[1][c];
        r.magenta[x] = t[2][m];
        r.p4[x] = t[4][c];
        r.p5[x] = t[5][m];
        r.p6[x] = t[6][c];
        r.p7[x] = t[7][m];
    }
}

// The integer field of a parameter id; null for the noise and for ids the context has not.
template <class Context>
auto intField(Context* cx, int id) -> decltype(&cx->width) {
    switch (id) {
        case ERRDIFF_WIDTH:
            return &cx->width;
        case ERRDIFF_PARAM2:
            return &cx->param2;
        case ERRDIFF_ROW_BYTES:
            return &cx->outRowBytes;
        case ERRDIFF_PARAM5:
            return &cx->param5;
        case ERRDIFF_COLOUR_MODE:
            return &cx->colourMode;
        default:
            return nullptr;
    }
}

}  // namespace

int errdiff_channels(int32_t colourMode) {
    switch (colourMode) {
        case 0x2:
            return 1;
        case 0x4:
        case 0x10:
            return 6;
        case 0x8:
            return 7;
        case 0x20:
            return 8;
        case 0x40:
        case 0x80:
            return 3;
        case int32_t(0x80000000u):
            return 8;
        default:
            return 4;
    }
}

int errdiff_init(ErrDiffContext** context) noexcept {
    if (!context) return ERRDIFF_ERR_DATA;
    *context = new (std::nothrow) ErrDiffContext();
    return *context ? ERRDIFF_OK : ERRDIFF_ERR_MEMORY;
}

int errdiff_setValue(ErrDiffContext* cx, int id, const void* value) noexcept {
    if (!cx) return ERRDIFF_ERR_CONTEXT;
    if (!value) return ERRDIFF_ERR_DATA;
    if (id == ERRDIFF_NOISE) {
        std::memcpy(&cx->noiseAmplitude, value, sizeof(double));
    } else if (int32_t* field = intField(cx, id)) {
        std::memcpy(field, value, sizeof(int32_t));
    }
    return ERRDIFF_OK;
}

int errdiff_getValue(const ErrDiffContext* cx, int id, void* value) noexcept {
    if (!cx) return ERRDIFF_ERR_CONTEXT;
    if (!value) return ERRDIFF_ERR_DATA;
    if (id == ERRDIFF_NOISE) {
        std::memcpy(value, &cx->noiseAmplitude, sizeof(double));
    } else if (const int32_t* field = intField(cx, id)) {
        std::memcpy(value, field, sizeof(int32_t));
    }
    return ERRDIFF_OK;
}

int errdiff_start(ErrDiffContext* cx) noexcept {
    if (!cx) return ERRDIFF_ERR_CONTEXT;
    if (cx->started) return ERRDIFF_OK;
    if (cx->width < 0) return ERRDIFF_ERR_WIDTH;

    std::unique_ptr<int16_t[]>* weights[] = {&cx->weight1, &cx->weight4, &cx->weight8,
                                             &cx->weight3};
    for (int t = 0; t < 4; ++t) {
        weights[t]->reset(newLine(ERRDIFF_WEIGHTS));
        if (!*weights[t]) return -(t + 1);
    }
    for (int i = 0; i < ERRDIFF_WEIGHTS; ++i) {
        const int e = i - 255;
        cx->weight1[i] = int16_t(e / 16);
        cx->weight4[i] = int16_t(4 * e / 16);
        cx->weight8[i] = int16_t(8 * e / 16);
        cx->weight3[i] = int16_t(e - cx->weight4[i] - cx->weight1[i] - cx->weight8[i]);
    }
    for (int v = 0; v < 256; ++v) {
        const int i = (v <= 127 ? v : v - 255) + 255;
        cx->sharesByValue[v] = {cx->weight8[i], cx->weight1[i], cx->weight4[i], cx->weight3[i]};
    }

    cx->noise.reset(newLine(ERRDIFF_NOISE_VALUES));
    if (!cx->noise) return ERRDIFF_ERR_MEMORY;
    cx->noiseIndex = 0;
    // A print is reproducible: every start begins the generator again.
    ErrDiffRandom random;
    const double a = cx->noiseAmplitude;
    for (int j = 0; j < ERRDIFF_NOISE_VALUES; ++j) {
        const double r = random.next();
        cx->noise[j] = noiseValue(std::trunc((r * a) * 3.051850947599719e-05 - a * 0.5));
    }

    const int channels = errdiff_channels(cx->colourMode);
    cx->lineCount = 0;
    cx->errorLines.reset(new (std::nothrow) std::unique_ptr<int16_t[]>[channels]);
    if (!cx->errorLines) return ERRDIFF_ERR_LINE_ARRAY;
    cx->lineCount = channels;
    for (int c = 0; c < channels; ++c) {
        cx->errorLines[c].reset(newLine(size_t(cx->width) + 2));
        if (!cx->errorLines[c]) return -(c + 1);
    }

    for (int b = 0; b < 8; ++b)
        cx->bitMasks[b] = uint8_t(0x80 >> b);
    cx->startWidth = cx->width;
    cx->startMode = cx->colourMode;
    cx->started = 1;
    return ERRDIFF_OK;
}

int errdiff_prepareOutputData(ErrDiffContext* cx, uint8_t* const* planes, int first, int end,
                              int n) noexcept {
    if (!cx) return ERRDIFF_ERR_CONTEXT;
    const int channels = errdiff_channels(cx->colourMode);
    if (channels <= n) return ERRDIFF_OK;
    const int32_t mode = cx->colourMode;
    if (mode != MODE_ORANGE_GREEN && mode != MODE_LIGHT_CM && mode != MODE_EIGHT_INKS) {
        return ERRDIFF_OK;
    }
    if (!planes || n < 4) return ERRDIFF_ERR_DATA;
    for (int p = 0; p < channels; ++p) {
        if (!planes[p]) return ERRDIFF_ERR_DATA;
    }
    if (mode == MODE_EIGHT_INKS && !cx->inkTables) {
        cx->inkTables.reset(new (std::nothrow) ErrDiffInkTables);
        if (!cx->inkTables) return ERRDIFF_ERR_INK_TABLES;
        buildInkTables(*cx->inkTables);
    }
    if (end <= first || cx->width <= 0) return ERRDIFF_OK;

    // Row by row: the padding at the end of each row is not a pixel.
    const size_t stride = inputStride(cx->width);
    const int64_t rows = int64_t(end) - first;
    for (int64_t k = 0; k < rows; ++k) {
        const size_t at = size_t(k) * stride;
        auto plane = [&](int p) { return p < channels ? planes[p] + at : nullptr; };
        const SplitRow r{plane(PLANE_CYAN),
                         plane(PLANE_MAGENTA),
                         plane(PLANE_YELLOW),
                         plane(4),
                         plane(5),
                         plane(6),
                         plane(7)};
        if (mode == MODE_ORANGE_GREEN) {
            splitOrangeGreen(r, cx->width);
        } else if (mode == MODE_LIGHT_CM) {
            splitLightInks(r, cx->width);
        } else {
            splitEightInks(*cx->inkTables, r, cx->width);
        }
    }
    return ERRDIFF_OK;
}

int errdiff_do(ErrDiffContext* cx, uint8_t* data, int first, int end, int channel) noexcept {
    if (!cx || !cx->started) return ERRDIFF_ERR_CONTEXT;
    if (end <= first) return ERRDIFF_OK;
    if (cx->width != cx->startWidth || cx->colourMode != cx->startMode) {
        return ERRDIFF_ERR_CHANGED;
    }
    if (channel < 0 || channel >= cx->lineCount) return ERRDIFF_ERR_CHANNEL;
    if (!data) return ERRDIFF_ERR_DATA;
    const size_t stride = inputStride(cx->width);
    const size_t rowBytes = (size_t(cx->width) + 7) / 8;
    // Output rows at most half as far apart as input rows never overtake the input still unread.
    if (cx->outRowBytes < 0 || size_t(cx->outRowBytes) < rowBytes ||
        size_t(cx->outRowBytes) > stride / 2) {
        return ERRDIFF_ERR_ROW_BYTES;
    }

    int16_t* line = cx->errorLines[channel].get();
    const int64_t rows = int64_t(end) - first;
    for (int64_t k = 0; k < rows; ++k) {
        const uint8_t* in = data + size_t(k) * stride;
        uint8_t* out = data + size_t(k) * size_t(cx->outRowBytes);
        // Two of three rows run right to left.
        if ((int64_t(end) - k) % 3 == 0) {
            diffuseRow<true>(*cx, in, out, line);
        } else if (k > 0) {
            diffuseRow<false>(*cx, in, out, line);
        } else {
            // Row 0 has no earlier row to write into: its bytes wait at the end of the row,
            // where the pixels are read first, and move to the front after it.
            uint8_t* tail = data + (size_t(cx->width) - rowBytes);
            diffuseRow<false>(*cx, in, tail, line);
            std::memmove(data, tail, rowBytes);
        }
    }
    return ERRDIFF_OK;
}

int errdiff_cleanup(ErrDiffContext** context) noexcept {
    if (!context || !*context) return ERRDIFF_OK;
    delete *context;
    *context = nullptr;
    return ERRDIFF_OK;
}
