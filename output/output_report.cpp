/*
 * Offers each report to the service that can tell it at once, keeps the untold ones in the plot
 * module, and finds the text for a report.
 */
#include "output/output_report.h"

#include <utility>

#include "core/debug_trace.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "resources/res_set.h"

void outrep_keep(int32_t messageId, std::string text, int32_t severity) {
    UserReport report{messageId, 0, std::move(text)};
    dbg_trace("output report %d %s", int(messageId), report.text.c_str());
    // A report told here is finished; keeping it too would show it twice.
    if (auto tell = output_services().reportKept; tell && tell(report, severity)) return;
    if (severity == OUTREP_SOUND) return;
    plot_module().report.keep(report.code, report.value, std::move(report.text));
}

void outrep_keepText(std::string text) {
    outrep_keep(0, std::move(text));
}

std::vector<UserReport> outrep_take() {
    return plot_module().report.take();
}

std::string outrep_text(const UserReport& report) {
    // Code 0 has no resource to look up, so its text is returned even when empty.
    if (!report.text.empty() || !report.code) return report.text;
    char text[260];
    if (!res_getString(report.code, text, sizeof text)) return "# " + std::to_string(report.code);
    return text;
}
