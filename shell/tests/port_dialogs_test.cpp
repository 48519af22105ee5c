// The port settings and registration-mark dialogs, answered by script.
#include "shell/ui/port_dialogs.h"

#include <cstring>
#include <fstream>

#include "core/ui/ui_screen.h"
#include "output/port.h"
#include "settings_fixture.h"

namespace {

// Gives the dialogs an invented machine: a device directory inside the test's own directory and a
// fixed list of print queues. No result depends on the devices or printers of the computer running
// the tests.
class PortDialogs : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        openSettings();
        // Reset before the replacements below, which would otherwise be wiped out again.
        portdlg_resetModule();
        // A machine with two serial devices beside the first standard one and a USB printer.
        const std::string dev = makeDir("dev", {"ttyS0", "ttyS10", "ttyS2", "ttyUSB0", "ttyACM1",
                                                "ttyprintk", "lp0", "console"});
        makeDir("dev/usb", {"lp1"});
        portdlg_module().deviceRoot = dev;
        portdlg_module().printQueues = [](std::vector<std::string>* out) {
            *out = {"Folie", "Buero"};
            return true;
        };
    }
    // The module's state is global and still points at this test's directory and queues, so it is
    // reset before the base class cleans up.
    void TearDown() override {
        portdlg_resetModule();
        SettingsTest::TearDown();
    }
};

TEST_F(PortDialogs, PortsShowByTheirLinuxNames) {
    PortSettings port;
    port.comIndex = 1;
    port.baudIndex = 12;
    xvt_test_on_next_modal([this](WINDOW dlg) {
        const std::string dev = dir_ + "/dev/";
        EXPECT_EQ(listItem(dlg, PORTDLG_COM, 0), "COM1 (/dev/ttyS0)");
        EXPECT_EQ(listItem(dlg, PORTDLG_COM, 3), "COM4 (/dev/ttyS3)");
        // The machine's own serial devices follow in natural order, the standard slots' too.
        const char* others[] = {"ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyACM1"};
        // Four fixed COM rows come first, then the five serial devices. ttyprintk and console also
        // lie in the directory but must not be listed.
        ASSERT_EQ(listCount(dlg, PORTDLG_COM), 4 + 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(listItem(dlg, PORTDLG_COM, 4 + i), dev + others[i]);
        EXPECT_EQ(listItem(dlg, PORTDLG_LPT, 4), dev + "lp0");
        EXPECT_EQ(listItem(dlg, PORTDLG_LPT, 5), dev + "usb/lp1");
        ASSERT_EQ(listCount(dlg, PORTDLG_BAUD), 13);
        EXPECT_EQ(listItem(dlg, PORTDLG_BAUD, 11), "56000");
        EXPECT_EQ(listItem(dlg, PORTDLG_BAUD, 12), "128000");
        EXPECT_TRUE(xvt_list_is_sel(xvt_win_get_ctl(dlg, PORTDLG_COM), 1));
        // The USB adapter becomes the device of COM2.
        EXPECT_TRUE(xvt_test_select(dlg, PORTDLG_COM, 7, false));
        EXPECT_TRUE(xvt_test_select(dlg, PORTDLG_BAUD, 8, false));
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_portSettingsDialog(&port, 0, "Tablett", nullptr), 1);
    EXPECT_EQ(xvt_test_last_modal().texts.at(PORTDLG_TITLE), "Tablett");
    // The record keeps slot 1 although row 7 was chosen: the choice binds the device to the slot
    // the record already had. The device path read below shows that binding.
    EXPECT_EQ(port.comIndex, 1);
    EXPECT_EQ(port.baudIndex, 8);
    char device[256];
    ASSERT_EQ(port_devicePath(PORT_KIND_SERIAL, 1, device, sizeof device), 0);
    EXPECT_EQ(std::string(device), dir_ + "/dev/ttyUSB0");
}

TEST_F(PortDialogs, KindsFollowTheMaskAndANetworkPortIsWrittenAsNamed) {
    // Serial only: the other kinds cannot be chosen.
    PortSettings port;
    // The mask 0 leaves only the serial kind, and the null callback leaves the defaults button
    // without a use, so it is disabled.
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_FALSE(xvt_test_press(dlg, PORTDLG_PARALLEL));
        EXPECT_FALSE(xvt_test_press(dlg, PORTDLG_NETWORK));
        EXPECT_FALSE(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, PORTDLG_DEFAULTS)));
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_portSettingsDialog(&port, 0, "", nullptr), 1);
    EXPECT_EQ(port.kind, PORT_KIND_SERIAL);

    port.kind = 2;
    std::strcpy(port.portName, "Alt");
    // With mask 7 the named kind may be chosen, and the dialog opens on the record's own kind and
    // name. The COM list is disabled, since it plays no part for a named port.
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, PORTDLG_NETWORK)));
        EXPECT_FALSE(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, PORTDLG_COM)));
        EXPECT_EQ(xvt_test_ctl_text(dlg, PORTDLG_NAME), "Alt");
        // The print system's second queue.
        xvt_test_on_next_modal([](WINDOW list) {
            xvt_test_select(list, PORTDLG_QUEUES, 1, false);
            xvt_test_press(list, 1);
        });
        xvt_test_press(dlg, PORTDLG_BROWSE);
        EXPECT_EQ(xvt_test_ctl_text(dlg, PORTDLG_NAME), "Buero");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_portSettingsDialog(&port, 7, "", nullptr), 1);
    EXPECT_EQ(port.kind, PORT_KIND_NAMED);
    EXPECT_STREQ(port.portName, "Buero");

    // A print system that does not answer leaves the name empty.
    portdlg_module().printQueues = [](std::vector<std::string>*) { return false; };
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_press(dlg, PORTDLG_BROWSE);
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_portSettingsDialog(&port, 7, "", nullptr), 1);
    EXPECT_STREQ(port.portName, "");
}

// The defaults callback takes no argument and captures nothing, so it reaches the record through
// this pointer. It must be set before the button is pressed.
PortSettings* gDefaultsTarget = nullptr;

TEST_F(PortDialogs, DefaultsReachTheRecordOnlyWithOk) {
    PortSettings port;
    port.baudIndex = 2;
    port.parityIndex = 1;
    gDefaultsTarget = &port;
    auto defaults = [] {
        gDefaultsTarget->baudIndex = 8;
        gDefaultsTarget->parityIndex = 0;
    };
    xvt_test_on_next_modal([&port](WINDOW dlg) {
        xvt_test_press(dlg, PORTDLG_DEFAULTS);
        EXPECT_TRUE(xvt_list_is_sel(xvt_win_get_ctl(dlg, PORTDLG_BAUD), 8));
        // The callback wrote 8 straight into the record, yet the record reads 2 again while the
        // list shows row 8. The dialog keeps the defaults to itself until OK, so cancelling has
        // nothing to undo.
        EXPECT_EQ(port.baudIndex, 2);
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(app_portSettingsDialog(&port, 0, "", defaults), 0);
    EXPECT_EQ(port.baudIndex, 2);
    EXPECT_EQ(port.parityIndex, 1);

    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_press(dlg, PORTDLG_DEFAULTS);
        xvt_test_press(dlg, 1);
    });
    // The same presses ending in OK carry both values over: baud 2 becomes 8 and parity 1 becomes
    // 0.
    EXPECT_EQ(app_portSettingsDialog(&port, 0, "", defaults), 1);
    EXPECT_EQ(port.baudIndex, 8);
    EXPECT_EQ(port.parityIndex, 0);
}

TEST_F(PortDialogs, MarkerValuesOutsideTheirRangesBeep) {
    MarkerRequest r{};
    // The two flags together fill the record from the settings without opening a window, so this
    // part needs no modal handler.
    r.flags = MARKER_F_READ | MARKER_F_NO_DIALOG;
    ini_putInt(cfg_iniSection(), "MARKER_X", 800);
    // The return value is 0 here and also after the dialog below is accepted. The outcome has to
    // be taken from ui_dialogResult.
    EXPECT_EQ(app_markerSettingsDialog(&r), 0);
    EXPECT_EQ(ui_dialogResult(), 1);
    EXPECT_EQ(xvt_test_modal_count(), 0);
    EXPECT_EQ(r.x, 800);
    EXPECT_EQ(r.y, 60);
    EXPECT_EQ(r.count, 3);

    // Without the read flag the dialog starts from the record, which still holds the 800 read
    // above.
    r.flags = 0;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, MARKDLG_X), "800.000");
        struct Entry {
            int id;
            const char* text;
        } refused[] = {{MARKDLG_X, "1300.5"}, {MARKDLG_Y, "29.9"}, {MARKDLG_COUNT, "1"}};
        int beeps = 0;
        // One field at a time is made wrong. A refused OK beeps once and leaves the dialog open,
        // so the loop can go on with the next entry.
        for (const Entry& e : refused) {
            xvt_test_type(dlg, e.id, e.text);
            xvt_test_press(dlg, 1);
            EXPECT_EQ(xvt_test_beep_count(), ++beeps) << e.text;
            // A legal value goes in before the next round, so the next beep is due to the next
            // field alone. 30 for Y and 64 for the count are also accepted at the end, while 29.9
            // was refused.
            xvt_test_type(dlg, e.id, e.id == MARKDLG_COUNT ? "64" : "30");
        }
        // 1300 is still accepted where 1300.5 was refused, so the upper limit itself belongs to
        // the range.
        xvt_test_type(dlg, MARKDLG_X, "1300");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_markerSettingsDialog(&r), 0);
    EXPECT_EQ(ui_dialogResult(), 1);
    EXPECT_EQ(r.x, 1300);
    EXPECT_EQ(r.y, 30);
    EXPECT_EQ(r.count, 64);
    EXPECT_EQ(setting("MARKER_X"), "1300");
    EXPECT_EQ(setting("MARKER_COUNT"), "64");
}

// In this mode the count field is hidden and the form is offered instead. The hidden count must
// come back unchanged as 5.
TEST_F(PortDialogs, TheFormChoiceKeepsTheRecordsForm) {
    MarkerRequest r{};
    r.flags = MARKER_F_FORM;
    r.form = 1;
    r.count = 5;
    r.x = 540.7;
    r.y = 60;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_FALSE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg, MARKDLG_COUNT)));
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, MARKDLG_CROSS)));
        xvt_test_press(dlg, 1);
    });
    app_markerSettingsDialog(&r);
    EXPECT_EQ(ui_dialogResult(), 1);
    EXPECT_EQ(r.form, 1);
    EXPECT_EQ(r.count, 5);
    // The fraction is dropped and not rounded: 540.7 is stored as 540, not 541.
    EXPECT_EQ(setting("MARKER_X"), "540");
    EXPECT_EQ(setting("MARKER_TYPE"), "1");
}

}  // namespace
