// Test driver of the GUI layer (library kal_xvt_testdriver), linked only into tests: runs the layer
// without an event loop, answers modal dialogs and message boxes by script, injects events and
// reads the backing images. Nothing here waits: a modal dialog without a script is closed at once
// and counted.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/xvt/xvt.h"

// Creates the application object (offscreen under QT_QPA_PLATFORM=offscreen) and a task window
// without running the event loop (shown at 0, 0 with a client area of 640 x 480 while it has no
// menu bar), and switches modal dialogs to scripted answers.
void xvt_test_init();
// Destroys every window but the task window, forgets scripts, records, string overrides and
// counters, and makes the resource set current again that was current at xvt_test_init.
void xvt_test_reset();

// With false, modal dialogs run their own event loop as in the program (for tests of the loop
// itself, whose dialogs end themselves); true again restores scripted answers.
void xvt_test_set_modal_scripts(bool on);

// What a modal dialog or message box showed when its script began.
struct XvtModalRecord {
    int rid = 0;
    std::string title;
    std::map<int, std::string> texts;  // control id -> text (Windows-1252)
    std::map<int, bool> visible;       // control id -> shown
    // File and directory dialogs: the directory, the file name box, the file types as shown and
    // the one chosen, and the texts of "ok", "cancel", "name", "type" and "look in".
    std::string directory;
    std::string name;
    std::vector<std::string> filters;
    int filter = -1;
    std::map<std::string, std::string> labels;
    COLOR colour = 0;  // colour dialogs: the colour it starts with
};

// Runs script on the next modal dialog (dialogs, message boxes and the file, directory and
// colour dialogs, in the order they open), after its creation event.
void xvt_test_on_next_modal(std::function<void(WINDOW dlg)> script);
// The next modal dialog is answered by pressing button id.
void xvt_test_answer_next(int button_id);
int xvt_test_pending_scripts();
const XvtModalRecord& xvt_test_last_modal();
int xvt_test_modal_count();
// Modal dialogs that opened without a script, or that their script left open.
int xvt_test_unanswered_modals();

// Control events as a user makes them; false when the control is missing, hidden or disabled.
bool xvt_test_press(WINDOW dlg, int id);                   // button, check box, radio button
bool xvt_test_type(WINDOW dlg, int id, const char* text);  // edit: focus in, text, focus out
bool xvt_test_select(WINDOW dlg, int id, int index, bool dbl_click);  // list box, list button
bool xvt_test_scroll(WINDOW dlg, int id, SCROLL_CONTROL what, int pos);
// Asks to close a window as its close box would.
void xvt_test_close(WINDOW win);
// File and directory dialogs: picks the file type (-1 keeps it), types name (a name or a path)
// into the file name box and presses the dialog's OK button; false when the button cannot be
// pressed (an open dialog's file that does not exist, for one).
bool xvt_test_choose_file(WINDOW dlg, const char* name, int filter_index = -1);
// A file dialog: types name (a name or a path) into its file name box without pressing OK, as a
// click on a file in the list does; false when the dialog has no such box.
bool xvt_test_point_at_file(WINDOW dlg, const char* name);
// A file dialog: chooses the file type as the user does in its list; false when there is none.
bool xvt_test_choose_type(WINDOW dlg, int filter_index);
// The colour dialog: sets the colour and presses OK.
bool xvt_test_choose_colour(WINDOW dlg, COLOR colour);
// The Cancel button of a file, directory or colour dialog.
bool xvt_test_cancel(WINDOW dlg);
// Types into a text edit (replacing its text).
void xvt_test_type_tx(TXEDIT tx, const char* text);
std::string xvt_test_ctl_text(WINDOW dlg, int id);
// The selected characters of an edit, first and one past the last (both 0 without a selection);
// false when the control is no edit.
bool xvt_test_text_sel(WINDOW dlg, int id, int* first, int* last);

// Input events through the window's widget, as the desktop would deliver them.
void xvt_test_mouse(WINDOW win, EVENT_TYPE type, PNT where, int button = 0, bool shift = false,
                    bool control = false);
void xvt_test_key(WINDOW win, int ch, bool shift = false, bool control = false);
// Mouse events from the desktop: they arrive at the top-level window that holds win, which gives
// them to the window under the point, to a window that trapped the pointer or to the one whose
// button is held. where is in win's client coordinates and may lie outside it. A move to the
// point of the last event is dropped, as the desktop does.
void xvt_test_pointer(WINDOW win, EVENT_TYPE type, PNT where, int button = 0, bool shift = false,
                      bool control = false);
// Drops files on a top-level window as the desktop's drag and drop would; false when the window
// does not take them.
bool xvt_test_drop_files(WINDOW win, const std::vector<std::string>& paths);
// Turns the wheel over the window by whole notches (positive: away from the user).
void xvt_test_wheel(WINDOW win, PNT where, int notches_v, int notches_h = 0);
// Works a window's own scroll bar (HSCROLL, VSCROLL) as the user would: SC_LINE_* and SC_PAGE_*
// click it, SC_THUMB drags the thumb to pos and lets it go. False when it has no such bar.
bool xvt_test_scroll_win(WINDOW win, SCROLL_TYPE type, SCROLL_CONTROL what, int pos = 0);

// The task window's menu bar as it is shown: the texts of its row, and an item by tag.
std::vector<std::string> xvt_test_menu_bar();
struct XvtShownItem {
    bool found = false;
    bool enabled = false;  // the item and every popup above it
    bool checked = false;
    std::string text;
};
XvtShownItem xvt_test_menu_item(long tag);
// Chooses the item with the mouse, holding Shift and Ctrl as given; false when the menu bar
// does not show it enabled.
bool xvt_test_choose_menu(long tag, bool shift = false, bool control = false);
// On a real desktop: a window's frame on the screen as the user sees it (a top-level window with
// what the window manager draws around it, a document window's frame in the area), the screen
// rectangle of a popup's title in the task window's menu bar, and the window whose widget holds
// the keyboard focus (NULL_WIN: none of the program's).
bool xvt_test_frame_rect(WINDOW win, RCT* screen);
bool xvt_test_menu_title_rect(long tag, RCT* screen);
// The screen rectangle of what the menu bar shows at its right end (the buttons of a maximised
// document window); false when it shows nothing there.
bool xvt_test_menu_corner_rect(RCT* screen);
WINDOW xvt_test_focus_window();
// A menu command or a user event to the window's handler.
long xvt_test_command(WINDOW win, long tag, bool shift = false, bool control = false);
// The task window's handler (null: none, as after xvt_test_init).
void xvt_test_set_task_handler(EVENT_HANDLER eh);
// Sends the expiry of a timer now; false when no such timer runs.
bool xvt_test_fire_timer(long id);
// The same for the oldest timer the window runs (a dialog's own, whose id it keeps to itself).
bool xvt_test_fire_window_timer(WINDOW win);
long xvt_test_timer_interval(long id);  // -1 when no such timer runs
int xvt_test_timer_count();

// A pixel of the backing image of a window or picture as 0x00RRGGBB, at a logical point
// (0xFFFFFFFF outside).
COLOR xvt_test_get_pixel(WINDOW win, int x, int y);
// The backing image in device pixels: its size, and one of its pixels (0xFFFFFFFF outside).
void xvt_test_get_image_size(WINDOW win, int* width, int* height);
COLOR xvt_test_get_device_pixel(WINDOW win, int x, int y);
// Device pixels per logical pixel of the images made from now on (0: the screen's, which is 1
// offscreen). Reset goes back to 0.
void xvt_test_set_pixel_ratio(double ratio);
// The part of the image drawn since the window's widget last showed it, which the widget is asked
// to repaint; false when nothing waits.
bool xvt_test_get_repaint_rect(WINDOW win, RCT* rct);
int xvt_test_beep_count();
// The keys that xvt_kbd_get_modifiers reports as held (none after xvt_test_reset).
void xvt_test_set_modifiers(bool shift, bool control, bool alt = false);
// A user event sent to the window at once, as a program's own input source sends it.
void xvt_test_user(WINDOW win, long id, void* data);
// Whether the window shows that cursor.
bool xvt_test_has_cursor(WINDOW win, CURSOR cursor);
// Replaces string resource id of the current set until the next reset or change of set (null
// removes the replacement).
void xvt_test_set_string(int id, const char* text);

// What is wrong with a dialog's layout as it is built now, in its font: controls that leave it,
// that cover one another (a group or frame may hold others), or whose texts do not fit them.
std::vector<std::string> xvt_test_layout_faults(WINDOW dlg);
