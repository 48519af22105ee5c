// The portable GUI toolkit the program is written against, in its own terms, on Qt 6 Widgets.
//
// One GUI thread. Every window has one event handler, called synchronously. Texts passed in and
// out are Windows-1252 ("ANSI"); the layer converts at the Qt boundary. Every drawable window owns
// a backing image: drawing calls change it at once, the widget only shows it, and invalidating a
// part of it sends an update event to the handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fsys.h"

struct ResDialog;
struct ResPicture;

// ---------------------------------------------------------------------------------------------
// Basic records

// A window handle names one window for the window's whole life. It is never dereferenced: every
// call looks it up and refuses it once its window is destroyed, and no window made later, even
// one whose record takes the same memory, gets an equal handle.
struct XvtWinHandle;
using WINDOW = XvtWinHandle*;
constexpr WINDOW NULL_WIN = nullptr;

// The task window (program frame) and the screen (desktop) window; valid once the application
// object exists.
extern WINDOW TASK_WIN;
extern WINDOW SCREEN_WIN;

struct PNT {
    short v;
    short h;
};

struct RCT {
    short top;
    short left;
    short bottom;
    short right;
};

// A colour word: 0x00RRGGBB; the high byte may carry the toolkit's standard-colour number and is
// ignored when drawing.
using COLOR = uint32_t;
constexpr COLOR COLOR_BLACK = 0x07000000;
constexpr COLOR COLOR_DKGRAY = 0x08404040;
constexpr COLOR COLOR_GRAY = 0x09808080;
constexpr COLOR COLOR_LTGRAY = 0x0AC0C0C0;
constexpr COLOR COLOR_WHITE = 0x0BFFFFFF;
constexpr COLOR COLOR_RED = 0x01FF0000;
constexpr COLOR COLOR_GREEN = 0x0200FF00;
constexpr COLOR COLOR_BLUE = 0x030000FF;
inline constexpr uint32_t xvt_color_rgb(COLOR c) {
    return c & 0x00FFFFFFu;
}

enum PAT_STYLE : short {
    PAT_NONE = 0,
    PAT_HOLLOW = 1,
    PAT_SOLID = 2,
    PAT_HORZ = 3,
    PAT_VERT = 4,
    PAT_FDIAG = 5,
    PAT_BDIAG = 6,
    PAT_CROSS = 7,
    PAT_DIAGCROSS = 8,
};

enum PEN_STYLE : short { L_SOLID = 0, L_DOT = 1, L_DASH = 2 };

enum DRAW_MODE : short {
    M_COPY = 0,
    M_OR = 1,
    M_XOR = 2,
    M_CLEAR = 3,
    M_NOT_COPY = 4,
    M_NOT_OR = 5,
    M_NOT_XOR = 6,
    M_NOT_CLEAR = 7,
};

struct CPEN {
    short width;
    PAT_STYLE pat;
    PEN_STYLE style;
    COLOR color;
};

struct CBRUSH {
    PAT_STYLE pat;
    COLOR color;
};

struct DRAW_CTOOLS {
    CPEN pen;
    CBRUSH brush;
    DRAW_MODE mode;
    COLOR fore_color;
    COLOR back_color;
    bool opaque_text;
};

// ---------------------------------------------------------------------------------------------
// Window types, flags and attributes

enum WIN_TYPE : int {
    W_NONE = 0,
    W_DOC = 1,
    W_PLAIN = 2,
    W_DBL = 3,
    W_TASK = 5,
    W_SCREEN = 6,
    W_MODAL = 10,
    W_MODELESS = 11,
    WC_PUSHBUTTON = 12,
    WC_RADIOBUTTON = 13,
    WC_CHECKBOX = 14,
    WC_HSCROLL = 15,
    WC_VSCROLL = 16,
    WC_EDIT = 17,
    WC_TEXT = 18,
    WC_LBOX = 19,
    WC_LISTBUTTON = 20,
    WC_LISTEDIT = 21,
    WC_GROUPBOX = 22,
    WC_FRAME = 23,
    WC_PROGRESS = 24,
    WC_ICON = 25,
};
constexpr WIN_TYPE WD_MODAL = W_MODAL;
constexpr WIN_TYPE WD_MODELESS = W_MODELESS;

// Window flags (xvt_win_create).
enum : long {
    WSF_SIZE = 0x1,
    WSF_CLOSE = 0x2,
    WSF_HSCROLL = 0x4,
    WSF_VSCROLL = 0x8,
    WSF_DECORATED = 0x10,
    WSF_INVISIBLE = 0x20,
    WSF_DISABLED = 0x40,
};

// Control flags (xvt_ctl_create and dialog resources).
enum : long {
    CTL_FLAG_DISABLED = 0x1,
    CTL_FLAG_INVISIBLE = 0x2,
    CTL_FLAG_DEFAULT = 0x4,
    CTL_FLAG_READONLY = 0x8,
    CTL_FLAG_PASSWORD = 0x10,
    CTL_FLAG_MULTIPLE = 0x20,
    // A push button that draws nothing of its own, so that what lies under it shows; it is
    // clicked as any button.
    CTL_FLAG_OWNER_DRAWN = 0x40,
};

// Attributes (xvt_vobj_get_attr / xvt_vobj_set_attr). Unknown numbers are kept as plain values.
enum : long {
    ATTR_SCREEN_HEIGHT = 400,
    ATTR_SCREEN_WIDTH = 401,
    ATTR_SCREEN_DEPTH = 402,
    ATTR_SCREEN_PPI_H = 404,  // the screen's logical pixels per inch, across
    ATTR_SCREEN_PPI_V = 405,  // and down
    ATTR_NATIVE_GRAPHIC_CONTEXT = 601,
    ATTR_NATIVE_WINDOW = 602,
    ATTR_CHAR_HOOK = 702,  // an XVT_CHAR_HOOK that sees every key typed, before its window
    ATTR_NATIVE_HOOK = 703,
    ATTR_MESSAGE_BOX_UP = 704,
    ATTR_ERRMSG_HANDLER = 706,
    ATTR_EVENT_HOOK = 710,
    ATTR_INSTANCE = 10001,
};

// The character hook (ATTR_CHAR_HOOK): called with XVT_MSG_CHAR and the key's code (as E_CHAR
// gives it) for every key typed in the program, before the window it goes to gets it.
using XVT_CHAR_HOOK = void (*)(long msg, long ch);
constexpr long XVT_MSG_CHAR = 0x0102;

// ---------------------------------------------------------------------------------------------
// Events

enum EVENT_TYPE : int {
    E_CREATE = 1,
    E_DESTROY,
    E_UPDATE,
    E_SIZE,
    E_FOCUS,
    E_CLOSE,
    E_MOUSE_DOWN,
    E_MOUSE_UP,
    E_MOUSE_MOVE,
    E_MOUSE_DBL,
    E_CHAR,
    E_COMMAND,
    E_CONTROL,
    E_TIMER,
    E_USER,
    E_QUIT,
    E_HSCROLL,  // the window's own scroll bars (WSF_HSCROLL, WSF_VSCROLL) and the wheel
    E_VSCROLL,
};

// Key codes of E_CHAR beyond plain characters.
enum : int {
    K_BACKSPACE = 8,
    K_TAB = 9,
    K_ENTER = 13,
    K_ESC = 27,
    K_DEL = 127,
    K_UP = 0x1001,
    K_DOWN,
    K_LEFT,
    K_RIGHT,
    K_PREV,
    K_NEXT,
    K_HOME,
    K_END,
    K_INS,
    K_F1 = 0x1101,  // K_F1 + n - 1 for F1..F24
};

// What a scroll bar event reports.
enum SCROLL_CONTROL : int {
    SC_NONE = 0,
    SC_LINE_UP,
    SC_LINE_DOWN,
    SC_PAGE_UP,
    SC_PAGE_DOWN,
    SC_THUMB,
    SC_THUMBTRACK,
};

struct CONTROL_INFO {
    WIN_TYPE type;
    WINDOW win;
    union {
        struct {
            bool focus_change;  // true: the edit gained or lost the focus; false: its text changed
            bool active;        // with focus_change: it gained the focus
        } edit;
        struct {
            SCROLL_CONTROL what;
            int pos;
        } scroll;
        struct {
            bool dbl_click;
        } lbox;
    } v;
};

struct EVENT {
    EVENT_TYPE type;
    union {
        struct {
            PNT where;
            short button;  // 0 left, 1 right, 2 middle
            bool shift;
            bool control;
            bool alt;
            short buttons;  // held after the event: MOUSE_BTN_*
        } mouse;
        struct {
            int ch;
            bool shift;
            bool control;
            bool alt;
        } chr;
        struct {
            bool active;
        } active;
        struct {
            short width;
            short height;
        } size;
        struct {
            RCT rct;
        } update;
        struct {
            long tag;
            bool shift;
            bool control;
        } cmd;
        struct {
            int id;
            CONTROL_INFO ci;
        } ctl;
        struct {
            long id;
        } timer;
        struct {
            long id;
            void* ptr;
        } user;
        struct {
            SCROLL_CONTROL what;
            int pos;  // the thumb's position for SC_THUMB and SC_THUMBTRACK, else the bar's
        } scroll;
        struct {
            bool query;  // true: the program may refuse (see xvt_app_allow_quit)
        } quit;
    } v;
};

enum : short { MOUSE_BTN_LEFT = 1, MOUSE_BTN_RIGHT = 2, MOUSE_BTN_MIDDLE = 4 };

using EVENT_HANDLER = long (*)(WINDOW win, EVENT* ep);
// The events a window's handler is given by the toolkit: one bit per event type. Events that the
// program sends itself (xvt_win_dispatch_event) are not filtered.
using EVENT_MASK = unsigned long;
constexpr EVENT_MASK xvt_event_mask(EVENT_TYPE type) {
    return 1ul << type;
}
constexpr EVENT_MASK EM_NONE = 0;
constexpr EVENT_MASK EM_CREATE = xvt_event_mask(E_CREATE);
constexpr EVENT_MASK EM_DESTROY = xvt_event_mask(E_DESTROY);
constexpr EVENT_MASK EM_UPDATE = xvt_event_mask(E_UPDATE);
constexpr EVENT_MASK EM_SIZE = xvt_event_mask(E_SIZE);
constexpr EVENT_MASK EM_FOCUS = xvt_event_mask(E_FOCUS);
constexpr EVENT_MASK EM_CLOSE = xvt_event_mask(E_CLOSE);
constexpr EVENT_MASK EM_MOUSE_DOWN = xvt_event_mask(E_MOUSE_DOWN);
constexpr EVENT_MASK EM_MOUSE_UP = xvt_event_mask(E_MOUSE_UP);
constexpr EVENT_MASK EM_MOUSE_MOVE = xvt_event_mask(E_MOUSE_MOVE);
constexpr EVENT_MASK EM_MOUSE_DBL = xvt_event_mask(E_MOUSE_DBL);
constexpr EVENT_MASK EM_CHAR = xvt_event_mask(E_CHAR);
constexpr EVENT_MASK EM_COMMAND = xvt_event_mask(E_COMMAND);
constexpr EVENT_MASK EM_CONTROL = xvt_event_mask(E_CONTROL);
constexpr EVENT_MASK EM_TIMER = xvt_event_mask(E_TIMER);
constexpr EVENT_MASK EM_USER = xvt_event_mask(E_USER);
constexpr EVENT_MASK EM_QUIT = xvt_event_mask(E_QUIT);
constexpr EVENT_MASK EM_HSCROLL = xvt_event_mask(E_HSCROLL);
constexpr EVENT_MASK EM_VSCROLL = xvt_event_mask(E_VSCROLL);
constexpr EVENT_MASK EM_ALL = ~0ul;

// ---------------------------------------------------------------------------------------------
// Application

struct XVT_CONFIG {
    short menu_bar_ID;
    short about_box_ID;
    const char* base_appl_name;
    const char* appl_name;
    const char* taskwin_title;
};

// Creates the application object and the task window (sending it E_CREATE) and runs the event
// loop until xvt_app_destroy or until the task window is destroyed; the task window then gets
// E_DESTROY (at once, when it is destroyed). The task window is the frame:
// it shows the menu bar (config->menu_bar_ID is its menu) and holds the document windows.
// SIGTERM and SIGINT arrive as E_QUIT with the query set, as the end of a desktop session would;
// without a task window handler they take their default course.
void xvt_app_create(int argc, char** argv, unsigned long flags, EVENT_HANDLER task_eh,
                    const XVT_CONFIG* config);
void xvt_app_destroy();
// The language of the toolkit's own dialogs (file, folder, colour, print): an ISO 639 code such
// as "de", whose translations the desktop holds; empty or null: the toolkit's English. Takes
// effect at once, or when the application starts.
void xvt_app_set_language(const char* language);
// Inside the handling of a quit query: the program agrees to end. When the handler returns, the
// task window gets E_QUIT without the query, on which the program ends.
void xvt_app_allow_quit();
// Opens a document file with the desktop's viewer for its type; false when it cannot be handed
// over. The path is handed over as a file, never run or read as a command.
bool xvt_app_open_document(const char* path);
// Watches a descriptor from the event loop: cb(fd, data) runs on the GUI thread whenever fd is
// readable, until xvt_app_unwatch_input. One watch per descriptor; a second call replaces it.
void xvt_app_watch_input(int fd, void (*cb)(int fd, void* data), void* data);
void xvt_app_unwatch_input(int fd);
// Runs the events that are waiting (posted events, updates, deferred deletions) and returns.
void xvt_app_process_pending_events();
// The desktop's double-click interval in milliseconds.
int xvt_app_get_double_click_time();

long xvt_vobj_get_attr(WINDOW win, long attr);
void xvt_vobj_set_attr(WINDOW win, long attr, long value);

// ---------------------------------------------------------------------------------------------
// Windows

// rct is the client rectangle in the parent's client coordinates (screen coordinates for the
// screen); null: a place of the toolkit's choice. A document window of the task window lies in the
// task window's client area and becomes its active window; menu_rid (0: none) gives it a menu tree
// of its own. Sends E_CREATE before it returns; null when it cannot be made.
WINDOW xvt_win_create(WIN_TYPE type, const RCT* rct, const char* title, int menu_rid, WINDOW parent,
                      long flags, EVENT_MASK mask, EVENT_HANDLER eh, long app_data);
// Calls the window's handler with the event; answers the handler's result (0 without one).
long xvt_win_dispatch_event(WINDOW win, EVENT* ep);
// The control with that id among the window's children, or null.
WINDOW xvt_win_get_ctl(WINDOW win, int id);

void xvt_vobj_destroy(WINDOW win);
bool xvt_vobj_is_valid(WINDOW win);
WIN_TYPE xvt_vobj_get_type(WINDOW win);
WINDOW xvt_vobj_get_parent(WINDOW win);
long xvt_vobj_get_data(WINDOW win);
void xvt_vobj_set_data(WINDOW win, long app_data);
// The control id of a control or resource id of a dialog (0 for other windows).
int xvt_vobj_get_id(WINDOW win);
// The title of a window, or the text of a control; answers buf (at most size - 1 characters).
char* xvt_vobj_get_title(WINDOW win, char* buf, int size);
void xvt_vobj_set_title(WINDOW win, const char* title);
// Client rectangle: top and left 0.
RCT* xvt_vobj_get_client_rect(WINDOW win, RCT* rct);
// Outer rectangle in the parent's client coordinates.
RCT* xvt_vobj_get_outer_rect(WINDOW win, RCT* rct);
// Moves and sizes the window so that its client rectangle is rct (parent coordinates).
void xvt_vobj_move(WINDOW win, const RCT* rct);
void xvt_vobj_raise(WINDOW win);
void xvt_vobj_set_visible(WINDOW win, bool visible);
bool xvt_vobj_is_visible(WINDOW win);
void xvt_vobj_set_enabled(WINDOW win, bool enabled);
bool xvt_vobj_is_enabled(WINDOW win);
// Converts points from one window's client coordinates to another's.
void xvt_vobj_translate_points(WINDOW from, WINDOW to, PNT* pnts, int count);

// Files dropped on a top-level window (the task window: its frame). With user_id non-zero the
// window takes dropped files and gets one E_USER with that id whose ptr is an XVT_DROPPED_FILES,
// valid during the event; 0 refuses drops again.
struct XVT_DROPPED_FILES {
    int count;
    const char* const* names;  // local paths, Windows-1252
};
void xvt_win_accept_files(WINDOW win, long user_id);

// The placement of a top-level window on the desktop: the rectangle of its frame while it is
// neither minimised nor maximised (screen pixels) and its show state. False when it has none.
enum : int { XVT_SHOW_NORMAL = 1, XVT_SHOW_MINIMIZED = 2, XVT_SHOW_MAXIMIZED = 3 };
bool xvt_vobj_get_placement(WINDOW win, RCT* normal, int* show);
// Applies both; a desktop that places windows itself (Wayland) may keep the position.
bool xvt_vobj_set_placement(WINDOW win, const RCT* normal, int show);

// Mouse capture: every mouse event goes to win, wherever the pointer is, until it is released.
void xvt_win_trap_pointer(WINDOW win);
void xvt_win_release_pointer();

void xvt_scr_set_focus_vobj(WINDOW win);
WINDOW xvt_scr_get_focus_vobj();
void xvt_scr_beep();
// The modifier keys held on the keyboard now, whatever event is being handled.
enum : int { XVT_KEY_SHIFT = 0x1, XVT_KEY_CONTROL = 0x2, XVT_KEY_ALT = 0x4 };
int xvt_kbd_get_modifiers();

// System colours of the desktop, as colour words.
enum SYS_COLOUR : int { SYSCOL_BTNFACE, SYSCOL_BTNSHADOW, SYSCOL_BTNHIGHLIGHT, SYSCOL_BTNTEXT };
COLOR xvt_scr_get_sys_colour(SYS_COLOUR which);

// The program-wide cursor (what the pointer shows over every window).
enum CURSOR : int { CURSOR_ARROW = 0, CURSOR_IBEAM, CURSOR_CROSS, CURSOR_PLUS, CURSOR_WAIT };
CURSOR xvt_scr_get_cursor();
void xvt_scr_set_cursor(CURSOR cursor);

// ---------------------------------------------------------------------------------------------
// Timers (GUI thread; each expiry sends E_TIMER with the timer's id to its window)

long xvt_timer_create(WINDOW win, long interval_ms);
// A timer of no window: proc(id, data) runs at each expiry until the timer is destroyed.
long xvt_timer_create_proc(long interval_ms, void (*proc)(long id, void* data), void* data);
void xvt_timer_destroy(long id);

// ---------------------------------------------------------------------------------------------
// Drawing into a window's backing image

void xvt_dwin_get_draw_ctools(WINDOW win, DRAW_CTOOLS* ct);
void xvt_dwin_set_draw_ctools(WINDOW win, const DRAW_CTOOLS* ct);
void xvt_app_get_default_ctools(DRAW_CTOOLS* ct);
void xvt_dwin_set_cpen(WINDOW win, const CPEN* pen);
void xvt_dwin_set_std_cpen(WINDOW win, long which);  // TL_PEN_*
void xvt_dwin_set_cbrush(WINDOW win, const CBRUSH* brush);
void xvt_dwin_set_draw_mode(WINDOW win, DRAW_MODE mode);
void xvt_dwin_set_fore_color(WINDOW win, COLOR c);
void xvt_dwin_set_back_color(WINDOW win, COLOR c);
enum : long { TL_PEN_BLACK = 1, TL_PEN_HOLLOW = 2, TL_PEN_WHITE = 3 };

void xvt_dwin_set_clip(WINDOW win, const RCT* rct);  // null: no clipping
// The clip rectangle into rct; false (rct untouched) while the window draws unclipped.
bool xvt_dwin_get_clip(WINDOW win, RCT* rct);
void xvt_dwin_draw_rect(WINDOW win, const RCT* rct);
void xvt_dwin_draw_line(WINDOW win, PNT to);
void xvt_dwin_draw_set_pos(WINDOW win, PNT pos);
void xvt_dwin_draw_polygon(WINDOW win, const PNT* pnts, int count);
// Several closed figures, one after the other in pnts (counts[i] points each), filled as one
// shape by the alternate rule: where figures overlap an odd number of times. A ring is two.
void xvt_dwin_draw_polypolygon(WINDOW win, const PNT* pnts, const int* counts, int figures);
void xvt_dwin_draw_polyline(WINDOW win, const PNT* pnts, int count);
void xvt_dwin_draw_oval(WINDOW win, const RCT* rct);
// Text on its base line at (x, y); len -1 for the whole text.
void xvt_dwin_draw_text(WINDOW win, int x, int y, const char* text, int len);

void xvt_dwin_invalidate_rect(WINDOW win, const RCT* rct);  // null: the whole client area
bool xvt_dwin_is_update_needed(WINDOW win, const RCT* rct);
// Sends the waiting update event of the window now.
void xvt_dwin_update(WINDOW win);

// Fonts: a font description the window draws text with.
struct XvtFont;
using XVT_FNTID = XvtFont*;
enum : unsigned long { XVT_FS_NONE = 0, XVT_FS_BOLD = 1, XVT_FS_ITALIC = 2, XVT_FS_UNDERLINE = 4 };
XVT_FNTID xvt_font_create();
XVT_FNTID xvt_font_create_copy(XVT_FNTID font);
void xvt_font_destroy(XVT_FNTID font);
void xvt_font_set_family(XVT_FNTID font, const char* family);
void xvt_font_set_size(XVT_FNTID font, long points);
long xvt_font_get_size(XVT_FNTID font);
void xvt_font_set_style(XVT_FNTID font, unsigned long style);
void xvt_dwin_set_font(WINDOW win, XVT_FNTID font);  // the window keeps a copy
XVT_FNTID xvt_dwin_get_font(WINDOW win);             // the window's copy; do not destroy
void xvt_dwin_get_font_metrics(WINDOW win, int* leading, int* ascent, int* descent);
int xvt_dwin_get_text_width(WINDOW win, const char* text, int len);

// ---------------------------------------------------------------------------------------------
// Scrolling, pictures and cursors

// Moves the pixels inside rct (null: the whole client area) by dh to the right and dv down;
// what leaves rct is lost. The strip the move uncovers waits for an update event, and so does,
// at its new place, any part of rct that was waiting already.
void xvt_dwin_scroll_rect(WINDOW win, const RCT* rct, int dh, int dv);

// A picture is an offscreen image named by a window handle: every xvt_dwin_* call draws into it,
// xvt_vobj_get_client_rect answers its size and xvt_vobj_destroy frees it. It is never shown and
// gets no events.
constexpr WIN_TYPE W_PICT = WIN_TYPE(40);
// A picture of width x height, all black (every mask bit clear); null when it cannot be made.
WINDOW xvt_pict_create(int width, int height);
// The picture resource rid of the current set, or null when there is none or it cannot be read.
WINDOW xvt_pict_create_res(int rid);
// The same from a picture record of any resource set; null for a null record.
WINDOW xvt_pict_create_def(const ResPicture* res);

// Raster operations of xvt_dwin_draw_pict (the codes of the system's drawing calls). The mask
// operation paints the window's brush colour where the picture is set (white) and leaves the
// window where it is clear (black), bit by bit. Black, white and invert do not read the picture.
enum : unsigned long {
    ROP_COPY = 0xCC0020,
    ROP_XOR = 0x660046,
    ROP_MASK_BRUSH = 0xE20746,
    ROP_BLACK = 0x000042,
    ROP_WHITE = 0xFF0062,
    ROP_INVERT = 0x550009,
    ROP_BRUSH_OR_AND = 0xA803A9,  // (brush OR picture) AND window
    ROP_NOT_XOR = 0x990066,       // NOT (picture XOR window)
    ROP_ERASE = 0x440328,         // picture AND NOT window
    ROP_MERGE_PAINT = 0xBB0226,   // NOT picture OR window
    ROP_PAINT = 0xEE0086,         // picture OR window
};
// Combines the pixels of pict from src (null: its top-left corner) into rct of win (a window or
// a picture) by rop, clipped to win and its clip rectangle; pict may be null for the operations
// that do not read it. Unknown operations draw nothing.
void xvt_dwin_draw_pict(WINDOW win, WINDOW pict, const RCT* rct, const PNT* src, unsigned long rop);

// Reads the logical pixels of a picture or window, width x height from its top-left corner, row
// by row from the top, as 0x00RRGGBB into out (width x height entries). False when it has no
// image or is smaller than that.
bool xvt_dwin_read_pixels(WINDOW win, COLOR* out, int width, int height);

// Draws a packed device-independent bitmap (a 40-byte header, the colour table, the rows bottom
// first or, with a negative height, top first) of size bytes stretched into rct, clipped to the
// window and its clip rectangle. Uncompressed 1, 4, 8, 24 and 32 bits; a DIB whose header asks
// for more bytes than size, or for another form, draws nothing.
void xvt_dwin_draw_dib(WINDOW win, const RCT* rct, const void* dib, size_t size);

// The cursor shown while the pointer is over the window. The standard cursors, and from 128 on
// the cursor picture resource of that id with its hot spot (the arrow when there is none).
void xvt_win_set_cursor(WINDOW win, CURSOR cursor);

// ---------------------------------------------------------------------------------------------
// Controls

WINDOW xvt_ctl_create(WIN_TYPE type, const RCT* rct, const char* title, WINDOW parent, long flags,
                      long app_data, int id);
void xvt_ctl_set_checked(WINDOW ctl, bool checked);
bool xvt_ctl_is_checked(WINDOW ctl);
// Checks the first radio button of the group and clears the others.
void xvt_ctl_check_radio_button(WINDOW checked, const WINDOW* group, int count);
void xvt_ctl_set_text_sel(WINDOW ctl, int first, int last);  // last -1: to the end
void xvt_ctl_set_text_limit(WINDOW ctl, int limit);
// The font a control shows its texts in (a list's lines, a button's title); the control keeps a
// copy.
void xvt_ctl_set_font(WINDOW ctl, XVT_FNTID font);

void xvt_list_add(WINDOW ctl, int index, const char* text);  // index -1: at the end
void xvt_list_clear(WINDOW ctl);
int xvt_list_count_all(WINDOW ctl);
char* xvt_list_get_elt(WINDOW ctl, int index, char* buf, int size);
void xvt_list_set_sel(WINDOW ctl, int index, bool selected);
bool xvt_list_is_sel(WINDOW ctl, int index);
int xvt_list_get_sel_index(WINDOW ctl);  // -1: none
void xvt_list_suspend(WINDOW ctl);
void xvt_list_resume(WINDOW ctl);

void xvt_sbar_set_range(WINDOW ctl, int min, int max);
void xvt_sbar_set_pos(WINDOW ctl, int pos);
int xvt_sbar_get_pos(WINDOW ctl);

void xvt_pbar_set_range(WINDOW ctl, int min, int max);
void xvt_pbar_set_pos(WINDOW ctl, int pos);
int xvt_pbar_get_pos(WINDOW ctl);

// Text-edit objects: an editable text field inside a drawable window.
struct XvtTextEdit;
using TXEDIT = XvtTextEdit*;
TXEDIT xvt_tx_create(WINDOW win, const RCT* rct, XVT_FNTID font, int limit);
void xvt_tx_destroy(TXEDIT tx);
void xvt_tx_set_text(TXEDIT tx, const char* text);
// The first line of the text; answers buf.
char* xvt_tx_get_first_line(TXEDIT tx, char* buf, int size);
RCT* xvt_tx_get_view(TXEDIT tx, RCT* rct);
WINDOW xvt_tx_get_win(TXEDIT tx);
XVT_FNTID xvt_tx_get_font(TXEDIT tx);
void xvt_tx_get_sel(TXEDIT tx, int* first, int* last);
void xvt_tx_set_sel(TXEDIT tx, int first, int last);
// The text edit that has the input focus, or null.
TXEDIT xvt_tx_get_active();
void xvt_tx_set_active(TXEDIT tx);
// A key press or a mouse press on a text edit goes to the handler of its window first (E_CHAR, or
// E_MOUSE_DOWN in the window's coordinates); the edit changes only when the handler hands the event
// on here. A key goes to the window's active edit; a press to the edit under the point, which
// becomes the active one with its caret there. True when an edit took the event.
bool xvt_tx_process_event(WINDOW win, EVENT* ep);
// Moves the edit onto a new view rectangle.
void xvt_tx_move(TXEDIT tx, const RCT* rct);
void xvt_tx_set_colors(TXEDIT tx, COLOR fore, COLOR back);
void xvt_tx_set_readonly(TXEDIT tx, bool readonly);
bool xvt_tx_is_readonly(TXEDIT tx);

// Owner-drawn list boxes and list buttons: every item the control shows is drawn by draw into
// pict, a picture of the item's size (rct), with the XVT_ODS_* state; items are item_height
// pixels high. False for other controls.
enum : int { XVT_ODS_SELECTED = 1, XVT_ODS_FOCUS = 2 };
using XVT_ITEM_DRAWER = void (*)(WINDOW ctl, int index, int state, WINDOW pict, const RCT* rct,
                                 void* data);
bool xvt_list_set_owner_draw(WINDOW ctl, int item_height, XVT_ITEM_DRAWER draw, void* data);
// Tab stops of a list box, in dialog units of its dialog from the item's left edge: a tab in an
// item's text goes on to the next stop. False for other controls.
bool xvt_list_set_tabs(WINDOW ctl, const int* stops, int count);
// Gives a list button the focus and drops its list down; false for other controls.
bool xvt_list_show_dropdown(WINDOW ctl);

// ---------------------------------------------------------------------------------------------
// Dialogs and message boxes

// Builds dialog rid from the resources. Modal: runs it and returns null once it is destroyed.
// Modeless: shows it and returns its window. Null when the resource is missing.
WINDOW xvt_dlg_create_res(WIN_TYPE type, int rid, EVENT_MASK mask, EVENT_HANDLER eh, long app_data);
// The same from a dialog record of any resource set (a plug-in's own); null for a null record.
WINDOW xvt_dlg_create_def(WIN_TYPE type, const ResDialog* res, EVENT_MASK mask, EVENT_HANDLER eh,
                          long app_data);

enum ASK_RESPONSE : int { RESP_DEFAULT = 0, RESP_2 = 1, RESP_3 = 2 };
// Question box with two or three buttons (b3 may be null). Escape and the close box give its
// cancelling answer: the button that reads as the language set's cancel button (string 2106), or
// the only button; a question without one stays open until a button is pressed.
ASK_RESPONSE xvt_dm_post_ask(const char* b1, const char* b2, const char* b3, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// The same question under a caption of the caller's (none or empty: the box's own title).
ASK_RESPONSE xvt_dm_post_ask_titled(const char* caption, const char* b1, const char* b2,
                                    const char* b3, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
void xvt_dm_post_note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text prompt: the message over an edit field that starts with response. OK copies the field
// into response (at most response_len - 1 characters and a NUL) and answers response; cancelling
// answers null and leaves response as it was.
char* xvt_dm_post_string_prompt(const char* message, char* response, int response_len);
void xvt_dm_post_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Shows the fatal-error box and returns to the caller; the program goes on.
void xvt_dm_post_fatal_exit(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------------------------
// Menus. A menu tree is an array of items ended by an item with tag 0; a popup is an item with a
// child array. Every window with a menu bar keeps its own tree: the task window shows the tree of
// its active document window, or its own when that window has none. Choosing an item, or pressing
// its accelerator in the window, sends E_COMMAND with the item's tag and the Shift and Ctrl state
// to the window whose tree it is; an item or popup that is not enabled does neither.

// Memory of menu trees and their texts: a tree handed to the layer or got from it is made of it.
void* xvt_mem_alloc(size_t size);
void xvt_mem_free(void* p);

// Modifier keys of an accelerator.
enum : unsigned short { MKEY_SHIFT = 1, MKEY_CONTROL = 2, MKEY_ALT = 4 };

struct MENU_ITEM {
    long tag;    // command id; -1 for the separators of the resources; 0 ends an array
    char* text;  // '&' marks the mnemonic; a tab may precede the accelerator's name
    short mkey;  // accelerator key: a character (letters upper case) or a K_* code; 0 for none
    unsigned short mkey_mods;  // MKEY_* held with it
    bool enabled;
    bool checked;
    bool checkable;
    bool separator;
    MENU_ITEM* child;  // a popup's items, or null
};

// The task window's window menu (its popup's tag) and its commands, carried out by the layer: the
// document windows side by side, overlapping, and the minimised ones in a row. Below them the menu
// lists the open document windows (items M_WINDOW_FIRST_DOCUMENT and on, in the order the windows
// were made); choosing one activates it.
enum : long {
    M_WINDOW_MENU = 32768,
    M_WINDOW_TILE = 32769,
    M_WINDOW_CASCADE = 32770,
    M_WINDOW_ARRANGE_ICONS = 32771,
    M_WINDOW_FIRST_DOCUMENT = 32780,
};

// A copy of the window's tree, or null when it has none; free it with xvt_res_free_menu_tree.
MENU_ITEM* xvt_menu_get_tree(WINDOW win);
// The window keeps a copy of tree (null: no menu).
void xvt_menu_set_tree(WINDOW win, const MENU_ITEM* tree);
// Change every item of the window's tree with the tag; a popup's state is its whole popup's.
void xvt_menu_set_item_enabled(WINDOW win, long tag, bool enabled);
void xvt_menu_set_item_checked(WINDOW win, long tag, bool checked);
void xvt_menu_set_item_title(WINDOW win, long tag, const char* title);
// True while a menu of the program is open (dropped down from a menu bar or popped up).
bool xvt_menu_is_open();
// Frees a tree with its texts and child arrays (null: nothing).
void xvt_res_free_menu_tree(MENU_ITEM* tree);

// ---------------------------------------------------------------------------------------------
// Resources: read from the current set of kal_resources (resources/res_set.h).

// Copies string resource id into buf (at most size - 1 characters, always terminated) and
// answers buf; null (buf empty) when there is no such string.
char* xvt_res_get_str(int id, char* buf, int size);

// The menu tree of resource id, or null; free it with xvt_res_free_menu_tree.
MENU_ITEM* xvt_res_get_menu(int id);

// ---------------------------------------------------------------------------------------------
// Files and directories

// The records are the GUI-free ones the settings and the font converter share.
using DIRECTORY = DirRecord;
using FILE_SPEC = FileSpec;
constexpr int SZ_FNAME = int(sizeof(FileSpec::name));
constexpr int SZ_PATH = int(sizeof(DirRecord::path));
// Directory text <-> record. The text is taken as it is (Windows separators converted); false
// when it does not fit.
bool xvt_fsys_convert_str_to_dir(const char* text, DIRECTORY* dir);
bool xvt_fsys_convert_dir_to_str(const DIRECTORY* dir, char* buf, int size);
// Case-insensitive comparison of two texts (Windows-1252 letters included).
int xvt_str_compare_ignoring_case(const char* a, const char* b);
// Moves a file to the desktop's trash (the freedesktop trash of the file's volume), from where
// the user can bring it back. False for an empty path, one that names nothing, or a failed move.
bool xvt_fsys_move_to_trash(const char* path);
// The user's documents folder as the desktop names it (XDG_DOCUMENTS_DIR), else the home folder;
// false when neither exists or it does not fit.
bool xvt_fsys_get_documents_dir(DIRECTORY* dir);

// ---------------------------------------------------------------------------------------------
// Scroll bars of windows: a window made with WSF_HSCROLL or WSF_VSCROLL has them beside its client
// area. They report to the window as E_HSCROLL and E_VSCROLL and move only when the program sets
// their position; the wheel over the window gives one line event per notch on the bar it has.
// HVSCROLL names a scroll bar control itself.

enum SCROLL_TYPE : int { HSCROLL, VSCROLL, HVSCROLL };
void xvt_sbar_set_range(WINDOW win, SCROLL_TYPE type, int min, int max);
void xvt_sbar_get_range(WINDOW win, SCROLL_TYPE type, int* min, int* max);
void xvt_sbar_set_pos(WINDOW win, SCROLL_TYPE type, int pos);
int xvt_sbar_get_pos(WINDOW win, SCROLL_TYPE type);
// The size of the thumb in units of the range (0: the smallest thumb).
void xvt_sbar_set_proportion(WINDOW win, SCROLL_TYPE type, int proportion);
int xvt_sbar_get_proportion(WINDOW win, SCROLL_TYPE type);

// ---------------------------------------------------------------------------------------------
// Clipboard: the desktop's, shared with other programs. Plain text (Windows-1252 with CR LF line
// ends here, Unicode with LF on the desktop) and blocks of the program's own named formats, which
// other programs see as the type "application/x-kalvio-<name>".

enum CB_FORMAT : int { CB_TEXT, CB_APPL };
// Opens the clipboard for reading or for writing (the first put then replaces its content);
// false when it is open already.
bool xvtk_cb_open(bool writing);
bool xvtk_cb_close();  // frees the blocks of the layer; false when it was not open
bool xvtk_cb_has_format(CB_FORMAT fmt, const char* name);
// A copy of the clipboard's data of the format (name for CB_APPL), owned by the layer until
// xvtk_cb_free_data or xvtk_cb_close; *size is its length (text: with its ending zero). Null when
// the clipboard is not open or has no such data.
char* xvtk_cb_get_data(CB_FORMAT fmt, const char* name, long* size);
// A block for xvtk_cb_put_data (replacing an earlier one), owned by the layer.
char* xvtk_cb_alloc_data(long size);
// Puts the first size bytes of the block as the format (text: up to its ending zero), beside the
// formats put since the clipboard was opened; false when it is not open for writing or size is
// more than the block.
bool xvtk_cb_put_data(CB_FORMAT fmt, const char* name, long size);
void xvtk_cb_free_data();

// ---------------------------------------------------------------------------------------------
// File, directory and colour dialogs: the toolkit's own (not the desktop's), modal, over the
// window that has the focus.

enum FL_STATUS : int { FL_BAD = 0, FL_CANCEL = 1, FL_OK = 2 };

// What a file dialog shows besides the files; texts are Windows-1252, null ones keep the
// dialog's own.
struct XVT_FILE_DLG {
    const char* title;
    // The file types: description and patterns, each followed by the separator, which is the
    // text's last character ("Dokumente (*.KAL)|*.kal|Alle Dateien (*.*)|*.*|"); several patterns
    // are separated by ';'. Case does not count. Null: every file.
    const char* filter;
    int filter_index;  // in: the type shown first; out: the type of the choice (0-based)
    // Added to a name chosen without one; a save dialog adds the extension of the chosen type's
    // first pattern instead ("*.klx" gives "KLX"), when it names one.
    const char* default_ext;
    const char* ok_text;
    const char* cancel_text;
    const char* name_label;  // the file name box
    const char* type_label;  // the file type list
    const char* look_in_label;
    // A panel of the program's own beside the file list (null panel_eh: none): a drawable child
    // window of panel_width x panel_height with the handler panel_eh and panel_data, made before
    // the dialog shows. Its handler gets E_CREATE (make the controls there), the events of its
    // controls and timers, E_USER with the XVT_FDLG_* ids below and E_DESTROY when the dialog
    // closes.
    EVENT_HANDLER panel_eh;
    long panel_data;
    short panel_width;
    short panel_height;
    // Open dialog: several existing files may be chosen; the file name box then holds their
    // names, each in quotation marks.
    bool multi_select;
};

// E_USER ids of a file dialog's panel (v.user.id).
enum : long {
    XVT_FDLG_SELECTION = 1,  // the file the dialog points at changed
    XVT_FDLG_ACCEPT = 2,     // OK: a non-zero answer holds it back (xvt_fdlg_accept gives it again)
    XVT_FDLG_CANCEL = 3,     // Cancel or the close box: a non-zero answer holds it back
    XVT_FDLG_TYPE_CHANGE = 4,  // the user chose another file type (xvt_fdlg_get_filter)
};
// fs gives the directory and name to start with; on FL_OK its directory and name are the choice
// (type and creator stay). FL_BAD: the choice does not fit the record. The open dialog takes only
// an existing file; the save dialog any name in an existing directory, without asking before a
// file is replaced.
FL_STATUS xvt_dm_post_file_open(FILE_SPEC* fs, XVT_FILE_DLG* dlg);
FL_STATUS xvt_dm_post_file_save(FILE_SPEC* fs, XVT_FILE_DLG* dlg);
// The panel of a file dialog, from the panel or the dialog itself: the full path of the file the
// dialog points at (empty when its file name box is empty), and the text of that box.
void xvt_fdlg_get_path(WINDOW panel, char* buf, int size);
void xvt_fdlg_get_name(WINDOW panel, char* buf, int size);
// The full path OK would choose now, with the extension the dialog adds (empty: none).
void xvt_fdlg_get_answer(WINDOW panel, char* buf, int size);
// The folder the dialog shows, and the file type chosen (0-based).
void xvt_fdlg_get_directory(WINDOW panel, char* buf, int size);
int xvt_fdlg_get_filter(WINDOW panel);
// Takes the dialog to a folder; replaces the text of its file name box.
void xvt_fdlg_set_directory(WINDOW panel, const char* dir);
void xvt_fdlg_set_name(WINDOW panel, const char* text);
// Enables or disables the dialog's OK button (the dialog enables it again when its file name
// box changes) and its look-in list.
void xvt_fdlg_set_ok_enabled(WINDOW panel, bool enabled);
void xvt_fdlg_set_look_in_enabled(WINDOW panel, bool enabled);
// Gives OK or Cancel of the panel's dialog again, as the user would.
void xvt_fdlg_accept(WINDOW panel);
void xvt_fdlg_cancel(WINDOW panel);
// The panel of a file dialog window, or null.
WINDOW xvt_fdlg_get_panel(WINDOW dlg);
// A directory, starting at *dir; on FL_OK *dir is the choice (no separator at its end).
FL_STATUS xvt_dm_post_dir_sel(DIRECTORY* dir, const char* title);
// The colour dialog, starting at *colour with its mixer shown and sixteen white custom colours;
// true with the choice in *colour (0x00RRGGBB), false when cancelled.
bool xvt_dm_post_color_sel(COLOR* colour);
