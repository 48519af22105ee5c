// HueFit, the colour match: its menu item and the dialog in which the document's colours are
// given colours of a colour table, by hand or as the nearest ones found.
#include <cstring>

#include "core/array.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "plugins/huefit/huefit_match.h"

// Declared here so that pf_plugin at the end can hand its address to the framework together with
// the four entry functions.
extern const ResSet huefit_resources;

namespace {

constexpr int32_t PLUGIN_ID_COLOUR_MATCH = 0x11000007;
constexpr int16_t kMenuChoice = 3;  // the host's menu "&Manipulieren"
// Sizes the recent array and is also the number of entries asked of the host in fillRecent, so the
// two cannot drift apart.
constexpr int32_t kRecentTables = 10;

enum : int32_t { STR_MENU = 1, STR_STEP = 2, DLG_MAIN = 1 };

// Dialog items.
enum : int32_t {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_SEARCH = 4,
    ID_DOC_LIST = 5,
    ID_DESELECT = 6,
    ID_ALL_OBJECTS = 7,
    ID_SELECTED_OBJECTS = 8,
    ID_TABLE_NAME = 9,
    ID_RECENT = 10,
    ID_OPEN = 11,
    ID_TABLE_LIST = 12,
    ID_ASSIGN = 13,
    ID_ALL_COLOURS = 14,
    ID_FOUND_COLOURS = 15,
    ID_DOC_SWATCH = 16,
    ID_TABLE_SWATCH = 17,
    ID_SWATCH_FRAME = 18,
};

// Styles of the two lists: swatches and marks; the table's with wide swatches that show the
// current document colour beside each table colour.
constexpr uint32_t kDocListStyle = PLUG_LIST_SWATCH | PLUG_LIST_MARK;
constexpr uint32_t kTableListStyle = kDocListStyle | PLUG_LIST_WIDE_SWATCH;

// Items with a swatch, and with a tick or a dot.
constexpr int32_t kSwatch = PLUG_ITEM_SWATCH;
// The mark character sits in the second byte: '>' is 0x3E, so it adds 0x3E00 to the flags.
// markTableItems rewrites the whole flags value, so the swatch bit has to be part of it.
constexpr int32_t kTick = kSwatch | PLUG_ITEM_MARK | ('>' << 8);
constexpr int32_t kDot = kSwatch | PLUG_ITEM_MARK | ('*' << 8);

// Lives from hf_init to hf_exit and so outlasts a single dialog. That is how lastTable brings the
// same table back when the dialog is opened again.
struct HueFitState {
    PfMenuItem item;
    FileSpec lastTable;  // the table used last, for this run of the program
    char stepName[254];
    // Set when pf_attachModules succeeded; hf_exit detaches only then.
    int16_t attached;
};

// What a refresh has to look at again.
enum : uint32_t {
    R_DOC_ROWS = 0x1,      // the selection of the document colours may have changed
    R_RECORDS = 0x2,       // the records changed: their list is rebuilt
    R_TABLE = 0x4,         // the listed table colours may have changed
    R_RECENT = 0x8,        // the recent tables are listed again
    R_CHOICE_ONLY = 0x10,  // only the colours choice changed: no table row stays current
};

// A list of the dialog: the host's control, the items it shows and, per item, the index into
// the plug-in's array it stands for.
struct ItemList {
    // Row i of the control shows items[i], which stands for element index[i] of the records or of
    // the table entries. With filtered rows the two differ: if only records 0 and 2 are listed,
    // index is {0, 2} and row 1 means record 2.
    OwnerCombo* control;
    ComboItem* items;
    int32_t* index;
    int32_t count;
};

// Everything the open dialog works with. Commands change the records, the table or a choice here
// and then call refresh, which brings the controls in line. The dialog owns the records with their
// candidates, the table and both item arrays; closeDialog gives them all back.
struct HueFitDialogState {
    Document* doc;
    ItemList docs;
    ItemList colours;
    DynArray* records;      // of DocColourRecord
    int32_t currentRecord;  // the current document colour, -1 none
    // A plain copy of the current record, renewed in step 4 of refresh. Its candidates pointer is
    // shared with the record and not owned, and the copy counts only while currentRecord is not
    // -1.
    DocColourRecord current;
    int32_t tableRow;  // the current row of the table list, -1 none
    FileSpec tableFile;
    ColourTable* table;
    // Goes away with the table, so loadTable resets both pointers together.
    DynArray* entries;  // the table's own, of ColourEntry
    // Each choice holds the item id of its chosen button. The value of the last refresh stands
    // beside it, and a difference makes refresh rebuild the list concerned.
    int32_t objects, objectsBefore;
    int32_t colourChoice, colourChoiceBefore;
    FileSpec recent[kRecentTables];
    int32_t recentCount;
    int16_t busy;  // setting a control reports back: that report is not handled
};

// The window procedure and the message handlers get no pointer to their data, so they find it
// here. Either pointer may be null, and the handlers test for that.
struct HueFitModule {
    HueFitState* state = nullptr;
    HueFitDialogState* dialog = nullptr;  // while the dialog is open
};

HueFitModule& mod() {
    static HueFitModule m;
    return m;
}

template <typename T>
intptr_t arg(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

// A null array counts as empty, so loops over missing records or entries simply do not run.
int32_t count(const DynArray* array) {
    return array ? arr_query(array, ARR_Q_COUNT) : 0;
}

// Null for an index out of range, including the -1 that stands for no current colour. The pointer
// leads into the array's own data, so changes through it change the record itself.
DocColourRecord* record(HueFitDialogState* d, int32_t i) {
    if (i < 0 || i >= count(d->records)) return nullptr;
    return static_cast<DocColourRecord*>(arr_getData(d->records)) + i;
}

const ColourEntry* entry(HueFitDialogState* d, int32_t i) {
    if (i < 0 || i >= count(d->entries)) return nullptr;
    return static_cast<const ColourEntry*>(arr_getData(d->entries)) + i;
}

// Keeps the low 24 bits, the red, green and blue of the entry. The value starts at 0, which is
// also the result if the host writes nothing.
uint32_t colourValue(const ColourEntry* e) {
    int32_t value = 0;
    pf_host(SVC_COL_ENTRY_TO_RGB, arg(e), arg(&value));
    return uint32_t(value) & 0xFFFFFF;
}

void check(WINDOW dlg, int32_t id, bool on) {
    if (WINDOW ctl = pf_toolkit()->getCtl(dlg, id)) pf_toolkit()->setChecked(ctl, on);
}

// ---- the item lists ----

void freeItems(ItemList* list) {
    // The pointers are cleared and the count set to 0, so a second call finds nothing left to
    // free. The control is left alone.
    pf_free(list->items);
    pf_free(list->index);
    list->items = nullptr;
    list->index = nullptr;
    list->count = 0;
}

// Room for n items; false when memory is short (the list then shows none).
bool makeItems(ItemList* list, int32_t n) {
    // At least one element is asked for even when n is 0, so that a null pointer can only mean
    // that memory is short, not that the list is empty.
    list->items = static_cast<ComboItem*>(pf_alloc(sizeof(ComboItem) * size_t(n > 0 ? n : 1)));
    list->index = static_cast<int32_t*>(pf_alloc(sizeof(int32_t) * size_t(n > 0 ? n : 1)));
    list->count = 0;
    if (list->items && list->index) return true;
    freeItems(list);
    return false;
}

// Does no range check: makeItems must have succeeded with room for every item the caller may add.
void addItem(ItemList* list, int32_t flags, uint32_t value, const char* name, int32_t index) {
    ComboItem& item = list->items[list->count];
    item.flags = flags;
    item.value = int32_t(value);
    text_copy(item.text, sizeof item.text, name);
    list->index[list->count++] = index;
}

// The list shows the new items; the old array goes only once it is no longer shown.
void showItems(ItemList* list, ItemList fresh) {
    // The arrays of fresh pass to the list, so the caller must not free them. An empty fresh with
    // null arrays is valid and clears the control.
    const PlugToolkit* tk = pf_toolkit();
    tk->ownerSetItems(list->control, fresh.items, fresh.count);
    ItemList old = *list;
    freeItems(&old);
    list->items = fresh.items;
    list->index = fresh.index;
    list->count = fresh.count;
}

// Turns an array index back into a row, so that a selection can be found again after a rebuild has
// moved the rows. The result is -1 when the index is not listed, as for an index of -1.
int32_t rowOf(const ItemList* list, int32_t index) {
    for (int32_t row = 0; row < list->count; ++row)
        if (list->index[row] == index) return row;
    return -1;
}

// The document colours, all or those of selected objects.
ItemList buildDocItems(HueFitDialogState* d) {
    ItemList items{d->docs.control, nullptr, nullptr, 0};
    const int32_t n = count(d->records);
    if (!makeItems(&items, n)) return items;
    for (int32_t i = 0; i < n; ++i) {
        const DocColourRecord* r = record(d, i);
        // Skipped records leave no gap in the rows; the record number i goes into the item's
        // index, so a row still leads to the right record.
        if (d->objects == ID_SELECTED_OBJECTS && !(r->flags & HF_F_SELECTED)) continue;
        addItem(&items, r->flags & HF_F_ASSIGNED ? kTick : kSwatch, r->value, r->colour.name, i);
    }
    return items;
}

// The table colours, all or the candidates of the current document colour, nearest first.
ItemList buildTableItems(HueFitDialogState* d) {
    ItemList items{d->colours.control, nullptr, nullptr, 0};
    if (d->colourChoice == ID_FOUND_COLOURS) {
        // The candidates are taken from the copy in d->current, so refresh must have renewed it
        // before this list is built.
        const DocColourRecord* r = d->currentRecord >= 0 ? &d->current : nullptr;
        const int32_t n = r ? count(r->candidates) : 0;
        // Without a single current colour, or before a search for it, the list of found colours
        // stays empty.
        if (n == 0 || !makeItems(&items, n)) return items;
        const auto* c = static_cast<const MatchCandidate*>(arr_getData(r->candidates));
        for (int32_t i = 0; i < n; ++i)
            if (const ColourEntry* e = entry(d, c[i].index))
                addItem(&items, kSwatch, colourValue(e), e->name, c[i].index);
        return items;
    }
    const int32_t n = count(d->entries);
    if (n == 0 || !makeItems(&items, n)) return items;
    for (int32_t i = 0; i < n; ++i) {
        const ColourEntry* e = entry(d, i);
        addItem(&items, kSwatch, colourValue(e), e->name, i);
    }
    return items;
}

// The tick on the assigned table colour, a dot on the other candidates.
void markTableItems(HueFitDialogState* d) {
    // Writes the flags into the items the control already has instead of building a new list;
    // refresh asks for the repaint afterwards.
    const DocColourRecord* r = d->currentRecord >= 0 ? &d->current : nullptr;
    const auto* c = r && r->candidates
                        ? static_cast<const MatchCandidate*>(arr_getData(r->candidates))
                        : nullptr;
    const int32_t n = r ? count(r->candidates) : 0;
    for (int32_t row = 0; row < d->colours.count; ++row) {
        const int32_t index = d->colours.index[row];
        int32_t flags = kSwatch;
        // The assignment is stored as table index + 1: a value of 5 ticks index 4, and 0 matches
        // no row. The tick is tested first, so an assigned colour that is also a candidate gets
        // the tick and not the dot.
        if (r && r->assigned == index + 1) {
            flags = kTick;
        } else {
            for (int32_t i = 0; i < n; ++i)
                if (c[i].index == index) flags = kDot;
        }
        d->colours.items[row].flags = flags;
    }
}

// ---- refreshing ----

WINDOW docListWindow(WINDOW dlg) {
    return pf_toolkit()->getCtl(dlg, ID_DOC_LIST);
}

// The rows of the document list that are selected.
int32_t selectedDocRows(WINDOW dlg, HueFitDialogState* d, int32_t* only) {
    WINDOW list = docListWindow(dlg);
    int32_t n = 0;
    *only = -1;
    // The first selected row is noted and taken back below if more follow. With rows 2 and 5
    // selected the result is 2 and only ends as -1, since there is no single current colour.
    for (int32_t row = 0; list && row < d->docs.count; ++row)
        if (pf_toolkit()->listIsSel(list, row)) {
            if (n++ == 0) *only = row;
        }
    if (n != 1) *only = -1;
    return n;
}

void fillRecent(WINDOW dlg, HueFitDialogState* d) {
    const PlugToolkit* tk = pf_toolkit();
    WINDOW combo = tk->getCtl(dlg, ID_RECENT);
    if (!combo) return;
    tk->listClear(combo);
    // Cleared before the call, so slots the host leaves unfilled have an empty name and end the
    // loop below.
    std::memset(d->recent, 0, sizeof d->recent);
    pf_host(SVC_COL_RECENT_GET, arg(d->recent), kRecentTables);
    d->recentCount = 0;
    for (const FileSpec& f : d->recent) {
        if (!f.name[0]) break;
        PathJoinRecord join{};
        join.header = {1, int32_t(sizeof join)};
        join.file = f;
        join.shorten = 1;
        // If the host cannot build a shortened path, the bare file name is shown. A row is added
        // in either case, because a row number of the combo is used directly as an index into
        // d->recent.
        if (pf_host(SVC_SYS_BUILD_PATH, arg(&join)) != 0)
            text_copy(join.path, sizeof join.path, text_view(f.name));
        tk->listAdd(combo, -1, join.path);
        ++d->recentCount;
    }
    // tableFile is set even when the table could not be read, so the row is selected for a failed
    // load too.
    if (d->tableFile.name[0] && d->recentCount > 0) tk->listSetSel(combo, 0, true);
}

// Brings all controls in line with the dialog state. The order of the steps matters: the current
// record and row are settled first, then the copy in d->current is renewed, and only then are the
// table list, the swatches and the marks made from it. It sets controls that report back, so
// callers keep busy set meanwhile.
void refresh(WINDOW dlg, HueFitDialogState* d, uint32_t what) {
    const PlugToolkit* tk = pf_toolkit();
    // 1. The selection of document colours: one selected row is the current colour.
    if (what & R_DOC_ROWS) {
        int32_t only = -1;
        const int32_t n = selectedDocRows(dlg, d, &only);
        // A search works on any number of selected colours, while an assignment further down needs
        // exactly one.
        pf_enableItem(dlg, ID_SEARCH, n > 0 && d->table ? 1 : 0);
        d->currentRecord = only >= 0 ? d->docs.index[only] : -1;
        // Takes away the colour shown beside the table colours, as there is no longer one to
        // compare with.
        if (d->currentRecord < 0) tk->ownerSetComparison(d->colours.control, 0, 0);
    }
    // 2. The current table row.
    d->tableRow = tk->ownerGetSelection(d->colours.control);
    pf_enableItem(dlg, ID_ASSIGN, d->tableRow >= 0 && d->currentRecord >= 0 ? 1 : 0);
    // 3. The document colours listed again.
    if (d->objects != d->objectsBefore || (what & R_RECORDS)) {
        // Noted before objectsBefore is overwritten, because a changed choice also drops the
        // current colour, whereas changed records keep it.
        const bool choiceChanged = d->objects != d->objectsBefore;
        d->objectsBefore = d->objects;
        check(dlg, ID_ALL_OBJECTS, d->objects == ID_ALL_OBJECTS);
        check(dlg, ID_SELECTED_OBJECTS, d->objects == ID_SELECTED_OBJECTS);
        showItems(&d->docs, buildDocItems(d));
        if (choiceChanged) d->currentRecord = -1;
        // The rebuilt list may show the current record in another row, so the row is looked up by
        // record number and selected again. Several selected rows are not restored, since
        // currentRecord is then -1.
        const int32_t row = rowOf(&d->docs, d->currentRecord);
        if (row >= 0) tk->listSetSel(docListWindow(dlg), row, true);
        if (d->currentRecord >= 0 && row < 0) d->currentRecord = -1;
        if (d->currentRecord < 0) tk->ownerSetComparison(d->colours.control, 0, 0);
    }
    // 4. The current colour beside every table colour.
    if (const DocColourRecord* r = record(d, d->currentRecord)) {
        tk->ownerSetComparison(d->colours.control, 1, r->value);
        // Has to come before steps 5 and 7. A search destroys the old candidates, and the earlier
        // copy would still point to them.
        d->current = *r;
    }
    // 5. The table colours listed again.
    if (d->colourChoice != d->colourChoiceBefore || (what & R_TABLE)) {
        d->colourChoiceBefore = d->colourChoice;
        check(dlg, ID_ALL_COLOURS, d->colourChoice == ID_ALL_COLOURS);
        check(dlg, ID_FOUND_COLOURS, d->colourChoice == ID_FOUND_COLOURS);
        // Rows change their meaning when the list switches between all and found colours, so the
        // table index behind the current row is saved while the old items still exist. If row 3
        // stood for index 40, index 40 is looked for in the new list.
        const int32_t keep =
            d->tableRow >= 0 && d->tableRow < d->colours.count ? d->colours.index[d->tableRow] : -1;
        if (d->table) {
            showItems(&d->colours, buildTableItems(d));
        } else {
            showItems(&d->colours, ItemList{d->colours.control, nullptr, nullptr, 0});
        }
        // When only the choice changed, no row is carried over. Otherwise the same table colour
        // stays current if the new list has it.
        d->tableRow = (what & R_CHOICE_ONLY) ? -1 : rowOf(&d->colours, keep);
        if (d->tableRow >= 0) tk->ownerSetSelection(d->colours.control, d->tableRow);
        pf_enableItem(dlg, ID_ASSIGN, d->tableRow >= 0 && d->currentRecord >= 0 ? 1 : 0);
    }
    // 6. The two swatches side by side.
    const bool compare = d->tableRow >= 0 && d->currentRecord >= 0;
    pf_showItem(dlg, ID_SWATCH_FRAME, compare ? 1 : 0);
    pf_showItem(dlg, ID_DOC_SWATCH, compare ? 1 : 0);
    pf_showItem(dlg, ID_TABLE_SWATCH, compare ? 1 : 0);
    if (compare) {
        pf_fillColourItem(dlg, ID_DOC_SWATCH, int32_t(d->current.value));
        pf_fillColourItem(dlg, ID_TABLE_SWATCH, d->colours.items[d->tableRow].value);
    }
    // 7. The marks.
    markTableItems(d);
    tk->ownerInvalidate(d->colours.control);
    // 8. The recent tables.
    if (what & R_RECENT) fillRecent(dlg, d);
}

// ---- the table ----

void freeCandidates(HueFitDialogState* d) {
    // The copy in d->current shares its pointer with a record, so it has to be cleared as well, or
    // it would point to a destroyed array.
    if (d->records) hf_freeMatches(d->records);
    d->current.candidates = nullptr;
}

// Replaces the current table. The file may be an element of d->recent, which the refresh at the
// end clears and fills again, so every use of it comes before that call. Candidates hold indexes
// into the old table and are dropped.
void loadTable(WINDOW dlg, HueFitDialogState* d, const FileSpec& file) {
    pf_host(SVC_COL_RECENT_ADD, arg(&file));
    if (d->table) pf_host(SVC_COL_TABLE_FREE, arg(d->table));
    d->table = nullptr;
    // The entries belong to the table just freed, so the pointer must not outlive it.
    d->entries = nullptr;
    d->tableFile = file;
    ColourTable* table = nullptr;
    char name[256] = {};
    if (pf_host(SVC_COL_TABLE_READ, arg(&table), arg(&d->tableFile)) == 0 && table) {
        d->table = table;
        pf_host(SVC_COL_TABLE_NAME, arg(table), arg(name));
        pf_host(SVC_COL_TABLE_ENTRIES, arg(table), arg(&d->entries));
        // Remembered only after a successful read, so an unreadable file is not the one tried when
        // the dialog next opens.
        if (HueFitState* s = mod().state) s->lastTable = file;
    }
    // A table that could not be read leaves none: no name, no colours, nothing to find.
    if (WINDOW ctl = pf_toolkit()->getCtl(dlg, ID_TABLE_NAME)) pf_toolkit()->setTitle(ctl, name);
    freeCandidates(d);
    refresh(dlg, d, R_DOC_ROWS | R_RECORDS | R_TABLE | R_RECENT);
}

void openTable(WINDOW dlg, HueFitDialogState* d) {
    FileSpec file{};
    // Starts the file dialog in the folder of the table used last. If the dialog gives no file,
    // the present table stays as it is.
    if (HueFitState* s = mod().state) file.dir = s->lastTable.dir;
    if (pf_host(SVC_COL_TABLE_OPEN_DIALOG, arg(&file)) > 0 && file.name[0]) loadTable(dlg, d, file);
}

// ---- the dialog ----

void closeDialog(WINDOW dlg, HueFitDialogState* d, int32_t answer) {
    const PlugToolkit* tk = pf_toolkit();
    // The controls are released before the item arrays they show.
    tk->ownerFree(d->docs.control);
    tk->ownerFree(d->colours.control);
    freeItems(&d->docs);
    freeItems(&d->colours);
    if (d->records) {
        // The candidates hang on the records as separate arrays, so they go first; after
        // arr_destroy nothing would lead to them.
        hf_freeMatches(d->records);
        arr_destroy(d->records);
    }
    if (d->table) pf_host(SVC_COL_TABLE_FREE, arg(d->table));
    // From here on d must not be used; dialogEnd needs just the window and the answer.
    pf_free(d);
    tk->dialogEnd(dlg, answer);
}

// Runs act on the record behind each selected row. The callback may change the record but must not
// rebuild the list, since the loop is still reading rows and selection from it; callers refresh
// afterwards.
void forSelectedRows(WINDOW dlg, HueFitDialogState* d,
                     void (*act)(HueFitDialogState*, DocColourRecord*)) {
    WINDOW list = docListWindow(dlg);
    for (int32_t row = 0; list && row < d->docs.count; ++row)
        if (pf_toolkit()->listIsSel(list, row))
            if (DocColourRecord* r = record(d, d->docs.index[row])) act(d, r);
}

// Replaces the candidates of an earlier search. hf_findNearest also assigns the nearest colour, so
// a search overwrites an assignment made by hand.
void search(HueFitDialogState* d, DocColourRecord* r) {
    if (r->candidates) arr_destroy(r->candidates);
    r->candidates = hf_findNearest(d->entries, r);
}

// Takes back the assignment but leaves the candidates, so the found colours stay listed and the
// former tick can turn into a dot.
void unassign(HueFitDialogState*, DocColourRecord* r) {
    r->flags &= ~HF_F_ASSIGNED;
    r->assigned = 0;
    r->assignedColour.name[0] = 0;
}

void assign(WINDOW dlg, HueFitDialogState* d) {
    DocColourRecord* r = record(d, d->currentRecord);
    // Both sides are checked here as well, because a double click in the table list arrives
    // without passing the state of the assign button.
    if (!r || d->tableRow < 0 || d->tableRow >= d->colours.count) return;
    const int32_t index = d->colours.index[d->tableRow];
    const ColourEntry* e = entry(d, index);
    if (!e) return;
    r->flags |= HF_F_ASSIGNED;
    r->assigned = index + 1;
    // The whole entry is copied, not pointed to. hf_applyColours works from this copy, so the
    // assignment does not need the table to be still loaded.
    r->assignedColour = *e;
    refresh(dlg, d, R_DOC_ROWS | R_RECORDS | R_TABLE);
}

// Carries out one report of a control. The caller has set busy, so reports caused by the refreshes
// in here are not handled. After OK and Cancel d has been freed, which is why those cases return
// at once.
void command(WINDOW dlg, HueFitDialogState* d, int32_t id, bool doubleClick) {
    const uint32_t changed = R_DOC_ROWS | R_RECORDS | R_TABLE;
    switch (id) {
        case ID_OK:
            hf_applyColours(d->doc, d->records, d->objects == ID_SELECTED_OBJECTS ? 1 : 0,
                            mod().state ? mod().state->stepName : "");
            closeDialog(dlg, d, 1);
            return;
        case ID_CANCEL:
            closeDialog(dlg, d, 0);
            return;
        case ID_SEARCH:
            // Without a table there is nothing to search, and the old candidates and assignments
            // remain.
            if (!d->entries) return;
            forSelectedRows(dlg, d, search);
            refresh(dlg, d, changed);
            return;
        case ID_DOC_LIST:
            if (doubleClick) {
                forSelectedRows(dlg, d, unassign);
                refresh(dlg, d, changed);
                return;
            }
            // The found colours depend on the current document colour, so the table list is
            // rebuilt on a new selection, but only while it shows those.
            refresh(dlg, d,
                    R_DOC_ROWS | (d->colourChoice == ID_FOUND_COLOURS ? uint32_t(R_TABLE) : 0u));
            return;
        case ID_DESELECT:
            forSelectedRows(dlg, d, unassign);
            refresh(dlg, d, changed);
            return;
        case ID_ALL_OBJECTS:
        case ID_SELECTED_OBJECTS:
            // No flag is needed: refresh sees that objects differs from objectsBefore. Choosing
            // the same button again rebuilds nothing.
            d->objects = id;
            refresh(dlg, d, 0);
            return;
        case ID_RECENT: {
            WINDOW combo = pf_toolkit()->getCtl(dlg, ID_RECENT);
            const int32_t sel = combo ? pf_toolkit()->listGetSelIndex(combo) : -1;
            // Valid because fillRecent gave the combo exactly one row for each counted entry of
            // d->recent.
            if (sel >= 0 && sel < d->recentCount) loadTable(dlg, d, d->recent[sel]);
            return;
        }
        case ID_OPEN:
            openTable(dlg, d);
            return;
        case ID_TABLE_LIST:
            if (doubleClick) {
                // Read afresh, because assign works from the stored row and no refresh has taken
                // in this click yet.
                d->tableRow = pf_toolkit()->ownerGetSelection(d->colours.control);
                assign(dlg, d);
                return;
            }
            refresh(dlg, d, 0);
            return;
        case ID_ASSIGN:
            assign(dlg, d);
            return;
        case ID_ALL_COLOURS:
        case ID_FOUND_COLOURS:
            d->colourChoice = id;
            refresh(dlg, d, R_CHOICE_ONLY);
            return;
        default:
            return;
    }
}

void dialogCreate(WINDOW dlg) {
    const PlugToolkit* tk = pf_toolkit();
    auto* d = static_cast<HueFitDialogState*>(pf_alloc(sizeof(HueFitDialogState)));
    if (!d) {
        tk->dialogEnd(dlg, 0);
        return;
    }
    // The init value is the document that hf_runDialog passed to pf_dialogBox.
    d->doc = reinterpret_cast<Document*>(tk->dialogInit(dlg));
    d->records = hf_collectDocColours(d->doc);
    d->docs.control = tk->ownerListNew(dlg, ID_DOC_LIST, kDocListStyle);
    d->colours.control = tk->ownerListNew(dlg, ID_TABLE_LIST, kTableListStyle);
    d->currentRecord = -1;
    d->tableRow = -1;
    d->objects = ID_ALL_OBJECTS;
    d->colourChoice = ID_ALL_COLOURS;
    // -1 is no item id, so the first refresh sees both choices as changed, sets their buttons and
    // fills both lists.
    d->objectsBefore = -1;
    d->colourChoiceBefore = -1;
    mod().dialog = d;
    if (HueFitState* s = mod().state; s && s->lastTable.name[0]) {
        // Filling the controls makes them report back; with busy set, hf_dialogProc ignores those
        // reports while the dialog is being set up.
        d->busy = 1;
        loadTable(dlg, d, s->lastTable);
        d->busy = 0;
        return;
    }
    d->busy = 1;
    refresh(dlg, d, R_DOC_ROWS | R_RECENT);
    d->busy = 0;
}

long hf_dialogProc(WINDOW dlg, EVENT* ep) {
    HueFitDialogState* d = mod().dialog;
    switch (ep->type) {
        case E_CREATE:
            dialogCreate(dlg);
            return 0;
        case E_CONTROL:
            // Reports that arrive before the state exists, or while a command is still at work,
            // are dropped.
            if (!d || d->busy) return 0;
            d->busy = 1;
            // The double-click field belongs to list boxes, so the control type is tested before
            // it is read.
            command(dlg, d, ep->v.ctl.id,
                    ep->v.ctl.ci.type == WC_LBOX && ep->v.ctl.ci.v.lbox.dbl_click);
            if (mod().dialog == d) d->busy = 0;
            return 0;
        case E_CLOSE:
            if (d && !d->busy) closeDialog(dlg, d, 0);
            return 0;
        case E_DESTROY:
            // Only the pointer is cleared here; closeDialog has the task of freeing the state.
            mod().dialog = nullptr;
            return 0;
        default:
            return 0;
    }
}

// ---- the command ----

int32_t hf_runDialog(const BusMenuRecord* record) {
    Document* doc = record->header.document;
    // Stays null if the host names no window for the document, and the dialog is then opened with
    // a null parent. The dialog's answer is not used, since OK has already recoloured the document
    // by the time the call returns.
    void* window = nullptr;
    pf_host(SVC_DOC_WINDOW, arg(doc), arg(&window));
    pf_dialogBox(static_cast<WINDOW>(window), DLG_MAIN, hf_dialogProc,
                 reinterpret_cast<intptr_t>(doc));
    return 0;
}

// ---- the plug-in ----

int16_t hf_init(PlugHostService, PlugInitRecord* init) {
    init->id = PLUGIN_ID_COLOUR_MATCH;
    init->flags = 0;
    text_copy(init->name, sizeof init->name, "ColorMatch");
    init->version = 0x400;
    init->mask = int32_t(MSG_CLASS_MENU);
    init->priority = 100;
    auto* s = static_cast<HueFitState*>(pf_alloc(sizeof(HueFitState)));
    // Returning 1 leaves the state null, and hf_message and hf_exit then do nothing.
    if (!s) return 1;
    mod().state = s;
    pf_loadString(STR_STEP, s->stepName);
    // A failed attach does not fail the start; it is only recorded for hf_exit.
    s->attached = pf_attachModules() == 0;
    return 0;
}

// The state pointer is cleared after the free, so a message arriving later, or a second exit,
// finds no state and returns.
int32_t hf_exit(intptr_t, intptr_t) {
    HueFitState* s = mod().state;
    if (!s) return 0;
    if (s->attached) pf_detachModules();
    pf_free(s);
    mod().state = nullptr;
    return 0;
}

// Handles building, updating and running the menu item, and answers 0 whatever the message.
int32_t hf_message(int32_t code, intptr_t data) {
    HueFitState* s = mod().state;
    if (!s) return 0;
    switch (uint32_t(code)) {
        case MSG_MENU_BUILD:
            pf_menuBuild(&s->item, kMenuChoice, STR_MENU);
            break;
        case MSG_MENU_UPDATE: {
            auto* r = reinterpret_cast<const BusMenuRecord*>(data);
            if (!r || !r->header.document) break;
            // Starts at 0, so the menu item is disabled unless the host reports at least one
            // object in the document.
            int32_t objects = 0;
            pf_host(SVC_DOC_OBJECT_COUNT, arg(r->header.document), arg(&objects));
            pf_menuUpdate(&s->item, data, objects > 0 ? 1 : 0);
            break;
        }
        case MSG_MENU_COMMAND:
            pf_menuCommand(&s->item, data, hf_runDialog);
            break;
        default:
            break;
    }
    return 0;
}

int32_t hf_info(intptr_t, intptr_t) {
    return 0;
}

}  // namespace

// The functions above sit in the unnamed namespace, so this record is the way by which the
// framework reaches them.
const PfPlugin pf_plugin = {hf_init, hf_exit, hf_message, hf_info, &huefit_resources};
