/*
 * Fills the colour dialogs' lists with table entries and recent file names. The entry list works
 * on an item array allocated here, which is fetched back from the list and freed on the next fill
 * or when the list is emptied.
 */
#include "exchange/ui/colour_lists.h"

#include <cstdlib>
#include <string>

#include "core/combo_item.h"
#include "core/ui/ui_services.h"
#include "exchange/colour.h"
#include "platform/text.h"

namespace {

constexpr int32_t kSwatch = 0x1;
// Between the names of the recent files: a character no file name holds in practice.
constexpr char kSeparator = '\x1f';

}  // namespace

void col_freeEntryList(OwnerCombo* list) {
    const CoreUiServices& ui = ui_services();
    if (!list || !ui.comboItems || !ui.comboSetItems) return;
    int32_t count = 0;
    auto* previous = const_cast<ComboItem*>(ui.comboItems(list, &count));
    // The list lets go of the array before it is freed, so it does not point at released memory.
    ui.comboSetItems(list, nullptr, 0);
    std::free(previous);
}

int col_fillEntryList(const ColourTable* table, OwnerCombo* list) {
    const int32_t count = col_countEntries(table);
    if (count < 0 || !list) return COL_ERR_NONE;
    // The extra item keeps the request above zero bytes, for which calloc may return null and an
    // empty table would look like a lack of memory.
    auto* items = static_cast<ComboItem*>(std::calloc(size_t(count) + 1, sizeof(ComboItem)));
    if (!items) return COL_ERR_FILLED;
    for (int32_t i = 0; i < count; ++i) {
        ColourEntry e{};
        uint32_t colour = 0;
        col_getEntry(table, i, &e, &colour, nullptr);
        items[i].flags = kSwatch;
        items[i].value = int32_t(colour);
        text_copy(items[i].text, sizeof items[i].text, text_view(e.name));
    }
    // The old array goes only once the new one is complete; running out of memory above leaves the
    // list as it was.
    col_freeEntryList(list);
    if (const CoreUiServices& ui = ui_services(); ui.comboSetItems)
        ui.comboSetItems(list, items, count);
    else
        std::free(items);
    return 0;
}

int32_t col_fillRecentList(OwnerCombo* list) {
    FileSpec recent[COL_RECENT_TABLES];
    const int32_t count = col_getRecentTables(recent, COL_RECENT_TABLES);
    if (count <= 0) return COL_ERR_NONE;
    std::string names;
    for (int32_t i = 0; i < count; ++i) {
        // Separators stand between names only: three files give two.
        if (i) names += kSeparator;
        names += text_view(recent[i].name);
    }
    if (const CoreUiServices& ui = ui_services(); ui.comboSetTextItems && list)
        ui.comboSetTextItems(list, names.data(), kSeparator);
    return count;
}
