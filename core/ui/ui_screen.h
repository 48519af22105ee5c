// Small services for windows, dialogs and the screen: the wait cursor, system colours and the
// default drawing tools, rectangle feedback, a window timer, dialog items, pictures in items,
// the hooks around modal dialogs, the beep and the double-click interval.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct Document;

// Wait cursor. A sys_beginWait while the wait cursor shows changes nothing; one sys_endWait
// brings back the cursor from before the first sys_beginWait, however many there were, and
// answers the cursor that was showing before it. An end without a begin changes nothing.
void sys_beginWait();
CURSOR sys_endWait();

struct SystemColours {
    COLOR buttonFace;
    COLOR buttonShadow;
    COLOR buttonHighlight;
    COLOR buttonText;
    COLOR frame;  // mid grey on screens of more than 8 bits per pixel, else black
};
void sys_initSystemColours();

// The screen helpers' record: the wait cursor, the colours and tools once read, the double-click
// interval and the modal dialogs' shared result and one-shot title.
struct ScreenModule {
    bool waiting = false;               // the wait cursor shows
    CURSOR savedCursor = CURSOR_ARROW;  // the cursor from before it
    bool coloursRead = false;
    SystemColours colours{};
    CPEN pen{};
    CBRUSH brush{};
    int32_t doubleClickTime = 0;
    int16_t dialogResult = 0;
    int32_t dialogTitleId = 0;
};
ScreenModule& screen_module();
// Every field back to its start value.
void screen_resetModule();
// Read before sys_initSystemColours, these initialise themselves.
const SystemColours& sys_systemColours();
const CPEN& sys_defaultPen();
const CBRUSH& sys_defaultBrush();

RCT sys_screenSize();
// 1 when any part of the rectangle lies in the visible window's client area.
int sys_rectVisible(WINDOW win, const RCT* rct);
// Drag feedback: both change the pixels so that drawing the same rectangle again restores them.
void sys_invertRect(WINDOW win, PNT topLeft, PNT bottomRight);
void sys_greyRect(WINDOW win, PNT topLeft, PNT bottomRight);
// A 200 ms timer for the window; its id.
long sys_startTimer(WINDOW win, long ignored = 0);

// Copies the item's text; the count copied, negated when the text was longer than size - 1.
int ui_getItemText(WINDOW dlg, int id, char* buf, int size);
// The item's place in the dialog (what the dialog draws into it goes there); empty without it.
RCT ui_getItemRect(WINDOW dlg, int id);
void ui_focusItem(WINDOW dlg, int id);

// Pictures in dialog items, loaded, measured, drawn and freed through the bitmap entries of the
// helpers' services (core/ui/ui_services.h); without them items get no picture.
// Bitmap resource bitmapId in item id, centred unless flag 0x8000 is set or the bitmap is
// larger than the item (then from the item's top-left corner).
void ui_drawItemBitmap(WINDOW dlg, int id, int bitmapId, int flags);
// Where ui_drawItemBitmap puts a bitmap of that size in an item rectangle.
RCT ui_itemBitmapRect(const RCT& item, int width, int height, int flags);
// The item filled white (unless keepBackground), then the bitmap, or a cross of its diagonals
// when there is none or mode is 2.
void ui_drawItemPicture(WINDOW win, int mode, int id, void* bitmap, int state, int keepBackground,
                        int size);
void ui_noItemOp(WINDOW dlg, int id);

// The area under a temporary window. Windows draw from their own backing images, so nothing of
// the screen needs copying: saving remembers which window to activate again afterwards.
struct ScreenSave {
    RCT rect;
    WINDOW reactivate;
};
int ui_saveScreenArea(ScreenSave* save);
void ui_restoreScreenArea(ScreenSave* save);

// Hooks around every modal dialog. After one, with redraw set, the document module's redraw of
// the selection head runs (the afterModalRedraw service).
int ui_beforeModal(int rid, int, int);
Document* ui_afterModal(Document* doc, int hookValue, int redraw);

// The shared result of the modal dialogs: set to 0 when a dialog starts and to 1 when the user
// confirms; the function that ran the dialog answers it.
int16_t& ui_dialogResult();
// The one-shot title: a string resource id (0 none) that a caller sets just before running a
// dialog, which shows that text in its title line. Taking it resets it to 0.
int32_t& ui_dialogTitleId();
int32_t ui_takeDialogTitleId();

void sys_beep();
// The beep while tracing is on.
void dbg_beep();

// The double-click interval: one and a half times the desktop's.
void sys_initDoubleClickTime();
int32_t sys_doubleClickTime();
