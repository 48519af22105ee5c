// The command layer tells the output report: the sounds and the notices at once, the other
// entries when the outermost command returns, each once and in the order kept.
#include "output/ui/output_reports.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "output/device.h"
#include "output/output_file.h"
#include "output/output_report.h"
#include "output/plot_state.h"
#include "output/ui/plot_window.h"
#include "program_services.h"
#include "ui_fixture.h"

namespace {

class OutputReports : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        services.emplace();
        plotwin_resetModule();
        outrep_take();
    }
    void TearDown() override {
        outrep_take();
        services.reset();
        UiTest::TearDown();
    }
    // The next message box: its text is kept in told, and it is closed with OK.
    void answerBox() {
        xvt_test_on_next_modal([this](WINDOW dlg) {
            told.push_back(xvt_test_ctl_text(dlg, 5));
            xvt_test_press(dlg, 1);
        });
    }

    std::optional<kaltest::ProgramServices> services;
    std::vector<std::string> told;
};

TEST_F(OutputReports, SoundsAndNoticesAtOnceTheRestWhenTheJobsCommandReturns) {
    {
        OutputReportShown command;
        plot_module().jobRunning = 1;
        {
            // The window events a waiting job runs are commands of their own.
            OutputReportShown events;
            outrep_keep(RES_STR_INIT_FILE_FAILED);
            const int beeps = xvt_test_beep_count();
            outrep_keep(0, {}, OUTREP_SOUND);
            EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
            answerBox();
            outrep_keep(PLOT_STR_NAME_TOO_LONG, {}, OUTREP_NOTICE);
            EXPECT_EQ(told,
                      std::vector<std::string>{"Name zu lang um Segment-Dateien zu erzeugen !"});
            outrep_keepText("vectLast ungerade ");
        }
        EXPECT_EQ(told.size(), 1u);
        plot_module().jobRunning = 0;
        answerBox();
        answerBox();
    }
    EXPECT_EQ(told,
              (std::vector<std::string>{"Name zu lang um Segment-Dateien zu erzeugen !",
                                        "Kann Init-Datei nicht senden !", "vectLast ungerade "}));
    EXPECT_TRUE(outrep_take().empty());
}

// Without a job a command inside another (a modal dialog's events) tells at its own end.
TEST_F(OutputReports, ACommandInsideAnotherTellsAtItsEndWhenNoJobRuns) {
    OutputReportShown command;
    {
        OutputReportShown dialogEvent;
        outrep_keep(RES_STR_INIT_FILE_FAILED);
        answerBox();
    }
    EXPECT_EQ(told, std::vector<std::string>{"Kann Init-Datei nicht senden !"});
}

}  // namespace
