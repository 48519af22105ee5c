/*
 * Carries out menu commands with small handlers that share one signature, and ties them to command
 * ids in a constant table. menu_registerCommands hands that table over; menu_dispatchCommand finds
 * an entry by id and runs it with the focus window, its document and the key state. The document
 * flag of an entry decides when it runs: handlers with the flag use the document and the window
 * unchecked, because the dispatcher has tested both by then. Handlers that recompute the view do
 * so before they ask for a redraw.
 */
#include "shell/ui/menu_dispatch.h"

#include "core/message_bus.h"
#include "core/ui/ui_commands.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/clip_commands.h"
#include "document/ui/doc_recent.h"
#include "document/ui/documents.h"
#include "document/undo.h"
#include "shell/ui/app_reports.h"
#include "shell/ui/delete_files.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/language.h"
#include "shell/ui/menus.h"
#include "shell/ui/screen_cache.h"
#include "shell/ui/settings_dialog.h"
#include "shell/ui/tools.h"
#include "shell/ui/view.h"

namespace {

int newDocument(const UiCommandCall&) {
    doc_create(nullptr, DOC_CREATE_NEW);
    return UI_CMD_DONE;
}

int openDocument(const UiCommandCall&) {
    doc_create(nullptr, DOC_CREATE_OPEN);
    return UI_CMD_DONE;
}

int deleteFiles(const UiCommandCall&) {
    fdlg_deleteFilesCmd();
    fdlg_deleteFilesDialogInit();
    fdlg_freeDeleteState();
    return UI_CMD_DONE;
}

// Runs without the document flag, so the window may be null or the task window; both are left out
// of the redraw.
int settings(const UiCommandCall& c) {
    // The new unit shows at once.
    if (app_settingsCmd() && c.window && c.window != TASK_WIN)
        xvt_dwin_invalidate_rect(c.window, nullptr);
    return UI_CMD_DONE;
}

// The question is put for the module's current document, which need not be the focus window's; a
// refusal leaves the program running.
int quit(const UiCommandCall&) {
    if (app_mayQuit(doc_module().currentDocument)) xvt_app_destroy();
    return UI_CMD_DONE;
}

int about(const UiCommandCall&) {
    app_showAboutBox();
    return UI_CMD_DONE;
}

int help(const UiCommandCall&) {
    // Without a help document there is nothing to show.
    if (!lang_helpFile().empty()) xvt_app_open_document(lang_helpFile().c_str());
    return UI_CMD_DONE;
}

int layout(const UiCommandCall& c) {
    // Cleared before the dialog opens, so the flag stays off even when the dialog answers false
    // and nothing is redrawn.
    c.doc->flags &= ~DOC_F_NEW;
    if (doc_layoutDialog(c.doc)) {
        view_showWholePage(c.doc, nullptr);
        view_recomputeView(c.doc, 0);
        view_invalidateObjectCache(c.doc, nullptr);
        xvt_dwin_invalidate_rect(c.window, nullptr);
    }
    return UI_CMD_DONE;
}

// A change of the selection shows in the menus at once.
template <auto F>
int select(const UiCommandCall& c) {
    F(c.doc);
    menu_updateDocumentMenus(c.doc);
    return UI_CMD_DONE;
}

int cut(const UiCommandCall& c) {
    // What could not be copied stays in the document.
    if (!clip_cutSelection(c.doc)) return UI_CMD_DONE;
    if (menu_isKnownCommand(CMD_PASTE)) xvt_menu_set_item_enabled(c.window, CMD_PASTE, true);
    menu_updateDocumentMenus(c.doc);
    return UI_CMD_DONE;
}

int copy(const UiCommandCall& c) {
    // Paste is enabled only after a successful copy and for a known id; the rest of the menu
    // refresh is left to the dispatcher.
    if (clip_copySelection(c.doc) && menu_isKnownCommand(CMD_PASTE))
        xvt_menu_set_item_enabled(c.window, CMD_PASTE, true);
    return UI_CMD_DONE;
}

int erase(const UiCommandCall& c) {
    obj_deleteWithUndo(c.doc, nullptr, UNDO_DELETE);
    menu_updateDocumentMenus(c.doc);
    return UI_CMD_DONE;
}

int wholePage(const UiCommandCall& c) {
    // -1 marks an empty view history: the menu update enables CMD_VIEW_PREVIOUS (1027) only while
    // this field differs from -1.
    c.doc->viewHistoryTop = -1;
    view_showWholePage(c.doc, nullptr);
    view_recomputeView(c.doc, 0);
    view_updateScrollBars(c.doc);
    view_invalidateDrawing(c.doc, 1);
    return UI_CMD_DONE;
}

int redraw(const UiCommandCall& c) {
    view_recomputeView(c.doc, 0);
    view_updateScrollBars(c.doc);
    xvt_dwin_invalidate_rect(c.window, nullptr);
    return UI_CMD_DONE;
}

// A view flag switched: the layout recomputed and what it shows drawn again.
void toggleView(Document* doc, uint32_t flag) {
    // Flips the bit, so flag must hold exactly one view flag; a combination would match no case
    // below and end in the default.
    doc->viewFlags ^= flag;
    WINDOW win = doc->window;
    // The status line is the document's bar.
    if (flag == VIEW_F_STATUS && doc->itemBar) {
        // The hidden bit is the reverse of the view flag. It is settled before the view is
        // recomputed, which then starts from the bar's new state.
        if (doc->viewFlags & VIEW_F_STATUS)
            doc->itemBar->flags &= ~BAR_F_HIDDEN;
        else
            doc->itemBar->flags |= BAR_F_HIDDEN;
    }
    view_recomputeView(doc, 0);
    switch (flag) {
        case VIEW_F_SNAP:
            return;
        case VIEW_F_GRID:
            view_updateScrollBars(doc);
            view_invalidateDrawing(doc, 0);
            return;
        case VIEW_F_MARGINS:
            view_updateScrollBars(doc);
            break;
        // Rulers, status line and tool bar end here. Unlike the margins they also drop the object
        // cache before the whole window is redrawn.
        default:
            view_invalidateObjectCache(doc, nullptr);
            view_updateScrollBars(doc);
            break;
    }
    xvt_dwin_invalidate_rect(win, nullptr);
}

// The flag is a template argument because a table row has room for an id, flags and a function,
// but for no further data.
template <uint32_t Flag>
int toggle(const UiCommandCall& c) {
    toggleView(c.doc, Flag);
    return UI_CMD_DONE;
}

int preferences(const UiCommandCall& c) {
    if (view_preferencesCmd(c.doc)) {
        view_invalidateObjectCache(c.doc, nullptr);
        view_invalidateDrawing(c.doc, 0);
    }
    return UI_CMD_DONE;
}

constexpr int32_t kDoc = UI_CMD_F_DOCUMENT;

// A new command needs a row here. Rows with 0 run even when no document has the focus; rows with
// kDoc wait for the dispatcher's document and mode checks.
constexpr UiCommand kCommands[] = {
    {CMD_NEW, 0, newDocument},
    {CMD_OPEN, 0, openDocument},
    {CMD_DELETE_FILES, 0, deleteFiles},
    {CMD_SETTINGS, 0, settings},
    {CMD_FILE_QUIT, 0, quit},
    {CMD_ABOUT, 0, about},
    {CMD_ABOUT_HOOK, 0, about},
    {CMD_HELP, 0, help},
    {CMD_LAYOUT, kDoc, layout},
    {CMD_SELECT_ALL, kDoc, select<sel_selectAll>},
    {CMD_SELECT_NONE, kDoc, select<sel_clear>},
    {CMD_INVERT_SELECTION, kDoc, select<sel_invert>},
    {CMD_SELECT_SAME_COLOUR, kDoc, select<sel_selectSameColour>},
    {CMD_CUT, kDoc, cut},
    {CMD_COPY, kDoc, copy},
    {CMD_DELETE, kDoc, erase},
    {CMD_ROTATE, kDoc, ui_onDocument<tool_rotateCmd>},
    {CMD_SLANT, kDoc, ui_onDocument<tool_slantCmd>},
    {CMD_VIEW_ALL_OBJECTS, kDoc, ui_onDocument<view_showAllObjects>},
    {CMD_VIEW_PAGE, kDoc, wholePage},
    {CMD_VIEW_PREVIOUS, kDoc, ui_onDocument<view_showPreviousView>},
    {CMD_REDRAW, kDoc, redraw},
    {CMD_GRID, kDoc, toggle<VIEW_F_GRID>},
    {CMD_SNAP, kDoc, toggle<VIEW_F_SNAP>},
    {CMD_RULERS, kDoc, toggle<VIEW_F_RULERS>},
    {CMD_STATUS_LINE, kDoc, toggle<VIEW_F_STATUS>},
    {CMD_TOOL_BAR, kDoc, toggle<VIEW_F_TOOLBAR>},
    {CMD_MARGINS, kDoc, toggle<VIEW_F_MARGINS>},
    {CMD_PREFERENCES, kDoc, preferences},
};

}  // namespace

int menu_registerCommands() {
    return ui_registerCommands(kCommands, int(std::size(kCommands)));
}

// The window passed in is not used; the focus decides. Example: 521 (Cut), not taken on the bus or
// as a recent file, skips the first run step because of its document flag, runs after the mode
// check, and then the menus and the status line are refreshed.
void menu_dispatchCommand(WINDOW, int32_t command, bool shift, bool control) {
    if (!app_state().initialised) return;
    const AppReportsShown shown(app_state().eventDepth);
    WINDOW focus = xvt_scr_get_focus_vobj();
    // Only document windows (the plot window among them) carry a document as their data; what
    // other windows carry is theirs.
    Document* doc = nullptr;
    if (focus && xvt_vobj_get_type(focus) == W_DOC)
        doc = reinterpret_cast<Document*>(xvt_vobj_get_data(focus));

    BusMenuRecord record{};
    record.header.tag = BUSREC_MENU;
    record.header.size = sizeof record;
    record.header.document = doc;
    record.window = focus;
    // The record holds the id in 16 bits; the highest one in this table, 32451 for Help, still
    // fits below the limit of 32767.
    record.command = int16_t(command);
    // A positive answer took the command, a negative one refused it.
    if (message_send(MSG_MENU_COMMAND, reinterpret_cast<intptr_t>(&record),
                     MSG_SEND_STOP_AT_POSITIVE) != 0)
        return;
    if (doc_openRecentFile(focus, command)) return;

    // A copy: a handler may change the table.
    const UiCommand* found = ui_findCommand(command);
    // An id without a row gets an entry with a null function: both run steps are skipped, yet the
    // focus document is still refreshed.
    const UiCommand entry = found ? *found : UiCommand{command, 0, nullptr};
    const UiCommandCall call{focus, doc, command, shift, control};
    // Quitting closes every document: the focus window's is gone then.
    if (entry.run && !(entry.flags & UI_CMD_F_DOCUMENT)) {
        entry.run(call);
        if (!xvt_vobj_is_valid(focus)) return;
    }

    // At least one of the four lowest mode bits must be set, otherwise document commands do not
    // run and nothing is refreshed.
    if (!doc || !(doc->mode & 0xF)) return;
    doc->shiftDown = shift;
    doc->controlDown = control;
    // After UI_CMD_CLOSED the document must not be touched any more, so the refreshes below are
    // skipped.
    if (entry.run && (entry.flags & UI_CMD_F_DOCUMENT) && entry.run(call) == UI_CMD_CLOSED) return;
    menu_updateDocumentMenus(doc);
    if (auto status = doc_viewServices().updateStatusLine) status(doc);
}
