// The registration-mark language in the plot window: its button in the option bar and its entry
// in the output menu, through the program's own services.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "cmdlang/marker_writers.h"
#include "core/message_bus.h"
#include "document/document.h"
#include "document/ui/doc_registry.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"
#include "output/ui/tests/plot_fixture.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/port_dialogs.h"
#include "ui_fixture.h"

namespace {

// Fixture that brings up the program's services and the plot modules, then selects a test device
// whose definition carries the marker language. The document and the scratch directory belong to
// the fixture, so both outlive the plot window that the test opens on them.
class MarkerWindow : public UiTest {
  protected:
    // The order matters: the services exist before the modules start, and the device can only be
    // loaded and selected once the plot, port and output modules have been initialised or reset.
    void SetUp() override {
        UiTest::SetUp();
        dir_ = kaltest::makeScratchDir("kal-markers");
        ASSERT_FALSE(dir_.empty());
        services.emplace();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(doc_initWindowList(0), 0);
        bar_initModule(600, 91);
        ASSERT_EQ(plot_initModule(), 1);
        ASSERT_EQ(port_initModule(), PORT_OK);
        output_resetModule();
        plotwin_resetModule();
        // Test device T of the output tests, with the marker language and the marks on.
        const auto root = std::filesystem::path(KAL_SOURCE_DIR);
        const std::string path = dir_ + "/plotter.def";
        // The two extra lines go after the copied definition text. The stream is a temporary that
        // closes at the end of this statement, so the file is complete on disk before the device
        // list is read from it.
        std::ofstream(path, std::ios::binary)
            << kaltest::readFile((root / "output/tests/data/plotter.def").string())
            << "CMDLANGUAGE=43\nRINT4=1\n";
        dev_module().definitionFile = path;
        ASSERT_EQ(dev_loadPlotterList(), DEV_OK);
        ASSERT_GE(dev_loadDeviceRecord(1, 0), 0);
        ASSERT_EQ(dev_selectDevice(1, 1, 1), 1);
        doc_initRecord(&doc, DOC_F_NEW);
        doc.pageWidth = doc.pageHeight = 100;
        text_copy(doc.file.name, sizeof doc.file.name, "Schild");
    }
    void TearDown() override {
        // Ending the plot modules must also release the marker state, which the next line checks.
        // The services are dropped only after the modules that were started on top of them.
        plottest::endPlotModules();
        EXPECT_EQ(marker_module().state, nullptr);
        doc_cleanupWindowList();
        message_cleanupModule();
        services.reset();
        std::filesystem::remove_all(dir_);
        UiTest::TearDown();
    }

    // Held as an optional so that SetUp and TearDown decide its lifetime: created after the base
    // fixture is up and destroyed before the base fixture goes down.
    std::optional<kaltest::ProgramServices> services;
    std::string dir_;
    Document doc{};
};

TEST_F(MarkerWindow, TheButtonSwitchesTheMarksAndTheMenuEntryOpensTheSettings) {
    plotwin_module().haveSavedRect = true;
    plotwin_module().savedRect = RCT{20, 20, 720, 1020};
    ASSERT_EQ(plotpara_start(&doc), 1);
    WINDOW win = static_cast<WINDOW>(plot_module().plotWindowData.window);
    ASSERT_NE(win, nullptr);
    // A borrowed pointer: the marker module owns the state, so it is good only until the plot
    // modules end in TearDown.
    MarkerState* s = marker_module().state.get();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->markerMode, 1);

    ItemBar* bar = plot_optionBar();
    ASSERT_EQ(s->bar, bar);
    BarItem* button = bar_item(bar, s->barItem);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->kind, BAR_KIND_ICON_BUTTON);
    EXPECT_STREQ(reinterpret_cast<const char*>(button->tooltip), "Marker anfahren");
    EXPECT_TRUE(bar_getItemFlags(bar, s->barItem) & BAR_ITEM_PRESSED);
    // A click on the button lets it out: the job goes without the marks.
    const PNT at{short((button->top + button->bottom) / 2),
                 short((button->left + button->right) / 2)};
    xvt_test_mouse(bar->window, E_MOUSE_DOWN, at);
    xvt_test_mouse(bar->window, E_MOUSE_UP, at);
    EXPECT_EQ(s->markerMode, 0);

    ASSERT_NE(s->menuCommand, 0);
    const XvtShownItem entry = xvt_test_menu_item(s->menuCommand);
    EXPECT_TRUE(entry.found);
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.text, "Summagraphics Marker...");
    // The answer has to be registered before the menu entry is chosen, because the dialog runs to
    // its end inside that call.
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, MARKDLG_X), "540.000");
        xvt_test_type(dlg, MARKDLG_X, "700");
        xvt_test_press(dlg, 1);
    });
    EXPECT_TRUE(xvt_test_choose_menu(s->menuCommand));
    EXPECT_EQ(s->markerX, 700);
    // Only the X field was typed into, so Y and the count must come through OK with the values
    // they already had.
    EXPECT_EQ(s->markerY, 60);
    EXPECT_EQ(s->markerCount, 3);
}

}  // namespace
