/*
 * Binds the output menu commands to their handlers in one constant table. The handlers return
 * UI_CMD_DONE whatever the work below them came to, so that value says nothing about success.
 * Plotting and printing both end in plotpara_start; what sets printing apart is the shared
 * printMode flag, set before the window starts.
 */
#include "output/ui/plot_commands.h"

#include "core/ui/ui_commands.h"
#include "core/ui/ui_messages.h"
#include "document/ui/documents.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "output/quick_plot.h"
#include "output/ui/output_reports.h"
#include "output/ui/plot_window.h"
#include "output/ui/plotter_setup.h"
#include "output/ui/send_file.h"

namespace {

// The running job is switched only when the dialog returns 1, the window is open and no print is
// under way; in print mode the window works for the printer, so a new plotter leaves it alone.
int plotterSetup(const UiCommandCall&) {
    OutputReportShown shown;
    // A device chosen while the plot window is open takes over its job at once.
    if (plot_plotterSetupDlg(doc_module().currentDocument) == 1)
        if (const PlotModule& m = plot_module();
            m.plotWindowData.window && !m.printMode && !output_writers().isPrinting)
            plot_deviceChanged();
    return UI_CMD_DONE;
}

int print(const UiCommandCall& c) {
    OutputReportShown shown;
    // The printer becomes the output device of the plot window.
    plot_module().printMode = 1;
    // printMode is already set when the device opens. The memory error takes it back and stops;
    // other results go on to the plot window.
    if (prn_openPrintDevice() == PRN_ERR_NO_MEMORY) {
        plot_module().printMode = 0;
        ui_messageId(PRN_STR_NO_MEMORY);
        return UI_CMD_DONE;
    }
    plotpara_start(c.doc);
    return UI_CMD_DONE;
}

constexpr UiCommand kCommands[] = {
    {SEND_CMD_SEND_FILE, 0,
     [](const UiCommandCall&) {
         OutputReportShown shown;
         send_openDialog();
         return UI_CMD_DONE;
     }},
    {PLOT_CMD_SETUP, 0, plotterSetup},
    {QUICKPLOT_CMD_TEXT, 0,
     [](const UiCommandCall&) {
         OutputReportShown shown;
         plot_quickPlotRun(QUICKPLOT_TEXT);
         return UI_CMD_DONE;
     }},
    {QUICKPLOT_CMD_SYMBOL, 0,
     [](const UiCommandCall&) {
         OutputReportShown shown;
         plot_quickPlotRun(QUICKPLOT_SYMBOL);
         return UI_CMD_DONE;
     }},
    {PLOT_CMD_PLOT, UI_CMD_F_DOCUMENT,
     [](const UiCommandCall& c) {
         plotpara_start(c.doc);
         return UI_CMD_DONE;
     }},
    {CMD_PRINT, UI_CMD_F_DOCUMENT, print},
    {CMD_PAGE_SETUP, UI_CMD_F_DOCUMENT,
     [](const UiCommandCall& c) {
         OutputReportShown shown;
         prn_pageSetup(c.doc);
         return UI_CMD_DONE;
     }},
};

}  // namespace

int plot_registerCommands() {
    return ui_registerCommands(kCommands, int(std::size(kCommands)));
}
