#include "exchange/ui/dib_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/bytes.h"
#include "ui_fixture.h"

namespace {

class DibConvert : public UiTest {};

// A picture of 3 x 2 pixels: top row black, white, red; bottom row grey, a colour near the
// cube's (40, 40, 200) -> (51, 51, 204), and a blue.
TEST_F(DibConvert, PicturesBecomeBottomUpDibsWithPaddedRows) {
    WINDOW pict = xvt_pict_create(3, 2);
    ASSERT_NE(pict, NULL_WIN);
    const COLOR colours[2][3] = {{0x000000, 0xFFFFFF, 0xFF0000}, {0x808080, 0x2828C8, 0x0000FF}};
    for (short y = 0; y < 2; ++y)
        for (short x = 0; x < 3; ++x) {
            const RCT px{y, x, short(y + 1), short(x + 1)};
            const CBRUSH b{PAT_SOLID, colours[y][x]};
            xvt_dwin_set_cbrush(pict, &b);
            xvt_dwin_set_std_cpen(pict, TL_PEN_HOLLOW);
            xvt_dwin_draw_rect(pict, &px);
        }

    size_t size = 0;
    auto* dib = static_cast<uint8_t*>(bmp_ddbToDib(pict, 8, &size));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(size, 40u + 1024 + 4 * 2);
    EXPECT_EQ(bytes::getU32le(dib + 4), 3u);
    EXPECT_EQ(bytes::getU32le(dib + 8), 2u);
    EXPECT_EQ(bytes::getU16le(dib + 14), 8u);
    EXPECT_EQ(bytes::getU32le(dib + 24), 2953u);
    EXPECT_EQ(bytes::getU32le(dib + 32), 256u);
    const uint8_t* rows = dib + 40 + 1024;
    // The bottom row comes first: grey 128 is the grey step 20 (128 * 41 / 255 = 20.6 -> 21 - 1);
    // (40, 40, 200) the cube's (1, 1, 4); blue (0, 0, 5).
    const uint8_t bottom[3] = {216 + 20, 1 * 36 + 1 * 6 + 4, 5};
    const uint8_t top[3] = {0, 215, 5 * 36};
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(rows[x], bottom[x]) << x;
        EXPECT_EQ(rows[4 + x], top[x]) << x;
    }
    // The palette entry of the grey step: B, G, R, 0.
    const uint8_t* grey = dib + 40 + 4 * (216 + 20);
    EXPECT_EQ(grey[0], 21 * 255 / 41);
    EXPECT_EQ(grey[2], 21 * 255 / 41);
    std::free(dib);

    dib = static_cast<uint8_t*>(bmp_ddbToDib(pict, 24, &size));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(size, 40u + 12 * 2);
    EXPECT_EQ(dib[40 + 3], 0xC8);  // the second pixel of the bottom row, blue byte first
    EXPECT_EQ(dib[40 + 5], 0x28);
    std::free(dib);
    EXPECT_EQ(bmp_ddbToDib(pict, 4, &size), nullptr);
    xvt_vobj_destroy(pict);
}

}  // namespace
