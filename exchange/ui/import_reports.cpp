/*
 * Takes the import's collected reports and shows each one through core's message service, or
 * writes it to the trace when that service is not installed.
 */
#include "exchange/ui/import_reports.h"

#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/services_record.h"
#include "exchange/import.h"

void imp_tellUser() {
    for (const UserReport& r : imp_module().reports.take()) {
        // Every report of the import carries its finished text.
        if (auto show = core_services().showMessage) {
            show(r.text.c_str());
        } else {
            core_traceMissingService("showMessage");
            dbg_trace("%s", r.text.c_str());
        }
    }
}
