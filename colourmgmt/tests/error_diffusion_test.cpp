// Error diffusion and the ink splits: the tables, single rows worked through by hand, small
// images against the bytes the rules give (tests/data/make_errdiff.py), and the entry points as
// the output device finds them.
#include "colourmgmt/error_diffusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "alloc_failure.h"
#include "kal_test.h"
#include "platform/dynlib.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes fixture(const char* name) {
    std::string s = kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/" + name);
    EXPECT_FALSE(s.empty()) << name;
    return Bytes(s.begin(), s.end());
}

size_t strideOf(int width) {
    return (size_t(width) + 3) / 4 * 4;
}

// A started context; freed with the test.
struct Engine {
    ErrDiffContext* cx = nullptr;

    Engine(int32_t width, double noise, int32_t rowBytes, int32_t mode = 0) {
        EXPECT_EQ(errdiff_init(&cx), ERRDIFF_OK);
        errdiff_setValue(cx, ERRDIFF_WIDTH, &width);
        errdiff_setValue(cx, ERRDIFF_ROW_BYTES, &rowBytes);
        errdiff_setValue(cx, ERRDIFF_NOISE, &noise);
        errdiff_setValue(cx, ERRDIFF_COLOUR_MODE, &mode);
        EXPECT_EQ(errdiff_start(cx), ERRDIFF_OK);
    }
    ~Engine() { errdiff_cleanup(&cx); }

    // Diffuses a band of rows (each W values) and answers the output rows' defined bytes.
    std::vector<Bytes> band(const std::vector<Bytes>& rows, int first, int end, int channel = 0) {
        const size_t s = strideOf(cx->width);
        Bytes data(rows.size() * s, 0xEE);
        for (size_t r = 0; r < rows.size(); ++r) {
            std::memcpy(data.data() + r * s, rows[r].data(), rows[r].size());
        }
        EXPECT_EQ(errdiff_do(cx, data.data(), first, end, channel), ERRDIFF_OK);
        std::vector<Bytes> out;
        const size_t nb = (size_t(cx->width) + 7) / 8;
        for (size_t r = 0; r < rows.size(); ++r) {
            const uint8_t* p = data.data() + r * size_t(cx->outRowBytes);
            out.emplace_back(p, p + nb);
        }
        return out;
    }

    std::vector<int16_t> line(int channel) const {
        const int16_t* l = cx->errorLines[channel].get();
        return std::vector<int16_t>(l, l + cx->width + 2);
    }
};

TEST(ErrorDiffusion, GeneratorWeightsAndNoiseTable) {
    ErrDiffRandom random;
    for (int expected : {41, 18467, 6334, 26500, 19169})
        EXPECT_EQ(random.next(), expected);

    Engine e65(8, 65.0, 1);
    const int16_t* n = e65.cx->noise.get();
    EXPECT_EQ(std::vector<int16_t>(n, n + 4), (std::vector<int16_t>{-32, 4, -19, 20}));
    EXPECT_EQ(n[ERRDIFF_NOISE_VALUES - 1], 17);
    EXPECT_EQ(e65.cx->noiseIndex, 0);

    Engine e0(8, 0.0, 1);
    for (int j = 0; j < ERRDIFF_NOISE_VALUES; ++j)
        ASSERT_EQ(e0.cx->noise[j], 0) << j;

    const int i = -100 + 255;
    EXPECT_EQ(e0.cx->weight1[i], -6);
    EXPECT_EQ(e0.cx->weight4[i], -25);
    EXPECT_EQ(e0.cx->weight8[i], -50);
    EXPECT_EQ(e0.cx->weight3[i], -19);
    EXPECT_EQ(e0.cx->bitMasks[0], 0x80);
    EXPECT_EQ(e0.cx->bitMasks[7], 0x01);
}

// One row left to right: pixel 0 of 128 is no dot (e = -127, whose 1/16 lands on the border) and
// hands on -63, so pixel 1 becomes 65 and a dot; the line keeps what the row left for the next.
TEST(ErrorDiffusion, RowOfMidGreyByHand) {
    Engine e(8, 0.0, 1);
    EXPECT_EQ(e.band({Bytes(8, 128)}, 2, 3), (std::vector<Bytes>{{0x55}}));
    EXPECT_EQ(e.line(0), (std::vector<int16_t>{248, -27, -15, -5, -5, 0, -2, 1, 4, 17}));
}

// The first pixel after start takes N[1] = 4 (128 stays no dot; N[0] = -32 would make a dot), and
// the 29 999th takes N[0] again (N[29 998] = 17 would leave it without one).
TEST(ErrorDiffusion, NoisePositionRunsOnAndWraps) {
    const int w = ERRDIFF_NOISE_VALUES;
    Engine e(w, 65.0, (w + 7) / 8);
    Bytes row(w, 255);
    row.front() = 128;
    row.back() = 128;
    std::vector<Bytes> out = e.band({row}, 2, 3);
    EXPECT_EQ(out[0].front(), 0x00);
    EXPECT_EQ(out[0].back(), 0x02);  // pixel 29 998 is bit 6 of the last byte
    EXPECT_EQ(e.cx->noiseIndex, 0);
}

// W = 2, rows of (128, 255): right to left pixel 0 follows a white pixel and never gets a dot, left
// to right it starts with the negative error the line holds and gets one.
TEST(ErrorDiffusion, TwoOfThreeRowsRunRightToLeft) {
    Engine e(2, 0.0, 1);
    const Bytes row{128, 255};
    e.band({row}, 0, 1);  // right to left: leaves -31 below pixel 0
    std::vector<Bytes> out = e.band(std::vector<Bytes>(10, row), 0, 10);
    for (int k = 0; k < 10; ++k) {
        const bool leftToRight = k == 1 || k == 4 || k == 7;
        EXPECT_EQ(out[k][0], leftToRight ? 0x80 : 0x00) << "row " << k;
    }
}

TEST(ErrorDiffusion, FullInkAndWhiteTakeNoErrorAndLeaveNone) {
    Engine e(8, 65.0, 2);
    e.band({Bytes(8, 128), Bytes(8, 40)}, 0, 2);
    std::vector<int16_t> before = e.line(0);
    std::vector<Bytes> out = e.band({Bytes(8, 0), Bytes(8, 255), Bytes(8, 0)}, 0, 3);
    EXPECT_EQ(out, (std::vector<Bytes>{{0xFF}, {0x00}, {0xFF}}));
    std::vector<int16_t> after = e.line(0);
    before.front() = before.back() = 255;
    EXPECT_EQ(after, before);

    // 128 after a pixel of 0 or 255 starts without carry: no dot (it would be 65 and a dot with
    // the -63 that the 128 before them hands on).
    Engine fresh(8, 0.0, 1);
    EXPECT_EQ(fresh.band({{128, 0, 128, 255, 128, 0, 128, 255}}, 2, 3),
              (std::vector<Bytes>{{0x44}}));
}

// W = 12 of black and white only, so the bits do not depend on the direction: 0xA5 then pixels
// 8 ... 11 in the upper half of byte 1 and zeros below, in both directions and for the first row
// scanned right to left, which waits at the end of its own input.
TEST(ErrorDiffusion, PacksMostSignificantBitFirst) {
    const Bytes row{0, 255, 0, 255, 255, 0, 255, 0, 0, 0, 255, 0};
    const Bytes packed{0xA5, 0xD0};
    for (int32_t rowBytes : {2, 6}) {
        Engine e(12, 65.0, rowBytes);
        // end 3: row 0 left to right, rows 1 and 2 right to left
        EXPECT_EQ(e.band({row, row, row}, 0, 3), (std::vector<Bytes>{packed, packed, packed}));
        // end 1: row 0 right to left
        EXPECT_EQ(e.band({row}, 0, 1), (std::vector<Bytes>{packed}));
    }
}

// A 37 x 11 image with 0, 1, 127, 128, 254 and 255 among its values, in two bands of two channels
// each, with the noise of the three error-diffusion methods of the halftone table.
TEST(ErrorDiffusion, ImagesMatchTheRules) {
    const int w = 37;
    const size_t s = strideOf(w);
    const size_t nb = 5;
    const Bytes image = fixture("errdiff_image.bin");
    ASSERT_EQ(image.size(), 11 * s);
    for (int amplitude : {0, 25, 65}) {
        SCOPED_TRACE(amplitude);
        const Bytes golden = fixture(("errdiff_n" + std::to_string(amplitude) + ".bin").c_str());
        Engine e(w, amplitude, 8);
        Bytes got;
        for (auto [first, end] : {std::pair{0, 6}, std::pair{6, 11}}) {
            for (int channel : {0, 1}) {
                Bytes data(image.begin() + first * s, image.begin() + end * s);
                ASSERT_EQ(errdiff_do(e.cx, data.data(), first, end, channel), ERRDIFF_OK);
                for (int r = 0; r < end - first; ++r) {
                    got.insert(got.end(), data.begin() + r * 8, data.begin() + r * 8 + nb);
                }
            }
        }
        EXPECT_EQ(got, golden);
    }
}

// A second start keeps everything, the noise position too; a new context starts the noise again.
TEST(ErrorDiffusion, PrintsAreReproducible) {
    const Bytes image = fixture("errdiff_image.bin");
    std::vector<Bytes> rows;
    for (int r = 0; r < 11; ++r)
        rows.emplace_back(image.begin() + r * 40, image.begin() + r * 40 + 37);
    Engine a(37, 65.0, 5);
    std::vector<Bytes> first = a.band(rows, 0, 11);
    const int32_t position = a.cx->noiseIndex;
    const int16_t* noise = a.cx->noise.get();
    EXPECT_EQ(errdiff_start(a.cx), ERRDIFF_OK);
    EXPECT_EQ(a.cx->noiseIndex, position);
    EXPECT_EQ(a.cx->noise.get(), noise);

    Engine b(37, 65.0, 5);
    EXPECT_EQ(b.band(rows, 0, 11), first);
}

// Dots come on the share of ink the level asks for: the error is carried, not lost.
TEST(ErrorDiffusion, FlatLevelsGiveTheirInkShare) {
    for (int v : {16, 64, 128, 240}) {
        Engine e(200, 65.0, 25);
        int dots = 0;
        for (const Bytes& r : e.band(std::vector<Bytes>(200, Bytes(200, uint8_t(v))), 0, 200)) {
            for (uint8_t b : r)
                dots += std::popcount(b);
        }
        EXPECT_NEAR(dots / 40000.0, (255 - v) / 255.0, 0.01) << v;
    }
}

struct SplitCase {
    int32_t mode;
    Bytes kcmy;      // values of black, cyan, magenta, yellow
    Bytes expected;  // values of every plane
};

TEST(ErrorDiffusion, InkSplitsByHand) {
    const SplitCase cases[] = {
        // amounts c, m, y = 200, 100, 80: green first takes 100 of cyan and 80 of yellow
        {0x4, {7, 55, 155, 175}, {7, 155, 155, 255, 255, 155}},
        // cyan 120: light share 180, half of it off the cyan
        {0x10, {7, 135, 255, 9}, {7, 225, 255, 9, 75, 255}},
        // value 155 (amount 100): light 40, medium 60, no dark
        {0x20, {7, 155, 155, 9}, {7, 255, 255, 9, 177, 177, 167, 167}},
    };
    for (const SplitCase& c : cases) {
        Engine e(1, 0.0, 1, c.mode);
        std::vector<Bytes> planes(c.expected.size(), Bytes(4, 0xEE));
        std::vector<uint8_t*> ptrs;
        for (size_t p = 0; p < planes.size(); ++p) {
            if (p < 4) planes[p][0] = c.kcmy[p];
            ptrs.push_back(planes[p].data());
        }
        EXPECT_EQ(errdiff_prepareOutputData(e.cx, ptrs.data(), 0, 1, 4), ERRDIFF_OK);
        for (size_t p = 0; p < planes.size(); ++p) {
            EXPECT_EQ(planes[p][0], c.expected[p]) << "mode " << c.mode << " plane " << p;
        }
    }
}

// W = 10 pads every row to 12 bytes: every pixel of every row is split, the padding stays.
TEST(ErrorDiffusion, SplitsWalkPaddedRows) {
    const Bytes input = fixture("errdiff_cmyk.bin");
    const size_t plane = 12 * 12;
    ASSERT_EQ(input.size(), 4 * plane);
    for (auto [mode, name] :
         {std::pair{0x4, "errdiff_split_04.bin"}, std::pair{0x10, "errdiff_split_10.bin"},
          std::pair{0x20, "errdiff_split_20.bin"}}) {
        const Bytes golden = fixture(name);
        const size_t n = golden.size() / plane;
        Bytes all(n * plane, 0xEE);
        std::copy(input.begin(), input.end(), all.begin());
        std::vector<uint8_t*> ptrs;
        for (size_t p = 0; p < n; ++p)
            ptrs.push_back(all.data() + p * plane);
        Engine e(10, 0.0, 2, mode);
        EXPECT_EQ(errdiff_prepareOutputData(e.cx, ptrs.data(), 5, 17, 4), ERRDIFF_OK);
        EXPECT_EQ(all, golden) << name;
    }
}

// Enough planes, or a mode with no split: nothing changes.
TEST(ErrorDiffusion, SplitLeavesPlanesItNeedsNotFill) {
    for (auto [mode, n] :
         {std::pair{0x4, 6}, std::pair{0x20, 9}, std::pair{0x8, 4}, std::pair{0x1, 4}}) {
        Engine e(4, 0.0, 1, mode);
        std::vector<Bytes> planes(8, Bytes{1, 2, 3, 4});
        std::vector<uint8_t*> ptrs;
        for (Bytes& p : planes)
            ptrs.push_back(p.data());
        EXPECT_EQ(errdiff_prepareOutputData(e.cx, ptrs.data(), 0, 1, n), ERRDIFF_OK);
        EXPECT_EQ(planes, std::vector<Bytes>(8, Bytes({1, 2, 3, 4}))) << mode;
    }
}

TEST(ErrorDiffusion, ParametersAndBadCalls) {
    ErrDiffContext* cx = nullptr;
    ASSERT_EQ(errdiff_init(&cx), ERRDIFF_OK);
    int32_t v = 0;
    double noise = 0;
    EXPECT_EQ(errdiff_getValue(cx, ERRDIFF_PARAM5, &v), ERRDIFF_OK);
    EXPECT_EQ(v, 8);
    for (int id :
         {ERRDIFF_WIDTH, ERRDIFF_PARAM2, ERRDIFF_ROW_BYTES, ERRDIFF_PARAM5, ERRDIFF_COLOUR_MODE}) {
        int32_t in = 100 + id;
        EXPECT_EQ(errdiff_setValue(cx, id, &in), ERRDIFF_OK);
        EXPECT_EQ(errdiff_getValue(cx, id, &v), ERRDIFF_OK);
        EXPECT_EQ(v, in);
    }
    double amplitude = 12.5;
    errdiff_setValue(cx, ERRDIFF_NOISE, &amplitude);
    errdiff_getValue(cx, ERRDIFF_NOISE, &noise);
    EXPECT_EQ(noise, 12.5);
    v = -7;
    EXPECT_EQ(errdiff_setValue(cx, 7, &v), ERRDIFF_OK);  // unknown ids are ignored
    EXPECT_EQ(errdiff_getValue(cx, 7, &v), ERRDIFF_OK);
    EXPECT_EQ(v, -7);

    Bytes data(64, 128);
    EXPECT_EQ(errdiff_do(cx, data.data(), 0, 1, 0), ERRDIFF_ERR_CONTEXT);  // not started
    int32_t width = -1;
    errdiff_setValue(cx, ERRDIFF_WIDTH, &width);
    EXPECT_EQ(errdiff_start(cx), ERRDIFF_ERR_WIDTH);
    width = 16;
    int32_t rowBytes = 2;
    int32_t mode = 0x4;
    errdiff_setValue(cx, ERRDIFF_WIDTH, &width);
    errdiff_setValue(cx, ERRDIFF_ROW_BYTES, &rowBytes);
    errdiff_setValue(cx, ERRDIFF_COLOUR_MODE, &mode);
    ASSERT_EQ(errdiff_start(cx), ERRDIFF_OK);
    EXPECT_EQ(errdiff_do(cx, data.data(), 0, 1, 5), ERRDIFF_OK);
    EXPECT_EQ(errdiff_do(cx, data.data(), 1, 1, 9), ERRDIFF_OK);  // no rows
    EXPECT_EQ(errdiff_do(cx, data.data(), 0, 1, 6), ERRDIFF_ERR_CHANNEL);
    EXPECT_EQ(errdiff_do(cx, data.data(), 0, 1, -1), ERRDIFF_ERR_CHANNEL);
    EXPECT_EQ(errdiff_do(cx, nullptr, 0, 1, 0), ERRDIFF_ERR_DATA);
    for (int32_t bad : {1, 9, -2}) {  // below ceil(W / 8) or above S / 2
        errdiff_setValue(cx, ERRDIFF_ROW_BYTES, &bad);
        EXPECT_EQ(errdiff_do(cx, data.data(), 0, 1, 0), ERRDIFF_ERR_ROW_BYTES) << bad;
    }
    errdiff_setValue(cx, ERRDIFF_ROW_BYTES, &rowBytes);
    width = 24;
    errdiff_setValue(cx, ERRDIFF_WIDTH, &width);
    EXPECT_EQ(errdiff_do(cx, data.data(), 0, 1, 0), ERRDIFF_ERR_CHANGED);
    width = 16;
    errdiff_setValue(cx, ERRDIFF_WIDTH, &width);
    mode = 0x20;
    errdiff_setValue(cx, ERRDIFF_COLOUR_MODE, &mode);
    EXPECT_EQ(errdiff_do(cx, data.data(), 0, 1, 0), ERRDIFF_ERR_CHANGED);

    uint8_t* planes[8] = {data.data(), data.data(), data.data(), nullptr};
    EXPECT_EQ(errdiff_prepareOutputData(cx, planes, 0, 1, 4), ERRDIFF_ERR_DATA);
    EXPECT_EQ(errdiff_prepareOutputData(cx, nullptr, 0, 1, 4), ERRDIFF_ERR_DATA);
    EXPECT_EQ(errdiff_prepareOutputData(cx, planes, 0, 1, 3), ERRDIFF_ERR_DATA);

    EXPECT_EQ(errdiff_setValue(nullptr, ERRDIFF_WIDTH, &width), ERRDIFF_ERR_CONTEXT);
    EXPECT_EQ(errdiff_setValue(cx, ERRDIFF_WIDTH, nullptr), ERRDIFF_ERR_DATA);
    EXPECT_EQ(errdiff_start(nullptr), ERRDIFF_ERR_CONTEXT);
    EXPECT_EQ(errdiff_prepareOutputData(nullptr, planes, 0, 1, 4), ERRDIFF_ERR_CONTEXT);
    EXPECT_EQ(errdiff_init(nullptr), ERRDIFF_ERR_DATA);

    EXPECT_EQ(errdiff_cleanup(&cx), ERRDIFF_OK);
    EXPECT_EQ(cx, nullptr);
    EXPECT_EQ(errdiff_cleanup(&cx), ERRDIFF_OK);
    EXPECT_EQ(errdiff_cleanup(nullptr), ERRDIFF_OK);
}

// Memory running out at each allocation of start (four weight tables, noise, line array, six
// lines), of init and of the eight-ink tables; clean-up frees what was made.
TEST(ErrorDiffusion, MemoryShortAnswersNegative) {
    ErrDiffContext stale;
    ErrDiffContext* cx = &stale;
    kaltest::failAllocationAfter(0);
    EXPECT_EQ(errdiff_init(&cx), ERRDIFF_ERR_MEMORY);
    kaltest::allowAllocations();
    EXPECT_EQ(cx, nullptr);

    const int expected[] = {-1, -2, -3, -4, -1, -5, -1, -2, -3, -4, -5, -6};
    for (int k = 0; k < int(std::size(expected)); ++k) {
        ASSERT_EQ(errdiff_init(&cx), ERRDIFF_OK);
        int32_t width = 8;
        int32_t mode = 0x10;
        errdiff_setValue(cx, ERRDIFF_WIDTH, &width);
        errdiff_setValue(cx, ERRDIFF_COLOUR_MODE, &mode);
        kaltest::failAllocationAfter(k);
        EXPECT_EQ(errdiff_start(cx), expected[k]) << k;
        kaltest::allowAllocations();
        EXPECT_EQ(cx->started, 0);
        EXPECT_EQ(errdiff_cleanup(&cx), ERRDIFF_OK);
    }

    Engine e(4, 0.0, 1, 0x20);
    Bytes data(8 * 4, 200);
    uint8_t* planes[8];
    for (int p = 0; p < 8; ++p)
        planes[p] = data.data() + 4 * p;
    kaltest::failAllocationAfter(0);
    EXPECT_EQ(errdiff_prepareOutputData(e.cx, planes, 0, 1, 4), ERRDIFF_ERR_INK_TABLES);
    kaltest::allowAllocations();
    EXPECT_EQ(data, Bytes(8 * 4, 200));
    EXPECT_EQ(errdiff_prepareOutputData(e.cx, planes, 0, 1, 4), ERRDIFF_OK);
}

// The output device finds the entry points by name and runs a print through them.
TEST(ErrorDiffusion, EntryPointsOfTheLibrary) {
    std::string error;
    void* lib = lib_open(KAL_TONWERK_LIBRARY, &error);
    ASSERT_TRUE(lib) << error;
    auto sym = [&](const char* name) {
        void* f = lib_symbol(lib, name, &error);
        EXPECT_TRUE(f) << name << ": " << error;
        return f;
    };
    auto init = reinterpret_cast<int (*)(void**)>(sym("tn_errdiff_init"));
    auto set = reinterpret_cast<int (*)(void*, int, const void*)>(sym("tn_errdiff_setValue"));
    auto get = reinterpret_cast<int (*)(void*, int, void*)>(sym("tn_errdiff_getValue"));
    auto start = reinterpret_cast<int (*)(void*)>(sym("tn_errdiff_start"));
    auto prepare = reinterpret_cast<int (*)(void*, uint8_t**, int, int, int)>(
        sym("tn_errdiff_prepareOutputData"));
    auto diffuse = reinterpret_cast<int (*)(void*, uint8_t*, int, int, int)>(sym("tn_errdiff_do"));
    auto cleanup = reinterpret_cast<int (*)(void**)>(sym("tn_errdiff_cleanup_pv"));
    ASSERT_TRUE(init && set && get && start && prepare && diffuse && cleanup);

    void* cx = nullptr;
    ASSERT_EQ(init(&cx), 0);
    int32_t width = 37, rowBytes = 8;
    double noise = 65.0;
    set(cx, ERRDIFF_WIDTH, &width);
    set(cx, ERRDIFF_ROW_BYTES, &rowBytes);
    set(cx, ERRDIFF_NOISE, &noise);
    int32_t got = 0;
    EXPECT_EQ(get(cx, ERRDIFF_WIDTH, &got), 0);
    EXPECT_EQ(got, 37);
    ASSERT_EQ(start(cx), 0);
    uint8_t* planes[4] = {};
    EXPECT_EQ(prepare(cx, planes, 0, 6, 4), 0);  // four inks need no split
    const Bytes image = fixture("errdiff_image.bin");
    const Bytes golden = fixture("errdiff_n65.bin");
    Bytes data(image.begin(), image.begin() + 6 * 40);
    ASSERT_EQ(diffuse(cx, data.data(), 0, 6, 0), 0);
    for (int r = 0; r < 6; ++r) {
        EXPECT_TRUE(
            std::equal(data.begin() + r * 8, data.begin() + r * 8 + 5, golden.begin() + r * 5))
            << "row " << r;
    }
    EXPECT_EQ(cleanup(&cx), 0);
    EXPECT_EQ(cx, nullptr);
    lib_close(lib);
}

}  // namespace
