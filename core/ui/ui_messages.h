// The message and question boxes through which modules report and ask, and the please-wait box.
// Formats are the program's own texts; a text from a file or document is passed as an argument
// ("%s"), never as the format.
#pragma once

#include "platform/xvt/xvt.h"

// Dialog resources of the boxes.
enum : int {
    RES_DLG_MESSAGE = 9053,
    RES_DLG_ASK = 9051,
    RES_DLG_YES_NO = 142,
    RES_DLG_WAIT = 8999,
};

// String resources they use.
enum : int {
    RES_STR_TRANSFER_FAILED = 2026,
    RES_STR_CANCEL = 2106,
    RES_STR_INTERRUPT = 2117,
    RES_STR_CONTINUE = 2118,
};

// The formatted text (at most 259 characters) in the message box; only "OK" closes it.
void ui_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// ui_message with string resource id, or "# <id>" when it is missing.
void ui_messageId(int id);

// A finished text in the message box: how the modules of core report to the user (their
// showMessage service).
void ui_messageText(const char* text);
// A finished text in the toolkit's note box (core's showNote service).
void ui_noteText(const char* text);

// The modeless please-wait box with a text (at most 127 characters) or the text of string
// resource 1..32766 (other ids: no text). ui_closeWaitBox destroys it and lets pending events run.
WINDOW ui_openWaitBox(const char* text);
WINDOW ui_openWaitBox(int id);
void ui_closeWaitBox(WINDOW box);

// The question box with two or three buttons (b3 may be null): 0, 1 or 2 for the button chosen.
int ui_askThree(const char* b1, const char* b2, const char* b3, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same under a caption (null or empty: the box's own title).
int ui_askThreeTitled(const char* caption, const char* b1, const char* b2, const char* b3,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));
// Yes/no question: 1 yes, 0 no. With defaultYes 0 the default button (button 1) reads "Nein".
int ui_askYesNo(int defaultYes, const char* format, ...) __attribute__((format(printf, 2, 3)));
// After a failed transfer to the device: 1 when the user chose to interrupt, else 0.
int ui_askStop(int ignored = 0);
