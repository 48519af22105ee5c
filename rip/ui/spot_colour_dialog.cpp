// Dialog 20: the spot colours of a job, chosen, ordered and switched in the spot colour table.
#include <algorithm>
#include <new>
#include <string>

#include "core/array.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_spot_colours.h"

namespace {

// Shows the entries of a colour table as a list of spot colours that can be ticked, reordered,
// marked for overprinting, opened and saved. A command changes the entry array of the shared spot
// table, and rebuildRows then makes the rows from that array again, so an edit is never made in
// the rows themselves. The view limited to the document skips entries, so entryOf leads from a
// visible row to its table entry. The callback creates the dialog's data on the create event,
// ignores nested control events while busy is set and frees the data on the destroy event.
enum : int32_t {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_TABLE_NAME = 9,
    ID_COUNT = 10,
    ID_OPEN = 11,
    ID_LIST = 12,
    ID_SAVE = 14,
    ID_ALL = 15,
    ID_DOCUMENT = 16,
    ID_UP = 17,
    ID_DOWN = 18,
    ID_SELECT_ALL = 19,
    ID_DESELECT_ALL = 20,
    ID_TOGGLE = 21,
    ID_OVERPRINT = 22,
    ID_WARNING = 1148,
    PICTURE_WARNING = 116,
    STR_SPOT_FILTER = 46,
    HOST_STR_OPEN_TITLE = 2101,
    HOST_STR_SAVE_TITLE = 2104,
};
constexpr uint32_t kListStyle =
    PLUG_LIST_SWATCH | PLUG_LIST_MARK;
// The limit includes the overprint prefix of two characters: a name of 40 characters keeps 35, or
// 33 when it is overprinted.
constexpr size_t kRowText = 35;

// Owns the list and both arrays. The arrays run in parallel, and just their first rows elements
// are filled; the list shows items, so that array must stay until another has been set.
struct SpotDialog {
    OwnerCombo* list = nullptr;
    ComboItem* items = nullptr;  // shown by the list
    int32_t* entryOf = nullptr;  // the table entry of each row
    int32_t rows = 0;
    bool busy = false;
};

// The pointer is set from create until destroy and null otherwise, which is how the callback knows
// whether there is a dialog to work on.
struct SpotDialogModule {
    SpotDialog* dialog = nullptr;
};
SpotDialogModule& mod() {
    static SpotDialogModule m;
    return m;
}

// Null is tested in create, which then ends the dialog; the other functions here rely on that and
// use the result directly.
SpotTable* spots() {
    return rip_spotModule().spots;
}

WINDOW control(WINDOW dlg, int32_t id) {
    return pf_toolkit()->getCtl(dlg, id);
}

// A missing entry array counts as empty, so the loops over the table do nothing.
int32_t entryCount(const SpotTable* s) {
    return s->entries ? arr_query(s->entries, ARR_Q_COUNT) : 0;
}

// Returns a decoded copy, so changing it leaves the table alone; changeEntry is the way to alter
// an entry. The index must be valid, as it is not tested here.
SpotEntry spotOf(const SpotTable* s, int32_t index) {
    ColourEntry e{};
    arr_get(s->entries, index, &e);
    SpotEntry spot{};
    rip_parseSpotEntry(&e, &spot);
    return spot;
}

// Decodes the entry's spot text, changes it and writes it back into the table.
template <typename F>
void changeEntry(SpotTable* s, int32_t index, F change) {
    // The -1 that entryOfRow gives for a missing selection ends here, so the toggle commands can
    // pass its result on untested.
    if (index < 0 || index >= entryCount(s)) return;
    ColourEntry e{};
    arr_get(s->entries, index, &e);
    SpotEntry spot{};
    rip_parseSpotEntry(&e, &spot);
    change(spot);
    rip_formatSpotEntry(&e, &spot);
    // The entry was changed in a local copy, so without this step the table would keep its old
    // text.
    arr_set(s->entries, index, &e);
}

int32_t currentRow(const SpotDialog* d) {
    return d->list ? pf_toolkit()->ownerGetSelection(d->list) : -1;
}

// Rows outside the list give -1. moveRow relies on this at both ends: moving row 0 up asks for row
// -1 and is dropped.
int32_t entryOfRow(const SpotDialog* d, int32_t row) {
    return row >= 0 && row < d->rows ? d->entryOf[row] : -1;
}

FileSpec specOf(const char* path) {
    FileSpec spec{};
    pf_host(SVC_SYS_SPLIT_PATH, intptr_t(path), intptr_t(&spec));
    return spec;
}

void writeTable(const SpotTable* s, const char* path) {
    FileSpec spec = specOf(path);
    pf_host(SVC_COL_TABLE_WRITE, intptr_t(s->table), intptr_t(&spec));
}

// A table that cannot be read leaves no entries and no lists.
void loadTable(WINDOW dlg, SpotTable* s) {
    // The old lists go before the read, so they cannot remain beside a table that failed to load.
    rip_releaseSpotLists();
    FileSpec spec = specOf(s->tablePath);
    ColourTable* table = nullptr;
    pf_host(SVC_COL_TABLE_READ, intptr_t(&table), intptr_t(&spec));
    if (table) {
        s->table = table;
        PathJoinRecord shown{};
        shown.header = {1, int32_t(sizeof shown)};
        shown.file = spec;
        shown.shorten = 1;
        // The shortened path is shown when the host answers 0; otherwise the title stays as it
        // was.
        if (pf_host(SVC_SYS_BUILD_PATH, intptr_t(&shown), 0) == 0)
            pf_toolkit()->setTitle(control(dlg, ID_TABLE_NAME), shown.path);
        pf_host(SVC_COL_TABLE_ENTRIES, intptr_t(table), intptr_t(&s->entries));
    }
    // This runs after a failed read too. Whether documentList is set afterwards decides if
    // rebuildRows shows rows and refreshButtons allows OK.
    rip_collectDocumentSpots();
}

// Warns unless 1 to maximum rows are ticked and the first entry named Black is selected. With a
// maximum of 8, 0 or 9 ticks warn, and so do 3 ticks without Black. A table with no such entry
// warns as well.
bool warningShown(const SpotTable* s, int32_t ticked) {
    if (ticked > s->maximum || ticked < 1) return true;
    // The search covers the whole table, so Black is found even when the document view hides it,
    // whereas the ticked count comes from the visible rows.
    for (int32_t i = 0; i < entryCount(s); ++i) {
        ColourEntry e{};
        arr_get(s->entries, i, &e);
        if (text_view(e.name) == "Black") return !(spotOf(s, i).flags & SPOT_ENTRY_SELECTED);
    }
    return true;
}

void refreshButtons(WINDOW dlg, const SpotDialog* d) {
    const SpotTable* s = spots();
    // Without a document list OK is disabled and the other controls keep their state.
    if (!s->documentList) {
        pf_enableItem(dlg, ID_OK, 0);
        return;
    }
    const int32_t row = currentRow(d);
    pf_enableItem(dlg, ID_UP, row > 0);
    // With 3 rows, row 2 cannot move down and row 0 cannot move up; with no selection, -1 switches
    // both buttons off.
    pf_enableItem(dlg, ID_DOWN, row >= 0 && row < d->rows - 1);
    pf_enableItem(dlg, ID_SAVE, 1);
    pf_enableItem(dlg, ID_OK, 1);
    pf_enableItem(dlg, ID_TOGGLE, row >= 0);
    pf_enableItem(dlg, ID_OVERPRINT, row >= 0);
    int32_t ticked = 0;
    for (int32_t r = 0; r < d->rows; ++r)
        if (d->items[r].flags & PLUG_ITEM_MARK) ++ticked;
    pf_setItemInt(dlg, ID_COUNT, ticked);
    const bool warn = warningShown(s, ticked);
    // The warning picture is painted by the update event, so its area has to be invalidated when
    // the returned state differs from the wanted one.
    if (pf_showItem(dlg, ID_WARNING, warn) != int32_t(warn)) {
        RCT area{};
        pf_toolkit()->getOuterRect(control(dlg, ID_WARNING), &area);
        pf_toolkit()->invalidateRect(dlg, &area);
    }
}

// The rows anew: all table entries, or those of the document's spot colours, in table order.
void rebuildRows(WINDOW dlg, SpotDialog* d) {
    SpotTable* s = spots();
    const PlugToolkit* tk = pf_toolkit();
    // The choice of view is kept in the shared table's flags, from which create sets the buttons
    // when the dialog is opened again.
    s->flags = tk->isChecked(control(dlg, ID_ALL)) ? s->flags | SPOT_TABLE_ALL
                                                   : s->flags & ~SPOT_TABLE_ALL;
    // The selection is read before the list gets its new items.
    const int32_t remembered = currentRow(d);
    const int32_t count = s->documentList ? entryCount(s) : 0;
    // One element more than needed is requested, so an empty table does not lead to a request for
    // zero bytes.
    auto* items = static_cast<ComboItem*>(pf_alloc(sizeof(ComboItem) * size_t(count + 1)));
    auto* entryOf = static_cast<int32_t*>(pf_alloc(sizeof(int32_t) * size_t(count + 1)));
    int32_t rows = 0;
    for (int32_t i = 0; items && entryOf && i < count; ++i) {
        ColourEntry e{};
        arr_get(s->entries, i, &e);
        if (!(s->flags & SPOT_TABLE_ALL) && arr_find(s->documentList, rip_cmpSpotName, &e) < 0)
            continue;
        const SpotEntry spot = spotOf(s, i);
        ComboItem& item = items[rows];
        item.flags = PLUG_ITEM_SWATCH | ((spot.flags & SPOT_ENTRY_SELECTED) ? PLUG_ITEM_MARK : 0);
        int32_t rgb = 0;
        pf_host(SVC_COL_ENTRY_TO_RGB, intptr_t(&e), intptr_t(&rgb));
        item.value = rgb;
        std::string text = std::string(spot.overprint ? "* " : "") + std::string(text_view(e.name));
        text.resize(std::min(text.size(), kRowText));
        text_copy(item.text, sizeof item.text, text);
        // Skipped entries take no row: if the document uses entries 1 and 4, entryOf becomes {1,
        // 4} and row 1 stands for entry 4.
        entryOf[rows++] = i;
    }
    if (!items || !entryOf) rows = 0;
    // The list must receive the new items before the old array, which it has been showing, is
    // freed.
    tk->ownerSetItems(d->list, items, rows);
    pf_free(d->items);
    pf_free(d->entryOf);
    d->items = items;
    d->entryOf = entryOf;
    d->rows = rows;
    // The selection is kept by row number, not by colour. Row 5 stays selected if the new list has
    // 6 rows, and is dropped if it has 4.
    tk->ownerSetSelection(d->list, remembered < rows ? remembered : -1);
    refreshButtons(dlg, d);
}

// The host's file dialog on the table path: true with the chosen path there.
bool chooseFile(int32_t service, int32_t title) {
    SpotTable* s = spots();
    const std::string filter = rip_fileFilter(STR_SPOT_FILTER);
    // The host works on a local copy, so the table path stays untouched until a choice is made.
    char path[PF_PATH_ROOM] = {};
    text_copy(path, sizeof path, text_view(s->tablePath));
    SvcFileRecord rec{};
    rec.header = {1, int32_t(sizeof rec)};
    rec.path = path;
    rec.title = title;
    rec.filter = filter.c_str();
    rec.optionSelection = -1;
    // An answer other than 2, or an empty path, counts as no choice.
    if (pf_host(service, intptr_t(&rec), 0) != 2 || !*path) return false;
    text_copy(s->tablePath, sizeof s->tablePath, path);
    return true;
}

// Swaps the two table entries behind neighbouring rows, which need not be neighbours in the table.
// With entryOf {1, 4}, moving row 1 up exchanges entries 4 and 1 and leaves the hidden 2 and 3 in
// place.
void moveRow(WINDOW dlg, SpotDialog* d, int32_t by) {
    SpotTable* s = spots();
    const int32_t row = currentRow(d);
    const int32_t a = entryOfRow(d, row), b = entryOfRow(d, row + by);
    if (a < 0 || b < 0) return;
    ColourEntry first{}, second{};
    arr_get(s->entries, a, &first);
    arr_get(s->entries, b, &second);
    arr_set(s->entries, a, &second);
    arr_set(s->entries, b, &first);
    // The selection moves first because rebuildRows reads it and restores it, so it follows the
    // moved colour.
    pf_toolkit()->ownerSetSelection(d->list, row + by);
    rebuildRows(dlg, d);
}

void command(WINDOW dlg, SpotDialog* d, int32_t id, bool doubleClick) {
    SpotTable* s = spots();
    const PlugToolkit* tk = pf_toolkit();
    switch (id) {
        case ID_OPEN:
            if (chooseFile(SVC_DLG_OPEN_FILE, HOST_STR_OPEN_TITLE)) {
                loadTable(dlg, s);
                rebuildRows(dlg, d);
            }
            return;
        case ID_SAVE:
            if (s->table && chooseFile(SVC_DLG_SAVE_FILE, HOST_STR_SAVE_TITLE)) {
                writeTable(s, s->tablePath);
                // Reading the table back from the chosen path also renews the displayed name and
                // the lists.
                loadTable(dlg, s);
                rebuildRows(dlg, d);
            }
            return;
        case ID_LIST:
            // A double click toggles the mark, while a single click just brings the buttons into
            // line with the new selection.
            if (doubleClick && s->documentList) {
                changeEntry(s, entryOfRow(d, currentRow(d)),
                            [](SpotEntry& e) { e.flags ^= SPOT_ENTRY_SELECTED; });
                rebuildRows(dlg, d);
                return;
            }
            refreshButtons(dlg, d);
            return;
        case ID_ALL:
        case ID_DOCUMENT:
            // Both buttons are set before the rebuild, which takes the view from the state of
            // ID_ALL.
            tk->setChecked(control(dlg, ID_ALL), id == ID_ALL);
            tk->setChecked(control(dlg, ID_DOCUMENT), id == ID_DOCUMENT);
            rebuildRows(dlg, d);
            return;
        case ID_UP:
            moveRow(dlg, d, -1);
            return;
        case ID_DOWN:
            moveRow(dlg, d, 1);
            return;
        case ID_SELECT_ALL:
        case ID_DESELECT_ALL:
            tk->ownerSetSelection(d->list, -1);
            // Only visible rows are changed, so entries hidden by the document view keep their
            // marks. The rebuild waits until the loop ends because it replaces entryOf.
            for (int32_t r = 0; r < d->rows; ++r)
                changeEntry(s, d->entryOf[r], [&](SpotEntry& e) {
                    e.flags = id == ID_SELECT_ALL ? e.flags | SPOT_ENTRY_SELECTED
                                                  : e.flags & ~SPOT_ENTRY_SELECTED;
                });
            rebuildRows(dlg, d);
            return;
        case ID_TOGGLE:
            changeEntry(s, entryOfRow(d, currentRow(d)),
                        [](SpotEntry& e) { e.flags ^= SPOT_ENTRY_SELECTED; });
            rebuildRows(dlg, d);
            return;
        case ID_OVERPRINT:
            changeEntry(s, entryOfRow(d, currentRow(d)),
                        [](SpotEntry& e) { e.overprint = e.overprint == 0 ? 1 : 0; });
            rebuildRows(dlg, d);
            return;
        case ID_OK:
            // OK writes to the current path without asking for one; with no table loaded it just
            // ends the dialog.
            if (s->table) {
                writeTable(s, s->tablePath);
                pf_host(SVC_COL_TABLE_ENTRIES, intptr_t(s->table), intptr_t(&s->entries));
            }
            tk->dialogEnd(dlg, 1);
            return;
        case ID_CANCEL:
            tk->dialogEnd(dlg, 0);
            return;
        default:
            return;
    }
}

void create(WINDOW dlg) {
    const PlugToolkit* tk = pf_toolkit();
    SpotTable* s = spots();
    void* block = s ? pf_alloc(sizeof(SpotDialog)) : nullptr;
    // Ending here leaves the module's pointer null, so the destroy event has nothing to free.
    if (!block) {
        tk->dialogEnd(dlg, 0);
        return;
    }
    // pf_alloc returns raw memory, so the object is constructed in place; destroy matches this
    // with an explicit destructor call and pf_free.
    auto* d = new (block) SpotDialog{};
    mod().dialog = d;
    // Control events that arrive while the dialog is being filled are ignored by the callback.
    d->busy = true;
    d->list = tk->ownerListNew(dlg, ID_LIST, kListStyle);
    // Save stays off until refreshButtons finds a document list.
    pf_enableItem(dlg, ID_SAVE, 0);
    tk->setChecked(control(dlg, (s->flags & SPOT_TABLE_ALL) ? ID_ALL : ID_DOCUMENT), true);
    if (*s->tablePath) loadTable(dlg, s);
    rebuildRows(dlg, d);
    d->busy = false;
}

void destroy(SpotDialog* d) {
    // The list goes first, as it shows the items freed next.
    if (d->list) pf_toolkit()->ownerFree(d->list);
    pf_free(d->items);
    pf_free(d->entryOf);
    d->~SpotDialog();
    pf_free(d);
    mod().dialog = nullptr;
}

}  // namespace

long spottable_dlg_cb(WINDOW window, EVENT* event) {
    SpotDialog* d = mod().dialog;
    switch (event->type) {
        case E_CREATE:
            create(window);
            return 0;
        case E_CONTROL:
            if (!d || d->busy) return 0;
            d->busy = true;
            command(window, d, event->v.ctl.id,
                    event->v.ctl.ci.type == WC_LBOX && event->v.ctl.ci.v.lbox.dbl_click);
            // The command may have ended the dialog and freed d, so the flag is written only if
            // the module still holds this same dialog.
            if (mod().dialog == d) d->busy = false;
            return 0;
        case E_UPDATE:
            if (pf_toolkit()->isVisible(control(window, ID_WARNING)))
                pf_drawBitmapItem(window, ID_WARNING, PICTURE_WARNING);
            return 0;
        case E_CLOSE:
            pf_toolkit()->dialogEnd(window, 0);
            return 0;
        case E_DESTROY:
            if (d) destroy(d);
            return 0;
        default:
            return 0;
    }
}
