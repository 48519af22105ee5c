// The page set-up dialog: the paper from the table or a user size in millimetres, the orientation
// and the printer, changed only on OK.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "output/print.h"
#include "output/ui/print_dialogs.h"
#include "private_cupsd.h"
#include "ui_fixture.h"

namespace {

using PageSetupDialog = UiTest;

TEST_F(PageSetupDialog, TakesAUserSizeAndTheOrientation) {
    PrintSetupChoice c{};
    c.paperSize = 9;
    // The script is registered first because the dialog is modal: prnui_pageSetupDialog returns
    // only after the script has closed it.
    xvt_test_on_next_modal([](WINDOW dlg) {
        // The index just past the paper table selects the user size, which comes back as paperSize
        // 256.
        EXPECT_TRUE(xvt_test_select(dlg, 11, prn_paperSizeCount, false));
        EXPECT_TRUE(xvt_test_type(dlg, 12, "0"));
        EXPECT_TRUE(xvt_test_press(dlg, 1));  // a width of 0 is refused
        EXPECT_TRUE(xvt_test_type(dlg, 12, "100"));
        EXPECT_TRUE(xvt_test_type(dlg, 13, "50.5"));
        EXPECT_TRUE(xvt_test_press(dlg, 15));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(prnui_pageSetupDialog(&c), 1);
    EXPECT_EQ(c.paperSize, 256);
    // Sizes are returned in tenths of a millimetre: 100 becomes 1000 and 50.5 becomes 505.
    EXPECT_EQ(c.paperX, 1000);
    EXPECT_EQ(c.paperY, 505);
    EXPECT_EQ(c.orientation, 2);
    EXPECT_STREQ(c.printer, "");
    // The single beep belongs to the refused width; the dialog stayed open after it, so the same
    // script could correct the entry.
    EXPECT_EQ(xvt_test_beep_count(), 1);

    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_select(dlg, 11, 0, false));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    // Leaving with button 2 returns 0 and drops the table paper just selected, so the user size
    // from the first run remains.
    EXPECT_EQ(prnui_pageSetupDialog(&c), 0);
    EXPECT_EQ(c.paperSize, 256);
}

TEST_F(PageSetupDialog, ShowsThePrinterChosenBeforeEvenWhenTheSpoolerDoesNotListIt) {
    PrintSetupChoice c{};
    c.paperSize = 9;
    std::strcpy(c.printer, "Werkstatt");
    xvt_test_on_next_modal([](WINDOW dlg) {
        // The name must survive both ways: shown on opening, and handed back unchanged by OK.
        EXPECT_EQ(xvt_test_ctl_text(dlg, 10), "Werkstatt");
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(prnui_pageSetupDialog(&c), 1);
    EXPECT_STREQ(c.printer, "Werkstatt");
}

}  // namespace

namespace {

TEST_F(PageSetupDialog, ChoosingAQueueKeepsItForTheProgramAndLeavesTheSpoolersDefault) {
    const std::string dir = kaltest::makeScratchDir("kal-pagesetup");
    ASSERT_FALSE(dir.empty());
    {
        kaltest::PrivateCupsd cupsd(dir + "/cups");
        if (!cupsd.why().empty()) GTEST_SKIP() << "no private print server: " << cupsd.why();
        const char* home = std::getenv("HOME");
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned.
        const std::string oldHome = home ? home : "";
        // With HOME in the scratch directory, a user default written by CUPS would land in
        // .cups/lpoptions there, where the test looks for it at the end.
        setenv("HOME", dir.c_str(), 1);
        // No default exists beforehand, so one found after the dialog could only have come from
        // the page set-up.
        cups_dest_t* before = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        EXPECT_EQ(before, nullptr);
        cupsFreeDests(before ? 1 : 0, before);
        OutputServices s{};
        s.version = OUTPUT_SERVICES_VERSION;
        s.size = sizeof s;
        // prn_pageSetup reaches the dialog through the installed services, so this runs the
        // program's own path instead of calling the dialog directly.
        s.pageSetupDialog = prnui_pageSetupDialog;
        ASSERT_EQ(output_installServices(&s), 0);
        xvt_test_on_next_modal([](WINDOW dlg) {
            char name[64];
            xvt_list_get_elt(xvt_win_get_ctl(dlg, 10), 1, name, sizeof name);
            EXPECT_STREQ(name, "kaltest");
            EXPECT_TRUE(xvt_test_select(dlg, 10, 1, false));
            EXPECT_TRUE(xvt_test_press(dlg, 1));
        });
        // Success is 0 here, while the dialog function itself returns 1 for OK.
        EXPECT_EQ(prn_pageSetup(nullptr), 0);
        EXPECT_STREQ(prn_module().printerName, "kaltest");
        cups_dest_t* after = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
        EXPECT_EQ(after, nullptr);
        cupsFreeDests(after ? 1 : 0, after);
        EXPECT_FALSE(std::filesystem::exists(dir + "/.cups/lpoptions"));
        // Services, printer module and HOME are shared by the whole process, so they are put back
        // before other tests run.
        output_installServices(nullptr);
        prn_resetModule();
        setenv("HOME", oldHome.c_str(), 1);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
