/*
 * Checks bitmap items against the pixels of a picture from the built-in resources. The source
 * picture is read once as the reference; items are then drawn into white targets, and each target
 * pixel is compared with the source pixel it should come from. The cases are a part cut out at an
 * offset, the pressed state and stretching.
 */
#include "exchange/ui/bitmap_item.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "exchange/ui/bitmap_picture.h"
#include "ui_fixture.h"

namespace {

class BitmapItems : public UiTest {
  protected:
    // Returns the pixels row by row, so pixel (x, y) is at y * width + x.
    static std::vector<COLOR> pixels(WINDOW pict, int width, int height) {
        std::vector<COLOR> out(size_t(width) * size_t(height));
        EXPECT_TRUE(xvt_dwin_read_pixels(pict, out.data(), width, height));
        return out;
    }
    // A white picture of width x height as the target.
    static WINDOW target(int width, int height) {
        WINDOW pict = xvt_pict_create(width, height);
        // The order is top, left, bottom, right, hence height before width.
        const RCT all{0, 0, short(height), short(width)};
        const CBRUSH white{PAT_SOLID, 0xFFFFFF};
        xvt_dwin_set_cbrush(pict, &white);
        xvt_dwin_set_std_cpen(pict, TL_PEN_HOLLOW);
        xvt_dwin_draw_rect(pict, &all);
        return pict;
    }
};

constexpr int32_t kPicture = 1141;  // 48 x 24 in the built-in set

TEST_F(BitmapItems, ResourceSizesAndMissingResources) {
    int width = 0, height = 0;
    EXPECT_EQ(bmp_getResourceBitmapSize(kPicture, &width, &height), 0);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 24);
    EXPECT_EQ(bmp_getResourceBitmapSize(99999, &width, &height), BMPITEM_E_NO_RESOURCE);
    // A missing resource still yields an item, only without a picture, and that item has to be
    // freed like any other.
    BitmapItem* missing = bmp_newBitmapItem(99999, 0, 0, 0);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->picture, NULL_WIN);
    bmp_freeBitmapItem(missing);
    bmp_freeBitmapItem(nullptr);
}

TEST_F(BitmapItems, PartsFromTheSourceCornerStretchedWholesAndPressedInversion) {
    WINDOW source = bmp_loadPicture(kPicture, nullptr);
    ASSERT_NE(source, NULL_WIN);
    const std::vector<COLOR> src = pixels(source, 48, 24);
    bmp_destroyPicture(source);
    // With a picture of a single colour, a wrong offset or scale would go unnoticed below.
    ASSERT_GT(std::set<COLOR>(src.begin(), src.end()).size(), 1u);
    // The mask drops the top byte of COLOR, so only red, green and blue are compared.
    auto at = [&](int x, int y) { return src[size_t(y) * 48 + size_t(x)] & 0xFFFFFF; };

    // A part from column 10 on; pressed in mode 0 it is inverted against the white target.
    BitmapItem* item = bmp_newBitmapItem(kPicture, 0, 0, 0);
    ASSERT_NE(item, nullptr);
    item->sourceX = 10;
    for (int16_t state : {0, 1}) {
        item->state = state;
        WINDOW t = target(20, 24);
        const RCT r{0, 0, 24, 20};
        bmp_drawBitmapItem(t, item, &r);
        const std::vector<COLOR> got = pixels(t, 20, 24);
        bool same = true;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 20; ++x) {
                // Inversion against white flips every colour bit: 0x102030 becomes 0xEFDFCF.
                // Columns 10 to 29 are read, which stay within the 48 of the source.
                const COLOR want = state ? (0xFFFFFF ^ at(x + 10, y)) : at(x + 10, y);
                same = same && (got[size_t(y) * 20 + size_t(x)] & 0xFFFFFF) == want;
            }
        EXPECT_TRUE(same) << "state " << state;
        xvt_vobj_destroy(t);
    }
    bmp_freeBitmapItem(item);

    // Stretched to twice its size: every pixel becomes two by two.
    item = bmp_newBitmapItem(kPicture, 0, 0, BMPITEM_STRETCH);
    WINDOW t = target(96, 48);
    const RCT r{0, 0, 48, 96};
    bmp_drawBitmapItem(t, item, &r);
    const std::vector<COLOR> got = pixels(t, 96, 48);
    bool doubled = true;
    // Halving the target position finds the source pixel: (95, 47) comes from (47, 23), the last
    // one.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x)
            doubled = doubled && (got[size_t(y) * 96 + size_t(x)] & 0xFFFFFF) == at(x / 2, y / 2);
    EXPECT_TRUE(doubled);
    xvt_vobj_destroy(t);
    bmp_freeBitmapItem(item);
}

}  // namespace
