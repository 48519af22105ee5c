// Dialog fields and numbers, the numeric fields of custom windows, path helpers on file
// specifications, window placement and activation, list-box search and a text trim.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

// The integer of the control's text; 0 when it holds no digit or when the character right before
// its first digit is not white space (so a sign before the number gives 0).
int ui_getIntField(WINDOW dlg, int id);
// The number of the control's text with commas taken as decimal points; 0 for an empty text or
// one that holds no number.
double ui_getDoubleField(WINDOW dlg, int id);
void ui_setIntField(WINDOW dlg, int id, int value);        // "%5d"
void ui_setDoubleField(WINDOW dlg, int id, double value);  // "%7.3f"
void ui_commaToPoint(char* text);
// 1 for a dialog's creation event and for a control event of that control reporting that the
// focus left it; else 0.
int ui_isFieldLeaveEvent(const EVENT* ep, int id);

// One numeric text field of a custom window.
enum : int32_t {
    VALUE_FIELD_INT = 1,
    VALUE_FIELD_DOUBLE = 2,
    VALUE_FIELD_TEXT = 3,
    VALUE_FIELD_LENGTH = 4,  // millimetres, shown in the document's unit
    VALUE_FIELD_CHAR = 5,    // one character of a document text (OEM)
};
struct ValueField {
    TXEDIT textEdit;
    int32_t type;
    int32_t width;
    int32_t precision;
    int32_t unused[4];
    void* target;
};

// Lengths show in the measuring unit of the document the window shows (the windowUnit service),
// in millimetres without it. The factor from millimetres to unit 0 millimetre, 1 inch, 2 point.
double ui_unitFactor(int unit);

void ui_readValueField(WINDOW win, ValueField* fields, int index);
void ui_formatValueField(WINDOW win, const ValueField* fields, char* out, int size, int index);
void ui_refreshValueField(WINDOW win, ValueField* fields, int index);
void ui_drawValueField(WINDOW win, ValueField* fields, int index);

// Results of the directory and window helpers; the path helpers answer FSYS_ERR_PATH
// (platform/fsys.h).
enum : int {
    UI_DIR_REFUSED = 1,        // ui_makeDirectories: access refused
    UI_DIR_ERR_NO_SLASH = -1,  // ui_makeDirectories: an empty path or one without '/'
    UI_DIR_ERR_NOT_MADE = -2,  // ui_makeDirectories: the root reached without success
    UI_ERR_NO_WINDOW = -1,     // ui_activateWindow: no window
};

// 0 when both name and directory agree (a trailing '/' of a directory ignored), else -1.
int ui_compareFileSpecs(const FILE_SPEC* a, const FILE_SPEC* b);
// Splits at the last '/': 0, or FSYS_ERR_PATH when the directory or name does not fit.
int ui_splitPath(const char* path, FILE_SPEC* spec);
// Directory, '/', name; shortened to the first folder and ".../" when the two are longer than
// 32 characters and shorten is set. 0, or FSYS_ERR_PATH with an empty text when it does not fit.
int ui_joinPath(const FILE_SPEC* spec, char* out, int size, int shorten);
// Creates the directory and its missing parents: 0 (also when it already exists), or a UI_DIR_
// result.
int ui_makeDirectories(const char* path);

WINDOW ui_topLevelWindow(WINDOW win);
// Raises and focuses the window's top-level window as its type allows. 0, or UI_ERR_NO_WINDOW.
int ui_activateWindow(WINDOW win);
// Places the window in the reference window: 1 centred at the top (5 pixels down), 5 centred at
// the bottom (5 pixels up), 8 centred; other modes report "pw-mode not supported".
void ui_placeWindowNear(WINDOW win, WINDOW ref, int mode);
// Selects the first entry equal to the text (exact) or beginning with it, ignoring case, and
// copies the entry back into text (128 characters); its index or -1.
int ui_selectListItem(WINDOW list, char* text, int exact);
// Cuts blanks, CR and LF at the end; 1 when something was cut.
int ui_trimTrailing(char* text);
