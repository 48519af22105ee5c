// The measurement window on the host's toolkit table, answered by script, with the pty peer as
// the instrument: lines into the current field, the inks checked, OK and the new table, and the
// calibration dialog's "M&easure..." button.
#include <array>
#include <string>
#include <vector>

#include "platform/xvt/xvt_test.h"
#include "pty_peer.h"
#include "rip/rip_densitometer.h"
#include "rip/tests/job_host.h"
#include "shell/ui/plug_toolkit.h"
#include "ui_fixture.h"

namespace {

enum : int {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_FIELD = 1000,
    ID_CYAN = 1124,
    ID_CALIBRATION_10 = 7,  // the calibration dialog's edit of 10 %
    ID_MEASURE = 24,
};

// 28 characters and CR, the cyan density at character 1.
std::string macbethLine(const char* cyan) {
    std::string line = " " + std::string(cyan);
    line.resize(28, ' ');
    return line + "\r";
}

class MeasureWindowTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        xvt_test_init();
        JobTest::SetUp();
        host_.toolkit = *plug_toolkit();
        ASSERT_TRUE(peer_.ok());
        host_.texts[{"Kalvio/Windows", "PORT_COM1"}] = peer_.path();
        start();
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k <= 10; ++k)
                job_->calibration.density[size_t(i)][size_t(k)] = int16_t(10 * k);
    }
    void TearDown() override {
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        JobTest::TearDown();
        xvt_test_reset();
    }
    // The instrument sends; the window's loop takes the line in.
    void send(const std::string& line) {
        ASSERT_TRUE(peer_.send(line));
        xvt_app_process_pending_events();
    }
    bool enabled(WINDOW dlg, int id) { return xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id)); }
    // Types the twelve densities of cyan.
    void typeCyan(WINDOW dlg) {
        static const char* kCyan[] = {"0.050", "0.094", "0.143", "0.199", "0.263", "0.338",
                                      "0.428", "0.542", "0.697", "0.941", "1,550", "1.550"};
        for (int k = 0; k < 12; ++k)
            ASSERT_TRUE(xvt_test_type(dlg, ID_FIELD + k, kCyan[k]));
    }
    kaltest::PtyPeer peer_{[] { return uint64_t(0); }};
};

TEST_F(MeasureWindowTest, MacBethLinesFillTheCurrentFieldAndMoveOn) {
    job_->densitometerIndex = DENS_MACBETH;
    const CalibrationRecord before = job_->calibration;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_NE(dens_module().port, nullptr);
        EXPECT_EQ(xvt_test_layout_faults(dlg), std::vector<std::string>{});
        for (int ink = 0; ink < 4; ++ink)
            EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, ID_CYAN + ink)));
        EXPECT_FALSE(enabled(dlg, ID_OK));
        send(macbethLine("1.234"));
        EXPECT_EQ(xvt_test_ctl_text(dlg, ID_FIELD), "1.234");
        EXPECT_EQ(host_.beeps, 1);
        // The focus went on: the next line fills 10 %, a negative one as its absolute value.
        send(macbethLine("-0.5"));
        EXPECT_EQ(xvt_test_ctl_text(dlg, ID_FIELD + 1), "0.500");
        // 27 characters and CR: refused, the field emptied.
        ASSERT_TRUE(xvt_test_type(dlg, ID_FIELD + 2, "9"));
        send(macbethLine("0.7").substr(1));
        EXPECT_EQ(xvt_test_ctl_text(dlg, ID_FIELD + 2), "");
        EXPECT_EQ(host_.beeps, 2);
        // Bytes without a terminator go after 1024.
        send(std::string(1030, '7'));
        EXPECT_EQ(dens_module().lineFill, 0u);
        send(macbethLine("0.25"));
        EXPECT_EQ(xvt_test_ctl_text(dlg, ID_FIELD + 2), "0.250");
        EXPECT_TRUE(xvt_test_press(dlg, ID_CANCEL));
    });
    EXPECT_EQ(dens_measure(nullptr, &job_->calibration), DENS_E_CANCELLED);
    EXPECT_EQ(xvt_test_last_modal().title, "Measure...");
    EXPECT_EQ(job_->calibration.density, before.density);
    EXPECT_EQ(dens_module().port, nullptr);
}

TEST_F(MeasureWindowTest, XRiteBlackAfterItsV) {
    job_->densitometerIndex = DENS_XRITE;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        for (int ink = 0; ink < 3; ++ink)
            ASSERT_TRUE(xvt_test_press(dlg, ID_CYAN + ink));
        // The current field belonged to cyan: it moved on to black's first.
        send("C 0.40 M 0.50 Y 0.60 V 1.61 \r");
        EXPECT_EQ(xvt_test_ctl_text(dlg, ID_FIELD + 36), "1.610");
        EXPECT_EQ(xvt_test_ctl_text(dlg, ID_FIELD), "");
        EXPECT_TRUE(xvt_test_press(dlg, ID_CANCEL));
    });
    EXPECT_EQ(dens_measure(nullptr, &job_->calibration), DENS_E_CANCELLED);
}

TEST_F(MeasureWindowTest, OnlyCyanCheckedNeedsCyanAndChangesCyan) {
    job_->densitometerIndex = DENS_NONE;
    const CalibrationRecord before = job_->calibration;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // Without an instrument no line is opened: the values are typed.
        EXPECT_EQ(dens_module().port, nullptr);
        for (int ink = 1; ink < 4; ++ink)
            ASSERT_TRUE(xvt_test_press(dlg, ID_CYAN + ink));
        EXPECT_FALSE(enabled(dlg, ID_FIELD + 12));
        EXPECT_FALSE(enabled(dlg, ID_OK));
        typeCyan(dlg);
        EXPECT_TRUE(enabled(dlg, ID_OK));
        ASSERT_TRUE(xvt_test_type(dlg, ID_FIELD + 5, ""));
        EXPECT_FALSE(enabled(dlg, ID_OK));
        ASSERT_TRUE(xvt_test_type(dlg, ID_FIELD + 5, "0.338"));
        EXPECT_TRUE(xvt_test_press(dlg, ID_OK));
    });
    EXPECT_EQ(dens_measure(nullptr, &job_->calibration), 0);
    const std::array<int16_t, 11> cyan = {0, 14, 27, 39, 51, 62, 72, 81, 89, 95, 100};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(job_->calibration.density[0][size_t(k)], cyan[size_t(k)]) << k * 10 << " %";
    for (int ink = 1; ink < 4; ++ink)
        EXPECT_EQ(job_->calibration.density[size_t(ink)], before.density[size_t(ink)]);
    // Nothing to set up for "no Densitometer".
    EXPECT_EQ(dens_record(DENS_NONE)->interfaceHook, nullptr);
    EXPECT_EQ(dens_interfaceDialog(DENS_NONE), 0);
}

TEST_F(MeasureWindowTest, CalibrationDialogMeasuresIntoItsTable) {
    job_->densitometerIndex = DENS_NONE;
    char name[128] = "";
    xvt_test_on_next_modal([&](WINDOW calibration) {
        xvt_test_on_next_modal([&](WINDOW dlg) {
            for (int ink = 1; ink < 4; ++ink)
                ASSERT_TRUE(xvt_test_press(dlg, ID_CYAN + ink));
            typeCyan(dlg);
            EXPECT_TRUE(xvt_test_press(dlg, ID_OK));
        });
        ASSERT_TRUE(xvt_test_press(calibration, ID_MEASURE));
        EXPECT_EQ(xvt_test_ctl_text(calibration, ID_CALIBRATION_10), "14");
        EXPECT_TRUE(xvt_test_press(calibration, ID_CANCEL));
    });
    // The dialog measured into its working copy, which Cancel drops.
    EXPECT_EQ(rip_calibrationCommand(nullptr, &job_->calibration, name, sizeof name), 0);
    EXPECT_EQ(job_->calibration.density[0][1], 10);
}

}  // namespace
