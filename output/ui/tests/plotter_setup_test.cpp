// The plotter set-up: choosing the device and editing its plot settings, on devices T and U.
#include "output/ui/plotter_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/program_settings.h"
#include "output/device_settings.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "platform/xvt/xvt_test.h"
#include "plot_fixture.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

namespace {

// Device U: another working area, the plotter window, pen tools.
const char kDeviceU[] =
    "\nNAME=\"U\"\nID=2\nRESOLUTION=40\nWIDTH=500\nHEIGHT=300\nXOFFSET=0\nYOFFSET=0\n"
    "FLAGS=0x210\nOPTIONS=0\nPENCOUNT=2\nCMDLANGUAGE=1\n";

// Fixture for the set-up dialogs: the plot modules run with T as device 1 and U as device 2, and
// the configuration directory points at a scratch folder holding an empty KAL32.INI, so each test
// begins from the devices' own values. The dialogs are modal, so a test queues its script with
// xvt_test_on_next_modal before it opens one.
class PlotterSetupTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        const char* config = std::getenv("KALVIO_CONFIG_DIR");
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        oldConfig_ = config ? config : "";
        setenv("KALVIO_CONFIG_DIR", scratch_.base.c_str(), 1);
        std::ofstream(scratch_.base + "/KAL32.INI") << "";
        plottest::startPlotModules(scratch_.base, kDeviceU);
        ASSERT_EQ(cfg_openSettings(), 0);
        ASSERT_EQ(dev_bindSettings(), 0);
        cfg_loadSettings(1);
        ASSERT_EQ(dev().currentDeviceId, 1);
    }
    void TearDown() override {
        // The settings are unbound and closed while the device module still stands; endPlotModules
        // resets it afterwards.
        dev_unbindSettings();
        cfg_closeSettings();
        plottest::endPlotModules();
        setenv("KALVIO_CONFIG_DIR", oldConfig_.c_str(), 1);
        UiTest::TearDown();
    }
    DeviceModule& dev() { return dev_module(); }

    kaltest::ProgramServices services_;
    ScratchTemp scratch_;
    std::string oldConfig_;
};

TEST_F(PlotterSetupTest, ASelectedDeviceIsCurrentAtOnceAndCancelGoesBack) {
    // Button 2 cancels and 1 confirms.
    for (int button : {2, 1}) {
        SCOPED_TRACE(button);
        double widthBeforeClosing = 0;
        xvt_test_on_next_modal([&](WINDOW dlg) {
            EXPECT_EQ(xvt_test_ctl_text(dlg, SETUP_CTL_NAME), "T");
            // Rows count from 0, so row 1 is U, the device appended after T.
            ASSERT_TRUE(xvt_test_select(dlg, SETUP_CTL_LIST, 1, false));
            EXPECT_EQ(xvt_test_ctl_text(dlg, SETUP_CTL_NAME), "U");
            EXPECT_EQ(dev().currentDeviceId, 2);
            // Taken while the dialog is open, because Cancel brings T's width of 1000 back before
            // the call returns.
            widthBeforeClosing = dev().plotterSettings.width;
            xvt_test_press(dlg, button);
        });
        const int16_t result = plot_plotterSetupDlg(nullptr);
        EXPECT_DOUBLE_EQ(widthBeforeClosing, 500);
        EXPECT_EQ(result, button == 1 ? 1 : 0);
        EXPECT_EQ(dev().currentDeviceId, button == 1 ? 2 : 1);
        EXPECT_DOUBLE_EQ(dev().plotterSettings.width, button == 1 ? 500 : 1000);
        // The pass with OK leaves U current; loading device 1 again lets a pass start from T
        // whichever button ended the one before.
        cfg_loadSettings(1);
    }
}

TEST_F(PlotterSetupTest, StandardReachesTheSettingsOnlyThroughOk) {
    // Both values differ from T's standard ones, 1000 and 0, so a reset shows.
    dev().plotterSettings.width = 700;
    dev().plotterSettings.speed = 2;
    // Cancel has to come first: it must leave 700 and 2 in place, and the second pass checks for
    // 700.000 on opening. After OK they are gone.
    for (int button : {2, 1}) {
        SCOPED_TRACE(button);
        xvt_test_on_next_modal([button](WINDOW dlg) {
            EXPECT_EQ(xvt_test_ctl_text(dlg, PSET_CTL_WIDTH), "700.000");
            ASSERT_TRUE(xvt_test_press(dlg, PSET_CTL_STANDARD));
            EXPECT_EQ(xvt_test_ctl_text(dlg, PSET_CTL_WIDTH), "1000.000");
            xvt_test_press(dlg, button);
        });
        plot_plotterSettingsDlg(nullptr);
        EXPECT_DOUBLE_EQ(dev().plotterSettings.width, button == 1 ? 1000 : 700);
        EXPECT_EQ(dev().plotterSettings.speed, button == 1 ? 0 : 2);
    }
}

TEST_F(PlotterSetupTest, ThePlotterWindowBoxNeedsTheDeviceFlag) {
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        cfg_loadSettings(id);
        // Cleared so that the press below switches the box on rather than off.
        dev().plotterSettings.usePlotterWindow = 0;
        bool disabled = false;
        xvt_test_on_next_modal([&](WINDOW dlg) {
            if (id == 2) {
                ASSERT_TRUE(xvt_test_press(dlg, PSET_CTL_WINDOW));
                // Typing reports failure on a disabled edit, so the flag becomes true only if
                // height and width both refuse input.
                disabled = !xvt_test_type(dlg, PSET_CTL_HEIGHT, "1") &&
                           !xvt_test_type(dlg, PSET_CTL_WIDTH, "1");
            }
            xvt_test_press(dlg, 1);
        });
        plot_plotterSettingsDlg(nullptr);
        // The dialog has closed by now; its controls' visibility is read from the record kept of
        // it.
        const XvtModalRecord& shown = xvt_test_last_modal();
        EXPECT_EQ(shown.visible.at(PSET_CTL_WINDOW), id == 2);
        EXPECT_EQ(shown.visible.at(PSET_CTL_WINDOW_LABEL), id == 2);
        // Device T has neither tool kind, U the pen-select kind with its labels.
        EXPECT_EQ(shown.visible.at(PSET_CTL_DRAW_TOOL), id == 2);
        EXPECT_EQ(shown.visible.at(23), id == 2);
        if (id == 2) {
            EXPECT_TRUE(disabled);
            EXPECT_EQ(dev().plotterSettings.usePlotterWindow, 1);
        }
    }
}

}  // namespace
