#include "output/ui/output_reports.h"

#include <string>

#include "core/core_services.h"
#include "core/services_record.h"
#include "core/ui/ui_screen.h"
#include "output/output_report.h"
#include "output/plot_state.h"
#include "output/ui/plot_window.h"

namespace {

void show(const OutputReportEntry& entry) {
    const std::string text = outrep_text(entry);
    if (auto message = core_services().showMessage)
        message(text.c_str());
    else
        core_traceMissingService("showMessage");
}

}  // namespace

void output_tellReport() {
    for (const OutputReportEntry& entry : outrep_take())
        if (!entry.told && entry.severity != OUTREP_SOUND) show(entry);
}

int output_tellAtOnce(const OutputReportEntry& entry) {
    if (entry.severity == OUTREP_SOUND) {
        sys_beep();
        return 1;
    }
    if (entry.severity != OUTREP_NOTICE) return 0;
    show(entry);
    return 1;
}

OutputReportShown::OutputReportShown() {
    ++plotwin_module().reportHolds;
}

OutputReportShown::~OutputReportShown() {
    // While a job runs, the window events it lets through are no place for its message boxes.
    if (--plotwin_module().reportHolds == 0 || !plot_module().jobRunning) output_tellReport();
}
