/*
 * Edits the program's settings on a scratch copy and writes them back on confirmation.
 * app_settingsCmd runs the modal dialog; on creation get_settings_cb allocates one shared state
 * and loads it from the live modules, then passes control events to settingsControl. The unit,
 * tablet type, tablet size and directory lists stay in that state until OK hands them to apply,
 * while the text options and the port settings are edited in place by their own dialogs.
 * Destroying the window turns the confirmed flag into the shared dialog result and frees the
 * state, so nothing may touch the state after that.
 */
#include "shell/ui/settings_dialog.h"

#include <new>

#include "core/array.h"
#include "core/program_settings.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/ui/documents.h"
#include "fonts/font_manager.h"
#include "fonts/text_object.h"
#include "fonts/ui/font_choosers.h"
#include "fonts/ui/text_options.h"
#include "nodeedit/tablet.h"
#include "output/port.h"
#include "resources/res_set.h"
#include "shell/ui/port_dialogs.h"

using dlgkit::CANCEL;
using dlgkit::checkRadio;
using dlgkit::control;
using dlgkit::OK;

namespace {

enum : int { RES_STR_NO_TABLET = 2181 };

// The position in this table is the stored tablet type, so the order must stay as it is: CalComp
// is type 3.
constexpr const char* kTabletTypes[] = {
    "Kontron 16-Button", "GTCO",        "Aristo 16-Button",  "CalComp",
    "Summagraphics",     "SummaSketch", "Kontron  5-Button", "Aristo  5-Button",
};

// The controls without a function, hidden when the dialog opens.
constexpr int kUnused[] = {21, 18, 19, 20};

struct SettingsState {
    int32_t unit = 0;
    double width = 0, height = 0;
    // -1 stands for no tablet; the types of the table count from 0.
    int32_t tabletType = -1;
    // Working copies owned by this state and destroyed with it, whether the dialog was confirmed
    // or not.
    DynArray* fontDirs = nullptr;
    DynArray* logoDirs = nullptr;
    // Set while the controls are being filled; control events arriving then are dropped.
    bool busy = false;
    bool confirmed = false;
    int fontDirsChanged = 0;
    int logoDirsChanged = 0;
    ~SettingsState() {
        if (fontDirs) arr_destroy(fontDirs);
        if (logoDirs) arr_destroy(logoDirs);
    }
};

SettingsState*& settingsState() {
    static SettingsState* state = nullptr;
    return state;
}

// Row 0 is the entry for no tablet, so a type sits one row below its own number: type 3 selects
// row 4 of the nine, and -1 selects row 0. A type beyond the table, such as 8, also falls back to
// row 0.
void fillTabletTypes(WINDOW win, int32_t type) {
    WINDOW list = control(win, SETDLG_TABLET_TYPE);
    if (!list) return;
    char none[21] = "";
    res_getString(RES_STR_NO_TABLET, none, sizeof none);
    xvt_list_add(list, -1, none);
    for (const char* name : kTabletTypes)
        xvt_list_add(list, -1, name);
    const int count = xvt_list_count_all(list);
    const int row = type + 1 >= 0 && type + 1 < count ? type + 1 : 0;
    xvt_list_set_sel(list, row, true);
}

// The digitiser's port with the chosen type current, so that its defaults are the type's.
void editTabletPort(WINDOW win, const SettingsState& s) {
    PortBlock* block = port_block();
    if (!block) return;
    char title[64] = "";
    WINDOW list = control(win, SETDLG_TABLET_TYPE);
    xvt_list_get_elt(list, s.tabletType + 1, title, sizeof title);
    TabletModule& tablet = digi_module();
    // The live type is replaced just for the length of the port dialog and then put back, because
    // the choice counts only once apply stores it.
    const int32_t saved = tablet.tabletType;
    tablet.tabletType = s.tabletType;
    app_portSettingsDialog(&block->tabletPort, 0, title, digi_setDefaultSerialSettings);
    tablet.tabletType = saved;
}

// The flag accumulates: once one run of the path dialog has reported a change, a later run without
// one does not clear it, and apply still stores the list. Without a copy of the list there is
// nothing to edit.
void editDirectories(WINDOW win, int32_t list, DynArray* copy, int* changed, int listId) {
    if (!copy) return;
    *changed |= font_runPathDialog(list, copy);
    if (*changed) font_fillListBoxFromDirs(control(win, listId), copy);
}

// Directory lists are handed over only when edited; the other values are written each time. The
// save comes last so that it sees all of them.
void apply(const SettingsState& s) {
    TabletModule& tablet = digi_module();
    tablet.tabletType = s.tabletType;
    tablet.tabletConfigured = s.tabletType != -1;
    tablet.tabletWidth = s.width;
    tablet.tabletHeight = s.height;
    doc_module().settings.unit = s.unit;
    if (s.fontDirsChanged) font_setDirList(FONT_LIST_FONTS, s.fontDirs);
    if (s.logoDirsChanged) font_setDirList(FONT_LIST_LOGOS, s.logoDirs);
    cfg_saveSettings();
}

void settingsControl(WINDOW win, EVENT* ep, SettingsState& s) {
    const int id = ep->v.ctl.id;
    switch (id) {
        case SETDLG_MM:
        case SETDLG_MM + 1:
        case SETDLG_MM + 2:
            // The three radio buttons have consecutive ids, so the distance from the first is the
            // unit: control 5 gives unit 1.
            s.unit = id - SETDLG_MM;
            checkRadio(win, SETDLG_MM, 3, s.unit);
            break;
        case SETDLG_EDIT_FONT_DIRS:
            editDirectories(win, FONT_LIST_FONTS, s.fontDirs, &s.fontDirsChanged, SETDLG_FONT_DIRS);
            break;
        case SETDLG_EDIT_LOGO_DIRS:
            editDirectories(win, FONT_LIST_LOGOS, s.logoDirs, &s.logoDirsChanged, SETDLG_LOGO_DIRS);
            break;
        case SETDLG_TEXT_OPTIONS:
            // That dialog changes the value itself when confirmed.
            text_runOptionsDialog(nullptr, &text_module().textRefV, nullptr);
            break;
        case SETDLG_TABLET_PORT:
            editTabletPort(win, s);
            break;
        case SETDLG_TABLET_TYPE: {
            const int sel = xvt_list_get_sel_index(control(win, id));
            // Undoes the shift of fillTabletTypes: row 0 becomes -1 and row 4 becomes type 3.
            // Without a selected row the former type stays.
            if (sel >= 0) s.tabletType = sel - 1;
            break;
        }
        case SETDLG_TABLET_WIDTH:
        case SETDLG_TABLET_HEIGHT:
            // The number is read at each edit, so OK finds the current size even if the field was
            // not left before; a mere change of focus reads nothing.
            if (ep->v.ctl.ci.type == WC_EDIT && !ep->v.ctl.ci.v.edit.focus_change)
                (id == SETDLG_TABLET_WIDTH ? s.width : s.height) = ui_getDoubleField(win, id);
            break;
        case OK:
            apply(s);
            // Must be set before the window goes, since E_DESTROY derives the dialog result from
            // it.
            s.confirmed = true;
            xvt_vobj_destroy(win);
            // Returns instead of breaking: destroying the window leads to the deletion of s, which
            // the code after the switch would still use.
            return;
        case CANCEL:
            xvt_vobj_destroy(win);
            return;
        default:
            break;
    }
    // What is shown of a number is what was read.
    if (ui_isFieldLeaveEvent(ep, SETDLG_TABLET_WIDTH))
        ui_setDoubleField(win, SETDLG_TABLET_WIDTH, s.width);
    if (ui_isFieldLeaveEvent(ep, SETDLG_TABLET_HEIGHT))
        ui_setDoubleField(win, SETDLG_TABLET_HEIGHT, s.height);
}

}  // namespace

long get_settings_cb(WINDOW win, EVENT* ep) {
    SettingsState*& slot = settingsState();
    switch (ep->type) {
        case E_CREATE: {
            slot = new (std::nothrow) SettingsState;
            if (!slot) {
                xvt_dm_post_fatal_exit("get_settings_cb: not enough memory for db-statics !");
                // The slot is null here; E_DESTROY copes with that and reports the dialog as not
                // confirmed.
                xvt_vobj_destroy(win);
                break;
            }
            SettingsState& s = *slot;
            s.busy = true;
            s.unit = doc_module().settings.unit;
            checkRadio(win, SETDLG_MM, 3, s.unit);
            font_fillDirListBox(control(win, SETDLG_FONT_DIRS), FONT_LIST_FONTS);
            font_fillDirListBox(control(win, SETDLG_LOGO_DIRS), FONT_LIST_LOGOS);
            s.fontDirs = font_copyDirList(FONT_LIST_FONTS);
            s.logoDirs = font_copyDirList(FONT_LIST_LOGOS);
            for (int id : kUnused)
                dlgkit::show(win, id, false);
            const TabletModule& tablet = digi_module();
            fillTabletTypes(win, tablet.tabletType);
            s.width = tablet.tabletWidth;
            s.height = tablet.tabletHeight;
            s.tabletType = tablet.tabletType;
            ui_dialogResult() = 0;
            s.busy = false;
            ui_setDoubleField(win, SETDLG_TABLET_WIDTH, s.width);
            ui_setDoubleField(win, SETDLG_TABLET_HEIGHT, s.height);
            break;
        }
        case E_DESTROY:
            // The dialogs opened from this one set the shared result too.
            ui_dialogResult() = slot && slot->confirmed ? 1 : 0;
            // Also frees the two directory copies through the destructor; clearing the slot makes
            // late control events harmless to the freed state.
            delete slot;
            slot = nullptr;
            break;
        case E_CONTROL:
            if (slot && !slot->busy) settingsControl(win, ep, *slot);
            break;
        case E_CLOSE:
            // Closing the window acts like Cancel, as the confirmed flag is still false.
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}

int app_settingsCmd() {
    const int hook = ui_beforeModal(RES_DLG_SETTINGS, 0, 0);
    // Cleared beforehand, so that a dialog that fails to open counts as not confirmed.
    ui_dialogResult() = 0;
    xvt_dlg_create_res(WD_MODAL, RES_DLG_SETTINGS, EM_ALL, get_settings_cb, 0);
    ui_afterModal(doc_module().currentDocument, hook, 0);
    if (ui_dialogResult() != 1) return 0;
    cfg_saveSettings();
    return 1;
}
