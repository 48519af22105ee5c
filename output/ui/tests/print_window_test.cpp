// Printing from the plot window: the printer is the window's device while it is open, a job
// prints the document, and closing the window gives the device back to the plotter.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/message_bus.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/ui/doc_registry.h"
#include "kal_test.h"
#include "output/job_runner.h"
#include "output/print.h"
#include "output/segment_tiling.h"
#include "platform/text.h"
#include "plot_fixture.h"
#include "program_services.h"
#include "ui_fixture.h"

namespace {

class PrintWindow : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        dir_ = kaltest::makeScratchDir("kal-printwin");
        ASSERT_FALSE(dir_.empty());
        // Built here and not with the fixture, so that the services start after UiTest::SetUp and,
        // through reset(), end before UiTest::TearDown. The modules start after them and are
        // cleaned up before them.
        services.emplace();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(doc_initWindowList(0), 0);
        plottest::startPlotModules(dir_);
        doc_initRecord(&doc, DOC_F_NEW);
        doc.pageWidth = doc.pageHeight = 100;
        text_copy(doc.file.name, sizeof doc.file.name, "Schild");
    }
    void TearDown() override {
        plottest::endPlotModules();
        prn_resetModule();
        doc_cleanupWindowList();
        message_cleanupModule();
        services.reset();
        std::filesystem::remove_all(dir_);
        UiTest::TearDown();
    }
    std::optional<kaltest::ProgramServices> services;
    std::string dir_;
    Document doc{};
};

TEST_F(PrintWindow, ThePrinterIsTheWindowsDeviceUntilTheWindowCloses) {
    const std::string ps = dir_ + "/page.ps";
    // Target, path and print mode are set before the print device is opened, so that the job
    // writes to page.ps, where the test can read it back.
    prn_module().targetKind = PRN_TARGET_PS_FILE;
    prn_module().targetPath = ps;
    plot_module()->printMode = 1;
    prn_openPrintDevice();
    ASSERT_EQ(plotpara_start(&doc), 1);
    EXPECT_EQ(outputWriters.isPrinting, 1);
    EXPECT_EQ(dev_module().deviceRecord->cmdLanguage, 5);
    // The segments and the job below work on the document held by the window data, not on doc. Its
    // object-end slot must be the printer's by now.
    Document* copy = plot_module()->plotWindowData.plotDocument;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->drawSlots.objectEnd, prn_objectEnd);
    ASSERT_EQ(calc_segments(copy, 1), PLOT_SEG_DONE);
    EXPECT_EQ(plot_runJob(copy), PLOT_JOB_DONE);
    const std::string job = kaltest::readFile(ps);
    // The header line ends in CR LF, the trailer lines in LF alone, so neither search string may
    // be brought into line with the other.
    EXPECT_NE(job.find("%!PS-Adobe-2.0 EPSF-1.2\r\n"), std::string::npos);
    EXPECT_NE(job.find("%%Pages: 1\n%%EOF\n"), std::string::npos);

    EXPECT_TRUE(plot_closeWindow());
    // Closing undoes the switch: the print record is gone, both printing flags are 0, and the
    // command language goes from 5 back to 1 with the plotter's init string.
    EXPECT_EQ(prn_record(), nullptr);
    EXPECT_EQ(outputWriters.isPrinting, 0);
    EXPECT_EQ(plot_module()->printMode, 0);
    EXPECT_EQ(dev_module().deviceRecord->cmdLanguage, 1);
    EXPECT_STREQ(dev_module().deviceRecord->strInit, "IN;");
}

}  // namespace
