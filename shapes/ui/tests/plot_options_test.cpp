/*
 * Tests the buttons and menu items through which the plot window offers corner rounding, tool
 * compensation and the order check. The fixture starts the modules and replaces some user
 * interface services with callbacks that record what they are given, so no real bar or menu is
 * needed. A test opens the window by sending two job messages over the message bus, then sends
 * clicks and menu commands the same way. It reads the outcome from the module settings, the button
 * texts and the recorded calls.
 */
#include "shapes/ui/plot_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_fixture.h"
#include "core/bar_item.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/ui_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "shapes/corner_round.h"
#include "shapes/tool_comp.h"
#include "shapes/ui/round_dialog.h"

namespace {

using namespace kaltest;

// The service callbacks in SetUp capture nothing, so they record into these globals. The globals
// outlive each fixture, which is why SetUp clears them.
std::vector<BarItem> gAdded;
std::vector<std::string> gMenuItems;
std::vector<std::pair<int32_t, int16_t>> gPressed;

class PlotOptions : public ShapeCommandTest {
  protected:
    void SetUp() override {
        ShapeCommandTest::SetUp();
        gAdded.clear();
        gMenuItems.clear();
        gPressed.clear();
        // The bus starts first and the options module last, after the modules whose settings its
        // buttons switch; TearDown stops them in reverse order.
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(plot_initModule(), 1);
        ASSERT_EQ(round_initModule(), 0);
        ASSERT_EQ(comp_initModule(), 0);
        ASSERT_EQ(plotopt_initModule(), 0);
        // Starting from a copy of the current services leaves those not replaced below as they
        // were.
        CoreUiServices ui = ui_services();
        // The id is taken after the push, so the first button gets 41, the second 42 and the third
        // 43.
        ui.barAddItem = [](ItemBar*, const BarItem* d) {
            gAdded.push_back(*d);
            return int32_t(40 + gAdded.size());
        };
        ui.menuAppendItem = [](WINDOW, int32_t popup, const char* text) {
            EXPECT_EQ(popup, 1792);
            gMenuItems.push_back(text);
            return int32_t(1800 + gMenuItems.size());
        };
        ui.barSetPressed = [](ItemBar*, int32_t id, int16_t on) { gPressed.push_back({id, on}); };
        ui.barDraw = [](ItemBar*, int32_t) {};
        // Answers at once with 1.5, the radius the Control-click on the compensation must then
        // store and show.
        ui.askNumber = [](Document*, intptr_t, intptr_t, double* value, double minimum,
                          double maximum, int32_t flags) {
            EXPECT_EQ(minimum, -20.0);
            EXPECT_EQ(maximum, 20.0);
            EXPECT_EQ(flags, 17);
            *value = 1.5;
            return 1;
        };
        ASSERT_EQ(ui_installServices(&ui), 0);
        output_resetModule();
    }
    void TearDown() override {
        plotopt_cleanupModule();
        comp_cleanupModule();
        round_cleanupModule();
        plot_cleanupModule();
        message_cleanupModule();
        output_resetModule();
        ShapeCommandTest::TearDown();
    }
    // Only a handle: the fixture's own address, behind which there is no ItemBar, so it may be
    // passed on and compared but not read through.
    ItemBar* bar() { return reinterpret_cast<ItemBar*>(this); }
    void openWindow() {
        plot_module().plotWindowData.window = this;  // only the menu service sees it
        BusJobRecord job{};
        job.header = BusRecordHeader{BUSREC_JOB, int32_t(sizeof job), doc.get(), nullptr};
        // The record is a local variable, so a handler may use its address only until message_send
        // returns.
        message_send(MSG_JOB_WINDOW_OPEN, reinterpret_cast<intptr_t>(&job), 0);
        BusBarRecord rec{};
        rec.header = BusRecordHeader{BUSREC_BAR, int32_t(sizeof rec), doc.get(), nullptr};
        rec.bar = bar();
        message_send(MSG_JOB_OPTION_BAR, reinterpret_cast<intptr_t>(&rec), 0);
        plot_module().plotWindowData.window = nullptr;
    }
    int32_t click(int32_t item, int16_t value, int16_t control) {
        BusBarRecord rec{};
        rec.header = BusRecordHeader{BUSREC_BAR, int32_t(sizeof rec), doc.get(), nullptr};
        rec.bar = bar();
        rec.itemId = item;
        rec.value = value;
        rec.control = control;
        return message_send(MSG_BAR_ITEM_EVENT, reinterpret_cast<intptr_t>(&rec), 0);
    }
};

// The plot window gets the three buttons and the two menu items; their clicks switch the options;
// a Control-click on the rounding opens its dialog and leaves the option, one on the compensation
// switches it and asks for the radius, which the button's text then shows.
TEST_F(PlotOptions, ButtonsAndMenuItemsSwitchTheOptions) {
    // Set before the window opens, because a button's pressed state is taken from its option when
    // the button is added.
    comp_module().settings->compensationOn = 1;
    openWindow();
    EXPECT_EQ(gMenuItems, (std::vector<std::string>{"Ecken runden...", "Werkzeugkompensation..."}));
    ASSERT_EQ(gAdded.size(), 3u);
    EXPECT_EQ(reinterpret_cast<const char*>(gAdded[0].tooltip),
              std::string("Ecken runden: 5.000 mm"));
    EXPECT_EQ(gAdded[0].flags & BAR_ITEM_PRESSED, 0u);
    EXPECT_EQ(gAdded[1].flags & BAR_ITEM_PRESSED, uint32_t(BAR_ITEM_PRESSED));
    EXPECT_EQ(reinterpret_cast<const char*>(gAdded[2].tooltip),
              std::string("Reihenfolge/Drehsinn kontrollieren"));
    const PlotOptionsModule& m = plotopt_module();

    EXPECT_EQ(click(m.roundItem, 1, 0), 1);
    EXPECT_EQ(round_module().settings->roundOnOutput, 1);
    EXPECT_EQ(click(m.orderItem, 1, 0), 1);
    EXPECT_EQ(comp_module().settings->orderCheckOn, 1);

    xvt_test_on_next_modal([](WINDOW dlg) { ASSERT_TRUE(xvt_test_press(dlg, 2)); });
    // The value 0 alone would switch the rounding off. With Control held the option stays 1, and
    // the button has to be set pressed again to match it.
    EXPECT_EQ(click(m.roundItem, 0, 1), 0);
    EXPECT_EQ(round_module().settings->roundOnOutput, 1);
    EXPECT_EQ(gPressed.back(), (std::pair<int32_t, int16_t>{m.roundItem, 1}));

    EXPECT_EQ(click(m.compItem, 0, 1), 1);
    EXPECT_EQ(comp_module().settings->compensationOn, 0);
    EXPECT_EQ(comp_module().settings->toolRadius, 1.5);
    EXPECT_STREQ(m.compText, "Werkzeugkompensation: 1.500 mm");

    BusMenuRecord menu{};
    menu.header = BusRecordHeader{BUSREC_MENU, int32_t(sizeof menu), doc.get(), nullptr};
    // The menu callback hands out 1801 and 1802, which fit the record's 16-bit command.
    menu.command = int16_t(m.roundMenu);
    xvt_test_on_next_modal([](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_type(dlg, ROUND_RADIUS, "2"));
        ASSERT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(message_send(MSG_MENU_COMMAND, reinterpret_cast<intptr_t>(&menu), 0), 1);
    EXPECT_STREQ(m.roundText, "Ecken runden: 2.000 mm");
}

TEST_F(PlotOptions, APrinterGetsNoButtonsAndNoMenuItems) {
    // Must be set before openWindow, which is where the items would be added.
    output_writers().isPrinting = 1;
    openWindow();
    EXPECT_TRUE(gAdded.empty());
    EXPECT_TRUE(gMenuItems.empty());
}

}  // namespace
