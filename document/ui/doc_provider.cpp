/*
 * Connects the document model to its user interface by filling tables of function pointers and
 * installing them. Each service table starts zeroed, so an entry that is not assigned is null. The
 * object kinds are treated differently: their registered entry is read, a few functions are
 * replaced and the result is registered again, which is why the kinds have to exist beforehand.
 */
#include "document/ui/doc_provider.h"

#include <new>

#include "core/ui/progress.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/plugin_object.h"
#include "document/ui/doc_preview.h"
#include "document/ui/doc_registry.h"
#include "document/ui/doc_reports.h"
#include "document/ui/doc_window.h"
#include "document/ui/multicopy_dialog.h"
#include "document/ui/placed_docs.h"
#include "platform/text.h"

namespace {

// The document model's progress window: the box is the window's, freed when it closes.
ProgressBox* openProgress(const char* title, const char* subtext) {
    // Without memory the answer is null and no window opens; closeProgress accepts that null, so a
    // caller may pass it on unchecked.
    auto* box = new (std::nothrow) ProgressBox{};
    if (!box) return nullptr;
    text_copy(box->title, sizeof box->title, title ? title : "");
    text_copy(box->subtext, sizeof box->subtext, subtext ? subtext : "");
    ui_openProgress(box, 1);
    return box;
}
void closeProgress(ProgressBox* box) {
    if (!box) return;
    // The window is closed before its box is deleted, as the box belongs to the open window. The
    // pointer is invalid afterwards.
    ui_closeProgress(box);
    delete box;
}

}  // namespace

int docwin_askYesNoText(int defaultYes, const char* text) {
    // Passing the text as an argument keeps a percent sign in it, such as one in a file name, from
    // being read as a format.
    return ui_askYesNo(defaultYes, "%s", text);
}

void docwin_endWait() {
    sys_endWait();
}

void docwin_installDocServices() {
    DocWindowServices window{};
    window.invalidateRect = docwin_invalidateRect;
    window.isUpdateNeeded = docwin_isUpdateNeeded;
    window.updateWindow = docwin_update;
    window.drawHandleMark = docwin_drawHandleMark;
    window.handleHalfSize = docwin_handleHalfSize;
    window.setMenuItemTitle = docwin_setMenuItemTitle;
    window.setWindowTitle = doc_setWindowTitle;
    doc_installWindowServices(&window);

    DocPreviewServices preview{};
    preview.renderPreview = doc_renderPreview;
    preview.drawPreviewPlaceholder = doc_drawPreviewPlaceholder;
    doc_installPreviewServices(&preview);

    DocQuestionServices question{};
    question.askYesNo = docwin_askYesNoText;
    question.askTwo = [](const char* first, const char* second, const char* text) {
        // With no third button given, the answers are reduced to two: 0 for the first button, 1
        // for anything else.
        return ui_askThree(first, second, nullptr, "%s", text) == 0 ? 0 : 1;
    };
    question.beginWait = sys_beginWait;
    question.endWait = docwin_endWait;
    question.openProgress = openProgress;
    question.closeProgress = closeProgress;
    question.multipleCopyDialog = obj_multipleCopyDialog;
    doc_installQuestionServices(&question);

    // Starting from the registered entry keeps the functions that are not replaced here; an empty
    // table would lose them.
    ObjectKindServices placed = doc_objectKind(OBJ_KIND_PLACED_DOC);
    placed.edit = [](Document* doc, DocObject*) { return obj_placedDocumentDialog(doc); };
    placed.attachCopy = obj_attachPlacedCopy;
    placed.release = [](Document* doc, DocObject* obj) { obj_releasePlacedDocument(doc, obj); };
    doc_registerObjectKind(OBJ_KIND_PLACED_DOC, &placed);
    ObjectKindServices plugin = doc_objectKind(OBJ_KIND_PLUGIN);
    plugin.edit = [](Document* doc, DocObject* obj) {
        const int edited = obj_editPluginObject(doc, obj);
        // Only the missing owner is handled here: the user sees a message with the object's name
        // and the result becomes 0. Other results are passed on unchanged.
        if (edited != PLUGOBJ_E_NO_OWNER) return edited;
        docsvc_showMessageWith(RES_STR_PLUGIN_MISSING, obj->name);
        return 0;
    };
    doc_registerObjectKind(OBJ_KIND_PLUGIN, &plugin);
}
