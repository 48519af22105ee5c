#include "document/ui/doc_reports.h"

#include "document/doc_calls.h"
#include "document/doc_file.h"
#include "document/objects.h"
#include "document/undo.h"

void doc_tellFileResult(int result) {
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
