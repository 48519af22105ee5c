// The RIP's setup dialog on the host's toolkit table, answered by script: the drivers sorted by
// name, the driver shown and its settings kept when another is chosen, OK storing the choice.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/xvt/xvt_test.h"
#include "rip/drivers/driver.h"
#include "rip/rip_densitometer.h"
#include "rip/tests/job_host.h"
#include "shell/ui/plug_toolkit.h"
#include "ui_fixture.h"

namespace {

// Runs the setup command twice on a modal dialog answered by script, cancelled first and then
// confirmed. The fixture starts the dialog test layer before the job host and gives the host the
// toolkit table, and TearDown checks that no modal went unanswered and no script was left over.
// The scripts only record what the dialog showed; the test compares that with the driver table and
// the job once the command has returned.
class SetupDialogTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        xvt_test_init();
        JobTest::SetUp();
        host_.toolkit = *plug_toolkit();
    }
    void TearDown() override {
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        JobTest::TearDown();
        xvt_test_reset();
    }
    static std::vector<std::string> rows(WINDOW dlg, int id) {
        std::vector<std::string> out;
        WINDOW list = xvt_win_get_ctl(dlg, id);
        char text[128];
        for (int i = 0; i < xvt_list_count_all(list); ++i)
            out.push_back(xvt_list_get_elt(list, i, text, sizeof text));
        return out;
    }
    // A name that is not listed gives the row count, one past the last row.
    static int rowOf(WINDOW dlg, const std::string& name) {
        const std::vector<std::string> r = rows(dlg, 6);
        return int(std::find(r.begin(), r.end(), name) - r.begin());
    }
};

TEST_F(SetupDialogTest, AnotherDriverIsShownAndTheChoiceIsKeptOnOkOnly) {
    start();
    const int32_t first = job_->driverIndex;
    const std::string firstName = drv_handOut(first)->name;
    const int32_t other = first == DRV_SUMMAPAINT ? DRV_HP_DESKJET_560C : DRV_SUMMAPAINT;
    const std::string otherName = drv_handOut(other)->name;
    std::vector<std::string> drivers;
    std::string shownFirst, shownOther;
    bool savedAtStart = true;
    // The inner lambda runs after this call has returned, so it copies ok; the locals it refers to
    // live as long as the test.
    auto script = [&](bool ok) {
        return [&, ok](WINDOW dlg) {
            drivers = rows(dlg, 6);
            shownFirst = xvt_test_ctl_text(dlg, 7);
            // Looked up before the selection below, which is what stores this entry.
            savedAtStart = host_.numbers.count({firstName, "COMM_TYPE"}) != 0;
            xvt_test_select(dlg, 6, rowOf(dlg, otherName), false);
            shownOther = xvt_test_ctl_text(dlg, 7);
            xvt_test_press(dlg, ok ? 1 : 2);
        };
    };
    host_.numbers.clear();
    xvt_test_on_next_modal(script(false));
    EXPECT_EQ(rip_setupCommand(nullptr), 0);
    EXPECT_EQ(job_->driverIndex, first);
    EXPECT_EQ(int32_t(drivers.size()), drv_countRows());
    EXPECT_TRUE(std::is_sorted(drivers.begin(), drivers.end()));
    EXPECT_EQ(shownFirst, firstName);
    EXPECT_EQ(shownOther, otherName);
    // Nothing is saved at the start; choosing another driver saves the one loaded.
    EXPECT_FALSE(savedAtStart);
    // The entry stays although the dialog was cancelled: Cancel holds back the choice of driver,
    // not this saving.
    EXPECT_TRUE(host_.numbers.count({firstName, "COMM_TYPE"}));

    // The cancel left the job on the first driver, so the same script again goes from first to
    // other.
    xvt_test_on_next_modal(script(true));
    EXPECT_EQ(rip_setupCommand(nullptr), 0);
    EXPECT_EQ(job_->driverIndex, other);
    EXPECT_EQ(job_->driverRecord, drv_handOut(other));
    EXPECT_NE(std::string(job_->caption).find(otherName), std::string::npos);
}

}  // namespace
