// Every GUI test runs the layer offscreen without an event loop and answers its dialogs by script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xvt/xvt.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"

// The index of the entry of list (or list button) id of a dialog that reads text; -1 when none.
inline int listIndexOf(WINDOW dlg, int id, const std::string& text) {
    WINDOW list = xvt_win_get_ctl(dlg, id);
    char entry[256];
    for (int i = 0; list && i < xvt_list_count_all(list); ++i)
        if (text == xvt_list_get_elt(list, i, entry, sizeof entry)) return i;
    return -1;
}

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        res_useBuiltinSet();
        xvt_test_init();
    }
    void TearDown() override {
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
    }

    // A plain window with edit fields 10, 11 and 12.
    WINDOW makeFieldWindow() {
        RCT r{50, 50, 250, 350};
        WINDOW w = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        for (int id = 10; id <= 12; ++id) {
            RCT c{short(10 + (id - 10) * 30), 10, short(30 + (id - 10) * 30), 200};
            xvt_ctl_create(WC_EDIT, &c, "", w, 0, 0, id);
        }
        return w;
    }
};

// A plain 100 x 100 window painted all over in kBackground, for tests that read what is drawn.
class PaintedWindowTest : public UiTest {
  protected:
    static constexpr COLOR kBackground = 0x336699;

    void SetUp() override {
        UiTest::SetUp();
        RCT r{0, 0, 100, 100};
        win = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        xvt_dwin_update(win);  // the first update is done: nothing waits
        paintBackground();
    }
    void paintBackground() {
        RCT all{0, 0, 100, 100};
        CBRUSH b{PAT_SOLID, kBackground};
        xvt_dwin_set_cbrush(win, &b);
        xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
        xvt_dwin_set_draw_mode(win, M_COPY);
        xvt_dwin_draw_rect(win, &all);
    }
    // Every pixel, row by row.
    std::vector<COLOR> pixels() {
        std::vector<COLOR> out;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                out.push_back(xvt_test_get_pixel(win, x, y));
        return out;
    }
    COLOR at(int h, int v) { return xvt_test_get_pixel(win, h, v); }

    WINDOW win = NULL_WIN;
};
