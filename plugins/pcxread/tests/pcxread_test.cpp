// The PCX filter loaded by the host as the program loads it, over files laid out byte by byte
// from known pixels and files that netpbm's ppmtopcx writes from a PPM image of known pixels.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "plugins/framework/tests/filter_fixture.h"
#include "raster_files.h"

namespace {

using kaltest::PcxLayout;
using kaltest::RasterImage;

// The id of kFormat in pcxread.cpp. A probe that returns it was answered by this filter; refused
// files give 0 instead.
constexpr int32_t kPcxId = 0x1100000a;

class PcxFilterTest : public FilterPluginTest {
  protected:
    // The ASSERT leaves just this helper when the filter did not load: the failure is recorded,
    // but the calling test runs on.
    void start(const std::string& section = "") {
        startFilters({KAL_PCXREAD_PLUGIN}, section);
        ASSERT_TRUE(plug_isLoaded(kPcxId));
    }
    std::string writePcx(const std::string& name, const RasterImage& img,
                         const PcxLayout& layout = {}) {
        writeBytes(name, kaltest::pcxFile(img, layout));
        return path(name);
    }
};

// Each case writes a known pattern, checks what the probe reports and then compares the loaded
// pixels. A case the filter does not claim ends the whole test, since the values after that check
// would mean nothing.
TEST_F(PcxFilterTest, EveryDepthAndEncodingDecodesToItsPixels) {
    start();
    struct Case {
        const char* name;
        int32_t width, height, bits;
        PcxLayout layout;
    } cases[] = {
        {"bits1 rle", 13, 9, 1, {}},
        {"bits1 raw", 21, 5, 1, {.encoded = false}},
        {"bits4 planes rle", 11, 7, 4, {}},
        {"bits4 raw wide lines", 9, 6, 4, {.encoded = false, .lineBytes = 6}},
        {"bits8 rle", 70, 8, 8, {}},
        {"bits8 raw", 5, 4, 8, {.encoded = false}},
        {"bits8 runs across lines", 30, 12, 8, {.runsAcrossLines = true}},
        {"bits24 planes rle", 17, 6, 24, {}},
        {"bits24 raw", 4, 4, 24, {.encoded = false}},
        {"bits24 runs across lines", 7, 9, 24, {.runsAcrossLines = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterImage img = kaltest::patternImage(c.width, c.height, c.bits);
        const std::string p = writePcx(std::string(c.name) + ".pcx", img, c.layout);
        const BitmapInfo info = probe(p);
        ASSERT_EQ(info.pluginId, kPcxId);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bits, c.bits);
        // Rows are padded to 4 bytes: 17 pixels of 24 bits are 408 bits, (408 + 31) / 32 = 13
        // words, so 52 bytes for 51 of data.
        EXPECT_EQ(info.rowBytes, (c.bits * c.width + 31) / 32 * 4);
        EXPECT_EQ(info.colours, c.bits == 24 ? 0 : 1 << c.bits);
        EXPECT_EQ(loadPixels(p), img.rgb());
    }
    // The 24-bit planes land as red, green and blue of each pixel.
    RasterImage one{4, 4, 24, std::vector<uint32_t>(16, 0x123456), {}};
    const std::string p = writePcx("rgb.pcx", one);
    FileSpec f = spec(p);
    int32_t flags = 0;
    BitmapHandle* whole = bmp_loadWhole(&f, &flags);
    ASSERT_NE(whole, nullptr);
    // Four pixels of three bytes fill 12 bytes, so the row needs no padding. The pixels are equal,
    // so it does not matter which end of the image row 0 is.
    uint8_t row[12];
    ASSERT_EQ(bmp_getRow(whole, 0, row, sizeof row), 0);
    // The row holds blue first.
    EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{0x56, 0x34, 0x12}));
    bmp_free(whole);
}

TEST_F(PcxFilterTest, NetpbmFilesDecodeToTheirSourcePixels) {
    start();
    // Two, sixteen and twenty colours, and many: ppmtopcx chooses 1 bit, four planes and 8 bits
    // by itself; 24 bits when asked.
    struct Case {
        const char* name;
        uint32_t colours;
        const char* options;
        int32_t bits;
    } cases[] = {{"two", 2, "", 1},
                 {"sixteen", 16, "", 4},
                 {"twenty", 20, "", 8},
                 {"sixteen in 8 bits", 16, "-8bit", 8},
                 {"many", 0, "-24bit", 24}};
    const int32_t width = 23, height = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> rgb;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                // In row 0, v is 3x for x from 0 to 22, which meets every remainder of 2, 16 and
                // 20. The factor below is odd, so different remainders stay different colours in
                // 24 bits, and the image has exactly c.colours of them. Changing the width or the
                // formula can lose colours and make ppmtopcx choose another depth.
                const uint32_t v = uint32_t(x * 3 + y * 5 + x * y);
                rgb.push_back(c.colours ? ((v % c.colours) * 0x0B1D2Fu) & 0xFFFFFF
                                        : (v * 0x2F1D3Bu) & 0xFFFFFF);
            }
        const std::string ppm = path("source.ppm"), pcx = path(std::string(c.name) + ".pcx");
        writeBytes("source.ppm", kaltest::ppmFile(rgb, width, height));
        // The quotes are needed because case names, and so the file names, contain spaces.
        ASSERT_TRUE(run("ppmtopcx " + std::string(c.options) + " '" + ppm + "' > '" + pcx +
                        "' 2>/dev/null"));
        EXPECT_EQ(probe(pcx).bits, c.bits);
        EXPECT_EQ(loadPixels(pcx), rgb);
    }
}

TEST_F(PcxFilterTest, OneRowBandsGiveTheSamePixelsAsOneBand) {
    // Long runs over the ends of the lines, so that a run goes on into the next band.
    RasterImage img = kaltest::patternImage(400, 30, 24);
    // Each row begins with 100 and ends with 49 pixels of one grey. Its three bytes are equal, so
    // in the file 49 equal bytes at the end of one plane's line meet 100 at the start of the next,
    // also from blue to the red of the following row.
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t x = 0; x < img.width; ++x)
            if (x < 100 || x > 350) img.pixels[size_t(y) * 400 + size_t(x)] = 0x808080;
    struct Case {
        const char* section;
        // A row takes 1200 bytes, more than the 1 kB of the second case. A band still holds at
        // least one row, hence 30 bands for 30 rows.
        size_t bands;
    } cases[] = {{"", 1}, {"[Bitmap (PCX)]\r\nBANDMAXMEM=1\r\n", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        start(c.section);
        for (bool across : {false, true}) {
            const std::string p =
                writePcx(across ? "across.pcx" : "lines.pcx", img, {.runsAcrossLines = across});
            const std::vector<Band> got = bands(p);
            ASSERT_EQ(got.size(), c.bands);
            // The bands are joined in the order they arrive, so a lost, repeated or misplaced row
            // shows in the comparison.
            std::vector<uint32_t> pixels;
            for (const Band& b : got) {
                EXPECT_TRUE(b.flags & BMPREQ_TOP_DOWN);
                pixels.insert(pixels.end(), b.pixels.begin(), b.pixels.end());
            }
            EXPECT_TRUE(got.back().flags & BMPREQ_LAST);
            EXPECT_EQ(pixels, img.rgb()) << across;
        }
        stopFilters();
    }
}

TEST_F(PcxFilterTest, PalettesResolutionsAndSizes) {
    start();
    // Version 3 takes the default colours whatever the header holds.
    const RasterImage four = kaltest::patternImage(8, 5, 4);
    const std::string v3 = writePcx("v3.pcx", four, {.version = 3});
    FileSpec f = spec(v3);
    int32_t flags = 0;
    BitmapHandle* whole = bmp_loadWhole(&f, &flags);
    ASSERT_NE(whole, nullptr);
    // Three bytes an entry: the checks at offsets 0, 24 and 45 look at entries 0 and 1, 8 and 9,
    // and 15.
    uint8_t table[16 * 3];
    ASSERT_EQ(bmp_getPalette(whole, table, 16), 0);
    EXPECT_EQ(std::vector<uint8_t>(table, table + 6), (std::vector<uint8_t>{0, 0, 0, 0, 0, 128}));
    EXPECT_EQ(std::vector<uint8_t>(table + 24, table + 30),
              (std::vector<uint8_t>{192, 192, 192, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(table + 45, table + 48), (std::vector<uint8_t>{255, 255, 255}));
    bmp_free(whole);

    // A 1-bit image whose two colours are equal shows black on white.
    RasterImage mono = kaltest::patternImage(9, 4, 1);
    // The pixels are indices into this palette. Taken as it stands it would give a single flat
    // colour, so index 0 is expected black and 1 white.
    mono.palette = {0x336699, 0x336699};
    std::vector<uint32_t> blackWhite;
    for (uint32_t v : mono.pixels)
        blackWhite.push_back(v ? 0xFFFFFF : 0);
    EXPECT_EQ(loadPixels(writePcx("equal.pcx", mono)), blackWhite);

    // Dots per inch divided by 0.0254 and cut off, not rounded: 72 gives 2834.6 and so 2834. A
    // file that states 0 gets 2953, about 75 dpi.
    struct Res {
        uint16_t dpi;
        int32_t perMetre;
    } res[] = {{300, 11811}, {72, 2834}, {0, 2953}};
    for (const Res& r : res)
        EXPECT_EQ(probe(writePcx("res.pcx", four, {.dpi = r.dpi})).resolution, r.perMetre) << r.dpi;

    // Both sides at least 4 pixels.
    EXPECT_EQ(probe(writePcx("3x3.pcx", kaltest::patternImage(3, 3, 8))).pluginId, 0);
    // One side below PCX_MIN_SIDE is enough for a refusal.
    EXPECT_EQ(probe(writePcx("4x3.pcx", kaltest::patternImage(4, 3, 8))).pluginId, 0);
    EXPECT_EQ(probe(writePcx("4x4.pcx", kaltest::patternImage(4, 4, 8))).pluginId, kPcxId);
}

TEST_F(PcxFilterTest, WhatItCannotReadIsRefused) {
    start();
    const RasterImage img = kaltest::patternImage(16, 8, 8);
    // At the probe: planes and bits of a product it accepts but no layout it reads, lines
    // shorter than the width, another maker, less than a header.
    writePcx("2x2.pcx", img, {.planes = 2, .planeBits = 2, .lineBytes = 8});
    writePcx("short lines.pcx", img, {.lineBytes = 14});
    writePcx("short planes.pcx", kaltest::patternImage(16, 8, 24), {.lineBytes = 15});
    // 17 pixels of 1 bit need 3 bytes; 2 bytes hold 16.
    writePcx("short 1-bit lines.pcx", kaltest::patternImage(17, 8, 1), {.lineBytes = 2});
    std::vector<uint8_t> maker = kaltest::pcxFile(img);
    maker[0] = 11;
    writeBytes("maker.pcx", maker);
    writeBytes("header.pcx", std::vector<uint8_t>(maker.begin() + 1, maker.begin() + 128));
    for (const char* name : {"2x2.pcx", "short lines.pcx", "short planes.pcx",
                             "short 1-bit lines.pcx", "maker.pcx", "header.pcx"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(probe(path(name)).pluginId, 0);
    }
    // At the load: an 8-bit file without the marker before its palette, or too short to hold
    // one; raw data that end early.
    writePcx("no marker.pcx", img, {.paletteMarker = false});
    // 500 bytes are fewer than the 769 of PCX_PALETTE_TAIL, so no palette can be found by counting
    // back from the end.
    std::vector<uint8_t> small = kaltest::pcxFile(img, {.encoded = false});
    small.resize(500);
    writeBytes("500.pcx", small);
    std::vector<uint8_t> raw =
        kaltest::pcxFile(kaltest::patternImage(16, 8, 24), {.encoded = false});
    raw.resize(raw.size() - 10);
    writeBytes("short raw.pcx", raw);
    for (const char* name : {"no marker.pcx", "500.pcx", "short raw.pcx"}) {
        SCOPED_TRACE(name);
        // The probe still claims these files; the fault shows when pixels are asked for, and the
        // preview has to fail as the full load does.
        EXPECT_EQ(probe(path(name)).pluginId, kPcxId);
        EXPECT_TRUE(loadPixels(path(name)).empty());
        FileSpec f = spec(path(name));
        int32_t flags = BMPREQ_PREVIEW;
        EXPECT_EQ(bmp_load(&f, nullptr, &flags), nullptr);
    }
    // Encoded data that end early leave the rest of the image zero.
    std::vector<uint8_t> cut = kaltest::pcxFile(kaltest::patternImage(16, 8, 24));
    cut.resize(128 + 20);
    writeBytes("cut.pcx", cut);
    const std::vector<uint32_t> px = loadPixels(path("cut.pcx"));
    // The load succeeds with the full 16 x 8 pixels, unlike the raw file that ends early.
    ASSERT_EQ(px.size(), 128u);
    EXPECT_EQ(px.back(), 0u);
}

TEST_F(PcxFilterTest, PreviewIsSampledFromTheTop) {
    start();
    const RasterImage img = kaltest::patternImage(600, 400, 8);
    const std::string p = writePcx("big.pcx", img);
    FileSpec f = spec(p);
    int32_t flags = BMPREQ_LOCKED | BMPREQ_PREVIEW;
    BitmapHandle* pre = bmp_load(&f, nullptr, &flags);
    ASSERT_NE(pre, nullptr);
    BitmapInfo info;
    ASSERT_EQ(bmp_getInfo(pre, &info), 0);
    // sqrt(240000 / 100000) + 1 is about 2.549, so 600 x 400 shrinks to 235 x 156, both cut off.
    const double factor = std::sqrt(600.0 * 400 / 100000) + 1;
    ASSERT_EQ(info.width, int32_t(600 / factor));
    ASSERT_EQ(info.height, int32_t(400 / factor));
    const std::vector<uint32_t> source = img.rgb(), got = bmp_rgbRows(pre->dib);
    double y = 0;
    size_t wrong = 0;
    // The position is added up step by step, not computed as j * factor, so that rounding errors
    // build up as in the sampling under test.
    for (int32_t j = 0; j < info.height; ++j, y += factor) {
        double x = 0;
        for (int32_t k = 0; k < info.width; ++k, x += factor)
            wrong += got[size_t(j * info.width + k)] != source[size_t(y) * 600 + size_t(x)];
    }
    EXPECT_EQ(wrong, 0u);
    bmp_free(pre);
}

}  // namespace
