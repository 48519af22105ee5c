// What the user-interface helpers ask of the layers above them: installed and read as core's
// services are (core/core_services.h).
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct BarItem;
struct ColourEntry;
struct ComboItem;
struct Document;
struct ItemBar;
struct OwnerCombo;

constexpr int32_t UI_SERVICES_VERSION = 7;

// (bar, item id, event code, value, modifiers: 1 Shift, 2 Ctrl) -> answer; for leaving or
// entering an edit an answer of 0 refuses.
using UiBarCallback = int16_t (*)(ItemBar* bar, int32_t itemId, int32_t code, int32_t value,
                                  int32_t modifiers);

struct CoreUiServices {
    int32_t version;  // UI_SERVICES_VERSION
    int32_t size;     // sizeof(CoreUiServices)

    // Pictures in dialog items (the bitmap module): loading a bitmap resource (null when there is
    // none), its size, drawing it into a rectangle of a window, freeing it. Without: items get no
    // picture (ui_drawItemPicture draws its cross).
    void* (*bitmapLoad)(int bitmapId, int flags);
    void (*bitmapSize)(void* bitmap, int* width, int* height);
    void (*bitmapDraw)(void* bitmap, int state, int size, WINDOW win, const RCT* dest);
    void (*bitmapFree)(void* bitmap);
    // After a modal dialog with redraw set: the document module's redraw of the head of the
    // document's selection. Without: nothing is redrawn.
    void (*afterModalRedraw)(Document* doc);
    // The measuring unit (0 millimetre, 1 inch, 2 point) of the document a window shows.
    // Without: millimetres.
    int (*windowUnit)(WINDOW win);
    // The colour choice (the colour module): starts from the pair given, which a confirmed choice
    // replaces; non-zero when confirmed. Without: cancelled, the pair unchanged.
    int (*chooseColour)(Document* doc, uint32_t* colour, ColourEntry* entry);
    // A raw loop file of the temp directory as a width x height picture, loops filled even-odd
    // in black on white (the bitmap module); with fit the scale and origin are computed and
    // returned, else the given ones are used. Without: null.
    WINDOW(*renderContourFile)
    (const char* name, int width, int height, int16_t fit, double* originX, double* originY,
     double* scale);
    // The loops of count 6-byte points {code, x, y} (y upwards) filled even-odd and outlined in
    // black on white in a new picture of their extent, which box receives (the bitmap module).
    // Without: null, and previews stay empty.
    WINDOW (*fillOutline)(const int16_t* points, int32_t count, RCT* box);

    // The item bars and owner-drawn combos of the shell, for windows of the libraries below it.
    // A new bar of count blank items (ids 0 .. count - 1) bounded by anchor when not null; freeing
    // it; drawing it (0 layout, 1 all, 2 what changed); an item by id; a combo or text edit made
    // for the item description; the item states and edit values; the bar's rectangle; the bars'
    // share of a window's events (non-zero: a bar took it); a combo's entries and selection.
    // Without: windows get no bars.
    ItemBar* (*barNew)(WINDOW win, int32_t count, int32_t flags, UiBarCallback callback,
                       const RCT* anchor);
    void (*barFree)(ItemBar* bar);
    void (*barDraw)(ItemBar* bar, int32_t mode);
    BarItem* (*barItem)(ItemBar* bar, int32_t id);
    OwnerCombo* (*barCreateCombo)(ItemBar* bar, BarItem* item, int32_t width, int32_t listHeight,
                                  uint32_t flags, uint32_t style);
    TXEDIT (*barCreateEdit)(ItemBar* bar, BarItem* item, int32_t widthChars, uint32_t flags);
    void (*barSetEnabled)(ItemBar* bar, int32_t id, int16_t enabled);
    void (*barSetHidden)(ItemBar* bar, int32_t id, int16_t hidden);
    void (*barSetHidden2)(ItemBar* bar, int32_t id, int16_t hidden);
    void (*barSetPressed)(ItemBar* bar, int32_t id, int16_t pressed);
    void (*barMarkChanged)(ItemBar* bar, int32_t id);
    void (*barSetItemDouble)(ItemBar* bar, int32_t id, double value);
    void (*barSetItemInt)(ItemBar* bar, int32_t id, int32_t value);
    double (*barGetItemDouble)(ItemBar* bar, int32_t id);
    int32_t (*barGetItemInt)(ItemBar* bar, int32_t id);
    const RCT* (*barRect)(ItemBar* bar);
    long (*barHandleEvent)(WINDOW win, EVENT* event);
    void (*comboSetItems)(OwnerCombo* combo, ComboItem* items, int32_t count);
    void (*comboSetSelection)(OwnerCombo* combo, int32_t index);
    // The program's menu command dispatch, for the commands a window of these libraries leaves to
    // it. Without: such commands do nothing.
    void (*dispatchCommand)(WINDOW win, int32_t command, bool shift, bool control);
    // What modules add to the bars and menus of such windows: an item added to a bar at its
    // insertion mark (the new item's id; -1 without memory); an item appended to the popup with
    // popupTag of the window's menu, enabled when the menu bar knows its id (the id; 0 when none
    // was given). The number dialog (prompt and unit label: a string resource id below 32767, else
    // a text; flags of the shell's number dialog); 1 on OK with the number in *value. Without: no
    // item is added, and the dialog answers 0.
    int32_t (*barAddItem)(ItemBar* bar, const BarItem* description);
    int32_t (*menuAppendItem)(WINDOW win, int32_t popupTag, const char* text);
    int (*askNumber)(Document* doc, intptr_t prompt, intptr_t unitLabel, double* value,
                     double minimum, double maximum, int32_t flags);
    // A combo's entries as it shows them, with their count; and entries made from a text cut at
    // the separator (cut in place; -1 short of memory). Without: none, and nothing changes.
    const ComboItem* (*comboItems)(OwnerCombo* combo, int32_t* count);
    int (*comboSetTextItems)(OwnerCombo* combo, char* text, char separator);
    // The item with targetTag in the window's menu becomes a copy of the stored menu's item with
    // sourceTag (an editor's popup in place of another). Without: the menu stays.
    int (*menuCopyItem)(WINDOW win, long targetTag, long sourceTag);
    // A dialog's list box id drawn as an owner-drawn list (style bits of the shell's combos), its
    // selected row (-1 none), and freeing it. Without: no list, -1, nothing.
    OwnerCombo* (*listAttach)(WINDOW dlg, int32_t id, uint32_t style);
    int32_t (*comboSelection)(OwnerCombo* combo);
    void (*comboFree)(OwnerCombo* combo);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT
// (core/services_record.h) for a record of another version or size, which changes nothing.
int ui_installServices(const CoreUiServices* services);
// The installed record; every entry is null before the first install.
const CoreUiServices& ui_services();
