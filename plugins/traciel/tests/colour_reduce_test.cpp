/*
 * Checks the reduction of an RGB image to a palette with indices, and the later clean-up of that
 * palette. The images repeat a colour list pixel by pixel, so the expected colour of each pixel is
 * known without a picture file. The clean-up is tested on hand-made palettes, because it rewrites
 * the palette and the pixel indices together.
 */
#include "plugins/traciel/colour_reduce.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Squared distance summed over the three colour bytes; without a root it stays an exact integer
// and orders colours the same way.
int distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) {
        int e = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        d += e * e;
    }
    return d;
}

RgbImage imageOf(const std::vector<uint32_t>& colours, int32_t width, int32_t height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    for (int32_t i = 0; i < width * height; ++i) {
        image.pixels.push_back(colours[size_t(i) % colours.size()]);
    }
    return image;
}

// Five colours fit into the limit of 8, so the palette must hold just these five, in whatever
// order, and each pixel must map back to its exact colour.
TEST(ColourReduce, FewColoursStayExact) {
    std::vector<uint32_t> five = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456};
    RgbImage image = imageOf(five, 7, 5);
    IndexImage out;
    std::vector<uint32_t> palette;
    ASSERT_EQ(tr_reduceColours(image, 8, &out, &palette), TR_OK);
    EXPECT_EQ(std::set<uint32_t>(palette.begin(), palette.end()),
              std::set<uint32_t>(five.begin(), five.end()));
    EXPECT_EQ(palette.size(), 5U);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        EXPECT_EQ(palette[out.pixels[i]], image.pixels[i]) << i;
    }
}

TEST(ColourReduce, ManyColoursGoToTheirNearestEntry) {
    std::vector<uint32_t> many;
    for (uint32_t i = 0; i < 300; ++i) {
        // The multiplier 37 is odd, so the top byte takes each of its 256 values once before the
        // colours repeat from i = 256. That makes 256 distinct colours for 8 entries.
        many.push_back((i * 37 % 256) << 16 | (i * 101 % 256) << 8 | (i * 13 % 256));
    }
    RgbImage image = imageOf(many, 30, 20);
    IndexImage out;
    std::vector<uint32_t> palette;
    ASSERT_EQ(tr_reduceColours(image, 8, &out, &palette), TR_OK);
    ASSERT_EQ(palette.size(), 8U);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        int mine = distance(palette[out.pixels[i]], image.pixels[i]);
        for (uint32_t entry : palette) {
            // A tie between two entries is accepted; only a strictly nearer entry fails.
            ASSERT_LE(mine, distance(entry, image.pixels[i])) << i;
        }
    }
    EXPECT_EQ(tr_reduceColours(RgbImage{}, 8, &out, &palette), TR_ERR_NO_IMAGE);
}

TEST(ColourReduce, PaletteLosesRepeatsAndKeepsWhiteAsBackground) {
    const uint32_t red = 0xFF0000;
    const uint32_t blue = 0x0000FF;
    std::vector<uint32_t> palette = {red, TR_WHITE, red, blue};
    IndexImage image;
    image.width = 4;
    image.height = 1;
    image.pixels = {0, 1, 2, 3};
    CleanPalette clean = tr_cleanPalette(&palette, &image);
    EXPECT_EQ(clean.count, 3);
    EXPECT_EQ(clean.background, 1);
    EXPECT_EQ(palette, (std::vector<uint32_t>{red, TR_WHITE, blue}));
    // The second red folds into index 0 and blue moves down from 3 to 2, so the pixels have to be
    // renumbered with the palette.
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 1, 0, 2}));

    palette = {red, blue};
    image.pixels = {1, 0, 1, 0};
    clean = tr_cleanPalette(&palette, &image);
    EXPECT_EQ(clean.count, 2);
    // Without white in the palette it is appended as the background at index 2, and count stays 2,
    // leaving the added entry out.
    EXPECT_EQ(clean.background, 2);
    EXPECT_EQ(palette, (std::vector<uint32_t>{red, blue, TR_WHITE}));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 0, 1, 0}));
}

}  // namespace
