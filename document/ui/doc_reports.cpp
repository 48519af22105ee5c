#include "document/ui/doc_reports.h"

#include <cstdint>
#include <string>

#include "document/contour_object.h"
#include "document/doc_calls.h"
#include "document/doc_file.h"
#include "document/object_dialogs.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/undo.h"

namespace {

constexpr ReportText kTexts[] = {
    {DOC_REPORT_NO_MEMORY, RES_STR_NO_MEMORY, nullptr},
    {DOC_REPORT_SYMBOL_NOT_FOUND, RES_STR_SYMBOL_NOT_FOUND, nullptr},
    {DOC_REPORT_NO_TEMPFILE, 0, "can_t open tempfile !!!"},
    {DOC_REPORT_NO_TEXT_MEMORY, 0, "CLIPBRD:paste_object:no memory for textline"},
};

}  // namespace

void doc_tellReport(std::span<const ReportText> table, const char* library, int32_t report,
                    const char* argument) {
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
    const int id = objdlg_answerMessage(answer);
    if (!id) return;
    const auto* d = static_cast<const ObjectFileDialog*>(values.user);
    docsvc_showMessageWith(id, d ? d->rejected.c_str() : "");
}

void doc_tellUser() {
    for (const UserReport& r : obj_module().reports.take())
        doc_tellReport(kTexts, "document", r.code, r.text.c_str());
}
