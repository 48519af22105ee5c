#include "core/ui/view_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/ui/ui_screen.h"
#include "ui_fixture.h"

namespace {

class ViewDraw : public PaintedWindowTest {
  protected:
    void SetUp() override {
        PaintedWindowTest::SetUp();
        colours = sys_systemColours();
    }

    SystemColours colours{};
};

TEST_F(ViewDraw, RubberBandInvertsTheOutlineAndDrawingItAgainRestores) {
    std::vector<COLOR> original = pixels();
    coord_drawRubberRect(win, Rect16{60, 70, 10, 20});  // corners in any order
    const COLOR inverted = kBackground ^ 0xFFFFFF;
    EXPECT_EQ(at(20, 10), inverted);
    EXPECT_EQ(at(45, 10), inverted);
    EXPECT_EQ(at(69, 30), inverted);
    EXPECT_EQ(at(45, 59), inverted);
    EXPECT_EQ(at(40, 30), kBackground);  // hollow inside
    EXPECT_EQ(at(70, 30), kBackground);
    EXPECT_EQ(at(19, 30), kBackground);
    coord_drawRubberRect(win, Rect16{10, 20, 60, 70});
    EXPECT_EQ(pixels(), original);
}

TEST_F(ViewDraw, BoxAroundPointsLiesOnePixelOutside) {
    coord_drawBoxAround(win, Point16{10, 20}, Point16{30, 50}, nullptr);
    EXPECT_EQ(at(19, 9), 0x000000u);
    EXPECT_EQ(at(50, 30), 0x000000u);  // the rectangle ends one pixel beyond bottomRight
    EXPECT_EQ(at(20, 10), 0xFFFFFFu);  // the standard white brush inside
    EXPECT_EQ(at(18, 9), kBackground);
    EXPECT_EQ(at(51, 30), kBackground);

    CBRUSH red{PAT_SOLID, COLOR_RED};
    coord_drawBoxAround(win, Point16{10, 20}, Point16{30, 50}, &red);
    EXPECT_EQ(at(30, 20), 0xFF0000u);
    EXPECT_EQ(at(19, 9), 0x000000u);
}

TEST_F(ViewDraw, BoxAroundAPointAtTheClampedBorderStaysWhereItIs) {
    // A far-away point arrives clamped to -32768; the box must not wrap across the window.
    coord_drawBoxAround(win, Point16{-32768, -32768}, Point16{10, 10}, nullptr);
    EXPECT_EQ(at(10, 5), 0x000000u);
    EXPECT_EQ(at(40, 40), kBackground);
}

TEST_F(ViewDraw, PanelBevels) {
    const COLOR face = colours.buttonFace & 0xFFFFFF, shadow = colours.buttonShadow & 0xFFFFFF,
                light = colours.buttonHighlight & 0xFFFFFF;
    ASSERT_NE(face, shadow);
    ASSERT_NE(face, light);
    ASSERT_NE(shadow, light);
    DRAW_CTOOLS before;
    xvt_dwin_get_draw_ctools(win, &before);

    struct Case {
        int16_t pressed;
        int32_t style;
        COLOR topLeft, bottomRight, inside, corner;
    } cases[] = {
        {0, 0, light, shadow, face, light},        // raised: light from the top left
        {1, 0, shadow, light, face, shadow},       // pressed: the light moves to the bottom right
        {0, 1, light, shadow, face, kBackground},  // black frame without its corners
        {1, 1, shadow, kBackground, kBackground, kBackground},  // only the top left is redrawn
        {1, 2, shadow, 0xFFFFFF, 0xFFFFFF, kBackground},        // sunken white face
    };
    for (const Case& c : cases) {
        paintBackground();
        PanelRequest req{win, Rect16{10, 10, 40, 60}, 0, c.pressed, 1, 0, c.style};
        coord_drawRuler(req);
        const int in = c.style ? 1 : 0;  // the frame takes the outer pixel
        EXPECT_EQ(at(10, 10), c.corner) << c.pressed << " style " << c.style;
        if (c.style) {
            EXPECT_EQ(at(10, 25), 0x000000u);
            EXPECT_EQ(at(30, 39), 0x000000u);
        }
        EXPECT_EQ(at(10 + in, 25), c.topLeft) << c.pressed << " style " << c.style;
        EXPECT_EQ(at(30, 10 + in), c.topLeft) << c.pressed << " style " << c.style;
        EXPECT_EQ(at(59 - in, 25), c.bottomRight) << c.pressed << " style " << c.style;
        EXPECT_EQ(at(30, 39 - in), c.bottomRight) << c.pressed << " style " << c.style;
        EXPECT_EQ(at(30, 25), c.inside) << c.pressed << " style " << c.style;
        EXPECT_EQ(at(61, 25), kBackground);

        DRAW_CTOOLS after;
        xvt_dwin_get_draw_ctools(win, &after);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.pen.pat, before.pen.pat);
        EXPECT_EQ(after.brush.color, before.brush.color);
    }
}

TEST_F(ViewDraw, PanelOnUpdateDrawsOnlyWhereTheWindowNeedsIt) {
    const COLOR face = colours.buttonFace & 0xFFFFFF;
    PanelRequest req{win, Rect16{10, 10, 40, 60}, E_UPDATE, 0, 0, 0, 0};
    coord_drawRuler(req);
    EXPECT_EQ(at(30, 25), kBackground);

    RCT dirty{0, 0, 20, 20};
    xvt_dwin_invalidate_rect(win, &dirty);
    coord_drawRuler(req);
    EXPECT_EQ(at(30, 25), face);
    EXPECT_EQ(at(10, 10), face);  // flat: the face reaches the edge

    // Flat with a double bevel: one pixel in on every side.
    paintBackground();
    req.eventType = 0;
    req.doubleBevel = 1;
    coord_drawRuler(req);
    EXPECT_EQ(at(10, 10), kBackground);
    EXPECT_EQ(at(11, 11), face);
    EXPECT_EQ(at(58, 38), face);
    EXPECT_EQ(at(59, 38), kBackground);
}

}  // namespace
