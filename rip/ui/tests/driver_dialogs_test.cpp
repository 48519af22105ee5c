// The printers' setup dialogs on the host's toolkit table, answered by script: the media sizes,
// the firing rate with its bounds and the DesignJET CP's speed, dry time and direction.
#include <string>

#include "platform/xvt/xvt_test.h"
#include "rip/drivers/drv_shared.h"
#include "rip/tests/drv_fixture.h"
#include "rip/tests/job_host.h"
#include "shell/ui/plug_toolkit.h"
#include "ui_fixture.h"

namespace {

// Tests the printers' setup dialogs, and one question asked at job begin, by pressing and typing
// in them from scripts. A test queues a script with xvt_test_on_next_modal before it calls
// setupDialog or beginJob, and the script runs when that call opens its dialog. Results are then
// checked in the driver record or the job, and after PLUG_OP_EXIT in the settings that were saved.
// The fixture supplies the toolkit and checks at the end that no dialog or script was left over.
class DriverDialogTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        xvt_test_init();
        JobTest::SetUp();
        // The plug-in's dialogs reach their controls through the host's toolkit table, so the
        // shell's real table is copied into the test host.
        host_.toolkit = *plug_toolkit();
        // The settings doubles are global and would otherwise carry over from one test to the
        // next.
        drvfix::g_doubles.clear();
    }
    void TearDown() override {
        // Both counts are taken before the reset. A dialog that opened without a script shows up
        // in the first, a script whose dialog never opened in the second.
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        JobTest::TearDown();
        xvt_test_reset();
    }
    // The edit is focused with all of its text selected, after a beep.
    bool refusedOk(WINDOW dlg, int id) {
        const int beeps = host_.beeps;
        if (!xvt_test_press(dlg, 1)) return false;
        int first = -1, last = -1;
        return xvt_scr_get_focus_vobj() == xvt_win_get_ctl(dlg, id) &&
               xvt_test_text_sel(dlg, id, &first, &last) && first == 0 &&
               last == int(xvt_test_ctl_text(dlg, id).size()) && host_.beeps == beeps + 1;
    }
    static bool visible(WINDOW dlg, int id) {
        return xvt_vobj_is_visible(xvt_win_get_ctl(dlg, id));
    }
    static bool enabled(WINDOW dlg, int id) {
        return xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id));
    }
    static bool checked(WINDOW dlg, int id) { return xvt_ctl_is_checked(xvt_win_get_ctl(dlg, id)); }
    // Started with settings doubles (lengths) on the recording host.
    void startWithDoubles() {
        job_ = drvfix::startWithDoubles();
        ASSERT_NE(job_, nullptr);
    }
};

// Each dialog is opened twice with the same typing, first cancelled and then confirmed, so the
// stored size can come only from OK.
TEST_F(DriverDialogTest, SizeDialogsShowAndStoreTheMedia) {
    start();
    // The control numbers differ between the dialogs; a name of 0 marks one whose driver name is
    // not checked.
    struct Case {
        int32_t row;
        int width, length, name;
        const char* title;
    };
    const Case cases[] = {
        {DRV_ROLAND_CAMMJET, 1073, 1074, 218, "Media Setup..."},
        {DRV_ROLAND_HIFIJET, 1073, 1074, 218, "Media Setup..."},
        {DRV_HP_DESKJET_560C, 1073, 1074, 0, "HP DeskJet-Series Setup..."},
        {DRV_RASTERGRAPHICS_DCS, 1132, 1131, 0, "RasterGraphics Setup..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(drv_rowName(c.row));
        DriverRecord* d = drv_handOut(c.row);
        // Taken before the dialog opens, as the value that cancelling must preserve.
        const double width = d->widthMm;
        xvt_test_on_next_modal([&](WINDOW dlg) {
            if (c.name) {
                EXPECT_EQ(xvt_test_ctl_text(dlg, c.name), drv_rowName(c.row));
                EXPECT_FALSE(visible(dlg, 1139));
            }
            char shown[32];
            // The expected text comes from the same formatter, so the test does not depend on a
            // driver's default width.
            pf_formatDouble(width, shown, sizeof shown);
            EXPECT_EQ(xvt_test_ctl_text(dlg, c.width), shown);
            // The decimal comma is deliberate: after OK this text must be stored as 500.5.
            EXPECT_TRUE(xvt_test_type(dlg, c.width, "500,5"));
            EXPECT_TRUE(xvt_test_type(dlg, c.length, "2000"));
            EXPECT_TRUE(xvt_test_press(dlg, 2));
        });
        EXPECT_EQ(d->setupDialog(nullptr, 1), 0);
        EXPECT_EQ(xvt_test_last_modal().title, c.title);
        EXPECT_DOUBLE_EQ(d->widthMm, width);
        xvt_test_on_next_modal([&](WINDOW dlg) {
            EXPECT_TRUE(xvt_test_type(dlg, c.width, "500,5"));
            EXPECT_TRUE(xvt_test_type(dlg, c.length, "2000"));
            EXPECT_TRUE(xvt_test_press(dlg, 1));
        });
        d->setupDialog(nullptr, 1);
        EXPECT_DOUBLE_EQ(d->widthMm, 500.5);
        EXPECT_DOUBLE_EQ(d->heightMm, 2000);
    }
}

// Tests both sides of each bound: 2999 is refused and 3000 taken, then one above the highest rate
// is refused and the highest itself taken.
TEST_F(DriverDialogTest, FiringRateIsRefusedOutsideItsBounds) {
    start();
    // The highest rate depends on the driver. It is kept as text because it is typed, and
    // expandable marks the dialogs that show box 1139.
    struct Case {
        int32_t row;
        const char* tooHigh;
        const char* highest;
        bool expandable;
        const char* section;
    };
    const Case cases[] = {
        {DRV_SUMMAPAINT, "10001", "10000", false, "TN-SummaPaint"},
        {DRV_ENCAD_NOVAJET, "10001", "10000", true, "ENCAD NovaJET"},
        {DRV_ENCAD_NOVAJET_PRO600E, "20001", "20000", true, "ENCAD NovaJET-PRO-600e"},
        {DRV_GRAPHTEC_SIGNJET_PRO, "10001", "10000", false, "TN-Graphtec SignJet PRO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(drv_rowName(c.row));
        DriverRecord* d = drv_handOut(c.row);
        xvt_test_on_next_modal([&](WINDOW dlg) {
            EXPECT_EQ(xvt_test_ctl_text(dlg, 1075), "4000.000");
            EXPECT_EQ(visible(dlg, 1139), c.expandable);
            EXPECT_TRUE(xvt_test_type(dlg, 1075, "2999"));
            // A refused OK leaves the dialog open, so the script goes on typing in the same
            // window.
            EXPECT_TRUE(refusedOk(dlg, 1075));
            EXPECT_TRUE(xvt_test_type(dlg, 1075, c.tooHigh));
            EXPECT_TRUE(refusedOk(dlg, 1075));
            // The width is typed after the refusals and must still arrive with the OK that
            // succeeds.
            EXPECT_TRUE(xvt_test_type(dlg, 1143, "800"));
            EXPECT_TRUE(xvt_test_type(dlg, 1075, "3000"));
            if (c.expandable) {
                EXPECT_TRUE(xvt_test_press(dlg, 1139));
            }
            EXPECT_TRUE(xvt_test_press(dlg, 1));
        });
        d->setupDialog(nullptr, 1);
        EXPECT_DOUBLE_EQ(d->widthMm, 800);
        // The second opening shows that 3000 was stored, then leaves the highest rate as the value
        // to be saved.
        xvt_test_on_next_modal([&](WINDOW dlg) {
            EXPECT_EQ(xvt_test_ctl_text(dlg, 1075), "3000.000");
            EXPECT_TRUE(xvt_test_type(dlg, 1075, c.highest));
            EXPECT_TRUE(xvt_test_press(dlg, 1));
        });
        d->setupDialog(nullptr, 1);
    }
    // The saved rate must be the one from the second dialog. The flag of 1 comes from the box
    // pressed in the first, and shows that a confirmation without touching the box keeps it.
    for (const Case& c : cases) {
        plugin_entry(PLUG_OP_EXIT, 0, 0);
        EXPECT_EQ((host_.numbers[{c.section, "FIRINGRATE"}]), std::stoi(c.highest));
        if (c.expandable) {
            EXPECT_EQ((host_.numbers[{c.section, "LOCAL_FLAGS"}]), 1);
        }
    }
}

// Tests that speeds 27 and 2 are refused and 26 is taken, and that the dry time may be 3600 but
// not 3601. The accepted values must then be found in the saved settings.
TEST_F(DriverDialogTest, DesignJetSpeedDryTimeAndDirection) {
    start();
    DriverRecord* d = drv_handOut(DRV_HP_DESIGNJET_2000CP);
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 1147), "20");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 1076), "0");
        for (const char* bad : {"27", "2"}) {
            EXPECT_TRUE(xvt_test_type(dlg, 1147, bad));
            EXPECT_TRUE(refusedOk(dlg, 1147)) << bad;
        }
        EXPECT_TRUE(xvt_test_type(dlg, 1147, "26"));
        EXPECT_TRUE(xvt_test_type(dlg, 1076, "3601"));
        // The speed is already valid here, so the focus must go to the dry time, the one field
        // still out of range.
        EXPECT_TRUE(refusedOk(dlg, 1076));
        EXPECT_TRUE(xvt_test_type(dlg, 1076, "3600"));
        EXPECT_TRUE(xvt_test_press(dlg, 1139));
        EXPECT_TRUE(xvt_test_type(dlg, 1145, "900"));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    d->setupDialog(nullptr, 1);
    EXPECT_EQ(xvt_test_last_modal().title, "DesignJet 2x00 CP...");
    EXPECT_DOUBLE_EQ(d->widthMm, 900);
    // Cancel changes nothing.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, 1139)));
        // A valid speed is used, so cancelling is the only reason for it to be dropped; the exit
        // below must save 26, not 5.
        EXPECT_TRUE(xvt_test_type(dlg, 1147, "5"));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    d->setupDialog(nullptr, 1);
    plugin_entry(PLUG_OP_EXIT, 0, 0);
    EXPECT_EQ((host_.numbers[{"HP-DesignJET 2x00-CP", "SPEED"}]), 26);
    EXPECT_EQ((host_.numbers[{"HP-DesignJET 2x00-CP", "DRYTIME"}]), 3600);
    EXPECT_EQ((host_.numbers[{"HP-DesignJET 2x00-CP", "LOCAL_FLAGS"}]), 1);
}

// Tests two dialogs that offer the direction box and two that hide it, with the driver's flag set
// beforehand in all four.
TEST_F(DriverDialogTest, MediaDialogTiesTheDirectionWhereShown) {
    start();
    const struct {
        int32_t row;
        bool shown;
    } cases[] = {{DRV_EPSON_STYLUS_3000, true},
                 {DRV_MIMAKI_JV2_130, true},
                 {DRV_MIMAKI_JV1300, false},
                 {DRV_CALCOMP_CRYSTALJET, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(drv_rowName(c.row));
        DriverRecord* d = drv_handOut(c.row);
        // Starting with the flag set makes the two outcomes differ: pressing the visible box
        // clears it, while a hidden box must not touch it.
        d->flags |= DRV_FLAG_BIDIRECTIONAL;
        xvt_test_on_next_modal([&](WINDOW dlg) {
            EXPECT_EQ(xvt_test_ctl_text(dlg, 218), drv_rowName(c.row));
            EXPECT_EQ(visible(dlg, 1139), c.shown);
            if (c.shown) {
                EXPECT_TRUE(checked(dlg, 1139));
                EXPECT_TRUE(xvt_test_press(dlg, 1139));
            }
            EXPECT_TRUE(xvt_test_type(dlg, 1073, "600"));
            EXPECT_TRUE(xvt_test_press(dlg, 1));
        });
        d->setupDialog(nullptr, 1);
        EXPECT_DOUBLE_EQ(d->widthMm, 600);
        // Where the box is hidden the flag stays as it was.
        EXPECT_EQ((d->flags & DRV_FLAG_BIDIRECTIONAL) != 0, !c.shown);
    }
}

TEST_F(DriverDialogTest, CanonSheetChoiceAndCustomSize) {
    // Settings must be in place before the start, because the driver reads them then; index 0 is
    // the custom size, here 300 by 400.
    host_.numbers[{"Canon BJC-800", "SIZE_INDX"}] = 0;
    drvfix::g_doubles = {{{"Canon BJC-800", "WIDTH"}, 300}, {{"Canon BJC-800", "HEIGHT"}, 400}};
    startWithDoubles();
    DriverRecord* d = drv_handOut(DRV_CANON_BJC800);
    EXPECT_DOUBLE_EQ(d->widthMm, 300);
    // A sheet shows its size in the fixed edits; cancelled, nothing changes.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        WINDOW list = xvt_win_get_ctl(dlg, 3);
        // Five entries put "Maximal" at index 4; the script below chooses among them by index.
        ASSERT_EQ(xvt_list_count_all(list), 5);
        char name[32];
        EXPECT_STREQ(xvt_list_get_elt(list, 4, name, sizeof name), "Maximal");
        EXPECT_EQ(xvt_list_get_sel_index(list), 0);
        EXPECT_EQ(xvt_test_ctl_text(dlg, 5), "300.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 4), "400.000");
        EXPECT_TRUE(enabled(dlg, 5));
        // Choosing a sheet replaces the text of both edits at once and locks them, although the
        // record changes only with OK.
        EXPECT_TRUE(xvt_test_select(dlg, 3, 3, false));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 5), "285.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, 4), "410.000");
        EXPECT_FALSE(enabled(dlg, 5));
        EXPECT_FALSE(enabled(dlg, 4));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    d->setupDialog(nullptr, 1);
    EXPECT_EQ(xvt_test_last_modal().title, "Canon BJ-800...");
    EXPECT_DOUBLE_EQ(d->widthMm, 300);
    // A4 confirmed: the media is A4's and so becomes the custom size.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_select(dlg, 3, 2, false));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    d->setupDialog(nullptr, 1);
    // The size stored for A4 is 200 by 285, smaller than the 210 by 297 of the paper itself.
    EXPECT_DOUBLE_EQ(d->widthMm, 200);
    EXPECT_DOUBLE_EQ(d->heightMm, 285);
    // Back to custom: the edits start from A4 and take the typed width.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // The list must open on the confirmed sheet; a missing list gives -1 and fails the
        // comparison.
        EXPECT_EQ(xvt_win_get_ctl(dlg, 3) ? xvt_list_get_sel_index(xvt_win_get_ctl(dlg, 3)) : -1,
                  2);
        EXPECT_TRUE(xvt_test_select(dlg, 3, 0, false));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 5), "200.000");
        EXPECT_TRUE(enabled(dlg, 5));
        // Only the width is typed, so the height of 285 taken over from A4 has to survive.
        EXPECT_TRUE(xvt_test_type(dlg, 5, "250,5"));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    d->setupDialog(nullptr, 1);
    EXPECT_DOUBLE_EQ(d->widthMm, 250.5);
    EXPECT_DOUBLE_EQ(d->heightMm, 285);
    plugin_entry(PLUG_OP_EXIT, 0, 0);
    // The index is looked up in the host's numbers, the two lengths in the fixture's doubles,
    // where startWithDoubles has them recorded.
    EXPECT_EQ((host_.numbers[{"Canon BJC-800", "SIZE_INDX"}]), 0);
    EXPECT_DOUBLE_EQ((drvfix::g_doubles[{"Canon BJC-800", "WIDTH"}]), 250.5);
    EXPECT_DOUBLE_EQ((drvfix::g_doubles[{"Canon BJC-800", "HEIGHT"}]), 285);
}

// Tests that the setup dialog changes its own flags and leaves alone the one that allows "All",
// for which it has no control.
TEST_F(DriverDialogTest, EcoGrafixSetupKeepsTheSeparationBit) {
    host_.numbers[{"CalComp EcoGrafix II", "ECO_FLAGS"}] = 0x9;  // "All" allowed, buffered
    start();
    DriverRecord* d = drv_handOut(DRV_CALCOMP_ECOGRAFIX);
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 1073), "910.000");
        EXPECT_TRUE(checked(dlg, 4));
        EXPECT_FALSE(checked(dlg, 3));
        EXPECT_FALSE(checked(dlg, 6));
        // Controls 4 and 5 exclude each other, so pressing 5 must clear 4; control 6 is switched
        // independently.
        EXPECT_TRUE(xvt_test_press(dlg, 5));
        EXPECT_FALSE(checked(dlg, 4));
        EXPECT_TRUE(xvt_test_press(dlg, 6));
        EXPECT_TRUE(xvt_test_type(dlg, 1074, "1000"));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    d->setupDialog(nullptr, 1);
    EXPECT_EQ(xvt_test_last_modal().title, "EcoGrafix Setup...");
    EXPECT_DOUBLE_EQ(d->heightMm, 1000);
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(checked(dlg, 5));
        EXPECT_TRUE(checked(dlg, 6));
        // This press is cancelled, so it must not show in the saved flags.
        EXPECT_TRUE(xvt_test_press(dlg, 3));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    d->setupDialog(nullptr, 1);
    plugin_entry(PLUG_OP_EXIT, 0, 0);
    // The start value 0x9 is 8 + 1 and the result 0xE is 8 + 4 + 2. The 8 is the kept "All" bit,
    // the 1 went with control 4, and 2 and 4 were added by controls 5 and 6.
    EXPECT_EQ((host_.numbers[{"CalComp EcoGrafix II", "ECO_FLAGS"}]), 0xE);
}

// Tests the question that beginJob asks, over four jobs in a row, so each one starts from the
// choice and the box left by the one before. In the cases checked, the mode is the control's
// number less 3: control 3 gives 0, 4 gives 1 and 6 gives 3.
TEST_F(DriverDialogTest, EcoGrafixAsksForTheSeparationAtJobBegin) {
    start();
    DriverRecord* d = drv_handOut(DRV_CALCOMP_ECOGRAFIX);
    const PlugHostService host = pf_module().host;
    // The replacement service records the device items that the driver selects; the original is
    // kept for restoring before the exit.
    pf_module().host = drvfix::itemsService;
    drvfix::g_deviceItems.clear();
    // Without "All" a choice of all becomes black at once, also when then cancelled.
    job_->separationMode = 0;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(checked(dlg, 4));
        EXPECT_FALSE(checked(dlg, 3));
        EXPECT_FALSE(enabled(dlg, 3));
        EXPECT_FALSE(checked(dlg, 10));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    // Cancelling makes beginJob return -10. The mode has become 1 all the same, but no device item
    // may have been selected.
    EXPECT_EQ(d->beginJob(nullptr), -10);
    EXPECT_EQ(job_->separationMode, 1);
    EXPECT_TRUE(drvfix::g_deviceItems.empty());
    // Magenta chosen: the plot window's choice follows.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_press(dlg, 6));
        EXPECT_FALSE(checked(dlg, 4));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(d->beginJob(nullptr), 0);
    EXPECT_EQ(job_->separationMode, 3);
    // The recorded item is the new mode as text, and there is one, since the cancelled job added
    // none.
    EXPECT_EQ(drvfix::g_deviceItems, (std::vector<std::string>{"3"}));
    // "All" allowed by its box: chosen, and the box kept.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // Ticking the box makes "All" available without choosing it: control 6 stays checked until
        // control 3 is pressed.
        EXPECT_TRUE(xvt_test_press(dlg, 10));
        EXPECT_TRUE(enabled(dlg, 3));
        EXPECT_TRUE(checked(dlg, 6));
        EXPECT_TRUE(xvt_test_press(dlg, 3));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(d->beginJob(nullptr), 0);
    EXPECT_EQ(job_->separationMode, 0);
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(checked(dlg, 10));
        EXPECT_TRUE(checked(dlg, 3));
        EXPECT_TRUE(enabled(dlg, 3));
        // Taking the box off again turns all into black.
        EXPECT_TRUE(xvt_test_press(dlg, 10));
        EXPECT_TRUE(checked(dlg, 4));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(d->beginJob(nullptr), 0);
    EXPECT_EQ(job_->separationMode, 1);
    // Restored before the exit, whose saved flags are then read from the test host.
    pf_module().host = host;
    plugin_entry(PLUG_OP_EXIT, 0, 0);
    // The box was taken off in the last dialog, so the bit that allows "All" must be saved as
    // cleared.
    EXPECT_EQ((host_.numbers[{"CalComp EcoGrafix II", "ECO_FLAGS"}]), 0);
}

}  // namespace
