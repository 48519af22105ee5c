// A sign with a text plotted from the plot window to a device at the far end of a
// pseudo-terminal, in HP-GL: the program's own menus, services, fonts and writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/ui/ui_fields.h"
#include "document/objects.h"
#include "document/ui/doc_recent.h"
#include "document/ui/doc_registry.h"
#include "document/ui/documents.h"
#include "document/ui/layout_dialog.h"
#include "font_test_support.h"
#include "fonts/text_layout.h"
#include "output/device.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/ui/output_reports.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "plot_fixture.h"
#include "program_services.h"
#include "pty_peer.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menu_dispatch.h"
#include "text_objects.h"

namespace {

kaltest::PtyPeer* gPeer = nullptr;

class PlotEndToEnd : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        font_useBuiltinDrivers(1);
        start("");
        services.emplace();
        // While the port waits, the device reads what reached it.
        OutputServices o = output_services();
        o.processEvents = [] {
            if (gPeer) gPeer->pump(0);
        };
        ASSERT_EQ(output_installServices(&o), 0);
        gPeer = &peer;
        ASSERT_TRUE(peer.ok());
        xvt_test_init();
        doc_resetModule();
        ASSERT_EQ(doc_initWindowList(1280), 0);
        ASSERT_EQ(doc_initRecentFiles(CMD_FILE_QUIT, doc_openFileHook), 0);
        plottest::startPlotModules(makeDir("devices"));
        PortSettings& port = dev_module().plotterSettings.port;
        port.kind = PORT_KIND_NAMED;
        text_copy(port.portName, sizeof port.portName, peer.path().c_str());
        app_state().initialised = 1;
    }
    void TearDown() override {
        app_state().initialised = 0;
        // The plot window, then the document windows (their item bars go with them), then the
        // modules.
        plot_closeWindow();
        while (WINDOW w = doc_firstWindow())
            xvt_vobj_destroy(w);
        plottest::endPlotModules();
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        doc_cleanupRecentFiles();
        doc_cleanupWindowList();
        doc_resetModule();
        gPeer = nullptr;
        services.reset();
        FontFixture::TearDown();
    }

    // A new sign with the text "Kal", and the plot window opened on it by the plot command of
    // the document's menu.
    void openPlotWindow() {
        xvt_test_on_next_modal([](WINDOW dlg) {
            xvt_test_type(dlg, LAYOUT_HEIGHT, "100");
            xvt_test_type(dlg, LAYOUT_WIDTH, "200");
            xvt_test_press(dlg, 1);
        });
        menu_dispatchCommand(TASK_WIN, CMD_NEW, false, false);
        WINDOW docWindow = xvt_scr_get_focus_vobj();
        ASSERT_NE(docWindow, nullptr);
        doc = reinterpret_cast<Document*>(xvt_vobj_get_data(docWindow));
        ASSERT_NE(kaltest::addTrueTypeText(doc, "DejaVu Sans", 20, 20, 40, "Kal"), nullptr);
        xvt_scr_set_focus_vobj(docWindow);
        menu_dispatchCommand(TASK_WIN, PLOT_CMD_PLOT, false, false);
        plotWindow = static_cast<WINDOW>(plot_module().plotWindowData.window);
        ASSERT_NE(plotWindow, nullptr);
    }
    // The start button, clicked.
    void clickStart() {
        const BarItem* start = bar_item(plot_jobBar(), PLOT_JOB_START);
        ASSERT_NE(start, nullptr);
        const PNT at{short((start->top + start->bottom) / 2),
                     short((start->left + start->right) / 2)};
        xvt_test_mouse(plotWindow, E_MOUSE_DOWN, at);
        xvt_test_mouse(plotWindow, E_MOUSE_UP, at);
    }

    kaltest::PtyPeer peer{[] { return uint64_t(0); }};
    std::optional<kaltest::ProgramServices> services;
    Document* doc = nullptr;
    WINDOW plotWindow = nullptr;
};

TEST_F(PlotEndToEnd, ATextReachesTheDeviceAsOneCompleteJob) {
    ASSERT_NO_FATAL_FAILURE(openPlotWindow());
    EXPECT_EQ(plot_module().plotState.sourceDocument, doc);
    const int modals = xvt_test_modal_count();
    clickStart();
    EXPECT_EQ(plot_module().jobRunning, 0);
    EXPECT_EQ(xvt_test_modal_count(), modals);

    const std::string got = peer.collect(100000, 500);
    ASSERT_GT(got.size(), 8u);
    EXPECT_EQ(got.substr(0, 3), "IN;");
    EXPECT_EQ(got.substr(got.size() - 4), "SP0;");
    EXPECT_NE(got.find("PD"), std::string::npos);
    // The job closed the port at its end.
    EXPECT_EQ(dev_module().plotterSettings.port.handle, -1);
}

// The device's init file cannot be sent: the job goes on to the device, the output report keeps
// message 2061, and the plot window tells it in a message box once the job has ended.
TEST_F(PlotEndToEnd, WhatTheDeviceFailedIsToldOnceTheJobHasEnded) {
    static std::vector<int32_t> kept;
    kept.clear();
    OutputServices o = output_services();
    o.reportKept = [](const UserReport& report, int32_t severity) {
        kept.push_back(report.code);
        return output_tellAtOnce(report, severity);
    };
    ASSERT_EQ(output_installServices(&o), 0);
    ASSERT_NO_FATAL_FAILURE(openPlotWindow());
    PlotState& s = plot_module().plotState;
    s.initFileOn = 1;
    ASSERT_EQ(ui_splitPath((makeDir("init") + "/fehlt.plt").c_str(), &s.initFile), 0);

    static bool runningWhenTold = true;
    xvt_test_on_next_modal([](WINDOW dlg) {
        runningWhenTold = plot_module().jobRunning != 0;
        xvt_test_press(dlg, 1);
    });
    const int modals = xvt_test_modal_count();
    clickStart();
    EXPECT_EQ(kept, std::vector<int32_t>{RES_STR_INIT_FILE_FAILED});
    EXPECT_EQ(xvt_test_modal_count(), modals + 1);
    EXPECT_FALSE(runningWhenTold);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Kann Init-Datei nicht senden !");
    EXPECT_TRUE(outrep_take().empty());
    const std::string got = peer.collect(100000, 500);
    EXPECT_EQ(got.substr(0, 3), "IN;");
    EXPECT_EQ(got.substr(got.size() - 4), "SP0;");
}

}  // namespace
