/*
 * Hands the document model its text editing calls as function pointers, then gives the text and
 * symbol kinds their edit commands. Two of the calls are wrapped so that they do nothing without a
 * document in text edit mode.
 */
#include "fonts/ui/doc_provider.h"

#include "document/doc_services.h"
#include "document/document.h"
#include "fonts/ui/symbol_dialog.h"
#include "fonts/ui/text_dialog.h"
#include "fonts/ui/text_edit_draw.h"
#include "fonts/ui/text_editor.h"

void font_installDocUiServices() {
    DocTextEditServices edit{};
    edit.textDialog = text_textDialogService;
    edit.textEditExtent = text_editExtentOf;
    edit.textEditSelection = text_editSelectionOf;
    edit.textEditInsertText = text_editInsertText;
    edit.textEditStore = text_editSyncObject;
    edit.textEditEnd = text_editEnd;
    edit.hideEditorMarks = [](Document* doc) {
        if (doc && (doc->mode & DOC_MODE_TEXT_EDIT)) text_editHideMarks(doc);
    };
    edit.drawEditedObject = [](Document* doc, DocObject* obj, int16_t full) {
        if (doc && (doc->mode & DOC_MODE_TEXT_EDIT)) text_editDrawEdited(doc, obj, full);
    };
    doc_installTextEditServices(&edit);

    // The registered record is read first and only its edit member replaced, so the kind's other
    // services survive the second registration; a fresh record would drop them.
    ObjectKindServices texts = doc_objectKind(OBJ_KIND_TEXT);
    texts.edit = [](Document* doc, DocObject*) { return tool_editTextObject(doc); };
    doc_registerObjectKind(OBJ_KIND_TEXT, &texts);
    ObjectKindServices symbols = doc_objectKind(OBJ_KIND_SYMBOL);
    symbols.edit = [](Document* doc, DocObject*) { return obj_editSymbol(doc); };
    doc_registerObjectKind(OBJ_KIND_SYMBOL, &symbols);
}
