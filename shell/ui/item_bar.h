// Item bars: strips of small controls drawn straight into a window (icons, value fields, colour
// swatches, push and toggle buttons, text buttons, progress bars, owner-drawn combos and text
// edits), their layout and painting, their mouse and key events with the callbacks and bus
// messages they give, and the tooltips of their items. All bars are linked in one list; GUI
// thread only.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"
#include "shell/bar_item.h"

struct IconSheet;
struct ItemBar;
struct OwnerCombo;

// (bar, item id, BAR_EV_* code, value, modifiers: 1 shift, 2 control) -> answer; for
// BAR_EV_LEAVE_EDIT and BAR_EV_ENTER_EDIT an answer of 0 refuses.
using BarCallback = int16_t (*)(ItemBar* bar, int32_t itemId, int32_t code, int32_t value,
                                int32_t modifiers);

// Bar flags.
enum : int32_t {
    BAR_F_BELOW_ANCHOR = 0x1,  // top edge = the anchor's bottom
    BAR_F_ABOVE_ANCHOR = 0x2,  // bottom edge = the anchor's top
    BAR_F_RIGHT_OF_ANCHOR = 0x4,
    BAR_F_LEFT_OF_ANCHOR = 0x8,
    BAR_F_HEIGHT_DOWN = 0x10,  // height from the content, down from the top edge
    BAR_F_HEIGHT_UP = 0x20,    // height from the content, up from the bottom edge
    BAR_F_WIDTH_RIGHT = 0x40,  // width from the content, right from the left edge
    BAR_F_WIDTH_LEFT = 0x80,   // width from the content, left from the right edge
    BAR_F_NO_RELAYOUT = 0x100,
    BAR_F_HIDDEN = 0x200,
    BAR_F_FIRST_GAP = 0x4000,  // the next item added gets a gap of 6
    BAR_F_TRACKING = 0x8000,
};

struct ItemBar {
    ItemBar* previous;
    ItemBar* next;
    WINDOW window;
    BarCallback callback;
    RCT rect;           // set by the layout
    const RCT* anchor;  // a neighbouring rectangle that bounds the bar (flags 0x1 to 0x8)
    int32_t flags;
    XVT_FNTID font;  // of the text edits
    int32_t count;
    int32_t active;  // the active text edit or the button being pressed; -1 none
    int32_t mark;    // where bar_addItem inserts
    int16_t pressState;
    BarItem* items;
};

// The tooltips: a hidden timer window with its 100 ms timer, the item under the resting pointer
// and the one whose tooltip is drawn, with the window's pixels under it.
struct BarTips {
    WINDOW timerWindow;
    long timer;
    ItemBar* bar;  // under the pointer
    XVT_FNTID font;
    int32_t lineHeight;
    int32_t textOffset;
    int32_t item;   // under the pointer; -1 none
    int32_t shown;  // whose tooltip is drawn; -1 none
    int32_t elapsed;
    bool showing;
    bool buttonDown;
    bool trapped;  // the tooltips hold the pointer
    WINDOW savedWindow;
    WINDOW saved;  // picture of the pixels under the drawn tooltip
    RCT savedRect;
};

struct BarModule {
    ItemBar* first;
    ItemBar* last;
    IconSheet* icons;
    XVT_FNTID boldFont;
    XVT_FNTID itemFont;
    BarTips tips;
};
BarModule& bar_module();

// Start: the icon sheet of picture pictureId (cells of 15 x 15), the fonts and the tooltips;
// -1 when the picture cannot be loaded (the module runs all the same, without icons).
int bar_initModule(int32_t pictureId, int32_t unused);
int bar_cleanupModule();

ItemBar* bar_new(WINDOW window, int32_t count, int32_t flags, BarCallback callback);
int bar_free(ItemBar* bar);
// Mode 0 lays the bar out (1 for a hidden bar, else 0), 1 paints it all, 2 paints what changed.
int bar_draw(ItemBar* bar, int32_t mode);
int16_t bar_isAlive(const ItemBar* bar);

// Adds a copy of the description at the insertion mark; the new id, -1 when memory is short.
int32_t bar_addItem(ItemBar* bar, const BarItem* description);
int32_t bar_findItem(const ItemBar* bar, int32_t id);
BarItem* bar_item(ItemBar* bar, int32_t id);
OwnerCombo* bar_createCombo(ItemBar* bar, BarItem* description, int32_t width, int32_t listHeight,
                            uint32_t itemFlags, uint32_t style);
TXEDIT bar_createEdit(ItemBar* bar, BarItem* description, int32_t widthChars, uint32_t flags);
// 0; -1 the active edit refused to go, -2 the new one refused, -3 no bar.
int bar_activateEdit(ItemBar* bar, int32_t id);

// Id -1: every item (bar_setEnabled, bar_setHidden, bar_setHidden2, bar_setFlag20000,
// bar_markChanged). Ids the bar does not hold change nothing; getters then answer 0.
int16_t bar_setEnabled(ItemBar* bar, int32_t id, int16_t enabled);
int16_t bar_setHidden(ItemBar* bar, int32_t id, int16_t hidden);
int16_t bar_setHidden2(ItemBar* bar, int32_t id, int16_t removed);
int16_t bar_setFlag20000(ItemBar* bar, int32_t id, int16_t shown);
BarItem* bar_setPressed(ItemBar* bar, int32_t id, int16_t pressed);
uint32_t bar_getItemFlags(ItemBar* bar, int32_t id);
void bar_setItemFlags(ItemBar* bar, int32_t id, uint32_t flags);
void bar_setItemValue(ItemBar* bar, int32_t id, int32_t value);
void bar_setItemValue2(ItemBar* bar, int32_t id, int32_t value);
void bar_setItemValue3(ItemBar* bar, int32_t id, int32_t value);
void bar_setItemValue4(ItemBar* bar, int32_t id, int32_t value);
void bar_setItemValues(ItemBar* bar, int32_t id, int32_t value, int32_t second);
void bar_setItemText(ItemBar* bar, int32_t id, const char* text);  // at most 19 characters
void bar_setItemInt(ItemBar* bar, int32_t id, int32_t value);      // into a text edit
void bar_setItemDouble(ItemBar* bar, int32_t id, double value);
int32_t bar_getItemInt(ItemBar* bar, int32_t id);  // from a text edit; "," reads as "."
double bar_getItemDouble(ItemBar* bar, int32_t id);
void bar_markChanged(ItemBar* bar, int32_t id);

// Events: a window's handler hands every event here first; non-zero when a bar used it.
long bar_handleEvent(WINDOW window, EVENT* event);
long bar_itemEvent(ItemBar* bar, EVENT* event);
long bar_textEvent(WINDOW window, EVENT* event);
int bar_comboChanged(OwnerCombo* combo, int32_t notification, int32_t value);
void bar_tipEvent(WINDOW window, EVENT* event);
long bar_tipTimer(WINDOW timerWindow, EVENT* event);
void bar_tipShow(ItemBar* bar, int32_t index);
void bar_tipHide();
