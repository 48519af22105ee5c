// The BMP filter loaded by the host as the program loads it, over files laid out byte by byte
// from known pixels and files that netpbm's ppmtobmp writes from a PPM image of known pixels.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "plugins/framework/tests/filter_fixture.h"
#include "raster_files.h"

namespace {

using kaltest::BmpLayout;
using kaltest::RasterImage;

// The tests write BMP files with known pixels, let the host find the filter for them and compare
// what it loads with the source image. start() loads the plug-in and has to come before any probe
// or load. probe() shows whether the filter claims a file, loadPixels() gives the whole image, and
// bands() or firstBand() the pieces it arrives in. Between them the tests cover depths and header
// variants, banding in both row orders, the reduced preview, and files that are refused or cut
// short.
constexpr int32_t kBmpId = 0x11000008;

class BmpFilterTest : public FilterPluginTest {
  protected:
    // The section is INI text handed on to startFilters(); the banding test uses one named after
    // the filter's format to limit the size of a band.
    void start(const std::string& section = "") {
        startFilters({KAL_BMPREAD_PLUGIN}, section);
        ASSERT_TRUE(plug_isLoaded(kBmpId));
    }
    std::string writeBmp(const std::string& name, const RasterImage& img,
                         const BmpLayout& layout = {}) {
        writeBytes(name, kaltest::bmpFile(img, layout));
        return path(name);
    }
    // The first band of the file, locked; the caller frees it.
    BitmapHandle* firstBand(const std::string& p) {
        BitmapInfo info = probe(p);
        int32_t flags = 0;
        return band(p, &info, &flags);
    }
};

// The offset counts from the start of the DIB's info header, not of the file, so it is 14 less
// than in a BMP file.
uint32_t u32At(const BitmapHandle* b, size_t at) {
    return bytes::getU32le(static_cast<const uint8_t*>(b->dib) + at);
}

TEST_F(BmpFilterTest, EveryDepthAndLayoutDecodesToItsPixels) {
    start();
    struct Case {
        const char* name;
        int32_t width, height, bits;
        BmpLayout layout;
        // The reader keeps the file's count when it is neither zero nor beyond the depth's range,
        // so 16 stays 16 at 8 bits. Otherwise it takes 1 << bits, and 0 above 8 bits. With a zero
        // offset the pixels are taken from right behind the table, at 14 + 40 + 4 * 256 = 1078 for
        // 256 colours.
        int32_t entries;  // in the DIB
    } cases[] = {
        {"bits1", 13, 9, 1, {}, 2},
        {"bits4", 11, 7, 4, {}, 16},
        {"bits8", 70, 8, 8, {}, 256},
        {"bits8 16 colours", 9, 5, 8, {.coloursUsed = 16}, 16},
        {"bits8 offset 0", 9, 5, 8, {.offsetZero = true}, 256},
        {"bits24", 17, 6, 24, {}, 0},
        {"bits24 image size 0", 5, 4, 24, {.imageSizeZero = true}, 0},
        {"bits24 gap", 6, 3, 24, {.gap = 37}, 0},
        {"bits32", 7, 5, 32, {}, 0},
        {"bits4 gap offset", 5, 5, 4, {.coloursUsed = 6, .gap = 100}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterImage img = kaltest::patternImage(c.width, c.height, c.bits);
        // The pixels are palette indices here, so they are folded into the shortened table; an
        // index of 6 or more would have no entry in a table of six.
        if (c.layout.coloursUsed)
            for (uint32_t& v : img.pixels)
                v %= c.layout.coloursUsed;
        const std::string p = writeBmp(std::string(c.name) + ".bmp", img, c.layout);
        const BitmapInfo info = probe(p);
        ASSERT_EQ(info.pluginId, kBmpId);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bits, c.bits);
        // This differs from 2953, the reader's fallback for a file without a resolution.
        EXPECT_EQ(info.resolution, 3780);
        EXPECT_EQ(loadPixels(p), img.rgb());
        BitmapHandle* b = firstBand(p);
        ASSERT_NE(b, nullptr);
        // Rows are padded to four bytes: 17 pixels at 24 bits are 51 bytes and take 52. The size
        // must be right even where the file gives 0, and it covers the full height because these
        // images fit in one band.
        const uint32_t row = uint32_t((c.bits * c.width + 31) / 32 * 4);
        EXPECT_EQ(u32At(b, 20), row * uint32_t(c.height));  // image size
        EXPECT_EQ(u32At(b, 32), uint32_t(c.entries));       // colours used
        bmp_free(b);
    }
}

TEST_F(BmpFilterTest, NetpbmFilesDecodeToTheirSourcePixels) {
    start();
    const int32_t width = 19, height = 7;
    for (int32_t bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        std::vector<uint32_t> rgb;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t v = uint32_t(x * 3 + y * 5 + x * y);
                // Below 24 bits the values are folded to 1 << bits different colours, so that the
                // palette can hold them all. The largest v is 54 + 30 + 108 = 192, so at 8 bits
                // nothing is folded.
                rgb.push_back(bits == 24 ? (v * 0x2F1D3Bu) & 0xFFFFFF
                                         : ((v % (1u << bits)) * 0x0B1D2Fu) & 0xFFFFFF);
            }
        const std::string ppm = path("source.ppm"), bmp = path("netpbm.bmp");
        writeBytes("source.ppm", kaltest::ppmFile(rgb, width, height));
        ASSERT_TRUE(run("ppmtobmp -windows -bpp " + std::to_string(bits) + " '" + ppm + "' > '" +
                        bmp + "' 2>/dev/null"));
        EXPECT_EQ(probe(bmp).bits, bits);
        EXPECT_EQ(loadPixels(bmp), rgb);
    }
}

TEST_F(BmpFilterTest, BandsRunFromTheBottomAndTopDownFilesLoadUpright) {
    start("[Bitmap (BMP)]\r\nBANDMAXMEM=1\r\n");
    const RasterImage img = kaltest::patternImage(400, 6, 24);  // 1200 bytes a row
    const std::vector<uint32_t> rgb = img.rgb();
    auto rowOf = [&](int32_t y) {
        return std::vector<uint32_t>(rgb.begin() + y * 400, rgb.begin() + (y + 1) * 400);
    };
    const std::vector<Band> up = bands(writeBmp("up.bmp", img));
    // The limit leaves room for one row of 1200 bytes in a band, so six rows make six bands.
    ASSERT_EQ(up.size(), 6u);
    EXPECT_FALSE(up[0].flags & BMPREQ_TOP_DOWN);
    EXPECT_EQ(up[0].pixels, rowOf(5));  // the bottom row first
    EXPECT_EQ(up[5].pixels, rowOf(0));
    EXPECT_TRUE(up[5].flags & BMPREQ_LAST);
    const std::vector<Band> down = bands(writeBmp("down.bmp", img, {.topDown = true}));
    ASSERT_EQ(down.size(), 6u);
    EXPECT_TRUE(down[0].flags & BMPREQ_TOP_DOWN);
    EXPECT_EQ(down[0].pixels, rowOf(0));
    // The file stores the height as a negative number; the reader hands on its absolute value and
    // a flag.
    EXPECT_EQ(probe(path("down.bmp")).height, 6);
    EXPECT_EQ(loadPixels(path("down.bmp")), rgb);
    EXPECT_EQ(loadPixels(path("up.bmp")), rgb);
    stopFilters();

    // In one band a top-down file is turned over whole.
    start();
    // Seven rows make an odd count: the reader swaps rows 0 and 6, 1 and 5, 2 and 4, and row 3
    // stays where it is.
    const RasterImage small = kaltest::patternImage(9, 7, 8);
    EXPECT_EQ(loadPixels(writeBmp("down8.bmp", small, {.topDown = true})), small.rgb());
    EXPECT_EQ(loadPixels(writeBmp("up8.bmp", small)), small.rgb());
}

TEST_F(BmpFilterTest, PreviewsSampleFromTheBottomOrTheTop) {
    start();
    // Over 2 MB of pixels, so that the preview reads them in two bands.
    const int32_t width = 1000, height = 700;
    const RasterImage img = kaltest::patternImage(width, height, 24);
    const std::vector<uint32_t> source = img.rgb();
    // The step between samples is sqrt(21) + 1, about 5.58, which gives a preview of 179 by 125
    // pixels.
    const double f = std::sqrt(3.0 * width * height / 100000) + 1;
    const int32_t w = int32_t(width / f), h = int32_t(height / f);
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown);
        const std::string p = writeBmp("big.bmp", img, {.topDown = topDown});
        FileSpec fs = spec(p);
        int32_t flags = BMPREQ_LOCKED | BMPREQ_PREVIEW;
        BitmapHandle* pre = bmp_load(&fs, nullptr, &flags);
        ASSERT_NE(pre, nullptr);
        BitmapInfo info;
        ASSERT_EQ(bmp_getInfo(pre, &info), 0);
        ASSERT_EQ(info.width, w);
        ASSERT_EQ(info.height, h);
        // Rows are counted from where the file starts them: the bottom, or the top.
        const std::vector<uint32_t> got = bmp_rgbRows(pre->dib);
        // Mismatches are counted and checked once, as a check for each of the 22375 pixels would
        // flood the output on a failure.
        size_t wrong = 0;
        double y = 0;
        for (int32_t j = 0; j < h; ++j, y += f) {
            // For the second sampled row, y is 5.58 and so row 5 of the file. Bottom-up that is
            // source row 699 - 5 = 694, shown at 123; top-down it is source row 5, shown at 1.
            const int32_t shown = topDown ? j : h - 1 - j;
            const size_t from = size_t(topDown ? int32_t(y) : height - 1 - int32_t(y));
            double x = 0;
            for (int32_t k = 0; k < w; ++k, x += f)
                wrong += got[size_t(shown * w + k)] != source[from * width + size_t(x)];
        }
        EXPECT_EQ(wrong, 0u);
        bmp_free(pre);
    }
}

TEST_F(BmpFilterTest, ProbeRefusesWhatTheHostCannotTakeAndShortFilesLoadWithZeros) {
    start();
    const RasterImage img = kaltest::patternImage(8, 4, 8);
    writeBmp("rle8.bmp", img, {.compression = 1});
    writeBmp("os2.bmp", img, {.infoSize = 12});
    writeBmp("v5.bmp", img, {.infoSize = 124});
    for (int32_t bits : {0, 2, 16, 64}) {
        std::vector<uint8_t> f = kaltest::bmpFile(kaltest::patternImage(8, 4, 24));
        // Offset 28 is the bit count, 14 bytes into the info header; the rest of the file stays
        // that of a valid 24-bit image, so only the depth can cause the refusal.
        bytes::putU16le(&f[28], uint16_t(bits));
        writeBytes("bits" + std::to_string(bits) + ".bmp", f);
    }
    std::vector<uint8_t> wide = kaltest::bmpFile(kaltest::patternImage(8, 4, 32));
    // The reader's open() accepts this width, as it is positive; the refusal has to come from the
    // code that calls it.
    bytes::putU32le(&wide[18], 0x7FFFFFFF);  // rows of 8 GB
    writeBytes("wide.bmp", wide);
    std::vector<uint8_t> empty = kaltest::bmpFile(kaltest::patternImage(8, 4, 32));
    bytes::putU32le(&empty[22], 0);
    writeBytes("empty.bmp", empty);
    std::vector<uint8_t> header = kaltest::bmpFile(img);
    // With 40 bytes the file header and its type are complete, but the info header would need 54,
    // so open() returns BMPF_E_INFO.
    header.resize(40);
    writeBytes("header.bmp", header);
    for (const char* name : {"rle8.bmp", "os2.bmp", "v5.bmp", "bits0.bmp", "bits2.bmp",
                             "bits16.bmp", "bits64.bmp", "wide.bmp", "empty.bmp", "header.bmp"}) {
        SCOPED_TRACE(name);
        // An id of 0 means that no filter claimed the file.
        EXPECT_EQ(probe(path(name)).pluginId, 0);
    }

    // Rows the file lacks stay zero: the bottom rows come first in the file.
    const RasterImage rgb = kaltest::patternImage(4, 6, 24);
    std::vector<uint8_t> cut = kaltest::bmpFile(rgb);
    // Four pixels at 24 bits are 12 bytes with no padding, so this removes the last two rows
    // stored, which are the top two of the image. The reader fills them with zeros and still
    // reports success, so the first 8 pixels are expected black.
    cut.resize(cut.size() - 2 * 12);
    writeBytes("cut.bmp", cut);
    std::vector<uint32_t> expected = rgb.rgb();
    std::fill(expected.begin(), expected.begin() + 8, 0u);
    EXPECT_EQ(loadPixels(path("cut.bmp")), expected);
}

}  // namespace
