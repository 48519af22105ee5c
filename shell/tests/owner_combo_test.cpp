#include "shell/ui/owner_combo.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/ui/ui_screen.h"
#include "shell/ui/icon_sheet.h"
#include "ui_fixture.h"

namespace {

class OwnerComboTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        RCT r{0, 0, 200, 300};
        win = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
    }
    void TearDown() override {
        while (ctl_module().oldest)
            ctl_freeOwnerCombo(ctl_module().oldest);
        UiTest::TearDown();
    }
    WINDOW win = NULL_WIN;
};

TEST_F(OwnerComboTest, TextIsSplitAtSeparators) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"Eins|Zwei|", {"Eins", "Zwei", ""}},
        {"Eins||Zwei", {"Eins"}},
        {"Eins", {"Eins"}},
        {"12345678901234567890123456789012345678901234567890|x",
         {"12345678901234567890123456789012345", "x"}},
    };
    OwnerCombo* c = ctl_newOwnerCombo(win, 10, 10, 160, 150, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->native, NULL_WIN);
    EXPECT_EQ(c->controlId, ctl_module().lastId);
    for (const Case& k : cases) {
        char text[64];
        std::strcpy(text, k.text);
        ASSERT_EQ(ctl_setComboTextItems(c, text, '|'), 0);
        std::vector<std::string> got;
        for (int32_t i = 0; i < c->itemCount; ++i)
            got.push_back(c->items[i].text);
        EXPECT_EQ(got, k.items) << k.text;
        EXPECT_EQ(xvt_list_count_all(c->native), int(k.items.size()));
    }
    EXPECT_EQ(ctl_setComboSelection(c, 0), 0);
    EXPECT_EQ(ctl_getComboSelection(c), 0);
}

TEST_F(OwnerComboTest, LastControlTakesTheSharedFont) {
    OwnerCombo* a = ctl_newOwnerCombo(win, 0, 0, 100, 100, 0);
    OwnerCombo* b = ctl_newOwnerCombo(win, 0, 40, 100, 100, 0);
    EXPECT_EQ(b->controlId, a->controlId + 1);
    ctl_freeOwnerCombo(a);
    EXPECT_NE(ctl_module().font, nullptr);
    ctl_freeOwnerCombo(b);
    EXPECT_EQ(ctl_module().font, nullptr);
    EXPECT_EQ(ctl_fontHeight(1024), -14);
    EXPECT_EQ(ctl_fontHeight(1023), -10);
    EXPECT_EQ(ctl_fontHeight(800), -10);
    EXPECT_EQ(ctl_fontHeight(799), -8);
}

TEST_F(OwnerComboTest, ItemsDrawSwatchMarkAndSeparator) {
    OwnerCombo* c = ctl_newOwnerCombo(win, 0, 0, 100, 100, CTL_STYLE_SWATCH | CTL_STYLE_MARK);
    ComboItem items[2]{};
    items[0].flags = CTL_ITEM_SWATCH | CTL_ITEM_SEPARATOR;
    items[0].value = 0xFFFFFF;
    items[1].flags = CTL_ITEM_SWATCH;
    items[1].value = 0x00FF00;
    ctl_setComboItems(c, items, 2);
    c->style |= CTL_STYLE_CALLER_ITEMS;
    c->itemHeight = 16;
    WINDOW pict = xvt_pict_create(100, 20);
    RCT r{0, 0, 20, 100};
    ctl_drawOwnerItem(c, 0, CTL_DRAW_FOCUS, 0, pict, &r);
    EXPECT_EQ(xvt_test_get_pixel(pict, 50, 10), 0u);  // the focus alone draws nothing
    ctl_drawOwnerItem(c, 0, CTL_DRAW_ENTIRE, 0, pict, &r);
    // Swatch from (x = 8, bottom - 14) to (22, bottom - 2): white, outlined in 0x7F7F7F.
    EXPECT_EQ(xvt_test_get_pixel(pict, 8, 10), 0x7F7F7Fu);
    EXPECT_EQ(xvt_test_get_pixel(pict, 12, 12), 0xFFFFFFu);
    EXPECT_EQ(xvt_test_get_pixel(pict, 60, 19), 0u);  // the separator line
    ctl_drawOwnerItem(c, 1, CTL_DRAW_ENTIRE, CTL_ITEM_SELECTED, pict, &r);
    EXPECT_EQ(xvt_test_get_pixel(pict, 12, 12), 0x00FF00u);
    EXPECT_EQ(xvt_test_get_pixel(pict, 90, 2), 0x000080u);  // the selected background

    // A wide swatch (x 8 to 36) shows the comparison colour in its right half, then the text.
    c->style |= CTL_STYLE_WIDE_SWATCH | CTL_STYLE_COMPARE;
    c->comparison = 0xFF0000;
    ctl_drawOwnerItem(c, 1, CTL_DRAW_ENTIRE, 0, pict, &r);
    EXPECT_EQ(xvt_test_get_pixel(pict, 14, 12), 0x00FF00u);
    EXPECT_EQ(xvt_test_get_pixel(pict, 30, 12), 0xFF0000u);
    EXPECT_EQ(xvt_test_get_pixel(pict, 38, 12), 0xFFFFFFu);
    xvt_vobj_destroy(pict);
}

TEST_F(OwnerComboTest, ColourHelpers) {
    EXPECT_EQ(ctl_rgbToBgr(0xFF123456u), 0x563412u);
    EXPECT_EQ(ctl_bgrToRgb(0x563412u), 0x123456u);
    EXPECT_EQ(ctl_nearestColour(win, 0xFFFFFF), 0x7F7F7Fu);
    EXPECT_EQ(ctl_nearestColour(win, COLOR_WHITE), 0x7F7F7Fu);
    EXPECT_EQ(ctl_nearestColour(win, 0x123456), 0x123456u);

    COLOR chosen = 0;
    xvt_test_on_next_modal([](WINDOW dlg) { xvt_test_choose_colour(dlg, 0x336699); });
    EXPECT_EQ(ctl_chooseColourDialog(0x112233, &chosen), 1);
    EXPECT_EQ(chosen, 0x336699u);
    EXPECT_EQ(xvt_test_last_modal().colour, 0x112233u);
    EXPECT_EQ(ui_dialogResult(), 1);
    xvt_test_on_next_modal([](WINDOW dlg) { xvt_test_cancel(dlg); });
    EXPECT_EQ(ctl_chooseColourDialog(0x112233, &chosen), 0);
    EXPECT_EQ(chosen, 0x112233u);
}

TEST_F(OwnerComboTest, IconSheetCellsAreTenToARow) {
    IconSheet* sheet = ctl_newIconSheet(600, 15, 15);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->picture, NULL_WIN);
    struct {
        int n;
        short v, h;
    } cells[] = {{0, 0, 0}, {9, 0, 135}, {10, 15, 0}, {58, 75, 120}};
    for (auto c : cells) {
        PNT p = ctl_iconSource(sheet, c.n);
        EXPECT_EQ(p.v, c.v) << c.n;
        EXPECT_EQ(p.h, c.h) << c.n;
    }
    // Drawn by copy, icon 58 shows the sheet's cell at row 5, column 8.
    ctl_drawIcon(sheet, 0, 58, win, PNT{20, 30}, COLOR_BLACK, 0);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(xvt_test_get_pixel(win, 30 + x, 20 + y),
                      xvt_test_get_pixel(sheet->picture, 120 + x, 75 + y));
    EXPECT_EQ(ctl_freeIconSheet(sheet), 0);

    IconSheet* missing = ctl_newIconSheet(9999, 15, 15);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->picture, NULL_WIN);
    EXPECT_EQ(missing->cellWidth, 0);
    EXPECT_EQ(ctl_freeIconSheet(missing), 0);
}

}  // namespace
