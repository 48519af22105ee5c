/*
 * Tells the user the output side's reports, by beep or message box. Sounds and notices go out at
 * once; the rest wait until output_tellReport takes and shows them.
 */
#include "output/ui/output_reports.h"

#include <string>

#include "core/core_services.h"
#include "core/services_record.h"
#include "core/ui/ui_screen.h"
#include "output/output_report.h"
#include "output/plot_state.h"
#include "output/ui/plot_window.h"

namespace {

void show(const UserReport& report) {
    const std::string text = outrep_text(report);
    // Without the service the report is not shown, only the missing service is traced.
    if (auto message = core_services().showMessage)
        message(text.c_str());
    else
        core_traceMissingService("showMessage");
}

}  // namespace

void output_tellReport() {
    for (const UserReport& report : outrep_take())
        show(report);
}

int output_tellAtOnce(const UserReport& report, int32_t severity) {
    if (severity == OUTREP_SOUND) {
        sys_beep();
        return 1;
    }
    if (severity != OUTREP_NOTICE) return 0;
    show(report);
    return 1;
}

bool output_tellsInside() {
    return !plot_module().jobRunning;
}

// All instances share the plot window module's reportHolds.
OutputReportShown::OutputReportShown() : ReportsShown(plotwin_module().reportHolds) {}
