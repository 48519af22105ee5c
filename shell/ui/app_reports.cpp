#include "shell/ui/app_reports.h"

#include "core/ui/core_reports.h"
#include "document/ui/doc_reports.h"
#include "fonts/ui/font_reports.h"
#include "shell/ui/app.h"

void app_tellReports() {
    core_tellUser();
    doc_tellUser();
    fonts_tellUser();
}

AppReportsShown::AppReportsShown() {
    ++app_state().eventDepth;
}

AppReportsShown::~AppReportsShown() {
    // The boxes shown count as this event still: what their events keep waits for the next.
    int32_t& depth = app_state().eventDepth;
    if (depth == 1) app_tellReports();
    if (depth > 0) --depth;
}
