/*
 * Draws an image of one row and four colours into white pictures and compares the pixels read
 * back. The cases differ only in the target rectangle, which may be mirrored, stretched or partly
 * outside the picture. Each case gets a picture of its own, so nothing drawn before can show
 * through.
 */
#include "exchange/ui/bitmap_draw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "dib_image.h"
#include "exchange/bitmap.h"
#include "ui_fixture.h"

namespace {

class BitmapDraw : public UiTest {};

// One row of four colours, left to right.
const uint32_t kColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};

BitmapHandle* fourColours() {
    auto* bmp = new BitmapHandle{};
    bmp->dib = kaltest::rowDib(kColours, 4);
    return bmp;
}

TEST_F(BitmapDraw, ReversedCornersMirrorAndOnlyTheVisiblePartIsShown) {
    // RCT lists top, left, bottom, right. In the third case left -4 and right 4 give each colour
    // two pixels, so pixels 0 to 3 show colours 2, 2, 3, 3.
    struct Case {
        const char* what;
        RCT rect;
        std::vector<COLOR> shown;  // the window's first eight pixels
    } cases[] = {
        {"as it is", {0, 0, 1, 4}, {kColours[0], kColours[1], kColours[2], kColours[3]}},
        {"corner 2 left of corner 1",
         {0, 4, 1, 0},
         {kColours[3], kColours[2], kColours[1], kColours[0]}},
        {"half left of the window",
         {0, -4, 1, 4},
         {kColours[2], kColours[2], kColours[3], kColours[3]}},
        {"half left, mirrored",
         {0, 4, 1, -4},
         {kColours[1], kColours[1], kColours[0], kColours[0]}},
        {"beyond the right side",
         {0, 4, 1, 12},
         {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, kColours[0], kColours[0], kColours[1],
          kColours[1]}},
    };
    BitmapHandle* bmp = fourColours();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WINDOW pict = xvt_pict_create(8, 1);
        ASSERT_NE(pict, NULL_WIN);
        const RCT all{0, 0, 1, 8};
        const CBRUSH white{PAT_SOLID, 0xFFFFFF};
        xvt_dwin_set_cbrush(pict, &white);
        xvt_dwin_set_std_cpen(pict, TL_PEN_HOLLOW);
        xvt_dwin_draw_rect(pict, &all);
        EXPECT_EQ(bmp_drawDib(pict, &c.rect, bmp), 1);
        COLOR px[8];
        ASSERT_TRUE(xvt_dwin_read_pixels(pict, px, 8, 1));
        // Only as many pixels as the case lists are compared.
        EXPECT_EQ(std::vector<COLOR>(px, px + c.shown.size()), c.shown);
        xvt_vobj_destroy(pict);
    }
    bmp_free(bmp);
}

}  // namespace
