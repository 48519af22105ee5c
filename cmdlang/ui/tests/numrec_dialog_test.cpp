// The parameter dialog of the numeric record machines, through the job start that asks for it.
#include <gtest/gtest.h>

#include <string>

#include "cmdlang/numrec_writers.h"
#include "cmdlang/ui/hpgl_dialogs.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/xvt/xvt_test.h"
#include "ui_fixture.h"

namespace {

// Fixture that runs the dialog by way of the job hook. It installs a service table with the
// milling dialog as its one callback and opens the window hook, leaving speed 100 and waits of 15
// and 250 in the first three settings.
class NumrecDialog : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_EQ(plot_initModule(), 1);
        OutputServices s{};
        // Version and size describe the table to the installer, which must answer 0; the remaining
        // callbacks stay null from the zero initialisation.
        s.version = OUTPUT_SERVICES_VERSION;
        s.size = sizeof s;
        s.askMillingParameters = hpgl_millingDialog;
        ASSERT_EQ(output_installServices(&s), 0);
        int32_t* rint = dev_module().plotterSettings.rint;
        rint[0] = 100;
        rint[1] = 15;
        rint[2] = 250;
        // The window hook comes before any job start, and TearDown pairs it with the close hook,
        // after which no dialect data may be left in the plot state.
        ASSERT_EQ(numrec_jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    }
    void TearDown() override {
        EXPECT_EQ(numrec_jobHook(nullptr, CMDL_HOOK_WINDOW_CLOSE), 1);
        EXPECT_EQ(plot_state()->dialectData, nullptr);
        output_installServices(nullptr);
        plot_cleanupModule();
        dev_resetModule();
        UiTest::TearDown();
    }
    static const int32_t* rint() { return dev_module().plotterSettings.rint; }
};

// Each case types all three fields, presses OK and expects one beep with the focus on the refused
// field. Together with the accepting test this pins the upper limits: speed 1000 passes and 1001
// does not, a wait of 10000 passes and 10001 does not.
TEST_F(NumrecDialog, ValuesOutOfRangeKeepTheDialogOpenOnTheirField) {
    struct Case {
        const char *speed, *beforeUp, *afterDown;
        int field;
    } cases[] = {
        {"0", "15", "250", NUMREC_SPEED},
        {"1001", "15", "250", NUMREC_SPEED},
        // The wait after pen down is checked before the wait before pen up.
        {"100", "10001", "10001", NUMREC_AFTER_DOWN},
        {"100", "10001", "250", NUMREC_BEFORE_UP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.speed) + " " + c.beforeUp + " " + c.afterDown);
        xvt_test_on_next_modal([&](WINDOW dlg) {
            // The beep counter runs on across cases, so the check compares against its value just
            // before the typing.
            const int beeps = xvt_test_beep_count();
            xvt_test_type(dlg, NUMREC_SPEED, c.speed);
            xvt_test_type(dlg, NUMREC_BEFORE_UP, c.beforeUp);
            xvt_test_type(dlg, NUMREC_AFTER_DOWN, c.afterDown);
            xvt_test_press(dlg, MILL_OK);
            EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
            EXPECT_EQ(xvt_scr_get_focus_vobj(), xvt_win_get_ctl(dlg, c.field));
            // still open: cancelling cancels the job and stores nothing
            EXPECT_TRUE(xvt_test_press(dlg, MILL_CANCEL));
        });
        // A cancelled dialog makes the job start hook answer 0, and the three settings must still
        // hold what SetUp stored.
        EXPECT_EQ(numrec_jobHook(nullptr, CMDL_HOOK_JOB_START), 0);
        EXPECT_EQ(rint()[0], 100);
        EXPECT_EQ(rint()[1], 15);
        EXPECT_EQ(rint()[2], 250);
    }
}

// Uses the edges of the ranges: a wait may be 0, unlike the speed. The accepted values must arrive
// twice, in the device settings and in the parameters the job itself reads.
TEST_F(NumrecDialog, OkStoresTheValuesForTheJobAndTheSettings) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, NUMREC_SPEED), "  100");
        EXPECT_EQ(xvt_test_ctl_text(dlg, NUMREC_BEFORE_UP), "   15");
        EXPECT_EQ(xvt_test_ctl_text(dlg, NUMREC_AFTER_DOWN), "  250");
        xvt_test_type(dlg, NUMREC_SPEED, "1000");
        xvt_test_type(dlg, NUMREC_BEFORE_UP, "0");
        xvt_test_type(dlg, NUMREC_AFTER_DOWN, "10000");
        xvt_test_press(dlg, MILL_OK);
    });
    EXPECT_EQ(numrec_jobHook(nullptr, CMDL_HOOK_JOB_START), 1);
    EXPECT_EQ(rint()[0], 1000);
    EXPECT_EQ(rint()[1], 0);
    EXPECT_EQ(rint()[2], 10000);
    // Borrowed from the module, which owns the parameters; they must still exist once the job
    // start hook has returned.
    const NumrecParams* p = numrec_module().params.get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->speed, 1000);
    EXPECT_EQ(p->waitBeforeUp, 0);
    EXPECT_EQ(p->waitAfterDown, 10000);
}

}  // namespace
