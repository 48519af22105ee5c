/*
 * Drives col_choose through the system colour dialog with a scripted answer, and checks that the
 * colour and its entry change together on a confirmation and not at all on a cancel.
 */
#include "exchange/ui/colour_choice.h"

#include <cstring>

#include "document/document.h"
#include "ui_fixture.h"

namespace {

using ColourChoice = UiTest;

TEST_F(ColourChoice, AConfirmedColourNamesItsChannelsAndKeepsTheExtraFields) {
    Document withControl{};
    withControl.controlDown = 1;  // Control: the system colour dialog
    uint32_t colour = 0x00FF00;
    ColourEntry entry{};
    std::strcpy(entry.name, "Grün");
    entry.extra1 = 7;
    entry.extra2 = 9;
    std::strcpy(entry.entryText, "rest of the line");
    // The script is queued first because col_choose does not return until its dialog has been
    // answered.
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_colour(dlg, 0x3366CC)); });
    EXPECT_NE(col_choose(&withControl, &colour, &entry), 0);
    EXPECT_EQ(xvt_test_last_modal().colour, 0x00FF00u);  // the dialog starts at the old colour
    EXPECT_EQ(colour, 0x3366CCu);
    // k = 255 - 0xCC = 51: cyan (255 - 51 - 51) / 2.55, magenta (255 - 102 - 51) / 2.55, yellow 0.
    EXPECT_STREQ(entry.name, "(20/40/80)");
    EXPECT_EQ(entry.cyan, 60);
    EXPECT_EQ(entry.magenta, 40);
    EXPECT_EQ(entry.yellow, 0);
    EXPECT_EQ(entry.black, 20);
    EXPECT_EQ(entry.extra1, 7);
    EXPECT_EQ(entry.extra2, 9);
    EXPECT_STREQ(entry.entryText, "rest of the line");
}

TEST_F(ColourChoice, CancelLeavesThePairAlone) {
    Document withControl{};
    withControl.controlDown = 1;
    uint32_t colour = 0x123456;
    ColourEntry entry{};
    std::strcpy(entry.name, "Blau");
    // A channel that is not zero, so that clearing the entry on a cancel would show.
    entry.cyan = 100;
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_cancel(dlg)); });
    EXPECT_EQ(col_choose(&withControl, &colour, &entry), 0);
    EXPECT_EQ(colour, 0x123456u);
    EXPECT_STREQ(entry.name, "Blau");
    EXPECT_EQ(entry.cyan, 100);
}

}  // namespace
