// Every GUI test runs the layer offscreen without an event loop and answers its dialogs by script.
#pragma once

#include <gtest/gtest.h>

#include "platform/xvt/xvt.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"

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
