#include "document/doc_calls.h"

#include "core/core_services.h"
#include "platform/numtext.h"
#include "resources/res_set.h"

void docsvc_showMessage(int id) {
    char text[260];
    if (!res_getString(id, text, sizeof text)) num_snprintf(text, sizeof text, "# %d", id);
    if (auto show = core_services().showMessage) return show(text);
    core_traceMissingService("showMessage");
    dbg_trace("%s", text);
}
