// The settings dialog, answered by script.
#include "shell/ui/settings_dialog.h"

#include "core/program_settings.h"
#include "document/ui/documents.h"
#include "fonts/text_object.h"
#include "nodeedit/tablet.h"
#include "output/port.h"
#include "settings_fixture.h"
#include "shell/ui/port_dialogs.h"

namespace {

// Control ids inside the directory dialog that the font directories button opens.
enum : int { kPathList = 110, kPathDelete = 125 };

class SettingsDialog : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        startFonts({"WERK.FNT"}, {"STERN.LGO"});
        ASSERT_EQ(port_initModule(), PORT_OK);
        doc_bindSettings();
        digi_bindSettings();
        text_bindSettings();
        // Assigned last, so that each test starts from type 2, configured, and unit 0, whatever
        // the steps above left there.
        digi_module().tabletType = 2;
        digi_module().tabletConfigured = 1;
        doc_module().settings.unit = 0;
    }
    void TearDown() override {
        cfg_unbindAll();
        // The tablet state outlives the test, so a type or width chosen here would otherwise reach
        // the next one.
        digi_module() = TabletModule{};
        port_cleanupModule();
        SettingsTest::TearDown();
    }
};

TEST_F(SettingsDialog, NoTabletAndADecimalCommaAreStored) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(listItem(dlg, SETDLG_TABLET_TYPE, 0), "- kein Digitizer -");
        EXPECT_EQ(listItem(dlg, SETDLG_TABLET_TYPE, 7), "Kontron  5-Button");
        // A list row is the tablet type plus one: type 2 selects row 3, and row 0 stands for no
        // tablet, which is stored as -1.
        EXPECT_TRUE(xvt_list_is_sel(xvt_win_get_ctl(dlg, SETDLG_TABLET_TYPE), 3));
        EXPECT_EQ(xvt_test_ctl_text(dlg, SETDLG_TABLET_WIDTH), "300.000");
        xvt_test_select(dlg, SETDLG_TABLET_TYPE, 0, false);
        // The comma is taken as a decimal point and the field rewrites itself with three decimals
        // at once.
        xvt_test_type(dlg, SETDLG_TABLET_WIDTH, "250,5");
        EXPECT_EQ(xvt_test_ctl_text(dlg, SETDLG_TABLET_WIDTH), "250.500");
        xvt_test_press(dlg, SETDLG_MM + 1);
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_settingsCmd(), 1);
    EXPECT_FALSE(xvt_test_last_modal().visible.at(19));
    EXPECT_EQ(setting("TAB_ID"), "-1");
    EXPECT_EQ(digi_module().tabletConfigured, 0);
    EXPECT_EQ(digi_module().tabletWidth, 250.5);
    EXPECT_EQ(setting("UNIT"), "1");
    EXPECT_EQ(doc_module().settings.unit, 1);
}

TEST_F(SettingsDialog, CancelLeavesDirectoriesAndValues) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        ASSERT_GE(listCount(dlg, SETDLG_FONT_DIRS), 1);
        EXPECT_EQ(listItem(dlg, SETDLG_FONT_DIRS, 0), "Werkstatt");
        // Set before the button is pressed, because the inner dialog runs to its end within that
        // press.
        xvt_test_on_next_modal([](WINDOW paths) {
            xvt_test_select(paths, kPathList, 0, false);
            xvt_test_press(paths, kPathDelete);
            xvt_test_press(paths, 1);
        });
        xvt_test_press(dlg, SETDLG_EDIT_FONT_DIRS);
        // The list shows the edited copy at once.
        EXPECT_NE(listItem(dlg, SETDLG_FONT_DIRS, 0), "Werkstatt");
        xvt_test_press(dlg, SETDLG_MM + 2);
        xvt_test_select(dlg, SETDLG_TABLET_TYPE, 0, false);
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(app_settingsCmd(), 0);
    FontDirEntry e{};
    // Asks the font manager itself: the entry is still found, so the deletion reached only the
    // dialog's copy.
    ASSERT_EQ(font_getDirEntry(FONT_LIST_FONTS, "Werkstatt", &e, 0), 0);
    EXPECT_EQ(doc_module().settings.unit, 0);
    EXPECT_EQ(digi_module().tabletType, 2);
    // Empty means that the key was never written, not that unit 0 was stored.
    EXPECT_EQ(setting("UNIT"), "");
}

TEST_F(SettingsDialog, TheTabletPortTakesTheChosenTypesDefaults) {
    PortSettings& port = port_block()->tabletPort;
    // Differs from the 2 expected later, so that the defaults button must be what changes it.
    port.dataBitsIndex = 3;
    xvt_test_on_next_modal([&port](WINDOW dlg) {
        xvt_test_select(dlg, SETDLG_TABLET_TYPE, 5, false);  // Summagraphics: 7 data bits
        xvt_test_on_next_modal([](WINDOW ports) {
            // Row 5 is type 4. It is in force only while the port dialog is open; afterwards type
            // 2 is back, as the settings dialog has not been confirmed.
            EXPECT_EQ(digi_module().tabletType, 4);
            xvt_test_press(ports, PORTDLG_DEFAULTS);
            EXPECT_TRUE(xvt_list_is_sel(xvt_win_get_ctl(ports, PORTDLG_DATABITS), 2));
            xvt_test_press(ports, 1);
        });
        xvt_test_press(dlg, SETDLG_TABLET_PORT);
        EXPECT_EQ(xvt_test_last_modal().texts.at(PORTDLG_TITLE), "Summagraphics");
        EXPECT_EQ(digi_module().tabletType, 2);
        EXPECT_EQ(port.dataBitsIndex, 2);
        // Cancelling here does not take back the port values, since the port dialog was confirmed
        // on its own.
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(app_settingsCmd(), 0);
    EXPECT_EQ(port.parityIndex, 1);
}

}  // namespace
