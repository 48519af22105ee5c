// The letter milling parameter dialog on test device T with the machine at the far end of a
// pseudo-terminal: the values it stores, and the Z moves with which the user checks the heights.
#include "cmdlang/ui/letter_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cmdlang/letter_writers.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/port_system.h"
#include "output/tests/port_fixture.h"

namespace {

class LetterDialog : public PtyPortTest {
  protected:
    void SetUp() override {
        PtyPortTest::SetUp();
        output_resetModule();
        output_writers().portWrite = port_write;
        const auto root = std::filesystem::path(KAL_TEST_DATA_DIR)
                              .parent_path()
                              .parent_path()
                              .parent_path()
                              .parent_path();
        const std::string path = dir() + "/plotter.def";
        std::ofstream(path, std::ios::binary)
            << kaltest::readFile((root / "output/tests/data/plotter.def").string()) +
                   "CMDLANGUAGE=25\n";
        dev_module().definitionFile = path;
        ASSERT_EQ(dev_loadPlotterList(), DEV_OK);
        ASSERT_GE(dev_loadDeviceRecord(1, 0), 0);
        ASSERT_EQ(dev_selectDevice(1, 1, 1), 1);
        PlotterSettings& s = dev_module().plotterSettings;
        s.port = port_;
        // Speed 50 %, surface 2 mm, depth 1.5 mm, travel 5 mm; 40 and 100 units a mm.
        const int32_t r[6] = {50, 20, 15, 50, 40, 100};
        std::copy(r, r + 6, s.rint);
        // A pty has no output queue to drain: the peer takes what arrived before the close's
        // flush would drop it.
        system_.system.flush = [](void* user, int fd, int queues) {
            auto& line = *static_cast<kaltest::ClockedSystem*>(user);
            line.peer->pump(line.clock.now);
            return port_linuxSystem().flush(nullptr, fd, queues);
        };
    }
    void TearDown() override {
        ltr_resetModule();
        dev_resetModule();
        output_resetModule();
        PtyPortTest::TearDown();
    }
    const int32_t* rint() { return dev_module().plotterSettings.rint; }
};

TEST_F(LetterDialog, StartStoresTheValuesWithTheSpeedKeptTo100) {
    plot_module().moveToOriginOnly = 1;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, LTRDLG_SPEED), "   50");
        EXPECT_EQ(xvt_test_ctl_text(dlg, LTRDLG_SURFACE + 1), "  1.500");
        EXPECT_EQ(plot_module().moveToOriginOnly, 0);
        xvt_test_type(dlg, LTRDLG_SPEED, "150");
        xvt_test_type(dlg, LTRDLG_SURFACE, "2.5");
        xvt_test_press(dlg, LTRDLG_START);
    });
    EXPECT_EQ(ltr_parameterDialog(nullptr), 1);
    EXPECT_EQ(rint()[0], 100);
    EXPECT_EQ(rint()[1], 25);
    EXPECT_EQ(rint()[2], 15);
    EXPECT_EQ(plot_module().moveToOriginOnly, 1);
    // No height was checked: the machine heard nothing.
    EXPECT_EQ(peer_.collect(1, 50), "");
}

TEST_F(LetterDialog, ACheckedHeightMovesTheAxisAndCancelBringsItBack) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_press(dlg, LTRDLG_SURFACE_CHECK + 1);  // depth: 2 + 1.5 mm
        xvt_test_scroll(dlg, LTRDLG_SURFACE_SCROLL + 1, SC_LINE_UP, 0);
        EXPECT_EQ(xvt_test_ctl_text(dlg, LTRDLG_SURFACE + 1), "  1.600");
        xvt_test_press(dlg, LTRDLG_CANCEL);
    });
    EXPECT_EQ(ltr_parameterDialog(nullptr), 0);
    // The plot start, 3.5 mm down, 0.1 mm further, back up 3.6 mm, then the end without its
    // return move and end block.
    const std::string expected = std::string("U\x68\x00\x68\x3C\x68\x08", 7) + "b*\x60\x3F" +
                                 std::string("\x20\x00\x00\x00\x00\x01\x5E", 7) +
                                 std::string("\x20\x00\x00\x00\x00\x00\x0A", 7) +
                                 std::string("\x21\x00\x00\x00\x00\x01\x68", 7) + "T";
    EXPECT_EQ(peer_.collect(expected.size(), 500), expected);
    EXPECT_EQ(rint()[2], 15);
    EXPECT_EQ(dev_module().plotterSettings.port.handle, -1);
}

}  // namespace
