/*
 * Shows a document's information texts in a modal dialog and, on OK, takes the edited fields back
 * into the document. The document travels as the dialog's data pointer, so the event handler finds
 * it again at each event. Filling converts the texts from OEM to ANSI and taking them back
 * converts the other way. The answer passes through the shared ui_dialogResult, which the caller
 * clears before the dialog opens and reads after it has closed.
 */
#include "document/ui/info_dialog.h"

#include <string>

#include "core/program_settings.h"
#include "core/ui/ui_screen.h"
#include "document/document.h"
#include "document/ui/documents.h"
#include "platform/codepage.h"
#include "platform/text.h"

namespace {

constexpr int kOk = 1, kCancel = 2, kTexts = 8;
constexpr int kFieldBytes = 512;

Document* documentOf(WINDOW dlg) {
    return reinterpret_cast<Document*>(xvt_vobj_get_data(dlg));
}

// Document texts are OEM, the dialog's ANSI.
void show(WINDOW dlg, int id, std::string_view oem) {
    if (WINDOW c = xvt_win_get_ctl(dlg, id)) xvt_vobj_set_title(c, cp_oemToAnsi(oem).c_str());
}

// Cuts the text to its stored length while still in ANSI, before any conversion. A control that is
// not there reads as an empty text.
std::string fieldText(WINDOW dlg, int id, size_t chars) {
    char buf[kFieldBytes] = "";
    if (WINDOW c = xvt_win_get_ctl(dlg, id)) xvt_vobj_get_title(c, buf, sizeof buf);
    std::string text = buf;
    if (text.size() > chars) text.resize(chars);
    return text;
}

void create(WINDOW dlg, Document* doc) {
    show(dlg, INFO_EDITOR, text_view(doc->editor, sizeof doc->editor));
    show(dlg, INFO_DATE, text_view(doc->date, sizeof doc->date));
    show(dlg, INFO_REMARKS, doc->remarks);
    const DocumentSettings& s = doc_module().settings;
    for (int i = 0; i < kTexts; ++i) {
        show(dlg, INFO_TEXT_FIRST + i, doc->infoTexts[size_t(i)]);
        // An empty label setting keeps the label the dialog resource brings.
        const std::string_view label = text_view(s.infoLabels[i], sizeof s.infoLabels[i]);
        if (!label.empty())
            if (WINDOW c = xvt_win_get_ctl(dlg, INFO_LABEL_FIRST + i))
                xvt_vobj_set_title(c, std::string(label).c_str());
    }
}

// Takes the fields into the document; true when anything changed.
bool apply(WINDOW dlg, Document* doc) {
    bool changed = false;
    // Compares before copying, since the copy overwrites the old text. Returns the ANSI form
    // because the creator setting below takes the name unconverted.
    auto fixed = [&](char* field, size_t size, int id, size_t chars) {
        const std::string ansi = fieldText(dlg, id, chars);
        const std::string oem = cp_ansiToOem(ansi);
        changed |= text_view(field, size) != oem;
        text_copy(field, size, oem);
        return ansi;
    };
    auto held = [&](std::string& field, int id, size_t chars) {
        std::string oem = cp_ansiToOem(fieldText(dlg, id, chars));
        changed |= field != oem;
        field = std::move(oem);
    };
    const std::string editor =
        fixed(doc->editor, sizeof doc->editor, INFO_EDITOR, DOC_EDITOR_CHARS);
    // The editor's name is taken over even when the document did not change, which is why OK saves
    // the settings in either case.
    DocumentSettings& s = doc_module().settings;
    text_copy(s.creator, sizeof s.creator, editor);
    fixed(doc->date, sizeof doc->date, INFO_DATE, DOC_DATE_CHARS);
    held(doc->remarks, INFO_REMARKS, DOC_REMARKS_CHARS);
    for (int i = 0; i < kTexts; ++i)
        held(doc->infoTexts[size_t(i)], INFO_TEXT_FIRST + i, DOC_INFO_TEXT_CHARS);
    return changed;
}

}  // namespace

long doc_infoDialogEvent(WINDOW dlg, EVENT* ep) {
    Document* doc = documentOf(dlg);
    if (!doc || !ep) return 0;
    switch (ep->type) {
        case E_CREATE:
            create(dlg, doc);
            break;
        case E_CONTROL:
            if (ep->v.ctl.id == kOk) {
                // A change that is not marked could be lost on closing.
                if (apply(dlg, doc)) doc_setModified(doc, 1);
                ui_dialogResult() = 1;
                cfg_saveSettings();
                xvt_vobj_destroy(dlg);
            } else if (ep->v.ctl.id == kCancel) {
                ui_dialogResult() = 0;
                xvt_vobj_destroy(dlg);
            }
            break;
        case E_CLOSE:
            // Leaves the result at the 0 set before the dialog opened, so closing counts as
            // cancelling.
            xvt_vobj_destroy(dlg);
            break;
        default:
            break;
    }
    return 0;
}

int doc_infoDialog(Document* doc) {
    if (!doc) return 0;
    const int hook = ui_beforeModal(RES_DLG_INFO, 0, 0);
    ui_dialogResult() = 0;
    xvt_dlg_create_res(WD_MODAL, RES_DLG_INFO, EM_ALL, doc_infoDialogEvent,
                       reinterpret_cast<long>(doc));
    ui_afterModal(doc, hook, 0);
    return ui_dialogResult();
}
