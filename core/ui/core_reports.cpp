/*
 * Shows the messages core has collected, by turning each report code into a call of a user
 * interface service. core_tellUser takes the reports in order and hands them to tell, which picks
 * the service and builds the text. Where a service is not installed, a trace line takes the place
 * of the box.
 */
#include "core/ui/core_reports.h"

#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/services_record.h"
#include "core/user_reports.h"

namespace {

void message(const char* text) {
    // The slot is read once and tested before the call. Without it the text itself also goes to
    // the trace, so the content is not lost.
    if (auto show = core_services().showMessage) return show(text);
    core_traceMissingService("showMessage");
    dbg_trace("%s", text);
}

void tell(const UserReport& r) {
    switch (r.code) {
        case CORE_REPORT_TEMP_NOT_DELETED: {
            // Fixed buffer on the stack; it has to stay alive until message returns, so the call
            // sits inside this block.
            char text[256];
            dbg_format(text, sizeof text, "ERR del tf (%d) %s", int(r.value), r.text.c_str());
            return message(text);
        }
        case CORE_REPORT_LOOPS_ABOVE:
            return message("loopinfos: falsche loopzahl 1.");
        case CORE_REPORT_LOOPS_BELOW:
            return message("loopinfos: falsche loopzahl 2.");
        case CORE_REPORT_INTERNAL_ERROR:
            if (auto fatal = core_services().reportFatalError) return fatal(r.value, 0);
            return core_traceMissingService("reportFatalError");
        case CORE_REPORT_LOCK_NOTE:
            if (auto note = core_services().showNote) return note(r.text.c_str());
            return core_traceMissingService("showNote");
        default:
            dbg_trace("core report %d not known", int(r.code));
    }
}

}  // namespace

void core_tellUser() {
    for (const UserReport& r : core_reports().take())
        tell(r);
}
