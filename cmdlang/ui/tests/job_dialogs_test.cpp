// The job dialogs of the punching machine and the laser, reached as a job start reaches them:
// through the job hook and the program's services.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cmdlang/laser_writers.h"
#include "cmdlang/punch_writers.h"
#include "cmdlang/ui/laser_dialog.h"
#include "cmdlang/ui/punch_dialog.h"
#include "document/doc_services.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/fsys.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "ui_fixture.h"

namespace {

// Gives each test a fresh plot state and sets its job up through the raw settings or a type file,
// the places the job hooks read from.
class JobDialogs : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_EQ(plot_initModule(), 1);
    }
    void TearDown() override {
        // The job modules are reset first, while the plot and device modules under them still
        // exist; the base fixture goes last.
        punch_resetModule();
        laser_resetModule();
        plot_cleanupModule();
        dev_resetModule();
        UiTest::TearDown();
    }
    int32_t* rint() { return dev_module().plotterSettings.rint; }
    PlotState& plot() { return *plot_state(); }
    // A laser fixture of the language tests.
    static std::string laserFixture(const char* name) {
        return std::string(KAL_SOURCE_DIR "/cmdlang/tests/data/laser/") + name;
    }
    // Stands in for a type file the user chose earlier: the path is split into the plot state's
    // file entry and the entry is switched on.
    void chooseTypeFile(const char* name) {
        plot().initFileOn = 1;
        ASSERT_EQ(fsys_splitPath(laserFixture(name).c_str(), &plot().initFile), 0);
    }
    kaltest::ProgramServices services_;
};

// The settings pack the record. Speed and tool size are tenths, so 50 is 5 and 20 is 2 mm. The
// fourth number holds the scrap choice times 256 plus the compensation, the fifth the lubrication
// times 256 plus the stroke rate.
TEST_F(JobDialogs, PunchingTakesItsValuesOnlyWithASpeedAndAToolSize) {
    // speed 5, tool 2 mm round, compensation left, scrap after each loop, strokes high
    const int32_t values[] = {50, 20, 0, PUNCH_SCRAP_LOOP * 256 + PUNCH_COMP_LEFT, 2};
    std::copy(std::begin(values), std::end(values), rint());
    // Opening the window unpacks the settings into the job record; the dialog at the job start
    // shows that record.
    ASSERT_EQ(punch_jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    int beeps = 0;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, PUNCH_SPEED), "  5.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, PUNCH_TOOL_SIZE), "  2.000");
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, PUNCH_COMPENSATION_FIRST + 2)));
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, PUNCH_SCRAP_FIRST + 1)));
        beeps = xvt_test_beep_count();
        // The first OK fails on the tool size of 0. The second fails on the speed of -1, which is
        // tested first, so the size that is still 0 adds no further beep.
        xvt_test_type(dlg, PUNCH_TOOL_SIZE, "0");
        xvt_test_press(dlg, PUNCH_OK);
        xvt_test_type(dlg, PUNCH_SPEED, "-1");
        xvt_test_press(dlg, PUNCH_OK);
        EXPECT_EQ(xvt_test_beep_count(), beeps + 2);
        xvt_test_type(dlg, PUNCH_SPEED, "12,5");
        xvt_test_type(dlg, PUNCH_TOOL_SIZE, "3");
        xvt_test_press(dlg, PUNCH_TOOL_KIND_FIRST + 3);
        xvt_test_press(dlg, PUNCH_SCRAP_FIRST + 2);
        xvt_test_press(dlg, PUNCH_LUBRICATION_FIRST + 1);
        // Pressing the third scrap button has cleared the second, as a radio group must.
        EXPECT_FALSE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, PUNCH_SCRAP_FIRST + 1)));
        xvt_test_press(dlg, PUNCH_OK);
    });
    EXPECT_EQ(punch_jobHook(nullptr, CMDL_HOOK_JOB_START), 1);
    // 12.5 is stored as 125 and 3 as 30. The compensation and the stroke rate were not touched, so
    // they keep their part of the packed numbers: 1 * 256 + 2 is the new lubrication with the old
    // rate.
    const int32_t stored[] = {125, 30, PUNCH_TOOL_RECT_Y,
                              PUNCH_SCRAP_OBJECT * 256 + PUNCH_COMP_LEFT, 1 * 256 + 2};
    EXPECT_TRUE(std::equal(std::begin(stored), std::end(stored), rint()));

    // cancelling keeps the settings and the job does not start
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, PUNCH_SPEED, "7");
        xvt_test_press(dlg, PUNCH_CANCEL);
    });
    EXPECT_EQ(punch_jobHook(nullptr, CMDL_HOOK_JOB_START), 0);
    // Still the accepted 12.5 and not the 7 typed before the cancel.
    EXPECT_EQ(rint()[0], 125);
}

// The type file's tables depend on both lens and thickness. The test changes one and then the
// other and watches the record while the dialog is still open.
TEST_F(JobDialogs, TheLaserDialogReadsTheTablesAgainForANewLensOrThickness) {
    rint()[0] = 25;  // 2.5 mm
    rint()[1] = 1;
    chooseTypeFile("MAT01.TYP");
    ASSERT_EQ(laser_jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, LASERDLG_FILE_NAME), "MAT01.TYP");
        EXPECT_EQ(xvt_test_ctl_text(dlg, LASERDLG_FIRST_VALUE), "  2.500");
        EXPECT_EQ(xvt_test_ctl_text(dlg, LASERDLG_FIRST_VALUE + 2), "  3.200");
        // the lens "7,5": the height of its column
        xvt_test_press(dlg, LASERDLG_FIRST_LENS + 2);
        EXPECT_DOUBLE_EQ(laser_record()->values[2], 3.3);
        // a thickness counts when the next control is worked
        xvt_test_type(dlg, LASERDLG_FIRST_VALUE, "3,5");
        EXPECT_DOUBLE_EQ(laser_record()->values[4], 300);
        // The lens is already chosen; pressing it again merely serves as the next control, which
        // makes the new thickness count. The value then moves from 300 to 400.
        xvt_test_press(dlg, LASERDLG_FIRST_LENS + 2);
        EXPECT_DOUBLE_EQ(laser_record()->values[4], 400);
        xvt_test_type(dlg, LASERDLG_FIRST_VALUE + 6, "80");
        xvt_test_press(dlg, LASERDLG_OK);
    });
    EXPECT_EQ(laser_jobHook(nullptr, CMDL_HOOK_JOB_START), 1);
    const LaserJobRecord& r = *laser_record();
    EXPECT_DOUBLE_EQ(r.values[0], 3.5);
    // The same lens gave 3.3 at 2.5 mm, so 4.3 shows that the row for 3.5 mm was read with the
    // lens column kept.
    EXPECT_DOUBLE_EQ(r.values[2], 4.3);
    EXPECT_DOUBLE_EQ(r.values[6], 80);
    EXPECT_EQ(r.focalChoice, 2);
}

TEST_F(JobDialogs, WithoutATypeFileTheLaserDialogClosesOnlyAfterOneIsSet) {
    rint()[0] = 25;
    chooseTypeFile("NOMAT.TYP");  // its material table is missing
    ASSERT_EQ(laser_jobHook(nullptr, CMDL_HOOK_WINDOW_OPEN), 1);
    // A known value for the cancel at the end of the test to come back to.
    laser_record()->values[6] = 40;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, LASERDLG_FILE_NAME), "");
        // Without a loaded table these controls do not respond, so both calls return false.
        EXPECT_FALSE(xvt_test_type(dlg, LASERDLG_FIRST_VALUE + 6, "80"));
        EXPECT_FALSE(xvt_test_press(dlg, LASERDLG_FIRST_LENS));
        const int beeps = xvt_test_beep_count();
        // OK can be pressed, but it only beeps and the dialog stays open.
        EXPECT_TRUE(xvt_test_press(dlg, LASERDLG_OK));
        EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
        // "setzen": the open dialog on the init file, as a type file
        DocServicesSnapshot d = doc_servicesSnapshot();
        // Replaces just the open dialog in a copy of the services. The stub captures nothing,
        // since the service is a plain function pointer, and checks the title and the file type it
        // is asked for.
        d.dialog.openFileDialog = [](FileSpec* spec, int titleId, int, int32_t*, int32_t*,
                                     void* (*)(const char*, long)) {
            EXPECT_EQ(titleId, LASERDLG_STR_TITLE);
            EXPECT_STREQ(spec->type, "TYP");
            // Only the name is replaced; the rest of the file entry stays as the dialog passed it
            // in.
            text_copy(spec->name, sizeof spec->name, "MAT01.TYP");
            return 2;
        };
        ASSERT_EQ(doc_installSnapshot(&d), 0);
        EXPECT_TRUE(xvt_test_press(dlg, LASERDLG_SET_FILE));
        EXPECT_EQ(xvt_test_ctl_text(dlg, LASERDLG_FILE_NAME), "MAT01.TYP");
        // A value from the table appears at once, so setting the file also loads it and the
        // following OK is accepted.
        EXPECT_EQ(xvt_test_ctl_text(dlg, LASERDLG_FIRST_VALUE + 1), " 12.600");
        EXPECT_TRUE(xvt_test_press(dlg, LASERDLG_OK));
    });
    EXPECT_EQ(laser_jobHook(nullptr, CMDL_HOOK_JOB_START), 1);
    // The file chosen inside the dialog has become the job's init file.
    EXPECT_STREQ(plot().initFile.name, "MAT01.TYP");

    // Cancel puts back what the dialog changed
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_type(dlg, LASERDLG_FIRST_VALUE + 6, "80"));
        EXPECT_TRUE(xvt_test_press(dlg, LASERDLG_FIRST_LENS + 2));
        EXPECT_TRUE(xvt_test_press(dlg, LASERDLG_CANCEL));
    });
    EXPECT_EQ(laser_jobHook(nullptr, CMDL_HOOK_JOB_START), 0);
    // Both edits are undone: the 80 typed goes back to 40 and the lens choice to 0.
    EXPECT_DOUBLE_EQ(laser_record()->values[6], 40);
    EXPECT_EQ(laser_record()->focalChoice, 0);
}

}  // namespace
