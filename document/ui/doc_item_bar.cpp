/*
 * Builds a document window's item bar from one constant table and turns the bar's button events
 * into menu commands. The table serves both directions: creation hands each entry's item to the
 * bar by position, and the event callback finds the entry again by item id to get its command. The
 * callback receives only the bar, so the owning document is looked up through its stored bar
 * pointer in the module's document list. An event that arrives before that pointer is stored, or
 * after it is cleared, is answered with 0.
 */
#include "document/ui/doc_item_bar.h"

#include <string>

#include "core/message_bus.h"
#include "core/messages.h"
#include "document/doc_calls.h"
#include "document/document.h"
#include "document/ui/doc_paint.h"
#include "document/ui/documents.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// Item kinds and flags as the bar's items have them.
constexpr int32_t kIcon = 0, kText = 1, kDecimal = 2, kStatusText = 5, kButton = 6;
constexpr int32_t kClick = 1, kToggle = 2;

// Keeps the command beside the item because the bar itself is given only the item part.
struct BarEntry {
    DocBarItem item;
    int32_t command;  // 0: none
};

// The eleven status fields, then the buttons in bar order.
// clang-format off
constexpr BarEntry kEntries[DOC_BAR_ITEMS] = {
    {{0, kIcon, 0x1010, 0, 0, 1, 0}, 0},
    {{1, kText, 0x20, 16, 0, 0, 0}, 0},
    {{2, kIcon, 0x10, 0, 6, 7, 0}, 0},
    {{3, kDecimal, 0x40, 8, 0, 0, 0}, 0},
    {{4, kDecimal, 0x40, 8, 0, 0, 0}, 0},
    {{5, kIcon, 0x10, 0, 6, 8, 0}, 0},
    {{6, kDecimal, 0x40, 8, 0, 0, 0}, 0},
    {{7, kDecimal, 0x40, 8, 0, 0, 0}, 0},
    {{8, kDecimal, 0x42, 8, 0, 0, 0}, 0},
    {{9, kDecimal, 0x42, 8, 0, 0, 0}, 0},
    {{10, kStatusText, 0x42, 0, 0, 0, 0}, 0},
    {{1000, kButton, 0x10, 0, 16, 60, 5500}, 257},
    {{1001, kButton, 0x110, 0, 0, 58, 5501}, 258},
    {{1002, kButton, 0x110, 0, 0, 59, 5502}, 260},
    {{1003, kButton, 0x10, 0, 6, 56, 5503}, 513},
    {{1004, kButton, 0x110, 0, 0, 57, 5504}, 514},
    {{DOC_BAR_PRINT, kButton, 0x10, 0, 6, 61, RES_STR_TIP_PRINT}, 270},
    {{DOC_BAR_PLOT, kButton, 0x110, 0, 0, 62, RES_STR_TIP_PLOT}, 264},
    {{13, kButton, 0x10, 0, 6, 68, 5507}, 789},
    {{14, kButton, 0x110, 0, 0, 69, 5508}, 790},
    {{15, kButton, 0x110, 0, 0, 70, 5509}, 786},
    {{16, kButton, 0x110, 0, 0, 71, 5510}, 787},
    {{1008, kButton, 0x10, 0, 6, 76, 5538}, 1027},
    {{1009, kButton, 0x110, 0, 0, 77, 5539}, 1025},
    {{1010, kButton, 0x110, 0, 0, 78, 5540}, 1026},
    {{DOC_BAR_GRID, kButton, 0x210, 0, 6, 72, 5511}, 1033},
    {{1006, kButton, 0x310, 0, 0, 73, 5512}, 1034},
    {{DOC_BAR_FILL, kButton, 0x310, 0, 0, 74, 5513}, 0},
};
// clang-format on

// "Drucken - " and the printer's name (the string alone while there is no name).
void deviceTip(char* out, size_t size, int stringId, int16_t printer) {
    char text[64] = "";
    res_getString(stringId, text, sizeof text);
    char name[128] = "";
    docsvc_do<&DocJobServices::deviceName>("deviceName", printer, name, int32_t(sizeof name));
    std::string tip = text;
    if (name[0]) tip += std::string(" - ") + name;
    text_copy(out, size, tip);
}

// A null bar matches nothing; without that test it would match the first document that has no bar.
Document* documentOf(const ItemBar* bar) {
    for (Document* d = doc_module().documentList; d; d = d->nextDoc)
        if (bar && d->itemBar == bar) return d;
    return nullptr;
}

}  // namespace

int doc_createItemBar(Document* doc) {
    if (!doc || !doc->window) return -1;
    ItemBar* bar = docsvc_call<&DocBarServices::newItemBar>(
        "newItemBar", static_cast<ItemBar*>(nullptr), doc->window, DOC_BAR_ITEMS, DOC_BAR_FLAGS,
        doc_itemBarEvent);
    if (!bar) return -1;
    doc->itemBar = bar;
    DocumentsModule& m = doc_module();
    // Both tips are shared by all documents and rewritten for each new bar. They live in the
    // module because the items carry their addresses, and a local buffer would be gone after this
    // function returns.
    deviceTip(m.printTip, sizeof m.printTip, RES_STR_TIP_PRINT, 1);
    deviceTip(m.plotTip, sizeof m.plotTip, RES_STR_TIP_PLOT, 0);
    // Position and id differ: the print button is entry 16 but has id 11, so the special cases
    // below compare ids.
    for (int32_t i = 0; i < DOC_BAR_ITEMS; ++i) {
        DocBarItem item = kEntries[i].item;
        if (item.id == DOC_BAR_PRINT) item.tooltip = reinterpret_cast<intptr_t>(m.printTip);
        if (item.id == DOC_BAR_PLOT) item.tooltip = reinterpret_cast<intptr_t>(m.plotTip);
        docsvc_do<&DocBarServices::setItemBarItem>("setItemBarItem", bar, i,
                                                   static_cast<const DocBarItem*>(&item));
    }
    BusBarRecord rec{};
    rec.header = BusRecordHeader{BUSREC_BAR, int32_t(sizeof rec), doc, nullptr};
    rec.bar = bar;
    // Sent only after all of the bar's own items are set, so a listener that adds items finds them
    // in place.
    message_send(MSG_DOC_BAR_CREATED, reinterpret_cast<intptr_t>(&rec), 0);
    return 0;
}

void doc_freeItemBar(Document* doc) {
    if (!doc || !doc->itemBar) return;
    docsvc_do<&DocBarServices::freeItemBar>("freeItemBar", doc->itemBar);
    // Clearing the pointer makes a second call harmless and stops documentOf from matching the
    // freed bar.
    doc->itemBar = nullptr;
}

int16_t doc_itemBarEvent(ItemBar* bar, int32_t itemId, int32_t code, int32_t value, int32_t) {
    if (code != kClick && code != kToggle) return 0;
    Document* doc = documentOf(bar);
    if (!doc) return 0;
    // Handled before the table search, since the fill entry has command 0 and would be passed over
    // there.
    if (itemId == DOC_BAR_FILL) {
        doc_setScreenCache(doc, int16_t(value != 0));
        return 0;
    }
    // A click on item 13, for example, finds command 789, which is CMD_GROUP. Status fields have
    // command 0 and fall through to the final 0.
    for (const BarEntry& e : kEntries)
        if (e.item.id == itemId && e.command) {
            docsvc_do<&DocViewServices::dispatchCommand>("dispatchCommand", doc->window, e.command);
            return 1;
        }
    return 0;
}
