// Dialog 20 on the host's toolkit table, answered by script: the rows of the document's or all
// spot colours, ticking, ordering and overprint written back into the table file, and the warning
// beside the count.
#include <string>
#include <vector>

#include "platform/xvt/xvt_test.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/tests/spot_host.h"
#include "shell/ui/plug_toolkit.h"

namespace {

using riptest::spotEntry;

// Drives the spot colour dialog through scripts that press its buttons and read its rows while
// run() is blocked in the modal loop. SetUp stores a table file, points the spot module's
// tablePath at it and gives the document two spot colours. After the dialog closes, the tests look
// at the stored spot texts, the number of writes and the module's lists. A script must be queued
// before run(), and each one ends by pressing 1, which makes run() return 1, or 2, which makes it
// return 0.
constexpr const char* kTable = "/tables/job.ZSP";

class SpotDialogTest : public riptest::SpotTest {
  protected:
    void SetUp() override {
        xvt_test_init();
        SpotTest::SetUp();
        host_.toolkit = *plug_toolkit();
        spots_ = rip_spotModule().spots;
        // A fatal failure here makes the test framework skip the test body, so the tests can use
        // spots_ without checking it; TearDown still runs.
        ASSERT_NE(spots_, nullptr);
        // Six inks are one fewer than the seven rows this document gives, so ticking every row
        // goes over the limit.
        spots_->maximum = 6;
        writeTable(kTable);
        std::snprintf(spots_->tablePath, sizeof spots_->tablePath, "%s", kTable);
        // The tint carries the spot text of Gold itself. In these texts the second field is
        // overprint and the fourth the tick: Silver starts with both set.
        spotHost_.objects = {spotEntry("Gold 50", 0, 10, 30, 0, 3, 50, "Gold,0,4,1,"),
                             spotEntry("Silver", 0, 0, 0, 30, 3, 100, "Silver,1,5,1,")};
    }
    void TearDown() override {
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        rip_releaseSpotLists();
        SpotTest::TearDown();
        xvt_test_reset();
    }
    int32_t run() { return pf_dialogBox(nullptr, RIP_SPOT_DIALOG, spottable_dlg_cb, 0); }
    static std::vector<std::string> rows(WINDOW dlg) {
        WINDOW list = xvt_win_get_ctl(dlg, 12);
        std::vector<std::string> out;
        char text[64];
        for (int i = 0; i < xvt_list_count_all(list); ++i)
            out.emplace_back(xvt_list_get_elt(list, i, text, sizeof text));
        return out;
    }
    static bool visible(WINDOW dlg, int id) {
        return xvt_vobj_is_visible(xvt_win_get_ctl(dlg, id));
    }
    static bool enabled(WINDOW dlg, int id) {
        return xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id));
    }
    // The spot texts of the table file, in its order.
    std::vector<std::string> storedTexts() const {
        // at() throws if the table file is not there, so a missing table cannot pass for an empty
        // one.
        std::vector<std::string> out;
        for (const ColourEntry& e : spotHost_.files.at(kTable))
            out.emplace_back(e.entryText);
        return out;
    }
    SpotTable* spots_ = nullptr;
};

using Rows = std::vector<std::string>;

TEST_F(SpotDialogTest, DocumentRowsAreTickedOrderedAndWrittenBack) {
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, 9), kTable);
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, 16)));
        // The process colours come unused; Gold is there by its tint.
        EXPECT_EQ(rows(dlg),
                  (Rows{"Cyan", "Magenta", "Yellow", "Black", "Gold", "Gold 50", "* Silver"}));
        // Gold, its tint and Silver are ticked from the start; ticking Black below makes four,
        // still within the six inks, and the warning goes.
        EXPECT_EQ(xvt_test_ctl_text(dlg, 10), "3");
        // Black is not printed yet.
        EXPECT_TRUE(visible(dlg, 1148));
        EXPECT_FALSE(enabled(dlg, 21));
        EXPECT_TRUE(xvt_test_select(dlg, 12, 3, true));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 10), "4");
        EXPECT_FALSE(visible(dlg, 1148));
        // Silver one up, above the tint of Gold, and knocking out.
        EXPECT_TRUE(xvt_test_select(dlg, 12, 6, false));
        // Silver is the last row, index 6 of 0 to 6, so it can go up but not down.
        EXPECT_TRUE(enabled(dlg, 17));
        EXPECT_FALSE(enabled(dlg, 18));
        EXPECT_TRUE(xvt_test_press(dlg, 17));
        // This takes the star off the row; in the file the second field of Silver's text goes from
        // 1 to 0.
        EXPECT_TRUE(xvt_test_press(dlg, 22));
        EXPECT_EQ(rows(dlg),
                  (Rows{"Cyan", "Magenta", "Yellow", "Black", "Gold", "Silver", "Gold 50"}));
        // All of the table: Red too.
        EXPECT_TRUE(xvt_test_press(dlg, 15));
        EXPECT_EQ(rows(dlg).size(), 8u);
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(run(), 1);
    // The file shows all three edits: Black's last field is now 1, Silver stands before the second
    // Gold text, and its overprint field is 0. The tint is stored with the text of Gold, hence the
    // repeated line.
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{
                                 "Cyan,0,0,0,", "Magenta,0,1,0,", "Yellow,0,2,0,", "Black,0,3,1,",
                                 "Gold,0,4,1,", "Silver,0,5,1,", "Gold,0,4,1,", "Red,0,6,1,"}));
    EXPECT_EQ(spots_->flags & SPOT_TABLE_ALL, SPOT_TABLE_ALL);
    // The job's separations follow the new order.
    EXPECT_EQ(rip_collectSpotColours(), 0);
    std::vector<std::string> names;
    for (const ColourEntry& e : riptest::entriesOf(spots_->jobList))
        names.emplace_back(e.name);
    // Two rows share the text of Gold but give one separation. Red is ticked in the file, yet it
    // was not among the document's rows and gets none.
    EXPECT_EQ(names, (std::vector<std::string>{"Black", "Gold", "Silver"}));
}

TEST_F(SpotDialogTest, MoreTicksThanTheDeviceHasInksWarnButOkWorks) {
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_press(dlg, 19));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 10), "7");
        EXPECT_TRUE(visible(dlg, 1148));
        EXPECT_TRUE(enabled(dlg, 1));
        // With no row ticked the count is well under the limit, but the warning stays because
        // Black is not printed; it has two separate causes.
        EXPECT_TRUE(xvt_test_press(dlg, 20));
        EXPECT_EQ(xvt_test_ctl_text(dlg, 10), "0");
        EXPECT_TRUE(visible(dlg, 1148));
        EXPECT_TRUE(xvt_test_press(dlg, 19));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(run(), 1);
    // Cyan ends in 0 when its row is left alone, so the 1 shows that OK stored the ticks even with
    // seven against six inks.
    EXPECT_EQ(spotHost_.files.at(kTable)[0].entryText, std::string("Cyan,0,0,1,"));
}

TEST_F(SpotDialogTest, UnreadableTableLeavesNoRowsAndCancelWritesNothing) {
    std::snprintf(spots_->tablePath, sizeof spots_->tablePath, "/tables/none.ZSP");
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(rows(dlg), Rows{});
        EXPECT_FALSE(enabled(dlg, 1));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(spotHost_.writes, 0);

    // A table opened in the dialog replaces the one before; one that cannot be read empties both
    // lists.
    host_.chosenFile = kTable;
    // The path still names the unreadable table, so the seven rows can only come from the file
    // opened here. The chosen file is changed between the two presses, and the second press has to
    // drop lists that were already filled.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_press(dlg, 11));
        EXPECT_EQ(rows(dlg).size(), 7u);
        host_.chosenFile = "/tables/none.ZSP";
        EXPECT_TRUE(xvt_test_press(dlg, 11));
        EXPECT_EQ(rows(dlg), Rows{});
        EXPECT_EQ(spots_->documentList, nullptr);
        EXPECT_EQ(spots_->entries, nullptr);
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(spotHost_.writes, 0);
}

}  // namespace
