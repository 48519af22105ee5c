/*
 * Turns result codes and kept reports of the document model into text and shows it through one
 * exit, docsvc_showText. A code becomes a string resource id through a lookup such as
 * docfile_resultMessage or through a ReportText table, and the resource is then loaded and shown.
 * A report that its table does not list still reaches the user as a line starting with "#".
 */
#include "document/ui/doc_reports.h"

#include <cstdint>
#include <string>

#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/services_record.h"
#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/doc_file.h"
#include "document/object_dialogs.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/undo.h"
#include "platform/numtext.h"
#include "resources/res_set.h"

namespace {

// A string id of 0 selects the fixed text in the third column; the other rows leave that column
// null.
constexpr ReportText kTexts[] = {
    {DOC_REPORT_NO_MEMORY, RES_STR_NO_MEMORY, nullptr},
    {DOC_REPORT_SYMBOL_NOT_FOUND, RES_STR_SYMBOL_NOT_FOUND, nullptr},
    {DOC_REPORT_NO_TEMPFILE, 0, "can_t open tempfile !!!"},
    {DOC_REPORT_NO_TEXT_MEMORY, 0, "CLIPBRD:paste_object:no memory for textline"},
};

}  // namespace

void docsvc_showText(const char* text) {
    if (auto show = core_services().showMessage) return show(text);
    core_traceMissingService("showMessage");
    // Without the service the text goes to the trace, passed as an argument so that a percent sign
    // in it is not read as a format.
    dbg_trace("%s", text);
}

void docsvc_showMessage(int id) {
    char text[260];
    if (!res_getString(id, text, sizeof text)) num_snprintf(text, sizeof text, "# %d", id);
    docsvc_showText(text);
}

void docsvc_showMessageWith(int id, const char* argument) {
    std::string text = docsvc_stringWith(id, argument);
    // The message box shows at most 259 characters.
    if (text.size() > 259) text.resize(259);
    docsvc_showText(text.c_str());
}

void doc_tellReport(std::span<const ReportText> table, const char* library, int32_t report,
                    const char* argument) {
    // The first row with the code wins. The argument reaches only resource texts; a fixed text is
    // shown as it stands.
    for (const ReportText& t : table) {
        if (t.report != report) continue;
        if (t.stringId) return docsvc_showMessageWith(t.stringId, argument);
        return docsvc_showText(t.text);
    }
    docsvc_showText(("# " + std::string(library) + " report " + std::to_string(report)).c_str());
}

void doc_tellFileResult(int result) {
    if (int id = docfile_resultNote(result)) docsvc_showMessage(id);
    // The save's message names no file ("%s" a blank), as it always did.
    if (int id = docfile_resultMessage(result)) docsvc_showMessageWith(id, " ");
}

void doc_tellResourcesMissing() {
    docsvc_showMessage(RES_STR_RESOURCES_MISSING);
}

void doc_tellUndoResult(int result) {
    if (int id = undo_resultMessage(result))
        docsvc_showMessage(id);
    else if (result == UNDO_ERR_SEEK)
        docsvc_showText("undo seek failure");
}

void doc_tellDialogAnswer(const ObjectGeometryValues& values, int answer) {
    // values.user is read only for an answer that has a message; it must then be null or point to
    // an ObjectFileDialog.
    const int id = objdlg_answerMessage(answer);
    if (!id) return;
    const auto* d = static_cast<const ObjectFileDialog*>(values.user);
    docsvc_showMessageWith(id, d ? d->rejected.c_str() : "");
}

void doc_tellUser() {
    for (const UserReport& r : obj_module().reports.take())
        doc_tellReport(kTexts, "document", r.code, r.text.c_str());
}
