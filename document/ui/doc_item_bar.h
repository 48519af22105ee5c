// The item bar of every document window: eleven status fields that the status line fills, then
// seventeen buttons that send menu commands, and the fill switch.
#pragma once

#include <cstdint>

struct Document;
struct ItemBar;

constexpr int32_t DOC_BAR_ITEMS = 28;
constexpr int32_t DOC_BAR_FLAGS = 0x114;

// Ids of the buttons that do more than send their command.
enum : int32_t {
    DOC_BAR_PRINT = 11,
    DOC_BAR_PLOT = 12,
    DOC_BAR_GRID = 1005,
    DOC_BAR_FILL = 1007,
};

// Tooltips of the print and plot buttons.
enum : int {
    RES_STR_TIP_PRINT = 5505,
    RES_STR_TIP_PLOT = 5506,
};

// Builds the bar of the document's window and tells the bus (MSG_DOC_BAR_CREATED), so that
// listeners may add items. 0; -1 when no bar can be made (the document works without).
int doc_createItemBar(Document* doc);
void doc_freeItemBar(Document* doc);
// The bar's event callback: a click (1) or toggle (2) of a button sends its command (1), the
// fill switch takes the toggle's state without a command (0); other events and items 0.
int16_t doc_itemBarEvent(ItemBar* bar, int32_t itemId, int32_t code, int32_t value,
                         int32_t modifiers);
