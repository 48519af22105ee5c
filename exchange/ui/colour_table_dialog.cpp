/*
 * Runs two modal dialogs: one edits the current colour table and picks a colour from it, the other
 * copies chosen entries of a second table file into it. Each keeps its working state on the stack
 * of the function that opens it and reaches it through the window's data. An event changes the
 * state, the refresh routines carry it to the controls, and afterEvent then sets the buttons and
 * the change marks. The table itself lives in the colour module and is edited in place, so actions
 * that would replace it first offer to save changes.
 */
#include "exchange/ui/colour_table_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/array.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_services.h"
#include "exchange/colour.h"
#include "exchange/ui/colour_files.h"
#include "exchange/ui/colour_lists.h"
#include "platform/text.h"
#include "platform/xvt/xvt.h"

namespace {

enum : int { RES_STR_NOT_SAVED = 2004 };
constexpr uint32_t kSwatchStyle = 0x1;
// Typed names are cut to these lengths before they are compared and stored.
constexpr int32_t kNameMax = 34;
constexpr int32_t kTableNameMax = 253;

// The working state of the table dialog. The caller pointers lead to local copies in
// col_tableDialog, which passes them on only after an accepted close. Row -1 means that no entry
// is current.
struct ColourTableDialogState {
    uint32_t* callerColour = nullptr;
    ColourEntry* callerEntry = nullptr;
    int32_t row = -1;
    // The old value is fixed when the dialog opens and feeds the old swatch. The previous value is
    // the new colour as last shown; the mixer starts from it and compares its result with it.
    uint32_t newValue = 0, previousValue = 0, oldValue = 0;
    ColourEntry newEntry{};
    FileSpec file{};
    OwnerCombo* list = nullptr;
    // The first flag marks a table that differs from its file; the second marks a new colour not
    // yet stored in a row, which refreshNewColour must not overwrite.
    bool tableModified = false, colourModified = false, accepted = false;
    // The two captions as the resource has them, without the star.
    std::string groupText, labelText;
};

// Needs the colour module; col_tableDialog checks for it before the dialog opens.
ColourTable& current() {
    return col_module()->current;
}

// A table that was never set up has a negative count, which becomes 0 here. Code that must tell it
// from an empty table asks col_countEntries itself.
int32_t entryCount() {
    const int32_t n = col_countEntries(&current());
    return n < 0 ? 0 : n;
}

std::string ctlText(WINDOW dlg, int id) {
    char text[256] = "";
    if (WINDOW c = dlgkit::control(dlg, id)) xvt_vobj_get_title(c, text, sizeof text);
    return text;
}

void setText(WINDOW dlg, int id, const std::string& text) {
    if (WINDOW c = dlgkit::control(dlg, id)) xvt_vobj_set_title(c, text.c_str());
}

void paintSwatch(WINDOW dlg, int id, uint32_t colour) {
    WINDOW ctl = dlgkit::control(dlg, id);
    if (!ctl) return;
    RCT area{};
    // The swatch is painted on the dialog's own surface over the control's rectangle, so it has to
    // be painted again on each update event. The hollow pen leaves it without a border.
    xvt_vobj_get_outer_rect(ctl, &area);
    DRAW_CTOOLS saved{};
    xvt_dwin_get_draw_ctools(dlg, &saved);
    DRAW_CTOOLS fill = saved;
    fill.mode = M_COPY;
    fill.brush = CBRUSH{PAT_SOLID, COLOR(colour & 0xFFFFFF)};
    fill.pen = CPEN{0, PAT_HOLLOW, L_SOLID, COLOR_BLACK};
    xvt_dwin_set_draw_ctools(dlg, &fill);
    xvt_dwin_draw_rect(dlg, &area);
    xvt_dwin_set_draw_ctools(dlg, &saved);
}

void paintSwatches(WINDOW dlg, const ColourTableDialogState& s) {
    paintSwatch(dlg, COLTAB_OLD_SWATCH, s.oldValue);
    paintSwatch(dlg, COLTAB_NEW_SWATCH, s.newValue);
}

// The new colour from the current row, unless the user changed it; then the controls.
void refreshNewColour(WINDOW dlg, ColourTableDialogState& s) {
    const int32_t n = entryCount();
    if (s.row >= 0 && n > 0 && !s.colourModified) {
        // A row behind the end falls back to the last entry: row 4 of a table that now has 4
        // entries becomes 3.
        if (s.row >= n) s.row = n - 1;
        if (const CoreUiServices& ui = ui_services(); ui.comboSetSelection)
            ui.comboSetSelection(s.list, s.row);
        col_getEntry(&current(), s.row, &s.newEntry, &s.newValue, nullptr);
    }
    setText(dlg, COLTAB_NEW_NAME, std::string(text_view(s.newEntry.name)));
    s.previousValue = s.newValue;
    paintSwatches(dlg, s);
}

// The recent files' paths, newest first; none chosen while the table has no file.
void fillRecent(WINDOW dlg, int id, const FileSpec& file) {
    WINDOW recent = dlgkit::control(dlg, id);
    if (!recent) return;
    xvt_list_clear(recent);
    FileSpec files[COL_RECENT_TABLES];
    const int32_t n = col_getRecentTables(files, COL_RECENT_TABLES);
    for (int32_t i = 0; i < n; ++i) {
        char path[1024];
        if (files[i].name[0] && fsys_joinPath(&files[i], path, sizeof path) == 0)
            xvt_list_add(recent, -1, path);
    }
    // Row 0 stands for the table's own file, because loading or saving a table hands its file to
    // col_addRecentTable and the list runs newest first.
    if (file.name[0] && n > 0) xvt_list_set_sel(recent, 0, true);
}

// The recent file chosen in the drop-down list id; false when none.
bool chosenRecent(WINDOW dlg, int id, FileSpec* out) {
    WINDOW recent = dlgkit::control(dlg, id);
    const int index = recent ? xvt_list_get_sel_index(recent) : -1;
    FileSpec files[COL_RECENT_TABLES];
    const int32_t count = col_getRecentTables(files, COL_RECENT_TABLES);
    if (index < 0 || index >= count) return false;
    *out = files[index];
    return true;
}

void refreshTable(WINDOW dlg, ColourTableDialogState& s) {
    const CoreUiServices& ui = ui_services();
    // The current row is found again by the new colour's name, since row numbers mean nothing
    // after the table was replaced. A name that is not in the table leaves no row selected.
    if (col_countEntries(&current()) >= 0) {
        col_fillEntryList(&current(), s.list);
        setText(dlg, COLTAB_TABLE_NAME, std::string(text_view(current().name)));
        const int32_t found = col_findEntry(&current(), s.newEntry.name);
        s.row = found >= 0 ? found : -1;
        char count[16];
        std::snprintf(count, sizeof count, "%5d", int(entryCount()));
        setText(dlg, COLTAB_COUNT, count);
    } else {
        col_freeEntryList(s.list);
    }
    if (ui.comboSetSelection) ui.comboSetSelection(s.list, s.row);
    fillRecent(dlg, COLTAB_RECENT, s.file);
}

void reloadTable(WINDOW dlg, ColourTableDialogState& s) {
    // The old table is dropped before the new one is read, so callers set the file and offer to
    // save beforehand. A failed read beeps, and the controls are refreshed either way.
    col_destroyTable(&current());
    if (col_readTable(&current(), &s.file) != 0) {
        xvt_scr_beep();
    } else {
        const int32_t found = col_findEntry(&current(), s.newEntry.name);
        s.row = found >= 0 ? found : -1;
        col_addRecentTable(&s.file);
    }
    s.tableModified = false;
    refreshTable(dlg, s);
}

// A changed table is offered for saving into its own file first: false when the user cancels.
bool offerSave(ColourTableDialogState& s) {
    if (!s.tableModified) return true;
    // Only a result of 0 or more, written or discarded, lets the caller go on and drop the table.
    return col_askWriteTable(&current(), &s.file, 1) >= 0;
}

void afterEvent(WINDOW dlg, const ColourTableDialogState& s) {
    const int32_t n = entryCount();
    // Change needs both an edited colour and a row to put it in. Of five rows, row 0 can only move
    // down and row 4 only up.
    dlgkit::enable(dlg, COLTAB_CHANGE, s.colourModified && s.row >= 0);
    dlgkit::enable(dlg, COLTAB_DELETE, s.row >= 0);
    dlgkit::enable(dlg, COLTAB_UP, s.row > 0);
    dlgkit::enable(dlg, COLTAB_DOWN, s.row >= 0 && s.row < n - 1);
    // The star is put before the stored caption, not the shown one, so repeated events do not pile
    // up stars.
    setText(dlg, COLTAB_TABLE_GROUP, (s.tableModified ? "* " : "") + s.groupText);
    setText(dlg, COLTAB_NEW_LABEL, (s.colourModified ? "* " : "") + s.labelText);
}

void insertNew(ColourTableDialogState& s, int32_t at) {
    // The entry array must exist before something can be inserted, so a table never set up is
    // initialised first.
    if (col_countEntries(&current()) < 0) col_initTable(&current());
    arr_insert(current().entries, at, &s.newEntry, 1);
    s.row = at;
    s.colourModified = false;
    s.tableModified = true;
}

// The save question comes first, for OK and Cancel alike. If it is not settled, the acceptance is
// withdrawn and the dialog stays open. Otherwise the chosen pair is handed back and the window
// destroyed, after which the handler must not touch the dialog.
void close(WINDOW dlg, ColourTableDialogState& s, bool accept) {
    s.accepted = accept;
    if (!offerSave(s)) {
        s.accepted = false;
        return;
    }
    if (s.accepted) {
        *s.callerColour = s.newValue;
        *s.callerEntry = s.newEntry;
    }
    // The file is kept with the table in the module; the next opening takes it from there.
    current().file = s.file;
    // The item array is fetched through the list, so it has to be freed before the list itself.
    col_freeEntryList(s.list);
    if (const CoreUiServices& ui = ui_services(); ui.comboFree) ui.comboFree(s.list);
    s.list = nullptr;
    xvt_vobj_destroy(dlg);
}

void create(WINDOW dlg, ColourTableDialogState& s) {
    if (const CoreUiServices& ui = ui_services(); ui.listAttach)
        s.list = ui.listAttach(dlg, COLTAB_LIST, kSwatchStyle);
    // A table already in memory is used first, then the newest recent file, and last an empty
    // table.
    if (col_countEntries(&current()) >= 0) {
        s.file = current().file;
    } else {
        FileSpec recent[1];
        if (col_getRecentTables(recent, 1) > 0 && col_readTable(&current(), &recent[0]) == 0)
            s.file = recent[0];
        else if (col_countEntries(&current()) < 0)
            col_initTable(&current());
    }
    s.newValue = s.previousValue = s.oldValue = *s.callerColour & 0xFFFFFF;
    // The entry must be set before refreshTable, which looks up the row by its name. When the name
    // is found, refreshNewColour loads that row's colour as the new one, while the old swatch
    // keeps the colour passed in.
    s.newEntry = *s.callerEntry;
    setText(dlg, COLTAB_OLD_NAME, std::string(text_view(s.newEntry.name)));
    s.groupText = ctlText(dlg, COLTAB_TABLE_GROUP);
    s.labelText = ctlText(dlg, COLTAB_NEW_LABEL);
    refreshTable(dlg, s);
    refreshNewColour(dlg, s);
}

void control(WINDOW dlg, ColourTableDialogState& s, const EVENT* ep) {
    // The count before the event is handled; the insert and move cases decide by it.
    const int32_t n = entryCount();
    switch (ep->v.ctl.id) {
        case dlgkit::OK:
            close(dlg, s, true);
            return;
        case dlgkit::CANCEL:
            close(dlg, s, false);
            return;
        case COLTAB_LIST: {
            const CoreUiServices& ui = ui_services();
            const int32_t row = ui.comboSelection ? ui.comboSelection(s.list) : -1;
            const bool changed = row != s.row;
            s.row = row;
            // Cleared before the refresh, which would otherwise keep an edited colour instead of
            // loading the row just picked.
            s.colourModified = false;
            if (changed) refreshNewColour(dlg, s);
            // A double click both selects the row and confirms the dialog.
            if (ep->v.ctl.ci.v.lbox.dbl_click) {
                close(dlg, s, true);
                return;
            }
            break;
        }
        case COLTAB_MIXER: {
            COLOR chosen = s.previousValue;
            // Confirming the mixer with the same colour is no change, so the entry keeps its name
            // and CMYK values.
            if (xvt_dm_post_color_sel(&chosen) && (chosen & 0xFFFFFF) != s.previousValue) {
                // The conversion makes a new entry from the value, so the extra numbers and the
                // entry text are saved here and put back after it.
                const ColourEntry kept = s.newEntry;
                s.newValue = chosen & 0xFFFFFF;
                col_rgbToCmyk(&s.newValue, &s.newEntry);
                s.newEntry.extra1 = kept.extra1;
                s.newEntry.extra2 = kept.extra2;
                std::memcpy(s.newEntry.entryText, kept.entryText, sizeof kept.entryText);
                s.colourModified = true;
            }
            refreshNewColour(dlg, s);
            break;
        }
        case COLTAB_NEW_NAME: {
            const std::string typed = ctlText(dlg, COLTAB_NEW_NAME).substr(0, size_t(kNameMax));
            // The comparison keeps an event without a real change of the text from marking the
            // colour as edited.
            if (typed != text_view(s.newEntry.name)) {
                text_copy(s.newEntry.name, sizeof s.newEntry.name, typed);
                s.colourModified = true;
            }
            break;
        }
        case COLTAB_TABLE_NAME: {
            const std::string typed =
                ctlText(dlg, COLTAB_TABLE_NAME).substr(0, size_t(kTableNameMax));
            // As with the colour's name, only a text that differs marks the table as changed.
            if (typed != text_view(current().name)) {
                text_copy(current().name, sizeof current().name, typed);
                s.tableModified = true;
            }
            break;
        }
        case COLTAB_OPEN: {
            // Changes are offered for saving before the file dialog, because the table is dropped
            // as soon as another file is chosen.
            if (!offerSave(s)) break;
            FileSpec chosen = s.file;
            // The dialog works on a copy, and choosing the file already in use does not load it
            // again.
            if (col_openTableDialog(&chosen) && std::memcmp(&chosen, &s.file, sizeof chosen)) {
                s.file = chosen;
                reloadTable(dlg, s);
            }
            refreshNewColour(dlg, s);
            break;
        }
        case COLTAB_NEW_TABLE:
            if (!offerSave(s)) break;
            col_destroyTable(&current());
            col_initTable(&current());
            // The new table has no file yet, so a later offer to save it has to ask for a name.
            // The new colour stays as it is and can be inserted into the empty table.
            s.file = FileSpec{};
            s.row = -1;
            s.tableModified = false;
            refreshTable(dlg, s);
            refreshNewColour(dlg, s);
            break;
        case COLTAB_SAVE: {
            FileSpec chosen = s.file;
            if (col_saveTableDialog(&chosen)) {
                // The record chosen becomes the table's file before the write, and the change flag
                // is cleared only when the write succeeds.
                s.file = chosen;
                // A table that could not be written stays changed, and the user hears of it.
                if (col_writeTable(&current(), &s.file) != 0) {
                    char text[256] = "";
                    xvt_res_get_str(RES_STR_NOT_SAVED, text, sizeof text);
                    std::string told = text;
                    if (size_t at = told.find("%s"); at != std::string::npos)
                        told.replace(at, 2, s.file.name);
                    // The text is passed as an argument of "%s", so a percent sign in the file
                    // name does no harm.
                    ui_message("%s", told.c_str());
                } else {
                    col_addRecentTable(&s.file);
                    s.tableModified = false;
                }
                refreshTable(dlg, s);
            }
            refreshNewColour(dlg, s);
            break;
        }
        case COLTAB_RECENT: {
            FileSpec chosen{};
            if (!chosenRecent(dlg, COLTAB_RECENT, &chosen)) break;
            // Picking the file already in use needs neither a question nor a reload.
            if (std::memcmp(&chosen, &s.file, sizeof(FileSpec)) == 0) break;
            if (!offerSave(s)) {
                refreshTable(dlg, s);  // the combo shows the table's own file again
                break;
            }
            s.file = chosen;
            reloadTable(dlg, s);
            refreshNewColour(dlg, s);
            break;
        }
        case COLTAB_IMPORT:
            // The import dialog refuses a table that was never set up, so an empty one is made
            // first.
            if (col_countEntries(&current()) < 0) col_initTable(&current());
            // Imported entries go behind the current row: row 2 gives index 3, and without a row
            // they go to the front.
            if (col_importColoursDialog(&current(), s.row < 0 ? 0 : s.row + 1) == 0) {
                s.tableModified = true;
                refreshTable(dlg, s);
            }
            refreshNewColour(dlg, s);
            break;
        case COLTAB_INSERT:
            // An empty table takes the entry at 0; without a row it goes to 1, behind the first
            // entry; with row 2 it goes to 3.
            insertNew(s, n == 0 ? 0 : s.row < 0 ? 1 : s.row + 1);
            refreshTable(dlg, s);
            s.row = n == 0 ? 0 : s.row;
            break;
        case COLTAB_CHANGE:
            if (s.row < 0) break;
            arr_set(current().entries, s.row, &s.newEntry);
            s.colourModified = false;
            s.tableModified = true;
            // The list holds its own copies of names and colours, so it has to be filled again
            // after an entry changes.
            col_fillEntryList(&current(), s.list);
            break;
        case COLTAB_DELETE:
            if (s.row < 0) break;
            arr_delete(current().entries, s.row, 1);
            s.tableModified = true;
            col_fillEntryList(&current(), s.list);
            refreshNewColour(dlg, s);
            break;
        case COLTAB_UP:
        case COLTAB_DOWN: {
            const bool up = ep->v.ctl.id == COLTAB_UP;
            // The first entry cannot go up nor the last one down; without a row nothing moves.
            if (s.row < 0 || (up && s.row == 0) || (!up && s.row >= n - 1)) break;
            // The target index counts in the table after the deletion. With A B C and row 1,
            // moving down leaves A C and inserts at 2, giving A C B; moving up inserts at 0,
            // giving B A C.
            const int32_t to = up ? s.row - 1 : s.row + 1;
            arr_delete(current().entries, s.row, 1);
            arr_insert(current().entries, to, &s.newEntry, 1);
            s.row = to;
            s.tableModified = true;
            col_fillEntryList(&current(), s.list);
            if (const CoreUiServices& ui = ui_services(); ui.comboSetSelection)
                ui.comboSetSelection(s.list, s.row);
            break;
        }
        default:
            break;
    }
    // Reached by the cases that break. Those that call close return instead, because the window
    // may be gone by then.
    afterEvent(dlg, s);
}

// The state of the import dialog: the receiving table and insertion index from the caller, and a
// table of its own for the file being looked at, which is released on closing.
struct ColourImportDialogState {
    ColourTable* target = nullptr;
    int32_t index = 0;
    FileSpec file{};
    ColourTable table{};
    OwnerCombo* list = nullptr;
    bool accepted = false;
};

void importRefresh(WINDOW dlg, ColourImportDialogState& s) {
    col_fillEntryList(&s.table, s.list);
    setText(dlg, COLIMPORT_TABLE_NAME, std::string(text_view(s.table.name)));
    char count[16];
    // A table that could not be read has a negative count and is shown as 0.
    std::snprintf(count, sizeof count, "%5d", int(std::max(0, col_countEntries(&s.table))));
    setText(dlg, COLIMPORT_COUNT, count);
    fillRecent(dlg, COLIMPORT_RECENT, s.file);
}

void importLoad(WINDOW dlg, ColourImportDialogState& s, const FileSpec& file) {
    // Naming the file already shown does nothing, so the rows marked in the list stay marked.
    if (std::memcmp(&file, &s.file, sizeof file) == 0) return;
    s.file = file;
    col_destroyTable(&s.table);
    s.table = ColourTable{};
    if (col_readTable(&s.table, &s.file) != 0)
        xvt_scr_beep();
    else
        col_addRecentTable(&s.file);
    importRefresh(dlg, s);
}

// Counts the marked rows; a missing list control gives 0.
int32_t selectedRows(WINDOW dlg) {
    WINDOW list = dlgkit::control(dlg, COLIMPORT_LIST);
    int32_t n = 0;
    for (int i = 0; list && i < xvt_list_count_all(list); ++i)
        n += xvt_list_is_sel(list, i) ? 1 : 0;
    return n;
}

void importClose(WINDOW dlg, ColourImportDialogState& s, bool accept) {
    if (accept) {
        // The chosen rows in list order.
        WINDOW list = dlgkit::control(dlg, COLIMPORT_LIST);
        // The position advances only after a successful insertion, so the entries stay together in
        // list order. Rows 1 and 4 inserted from index 3 land at 3 and 4.
        int32_t at = s.index;
        for (int i = 0; list && i < xvt_list_count_all(list); ++i) {
            ColourEntry e{};
            if (!xvt_list_is_sel(list, i) || col_getEntry(&s.table, i, &e, nullptr, nullptr) != 0)
                continue;
            if (arr_insert(s.target->entries, at, &e, 1) == 0) ++at;
        }
        s.accepted = true;
    }
    // The second table and its list are released on both ways out, OK and Cancel.
    col_destroyTable(&s.table);
    col_freeEntryList(s.list);
    if (const CoreUiServices& ui = ui_services(); ui.comboFree) ui.comboFree(s.list);
    s.list = nullptr;
    xvt_vobj_destroy(dlg);
}

// Creation and control events fall through to the count of marked rows at the end. Events that
// close the dialog return early, since the window no longer exists then.
long colimport_dlg_cb(WINDOW dlg, EVENT* ep) {
    auto* s = reinterpret_cast<ColourImportDialogState*>(xvt_vobj_get_data(dlg));
    if (!s) return 0;
    switch (ep->type) {
        case E_CREATE:
            // No table is loaded at the start; the list fills once a file is opened or picked from
            // the recent ones.
            if (const CoreUiServices& ui = ui_services(); ui.listAttach)
                s->list = ui.listAttach(dlg, COLIMPORT_LIST, kSwatchStyle);
            fillRecent(dlg, COLIMPORT_RECENT, s->file);
            break;
        case E_CONTROL:
            switch (ep->v.ctl.id) {
                case dlgkit::OK:
                    importClose(dlg, *s, true);
                    return 0;
                case dlgkit::CANCEL:
                    importClose(dlg, *s, false);
                    return 0;
                case COLIMPORT_OPEN: {
                    FileSpec chosen = s->file;
                    if (col_openTableDialog(&chosen)) importLoad(dlg, *s, chosen);
                    break;
                }
                case COLIMPORT_RECENT: {
                    FileSpec chosen{};
                    if (chosenRecent(dlg, COLIMPORT_RECENT, &chosen)) importLoad(dlg, *s, chosen);
                    break;
                }
                default:
                    break;
            }
            break;
        case E_CLOSE:
            importClose(dlg, *s, false);
            return 0;
        default:
            return 0;
    }
    char count[16];
    std::snprintf(count, sizeof count, "%5d", int(selectedRows(dlg)));
    setText(dlg, COLIMPORT_SELECTED, count);
    return 0;
}

long coltab_dlg_cb(WINDOW dlg, EVENT* ep) {
    auto* s = reinterpret_cast<ColourTableDialogState*>(xvt_vobj_get_data(dlg));
    // Events that arrive without the state attached to the window are ignored.
    if (!s) return 0;
    switch (ep->type) {
        case E_CREATE:
            create(dlg, *s);
            afterEvent(dlg, *s);
            break;
        case E_UPDATE:
            // The swatches are painted straight onto the window and are lost when it is uncovered,
            // so they are drawn again here.
            paintSwatches(dlg, *s);
            break;
        case E_CONTROL:
            control(dlg, *s, ep);
            break;
        case E_CLOSE:
            close(dlg, *s, false);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace

int col_importColoursDialog(ColourTable* target, int32_t index) {
    if (col_countEntries(target) < 0) return -1;
    ColourImportDialogState state;
    state.target = target;
    // An index outside the table is moved to its nearest end: with 12 entries, 20 becomes 12 and
    // -1 becomes 0.
    state.index = std::clamp(index, 0, col_countEntries(target));
    const int hook = ui_beforeModal(COLIMPORT_DLG, 0, 0);
    // The state lives on this function's stack, which works because creating a modal dialog
    // returns only after it has closed.
    xvt_dlg_create_res(WD_MODAL, COLIMPORT_DLG, EM_ALL, colimport_dlg_cb,
                       reinterpret_cast<long>(&state));
    ui_afterModal(nullptr, hook, 0);
    return state.accepted ? 0 : -1;
}

// The dialog edits local copies of the pair. They reach the caller only after an accepted close,
// so a cancel leaves both untouched and answers -1.
int col_tableDialog(uint32_t* colour, ColourEntry* entry) {
    if (!colour || !entry || !col_module()) return -1;
    ColourTableDialogState state;
    ColourEntry start = *entry;
    uint32_t value = *colour & 0xFFFFFF;
    // An entry without a name gets its name and CMYK values from the colour, which gives the
    // dialog something to look up in the table. Its extra numbers and entry text are kept.
    if (!start.name[0]) {
        const ColourEntry kept = start;
        col_rgbToCmyk(&value, &start);
        start.extra1 = kept.extra1;
        start.extra2 = kept.extra2;
        std::memcpy(start.entryText, kept.entryText, sizeof kept.entryText);
    }
    state.callerColour = &value;
    state.callerEntry = &start;
    const int hook = ui_beforeModal(COLTAB_DLG, 0, 0);
    xvt_dlg_create_res(WD_MODAL, COLTAB_DLG, EM_ALL, coltab_dlg_cb, reinterpret_cast<long>(&state));
    ui_afterModal(nullptr, hook, 0);
    if (!state.accepted) return -1;
    *colour = value;
    *entry = start;
    return 0;
}
