// Test driver of the GUI layer (library kal_xvt_testdriver), linked only into tests: runs the layer
// without an event loop, answers modal dialogs and message boxes by script, injects events and
// reads the backing images. Nothing here waits: a modal dialog without a script is closed at once
// and counted.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/xvt/xvt.h"

// Creates the application object (offscreen under QT_QPA_PLATFORM=offscreen) and a task window
// without running the event loop, and switches modal dialogs to scripted answers.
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
};

// Runs script on the next modal dialog (dialogs and message boxes, in the order they open),
// after its creation event.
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
// Types into a text edit (replacing its text).
void xvt_test_type_tx(TXEDIT tx, const char* text);
std::string xvt_test_ctl_text(WINDOW dlg, int id);

// Input events through the window's widget, as the desktop would deliver them.
void xvt_test_mouse(WINDOW win, EVENT_TYPE type, PNT where, int button = 0, bool shift = false,
                    bool control = false);
void xvt_test_key(WINDOW win, int ch, bool shift = false, bool control = false);
// A menu command or a user event to the window's handler.
long xvt_test_command(WINDOW win, long tag, bool shift = false, bool control = false);
// Sends the expiry of a timer now; false when no such timer runs.
bool xvt_test_fire_timer(long id);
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
// Replaces string resource id of the current set until the next reset or change of set (null
// removes the replacement).
void xvt_test_set_string(int id, const char* text);
