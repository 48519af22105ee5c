// The devices the program ships: one for each command language and the printer. Each loads, binds
// the writers of its language and puts the square job out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "cmdlang/binder.h"
#include "job_fixture.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/print.h"

namespace {

using ShippedDevices = kaltest::JobTest;

TEST_F(ShippedDevices, EachLanguageHasADeviceThatLoadsBindsAndCutsTheSquare) {
    const std::string def = dir_ + "/plotter.def";
    std::ofstream(def, std::ios::binary)
        << kaltest::readFile(KAL_SOURCE_DIR "/resources/plotter.def");
    dev_module().definitionFile = def;
    ASSERT_EQ(dev_loadPlotterList(), DEV_OK);
    // The list is sorted by name; its first device, current at a fresh start, is the HP-GL cutter.
    EXPECT_STREQ(dev_module().plotterList[0].name, "HP-GL Schneideplotter");
    // The user confirms every question a language asks before its job as it stands.
    OutputServices s = output_services();
    s.jobDialog = [](int32_t, Document*) { return 1; };
    s.askText = [](int, char* text, int size) {
        if (std::atoi(text) <= 0) std::snprintf(text, size_t(size), "600");  // a feed speed
        return 1;
    };
    s.askYesNo = [](int, int) { return 1; };
    s.askTwoButtons = [](int, int, int) { return 1; };
    s.askMillingDepths = [](int32_t*, int32_t*) { return 1; };
    s.askMillingParameters = [](int32_t, MillingParameters*) { return 1; };
    s.markerSettings = [](int, double*, double*, int32_t*) { return 1; };
    s.askLetterMilling = [](Document*) { return 1; };
    ASSERT_EQ(output_installServices(&s), 0);
    const int count = dev_module().plotterCount;
    std::set<int32_t> languages;
    square(10, 10, 10);
    for (int i = 0; i < count; ++i) {
        const PlotterListEntry entry = dev_module().plotterList[i];
        SCOPED_TRACE(entry.name);
        ASSERT_EQ(dev_loadDeviceRecord(entry.id, 0), i);
        ASSERT_EQ(dev_selectDevice(entry.id, 1, 1), 1);
        const int32_t language = device().cmdLanguage;
        EXPECT_TRUE(languages.insert(language).second) << "language " << language << " twice";
        ASSERT_GE(language, 1);
        ASSERT_LE(language, CMDL_LANGUAGE_COUNT);
        cmdl_bindWriters(doc.get());
        if (language == 5) {
            // The printer, its jobs going to a PostScript file.
            EXPECT_EQ(output_writers().isPrinting, 1);
            const std::string ps = dir_ + "/printer.ps";
            prn_module().targetKind = PRN_TARGET_PS_FILE;
            prn_module().targetPath = ps;
            prn_openPrintDevice();
            ASSERT_NE(prn_record(), nullptr);
            gridOverWindow(settings().width, settings().height);
            EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
            EXPECT_NE(kaltest::readFile(ps).find("%%Pages: 1"), std::string::npos);
            prn_closePrintDevice();
            prn_resetModule();
            continue;
        }
        const CmdlWriterSet& row = cmdl_languages[language - 1];
        EXPECT_EQ(output_writers().moveTo, row.moveTo);
        EXPECT_EQ(output_writers().drawTo, row.drawTo);

        // The plot window opens on the device, the job runs, the window closes.
        if (output_writers().jobHook) {
            ASSERT_EQ(output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_OPEN), 1);
        }
        const std::string name = "JOB" + std::to_string(language) + ".SPO";
        kaltest::gChosen = dir_ + "/" + name;
        // The Z language mills by the parameters of an init file the user chooses.
        PlotState& state = plot().plotState;
        state.initFileOn = language == 41;
        if (state.initFileOn) {
            ASSERT_EQ(fsys_splitPath(KAL_TEST_DATA_DIR "/param-int.txt", &state.initFile), 0);
        }
        plot().optSpoolFile = 1;
        settings().options = device().options;
        gridOverWindow(device().width, device().height);
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        EXPECT_GT(spool(name).size(), 8u);
        if (output_writers().jobHook) output_writers().jobHook(doc.get(), CMDL_HOOK_WINDOW_CLOSE);
        state.initFileOn = 0;
    }
    // Every language, the printer's among them.
    EXPECT_EQ(int(languages.size()), CMDL_LANGUAGE_COUNT);
}

}  // namespace
