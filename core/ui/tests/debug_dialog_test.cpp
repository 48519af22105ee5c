/*
 * Drives the debug window through simulated presses and compares its check boxes with the global
 * debug switches. The boxes hold working copies: OK writes them back, while cancel and the close
 * box drop them. The fixture sets one switch before each test and resets the switches afterwards.
 */
#include "core/ui/debug_dialog.h"

#include "core/debug_trace.h"
#include "ui_fixture.h"

namespace {

class DebugDialog : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        dbg_switches().debugFlag1 = 1;
    }
    void TearDown() override {
        dbg_resetSwitches();
        UiTest::TearDown();
    }
};

TEST_F(DebugDialog, CancelKeepsTheFlagsAfterToggling) {
    WINDOW dlg = dbg_showDebugWindow();
    ASSERT_NE(dlg, NULL_WIN);
    EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, 4)));
    EXPECT_FALSE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, 5)));
    EXPECT_EQ(xvt_test_ctl_text(dlg, 4), "");  // the boxes show no caption
    // One press toggles a box, so 4 goes from checked to clear and 5 to 7 become checked;
    // cancelling has to discard four changes.
    for (int id = 4; id <= 7; ++id)
        EXPECT_TRUE(xvt_test_press(dlg, id));
    EXPECT_FALSE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, 4)));
    EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, 7)));
    EXPECT_TRUE(xvt_test_press(dlg, 8));  // test1 does nothing
    EXPECT_TRUE(xvt_vobj_is_valid(dlg));
    EXPECT_TRUE(xvt_test_press(dlg, 2));
    EXPECT_FALSE(xvt_vobj_is_valid(dlg));
    EXPECT_EQ(dbg_switches().debugFlag1, 1);
    EXPECT_EQ(dbg_switches().debugFlag2, 0);
    EXPECT_EQ(dbg_switches().debugFlag3, 0);
    EXPECT_EQ(dbg_switches().debugFlag4, 0);

    dlg = dbg_showDebugWindow();
    xvt_test_press(dlg, 5);
    xvt_test_close(dlg);
    EXPECT_FALSE(xvt_vobj_is_valid(dlg));
    EXPECT_EQ(dbg_switches().debugFlag2, 0);
}

TEST_F(DebugDialog, OkStoresTheFlags) {
    WINDOW dlg = dbg_showDebugWindow();
    // Box 4 turns flag 1 from 1 to 0, box 6 turns flag 3 from 0 to 1.
    xvt_test_press(dlg, 4);
    xvt_test_press(dlg, 6);
    xvt_test_press(dlg, 1);
    EXPECT_FALSE(xvt_vobj_is_valid(dlg));
    EXPECT_EQ(dbg_switches().debugFlag1, 0);
    EXPECT_EQ(dbg_switches().debugFlag2, 0);
    EXPECT_EQ(dbg_switches().debugFlag3, 1);
    EXPECT_EQ(dbg_switches().debugFlag4, 0);
}

}  // namespace
