// The tool table dialog on a table of three document colours and one colour known only from a
// tool list file, for a device with three pens.
#include "output/ui/tool_table_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/colour_entry.h"
#include "core/combo_item.h"
#include "file_size_limit.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "output/tool_table.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "ui_fixture.h"

namespace {

class ToolTableDialogTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_EQ(plot_initModule(), 1);
        record_.flags = 0x80000;
        record_.penCount = 3;
        dev_module().deviceRecord = &record_;
        ASSERT_EQ(tooltab_buildToolList(), 1);
        // Entry 0 "Alle Objekte", three document colours, one from a file.
        PlotWindowData& t = w();
        t.firstColour = 1;
        t.documentColoursEnd = 4;
        t.colourCount = 5;
        t.colourEntries = static_cast<ComboItem*>(std::calloc(5, sizeof(ComboItem)));
        t.colourRecords = static_cast<ColourEntry*>(std::calloc(5, sizeof(ColourEntry)));
        t.colourTools = static_cast<int32_t*>(std::calloc(5, sizeof(int32_t)));
        const char* names[] = {"Alle Objekte", "rot", "gruen", "blau", "gelb"};
        for (int i = 0; i < 5; ++i) {
            text_copy(t.colourEntries[i].text, sizeof t.colourEntries[i].text, names[i]);
            t.colourTools[i] = -1;
        }
        t.colourTools[4] = 2;
        t.currentTool = 1;
    }
    void TearDown() override {
        tooltab_freeColourList();
        tooltab_freeToolList();
        plot_cleanupModule();
        dev_resetModule();
        UiTest::TearDown();
    }
    PlotWindowData& w() { return plot_module().plotWindowData; }
    static int lines(WINDOW dlg, int id) { return xvt_list_count_all(xvt_win_get_ctl(dlg, id)); }

    kaltest::ProgramServices services_;
    DeviceRecord record_;
};

TEST_F(ToolTableDialogTest, ToolsAreSetAndTakenBackOnTheSelectedColours) {
    xvt_test_on_next_modal([this](WINDOW dlg) {
        EXPECT_EQ(lines(dlg, TOOLTAB_CTL_TOOLS), 3);
        EXPECT_EQ(lines(dlg, TOOLTAB_CTL_COLOURS), 3);
        // Tool 0 for red and blue.
        ASSERT_TRUE(xvt_test_select(dlg, TOOLTAB_CTL_TOOLS, 0, false));
        ASSERT_TRUE(xvt_test_select(dlg, TOOLTAB_CTL_COLOURS, 0, false));
        ASSERT_TRUE(xvt_test_select(dlg, TOOLTAB_CTL_COLOURS, 2, false));
        ASSERT_TRUE(xvt_test_press(dlg, TOOLTAB_CTL_SET));
        EXPECT_EQ(w().colourTools[1], 0);
        EXPECT_EQ(w().colourTools[2], -1);
        EXPECT_EQ(w().colourTools[3], 0);
        EXPECT_EQ(w().colourEntries[1].flags & 0xFF04, 0x4 | ('*' << 8));

        // A double click on a colour with the selected tool takes it back.
        xvt_list_set_sel(xvt_win_get_ctl(dlg, TOOLTAB_CTL_COLOURS), 2, false);
        ASSERT_TRUE(xvt_test_select(dlg, TOOLTAB_CTL_COLOURS, 0, true));
        EXPECT_EQ(w().colourTools[1], -1);

        // The file's colour shows only with all colours, and only it can be removed.
        ASSERT_TRUE(xvt_test_press(dlg, TOOLTAB_CTL_SHOW_ALL));
        EXPECT_EQ(lines(dlg, TOOLTAB_CTL_COLOURS), 4);
        xvt_list_set_sel(xvt_win_get_ctl(dlg, TOOLTAB_CTL_COLOURS), 0, false);
        ASSERT_TRUE(xvt_test_select(dlg, TOOLTAB_CTL_COLOURS, 3, false));
        ASSERT_TRUE(xvt_test_press(dlg, TOOLTAB_CTL_DELETE));
        EXPECT_EQ(w().colourCount, 4);
        EXPECT_EQ(lines(dlg, TOOLTAB_CTL_COLOURS), 3);

        ASSERT_TRUE(xvt_test_press(dlg, TOOLTAB_CTL_DEFAULT));
        xvt_test_press(dlg, TOOLTAB_CTL_CLOSE);
    });
    tooltab_openDialog();
    EXPECT_EQ(w().currentTool, 0);
    EXPECT_EQ(w().colourTools[3], 0);
    // Closed, the markers show every assigned colour as '>'.
    EXPECT_EQ(w().colourEntries[3].flags & 0xFF04, 0x4 | ('>' << 8));
}

// A list the disk does not take is reported, and nothing is left of it.
TEST_F(ToolTableDialogTest, AListThatCannotBeWrittenIsReported) {
    const std::string dir = kaltest::makeScratchDir("kal-tooltab");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/farben.ZTL";
    std::string shown;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        xvt_test_on_next_modal(
            [&](WINDOW save) { EXPECT_TRUE(xvt_test_choose_file(save, path.c_str())); });
        xvt_test_on_next_modal([&](WINDOW box) {
            for (const auto& [id, text] : xvt_test_last_modal().texts)
                shown += text;
            xvt_test_press(box, 1);
        });
        {
            kaltest::FileSizeLimit full(8);
            ASSERT_TRUE(xvt_test_press(dlg, TOOLTAB_CTL_SAVE));
        }
        xvt_test_press(dlg, TOOLTAB_CTL_CLOSE);
    });
    tooltab_openDialog();
    EXPECT_NE(shown.find("Werkzeug-Liste konnte nicht gesichert werden !"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

}  // namespace
