#include "output/output_report.h"

#include <new>
#include <utility>

#include "core/debug_trace.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "resources/res_set.h"

void outrep_keep(int32_t messageId, std::string text, int32_t severity) {
    OutputReportEntry entry{messageId, std::move(text), severity, false};
    dbg_trace("output report %d %s", int(messageId), entry.text.c_str());
    if (auto tell = output_services().reportKept) entry.told = tell(entry) != 0;
    try {
        plot_module().report.entries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        // memory short even for this: the trace line stays
    }
}

void outrep_keepText(std::string text) {
    outrep_keep(0, std::move(text));
}

std::vector<OutputReportEntry> outrep_take() {
    return std::exchange(plot_module().report.entries, {});
}

std::string outrep_text(const OutputReportEntry& entry) {
    if (!entry.text.empty() || !entry.messageId) return entry.text;
    char text[260];
    if (!res_getString(entry.messageId, text, sizeof text))
        return "# " + std::to_string(entry.messageId);
    return text;
}
