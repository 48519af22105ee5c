// The colour swatch bar: one item bar for the program along the bottom of the document window that
// last recomputed its view, showing the colours of the newest recent colour table as swatches. A
// click gives the selection that colour; a combo chooses among the recent tables, a button opens
// another, four buttons scroll. It lives on the message bus; the View menu switches it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/colour_entry.h"
#include "exchange/colour.h"

struct Document;
struct ItemBar;
struct ListNode;
struct OwnerCombo;

// Item ids of the bar.
enum : int32_t {
    CSBAR_FORWARD_10 = 1020,
    CSBAR_FORWARD_1 = 1021,
    CSBAR_BACK_10 = 1022,
    CSBAR_BACK_1 = 1023,
    CSBAR_OPEN = 1998,
    CSBAR_TABLES = 1999,
    CSBAR_FIRST_SWATCH = 2000,
    CSBAR_SWATCHES = 44,
};

struct CsBarModule {
    ListNode* listener;
    int16_t on;       // CSBAR_ON
    int16_t command;  // of the View menu's item, 0 before the menus are built
    ItemBar* bar;     // made on first need
    Document* shownIn;
    int32_t first;  // the table entry of the first swatch
    int32_t slots;  // swatches that fit
    OwnerCombo* combo;
    ColourTable table;
    int16_t loaded;
    std::vector<ColourEntry> entries;
    std::vector<std::array<char, 64>> names;  // the swatches' tooltips
};
// Null while the module is not started.
CsBarModule* csbar_module();

int csbar_initModule();
int csbar_cleanupModule();
int32_t csbar_listener(uint32_t code, intptr_t data, void* user);
int16_t csbar_callback(ItemBar* bar, int32_t itemId, int32_t code, int32_t value,
                       int32_t modifiers);
