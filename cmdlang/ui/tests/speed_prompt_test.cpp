// The speed prompt of the G-code and engraver job starts, through the program's own services.
#include <gtest/gtest.h>

#include "cmdlang/gcode_writers.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "ui_fixture.h"

namespace {

// The services are a member, so they exist before SetUp and are still there while TearDown resets
// the device module.
class SpeedPrompt : public UiTest {
  protected:
    void TearDown() override {
        dev_resetModule();
        UiTest::TearDown();
    }
    kaltest::ProgramServices services_;
};

TEST_F(SpeedPrompt, TheAnswerBecomesTheSpeedAndCancellingKeepsIt) {
    // A reference into the live settings, so each later check sees what the hook stored without
    // fetching it again.
    int32_t& speed = dev_module().plotterSettings.rint[4];
    speed = 250;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 5), "Geschwindigkeit:");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 6), "250");
        xvt_test_type(dlg, 6, "180");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(gcode_jobHook2Dec(nullptr, CMDL_HOOK_JOB_START), 1);
    EXPECT_EQ(speed, 180);

    // Closing the prompt discards the typed 0: the job goes on with 180.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, 6, "0");
        xvt_test_close(dlg);
    });
    EXPECT_EQ(gcode_jobHook2Dec(nullptr, CMDL_HOOK_JOB_START), 1);
    EXPECT_EQ(speed, 180);

    // Confirming the same 0 is different: the hook answers 0 and the job does not start.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, 6, "0");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(gcode_jobHook2Dec(nullptr, CMDL_HOOK_JOB_START), 0);
}

}  // namespace
