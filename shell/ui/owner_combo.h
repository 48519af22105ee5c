// Owner-drawn combos and dialog lists (a colour swatch, a tick or bullet, a separator line and a
// text per item) and the colour helpers that the bars, the colour table choice and the plot
// window share.
#pragma once

#include <cstdint>

#include "core/combo_item.h"
#include "platform/xvt/xvt.h"

// Style bits.
enum : uint32_t {
    CTL_STYLE_SWATCH = 0x1,         // items with flag 0x1 show a swatch of their colour
    CTL_STYLE_CALLER_ITEMS = 0x2,   // the item array is the caller's: never freed here
    CTL_STYLE_MARK = 0x4,           // text indented by 8; items with flag 0x4 show a mark
    CTL_STYLE_LIST = 0x8,           // an existing list item of a dialog, not a combo made here
    CTL_STYLE_WIDE_SWATCH = 0x200,  // swatches twice as wide
    CTL_STYLE_COMPARE = 0x400,      // the comparison colour drawn beside each swatch
};

// Item flags of ComboItem::flags (the mark character in bits 8 to 15).
enum : int32_t { CTL_ITEM_SWATCH = 0x1, CTL_ITEM_MARK = 0x4, CTL_ITEM_SEPARATOR = 0x10 };

// Draw actions of ctl_drawOwnerItem.
enum : int32_t { CTL_DRAW_ENTIRE = 1, CTL_DRAW_SELECT = 2, CTL_DRAW_FOCUS = 4 };
// Item states of ctl_drawOwnerItem.
enum : int32_t { CTL_ITEM_SELECTED = 1, CTL_ITEM_FOCUSED = 2 };

struct OwnerCombo;
// Called with code 1 and the new selection when the user changes it.
using OwnerComboCallback = int (*)(OwnerCombo* control, int32_t code, int32_t value);

struct OwnerCombo {
    OwnerCombo* older;
    OwnerCombo* newer;
    uint32_t style;
    WINDOW window;
    OwnerComboCallback callback;  // set by the creator after creation
    ComboItem* items;             // item i of the control is element i
    int32_t itemCount;
    int32_t itemHeight;
    int32_t itemWidth;
    RCT rect;  // the control's place in its window
    WINDOW native;
    int32_t controlId;
    ComboItem* textItems;  // the array ctl_setComboTextItems made, the control's own
    uint32_t comparison;   // 0x00RRGGBB, drawn while the style has CTL_STYLE_COMPARE
};

// Module state: the controls in creation order, the shared font and the id counter.
struct CtlModule {
    OwnerCombo* oldest;
    OwnerCombo* newest;
    XVT_FNTID font;
    int32_t lastId;  // ids are never reused
};
CtlModule& ctl_module();

// The pixel height of the shared font for a screen of that width: -14, -10 below 1024, -8 below
// 800 (negative: the height of the characters).
int32_t ctl_fontHeight(int32_t screenWidth);

// A control in window: at (x, y) with the width and list height (negative values take 500, 200,
// 100 and 200), or with CTL_STYLE_LIST the window's existing list item of id x. Null only when
// memory is short; a control whose native control cannot be made is returned without one.
OwnerCombo* ctl_newOwnerCombo(WINDOW window, int32_t x, int32_t y, int32_t width,
                              int32_t listHeight, uint32_t style);
int ctl_freeOwnerCombo(OwnerCombo* control);
// Empties the control and shows count items of the array, which the control keeps.
int ctl_setComboItems(OwnerCombo* control, ComboItem* items, int32_t count);
// One item per piece of text between separators (texts cut to 35 characters); two separators in
// a row end the list, one at the very end gives a last, empty piece. The text is cut in place.
// -1 when memory is short.
int ctl_setComboTextItems(OwnerCombo* control, char* text, char separator);
int ctl_clearCombo(OwnerCombo* control);
int32_t ctl_getComboSelection(OwnerCombo* control);
int ctl_setComboSelection(OwnerCombo* control, int32_t index);  // -1 clears it
int ctl_enableOwnerCombo(OwnerCombo* control, int16_t enabled);
int ctl_hideOwnerCombo(OwnerCombo* control, int16_t hidden);
int ctl_invalidateOwnerCombo(OwnerCombo* control);
// Moves the control's top-left corner to the rectangle's and keeps the rectangle.
int ctl_moveOwnerCombo(OwnerCombo* control, const RCT* rect);
// A mouse press on a combo's rectangle (of any window) gives it the focus and drops its list.
int ctl_comboMouseDown(WINDOW window, EVENT* event);
// The selection change of a control reported to its callback; 1 when the event was one.
int ctl_ownerDrawMessage(WINDOW window, EVENT* event);
// Draws item index of the control into rect of target for the action and the CTL_ITEM_* state.
void ctl_drawOwnerItem(OwnerCombo* control, int32_t index, int32_t action, int32_t state,
                       WINDOW target, const RCT* rect);

// Colours: the program's 0x00RRGGBB and the system's 0x00BBGGRR (the same exchange both ways).
uint32_t ctl_rgbToBgr(uint32_t colour);
uint32_t ctl_bgrToRgb(uint32_t colour);
// The nearest colour the window shows; white gives 0x7F7F7F, so that a white swatch keeps an
// outline on a white ground.
COLOR ctl_nearestColour(WINDOW window, COLOR colour);
void ctl_setPenColour(WINDOW window, COLOR colour);
// A solid rectangle, outlined in the outline colour or without an outline.
void ctl_fillRect(WINDOW window, const RCT& rect, COLOR fill, COLOR outline, bool withOutline);
// Fills the dialog item's area with the colour.
void ctl_drawColourSwatch(WINDOW window, int32_t itemId, COLOR colour);
// The colour dialog from colour: 1 with the choice in *result, else 0 with *result = colour; the
// shared dialog result takes the answer.
int16_t ctl_chooseColourDialog(COLOR colour, COLOR* result);
