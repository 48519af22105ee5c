// The font manager's lists shown to the user: list fillers for directory names, for the fonts or
// logos of one directory and for the items of an open font; the preview of a sample text of a
// font; the font choice dialog (161) and the directory dialog (145); the check of a directory
// entry.
#pragma once

#include <cstdint>

#include "core/array.h"
#include "fonts/font_driver.h"
#include "fonts/font_manager.h"
#include "platform/xvt/xvt.h"

enum : int {
    RES_DLG_FONT_CHOOSER = 161,
    RES_DLG_FONT_PATHS = 145,
    RES_STR_NO_FONT_NAME = 2010,      // "Es wurde keine Schriftart eingegeben !"
    RES_STR_CHOOSE_DIRECTORY = 2316,  // "Verzeichniss auswählen"
};

// Controls of the font choice dialog.
enum : int {
    FONTDLG_LIST = 4,
    FONTDLG_PREVIEW = 5,
    FONTDLG_NOTE = 6,
    FONTDLG_TITLE = 7,
    FONTDLG_PAIRS = 8,       // mode 0
    FONTDLG_WHOLE_FONT = 9,  // mode 1
    FONTDLG_ONE_CHAR = 10,   // mode 2
    FONTDLG_CHAR = 11,
    FONTDLG_SPACING = 12,
    FONTDLG_NAME = 13,
    FONTDLG_DIRS = 14,
};

// Controls of the directory dialog.
enum : int {
    PATHDLG_LIST = 110,
    PATHDLG_PATH = 112,
    PATHDLG_NAME = 113,
    PATHDLG_COPY = 119,
    PATHDLG_UP = 120,
    PATHDLG_DOWN = 121,
    PATHDLG_NEW = 122,
    PATHDLG_DELETE = 125,
    PATHDLG_SET = 126,
};

// Results of the list fillers.
enum : int {
    FONT_FILL_E_NO_LIST = -10,  // no such list or entry, or the font has no item list
    FONT_FILL_E_MEMORY = -20,
    FONT_FILL_E_EMPTY = -30,
};

// Preview kinds that show one character (symbols).
constexpr int FONT_PREVIEW_SYMBOL = 2;
constexpr int FONT_PREVIEW_SYMBOL_ITEM = 3;

// The display names of every entry of the list (0 fonts, 1 logos), pseudo directories included,
// or of the array. 0; FONT_FILL_E_NO_LIST.
int font_fillDirListBox(WINDOW ctl, int32_t list);
int font_fillListBoxFromDirs(WINDOW ctl, const DynArray* dirs);
// The names of the entry's files whose kind shares a bit with the mask, in file-list order;
// without extension in ordinary directories, whole in pseudo directories. 0; FONT_FILL_E_NO_LIST.
int font_fillFileListBox(WINDOW ctl, int32_t list, int32_t entry, int16_t mask);
// The item names of the open font, blanks before each name skipped. 0, FONT_FILL_E_NO_LIST (no
// item list), FONT_FILL_E_MEMORY, FONT_FILL_E_EMPTY.
int font_fillItemListBox(WINDOW ctl, FontHandle* font);

// Draws the sample (null: "Aa") of the open font fitted into control id of win, centred. The
// symbol kinds measure and draw only the first character. When the sample shows nothing, the
// codes of its first two characters go up by one until something shows ("Aa", "Bb", ...) or the
// first is "Z"; that works on a copy, the caller's text stays as it is. The native flag is
// accepted for the file dialogs' callers; every control is the toolkit's here. 0.
int font_drawPreview(WINDOW win, int native, int id, FontHandle* font, const char* sample,
                     int kind);

// Runs dialog 161: directory name (32) and font name (64) in and out, a note, the mode (-1 or
// null: no mode buttons; else 0, 1 or 2) and the character in and out. The dialog result (1 when
// confirmed).
int font_chooseDialog(char* dirName, char* fontName, const char* note, int32_t* mode,
                      char* character);
long font_chooseDialogEvent(WINDOW win, EVENT* ep);

// 0 when the entry is usable, else the id of the field to correct (beeping): PATHDLG_NAME for an
// empty display name, PATHDLG_PATH for a path that is empty or not an existing directory.
int font_checkPath(const FontDirEntry* entry);
// Runs dialog 145 on the array of the list, which it edits in place: the pseudo directories are
// hidden while it runs and appended again on OK; Cancel puts back what the array held. The
// dialog result (1 when confirmed).
int font_runPathDialog(int32_t list, DynArray* dirs);
long font_pathDialogEvent(WINDOW win, EVENT* ep);
