/*
 * Drives the milling parameter dialog through simulated typing and button presses. The caller's
 * two depths are in tenths of a millimetre while the fields show millimetres, so 55 appears as
 * 5.500. The depths are written back only when OK accepts both fields.
 */
#include "cmdlang/ui/milling_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xvt/xvt_test.h"
#include "ui_fixture.h"

namespace {

class MillingDialog : public UiTest {};

TEST_F(MillingDialog, ShowsMillimetresAndStoresTenthsOnOk) {
    int32_t top = 55, bottom = 3;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_last_modal().title, "Fr\xE4sparameter...");
        EXPECT_EQ(xvt_test_ctl_text(dlg, MILLING_TOP), "  5.500");
        EXPECT_EQ(xvt_test_ctl_text(dlg, MILLING_BOTTOM), "  0.300");
        // A decimal comma is accepted. 12.37 mm is 123.7 tenths, and the fraction is cut off
        // rather than rounded, giving 123.
        xvt_test_type(dlg, MILLING_TOP, "12,37");
        xvt_test_type(dlg, MILLING_BOTTOM, "0");
        xvt_test_press(dlg, MILLING_OK);
    });
    EXPECT_EQ(gcode_millingDialog(&top, &bottom), 1);
    EXPECT_EQ(top, 123);
    EXPECT_EQ(bottom, 0);
}

// The top depth must be above 0, whereas the bottom depth may be 0 but not negative; 3200.1 is too
// large for either. The 1e300 case needs refusing before any conversion, since it fits no 32-bit
// integer.
TEST_F(MillingDialog, DepthsOutOfRangeKeepTheDialogOpen) {
    struct Case {
        const char* top;
        const char* bottom;
    } cases[] = {{"0", "1"}, {"3200.1", "1"}, {"1e300", "1"}, {"1", "-0.1"}, {"1", "3200.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " " + c.bottom);
        int32_t top = 55, bottom = 3;
        const int beeps = xvt_test_beep_count();
        xvt_test_on_next_modal([&](WINDOW dlg) {
            xvt_test_type(dlg, MILLING_TOP, c.top);
            xvt_test_type(dlg, MILLING_BOTTOM, c.bottom);
            xvt_test_press(dlg, MILLING_OK);
            EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
            // still open: cancelling answers 0 and stores nothing
            EXPECT_TRUE(xvt_test_press(dlg, MILLING_CANCEL));
        });
        EXPECT_EQ(gcode_millingDialog(&top, &bottom), 0);
        EXPECT_EQ(top, 55);
        EXPECT_EQ(bottom, 3);
    }
}

}  // namespace
