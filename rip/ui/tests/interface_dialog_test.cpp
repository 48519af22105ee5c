// The output channel's interface dialog on the host's toolkit table, answered by script: the
// kinds, the time-out in seconds, the path chooser and the print queues of the spooler.
#include <filesystem>
#include <string>

#include "platform/xvt/xvt_test.h"
#include "private_cupsd.h"
#include "rip/tests/job_host.h"
#include "shell/ui/plug_toolkit.h"
#include "ui_fixture.h"

namespace {

// Each test scripts the answers for the next modal dialog, calls chan_interfaceDialog, which stays
// inside the call while the script presses and types, and then reads the OutputChannel record to
// see what was stored. The fixture puts the toolkit table into the host before start(), so the job
// comes up with it, and fetches the channel afterwards. TearDown fails a test whose dialog opened
// without a script or whose script never ran.
class InterfaceDialogTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        xvt_test_init();
        JobTest::SetUp();
        host_.toolkit = *plug_toolkit();
        start();
        channel_ = chan_channel();
        ASSERT_NE(channel_, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        JobTest::TearDown();
        xvt_test_reset();
    }
    bool checked(WINDOW dlg, int id) { return xvt_ctl_is_checked(xvt_win_get_ctl(dlg, id)); }
    bool enabled(WINDOW dlg, int id) { return xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id)); }
    OutputChannel* channel_ = nullptr;
};

TEST_F(InterfaceDialogTest, PortKindShowsItsTimeOutAndAPathIsChosen) {
    // Both numbers must be in place before chan_loadSettings, which turns them into the record
    // that the dialog then shows: the port kind with port index 1.
    host_.numbers[{"ENCAD NovaJET", "COMM_TYPE"}] = 1;
    host_.numbers[{"ENCAD NovaJET", "COMM_PORT"}] = 1;
    ASSERT_EQ(chan_loadSettings("ENCAD NovaJET"), 0);
    const std::string fifo = host_.dir + "/plotter.fifo";
    host_.chosenFile = fifo;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // The edit holds seconds and the record milliseconds: the "5" typed below ends up as
        // timeoutMs 5000.
        EXPECT_EQ(xvt_test_ctl_text(dlg, 1067), "60");
        EXPECT_EQ(listIndexOf(dlg, 1066, "LPT3:"), 2);
        EXPECT_EQ(xvt_list_get_sel_index(xvt_win_get_ctl(dlg, 1066)), 1);
        EXPECT_TRUE(checked(dlg, 1062));
        EXPECT_FALSE(checked(dlg, 1063));
        EXPECT_TRUE(enabled(dlg, 1067));
        EXPECT_FALSE(enabled(dlg, 1065));
        EXPECT_FALSE(enabled(dlg, 1133));
        EXPECT_TRUE(xvt_test_type(dlg, 1067, "5"));
        // The port and the time-out are set while the port kind is still chosen. Both reach the
        // record although the dialog ends on another kind.
        EXPECT_TRUE(xvt_test_select(dlg, 1066, 2, false));
        // The path of kind 0: the chooser's answer becomes the kind and the path.
        EXPECT_TRUE(xvt_test_press(dlg, 1063));
        EXPECT_TRUE(enabled(dlg, 1065));
        EXPECT_FALSE(enabled(dlg, 1067));
        // The chooser takes its answer from host_.chosenFile, so no second modal script is needed
        // for it.
        EXPECT_TRUE(xvt_test_press(dlg, 1065));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 1134), fifo);
        EXPECT_TRUE(checked(dlg, 1063));
        EXPECT_FALSE(checked(dlg, 1062));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    // OK and Cancel both return 0 here, so the record has to show which of them took effect.
    EXPECT_EQ(chan_interfaceDialog(nullptr), 0);
    EXPECT_EQ(xvt_test_last_modal().title, "Interface Setup...");
    EXPECT_EQ(channel_->type, CHAN_KIND_QUEUE);
    EXPECT_STREQ(channel_->queueName, fifo.c_str());
    EXPECT_EQ(channel_->timeoutMs, 5000u);
    EXPECT_EQ(channel_->lptIndex, 2);

    // Cancel keeps the record.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // The other kind is really chosen before Cancel, otherwise an unchanged record would prove
        // nothing.
        EXPECT_TRUE(xvt_test_press(dlg, 1062));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(chan_interfaceDialog(nullptr), 0);
    EXPECT_EQ(channel_->type, CHAN_KIND_QUEUE);
}

TEST_F(InterfaceDialogTest, PrinterComboListsTheSpoolersQueues) {
    kaltest::PrivateCupsd cupsd(host_.dir + "/cups");
    if (!cupsd.why().empty()) GTEST_SKIP() << "no private print server: " << cupsd.why();
    // Starting from the port kind means that CHAN_KIND_PRINTER below can come from the script's
    // choice alone.
    channel_->type = CHAN_KIND_PORT;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        WINDOW printers = xvt_win_get_ctl(dlg, 1133);
        ASSERT_EQ(xvt_list_count_all(printers), 1);
        char entry[256];
        // rfind with position 0 is a test for the prefix; what follows the colon is not compared.
        EXPECT_EQ(std::string(xvt_list_get_elt(printers, 0, entry, sizeof entry))
                      .rfind("kaltest @ capture:", 0),
                  0u);
        // Choosing in the combo chooses the print queue.
        EXPECT_TRUE(xvt_test_press(dlg, 1064));
        EXPECT_TRUE(xvt_test_select(dlg, 1133, 0, false));
        EXPECT_TRUE(checked(dlg, 1064));
        EXPECT_TRUE(enabled(dlg, 1133));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(chan_interfaceDialog(nullptr), 0);
    EXPECT_EQ(channel_->type, CHAN_KIND_PRINTER);
    EXPECT_EQ(std::string(channel_->queueConnect).rfind("kaltest @ capture:", 0), 0u);
}

// A stored print queue that the spooler does not offer falls back to the port.
TEST_F(InterfaceDialogTest, PrinterKindWithoutAQueueFallsBackToThePort) {
    channel_->type = CHAN_KIND_PRINTER;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(checked(dlg, 1062));
        EXPECT_FALSE(checked(dlg, 1064));
        // OK makes the fallback permanent by writing the port kind over the stored printer kind.
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(chan_interfaceDialog(nullptr), 0);
    EXPECT_EQ(channel_->type, CHAN_KIND_PORT);
}

}  // namespace
