// The converter's windows: the task window with its menu, the language switch, the main dialog
// with the source list and the queue, the rename and yes/no dialogs, the progress bar and the run
// of the queue.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

// The resource set of the converter, compiled into the program.
struct ResSet;
extern const ResSet res_glyphmill;

// Menu commands and the ids of the main dialog.
enum : long {
    CONV_MENU_BAR = 9001,
    CONV_M_FILE = 256,
    CONV_M_START = 257,
    CONV_M_QUIT = 258,
    CONV_M_EDIT = 512,
    CONV_M_LANGUAGE = 768,
    CONV_M_ENGLISH = 769,
    CONV_M_DUTCH = 772,
};
enum : int {
    CONV_DLG_MAIN = 130,
    CONV_DLG_RENAME = 131,
    CONV_DLG_YESNO = 142,
    CONV_ID_CANCEL = 3,
    CONV_ID_ADD_SELECTED = 4,
    CONV_ID_ADD_ALL = 5,
    CONV_ID_REMOVE_SELECTED = 6,
    CONV_ID_REMOVE_ALL = 7,
    CONV_ID_RENAME = 8,
    CONV_ID_SET_SOURCE = 9,
    CONV_ID_SET_FONTS = 10,
    CONV_ID_DEFAULT_FONTS = 11,
    CONV_ID_SET_LOGOS = 12,
    CONV_ID_DEFAULT_LOGOS = 13,
    CONV_ID_SOURCE_LABEL = 14,
    CONV_ID_FONTS_LABEL = 15,
    CONV_ID_LOGOS_LABEL = 16,
    CONV_ID_SOURCE_COUNT = 17,
    CONV_ID_QUEUE_COUNT = 18,
    CONV_ID_PROGRESS = 19,
    CONV_ID_PROGRESS_FRAME = 100,
    CONV_ID_SOURCE_LIST = 1001,
    CONV_ID_QUEUE_LIST = 1002,
};
// Rename dialog: its edit field and texts; yes/no dialog: its question.
enum : int {
    CONV_ID_RENAME_PROMPT = 7,
    CONV_ID_RENAME_TYPE = 4,
    CONV_ID_RENAME_SOURCE = 5,
    CONV_ID_RENAME_EDIT = 6,
    CONV_ID_YESNO_TEXT = 4
};

// Program main: the toolkit application with the task window "Kalvio Converter".
int conv_main(int argc, char** argv);
// The same with a task window handler that passes the events on to conv_task_win_cb (tests).
int conv_run(int argc, char** argv, EVENT_HANDLER taskHandler);
long conv_task_win_cb(WINDOW win, EVENT* ep);
void conv_doMenuCommand(WINDOW task, long command);
// Start-up and shutdown of the task window (the settings are written at shutdown).
void conv_init(WINDOW task);
void conv_cleanup();
// The main dialog while it exists.
WINDOW conv_mainDialog();
void conv_openMainDialog();
// Dialog number + the language's offset, else the bare number; kind W_MODAL or W_MODELESS.
WINDOW conv_createDialog(WIN_TYPE kind, int number, EVENT_HANDLER handler, long data);
// String number + the language's offset, else the English one; buf, or null when there is none.
char* conv_loadString(int number, char* buf, int size);
// Language -1: loads the settings first. Sets the language and retitles the menu.
void conv_settings(WINDOW task, int language);
// Draws the progress bar (-1: the stored value; below 0 hides it) and runs pending events.
void conv_drawProgress(int percent);
// Yes/no question with one argument; yesFirst 0 makes the default button answer no. 1 yes, 0 no.
int conv_askYesNo(int yesFirst, const char* format, const char* argument);
// The queue operations of the main dialog's buttons.
void conv_queueAdd(WINDOW dlg, bool all);
void conv_queueRemoveLines(WINDOW dlg, bool all);
void conv_renameEntry(WINDOW dlg);
// Menu "Start Conversion": pass 1 asks about every destination that exists, pass 2 converts.
void conv_runQueue(WINDOW task);

long conv_main_dlg_cb(WINDOW win, EVENT* ep);
long conv_rename_dlg_cb(WINDOW win, EVENT* ep);
long conv_yesno_dlg_cb(WINDOW win, EVENT* ep);
