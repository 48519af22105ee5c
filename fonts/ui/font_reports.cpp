/*
 * Empties the font library's report list and shows what it held as messages. A table gives the
 * code either a string resource or a fixed text; the report on line widths bypasses it because its
 * text must carry the number of lines.
 */
#include "fonts/ui/font_reports.h"

#include <cstdint>
#include <string>

#include "document/ui/doc_reports.h"
#include "fonts/font_cache.h"
#include "fonts/font_manager.h"
#include "fonts/text_layout.h"

namespace {

constexpr ReportText kTexts[] = {
    {FONT_REPORT_NO_INFO_TABLE, 0, "text:get_fontinfo:no memory for fontinfo-table"},
    {FONT_REPORT_CACHE_DIR_FAILED, RES_STR_FONTCACHE_DIR_FAILED, nullptr},
    {FONT_REPORT_NO_SPLINES, 0, "splines are not calculated due to a lack of memory !"},
    {FONT_REPORT_NOT_FOUND, RES_STR_FONT_NOT_FOUND, nullptr},
};

void tell(const UserReport& r) {
    if (r.code == FONT_REPORT_NO_LINE_WIDTHS) {
        const std::string text =
            "(text): no memory for array 'linewidth' (" + std::to_string(r.value) + " lines)";
        return docsvc_showText(text.c_str());
    }
    doc_tellReport(kTexts, "font", r.code, r.text.c_str());
}

}  // namespace

void fonts_tellUser() {
    for (const UserReport& r : font_reports().take())
        tell(r);
}
