/*
 * Shows the entries of the most recently used colour table as a row of swatches, with a combo of
 * recent tables, a button to open another and four scroll buttons. The bus listener drives it: a
 * recomputed view attaches the one bar to that document's window, and a changed table reloads it.
 * Item events come back through the bar callback, which scrolls, switches tables or applies a
 * colour to the selection. One module record holds the bar, the table and the scroll position. The
 * swatch tooltips point into its names, so the swatches must be refilled after each load.
 */
#include "shell/ui/colour_bar.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/settings_access.h"
#include "document/document.h"
#include "document/ui/documents.h"
#include "exchange/ui/colour_choice.h"
#include "platform/text.h"
#include "resources/res_set.h"
#include "exchange/ui/file_dialog.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menus.h"
#include "shell/ui/owner_combo.h"
#include "shell/ui/view.h"

namespace {

constexpr uint32_t kListenerMask = 0x38220000u;
constexpr int32_t kPriority = 8000;
// One combo, five buttons and then the swatches. makeBar fills the items by these positions.
constexpr int32_t kItems = 6 + CSBAR_SWATCHES;
constexpr int32_t kBarFlags = BAR_F_NO_RELAYOUT | BAR_F_HEIGHT_UP | BAR_F_RIGHT_OF_ANCHOR;
constexpr int32_t kMinSlots = 3;
constexpr int32_t kViewAnchor = 15;  // after the View menu's margins item
constexpr const char* kSettingKey = "CSBAR_ON";

enum : int {
    RES_STR_COLOUR_BAR = 2201,  // "~Farbleiste"
    RES_STR_OPEN = 2101,
    RES_STR_TABLE_FILTER = 2225,
};

CsBarModule* gBar = nullptr;

struct ItemDef {
    int32_t id;
    int32_t kind;
    uint32_t flags;
    int32_t gap;
    int32_t icon;
};
constexpr ItemDef kButtons[5] = {
    {CSBAR_OPEN, BAR_KIND_ICON_BUTTON, 0x10, 6, 58},
    {CSBAR_BACK_10, BAR_KIND_ICON_BUTTON, 0x10, 8, 89},
    {CSBAR_BACK_1, BAR_KIND_ICON_BUTTON, 0x110, 0, 90},
    {CSBAR_FORWARD_1, BAR_KIND_ICON_BUTTON, 0x10, 0, 88},
    {CSBAR_FORWARD_10, BAR_KIND_ICON_BUTTON, 0x110, 0, 87},
};

// The bar can be freed without this module being told, so the stored pointer is checked against
// the living bars before use.
bool barAlive(const CsBarModule& m) {
    return m.bar && bar_isAlive(m.bar);
}

void freeBar(CsBarModule& m) {
    if (barAlive(m)) bar_free(m.bar);
    m.bar = nullptr;
    m.combo = nullptr;
    // The document may have been closed meanwhile. It is looked up in the list, and its pointer is
    // not followed unless it is found there.
    for (Document* d = doc_module().documentList; d; d = d->nextDoc)
        if (d == m.shownIn) d->swatchBarRect = Rect16{};
    m.shownIn = nullptr;
}

void freeTable(CsBarModule& m) {
    col_destroyTable(&m.table);
    m.loaded = 0;
    m.entries.clear();
    m.names.clear();
}

// The newest recent table, copied entry by entry.
void loadTable(CsBarModule& m) {
    freeTable(m);
    FileSpec newest{};
    // Without a recent table, or when it cannot be read, the module stays unloaded and its lists
    // stay empty.
    if (col_getRecentTables(&newest, 1) < 1) return;
    if (col_readTable(&m.table, &newest) != 0) {
        col_destroyTable(&m.table);
        return;
    }
    const int32_t count = std::max(0, col_countEntries(&m.table));
    m.loaded = 1;
    // Both lists get their full size before they are filled. Growing them later would move the
    // names that the tooltips point to.
    m.entries.resize(size_t(count));
    m.names.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        col_getEntry(&m.table, i, &m.entries[size_t(i)], nullptr, nullptr);
        text_copy(m.names[size_t(i)].data(), m.names[size_t(i)].size(), m.entries[size_t(i)].name);
    }
}

// Maps the visible slots to the entries from the scroll position on, hides the swatches left over
// and sets the scroll buttons to match. Loads the table first if that has not been done.
void fillSwatches(CsBarModule& m) {
    ItemBar* bar = m.bar;
    for (int32_t id : {CSBAR_FORWARD_10, CSBAR_FORWARD_1, CSBAR_BACK_10, CSBAR_BACK_1})
        bar_setEnabled(bar, id, 0);
    if (!m.loaded) loadTable(m);
    const auto count = int32_t(m.entries.size());
    // With 25 entries, the first shown being 20 and 8 slots, 5 swatches are filled and the others
    // are hidden.
    const int32_t show = m.loaded ? std::min(m.slots, count - m.first) : 0;
    for (int32_t i = 0; i < CSBAR_SWATCHES; ++i) {
        BarItem* it = bar_item(bar, CSBAR_FIRST_SWATCH + i);
        if (!it) continue;
        if (i < show) {
            uint32_t colour = 0;
            col_cmykToRgb(&m.entries[size_t(m.first + i)], &colour);
            it->value.i = int32_t(colour);
            // Points into the module's names and is valid until the table is next loaded or freed.
            it->tooltip = reinterpret_cast<intptr_t>(m.names[size_t(m.first + i)].data());
            bar_setHidden(bar, it->id, 0);
        } else {
            it->tooltip = 0;
            bar_setHidden(bar, it->id, 1);
        }
    }
    if (m.first + m.slots < count) {
        bar_setEnabled(bar, CSBAR_FORWARD_10, 1);
        bar_setEnabled(bar, CSBAR_FORWARD_1, 1);
    }
    if (m.first > 0) {
        bar_setEnabled(bar, CSBAR_BACK_10, 1);
        bar_setEnabled(bar, CSBAR_BACK_1, 1);
    }
    bar_draw(bar, 2);
}

// The combo's lines: the file names of the recent tables, newest first.
void fillCombo(CsBarModule& m) {
    if (!m.combo) return;
    FileSpec recent[COL_RECENT_TABLES] = {};
    const int32_t n = col_getRecentTables(recent, COL_RECENT_TABLES);
    if (n < 1) return;
    std::string text;
    // Each name ends with a separator and one more closes the list, so two tables a and b give a,
    // return, b, return, return.
    for (int32_t i = 0; i < n; ++i)
        text += std::string(recent[i].name) + '\r';
    text += '\r';
    ctl_setComboTextItems(m.combo, text.data(), '\r');
    ctl_setComboSelection(m.combo, 0);
}

void reload(CsBarModule& m) {
    fillCombo(m);
    loadTable(m);
    m.first = 0;
    if (barAlive(m)) fillSwatches(m);
}

// Creates the bar with all its items in the given window. The slot count starts at the maximum,
// and attach reduces it once the layout shows how many swatches fit.
bool makeBar(CsBarModule& m, WINDOW win) {
    ItemBar* bar = bar_new(win, kItems, kBarFlags, csbar_callback);
    if (!bar) return false;
    m.bar = bar;
    BarItem& combo = bar->items[0];
    combo.id = CSBAR_TABLES;
    combo.gap = 16;
    m.combo = bar_createCombo(bar, &combo, 150, 160, 0x40010, 0);
    for (int32_t i = 0; i < 5; ++i) {
        BarItem& it = bar->items[1 + i];
        it.id = kButtons[i].id;
        it.kind = kButtons[i].kind;
        it.flags = kButtons[i].flags;
        it.gap = kButtons[i].gap;
        it.value.i = kButtons[i].icon;
    }
    for (int32_t i = 0; i < CSBAR_SWATCHES; ++i) {
        BarItem& it = bar->items[6 + i];
        it.id = CSBAR_FIRST_SWATCH + i;
        it.kind = BAR_KIND_SWATCH;
        it.flags = BAR_ITEM_CLICKABLE_SWATCH | 0x10;
    }
    m.slots = CSBAR_SWATCHES;
    fillCombo(m);
    fillSwatches(m);
    return true;
}

// The bar goes to the window of the document whose view was recomputed.
void attach(CsBarModule& m, Document* doc) {
    if (!m.on || !doc || !doc->window || !xvt_vobj_is_valid(doc->window)) return;
    // The combo is a control of its window: the bar is made again in another window.
    if (barAlive(m) && m.bar->window != doc->window) freeBar(m);
    if (!barAlive(m) && !makeBar(m, doc->window)) return;
    // The bar is shown in one document at a time, so the previous one gives up the space recorded
    // for it.
    if (m.shownIn != doc) {
        for (Document* d = doc_module().documentList; d; d = d->nextDoc)
            if (d == m.shownIn) d->swatchBarRect = Rect16{};
        m.shownIn = doc;
    }
    const Rect16& t = doc->toolboxRect;
    const RCT anchor{t.top, t.left, t.bottom, t.right};
    // The anchor is a local variable, so the bar holds its address just for this draw and drops it
    // right after. Without a toolbar there is nothing to stand beside.
    m.bar->anchor = (doc->viewFlags & VIEW_F_TOOLBAR) ? &anchor : nullptr;
    bar_draw(m.bar, 0);
    m.bar->anchor = nullptr;
    const RCT r = m.bar->rect;
    doc->swatchBarRect = Rect16{r.top, r.left, r.bottom, r.right};
    const int32_t before = m.slots;
    m.slots = CSBAR_SWATCHES;
    // Counts back over the swatches at the end that the layout left out: if the last four do not
    // fit, the count drops by four, but not below the minimum. A hidden swatch ends the count.
    while (m.slots > kMinSlots) {
        const BarItem* last = bar_item(m.bar, CSBAR_FIRST_SWATCH + m.slots - 1);
        if (!last || !(last->flags & BAR_ITEM_OUT) || (last->flags & BAR_ITEM_HIDDEN)) break;
        --m.slots;
    }
    // The number of slots decides which swatches are filled and whether forward scrolling is
    // possible, so a change needs a refill.
    if (m.slots != before) fillSwatches(m);
}

void scroll(CsBarModule& m, int32_t by) {
    const auto count = int32_t(m.entries.size());
    const int32_t last = std::max(0, count - m.slots);
    // Stops where the last entry fills the last slot: with 25 entries and 10 slots, 10 forward
    // from 10 ends at 15. If all entries fit, the position stays 0.
    const int32_t next = std::clamp(m.first + by, 0, last);
    if (next == m.first) return;
    m.first = next;
    fillSwatches(m);
}

void openTable(CsBarModule& m) {
    FileSpec spec{};
    col_getRecentTables(&spec, 1);
    // Keeps the rest of the newest table's file record as the starting point of the dialog and
    // clears just the name.
    spec.name[0] = '\0';
    ColourModule* colours = col_module();
    int32_t filter = colours ? colours->filterIndex : 0;
    if (fdlg_openDialog(&spec, RES_STR_OPEN, RES_STR_TABLE_FILTER, &filter, FDLG_NO_TEXT,
                        FDLG_NO_TEXT, nullptr, nullptr, nullptr) != FDLG_CHOSEN)
        return;
    if (colours) colours->filterIndex = filter;
    // The chosen file has to be in the recent list before the reload, which reads its table from
    // there.
    col_addRecentTable(&spec);
    reload(m);
}

void chooseRecent(CsBarModule& m, int32_t line) {
    if (line <= 0) return;
    FileSpec recent[COL_RECENT_TABLES] = {};
    if (line >= col_getRecentTables(recent, COL_RECENT_TABLES)) return;
    col_addRecentTable(&recent[line]);
    reload(m);
}

void applySwatch(CsBarModule& m, int32_t itemId) {
    Document* doc = doc_module().currentDocument;
    if (!doc || !doc->selection || !m.loaded) return;
    // The third swatch (offset 2) with the scroll position at 10 stands for entry 12.
    const int32_t index = itemId - CSBAR_FIRST_SWATCH + m.first;
    if (index < 0 || index >= int32_t(m.entries.size())) return;
    ColourEntry entry = m.entries[size_t(index)];
    uint32_t colour = 0;
    col_cmykToRgb(&entry, &colour);
    col_applyToSelection(doc, nullptr, 1, 1, &entry, &colour);
}

// Gives the document of a menu record, or null when the record, the document or its window is
// missing.
Document* recordDocument(intptr_t data) {
    const auto* rec = reinterpret_cast<const BusMenuRecord*>(data);
    Document* doc = rec ? rec->header.document : nullptr;
    return doc && doc->window ? doc : nullptr;
}

}  // namespace

CsBarModule* csbar_module() {
    return gBar;
}

int csbar_initModule() {
    if (gBar) return 0;
    // If the memory cannot be had the result is still 0. The pointer stays null, and the listener
    // and callback then do nothing.
    gBar = new (std::nothrow) CsBarModule{};
    if (!gBar) return 0;
    gBar->slots = CSBAR_SWATCHES;
    gBar->listener = message_register(csbar_listener, kListenerMask, kPriority, nullptr);
    return 0;
}

int csbar_cleanupModule() {
    if (!gBar) return 0;
    // The bar goes before the table because its tooltips point into the table's names. This also
    // works after the cleanup message has already freed both.
    freeBar(*gBar);
    freeTable(*gBar);
    message_unregister(gBar->listener);
    delete gBar;
    gBar = nullptr;
    return 0;
}

int32_t csbar_listener(uint32_t code, intptr_t data, void*) {
    if (!gBar) return 0;
    CsBarModule& m = *gBar;
    switch (code) {
        case MSG_APP_READY: {
            int32_t on = 0;
            ini_getInt(cfg_iniSection(), kSettingKey, &on, 0);
            m.on = on ? 1 : 0;
            break;
        }
        case MSG_APP_CLEANUP:
            ini_putInt(cfg_iniSection(), kSettingKey, m.on);
            freeBar(m);
            freeTable(m);
            break;
        case MSG_MENU_BUILD: {
            char text[64] = "";
            res_getString(RES_STR_COLOUR_BAR, text, sizeof text);
            // The menu gives the command number when the item is inserted. It is kept to recognise
            // the item in later update and command messages.
            m.command = int16_t(menu_insertAtAnchor(NULL_WIN, kViewAnchor, text, 0));
            break;
        }
        case MSG_MENU_UPDATE:
            if (Document* doc = recordDocument(data);
                doc && m.command && menu_isKnownCommand(m.command)) {
                xvt_menu_set_item_enabled(doc->window, m.command, true);
                xvt_menu_set_item_checked(doc->window, m.command, m.on != 0);
            }
            break;
        case MSG_MENU_COMMAND: {
            const auto* rec = reinterpret_cast<const BusMenuRecord*>(data);
            Document* doc = recordDocument(data);
            if (!rec || !m.command || rec->command != m.command || !doc) break;
            m.on = m.on ? 0 : 1;
            // Switching off frees the bar before the layout is refreshed, so its space is already
            // given up. Switching on makes no bar here; attach does that when the view change is
            // announced.
            if (!m.on) freeBar(m);
            view_refreshLayout(doc, doc->window);
            break;
        }
        case MSG_VIEW_CHANGED:
            attach(m, reinterpret_cast<Document*>(data));
            break;
        case MSG_COLOUR_TABLE_CHANGED:
            reload(m);
            break;
        default:
            break;
    }
    return 0;
}

// Sorts the bar's events by item. The scroll and open buttons need no check of the code, as plain
// buttons report nothing but clicks. The result 1 never refuses an event.
int16_t csbar_callback(ItemBar*, int32_t itemId, int32_t code, int32_t value, int32_t) {
    if (!gBar) return 1;
    CsBarModule& m = *gBar;
    switch (itemId) {
        case CSBAR_FORWARD_10:
            scroll(m, 10);
            break;
        case CSBAR_FORWARD_1:
            scroll(m, 1);
            break;
        case CSBAR_BACK_10:
            scroll(m, -10);
            break;
        case CSBAR_BACK_1:
            scroll(m, -1);
            break;
        case CSBAR_OPEN:
            openTable(m);
            break;
        case CSBAR_TABLES:
            if (code == BAR_EV_COMBO) chooseRecent(m, value);
            break;
        default:
            if (itemId >= CSBAR_FIRST_SWATCH && itemId < CSBAR_FIRST_SWATCH + CSBAR_SWATCHES &&
                code == BAR_EV_CLICK)
                applySwatch(m, itemId);
            break;
    }
    return 1;
}
