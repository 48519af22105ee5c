// The item record of the item bars. It is also a wire record: plug-ins fill one and hand it to the
// item-bar service that adds it, so its layout is fixed here for host and plug-ins alike
// (64-bit: the tooltip, the control and the bitmap name are pointer-sized). It sits in core, below
// the bars, because the plot window and other modules under the shell fill their bars with it.
#pragma once

#include <cstddef>
#include <cstdint>

// Item kinds.
enum : int32_t {
    BAR_KIND_ICON = 0,
    BAR_KIND_TEXT = 1,
    BAR_KIND_DECIMAL = 2,
    BAR_KIND_INTEGER = 3,
    BAR_KIND_LONG = 4,
    BAR_KIND_SWATCH = 5,
    BAR_KIND_ICON_BUTTON = 6,
    BAR_KIND_TEXT_BUTTON = 7,
    BAR_KIND_COMBO = 8,
    BAR_KIND_PROGRESS = 9,
    BAR_KIND_EDIT = 16,
};

// Item flags.
enum : uint32_t {
    BAR_ITEM_OUT = 0x1,  // computed: does not fit or is removed; moved away, not painted or hit
    BAR_ITEM_RIGHT = 0x2,
    BAR_ITEM_BOTTOM_ROW = 0x4,
    BAR_ITEM_CENTRED = 0x8,
    BAR_ITEM_TEXT_LEFT = 0x10,
    BAR_ITEM_TEXT_CENTRED = 0x20,
    BAR_ITEM_NEW_ROW = 0x80,
    BAR_ITEM_TIGHT = 0x100,
    BAR_ITEM_TOGGLE = 0x200,
    BAR_ITEM_LARGE = 0x400,
    BAR_ITEM_DISABLED = 0x800,
    BAR_ITEM_HIDDEN = 0x1000,
    BAR_ITEM_REMOVED = 0x2000,
    BAR_ITEM_INSIDE = 0x4000,  // the pointer is inside the button being pressed
    BAR_ITEM_PRESSED = 0x8000,
    BAR_ITEM_NAMED_BITMAP = 0x10000,
    BAR_ITEM_BLANK = 0x20000,
    BAR_ITEM_COMBO_ON_TEXT = 0x40000,
    BAR_ITEM_CLICKABLE_SWATCH = 0x80000,
};

// The value of an item: what the kind keeps (int32 for icons, integers, swatches and progress, a
// double for decimals, a text of at most 19 characters for texts and text buttons, a pair, or the
// name of a bitmap resource for icons with BAR_ITEM_NAMED_BITMAP).
union BarValue {
    int32_t i;
    double d;
    char text[20];
    struct {
        int32_t first;
        int32_t second;
    } pair;
    const char* name;
};
static_assert(sizeof(BarValue) == 24);

struct BarItem {
    int32_t id;  // given by the bar
    int32_t kind;
    int16_t top, left, bottom, right;  // computed by the layout
    uint32_t flags;
    uint32_t paintedFlags;
    intptr_t tooltip;  // a string resource id below 0x10000, a pointer to a text, or 0
    int16_t baseline;  // computed by the layout
    int16_t reserved;
    int32_t width;  // characters (text, number and edit kinds) or pixels (text buttons, progress)
    int32_t gap;    // pixels before the item
    void* control;  // the OwnerCombo of a combo, the text edit of an edit item
    BarValue painted;
    BarValue value;
};
static_assert(sizeof(BarItem) == 104 && offsetof(BarItem, flags) == 16 &&
              offsetof(BarItem, tooltip) == 24 && offsetof(BarItem, baseline) == 32 &&
              offsetof(BarItem, width) == 36 && offsetof(BarItem, gap) == 40 &&
              offsetof(BarItem, control) == 48 && offsetof(BarItem, painted) == 56 &&
              offsetof(BarItem, value) == 80);

// Callback codes of a bar (third argument of its callback).
enum : int32_t {
    BAR_EV_CLICK = 1,
    BAR_EV_TOGGLE = 2,
    BAR_EV_LEAVE_EDIT = 3,
    BAR_EV_ENTER_EDIT = 4,
    BAR_EV_EDIT_KEY = 5,
    BAR_EV_LAYOUT = 6,
    BAR_EV_COMBO = 7,
    BAR_EV_EDIT_ENTER = 8,
};
