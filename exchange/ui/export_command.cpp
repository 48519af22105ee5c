/*
 * Carries out the export command, from the choice of file and scale to the written file.
 * exp_exportCommand runs the save dialog, then the scale dialog, saves the settings and exports
 * under a progress box; cancelling either dialog ends it before anything is written. The scale
 * dialog keeps height, width and divisor in one record, and a valid edit of one recomputes the
 * others from the page size. The divisor is the reciprocal of the scale handed back to the caller.
 */
#include "exchange/ui/export_command.h"

#include <cstring>
#include <string>

#include "core/program_settings.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/progress.h"
#include "core/ui/ui_commands.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/document.h"
#include "exchange/export.h"
#include "exchange/ui/file_dialog.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// The scale dialog's working record.
struct ScaleDialogState {
    // Points to the caller's variable, which is written on confirmation alone, so a cancelled
    // dialog leaves it as it was.
    double* scale = nullptr;
    int unit = 0;
    double pageHeight = 0, pageWidth = 0;  // mm
    double height = 0, width = 0, divisor = 1;
    bool refreshing = false;  // the dialog writes its own fields
};

// Travels to the dialog as the window's data. It lives on the stack of exp_scaleDialog, which is
// enough because the dialog is modal.
struct ScaleDialogCall {
    Document* document;
    double* scale;
};

// The module's record: the scale dialog's state while it runs.
struct ExportUiModule {
    ScaleDialogState* scaleState = nullptr;
};
ExportUiModule gModule;

// A type without a row falls back to EPS. Callers use the row of the result without a null check
// and so rely on EPS having one.
int32_t typeOf(int32_t type) {
    return exp_typeRow(type) ? type : EXP_TYPE_EPS;
}

// Setting a field can raise an edit event of its own, which the refreshing flag makes the handler
// ignore. The field named by except is left alone so that the user's typing is not rewritten; 0
// refreshes all three.
void show(WINDOW win, ScaleDialogState& s, int except) {
    s.refreshing = true;
    if (except != EXPDLG_HEIGHT) dlgkit::setLength(win, EXPDLG_HEIGHT, s.height, s.unit);
    if (except != EXPDLG_WIDTH) dlgkit::setLength(win, EXPDLG_WIDTH, s.width, s.unit);
    if (except != EXPDLG_DIVISOR) ui_setDoubleField(win, EXPDLG_DIVISOR, s.divisor);
    s.refreshing = false;
}

// A new height or width: the divisor follows unless the length or the divisor is too small.
void lengthChanged(WINDOW win, ScaleDialogState& s, int id) {
    const bool isHeight = id == EXPDLG_HEIGHT;
    const double length = dlgkit::getLength(win, id, s.unit);
    // Written as a negated comparison so that NaN is turned away too.
    if (!(length > 0.01)) return;
    // On a page 297 high and 210 wide, a typed height of 148.5 gives the divisor 2 and the width
    // 105.
    const double n = (isHeight ? s.pageHeight : s.pageWidth) / length;
    if (!(n > 0.001)) return;
    s.divisor = n;
    if (isHeight) {
        s.height = length;
        s.width = s.pageWidth / n;
    } else {
        s.width = length;
        s.height = s.pageHeight / n;
    }
    show(win, s, id);
}

void divisorChanged(WINDOW win, ScaleDialogState& s) {
    const double n = ui_getDoubleField(win, EXPDLG_DIVISOR);
    // The divisor is stored before it is checked, so confirm sees and refuses a value that is too
    // small, while the lengths keep their last valid values.
    s.divisor = n;
    if (!(n > 0.001)) return;
    s.width = s.pageWidth / n;
    s.height = s.pageHeight / n;
    show(win, s, EXPDLG_DIVISOR);
}

void confirm(WINDOW win, ScaleDialogState& s) {
    // A refused divisor, NaN included, leaves the dialog open with the field selected for
    // correction. The limit also keeps the reciprocal from exceeding 1000.
    if (!(s.divisor >= 0.001)) {
        dlgkit::selectField(win, EXPDLG_DIVISOR);
        xvt_scr_beep();
        return;
    }
    *s.scale = 1 / s.divisor;
    ui_dialogResult() = 1;
    xvt_vobj_destroy(win);
}

void showError(const char* path) {
    char text[512] = "";
    res_getString(RES_STR_EXPORT_NOT_SAVED, text, sizeof text);
    std::string told = text;
    // The path is inserted by hand and the finished text is passed as an argument, so a percent
    // sign in the path is not taken for a format.
    if (size_t at = told.find("%s"); at != std::string::npos) told.replace(at, 2, path);
    ui_message("%s", told.c_str());
}

}  // namespace

void exp_proposeFile(const Document* doc, int32_t type, FileSpec* out) {
    if (!out) return;
    *out = FileSpec{};
    out->dir = exp_settings().directory;
    text_copy(out->type, sizeof out->type, exp_typeRow(typeOf(type))->extension);
    // An untitled or absent document leaves the proposed name empty. Otherwise the name loses what
    // follows its last dot, as the extension is kept separately in type.
    if (doc && !(doc->flags & DOC_F_UNTITLED)) {
        text_copy(out->name, sizeof out->name, doc->file.name);
        if (char* dot = std::strrchr(out->name, '.')) *dot = 0;
    }
}

void exp_typedName(const char* chosen, int32_t type, char* out, size_t size) {
    if (!out || size == 0) return;
    std::string name = chosen ? chosen : "";
    // The cut is at the first dot, so "plan.v2.old" becomes "plan" followed by the extension of
    // the type.
    if (size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    name += '.';
    name += exp_typeRow(typeOf(type))->extension;
    text_copy(out, size, name.c_str());
}

long export_scale_dlg_cb(WINDOW win, EVENT* ep) {
    auto start = [&](ScaleDialogState* s) {
        const auto* call = reinterpret_cast<const ScaleDialogCall*>(xvt_vobj_get_data(win));
        if (!call || !call->scale) return false;
        // Starting from 0 makes every way of closing other than confirm count as cancelled.
        ui_dialogResult() = 0;
        s->scale = call->scale;
        s->unit = call->document ? call->document->unit : 0;
        s->pageHeight = call->document ? call->document->pageHeight : 0;
        s->pageWidth = call->document ? call->document->pageWidth : 0;
        s->height = s->pageHeight;
        s->width = s->pageWidth;
        // A scale that is zero or negative has no usable reciprocal, so the dialog then starts
        // with divisor 1.
        s->divisor = *call->scale > 0 ? 1 / *call->scale : 1;
        dlgkit::setLength(win, EXPDLG_PAGE_HEIGHT, s->pageHeight, s->unit);
        dlgkit::setLength(win, EXPDLG_PAGE_WIDTH, s->pageWidth, s->unit);
        show(win, *s, 0);
        return true;
    };
    auto handle = [&](ScaleDialogState* s) {
        if (ep->type == E_CLOSE) {
            xvt_vobj_destroy(win);
            return;
        }
        if (ep->type != E_CONTROL) return;
        const int id = ep->v.ctl.id;
        if (id == dlgkit::OK) return confirm(win, *s);
        if (id == dlgkit::CANCEL) return xvt_vobj_destroy(win);
        if (id != EXPDLG_HEIGHT && id != EXPDLG_WIDTH && id != EXPDLG_DIVISOR) return;
        // Events caused by show are dropped here; otherwise a refresh would be handled as typing
        // and start another recalculation.
        if (s->refreshing || ep->v.ctl.ci.type != WC_EDIT) return;
        if (ep->v.ctl.ci.v.edit.focus_change) {
            // a field left shows what the record holds
            if (!ep->v.ctl.ci.v.edit.active) {
                show(win, *s, 0);
            }
            return;
        }
        if (id == EXPDLG_DIVISOR)
            divisorChanged(win, *s);
        else
            lengthChanged(win, *s, id);
    };
    return dlgkit::handleWithState(win, ep, gModule.scaleState, start, handle);
}

int exp_scaleDialog(Document* doc, double* scale) {
    if (!scale) return 0;
    ScaleDialogCall call{doc, scale};
    return dlgkit::runModal(RES_DLG_EXPORT_SCALE, export_scale_dlg_cb, &call, doc);
}

void exp_exportCommand(Document* doc) {
    if (!doc) return;
    ExportSettings& settings = exp_settings();
    FileSpec spec;
    exp_proposeFile(doc, settings.type, &spec);
    int32_t type = typeOf(settings.type);
    uint32_t flags = FDLG_EXPORT_TEXT;
    if (fdlg_saveDialog(&spec, RES_STR_EXPORT_TITLE, RES_STR_EXPORT_FILTER, &type, FDLG_NO_TEXT,
                        FDLG_NO_TEXT, nullptr, &flags) != FDLG_CHOSEN)
        return;
    // The dialog may have changed the type, so it is checked again before its row is used below.
    type = typeOf(type);
    settings.type = type;
    double scale = 1.0;
    // Cancelling here keeps the new type in memory, but the directory is not taken over and the
    // settings are not saved by this command.
    if (!exp_scaleDialog(doc, &scale)) return;

    char name[sizeof spec.name];
    exp_typedName(spec.name, type, name, sizeof name);
    text_copy(spec.name, sizeof spec.name, name);
    text_copy(spec.type, sizeof spec.type, exp_typeRow(type)->extension);
    settings.directory = spec.dir;
    // The settings are saved ahead of the export, so the chosen folder and type are remembered
    // even if writing fails.
    cfg_saveSettings();
    char path[SZ_PATH + SZ_FNAME];
    if (fsys_joinPath(&spec, path, sizeof path) != 0) return;

    ProgressBox box{};
    res_getString(RES_STR_EXPORT_TITLE, box.title, sizeof box.title);
    char typeName[64] = "";
    res_getString(exp_typeRow(type)->nameId, typeName, sizeof typeName);
    const std::string subtext = std::string(typeName) + " : " + path;
    text_copy(box.subtext, sizeof box.subtext, subtext.c_str());
    ui_openProgress(&box, 1);
    ui_updateProgress(&box);
    // The export reports its steps through a pointer to box, which therefore has to outlive the
    // call.
    const ExportProgress progress{&box, ui_progressStep};
    const int result = exp_exportFile(doc, path, type, scale, &progress);
    // The progress box is closed before the result is looked at, so it is gone on success and
    // failure alike when a message appears.
    ui_closeProgress(&box);
    // A file that cannot even be begun is told as well: the user asked for it.
    if (result == EXP_ERR_WRITE || result == EXP_CANCELLED || result == EXP_ERR_CREATE)
        showError(path);
}

int exp_registerCommands() {
    // Static storage keeps the command's description valid after this function returns.
    static constexpr UiCommand kExport{CMD_EXPORT, UI_CMD_F_DOCUMENT,
                                       ui_onDocument<exp_exportCommand>};
    return ui_registerCommands(&kExport, 1);
}
