// The plot window's share of the corner rounding and the tool radius compensation: their toggle
// buttons in the option bar (a Control-click opens the setting's dialog), their items in the
// output menu and the dialogs these open. A printer as the device gets none of them.
#pragma once

#include <cstdint>

struct Document;
struct ItemBar;
struct ListNode;

// Strings of the buttons, menu items and the radius dialog.
enum : int32_t {
    STR_ROUND_MENU = 2333,   // "Ecken runden..."
    STR_COMP_MENU = 2335,    // "Werkzeugkompensation..."
    STR_COMP_RADIUS = 2336,  // "Korrekturabstand:"
    STR_COMP_ITEM = 5536,    // "Werkzeugkompensation"
    STR_ROUND_ITEM = 5537,   // "Ecken runden"
    STR_ORDER_ITEM = 5543,   // "Reihenfolge/Drehsinn kontrollieren"
};

struct PlotOptionsModule {
    ListNode* listener = nullptr;
    int32_t roundMenu = 0, compMenu = 0;  // their commands while the plot window is open
    ItemBar* bar = nullptr;
    int32_t roundItem = -1, compItem = -1, orderItem = -1;
    char roundText[128] = "";
    char compText[128] = "";
    char orderText[128] = "";
};
PlotOptionsModule& plotopt_module();

// Start-up and shutdown of the listener. 0.
int plotopt_initModule();
int plotopt_cleanupModule();
int32_t plotopt_listener(uint32_t code, intptr_t data, void* user);

// The buttons' texts: the name, then ": <value> <unit>" in the document's unit.
void round_updateItemText(const Document* document);
void comp_updateItemText(const Document* document);
