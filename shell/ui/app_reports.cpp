#include "shell/ui/app_reports.h"

#include "document/ui/doc_reports.h"
#include "exchange/ui/bitmap_object.h"
#include "exchange/ui/import_reports.h"
#include "fonts/ui/font_reports.h"
#include "nodeedit/ui/node_mode.h"
#include "shapes/ui/shape_reports.h"

void app_tellReports() {
    core_tellUser();
    doc_tellUser();
    fonts_tellUser();
    node_tellUser();
    // What a shape operation kept outside the shape commands (the tool compensation of a job).
    shapes_tellUser();
    imp_tellUser();
    preview_tellUser();
}
