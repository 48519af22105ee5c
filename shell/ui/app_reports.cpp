#include "shell/ui/app_reports.h"

#include "document/ui/doc_reports.h"
#include "fonts/ui/font_reports.h"
#include "nodeedit/ui/node_mode.h"

void app_tellReports() {
    core_tellUser();
    doc_tellUser();
    fonts_tellUser();
    node_tellUser();
}
