// The page set-up dialog: the paper from the table or a user size in millimetres, the orientation
// and the printer, changed only on OK.
#include <gtest/gtest.h>

#include "output/print.h"
#include "output/ui/print_dialogs.h"
#include "ui_fixture.h"

namespace {

using PageSetupDialog = UiTest;

TEST_F(PageSetupDialog, TakesAUserSizeAndTheOrientation) {
    PrintSetupChoice c{};
    c.paperSize = 9;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_select(dlg, 11, prn_paperSizeCount, false));
        EXPECT_TRUE(xvt_test_type(dlg, 12, "0"));
        EXPECT_TRUE(xvt_test_press(dlg, 1));  // a width of 0 is refused
        EXPECT_TRUE(xvt_test_type(dlg, 12, "100"));
        EXPECT_TRUE(xvt_test_type(dlg, 13, "50.5"));
        EXPECT_TRUE(xvt_test_press(dlg, 15));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(prnui_pageSetupDialog(&c), 1);
    EXPECT_EQ(c.paperSize, 256);
    EXPECT_EQ(c.paperX, 1000);
    EXPECT_EQ(c.paperY, 505);
    EXPECT_EQ(c.orientation, 2);
    EXPECT_STREQ(c.printer, "");
    EXPECT_EQ(xvt_test_beep_count(), 1);

    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_select(dlg, 11, 0, false));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(prnui_pageSetupDialog(&c), 0);
    EXPECT_EQ(c.paperSize, 256);
}

}  // namespace
