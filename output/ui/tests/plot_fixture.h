// What the plot window's tests start and end: the item bars, the plot and port modules, the
// writer slots and test device T of the output tests, current with its values.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kal_test.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/ui/plot_window.h"
#include "shell/ui/item_bar.h"

namespace plottest {

// Device T with the extra lines, written into dir as plotter.def and made current.
inline void startPlotModules(const std::string& dir, const std::string& extra = "") {
    bar_initModule(600, 91);
    ASSERT_EQ(plot_initModule(), 1);
    ASSERT_EQ(port_initModule(), PORT_OK);
    output_resetModule();
    plotwin_resetModule();
    // Test device T lies beside this folder's data (output/ui/tests/data).
    const std::string deviceT =
        (std::filesystem::path(KAL_TEST_DATA_DIR).parent_path().parent_path().parent_path() /
         "tests/data/plotter.def")
            .string();
    const std::string path = dir + "/plotter.def";
    std::ofstream(path, std::ios::binary) << kaltest::readFile(deviceT) << extra;
    dev_module().definitionFile = path;
    ASSERT_EQ(dev_loadPlotterList(), DEV_OK);
    ASSERT_GE(dev_loadDeviceRecord(1, 0), 0);
    ASSERT_EQ(dev_selectDevice(1, 1, 1), 1);
}

// Closes the plot window and ends what startPlotModules started.
inline void endPlotModules() {
    plot_closeWindow();
    while (bar_module().first)
        bar_free(bar_module().first);
    bar_cleanupModule();
    port_resetModule();
    plot_cleanupModule();
    dev_resetModule();
    output_resetModule();
}

}  // namespace plottest
